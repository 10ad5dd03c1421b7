#include "AICommitGenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "DicVar.h"
#include "Log.h"
#include "SettingsStores.h"

namespace brantel::ai {

namespace {

QString aiSetting(const char* key) {
    const Vantorel::Str& value = credentialsDocument.getVar("AI")->get(key)->getValue();
    return QString::fromUtf8(value.c_str() ? value.c_str() : "", value.length());
}

QString baseAddress(const Vantorel::Str& url) {
    QString text = QString::fromUtf8(url.c_str() ? url.c_str() : "", url.length()).trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

AICommitGenerator::AICommitGenerator(QObject* parent) : QObject(parent), network(new QNetworkAccessManager(this)) {}

QString AICommitGenerator::cleanGeneratedMessage(const QString& text) {
    QStringList kept;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('"')) && line.endsWith(QLatin1Char('"')))
            line = line.mid(1, line.size() - 2);
        kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

QString AICommitGenerator::messageFromReply(const QByteArray& body) {
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    const QString message = cleanGeneratedMessage(reply.value(QStringLiteral("commit_message")).toString());
    if (!message.trimmed().isEmpty())
        return message;
    const QJsonArray choices = reply.value(QStringLiteral("choices")).toArray();
    const QString content =
        choices.first().toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toString();
    return cleanGeneratedMessage(content);
}

void AICommitGenerator::requestRemoteCommitMessage(const QString& diff, Callback callback) {
    if (aiSetting("ai_model") == QLatin1String("Llama Server")) {
        const QString address = aiSetting("local_llm_address").trimmed();
        if (address.isEmpty()) {
            Vantorel::Log::info("Llama server address not set!");
            return;
        }
        QJsonObject chat{
            {QStringLiteral("model"), aiSetting("model_name")},
            {QStringLiteral("messages"),
             QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"),
                                     QStringLiteral("Write a concise git commit message for the diff you are given. "
                                                    "Answer with the message only.")}},
                        QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                    {QStringLiteral("content"), diff}}}}};
        QString base = address;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        post(base + QStringLiteral("/v1/chat/completions"), QJsonDocument(chat).toJson(QJsonDocument::Compact),
             std::move(callback));
        return;
    }
    const QString server = baseAddress(collaborationServerBaseUrl);
    if (server.isEmpty()) {
        Vantorel::Log::info("No collaboration server is configured: no commit message was requested\n");
        return;
    }
    const QJsonObject body{{QStringLiteral("diff"), diff},
                           {QStringLiteral("commit_message_style"), aiSetting("commit_message_style")},
                           {QStringLiteral("commit_message_style_instruction"), QString()}};
    post(server + QStringLiteral("/generate_commit_message"), QJsonDocument(body).toJson(QJsonDocument::Compact),
         std::move(callback));
}

void AICommitGenerator::post(const QString& address, const QByteArray& body, Callback callback) {
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [reply, callback = std::move(callback)] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            callback(QStringLiteral("Error fetching commit message."), false);
            return;
        }
        const QString message = messageFromReply(reply->readAll());
        if (message.isEmpty())
            callback(QStringLiteral("AI could not generate a commit message."), false);
        else
            callback(message, true);
    });
}

} // namespace brantel::ai
