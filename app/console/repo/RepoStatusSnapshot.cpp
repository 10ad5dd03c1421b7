#include "RepoStatusSnapshot.h"

#include <QDir>
#include <QFileInfo>

#include <future>
#include <mutex>
#include <optional>

#include <git2.h>

#include "GitCommands.h"
#include "GitProcessRunner.h"
#include "GitRefusals.h"
#include "IndexFileSizes.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "RemoteNames.h"
#include "RemoteRefs.h"
#include "RepoHandles.h"
#include "StrText.h"
#include "WorkingTreeStatus.h"



namespace brantel::console {

namespace {

using Vantorel::Log;
using Vantorel::Str;

using ConfigHandle = git::GitHandle<git_config, git_config_free>;

const int gitRefusalTimeoutSec = 10;
using OdbHandle = git::GitHandle<git_odb, git_odb_free>;

bool isNamedBranch(const QString& branch)
{
    return !branch.isEmpty() && branch != QStringLiteral("No commits yet") &&
           !branch.contains(QStringLiteral("detached"), Qt::CaseInsensitive);
}

QStringList remoteNames(git_repository* repo)
{
    return remote::remoteNamesOf(repo);
}

// branch.<name>.remote and branch.<name>.merge, as git reads an upstream: a remote name may
// hold "/", "." names this repository, and the upstream's branch need not be named like the
// local one. Empty when the branch has no upstream. Names are bytes: a branch's name need not be
// UTF-8, and read through a QString it would name another branch.
struct BranchUpstream {
    QString remote;
    QByteArray branch;   // the upstream's branch name, without "refs/heads/"
    QByteArray mergeRef; // branch.<name>.merge as configured
};

BranchUpstream configuredUpstream(git_repository* repo, const QByteArray& branch)
{
    BranchUpstream upstream;
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) != 0)
        return upstream;
    ConfigHandle config(raw);
    const auto value = [&config, &branch](const char* key) {
        const char* text = nullptr;
        const QByteArray name = "branch." + branch + '.' + key;
        return git_config_get_string(&text, config.get(), name.constData()) == 0 && text ? QByteArray(text).trimmed()
                                                                                       : QByteArray();
    };
    const QByteArray remote = value("remote");
    const QByteArray merge = value("merge");
    if (remote.isEmpty() || merge.isEmpty())
        return upstream;
    upstream.remote = QString::fromUtf8(remote);
    upstream.mergeRef = merge;
    upstream.branch = merge.startsWith("refs/heads/") ? merge.mid(11) : merge;
    return upstream;
}

// The branch HEAD names, as the bytes of its reference name without "refs/heads/"; empty for a
// detached HEAD.
QByteArray headBranch(git_repository* repo)
{
    git_reference* raw = nullptr;
    if (git_reference_lookup(&raw, repo, "HEAD") != 0)
        return QByteArray();
    git::ReferenceHandle head(raw);
    const char* target =
        git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC ? git_reference_symbolic_target(head.get()) : nullptr;
    const QByteArray name(target ? target : "");
    return name.startsWith("refs/heads/") ? name.mid(11) : QByteArray();
}

// The remote-tracking reference that the remote's first fetch refspec matching ref maps it to,
// as git stores a fetched branch ("+refs/heads/*:refs/remotes/mirror/*" maps refs/heads/main to
// refs/remotes/mirror/main); empty when none maps it: git then has no tracking ref for it.
QByteArray trackingRefName(git_repository* repo, const QString& remoteName, const QByteArray& ref)
{
    git_remote* raw = nullptr;
    if (git_remote_lookup(&raw, repo, remoteName.toUtf8().constData()) != 0)
        return QByteArray();
    git::RemoteHandle remote(raw);
    const size_t count = git_remote_refspec_count(remote.get());
    for (size_t i = 0; i < count; ++i) {
        const git_refspec* spec = git_remote_get_refspec(remote.get(), i);
        // A negative refspec ("^refs/heads/x") maps nothing.
        if (!spec || git_refspec_direction(spec) != GIT_DIRECTION_FETCH ||
            QByteArray(git_refspec_string(spec)).startsWith('^') || !git_refspec_src_matches(spec, ref.constData()))
            continue;
        git_buf mapped = GIT_BUF_INIT;
        QByteArray tracking;
        if (git_refspec_transform(&mapped, spec, ref.constData()) == 0)
            tracking = QByteArray(mapped.ptr, static_cast<qsizetype>(mapped.size));
        git_buf_dispose(&mapped);
        return tracking;
    }
    return QByteArray();
}

