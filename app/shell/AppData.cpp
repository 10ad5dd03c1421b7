/*
 * Works out where the program keeps its per-user data and where it finds its own files. The
 * resource lookup and the relative paths both go through programFolder(), so an override set there
 * redirects them together. The override is shared between threads under a mutex; paths built from
 * outside names are checked before they are joined.
 */
#include "AppData.h"

#include "Folder.h"
#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <mutex>
#include <set>
#include <string>
#include "StrText.h"



namespace brantel {

using Vantorel::Log;

namespace {

// A name from outside (a repository name, a commit id from a server reply) must stay one
// path component.
bool isSafeComponent(const QString& name) {
    // Without a '/' a name such as "../x" cannot climb out, and "." and ".." are the only
    // components that would change the folder by themselves.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

Str appDataFolder() {
    // An empty location must not reach the line that adds '/', or the result would be the file
    // system's root.
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (location.isEmpty())
        return Str();
    const Str folder = toStr(location + QLatin1Char('/'));
    // Every missing level is created: a fresh Linux home need not have ~/.local/share yet.
    if (!Vantorel::fileExists(folder))
        delete Vantorel::createFolder(folder, true);
    return folder;
}

namespace {
std::mutex programFolderMutex;
QString* programFolderOverride = nullptr;
} // namespace

QString programFolder() {
    {
        std::lock_guard<std::mutex> guard(programFolderMutex);
        // The text is copied while the lock is held, since setProgramFolder deletes the old
        // object.
        if (programFolderOverride)
            return *programFolderOverride;
    }
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) {
    std::lock_guard<std::mutex> guard(programFolderMutex);
    delete programFolderOverride;
    programFolderOverride = folder.isEmpty() ? nullptr : new QString(folder);
}

QString appRelativePath(const QString& relative) {
    return programFolder() + QLatin1Char('/') + relative;
}

Str resolveResourcePath(const Str& relative) {
    // With APPDIR set the path is returned without a check that it exists, and the later places
    // are not tried.
    if (qEnvironmentVariableIsSet("APPDIR"))
        return toStr(QDir(qEnvironmentVariable("APPDIR")).filePath(toQString(relative)));
    if (Vantorel::fileExists(relative))
        return relative;
    const Str besideProgram = toStr(QDir(programFolder()).filePath(toQString(relative)));
    if (Vantorel::fileExists(besideProgram))
        return besideProgram;

    // The set is created once and not deleted, so a lookup during static destruction still finds
    // it usable.
    static std::mutex reportedMutex;
    static std::set<std::string>* reported = nullptr;
    const std::string key = relative.c_str() ? relative.c_str() : "";
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(reportedMutex);
        if (!reported)
            reported = new std::set<std::string>();
        // insert().second is true only for a path not yet in the set; the log call then runs
        // outside the lock.
        first = reported->insert(key).second;
    }
    if (first)
        Log::infof("Get Resource Path: relative path not found:%s\n", key.c_str());
    return relative;
}

void ensureDirectory(const QString& path) {
    if (!QDir(path).exists())
        QDir(path).mkpath(QStringLiteral("."));
}

QString aiAnalysisFilePath(const QString& repository, const QString& commit) {
    // Repository "demo" and commit "a1b2" give ".../ai_analysis/demo/a1b2.json"; a commit "x/y" is
    // refused.
    if (!isSafeComponent(repository) || !isSafeComponent(commit)) {
        Log::warningf("AI analysis file refused for an unsafe repository or commit name\n");
        return QString();
    }
    return toQString(appDataFolder()) + QStringLiteral("ai_analysis/") + repository + QLatin1Char('/') + commit +
           QStringLiteral(".json");
}

} // namespace brantel
