// Pulling the target remote and branch: a staged Skellan transfer, the bound server's own pull,
// the pull dialog, or in process (fetch and merge).
#include "Corvane.h"

#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QLineEdit>

#include <git2.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "CommitIdentity.h"
#include "CommitSignature.h"
#include "ConnectionManager.h"
#include "CorvaneForm.h"
#include "GameScript.h"
#include "GitCommands.h"
#include "GitLockFiles.h"
#include "GitPullDialog.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "PushProgressWindow.h"
#include "RemoteFetch.h"
#include "RepoHandles.h"
#include "SettingsStores.h"
#include "SkellanPushSteps.h"
#include "SkellanTransfer.h"
#include "UrlText.h"
#include "StrText.h"

using brantel::toStr;

using brantel::toQString;

using brantel::hosting::PushProgressWindow;
using Vantorel::Log;
using Vantorel::Str;

namespace {

// The window has no parent and deletes itself when closed, so callers neither delete it nor keep
// the pointer for later. The same window class serves pushes, hence the titles and labels set
// here.
PushProgressWindow* pullWindow(const QString& branch, const QString& server)
{
    auto* window = new PushProgressWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Pull Progress"));
    window->setProgressTitle(QStringLiteral("Pull Progress"));
    window->setCommitsInfo(QStringLiteral("Pull info:"));
    window->setBranchName(branch);
    window->setServerName(server);
    window->show();
    return window;
}

// Whether merging target into HEAD makes a merge commit, as the merge command decides it: not
// when HEAD is up to date, unborn or fast-forwarded, nor when only a fast-forward is allowed.
bool mergeWouldCommit(git_repository* repo, const git_oid* target)
{
    git_annotated_commit* raw = nullptr;
    // A failed lookup or analysis answers false, so mergeFetched() skips its identity check and
    // still goes on to the merge command.
    if (git_annotated_commit_lookup(&raw, repo, target) != 0)
        return false;
    const brantel::git::AnnotatedCommitHandle theirs(raw);
    const git_annotated_commit* heads[] = {theirs.get()};
    git_merge_analysis_t analysis = GIT_MERGE_ANALYSIS_NONE;
    git_merge_preference_t preference = GIT_MERGE_PREFERENCE_NONE;
    if (git_merge_analysis(&analysis, &preference, repo, heads, 1) != 0)
        return false;
    // The analysis is a set of flags, so each one is tested with a mask and not by equality.
    if (analysis & (GIT_MERGE_ANALYSIS_UP_TO_DATE | GIT_MERGE_ANALYSIS_UNBORN))
        return false;
    // libgit2 reports a possible fast-forward together with the normal flag, so this must come
    // before the test below. With merge.ff=false the preference is no-fast-forward: this line is
    // passed and the result is true.
    if ((analysis & GIT_MERGE_ANALYSIS_FASTFORWARD) && !(preference & GIT_MERGE_PREFERENCE_NO_FASTFORWARD))
        return false;
    // Diverged histories give true, unless merge.ff=only forbids a merge commit.
    return (analysis & GIT_MERGE_ANALYSIS_NORMAL) && !(preference & GIT_MERGE_PREFERENCE_FASTFORWARD_ONLY);
}

} // namespace

// Settles the remote and branch, then takes one of three routes: a staged transfer, the server's
// pull or the dialog. An empty choice of remote leaves targetRemote as it was.
void Corvane::pull()
{
    const QString path = ui->lineEditPath->text();
    const QString remote = chosenRemoteName();
    if (!remote.isEmpty())
        setTargetRemote(toStr(remote));
    const QString branch = toQString(targetBranch());
    // A remote may be given as a URL with user info, so the log lines use the stripped form while
    // the pull itself gets the full text.
    const QString shownRemote = brantel::withoutUrlUserInfo(remote);
    Log::info(toStr(QStringLiteral("repoPath: ") + path + QLatin1Char('\n')));
    Log::info(toStr(QStringLiteral("remote name:") + shownRemote + QLatin1Char('\n')));
    Log::info(toStr(QStringLiteral("remote target:") + brantel::withoutUrlUserInfo(toQString(targetRemote)) +
                    QLatin1Char('\n')));
    Log::info(toStr(QStringLiteral("branch:") + branch + QLatin1Char('\n')));
    if (branch.isEmpty()) {
        Log::info("Branch is not defined, unable to pull.\n");
        return;
    }
    if (ui->lineEditUrl->text().startsWith(QLatin1String("brantel://")))
        pullFromSkellan(path, branch);
    else if (isRemoteMode)
        pullThroughServer();
    else if (brantel::settleGitLocks(this, path, QStringLiteral("Pull")))
        pullWithDialog(path, remote, branch);
}

