#include "Corvane.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <git2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BackgroundThreads.h"
#include "ClientManager.h"
#include "CommitRecord.h"
#include "CorvaneForm.h"
#include "Folder.h"
#include "GitCommands.h"
#include "GitRefusals.h"
#include "HistoryWalk.h"
#include "Libgit2Support.h"
#include "LoadingScreen.h"
#include "Log.h"
#include "RemoteNames.h"
#include "RemoteRefs.h"
#include "RepoHandles.h"
#include "RepoLoader.h"
#include "GLWidget.h"
#include "RevisionGraph.h"
#include "SettingsStores.h"
#include "Themes.h"
#include "UrlText.h"
#include "RefreshTiming.h"

using brantel::explorer::elapsedMs;
using brantel::explorer::logElapsed;

using Vantorel::Log;
using Vantorel::Str;

namespace brantel::explorer {

// The status summary runs on a worker; its progress reaches the GUI thread through these.
struct StatusSummaryProgress {
    std::atomic<int> total{0};
    std::atomic<int> done{-1};
    bool listEnded = false; // the worker's: the status list's last step came
};

// What a status refresh's worker shares with the GUI thread: it writes the summary's results
// before setting summarized and the listing's before setting listed (each stored last); the
// GUI thread reads each part only after it saw its flag. Shared, so that it outlives either
// side: the worker touches nothing else but handles of its own.
struct StatusListing {
    Str path;
    QString preferredRemote;
    bool automaticRemoteAccess = true;

    StatusSummaryProgress progress;
    std::atomic<bool> summarized{false};
    std::atomic<bool> listed{false};
    Str statusText;
    Str problem; // why the status could not be read (git's words where git refuses): the counts are not known
    QString historyProblem; // why git cannot walk the history from HEAD; empty when it can
    int32_t deleted = 0, modified = 0, added = 0, renamed = 0, untracked = 0;
    int64_t indexBytes = 0;
    int conflictCount = -1; // -1: the index has no conflicts

    bool opened = false;
    QString remote; // the listed remote: one the repository has, or ""
    bool remoteListed = false;
    int failure = 0;
    bool needsLogin = false; // the failure: the remote wants a login nobody gave
    bool accessRefused = false; // the failure: the server refused access (403)
    Vantorel::List<Vantorel::StrPair> remoteReferences;
    Vantorel::List<Vantorel::StrPair> localReferences;
};

} // namespace brantel::explorer

using brantel::explorer::StatusListing;
using brantel::explorer::StatusSummaryProgress;

