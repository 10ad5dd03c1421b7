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

#include "ConnectionManager.h"
#include "CorvaneForm.h"
#include "GameScript.h"
#include "GitCommands.h"
#include "GitPullDialog.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "PushProgressWindow.h"
#include "RemoteFetch.h"
#include "RepoHandles.h"
#include "SettingsStores.h"
#include "SkellanPullSteps.h"
#include "SkellanPushSteps.h"
#include "UrlText.h"
#include "StrText.h"

using brantel::toStr;

using brantel::toQString;

using brantel::hosting::PushProgressWindow;
using Vantorel::Log;
using Vantorel::Str;

namespace {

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

// Why moving the branch to `target` would lose work, or "" when it is a safe fast-forward.
QString fastForwardRefusal(const QString& path, const QString& target)
{
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, path.toUtf8().constData()) != 0)
        return QStringLiteral("Pull refused: the repository cannot be opened");
    brantel::git::RepositoryHandle repo(raw);
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
    git_status_list* rawStatus = nullptr;
    if (git_status_list_new(&rawStatus, raw, &options) != 0)
        return QStringLiteral("Pull refused: the work tree's status cannot be read");
    brantel::git::StatusListHandle status(rawStatus);
    if (git_status_list_entrycount(rawStatus) > 0)
        return QStringLiteral("Pull refused: the work tree has uncommitted changes");
    git_oid local, remote;
    if (git_oid_fromstr(&remote, target.toUtf8().constData()) != 0)
        return QStringLiteral("Pull refused: the server's head is unknown");
    if (git_reference_name_to_id(&local, raw, "HEAD") != 0 || git_oid_equal(&local, &remote))
        return QString();
    if (git_graph_descendant_of(raw, &remote, &local) != 1)
        return QStringLiteral("Pull refused: the server's branch is not a fast-forward of the local one");
    return QString();
}

} // namespace

void Corvane::pull()
{
    const QString path = ui->lineEditPath->text();
    const QString remote = chosenRemoteName();
    if (!remote.isEmpty())
        setTargetRemote(toStr(remote));
    const QString branch = toQString(targetBranch());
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
    else
        pullWithDialog(path, remote, branch);
}

void Corvane::pullFromSkellan(const QString& localPath, const QString& branch)
{
    if (!brantel::hosting::hasSkellanApiKey())
        return;
    const QString url = ui->lineEditUrl->text();
    QString apiAddress, repoPath;
    brantel::hosting::parseSkellanUrl(url, apiAddress, repoPath);
    Log::info(toStr(QStringLiteral("Skellan serve: ") + apiAddress + QLatin1Char('\n')));
    Log::info(toStr(QStringLiteral("Skellan repo path: ") + repoPath + QLatin1Char('\n')));
    Log::info("Remote is Skellan server\n");

    PushProgressWindow* window = pullWindow(branch, brantel::withoutUrlUserInfo(url));
    window->setStatus(QStringLiteral("Pull initiate"));
    const auto fail = [window](const char* info, const QString& status, const QString& log) {
        Log::info(info);
        window->setStatus(status);
        window->appendLog(log);
        window->setPushIncomplete();
    };

    brantel::hosting::SkellanPullSession session(localPath, apiAddress, repoPath, branch);
    const QString sessionId = session.initiate();
    if (sessionId.isEmpty())
        return fail("Unable to initiate session for pull.\n", QStringLiteral("Unable to initiate session for pull"),
                    QStringLiteral("Unable to initiate session for pull."));

    const QString key = [] {
        if (!brantel::integrationsDocument.has("skellan"))
            return QString();
        Vantorel::DicVar* group = brantel::integrationsDocument.getVar("skellan");
        return group->has("api_key") ? toQString(group->get("api_key")->getValue()) : QString();
    }();
    window->setStatus(QStringLiteral("Pulling objects"));
    brantel::hosting::SkellanObjectPuller puller(localPath, apiAddress, repoPath, key, branch, sessionId);
    const bool pulled = puller.pullObjects([window](int percent, qint64 done, qint64 total, const QString& message) {
        qDebug() << "Progress:" << (total ? double(done) / double(total) * 100.0 : 0.0) << "% (" << done << "/"
                 << total << " bytes)";
        if (!message.isEmpty())
            window->appendLog(message);
        window->updateProgress(percent);
        window->raise();
    });
    if (!pulled)
        return fail("Failed to pull objects.\n", QStringLiteral("Failed to pull objects"),
                    QStringLiteral("Failed to pull objects.\n"));
    Log::info("Pull objects Success.\n");
    window->appendLog(QStringLiteral("Pull objects Success.\n"));

    // The branch moves only forward over a clean work tree, so that no local commit or change
    // is overwritten.
    window->setStatus(QStringLiteral("Pulling refs"));
    brantel::hosting::SkellanPullFinish finish(localPath, branch);
    const QString refusal = fastForwardRefusal(localPath, finish.remoteCommitId());
    if (!refusal.isEmpty())
        return fail("Failed to update refs.\n", refusal, refusal + QLatin1Char('\n'));
    if (!finish.updateRefs())
        return fail("Failed to update refs.\n", QStringLiteral("Failed to update refs"),
                    QStringLiteral("Failed to update refs.\n"));
    Log::info("Pull refs update Success.\n");
    window->appendLog(QStringLiteral("Pull refs update Success.\n"));

    window->setStatus(QStringLiteral("Pull release"));
    window->appendLog(QStringLiteral("Wraping up pull, reset work dir.\n"));
    window->setStatus(QStringLiteral("Checkout work dir"));
    if (openRepo()) {
        git_checkout_options options = brantel::git::makeCheckoutOptions(brantel::git::CheckoutMode::Safe);
        if (git_checkout_head(repository, &options) != 0)
            Log::errorf("Checkout after pull failed: %s\n", brantel::git::lastGitErrorMessage());
        closeRepo();
    }
    window->appendLog(QStringLiteral("Reset done.\n"));
    window->appendLog(QStringLiteral("Cleaning up pull locks.\n"));

    window->setStatus(QStringLiteral("Pull release"));
    brantel::hosting::SkellanPullFinish release(localPath, branch);
    if (!release.release())
        return fail("Failed to release pull session.\n", QStringLiteral("Failed to release pull session"),
                    QStringLiteral("Failed to release pull session.\n"));
    Log::info("Pull Success.\n");
    window->appendLog(QStringLiteral("Pull Success.\n"));
    window->setStatus(QStringLiteral("Pull Success"));
    window->setPushComplete();
    update();
}

