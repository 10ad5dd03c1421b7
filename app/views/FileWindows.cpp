/*
 * Shows text in read-only top-level windows and hands files to an external editor. showTextWindow
 * builds the window, while the file, history and blame functions pick its title and text or warn
 * and return null. Nothing is kept between calls, and a returned pointer dangles once its window
 * has been closed.
 */
#include "FileWindows.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTextEdit>
#include <QStringList>

#include "Log.h"
#include "Prompts.h"
#include "Themes.h"

namespace brantel::views {

namespace {

// The starting size, before showTextWindow scales it and caps it to the screen.
const QSize kTextWindowSize(1000, 700);

} // namespace

QWidget* showTextWindow(QWidget* parent, const QString& title, const QString& text) {
    auto* window = new QTextEdit(parent);
    // Without this flag a text edit that has a parent would be drawn inside it instead of as its
    // own window.
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("fileTextWindow"));
    window->setWindowTitle(title);
    window->setReadOnly(true);
    window->setLineWrapMode(QTextEdit::NoWrap);
    window->setPlainText(text);
    // A widget never shown is 100 x 30 pixels: the window opens at a size to read it in, within
    // the screen.
    window->resize(kTextWindowSize);
    resizeForDpi(window, 96.0f);
    // The cap comes after the scaling so that it has the last word. With 1280 x 720 available the
    // limit is 1152 x 648, so a 1000 x 700 window becomes 1000 x 648.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        window->resize(window->size().boundedTo(screen->availableGeometry().size() * 0.9));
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
    // Bytes that are not valid UTF-8 appear as replacement characters.
    return showTextWindow(parent, QStringLiteral("View: ") + treePath, QString::fromUtf8(file.readAll()));
}

QWidget* showFileHistoryWindow(QWidget* parent, const QString& treePath, const QString& historyText) {
    return showTextWindow(parent, QStringLiteral("History: ") + treePath, historyText);
}

QWidget* showFileBlameWindow(QWidget* parent, const QString& treePath, const QString& blameText,
                             const QString& error, const QString& title) {
    if (!error.isEmpty()) {
        prompts().warning(parent, QStringLiteral("Blame failed"), error);
        return nullptr;
    }
    return showTextWindow(parent, title.isEmpty() ? QStringLiteral("Blame: ") + treePath : title, blameText);
}

bool openWithCode(const QString& fullPath) {
    // An absolute path after "--" can never be taken for an option of the editor.
    const QString path = QFileInfo(fullPath).absoluteFilePath();
    // True means only that the process was launched, not that the editor opened the file.
    const bool started = QProcess::startDetached(QStringLiteral("code"), {QStringLiteral("--"), path});
    if (started)
        Vantorel::Log::info("Success on launch Visual Studio Code using code path\n");
    else
        Vantorel::Log::info("Failed to launch Visual Studio Code using code path. Ensure 'code' is in PATH.\n");
    return started;
}

} // namespace brantel::views
