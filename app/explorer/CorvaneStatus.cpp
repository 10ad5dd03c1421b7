#include "Corvane.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <git2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "ClientManager.h"
#include "CorvaneForm.h"
#include "Folder.h"
#include "GitCommands.h"
#include "GuiEvents.h"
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
#include "WorkerDone.h"
#include "RefreshTiming.h"

using brantel::explorer::elapsedMs;
using brantel::explorer::logElapsed;

using Vantorel::Log;
using Vantorel::Str;

namespace {

using Clock = std::chrono::steady_clock;

void reportLoadingStep(const QString& text, bool repaint)
{
    brantel::graph::LoadingScreen* screen = brantel::graph::loadingScreen();
    if (!screen)
        return;
    screen->updateStep(2, Str(text.toUtf8().constData()), false);
    if (repaint) {
        if (QWidget* widget = brantel::graph::revisionGraphWidget())
            widget->update();
        brantel::processGuiEvents();
    }
}

// The status summary runs on a worker; its progress reaches the GUI thread through these.
struct SummaryProgress {
    std::atomic<int> total{0};
    std::atomic<int> done{-1};
};

// Only every 1000th entry reaches the screen, so that large working trees stay fast.
void statusSummaryProgress(int done, int total, void* context)
{
    if (total == 0 || done % 1000 != 0)
        return;
    auto* progress = static_cast<SummaryProgress*>(context);
    progress->total.store(total);
    progress->done.store(done);
}

// On the GUI thread: the newest step the worker reached, when it is not on the screen yet;
// painted at once while the worker runs, else with the screen's next frame.
void showSummaryProgress(const SummaryProgress& progress, int& shown, bool repaint)
{
    const int done = progress.done.load();
    if (done < 0 || done == shown)
        return;
    shown = done;
    const int total = progress.total.load();
    reportLoadingStep(QString::asprintf("Process count: %d / %d (%f)", done, total, double(done) / total * 100.0),
                      repaint);
}

// What the status refresh's worker shares with the GUI thread. The GUI thread reads the code
// and the explorer's reference lists only after it saw done set.
struct RefListing {
    brantel::explorer::WorkerDone done;
    int failure = 0;
    bool automaticRemoteAccess = true;
    Str remoteName;
    Str path;
};

} // namespace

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
    const Str path = repoPath();
    Log::debug("Corvane::status Begin\n");

    if (isRemoteMode) {
        brantel::graph::SkellanBinding binding;
        binding.serverName = currentRepo.serverName;
        brantel::graph::revisionGUI(nullptr, nullptr, currentRepo.branch, localReferences, remoteReferences, true,
                                    currentRepo.serverUrl, currentRepo.localPath, false, &binding);
        brantel::graph::setCurrentExplorer(this);
        Log::debug("Corvane::status return\n");
        return;
    }
    if (!Vantorel::fileExists(path)) {
        brantel::graph::revisionGUI(nullptr, nullptr, Str(""), localReferences, remoteReferences, false, Str(""),
                                    Str(""), remoteUnavailable, nullptr);
        brantel::graph::setCurrentExplorer(this);
        Log::debug("Corvane::status return\n");
        return;
    }

    Clock::time_point step = Clock::now();
    int32_t untracked = 0, changed = 0, deleted = 0, modified = 0, added = 0, renamed = 0;
    int32_t stagedModified = 0, stagedDeleted = 0;
    const char* argv[] = {"Corvane", "--git-dir", path.c_str()};
    // On a worker, so that a large working tree does not hold the GUI thread; the loop below
    // shows its progress and keeps painting, as the wait for the reference listing does.
    Str statusText;
    int conflictCount = -1; // -1: the index has no conflicts
    {
        SummaryProgress progress;
        brantel::explorer::WorkerDone summarized;
        std::thread worker([&] {
            // The conflicts come from the index the status list loaded.
            statusText = brantel::explorer::runStatusSummary(3, argv, true, &untracked, &changed, &deleted, &modified,
                                                             &added, &renamed, nullptr, statusSummaryProgress,
                                                             &progress, &stagedModified, &stagedDeleted,
                                                             &conflictCount, true);
            // Changes waiting in the index (as a killed commit leaves them) are uncommitted too.
            modified += stagedModified;
            deleted += stagedDeleted;
            summarized.set();
        });
        int shown = -1;
        while (!summarized.isSet()) {
            showSummaryProgress(progress, shown, true);
            brantel::processGuiEvents();
            if (summarized.waitFor(std::chrono::milliseconds(10)))
                break;
        }
        worker.join();
        // The list is complete: a frame of its last step would only stand until the graph
        // replaces the screen.
        showSummaryProgress(progress, shown, false);
    }
    logElapsed("gitStatus() took ", step);

    std::string summary;
    bool conflicts = false;
    if (conflictCount >= 0) {
        summary = QString::asprintf("Unmerged path, %d confict(s)", conflictCount).toStdString();
        conflicts = true;
    }
    if (deleted != 0 || modified != 0 || added != 0) {
        if (conflicts)
            summary += ", ";
        summary += brantel::explorer::uncommittedText(modified, deleted, added, renamed);
        std::printf("summary = %s\n", summary.c_str());
    }

    if (!openRepo()) {
        brantel::graph::revisionGUI(nullptr, nullptr, Str(""), localReferences, remoteReferences, false, targetRemote,
                                    Str(""), true, nullptr);
    } else {
        // Only a remote the repository has is listed: an empty or stale name would only report a
        // failure, and a repository without remotes has nothing to list.
        const QString chosenRemote = brantel::remote::listedRemoteOf(
            repository, QString::fromUtf8(targetRemote.c_str() ? targetRemote.c_str() : ""));
        const Str listedRemote(chosenRemote.toUtf8().constData());
        auto listing = std::make_shared<RefListing>();
        listing->automaticRemoteAccess = automaticRemoteAccess && !chosenRemote.isEmpty();
        listing->remoteName = listedRemote;
        listing->path = path;
        git_repository* handle = repository;
        // Detached, as the refresh wants, but the record is shared so that it outlives either
        // side; the GUI thread leaves the handle alone until done is set. Nobody is asked for
        // credentials here: a prompt would outlast the connect that the cache gives up on.
        std::thread([listing, handle, this] {
            listing->failure = listing->automaticRemoteAccess
                                   ? brantel::remote::fetch_remote_refs(handle, listing->remoteName.c_str(),
                                                                        remoteReferences, false)
                                   : -1;
            brantel::remote::fetch_local_refs(handle, listing->path.c_str(), localReferences);
            listing->done.set();
        }).detach();

        // The busy bar only for a listing that outlasts one turn of its loop: local references
        // come in a few milliseconds, and showing and closing a window over the graph costs
        // two compositions of it.
        if (!listing->done.waitFor(std::chrono::milliseconds(20))) {
            auto* loader = new brantel::RepoLoader(brantel::graph::revisionGraphWidget(), 100, 25, true);
            loader->setWindowModality(Qt::WindowModal);
            loader->show();
            loader->raise();
            brantel::processGuiEvents();
            loader->startBusy();
            while (!listing->done.isSet()) {
                loader->tick();
                brantel::processGuiEvents();
                if (listing->done.waitFor(std::chrono::milliseconds(20)))
                    break;
            }
            loader->close();
            delete loader;
        }

        remoteUnavailable = listing->failure != 0 && !chosenRemote.isEmpty();
        if (remoteUnavailable) {
            const std::string remote = brantel::withoutUrlUserInfo(chosenRemote.toStdString());
            Log::warningf("Remote '%s' references are unavailable for '%s'; rendering local graph only.\n",
                          remote.c_str(), path.c_str());
        }

        brantel::graph::revisionGUI(repository, summary.c_str(), branch, localReferences, remoteReferences, false,
                                    listedRemote, Str(""), remoteUnavailable, nullptr);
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

        step = Clock::now();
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
    if (quiet) {
        Log::debug("Corvane::status return\n");
        return;
    }
    auto* window = new QPlainTextEdit;
    window->setLineWrapMode(QPlainTextEdit::NoWrap);
    window->setPlainText(QString::fromUtf8(statusText.c_str()));
    window->setWindowTitle(QStringLiteral("Git Status"));
    window->resize(800, 600);
    brantel::resizeForDpi(window, 96.0f);
    window->show();
    Log::debug("Corvane::status End\n");
}