void Corvane::pullFromSkellan(const QString& localPath, const QString& branch)
{
    QString apiAddress, repoPath;
    // Fills both addresses, and runs before the window is made, so a failure leaves no progress
    // window behind.
    if (!skellanTransferTarget(QStringLiteral("Pull error"), apiAddress, repoPath))
        return;
    const QString url = ui->lineEditUrl->text();
    PushProgressWindow* window = pullWindow(branch, brantel::withoutUrlUserInfo(url));
    window->setStatus(QStringLiteral("Pull initiate"));
    brantel::hosting::SkellanTransfer transfer(*window);
    transfer.pull({localPath, apiAddress, repoPath, branch}, [this] { update(); });
}

// Works from currentRepo, not from the path, remote and branch that pull() collected.
void Corvane::pullThroughServer()
{
    Log::info("Pull Skellan\n");
    PushProgressWindow* window =
        pullWindow(toQString(currentRepo.branch), toQString(currentRepo.serverUrl) + toQString(currentRepo.localPath));
    // has() is asked first so that a missing setting gives an empty mode and getVar() is not
    // dereferenced for it.
    const QString mode = brantel::settingsDocument.has("pull_mode")
                             ? toQString(brantel::settingsDocument.getVar("pull_mode")->getValue())
                             : QString();
    window->appendLog(QStringLiteral("Pull mode: ") + mode);
    QString message;
    // The message is logged on success and failure alike, ahead of the closing line.
    const bool pulled = pull_remote(toQString(currentRepo.serverUrl), toQString(currentRepo.localPath), message);
    window->appendLog(message);
    window->appendLog(pulled ? QStringLiteral("Pull completed successfully.")
                             : QStringLiteral("Pull completed with errors."));
    // A failed pull ends as failed, never as "Push Complete".
    if (pulled) {
        window->setStatus(QStringLiteral("Pull Success"));
        window->setPushComplete();
    } else {
        // On failure the status is set after setPushIncomplete(), so "Pull Error" is the last
        // state given to the window.
        window->setPushIncomplete();
        window->setStatus(QStringLiteral("Pull Error"));
    }
    update();
}

void Corvane::pullWithDialog(const QString& path, const QString& remote, const QString& branch)
{
    // Checked before openRepo(), so this exit has nothing to close.
    if (remote.isEmpty()) {
        brantel::prompts().critical(this, QStringLiteral("Pull error"),
                                    QStringLiteral("Unable to pull current remote is void!"));
        return;
    }
    if (!openRepo())
        return;
    int result = QDialog::Rejected;
    {
        // The dialog holds a pointer to script, so script is declared first and destroyed last.
        // The block ends both before the repository is closed.
        Vantorel::GameScript script;
        script.addString(Str("path"), path.toUtf8().constData());
        script.addString(Str("remote"), remote.toUtf8().constData());
        script.addString(Str("branch"), branch.toUtf8().constData());
        GitPullDialog dialog(&script, this, GitPullDialog::Interactive);
        result = brantel::prompts().exec(&dialog);
    }
    if (result != QDialog::Accepted) {
        closeRepo();
        return;
    }
    // The dialog's exec() can run other handlers of this object, so the handle is tested again
    // even though openRepo() succeeded.
    if (!repository)
        brantel::prompts().critical(this, QStringLiteral("Pull Sync Error"),
                                    QStringLiteral("pull, libgit2 repo is null and should not be"));
    else
        dropCachedConnection(remote);
    closeRepo();
    update();
}

