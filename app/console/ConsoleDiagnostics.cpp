/*
 * Backs a set of console commands with small probes of the running process: its embedding server,
 * loaded modules, OpenGL driver and local model. The installer at the end binds command names to
 * handlers that ignore the call's arguments and return true whatever the probe reported. The
 * embedding probe is asynchronous: the handler returns after posting, and the reply function does
 * the reporting later from the event loop. The module list goes to C streams, the other results
 * mainly to the info log.
 */
#include "ConsoleDiagnostics.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSet>
#include <QUrl>
#include <QtDebug>

#include "ConsoleExecutor.h"
#include "DownloadWindow.h"
#include "LlamaModel.h"
#include "Log.h"
#include "OpenGLInfo.h"
#include "SharedLlamaModel.h"

namespace brantel::console {

namespace {

void logInfo(const QString& text) {
    Vantorel::Log::info(Vantorel::Str((text + QLatin1Char('\n')).toUtf8().constData()));
}

} // namespace

void probeEmbeddingsServer() {
    auto* manager = new QNetworkAccessManager();
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:1235/v1/embeddings")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{
        {QStringLiteral("model"), QStringLiteral("gte-qwen2-7b-instruct")},
        {QStringLiteral("input"), QStringLiteral("Some text to embed, this is a small text with some info i would like "
                                                 "to represent in a dense numerical format")},
    };
    QNetworkReply* reply = manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    // The body is captured by value because this function has returned long before the reply
    // finishes.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body] { printEmbeddingsReply(reply, body); });
    // Each probe has its own manager. deleteLater leaves it alive until control is back in the
    // event loop, so the handler above can still read the reply.
    QObject::connect(manager, &QNetworkAccessManager::finished, manager, &QObject::deleteLater);
}

void printEmbeddingsReply(QNetworkReply* reply, const QJsonObject& requestBody) {
    // Deletion is deferred, so the reply stays usable for the rest of this function, and the early
    // returns need no cleanup.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error:" << reply->errorString();
        logInfo(reply->errorString());
        return;
    }
    const QByteArray bytes = reply->readAll();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Text that fails to parse gives a null document, so this one test rejects both broken JSON
    // and a top-level array.
    if (!document.isObject()) {
        logInfo(QStringLiteral("Invalid JSON response"));
        return;
    }
    // A missing "data" or one of another type converts to an empty array and ends in the check
    // below.
    const QJsonArray data = document.object().value(QStringLiteral("data")).toArray();
    if (data.isEmpty()) {
        logInfo(QStringLiteral("No embedding data found"));
        return;
    }
    const qsizetype floats = data.first().toObject().value(QStringLiteral("embedding")).toArray().size();
    logInfo(QString::fromUtf8(bytes));
    logInfo(QStringLiteral("Number of floats in embedding:%1").arg(floats));
    // Counts four bytes per number, so 1024 numbers are reported as 4096 bytes.
    logInfo(QStringLiteral("Total size in bytes embedding:%1").arg(floats * 4));
    logInfo(QStringLiteral("Total size in bytes input:%1").arg(requestBody.value(QStringLiteral("input")).toString().size()));
}

bool printLoadedModules(std::FILE* out, std::FILE* err) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fputs("Failed to open process.\n", err);
        return false;
    }
    // "start-end perms offset dev inode path": a module is a file with an executable mapping.
    QMap<quint64, QString> byAddress;
    QSet<QString> seen;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The size test comes first because anonymous mappings have no sixth field. The slash test
        // drops entries such as [vdso], which are executable but not files.
        if (fields.size() < 6 || !fields[1].contains('x') || !fields[5].startsWith('/'))
            continue;
        // Cut from the raw line, since splitting breaks a path at its blanks: for "/opt/My
        // App/a.so" the sixth field is just "/opt/My".
        const QString path = QString::fromUtf8(line.mid(line.indexOf(fields[5])).trimmed());
        if (seen.contains(path))
            continue;
        seen.insert(path);
        // The hexadecimal start address is the key, and QMap iterates in key order, which sorts
        // the output by address.
        byAddress.insert(fields[0].split('-').first().toULongLong(nullptr, 16), path);
    }
    std::fputs("Loaded DLLs in current process:\n", out);
    for (const QString& path : byAddress) {
        std::fprintf(out, "%s\n", path.toUtf8().constData());
        std::fflush(out);
    }
    std::fflush(out);
    return true;
}

bool printOpenGLInfo() {
    if (QOpenGLContext::currentContext()) {
        Vantorel::OpenGLInfo().print();
        return true;
    }
    // Declared before the context, so it is destroyed after it.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) {
        Vantorel::Log::infof("No OpenGL context could be made for `glinfo`.\n");
        return false;
    }
    Vantorel::OpenGLInfo().print();
    context.doneCurrent();
    return true;
}

void printLocalModelInfo() {
    ai::LlamaModel* model = sharedLlamaModel();
    if (!model) {
        model = new ai::LlamaModel();
        replaceSharedLlamaModel(model);
    }
    logInfo(model->getContextInfo());
}

void installConsoleDiagnosticCommands(ConsoleExecutor& executor) {
    executor.setHandler(QStringLiteral("embed"), [](const ConsoleCommandCall&) {
        probeEmbeddingsServer();
        return true;
    });
    executor.setHandler(QStringLiteral("glinfo"), [](const ConsoleCommandCall&) {
        printOpenGLInfo();
        return true;
    });
    executor.setHandler(QStringLiteral("lminfo"), [](const ConsoleCommandCall&) {
        printLocalModelInfo();
        return true;
    });
    executor.setHandler(QStringLiteral("lm"), [](const ConsoleCommandCall&) {
        printLoadedModules(stdout, stderr);
        return true;
    });
    executor.setHandler(QStringLiteral("download"), [](const ConsoleCommandCall&) {
        ai::showDownloadWindow();
        return true;
    });
}

} // namespace brantel::console