namespace {

using Clock = std::chrono::steady_clock;

void reportLoadingStep(const QString& text, bool repaint)
{
    brantel::graph::LoadingScreen* screen = brantel::graph::loadingScreen();
    if (!screen)
        return;
    screen->updateStep(2, Str(text.toUtf8().constData()), false);
    if (repaint)
        if (GLWidget* widget = brantel::graph::revisionGraphWidget())
            widget->update();
}

// Only every 1000th entry reaches the screen, so that large working trees stay fast. The
// summary then sums the index's sizes and reports on the same function: only the status list's
// steps are shown.
void statusSummaryProgress(int done, int total, void* context)
{
    auto* progress = static_cast<StatusSummaryProgress*>(context);
    if (progress->listEnded)
        return;
    progress->listEnded = done == total;
    if (total == 0 || done % 1000 != 0)
        return;
    progress->total.store(total);
    progress->done.store(done);
}

// On the GUI thread: the newest step the worker reached, when it is not on the screen yet;
// painted at once while the worker runs, else with the screen's next frame.
void showSummaryProgress(const StatusSummaryProgress& progress, int& shown, bool repaint)
{
    const int done = progress.done.load();
    if (done < 0 || done == shown)
        return;
    shown = done;
    const int total = progress.total.load();
    reportLoadingStep(QString::asprintf("Process count: %d / %d (%f)", done, total, double(done) / total * 100.0),
                      repaint);
}

void summarizeAndList(StatusListing& listing)
{
    const char* argv[] = {"Corvane", "--git-dir", listing.path.c_str()};
    int32_t changed = 0, stagedModified = 0, stagedDeleted = 0;
    // The conflicts come from the index the status list loaded.
    listing.statusText = brantel::explorer::runStatusSummary(
        3, argv, true, &listing.untracked, &changed, &listing.deleted, &listing.modified, &listing.added, &listing.renamed,
        &listing.indexBytes, statusSummaryProgress, &listing.progress, &stagedModified, &stagedDeleted,
        &listing.conflictCount, true, &listing.problem);
    // A tree libgit2 cannot read (a folder nested past its limit) is read as git reads it; where
    // git cannot read it either, its reason stands.
    if (!listing.problem.isEmpty()) {
        brantel::explorer::GitStatusCounts counts;
        QString refusal;
        if (brantel::explorer::readGitStatusCounts(QString::fromUtf8(listing.path.c_str()), counts, refusal)) {
            Log::warningf("Corvane::status: libgit2 could not read the status (%s); git's status is shown\n",
                          listing.problem.c_str());
            listing.problem = Str("");
            listing.untracked = counts.untracked;
            listing.deleted = counts.deleted;
            listing.modified = counts.modified;
            listing.added = counts.added;
            listing.renamed = counts.renamed;
            listing.conflictCount = counts.conflicts;
            stagedModified = counts.stagedModified;
            stagedDeleted = counts.stagedDeleted;
        } else {
            listing.problem = Str(refusal.toUtf8().constData());
        }
    }
    // Changes waiting in the index (as a killed commit leaves them) are uncommitted too.
    listing.modified += stagedModified;
    listing.deleted += stagedDeleted;
    brantel::git::RepositoryHandle repository(brantel::explorer::openRepository(listing.path));
    const QString path = QString::fromUtf8(listing.path.c_str());
    // Where git refuses to report the working tree, the counts libgit2 read are not the status.
    if (listing.problem.isEmpty())
        if (const QString refusal = brantel::explorer::gitStatusRefusal(repository.get(), path); !refusal.isEmpty())
            listing.problem = Str(refusal.toUtf8().constData());
    listing.summarized.store(true);

    listing.opened = repository != nullptr;
    if (repository) {
        listing.historyProblem = brantel::explorer::gitHistoryRefusal(repository.get(), path);
        // Only a remote the repository has is listed: an empty or stale name would only report
        // a failure, and a repository without remotes has nothing to list. Nobody is asked for
        // credentials here: a prompt would outlast the connect that the cache gives up on.
        listing.remote = brantel::remote::listedRemoteOf(repository.get(), listing.preferredRemote);
        listing.remoteListed = listing.automaticRemoteAccess && !listing.remote.isEmpty();
        listing.failure = listing.remoteListed
                              ? brantel::remote::fetch_remote_refs(repository.get(),
                                                                   listing.remote.toUtf8().constData(),
                                                                   listing.remoteReferences, false)
                              : -1;
        listing.needsLogin = listing.remoteListed && listing.failure != 0 &&
                             brantel::remote::lastRemoteNeedsLogin(repository.get(), listing.remote.toUtf8().constData());
        listing.accessRefused = listing.remoteListed && listing.failure != 0 &&
                                brantel::remote::lastRemoteAccessRefused(repository.get(),
                                                                         listing.remote.toUtf8().constData());
        brantel::remote::fetch_local_refs(repository.get(), listing.path.c_str(), listing.localReferences);
    }
    listing.listed.store(true);
}

} // namespace

// One status refresh on the GUI thread's side.
struct Corvane::StatusRun {
    std::shared_ptr<StatusListing> listing;
    bool quiet = true;
    Str branch;
    Clock::time_point started;
    Clock::time_point listingSince;
    bool summaryTaken = false;
    int shownProgress = -1;
    std::string summary;
    QPointer<brantel::RepoLoader> loader;
    std::vector<std::function<void()>> then;
};

bool Corvane::isStatusRefreshRunning() const
{
    return statusRun != nullptr;
}

void Corvane::status()
{
    status(false, targetBranch());
}

void Corvane::status(bool quiet)
{
    status(quiet, targetBranch());
}

void Corvane::status(bool quiet, Str branch)
{
    runStatus(quiet, branch, {});
}