// Needs the repository still open, since the key is read from it: for a work tree "/work/app" that
// is "/work/app/.git/". Call it before closeRepo(). A failed drop is logged and does not stop the
// caller.
void Corvane::dropCachedConnection(const QString& remote)
{
    // The cache is keyed by libgit2's ".git" path, so the work-tree path would miss its entry.
    const char* gitPath = repository ? git_repository_path(repository) : nullptr;
    // Never waits for a listing's connect: the lock is not held across one.
    brantel::remote::RemoteManager& cache = brantel::remote::RemoteManager::instance();
    const std::string repositoryKey = gitPath ? gitPath : "";
    const std::string remoteKey = remote.toUtf8().toStdString();
    cache.getConnectionManager(repositoryKey, remoteKey);
    if (!cache.dropConnection(repositoryKey, remoteKey))
        Log::errorf("Unable to get connection Manager for repo %s remote %s\n", gitPath ? gitPath : "",
                    remote.toUtf8().constData());
}

void Corvane::pull(Str remote, Str branch)
{
    // The fetch runs on a worker; the merge follows once it has ended, whatever it fetched (a
    // failed fetch merges what the tracking branch already holds), unless it was cancelled.
    const QString remoteName = toQString(remote);
    // Building a std::string from a null pointer is undefined, so null becomes "". The lambda
    // captures this copy by value, as it runs after this function may have returned.
    const std::string branchName = branch.c_str() ? branch.c_str() : "";
    fetchOnWorker(remoteName, [this, remoteName, branchName](const brantel::remote::NetworkStepRun::Outcome& outcome) {
        // A cancelled fetch skips the merge but still emits fetchFinished, so listeners hear of
        // every outcome delivered here.
        if (outcome.cancelled) {
            Log::infof("Pulling %s was canceled\n", brantel::withoutUrlUserInfo(remoteName).toUtf8().constData());
            emit fetchFinished(false);
            return;
        }
        // The merge runs before the signal, whose value reports the fetch and not the merge.
        mergeFetched(remoteName, branchName);
        emit fetchFinished(outcome.succeeded);
    });
}

// Merges the tip of a remote-tracking branch into HEAD. Each exit after openRepo() must close the
// repository again, and release the reference first once it is held.
void Corvane::mergeFetched(const QString& remote, const std::string& branchName)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (!openRepo())
        return;
    dropCachedConnection(remote);
    git_reference* raw = nullptr;
    // GIT_BRANCH_REMOTE searches refs/remotes/, so the name must include the remote:
    // "origin/main", not "main".
    if (brantel::explorer::checkGitError(git_branch_lookup(&raw, repository, branchName.c_str(), GIT_BRANCH_REMOTE),
                      ("remote branch lookup to " + branchName).c_str())) {
        Log::errorf("Failed to lookup remote name and branch '%s'\n", branchName.c_str());
        Log::infof("Failed to lookup remote name and branch '%s'\n", branchName.c_str());
        closeRepo();
        return;
    }
    brantel::git::ReferenceHandle reference(raw);
    // Null for a symbolic reference such as origin/HEAD. Otherwise the pointer lies inside the
    // reference, so it must not be used after reset().
    const git_oid* target = git_reference_target(raw);
    if (!target) {
        Log::errorf("Failed to get reference target oid for '%s'\n", branchName.c_str());
        closeRepo();
        return;
    }
    // Room for the hex digits plus the terminating zero: 40 + 1 = 41 for SHA-1.
    char id[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(id, sizeof id, target);
    std::printf("[SHA]     %s %s\n", id, branchName.c_str());
    Log::infof("[SHA]     %s %s\n", id, branchName.c_str());
    // Stops before the merge command runs if a merge commit would be needed and no signature can
    // be made. A fast-forward creates no commit, so it goes ahead without an identity.
    if (mergeWouldCommit(repository, target) && !brantel::explorer::commitSignature(repository)) {
        // The handle would otherwise free the reference at the end of the function, after its
        // repository had been closed.
        reference.reset();
        closeRepo();
        brantel::prompts().warning(this, QStringLiteral("Pull"), brantel::missingCommitIdentityText());
        return;
    }
    // Laid out like a command line: the first entry stands in the program name's place and the
    // second is the commit to merge, hence the count of 2.
    const char* const arguments[] = {"Corvane", id};
    const int merged = brantel::explorer::runMergeCommand(repository, toStr(ui->lineEditPath->text()), 2, arguments);
    reference.reset();
    closeRepo();
    const long elapsed = long(stopwatch.elapsed());
    if (merged == 0)
        Log::infof("success pull(), ret %d, time %ldms\n", merged, elapsed);
    // Refreshes whether or not the merge succeeded, since a merge stopped by conflicts also
    // changes the work tree.
    update();
}