// The tracking ref as `git status` names it: "mirror/main" for refs/remotes/mirror/main.
QString shortTrackingRef(const QString& ref)
{
    const QLatin1String remotes("refs/remotes/");
    return ref.startsWith(remotes) ? ref.mid(remotes.size()) : ref;
}

bool hasObject(git_repository* repo, const QString& id)
{
    git_oid oid;
    git_odb* raw = nullptr;
    if (git_oid_fromstr(&oid, id.toLatin1().constData()) != 0 || git_repository_odb(&raw, repo) != 0)
        return false;
    OdbHandle odb(raw);
    return git_odb_exists(odb.get(), &oid) == 1;
}

QString oidText(const git_oid& id)
{
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &id);
    return QString::fromLatin1(hex);
}

QString referenceId(git_repository* repo, const QByteArray& name)
{
    git_oid id;
    return git_reference_name_to_id(&id, repo, name.constData()) == 0 ? oidText(id) : QString();
}

QString localBranchId(git_repository* repo, const QByteArray& branch)
{
    return referenceId(repo, "refs/heads/" + branch);
}

QString trackingRefId(git_repository* repo, const QByteArray& trackingRef)
{
    const QString id = trackingRef.isEmpty() ? QString() : referenceId(repo, trackingRef);
    return id.isEmpty() || !hasObject(repo, id) ? QString() : id;
}

// The head of one branch in the remote's live listing: listed tells whether the listing
// succeeded, id is empty when the remote has no such branch.
struct LiveHead {
    bool listed = false;
    QString id;
};

// Lists ref's head at the remote on a thread and a repository handle of its own, so that the
// network work runs beside the status read.
std::future<LiveHead> startLiveHeadListing(const QString& repoPath, const QString& remote, const QByteArray& ref)
{
    return std::async(std::launch::async, [repoPath, remote, ref] {
        LiveHead head;
        QStringList unused;
        const git::RepositoryHandle repo = openConsoleRepository(repoPath, unused);
        Str id;
        head.listed = repo && remote::fetch_remote_ref(repo.get(), remote.toUtf8().constData(), ref.constData(), id) == 0;
        if (head.listed)
            head.id = toQString(id);
        return head;
    });
}

// Sum of the file sizes the index records; 0 when it cannot be read. The index file is read
// directly: libgit2 would load, sort and hash every entry only for this sum, and it refuses
// the split and sparse indexes git writes.
int64_t indexBytes(git_repository* repo)
{
    git_buf path = GIT_BUF_INIT;
    if (git_repository_item_path(&path, repo, GIT_REPOSITORY_ITEM_INDEX) != 0)
        return 0;
    const QString indexPath = QString::fromUtf8(path.ptr, qsizetype(path.size));
    git_buf_dispose(&path);
    const IndexFileSizes sizes = readIndexFileSizes(indexPath);
    return sizes.read ? int64_t(sizes.bytes) : 0;
}

// The counts, the "Tracked %d changes:" summary line (the first warning of a read status, in
// the explorer's form) and git's notes; or the reason the status could not be read.
void applyWorkingTreeStatus(const WorkingTreeStatus& status, RepoStatusSnapshot& out, QStringList& warnings)
{
    if (!status.read) {
        out.status_error = status.error;
        return;
    }
    out.tracked = status.tracked;
    out.modified = status.modified;
    out.deleted = status.deleted;
    out.added = status.added;
    out.renamed = status.renamed;
    out.untracked = status.untracked;
    out.staged_modified = status.stagedModified;
    out.staged_deleted = status.stagedDeleted;
    out.conflicts = status.conflicted ? 1 : 0;
    QStringList summary{QStringLiteral("Tracked %1 changes:")
                            .arg(status.added + status.modified + status.deleted + status.renamed + status.tracked)};
    const std::pair<int32_t, const char*> lines[] = {{status.added, "  %1 new files"},
                                                     {status.modified, "  %1 modified"},
                                                     {status.deleted, "  %1 deleted"},
                                                     {status.renamed, "  %1 renamed"},
                                                     {status.untracked, "  %1 untracked"}};
    for (const auto& [count, format] : lines)
        if (count > 0)
            summary.append(QString::fromLatin1(format).arg(count));
    warnings.append(summary.join(QLatin1Char('\n')));
    warnings.append(status.notes);
}

