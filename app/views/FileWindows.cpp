#include "FileWindows.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QTextEdit>
#include <QStringList>

#include "Log.h"
#include "Prompts.h"
#include "Themes.h"

namespace brantel::views {

QWidget* showTextWindow(QWidget* parent, const QString& title, const QString& text) {
    auto* window = new QTextEdit(parent);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("fileTextWindow"));
    window->setWindowTitle(title);
    window->setReadOnly(true);
    window->setLineWrapMode(QTextEdit::NoWrap);
    window->setPlainText(text);
    // A fresh window is a child widget's 100 by 30 until it is given a size: it opens as large as
    // the text result window, within the screen.
    QSize size(900, 750);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    window->resize(size);
    resizeForDpi(window, 96.0f);
    window->show();
    return window;
}

QWidget* viewFileWindow(QWidget* parent, const QString& fullPath, const QString& treePath) {
    QFile file(fullPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        prompts().warning(parent, QStringLiteral("View failed"),
                          QStringLiteral("Failed to open %1").arg(fullPath));
        return nullptr;
    }
    return showTextWindow(parent, QStringLiteral("View: ") + treePath, QString::fromUtf8(file.readAll()));
}

QWidget* showFileHistoryWindow(QWidget* parent, const QString& treePath, const QString& historyText) {
    return showTextWindow(parent, QStringLiteral("History: ") + treePath, historyText);
}

QWidget* showFileBlameWindow(QWidget* parent, const QString& treePath, const QString& blameText,
                             const QString& error) {
    if (!error.isEmpty()) {
        prompts().warning(parent, QStringLiteral("Blame failed"), error);
        return nullptr;
    }
    return showTextWindow(parent, QStringLiteral("Blame: ") + treePath, blameText);
}

bool openWithCode(const QString& fullPath) {
    // An absolute path after "--" can never be taken for an option of the editor.
    const QString path = QFileInfo(fullPath).absoluteFilePath();
    const bool started = QProcess::startDetached(QStringLiteral("code"), {QStringLiteral("--"), path});
    if (started)
        Vantorel::Log::info("Success on launch Visual Studio Code using code path\n");
    else
        Vantorel::Log::info("Failed to launch Visual Studio Code using code path. Ensure 'code' is in PATH.\n");
    return started;
}

} // namespace brantel::views
