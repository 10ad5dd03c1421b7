#include "LocalFolderClaim.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace brantel::hosting {

namespace {

std::mutex claimsLock;

// Made once and never destroyed: a worker left to end on its own (a stalled clone's) gives its
// claim back whenever it ends, also while the process's static objects are being destroyed.
QSet<QString>& claimedFolders() {
    static auto* const claimed = new QSet<QString>;
    return *claimed;
}

// The canonical path of the nearest folder that exists, followed by the rest: the same key before
// and after the claimed folder is made.
QString folderKey(const QString& folder) {
    QString rest;
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

} // namespace

LocalFolderClaim::LocalFolderClaim(const QString& folder) {
    const QString wanted = folderKey(folder);
    std::lock_guard<std::mutex> guard(claimsLock);
    if (claimedFolders().contains(wanted))
        return;
    claimedFolders().insert(wanted);
    key = wanted;
}

LocalFolderClaim::~LocalFolderClaim() {
    if (key.isEmpty())
        return;
    std::lock_guard<std::mutex> guard(claimsLock);
    claimedFolders().remove(key);
}

} // namespace brantel::hosting
