#include "FileWindows.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStringList>

#include "Log.h"
#include "Prompts.h"
#include "Themes.h"

namespace brantel::views {
namespace {

QWidget* showTextWindow(QWidget* parent, const QString& title, const QString& text, bool wrap) {
    auto* window = new QPlainTextEdit(parent);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("fileTextWindow"));
    window->setWindowTitle(title);
    window->setReadOnly(true);
    window->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    window->setPlainText(text);
    window->resize(900, 700);
    window->show();
    return window;
}

} // namespace

QWidget* viewFileWindow(QWidget* parent, const QString& fullPath, const QString& treePath) {
    QFile file(fullPath);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts().warning(parent, QStringLiteral("View failed"),
                          QStringLiteral("Failed to open %1").arg(fullPath));
        return nullptr;
    }
    return showTextWindow(parent, QStringLiteral("View: ") + treePath, QString::fromUtf8(file.readAll()),
                          true);
}

QWidget* showFileHistoryWindow(QWidget* parent, const QString& treePath, const QString& historyText) {
    return showTextWindow(parent, QStringLiteral("History: ") + treePath, historyText, true);
}

QWidget* showFileBlameWindow(QWidget* parent, const QString& treePath, const QString& blameText,
                             const QString& error) {
    if (!error.isEmpty()) {
        prompts().warning(parent, QStringLiteral("Blame failed"), error);
        return nullptr;
    }
    QWidget* window = showTextWindow(parent, QStringLiteral("Blame: ") + treePath, blameText, false);
    resizeForDpi(window, 96.0f);
    return window;
}

bool openInCodeEditor(const QString& fullPath) {
    // An absolute path after "--" can never be taken for an option of the editor.
    const QString path = QFileInfo(fullPath).absoluteFilePath();
    const bool started = QProcess::startDetached(QStringLiteral("code"), {QStringLiteral("--"), path});
    const QByteArray text = path.toUtf8();
    if (started)
        Vantorel::Log::infof("Opened in code editor: %s\n", text.constData());
    else
        Vantorel::Log::warningf("Could not start the code editor for %s\n", text.constData());
    return started;
}

} // namespace brantel::views
