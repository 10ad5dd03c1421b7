/*
 * Chooses the git program to start from three settings, with fallbacks when a choice is not
 * usable. On the GUI thread the settings document is read, and each read also renews a
 * mutex-guarded copy; other threads see only that copy. Until it is first filled, they resolve as
 * if nothing were set and get the git on the PATH. The chosen flag decides whether a missing
 * bundled git is logged.
 */
#include "GitExecutable.h"

#include "AppData.h"
#include "DicVar.h"
#include "Log.h"
#include "SettingsStores.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <mutex>

namespace brantel {

using Vantorel::Log;

namespace {

struct GitSettings {
    QString select;
    QString gitPath;
    QString customPath;
    // The user chose "git_select" in the Git setup dialog; a first start writes "Bundled" itself.
    bool chosen = false;
};

std::mutex snapshotMutex;
GitSettings snapshot;

// Without an application object the caller counts as being on the GUI thread, so the document is
// read directly.
bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

QString trimmedValue(const Str& value) {
    return QString::fromUtf8(value.c_str()).trimmed();
}

void storeSnapshot(const GitSettings& settings) {
    std::lock_guard<std::mutex> guard(snapshotMutex);
    snapshot = settings;
}

// On the GUI thread the settings are read through getVar, which creates missing keys in the
// document (written with its next save); elsewhere only the copy is read.
GitSettings currentGitSettings() {
    if (!onGuiThread()) {
        // The whole struct is copied under the lock, so its fields come from one refresh.
        std::lock_guard<std::mutex> guard(snapshotMutex);
        return snapshot;
    }
    GitSettings settings;
    settings.select = trimmedValue(settingsDocument.getVar("git_select")->getValue());
    settings.gitPath = trimmedValue(settingsDocument.getVar("git_path")->getValue());
    settings.customPath = trimmedValue(settingsDocument.getVar("custom_git_path")->getValue());
    settings.chosen = settingsDocument.getString(gitSelectChosenKey, Str()) == "true";
    storeSnapshot(settings);
    return settings;
}

} // namespace

QString shippedGitPath() {
    return appRelativePath(QStringLiteral("Resources/git/bin/git"));
}

bool isExecutableFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.isExecutable();
}

void logGitNoticeOnce(const QString& text) {
    if (text.isEmpty())
        return;
    static std::mutex noticesMutex;
    // Never deleted, so a thread that logs while static objects are being destroyed still finds
    // it.
    static QSet<QString>* notices = nullptr;
    {
        std::lock_guard<std::mutex> guard(noticesMutex);
        if (!notices)
            notices = new QSet<QString>();
        if (notices->contains(text))
            return;
        notices->insert(text);
    }
    // Logged after the lock is released; the text is already in the set, so another thread with
    // the same text returns early.
    const QByteArray bytes = text.toUtf8();
    Log::infof("%s\n", bytes.constData());
    Log::printf("%s\n", bytes.constData());
}

bool bundledGitChosenButMissing() {
    const GitSettings settings = currentGitSettings();
    return settings.chosen && settings.select == QLatin1String("Bundled") && !isExecutableFile(shippedGitPath());
}

void refreshGitSettingsSnapshot() {
    // The document is read only on the GUI thread; a call from elsewhere leaves the copy as it
    // was.
    if (!onGuiThread())
        return;
    GitSettings settings;
    settings.select = trimmedValue(settingsDocument.getString("git_select", Str()));
    settings.gitPath = trimmedValue(settingsDocument.getString("git_path", Str()));
    settings.customPath = trimmedValue(settingsDocument.getString("custom_git_path", Str()));
    settings.chosen = settingsDocument.getString(gitSelectChosenKey, Str()) == "true";
    storeSnapshot(settings);
}

QString resolveGitExecutable() {
    const QString shipped = shippedGitPath();
    const GitSettings settings = currentGitSettings();
    const QString system = QStandardPaths::findExecutable(QStringLiteral("git"));

    // The comparison is case-sensitive: "bundled" would pass all three branches and end at the
    // git_path fallback below.
    if (settings.select == QLatin1String("Bundled")) {
        if (isExecutableFile(shipped))
            return shipped;
        // Said only to a user who chose it: the first start's default falls back quietly.
        if (!settings.chosen)
            return system.isEmpty() ? shipped : system;
        logGitNoticeOnce(QString::fromLatin1(bundledGitMissingText));
        if (system.isEmpty()) {
            logGitNoticeOnce(
                QStringLiteral("System Git was not found, so Brantel cannot fall back automatically."));
            // Still the shipped path, though nothing executable is there: the result is never
            // empty, and starting it fails at the git the user selected.
            return shipped;
        }
        logGitNoticeOnce(QStringLiteral("Falling back to System Git: %1").arg(system));
        return system;
    }

    // The custom path comes first, then git_path; when neither is executable, control runs on to
    // the last lines, which may give the system git.
    if (settings.select == QLatin1String("Custom")) {
        if (isExecutableFile(settings.customPath))
            return settings.customPath;
        if (isExecutableFile(settings.gitPath))
            return settings.gitPath;
    }
    if (settings.select == QLatin1String("System")) {
        if (!system.isEmpty())
            return system;
        if (isExecutableFile(settings.gitPath))
            return settings.gitPath;
    }
    // Also reached with an empty or unknown selection. Here an executable git_path wins over the
    // git found on the PATH, the reverse of the order under "System".
    if (isExecutableFile(settings.gitPath))
        return settings.gitPath;
    return system.isEmpty() ? QStringLiteral("git") : system;
}

} // namespace brantel