void Corvane::runStatus(bool quiet, Str branch, std::function<void()> then)
{
    const Str path = repoPath();
    Log::debug("Corvane::status Begin\n");

    if (isRemoteMode || !Vantorel::fileExists(path)) {
        if (isRemoteMode) {
            brantel::graph::SkellanBinding binding;
            binding.serverName = currentRepo.serverName;
            brantel::graph::revisionGUI(nullptr, nullptr, currentRepo.branch, localReferences, remoteReferences, true,
                                        currentRepo.serverUrl, currentRepo.localPath, false, &binding);
        } else {
            brantel::graph::revisionGUI(nullptr, nullptr, Str(""), localReferences, remoteReferences, false, Str(""),
                                        Str(""), remoteUnavailable, nullptr);
        }
        brantel::graph::setCurrentExplorer(this);
        Log::debug("Corvane::status return\n");
        emit statusFinished();
        if (then)
            then();
        return;
    }

    // One at a time: both would write the reference lists. One asked for meanwhile runs when
    // this one ends, with a status window when any of its callers asked for one.
    if (statusRun) {
        pendingStatus.quiet = (pendingStatus.wanted ? pendingStatus.quiet : true) && quiet;
        pendingStatus.wanted = true;
        pendingStatus.branch = branch;
        if (then)
            pendingStatus.then.push_back(std::move(then));
        return;
    }

    auto listing = std::make_shared<StatusListing>();
    listing->path = path;
    listing->preferredRemote = QString::fromUtf8(targetRemote.c_str() ? targetRemote.c_str() : "");
    listing->automaticRemoteAccess = automaticRemoteAccess;
    auto run = std::make_shared<StatusRun>();
    run->listing = listing;
    run->quiet = quiet;
    run->branch = branch;
    run->started = Clock::now();
    if (then)
        run->then.push_back(std::move(then));
    statusRun = run;
    // Not joined: a silent remote keeps the listing for the connection manager's time-out, which
    // nobody should wait for; the record is shared, so either side may go first. The process
    // ends only after it (a program's end gives up its connect).
    if (!Vantorel::BackgroundThreads::startDetached([listing] { summarizeAndList(*listing); })) {
        Log::error("Corvane::status: no thread for the status listing\n");
        listing->failure = -1;
        listing->summarized.store(true);
        listing->listed.store(true);
    }

    if (!statusPoll) {
        statusPoll = new QTimer(this);
        statusPoll->setInterval(10);
        connect(statusPoll, &QTimer::timeout, this, &Corvane::followStatusRefresh);
    }
    statusPoll->start();
}

// Each turn: the summary's progress, then the listing's busy bar, then the graph.
void Corvane::followStatusRefresh()
{
    const std::shared_ptr<StatusRun> run = statusRun;
    if (!run) {
        statusPoll->stop();
        return;
    }
    StatusListing& listing = *run->listing;
    if (!run->summaryTaken) {
        if (!listing.summarized.load()) {
            showSummaryProgress(listing.progress, run->shownProgress, true);
            return;
        }
        run->summaryTaken = true;
        // The list is complete: a frame of its last step would only stand until the graph
        // replaces the screen.
        showSummaryProgress(listing.progress, run->shownProgress, false);
        logElapsed("gitStatus() took ", run->started);

        std::string& summary = run->summary;
        bool conflicts = false;
        // Zero counts of a status that was not read are no clean working tree.
        if (!listing.problem.isEmpty()) {
            summary = std::string(brantel::graph::unknownStatusText) + ": " + listing.problem.c_str();
        } else if (listing.conflictCount >= 0) {
            summary = QString::asprintf("Unmerged path, %d confict(s)", listing.conflictCount).toStdString();
            conflicts = true;
        }
        if (listing.problem.isEmpty() && (listing.deleted != 0 || listing.modified != 0 || listing.added != 0)) {
            if (conflicts)
                summary += ", ";
            summary += brantel::explorer::uncommittedText(listing.modified, listing.deleted, listing.added,
                                                          listing.renamed);
            std::printf("summary = %s\n", summary.c_str());
        }
        // As git says it: untracked files alone are nothing to commit, but not a clean tree.
        if (listing.problem.isEmpty() && summary.empty() && listing.untracked > 0)
            summary = brantel::graph::untrackedOnlyText;
        run->listingSince = Clock::now();
    }
    if (!listing.listed.load()) {
        // The busy bar only for a listing that outlasts a turn or two: local references come in
        // a few milliseconds, and showing and closing a window over the graph costs two
        // compositions of it.
        if (!run->loader && Clock::now() - run->listingSince >= std::chrono::milliseconds(20)) {
            auto* loader = new brantel::RepoLoader(brantel::graph::revisionGraphWidget(), 100, 25, true);
            loader->setWindowModality(Qt::WindowModal);
            loader->show();
            loader->raise();
            loader->startBusy();
            run->loader = loader;
        }
        if (run->loader)
            run->loader->tick();
        return;
    }
    endStatusRefresh();
}

