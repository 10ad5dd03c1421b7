#include "Corvane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <git2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "CommitInspectorWidget.h"
#include "CorvaneForm.h"
#include "GitCommands.h"
#include "GitLockFiles.h"
#include "GitWorkInProgress.h"
#include "InterruptedClone.h"
#include "Leftovers.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "ParallelStatus.h"
#include "Prompts.h"
#include "RepoHandles.h"
#include "GLWidget.h"
#include "RevisionGraph.h"
#include "SettingsStores.h"
#include "TerminalLauncher.h"
#include "StrText.h"
#include "RefreshTiming.h"
#include "RemoteUrls.h"

using brantel::explorer::logElapsed;

using brantel::explorer::openRepository;
using Vantorel::Log;
using Vantorel::Str;

bool Corvane::openRepo()
{
    if (repoDepth > 0) {
        if (repository) {
            ++repoDepth;
            return true;
        }
        Log::warningf("openRepo: repository stack had depth %d without an open repository; resetting before open.\n",
                      repoDepth);
        repoDepth = 0;
    }
    const QByteArray path = ui->lineEditPath->text().toUtf8();
    if (path.isEmpty()) {
        Log::warning("Repository path is empty\n");
        repository = nullptr;
        repoDepth = 0;
        return false;
    }
    if (repository) {
        repoDepth = 1;
        return true;
    }
    brantel::git::ensureLibgit2Initialized();
    git_repository* opened = nullptr;
    const int result = git_repository_open_ext(&opened, path.constData(), 0, nullptr);
    if (result != 0 || !opened) {
        Log::errorf("Error %d: Fail to open repo \"%s\"\n", result, path.constData());
        if (opened)
            git_repository_free(opened);
        repository = nullptr;
        repoDepth = 0;
        return false;
    }
    repository = opened;
    repoDepth = 1;
    return true;
}

bool Corvane::closeRepo()
{
    if (repoDepth > 1) {
        --repoDepth;
        return true;
    }
    if (repoDepth == 1) {
        if (repository)
            git_repository_free(repository);
        else
            Log::warning("closeRepo: repository stack expected an open repository, but the handle was null.\n");
        repository = nullptr;
        repoDepth = 0;
        return true;
    }
    Log::warning("closeRepo: repository stack was already closed; ignoring stale close request.\n");
    if (repository) {
        git_repository_free(repository);
        repository = nullptr;
        Log::warning("closeRepo: freed stale repository handle while recovering stack state.\n");
    }
    repoDepth = 0;
    return false;
}

bool Corvane::openThreadRepo()
{
    const QByteArray path = ui->lineEditPath->text().toUtf8();
    if (path.isEmpty()) {
        Log::warning("Repository path is empty\n");
        threadRepository = nullptr;
        return false;
    }
    if (threadRepository) {
        Log::infof("Thread repo already loaded! %s\n", path.constData());
        return true;
    }
    brantel::git::ensureLibgit2Initialized();
    git_repository* opened = nullptr;
    const int result = git_repository_open_ext(&opened, path.constData(), 0, nullptr);
    if (result != 0 || !opened) {
        Log::errorf("Error %d: Fail to open thread repo \"%s\"\n", result, path.constData());
        if (opened)
            git_repository_free(opened);
        threadRepository = nullptr;
        return false;
    }
    threadRepository = opened;
    return true;
}

bool Corvane::closeThreadRepo()
{
    if (threadRepository)
        git_repository_free(threadRepository);
    threadRepository = nullptr;
    return true;
}

void Corvane::setLocalPath(const Str& path)
{
    const QString text = QString::fromUtf8(path.c_str());
    ui->lineEditPath->setText(text);
    for (QLineEdit* field : lineEditPaths)
        if (field)
            field->setText(text);
}

Str Corvane::repoPath() const
{
    return Str(ui->lineEditPath->text().toUtf8().constData());
}

Str Corvane::getRepoName() const
{
    return Str(ui->lineEditPath->text().toUtf8().constData());
}

namespace {

using Clock = std::chrono::steady_clock;


} // namespace

