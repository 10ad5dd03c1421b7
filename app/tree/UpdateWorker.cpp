#include "UpdateWorker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <git2.h>

#include <mutex>

#include "ConnectionManager.h"
#include "ExplorerBinding.h"
#include "GitCommands.h"
#include "List.h"
#include "Log.h"
#include "QueuedCall.h"
#include "RemoteRefs.h"
#include "RepoHandles.h"
#include "StatusRules.h"
#include "TreeRows.h"
#include "UrlText.h"

namespace brantel::tree {

using Vantorel::Log;
using Vantorel::Str;

namespace {

int fieldCount(const Str& list) {
    Vantorel::List<Str> fields;
    list.split(';', fields);
    return fields.getCount();
}

} // namespace

void registerUpdateInfoType() {
    qRegisterMetaType<UpdateInfo>("UpdateInfo");
}

UpdateWorker::UpdateWorker(QList<UpdateInfo> records, const QString& preferredRemote, bool useRemoteReferences)
    : records(std::move(records)), preferredRemote(preferredRemote), useRemoteReferences(useRemoteReferences) {}

void UpdateWorker::process() {
    for (const UpdateInfo& record : std::as_const(records)) {
        if (QThread::currentThread()->isInterruptionRequested())
            break;
        UpdateInfo info = record;
        computeStatus(info, preferredRemote, useRemoteReferences);
        // Received by the tree on the GUI thread, or destroyed there with the tree's events.
        const QueuedPost post(QCoreApplication::instance());
        emit itemProcessed(info);
    }
    emit finished();
}

void UpdateWorker::computeStatus(UpdateInfo& info, const QString& preferred, bool useRemoteReferences) {
    if (info.kind == QLatin1String("Root") || info.kind == QLatin1String("Dir"))
        return;
    const Str path = toStr(info.path);
    info.latestUpdate = QLocale(QLocale::English).toString(QDateTime::currentDateTime(),
                                                           QStringLiteral("dddd, d MMMM yy hh:mm:ss"));
    info.updateCount += 1;
    // A path from a tree file may name anything: only an existing folder that opens as a
    // repository is worked on, and such a row never turns into a pull.
    if (!opensAsLocalRepository(path)) {
        info.status = QStringLiteral("Could not open repository");
        return;
    }
    const char* const argv[] = {"Corvane", "--git-dir", path.c_str()};
    Str deleted, modified, added, renamed, problem;
    int64_t indexSize = 0;
    brantel::explorer::runStatusCommand(3, argv, true, nullptr, nullptr, &deleted, &modified, &added, &renamed,
                                        &indexSize, &problem);
    StatusCounts counts;
    counts.deleted = fieldCount(deleted);
    counts.modified = fieldCount(modified);
    counts.added = fieldCount(added);
    counts.renamed = fieldCount(renamed);
    counts.problem = fromStr(problem);

    QString remote = preferred;
    Str url = brantel::explorer::git_branch_url(path, toStr(remote));
    info.hasUrl = !url.isEmpty();
    if (url.isEmpty()) {
        remote = QStringLiteral("origin");
        url = brantel::explorer::git_branch_url(path, Str("origin"));
        if (url.isEmpty())
            Log::warning("Thread update URL is empty\n");
    }
    const QFileInfo gitEntry(info.path + QStringLiteral("/.git"));
    if (gitEntry.exists())
        info.kind = gitEntry.isDir() ? QStringLiteral("Repo") : QStringLiteral("Submodule");
    const Str branch = brantel::explorer::currentBranchName(path);
    info.branch = fromStr(branch);

    // A repository with no URL for either remote has nothing to contact (a nested repository
    // without a remote): only its tracking reference, if one is left, is read.
    const Str upstream = useRemoteReferences && !url.isEmpty()
                             ? brantel::remote::ls_remote_head(path.c_str(), toStr(remote).c_str(), branch.c_str())
                             : localTrackingHead(path, toStr(remote), branch);
    const Str local = brantel::explorer::headShaAtPath(path);
    info.size = sizeText(indexSize);

    const StatusOutcome outcome =
        applyStatusRules(path, remote, counts, local, upstream, info.hasUrl, QStringLiteral("*Ready to pull"));
    info.status = outcome.status;
    info.statusProblem = outcome.problem;
    info.action = outcome.actions.isEmpty() ? QString() : outcome.actions.last();
    info.ahead = outcome.ahead;
    info.behind = outcome.behind;
    info.headsEqual = outcome.headsEqual;
    info.conflictCount = static_cast<uint8_t>(std::min(outcome.conflicts, 255));
    info.colour0 = outcome.colours[0];
    info.colour1 = outcome.colours[1];
    info.colour2 = outcome.colours[2];
    info.remoteName = remote;
    info.remoteUrl = brantel::withoutUrlUserInfo(fromStr(url));
    copyConnectionStatistics(info, path, remote);
}

// Columns 11 to 20: the statistics of the connection registry's record for the repository and
// the remote in use, when the program has connected that remote; 0 and empty otherwise.
void UpdateWorker::copyConnectionStatistics(UpdateInfo& info, const Str& path, const QString& remote) {
    // The registry is keyed by the git folder as libgit2 names it.
    std::string gitFolder;
    {
        git_repository* raw = nullptr;
        if (git_repository_open_ext(&raw, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
            return;
        gitFolder = git_repository_path(raw);
        git_repository_free(raw);
    }
    auto& registry = brantel::remote::RemoteManager::instance();
    std::lock_guard guard(registry.mutex());
    const brantel::remote::ConnectionManager* record =
        registry.findConnectionManager(gitFolder, remote.toStdString());
    if (!record)
        return;
    info.connectionCount = record->connectionCount;
    info.failedConnectionCount = record->failedConnectionCount;
    info.retries = record->retries;
    info.successfullyConnected = record->successfulConnections;
    info.connectionDateTime = record->lastConnectText();
    info.rateLimit = record->rateLimit;
    info.cacheHitCount = record->cacheHitCount;
    info.cacheMissCount = record->cacheMissCount;
    info.reconnectionTime = record->reconnectionTimeText();
    if (record->lastConnectDateTime.isValid())
        info.lastUpdatedHumanReadable = timeAgoText(record->lastConnectDateTime);
}

} // namespace brantel::tree