void Corvane::pullThroughServer()
{
    Log::info("Pull Skellan\n");
    PushProgressWindow* window =
        pullWindow(toQString(currentRepo.branch), toQString(currentRepo.serverUrl) + toQString(currentRepo.localPath));
    const QString mode = brantel::settingsDocument.has("pull_mode")
                             ? toQString(brantel::settingsDocument.getVar("pull_mode")->getValue())
                             : QString();
    window->appendLog(QStringLiteral("Pull mode: ") + mode);
    QString message;
    const bool pulled = pull_remote(toQString(currentRepo.serverUrl), toQString(currentRepo.localPath), message);
    window->appendLog(message);
    window->appendLog(pulled ? QStringLiteral("Pull completed successfully.")
                             : QStringLiteral("Pull completed with errors."));
    // A failed pull ends as failed, never as "Push Complete".
    if (pulled) {
        window->setStatus(QStringLiteral("Pull Success"));
        window->setPushComplete();
    } else {
        window->setPushIncomplete();
        window->setStatus(QStringLiteral("Pull Error"));
    }
    update();
}

void Corvane::pullWithDialog(const QString& path, const QString& remote, const QString& branch)
{
    if (remote.isEmpty()) {
        brantel::prompts().critical(this, QStringLiteral("Pull error"),
                                    QStringLiteral("Unable to pull current remote is void!"));
        return;
    }
    if (!openRepo())
        return;
    int result = QDialog::Rejected;
    {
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
    if (!repository)
        brantel::prompts().critical(this, QStringLiteral("Pull Sync Error"),
                                    QStringLiteral("pull, libgit2 repo is null and should not be"));
    else
        dropCachedConnection(remote);
    closeRepo();
    update();
}

void Corvane::dropCachedConnection(const QString& remote)
{
    // The cache is keyed by libgit2's ".git" path, so the work-tree path would miss its entry.
    const char* gitPath = repository ? git_repository_path(repository) : nullptr;
    brantel::remote::RemoteManager& cache = brantel::remote::RemoteManager::instance();
    std::lock_guard guard(cache.mutex());
    if (brantel::remote::ConnectionManager* manager =
            cache.getConnectionManager(gitPath ? gitPath : "", remote.toUtf8().toStdString()))
        manager->freeRemote();
    else
        Log::errorf("Unable to get connection Manager for repo %s remote %s\n", gitPath ? gitPath : "",
                    remote.toUtf8().constData());
}

void Corvane::pull(Str remote, Str branch)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    if (!openRepo())
        return;
    brantel::remote::do_fetch(repository, remote.c_str());
    dropCachedConnection(toQString(remote));
    const std::string branchName = branch.c_str() ? branch.c_str() : "";
    git_reference* raw = nullptr;
    if (brantel::explorer::checkGitError(git_branch_lookup(&raw, repository, branchName.c_str(), GIT_BRANCH_REMOTE),
                      ("remote branch lookup to " + branchName).c_str())) {
        Log::errorf("Failed to lookup remote name and branch '%s'\n", branchName.c_str());
        Log::infof("Failed to lookup remote name and branch '%s'\n", branchName.c_str());
        closeRepo();
        return;
    }
    brantel::git::ReferenceHandle reference(raw);
    const git_oid* target = git_reference_target(raw);
    if (!target) {
        Log::errorf("Failed to get reference target oid for '%s'\n", branchName.c_str());
        closeRepo();
        return;
    }
    char id[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(id, sizeof id, target);
    std::printf("[SHA]     %s %s\n", id, branchName.c_str());
    Log::infof("[SHA]     %s %s\n", id, branchName.c_str());
    const char* const arguments[] = {"Corvane", id};
    const int merged = brantel::explorer::runMergeCommand(repository, toStr(ui->lineEditPath->text()), 2, arguments);
    reference.reset();
    closeRepo();
    const long elapsed = long(stopwatch.elapsed());
    if (merged == 0)
        Log::infof("success pull(), ret %d, time %ldms\n", merged, elapsed);
    update();
}