void Corvane::endStatusRefresh()
{
    statusPoll->stop();
    const std::shared_ptr<StatusRun> run = std::move(statusRun);
    statusRun.reset();
    if (run->loader) {
        run->loader->close();
        delete run->loader;
    }
    StatusListing& listing = *run->listing;
    const Str path = listing.path;
    const Str listedRemote(listing.remote.toUtf8().constData());
    auto summary = std::make_shared<brantel::explorer::StatusSummary>();
    summary->text = listing.statusText;
    summary->problem = listing.problem;
    summary->deleted = listing.deleted;
    summary->modified = listing.modified;
    summary->added = listing.added;
    summary->renamed = listing.renamed;
    summary->indexBytes = listing.indexBytes;
    lastStatusSummary = std::move(summary);
    lastStatusSummaryPath = path;
    Str statusText = listing.statusText;

    historyProblemFound = listing.problem.isEmpty() && !listing.historyProblem.isEmpty()
                              ? QString::fromUtf8(path.c_str()) + QLatin1Char('\n') + listing.historyProblem
                              : QString();
    if (!historyProblemFound.isEmpty())
        Log::errorf("git cannot walk the history of %s: %s\n", path.c_str(), listing.historyProblem.toUtf8().constData());
    if (!listing.opened || !openRepo()) {
        brantel::graph::revisionGUI(nullptr, nullptr, Str(""), localReferences, remoteReferences, false, targetRemote,
                                    Str(""), true, nullptr);
    } else {
        // The remote list stays as it was when nothing was listed.
        if (listing.remoteListed)
            remoteReferences = std::move(listing.remoteReferences);
        localReferences = std::move(listing.localReferences);
        remoteUnavailable = listing.failure != 0 && !listing.remote.isEmpty();
        if (remoteUnavailable) {
            const std::string remote = brantel::withoutUrlUserInfo(listing.remote.toStdString());
            Log::warningf(listing.needsLogin      ? "Remote '%s' of '%s' wants a login that is not stored; rendering local graph only.\n"
                          : listing.accessRefused ? "Remote '%s' of '%s' refused access (403); rendering local graph only.\n"
                                                  : "Remote '%s' references are unavailable for '%s'; rendering local graph only.\n",
                          remote.c_str(), path.c_str());
        }

        brantel::graph::revisionGUI(repository, run->summary.c_str(), run->branch, localReferences, remoteReferences,
                                    false, listedRemote, Str(""), remoteUnavailable, nullptr,
                                    listing.needsLogin      ? brantel::graph::RemoteUnavailable::NeedsLogin
                                    : listing.accessRefused ? brantel::graph::RemoteUnavailable::AccessRefused
                                                            : brantel::graph::RemoteUnavailable::Offline);
        brantel::graph::setCurrentExplorer(this);
        statusText += brantel::explorer::repositoryStateName(repository);

        // Only the commit jobs read the walk; without them it would hold the GUI thread for nothing.
        const bool commitJobs =
            registerWithServer && brantel::settingsDocument.getString("ai_security_analysis", "") == "Enable";
        const std::vector<brantel::explorer::CommitRecord> commits =
            commitJobs ? brantel::explorer::walkCommits(repository, 200, true)
                       : std::vector<brantel::explorer::CommitRecord>();

        // A backslash is a legal file-name character here, so only '/' ends the name.
        const QString fieldPath = QString::fromUtf8(path.c_str());
        const QString repositoryName = fieldPath.mid(fieldPath.lastIndexOf(QLatin1Char('/')) + 1);
        if (registerWithServer) {
            chatJobManager.stopPolling();
            chatJobManager.clearChannels();
            chatJobManager.setRepositoryName(repositoryName);
            clientManager->stopPolling();
        }

        const Clock::time_point step = Clock::now();
        QJsonArray channelList;
        if (commitJobs) {
            for (auto it = commits.rbegin(); it != commits.rend(); ++it) {
                const QString id = QString::fromStdString(it->hash);
                brantel::explorer::diffCommitWithParent(repository, id, [](int file, int fileCount) {
                    reportLoadingStep(QString::asprintf("Processing diff: %d / %d files", file, fileCount), false);
                });
                // Cleared at once, so that each pull asks about the one channel just added.
                chatJobManager.addChannel(id, repositoryName, -1);
                chatJobManager.clearChannels();
                channelList.append(id);
            }
        }
        logElapsed("status processing commit jobs took ", step);
        if (registerWithServer) {
            clientManager->startPolling();
            clientManager->updateClient(repositoryName, QJsonObject{{QStringLiteral("commit_channels"), channelList}});
        }
        closeRepo();
    }

    brantel::graph::setCurrentExplorer(this);
    if (run->quiet) {
        Log::debug("Corvane::status return\n");
    } else {
        auto* window = new QPlainTextEdit;
        window->setLineWrapMode(QPlainTextEdit::NoWrap);
        window->setPlainText(QString::fromUtf8(statusText.c_str()));
        window->setWindowTitle(QStringLiteral("Git Status"));
        window->resize(800, 600);
        brantel::resizeForDpi(window, 96.0f);
        window->show();
        Log::debug("Corvane::status End\n");
    }
    emit statusFinished();
    for (const std::function<void()>& then : run->then)
        then();
    if (pendingStatus.wanted && !statusRun) {
        PendingRefresh pending = std::move(pendingStatus);
        pendingStatus = {};
        runStatus(pending.quiet, pending.branch, [waiting = std::move(pending.then)] {
            for (const std::function<void()>& then : waiting)
                then();
        });
    }
}

void Corvane::stopStatusRefresh()
{
    if (statusRun && statusRun->loader)
        delete statusRun->loader;
    statusRun.reset();
}