void Corvane::offerToFinishInterruptedClone(const QString& path)
{
    using brantel::remote::InterruptedCloneState;
    const brantel::remote::InterruptedClone left = brantel::remote::inspectInterruptedClone(path);
    const QString title = QStringLiteral("Interrupted clone");
    switch (left.state) {
    case InterruptedCloneState::None:
        return;
    case InterruptedCloneState::Finished:
        // Its index was written since (the checkout ended, or the clone was mended by hand).
        brantel::remote::clearCloneMark(path);
        Log::info(brantel::toStr(QStringLiteral("The interrupted clone of %1 at %2 was finished since; its mark is "
                                                "removed\n")
                                     .arg(left.url, path)));
        return;
    case InterruptedCloneState::Transfer: {
        const bool known = left.url != QLatin1String("(unknown)");
        if (!left.ownEntries.isEmpty() || !known) {
            const QString why = known ? QStringLiteral("It also holds files of its own (%1), so it is not removed: move "
                                                       "them away, remove the folder and clone %2 again.")
                                            .arg(left.ownEntries.mid(0, 10).join(QStringLiteral(", ")), left.url)
                                      : QStringLiteral("Its address is not known: remove the folder and clone it "
                                                       "again.");
            brantel::prompts().information(this, title,
                                           QStringLiteral("This folder holds a clone that was interrupted during its "
                                                          "transfer: it has no commit to check out.\n\n%1")
                                               .arg(why));
            return;
        }
        if (brantel::prompts().question(this, title,
                                        QStringLiteral("This folder holds a clone of %1 that was interrupted during "
                                                       "its transfer: it has no commit to check out.\n\nRemove it "
                                                       "and clone %1 again into its place?")
                                            .arg(left.url),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
            return;
        // Only its ".git" is there: the folder stays, for the clone to fill again.
        if (!QDir(path + QStringLiteral("/.git")).removeRecursively()) {
            brantel::prompts().warning(this, title, QStringLiteral("Could not remove %1.").arg(path + "/.git"));
            return;
        }
        startPlainClone(left.url, path);
        return;
    }
    case InterruptedCloneState::Checkout:
        break;
    }
    QString text = QStringLiteral("This repository is a clone of %1 that was interrupted before it finished: its "
                                  "files are not all checked out, and git status lists them as deleted.")
                       .arg(left.url);
    const auto listed = [](const QStringList& paths) {
        QStringList shown = paths.mid(0, 10);
        if (paths.size() > 10)
            shown << QStringLiteral("... and %1 more").arg(paths.size() - 10);
        return shown.join(QStringLiteral("\n    "));
    };
    if (!left.differing.isEmpty())
        text += QStringLiteral("\n\nThese files differ from the clone's commit and are kept as they are:\n    %1")
                    .arg(listed(left.differing));
    if (!left.halfWritten.isEmpty())
        text += QStringLiteral("\n\nThe interrupted clone left these files half written; they are written anew:\n    %1")
                    .arg(listed(left.halfWritten));
    text += QStringLiteral("\n\nFinish its checkout now?");
    if (brantel::prompts().question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) !=
        QMessageBox::Yes)
        return;
    QString error;
    if (!brantel::remote::finishInterruptedClone(path, &error))
        brantel::prompts().warning(this, title, QStringLiteral("The checkout could not be finished: %1").arg(error));
    else if (!left.differing.isEmpty())
        Log::info(brantel::toStr(QStringLiteral("Interrupted clone: the checkout is finished; kept as they are: %1\n")
                                     .arg(left.differing.join(QStringLiteral(", ")))));
}

// What a stopped run left where nobody would look (a snapshot it never reported, a merge state of
// a committed merge, a resolution in a temporary file), each with its way back.
void Corvane::nameKillLeftovers(const QString& path)
{
    const QStringList left = brantel::explorer::killLeftovers(path);
    if (left.isEmpty())
        return;
    for (const QString& line : left)
        Log::info(brantel::toStr(line + QLatin1Char('\n')));
    brantel::prompts().information(this, QStringLiteral("Left by a stopped run"), left.join(QStringLiteral("\n\n")));
}

bool Corvane::sayFolderGone(const QString& step)
{
    const QString path = isRemoteMode ? QString() : QString::fromUtf8(repoPath().c_str());
    if (path.isEmpty() || path == QLatin1String("(null)") || QFileInfo::exists(path)) {
        goneFolderTold.clear();
        return false;
    }
    const QString text = QStringLiteral("The repository folder %1 is gone: it was deleted or moved away while "
                                        "it was open. Open it where it is now, or clone it again.")
                             .arg(path);
    Log::errorf("%s\n", text.toUtf8().constData());
    // The refresh runs on its own too (after a commit, on a timer): it says it once.
    // Posted: the step may run under a button's click, which no box should hold open.
    if (step != QLatin1String("Refresh") || goneFolderTold != path)
        QTimer::singleShot(0, this, [this, step, text] { brantel::prompts().warning(this, step, text); });
    if (step == QLatin1String("Refresh"))
        goneFolderTold = path;
    return true;
}

namespace {

// A step that follows a long one waits this long, so that the event loop serves the user's
// input between them.
constexpr int inputTurnMs = 5;

} // namespace

// The full refresh runs its steps in order, each on its workers, and shows each result when it
// is ready: the window answers input throughout. Two never run at once: one asked for while one
// runs (a Refresh click, the refresh after a commit or a stash made meanwhile) follows it once it
// ended, so that what it shows is never older than the last change; several such asks make one.
bool Corvane::update()
{
    if (updateInProgress) {
        updateAgain = true;
        return true;
    }
    const Clock::time_point total = Clock::now();
    const Str path = repoPath();
    if (path.isEmpty() || path == "(null)") {
        Log::warning("Repository path is empty\n");
        updateInProgress = false;
        return false;
    }
    if (sayFolderGone(QStringLiteral("Refresh")))
        ui->treeWidget->clear();

    // Once per repository opened: lock files a killed git left stop the next commit, stash,
    // pull or push, so the user hears of them now. What else a stopped run left is named once
    // the refresh has ended: its check reads the whole index, which the refresh reads and keeps.
    if (!isRemoteMode && lockCheckedPath != QString::fromUtf8(path.c_str())) {
        lockCheckedPath = QString::fromUtf8(path.c_str());
        // Copies of the index that a killed refresh left are no lock: they go without a word.
        brantel::git::removeStaleIndexCopies(std::string(path.c_str()));
        brantel::settleGitLocks(this, lockCheckedPath, QString());
        offerToFinishInterruptedClone(lockCheckedPath);
        leftoversToName = lockCheckedPath;
    }
    updateInProgress = true;
    startLaoading();

    // The index refresh empties the tree itself as it starts (its rows are deleted off this
    // thread); one that cannot start leaves it to be emptied here.
    const Clock::time_point step = Clock::now();
    const auto afterIndex = [this, step, total] {
        logElapsed("updateIndex() took ", step);
        updateAfterIndex(total);
    };
    if (isRemoteMode) {
        ui->treeWidget->clear();
        refreshIndex(afterIndex);
    } else if (!refreshIndex(afterIndex)) {
        ui->treeWidget->clear();
        afterIndex();
    }
    return true;
}

void Corvane::updateAfterIndex(Clock::time_point total)
{
    const Str path = repoPath();
    Clock::time_point step = Clock::now();
    if (isRemoteMode) {
        const Str branch = currentRepo.branch;
        remoteUrl(branch);
        updateRemotes(path, branch);
        runStatus(true, branch, [this, step, total] {
            QByteArray name(currentRepo.repoName.c_str());
            emit updateRepoSignal(name.data());
            logElapsed("update Remotes() and status took ", step);
            endUpdate(total);
        });
        return;
    }
    const Str branch = targetBranch();
    remoteUrl(branch);
    logElapsed("remoteUrl() took ", step);
    step = Clock::now();
    updateRemotes(path, branch);
    logElapsed("updateRemotes() took ", step);
    step = Clock::now();
    runStatus(true, branch, [this, step, total, path] {
        logElapsed("status() took ", step);
        // The status refresh has built the graph in this turn of the event loop; the rest (the
        // tree's row, the side panel, the graph's showing and first frame) follows on a timer
        // of its own, after the input that came meanwhile (a zero-time one is a posted event,
        // which the event loop serves before input).
        QTimer::singleShot(inputTurnMs, this, [this, total, path] {
            QByteArray signalPath(path.c_str());
            // The repository tree refreshes its row on this signal, with the counts just read.
            announcedStatus = lastStatusSummaryPath == path ? lastStatusSummary.get() : nullptr;
            emit updateRepoSignal(signalPath.data());
            announcedStatus = nullptr;
            const Clock::time_point refs = Clock::now();
            if (sidePanel.updateRefs)
                sidePanel.updateRefs();
            logElapsed("solution->updateRefs() took ", refs);
            // The graph's showing asks for its first frame, which the event loop paints before
            // it serves input: it follows input too.
            QTimer::singleShot(inputTurnMs, this, [this, total] { endUpdate(total); });
        });
    });
}

void Corvane::endUpdate(Clock::time_point total)
{
    doneLoading();
    updateInProgress = false;
    logElapsed("Total update() took ", total);
    // Another repository opened meanwhile names its own at its refresh's end.
    if (const QString path = std::exchange(leftoversToName, QString()); path == lockCheckedPath && !path.isEmpty())
        nameKillLeftovers(path);
    // The graph of a history git cannot walk is empty; the box says why, once.
    if (!historyProblemFound.isEmpty() && historyProblemFound != historyProblemTold) {
        historyProblemTold = historyProblemFound;
        brantel::prompts().warning(this, QStringLiteral("Unable to read the history"),
                                   QStringLiteral("git cannot walk the history of %1: %2")
                                       .arg(historyProblemFound.section(QLatin1Char('\n'), 0, 0),
                                            historyProblemFound.section(QLatin1Char('\n'), 1)));
    }
    emit updateFinished();
    if (updateAgain && !updateInProgress) {
        updateAgain = false;
        update();
    }
}

Str& Corvane::getLog()
{
    static Str logText;
    logText = "";
    update();
    const QByteArray path = ui->lineEditPath->text().toUtf8();
    const char* argv[] = {"Corvane", "--git-dir", path.constData()};
    logText = brantel::explorer::runLogCommand(3, argv);
    return logText;
}

void Corvane::selectPath()
{
    std::printf("select path");
    const QString folder = brantel::prompts().existingFolder(this, tr("Open Directory"), QString());
    if (folder.isEmpty())
        return;
    clear();
    setLocalPath(Str(folder.toUtf8().constData()));
    QByteArray chosen = folder.toUtf8();
    guessTargetBranch(chosen.data());
    update();
}

void Corvane::selectConfig()
{
    if (!openRepo())
        return;
    // The work tree comes from libgit2: cutting ".git/" out of the git folder's text would also
    // mangle folders such as "/srv/a.git/w/.git/".
    const char* workdir = git_repository_workdir(repository);
    const char* gitFolder = git_repository_path(repository);
    const QString folder = QString::fromUtf8(workdir ? workdir : gitFolder);
    Log::infof("Windows project path %s\n", gitFolder ? gitFolder : "");
    closeRepo();
    brantel::explorer::terminalLauncher()(folder);
}

void Corvane::keys()
{
    std::printf("keys");
    const QString file = brantel::prompts().openFileName(nullptr, QStringLiteral("public key (ex id_rsa.pub)"),
                                                         QFile::decodeName(brantel::sshPublicKeyPath.c_str()), QString());
    if (file.isEmpty())
        return;
    // libgit2 opens the key files by these bytes: the file system's own encoding, not Latin-1.
    brantel::sshPublicKeyPath = QFile::encodeName(file).constData();
    const QString privateKey = brantel::remote::privateKeyPathFor(file);
    brantel::sshPrivateKeyPath = privateKey != file ? QFile::encodeName(privateKey).constData() : "";
}

void Corvane::clear()
{
    if (commitInspector)
        commitInspector->clear();
    ui->lineEditPath->clear();
    for (QLineEdit* field : lineEditPaths)
        if (field)
            field->clear();
    ui->lineEditUrl->clear();
    for (QLineEdit* field : lineEditUrls)
        if (field)
            field->clear();
    ui->treeWidget->clear();
    ui->listWidget->clear();
    ui->tableWidget->clear();
    if (sidePanel.clear)
        sidePanel.clear();
    targetRemote = "";
}

void Corvane::startLaoading()
{
    brantel::graph::startLoading(ui->lineEditPath->text());
}

void Corvane::doneLoading()
{
    brantel::graph::doneLoading();
}

QWidget* Corvane::revisionGraphWidget()
{
    return brantel::graph::revisionGraphWidget();
}
