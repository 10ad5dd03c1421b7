/*
 * Stands between a step that would overwrite or delete uncommitted work and the step itself. A
 * guard here reads what is at stake and takes a safety snapshot of it; true lets the step run,
 * false means the user was told, or declined, and nothing may be written. Where there was
 * something to keep, the caller gets a text that names the snapshot and the way back, and hands it
 * to reportKept once the step is over. keepWorkBefore works on the class's open repository, while
 * the other two guards open a handle of their own at the path in the form.
 */
#include "Corvane.h"

#include <QMainWindow>
#include <QStatusBar>

#include "CommitIdentity.h"
#include "GitLockFiles.h"
#include "Leftovers.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "SafetyQuestion.h"
#include "StrText.h"

using Vantorel::Log;

namespace {

// The step does not run: the text goes to the log and a warning box.
bool saidRefused(QWidget* parent, const QString& step, const QString& text)
{
    Log::warning(brantel::toStr(text + QLatin1Char('\n')));
    brantel::prompts().warning(parent, step, text);
    // The constant false lets a guard say why and stop in one statement: return saidRefused(...).
    return false;
}

// The reason is a clause without a capital or a full stop, as it lands inside a sentence: step
// "Delete" and reason "the index is busy" give "Delete did not run: the index is busy."
bool saidNotRun(QWidget* parent, const QString& step, const QString& why)
{
    return saidRefused(parent, step, QStringLiteral("%1 did not run: %2.").arg(step, why));
}

// Passes a good snapshot through silently. A failed one stops the step, because going on would
// destroy work that no snapshot holds.
bool keptOrSaid(QWidget* parent, const QString& step, const brantel::git::SafetySnapshot& taken)
{
    if (taken.ok)
        return true;
    const QString text = QStringLiteral("%1 did not run: no safety snapshot of the changed files could be kept (%2).")
                             .arg(step, QString::fromStdString(taken.error));
    Log::warning(brantel::toStr(text + QLatin1Char('\n')));
    brantel::prompts().critical(parent, step, text);
    return false;
}

// A repository handle of the step's own at the explorer's path.
bool openedOrSaid(QWidget* parent, const QString& step, const QString& root, brantel::git::RepositoryHandle& repo)
{
    git_repository* raw = nullptr;
    // The bytes need a name of their own: constData() points into them and must stay valid during
    // the open call.
    const QByteArray path = root.toUtf8();
    brantel::git::ensureLibgit2Initialized();
    // NO_SEARCH opens only a repository at this very path. Without it libgit2 would walk up the
    // parent folders, and a plain folder inside another repository would open that outer one.
    if (git_repository_open_ext(&raw, path.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return saidNotRun(parent, step, QStringLiteral("the repository cannot be opened: %1")
                                            .arg(QString::fromUtf8(brantel::git::lastGitErrorMessage())));
    // The handle takes ownership here, so repo is set only when the function returns true.
    repo.reset(raw);
    return true;
}

} // namespace

// The caller passes the status it has already read, and repository must be open, since the
// snapshot and the removal of links use it. A true result with an empty keptText means there was
// nothing to keep; with a text, a snapshot exists and the step may replace the work.
bool Corvane::keepWorkBefore(const QString& step, const brantel::git::UncommittedWork& work,
                             const QString& replacedBy, brantel::explorer::ReplacingStep kind, QString& keptText,
                             const QString& path)
{
    // Both results are reset before the first return, so that a refusal cannot leave the text or
    // the link count of an earlier step behind.
    keptText.clear();
    linksRemovedForStep = 0;
    // Tested before empty(): a status that could not be read says nothing about whether there is
    // work, and must not pass for a tree without changes.
    if (!work.ok)
        return saidNotRun(this, step, QStringLiteral("the repository's status cannot be read (%1)")
                                          .arg(QString::fromStdString(work.error)));
    // Repositories standing in the way end the step without a question, so the user is not offered
    // a Yes here.
    if (!work.repositories.empty())
        return saidRefused(this, step,
                           brantel::explorer::repositoriesRefusal(
                               step, QStringLiteral("where %1 writes a tracked file").arg(step), work));
    if (work.empty())
        return true;
    const QString question =
        brantel::explorer::replacedWorkQuestion(work, replacedBy, kind, QStringLiteral("%1 now?").arg(step));
    // Cancel is the default button, so pressing Enter without reading keeps the work. An answer
    // other than Yes counts as a cancel.
    if (brantel::prompts().question(this, step, question, QMessageBox::Yes | QMessageBox::Cancel,
                                    QMessageBox::Cancel) != QMessageBox::Yes) {
        Log::info(brantel::toStr(QStringLiteral("%1 cancelled: nothing was replaced\n").arg(step)));
        return false;
    }
    // A program may have started in the repository while the question was open (libgit2 would
    // stop at its index lock half way): then nothing is kept and nothing replaced.
    if (!brantel::settleGitLocks(this, ui->lineEditPath->text(), step)) {
        Log::info(brantel::toStr(QStringLiteral("%1 did not run: nothing was replaced\n").arg(step)));
        return false;
    }
    // The kind decides two things together: how much the snapshot covers and which way back the
    // text names. OnePath limits both to the path concerned; another kind covers the whole tree.
    const bool onePath = kind == brantel::explorer::ReplacingStep::OnePath;
    brantel::git::SafetySnapshotRequest request = brantel::safetySnapshotRequest(step.toStdString());
    if (onePath)
        request.onlyPaths = work.paths;
    const brantel::git::SafetySnapshot taken = brantel::git::takeSafetySnapshot(repository, request);
    if (!keptOrSaid(this, step, taken))
        return false;
    const brantel::git::BringBack bringBack =
        onePath ? brantel::git::BringBack::WorkTreeOfPath : brantel::git::BringBack::WholeTree;
    keptText = brantel::explorer::snapshotKeptText(step, QStringLiteral("the replaced changes"), taken, bringBack, path);
    // Named before the step writes: a kill in the step leaves the log and the mark saying where
    // the work is (the next opening names a mark that was never reported). A kill while the
    // whole tree is written leaves part of it written and the index as it was: the command
    // named for that starts from HEAD.
    const brantel::git::BringBack stopped = onePath ? bringBack : brantel::git::BringBack::WholeTreePartlyWritten;
    // Two texts go into the mark: the one for a finished step and the one for a step stopped half
    // way. They differ only for a whole-tree step. The mark is answered by markSnapshotReported
    // with keptText, below if the links cannot be removed, otherwise in reportKept.
    brantel::explorer::markSnapshotUnreported(
        repository, QString::fromStdString(taken.refName), keptText,
        brantel::explorer::snapshotKeptText(step, QStringLiteral("the replaced changes"), taken, stopped, path));
    Log::info(brantel::toStr(brantel::explorer::snapshotKeptText(QStringLiteral("%1 starts").arg(step),
                                                                 QStringLiteral("the changes it replaces"), taken,
                                                                 stopped, path) +
                             QLatin1Char('\n')));
    // libgit2 writes a tracked file through a link that stands at it or on the way to it: the
    // links go first, each once the snapshot holds it, so that the step writes in their place.
    std::string why;
    // The count is filled in even when the removal fails part of the way, and the message depends
    // on it: 0 says that nothing was replaced, 1 gives "1 link" and 3 gives "3 links", the last
    // two followed by the way back.
    if (!brantel::git::removeLinksInTheWay(repository, taken, work.links, linksRemovedForStep, why)) {
        brantel::explorer::markSnapshotReported(keptText);
        QString text = QStringLiteral("%1 did not run: %2.").arg(step, QString::fromStdString(why));
        if (linksRemovedForStep > 0)
            text += QStringLiteral(" It removed %1 first. %2")
                        .arg(linksRemovedForStep == 1 ? QStringLiteral("1 link")
                                                      : QStringLiteral("%1 links").arg(linksRemovedForStep),
                             keptText);
        else
            text += QStringLiteral(" Nothing was replaced.");
        Log::warning(brantel::toStr(text + QLatin1Char('\n')));
        brantel::prompts().critical(this, step, text);
        // Cleared only now, as the message above may quote it. The caller then has nothing left to
        // report for a step that did not run.
        keptText.clear();
        return false;
    }
    return true;
}

// Keeps the staged versions of one path that exist nowhere but in the index, before a step that
// would lose them. It asks no question; the user hears from it only on a failure.
bool Corvane::keepStagedOnly(const QString& step, const QString& relativePath, QString& keptText)
{
    keptText.clear();
    brantel::git::RepositoryHandle repo;
    if (!openedOrSaid(this, step, ui->lineEditPath->text(), repo))
        return false;
    const brantel::git::UncommittedWork work = brantel::git::uncommittedWork(repo.get(), relativePath.toStdString());
    if (!work.ok)
        return saidNotRun(this, step, QStringLiteral("the repository's status cannot be read (%1)")
                                          .arg(QString::fromStdString(work.error)));
    if (work.stagedOnly.empty())
        return true;
    brantel::git::SafetySnapshotRequest request = brantel::safetySnapshotRequest(step.toStdString());
    // The snapshot is limited to the files with such a version, so other changes in the repository
    // stay out of it.
    request.onlyPaths = work.stagedOnly;
    const brantel::git::SafetySnapshot taken = brantel::git::takeSafetySnapshot(repo.get(), request);
    if (!keptOrSaid(this, step, taken))
        return false;
    keptText = brantel::explorer::snapshotKeptText(step, QStringLiteral("the staged versions only the index held"),
                                                   taken, brantel::git::BringBack::StagedOfPath, relativePath);
    return true;
}

// Asks before a delete and keeps what it would lose. The question is put even when there is no
// uncommitted work; a snapshot is taken only when there is some.
bool Corvane::askAndKeepBeforeDelete(const QString& treePath, bool folder, const QString& relativePath,
                                     QString& keptText)
{
    keptText.clear();
    const QString step = QStringLiteral("Delete");
    brantel::git::UncommittedWork work;
    // For an empty relativePath no status is read, so the result is set up by hand as read and
    // without work; the question below takes it in that form.
    work.ok = true;
    brantel::git::RepositoryHandle repo;
    // A path outside the repository is refused by the delete itself.
    if (!relativePath.isEmpty()) {
        if (!openedOrSaid(this, step, ui->lineEditPath->text(), repo))
            return false;
        work = brantel::git::uncommittedWorkBelow(repo.get(), relativePath.toStdString());
        if (!work.ok)
            return saidNotRun(this, step, QStringLiteral("the repository's status cannot be read (%1)")
                                              .arg(QString::fromStdString(work.error)));
        if (!work.repositories.empty())
            return saidRefused(this, step,
                               brantel::explorer::repositoriesRefusal(step, QStringLiteral("in %1").arg(treePath), work));
    }
    // With work at stake No is the default button. Without it NoButton leaves the choice of a
    // default to QMessageBox.
    if (brantel::prompts().question(this, step, brantel::explorer::deleteQuestion(folder, treePath, work),
                                    QMessageBox::Yes | QMessageBox::No,
                                    work.empty() ? QMessageBox::NoButton : QMessageBox::No) != QMessageBox::Yes)
        return false;
    // A program may have taken the index while the question was open.
    if (!brantel::settleGitLocks(this, ui->lineEditPath->text(), step)) {
        Log::info("Delete did not run: nothing was deleted\n");
        return false;
    }
    // The handle is null when the path lies outside the repository. Untracked and ignored files
    // count here as well as changed ones, since a delete takes them all.
    if (!repo || (work.paths.empty() && work.untracked.empty() && work.ignored.empty()))
        return true;
    brantel::git::SafetySnapshotRequest request = brantel::safetySnapshotRequest(step.toStdString());
    request.onlyPaths = {relativePath.toStdString()};
    request.removesOnlyPaths = true;
    request.untrackedPaths = work.untracked;
    // Ignored files join the untracked ones in the request: the delete removes both, and a
    // snapshot without the ignored ones could not bring them back.
    request.untrackedPaths.insert(request.untrackedPaths.end(), work.ignored.begin(), work.ignored.end());
    const brantel::git::SafetySnapshot taken = brantel::git::takeSafetySnapshot(repo.get(), request);
    if (!keptOrSaid(this, step, taken))
        return false;
    keptText = brantel::explorer::snapshotKeptText(step, QStringLiteral("the deleted files"), taken,
                                                   brantel::git::BringBack::DeletedPath, relativePath);
    return true;
}

// Accepts an empty text and stays silent, so a caller can pass on what a guard returned without
// testing it.
void Corvane::reportKept(const QString& text)
{
    if (text.isEmpty())
        return;
    // This answers the mark set in keepWorkBefore, so that the next opening does not name the
    // snapshot as unreported.
    brantel::explorer::markSnapshotReported(text);
    Log::info(brantel::toStr(text + QLatin1Char('\n')));
    if (mainWindow && mainWindow->statusBar())
        mainWindow->statusBar()->showMessage(text);
}