// git's reason for a HEAD whose commit is missing ("fatal: bad object HEAD"): the status's
// reason when it failed on it, else git's own words for the commit.
QString gitObjectReason(const QString& repoPath, const QString& statusError)
{
    if (statusError.contains(QLatin1String("bad object")))
        return statusError;
    const GitProcessResult run = runGitProcess(
        repoPath, {QStringLiteral("rev-list"), QStringLiteral("--max-count=1"), QStringLiteral("HEAD")},
        gitRefusalTimeoutSec, QString(), {}, GitRunKind::Reads);
    const QString said = run.stderrText.trimmed();
    return said.isEmpty() ? QStringLiteral("the commit of HEAD is not in the repository") : said;
}

// The read beginStartupStatusRead began, for the path it names.
struct StartupStatusRead {
    QString path;
    std::future<WorkingTreeStatus> read;
};
std::mutex startupReadMutex;
std::optional<StartupStatusRead> startupRead;

std::future<WorkingTreeStatus> takeStartupStatusRead(const QString& path)
{
    std::optional<StartupStatusRead> taken;
    {
        const std::lock_guard guard(startupReadMutex);
        if (!startupRead || startupRead->path != path)
            return {};
        taken.swap(startupRead);
    }
    return std::move(taken->read);
}

} // namespace

void beginStartupStatusRead(const QString& path)
{
    StartupStatusRead begun{cleanConsolePath(path), {}};
    begun.read = startWorkingTreeStatusRead(begun.path, workingTreeStatusTimeoutSec);
    std::optional<StartupStatusRead> earlier;
    const std::lock_guard guard(startupReadMutex);
    earlier.swap(startupRead);
    startupRead = std::move(begun);
}

void dropStartupStatusRead()
{
    std::optional<StartupStatusRead> dropped;
    const std::lock_guard guard(startupReadMutex);
    dropped.swap(startupRead);
}

git::RepositoryHandle openConsoleRepository(const QString& path, QStringList& errors)
{
    git::ensureLibgit2Initialized();
    const QByteArray bytes = path.toUtf8();
    const QFileInfo info(path);
    QString error = QStringLiteral("Could not open repository `%1`.").arg(path);
    // An empty path would make libgit2 search from the process's current folder, and a file's
    // path would open the repository around it.
    if (bytes.isEmpty()) {
        errors.append(error);
        return {};
    }
    if (info.isFile() && info.fileName() != QLatin1String(".git")) {
        errors.append(error + QStringLiteral(" The path is a file, not a folder."));
        return {};
    }
    git_repository* raw = nullptr;
    const int code = git_repository_open_ext(&raw, bytes.constData(), 0, nullptr);
    if (code == 0)
        return git::RepositoryHandle(raw);
    const QString reason = QString::fromUtf8(git::lastGitErrorMessage()).trimmed();
    if (const QString refusal = explorer::repositoryOpenRefusal(code, reason, path); !refusal.isEmpty()) {
        error += QLatin1Char(' ') + refusal;
    } else if (info.isDir() && !(info.isReadable() && info.isExecutable())) {
        error += QStringLiteral(" Permission denied: the folder cannot be read.");
    } else if (!reason.isEmpty()) {
        error += QLatin1Char(' ') + reason;
    }
    errors.append(error);
    return {};
}

QString cleanConsolePath(const QString& path)
{
    // A blank at an end belongs to the name where a file of that name exists ("R " beside "R");
    // only a name that does not exist as given is read without them.
    if (!path.trimmed().isEmpty() && path != path.trimmed()) {
        const QString given = QDir::cleanPath(QDir::fromNativeSeparators(path));
        if (QFileInfo::exists(given))
            return given;
    }
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return QDir::cleanPath(QDir::fromNativeSeparators(trimmed));
}

QString consolePathName(const QString& cleanedPath)
{
    return QFileInfo(cleanedPath).fileName();
}

void RepoStatusSnapshot::computeSyncState()
{
    sync_detail.clear();
    if (branch.isEmpty()) {
        sync_state = QStringLiteral("Unknown branch");
    } else if (branch == QStringLiteral("No commits yet")) {
        sync_state = QStringLiteral("No commits yet");
    } else if (branch.contains(QStringLiteral("detached"), Qt::CaseInsensitive)) {
        sync_state = QStringLiteral("Detached HEAD");
    } else if (!remote_configured) {
        sync_state = QStringLiteral("No upstream remote");
    } else if (!remote_head_available) {
        sync_state = live_remote_accessible ? QStringLiteral("Remote branch not found")
                                            : QStringLiteral("Remote unavailable");
    } else if (!live_remote_accessible) {
        sync_state = QStringLiteral("Remote unavailable");
        sync_detail = QStringLiteral("Using local tracking ref %1.")
                          .arg(!tracking_ref.isEmpty() ? shortTrackingRef(tracking_ref)
                                                       : remote_name + QLatin1Char('/') +
                                                             (upstream_branch.isEmpty() ? branch : upstream_branch));
    } else if (!count_error.isEmpty()) {
        sync_state = QStringLiteral("Cannot be counted");
        sync_detail = count_error;
    } else if (remote_head_unfetched) {
        sync_state = QStringLiteral("Remote has commits not fetched yet");
        sync_detail = ahead < 0 || behind < 0
                          ? QStringLiteral("Fetch to compare with %1: its head is not in this repository yet.")
                                .arg(remote_name)
                          : QStringLiteral("Fetch to compare with %1: the counts are those of the local tracking "
                                           "ref.")
                                .arg(remote_name);
    } else if (ahead == 0 && behind == 0) {
        sync_state = QStringLiteral("Already up-to-date");
    } else if (ahead == 0 && behind > 0) {
        sync_state = QStringLiteral("Behind by %1").arg(behind);
    } else if (ahead > 0 && behind == 0) {
        sync_state = QStringLiteral("Ahead by %1").arg(ahead);
    } else {
        sync_state = QStringLiteral("Diverged");
        sync_detail = QStringLiteral("Ahead %1, behind %2.").arg(ahead).arg(behind);
    }
    if (remote_answer_reused && sync_state == QLatin1String("Remote unavailable")) {
        if (!sync_detail.isEmpty())
            sync_detail += QLatin1Char(' ');
        sync_detail += QStringLiteral("Not contacted again: its last attempt failed moments ago.");
    }
}

bool collectRepositoryStatus(const QString& path, RepoStatusSnapshot& out, QStringList& warnings,
                             QStringList& errors)
{
    out = RepoStatusSnapshot();
    out.repo_path = cleanConsolePath(path);
    out.repo_name = consolePathName(out.repo_path);
    git::ensureLibgit2Initialized();
    // A read the start began for this repository is this collect's, whether or not it opens.
    std::future<WorkingTreeStatus> statusRead = takeStartupStatusRead(out.repo_path);

    const QByteArray pathBytes = out.repo_path.toUtf8();
    // One handle and one index load serve every local field: on a large repository the index
    // is most of the work, and the status list has loaded it already.
    git::RepositoryHandle repo = openConsoleRepository(out.repo_path, errors);
    if (!repo)
        return false;
    // git's status runs in its own process: the local reads below go on meanwhile, on another
    // core where there is one.
    const bool bare = git_repository_is_bare(repo.get());
    if (!bare && !statusRead.valid())
        statusRead = startWorkingTreeStatusRead(out.repo_path, workingTreeStatusTimeoutSec);
    const bool unborn = git_repository_head_unborn(repo.get()) == 1;
    out.remotes = remoteNames(repo.get());

    const Str pathStr(pathBytes.constData());
    // The explorer names an unborn branch after the reference HEAD points at; the console
    // reports a repository without commits as such.
    out.branch = unborn ? QStringLiteral("No commits yet")
                        : toQString(explorer::currentBranchNameOf(repo.get(), pathStr)).trimmed();
    out.head = toQString(explorer::headShaOfRepository(repo.get())).trimmed();

    const bool namedBranch = isNamedBranch(out.branch);
    const QByteArray branch = namedBranch ? headBranch(repo.get()) : QByteArray();
    BranchUpstream upstream = namedBranch ? configuredUpstream(repo.get(), branch) : BranchUpstream();
    QByteArray trackingRef;
    if (!upstream.remote.isEmpty() && upstream.remote != QLatin1String(".")) {
        // git's upstream is the merge ref mapped through the remote's fetch refspec; a merge ref
        // that no refspec maps ("main" without "refs/heads/") is no upstream to git.
        trackingRef = trackingRefName(repo.get(), upstream.remote, upstream.mergeRef);
        if (trackingRef.isEmpty())
            upstream = BranchUpstream();
    }
    out.remote_name = upstream.remote;
    out.upstream_branch = QString::fromUtf8(upstream.branch);
    if (out.remote_name.isEmpty() && !out.remotes.isEmpty())
        out.remote_name = out.remotes.first();

    out.remote_configured = !out.remote_name.isEmpty();
    const QByteArray remoteBranch = upstream.branch.isEmpty() ? branch : upstream.branch;
    const QByteArray remoteRef = "refs/heads/" + remoteBranch;
    if (upstream.remote.isEmpty() && out.remote_configured && namedBranch)
        trackingRef = trackingRefName(repo.get(), out.remote_name, remoteRef);
    out.tracking_ref = QString::fromUtf8(trackingRef);
    // The remote's answer takes the network's time, git's status the disk's: both run at once.
    const bool listsLive = out.remote_configured && out.remote_name != QLatin1String(".") && namedBranch;
    std::future<LiveHead> liveHead;
    if (listsLive)
        liveHead = startLiveHeadListing(out.repo_path, out.remote_name, remoteRef);

    const int64_t indexTotal = indexBytes(repo.get());
    if (bare) {
        out.status_error = QStringLiteral("no work tree");
    } else {
        const WorkingTreeStatus status = statusRead.get();
        // libgit2 opened what git refuses every command in (its object folder or its
        // configuration unreadable, say): git is right, and no answer of this repository holds.
        const QString refusal = status.read ? QString() : gitRefusalReason(out.repo_path, gitRefusalTimeoutSec);
        if (!refusal.isEmpty()) {
            errors.append(QStringLiteral("Could not open repository `%1`. %2").arg(out.repo_path, refusal));
            const QString path = out.repo_path;
            out = RepoStatusSnapshot();
            out.repo_path = path;
            out.repo_name = consolePathName(path);
            return false;
        }
        applyWorkingTreeStatus(status, out, warnings);
    }
    out.total_bytes = indexTotal;

    // Nothing counted is no count: null, never 0/0 that reads as up to date.
    out.ahead = -1;
    out.behind = -1;
    if (out.remote_configured && out.remote_name == QLatin1String(".")) {
        // A local upstream: the branch it names is the whole answer, nothing to list.
        out.remote_head = localBranchId(repo.get(), remoteBranch);
        out.remote_head_available = !out.remote_head.isEmpty();
        out.live_remote_accessible = true;
    } else if (out.remote_configured) {
        out.remote_url = toQString(explorer::remoteUrlOf(repo.get(), toStr(out.remote_name))).trimmed();
        if (listsLive) {
            // The live head, else the local tracking ref's.
            const LiveHead live = liveHead.get();
            out.live_remote_accessible = live.listed;
            out.remote_head = !live.id.isEmpty() || trackingRef.isEmpty() ? live.id : referenceId(repo.get(), trackingRef);
            out.remote_head_available = !out.remote_head.isEmpty();
            out.remote_answer_reused = !out.live_remote_accessible &&
                                       remote::lastRemoteAnswerReused(repo.get(), out.remote_name.toUtf8().constData());
        }
    }
    if (!out.head.isEmpty() && !hasObject(repo.get(), out.head)) {
        // HEAD's commit is gone (a deleted pack): git counts nothing against it and says why.
        out.count_error = gitObjectReason(out.repo_path, out.status_error);
    } else if (!out.remote_head.isEmpty() && !out.head.isEmpty()) {
        // A live head that was pushed after the last fetch is not here to count against: the
        // counts are the local tracking ref's, and the state says to fetch.
        QString counted = out.remote_head;
        if (!hasObject(repo.get(), out.remote_head)) {
            out.remote_head_unfetched = true;
            counted = trackingRefId(repo.get(), trackingRef);
        }
        if (!counted.isEmpty()) {
            int ahead = -1;
            int behind = -1;
            remote::getAheadBehind(pathBytes.constData(), out.head.toLatin1().constData(),
                                   counted.toLatin1().constData(), ahead, behind);
            out.ahead = ahead;
            out.behind = behind;
            if (ahead < 0 || behind < 0)
                out.count_error = QStringLiteral("the commits between HEAD and %1 cannot be counted").arg(counted);
        }
    }

    out.computeSyncState();
    if (out.remote_configured && !out.live_remote_accessible)
        warnings.append(QStringLiteral("Live remote lookup is unavailable for `%1`.").arg(out.remote_name));
    return true;
}

} // namespace brantel::console
