// The explorer's commits: the inspector's request, the side panel's path lists, the commit
// button's dialog flow with its worker thread, and the HEAD summary.
#include "Corvane.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <git2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "ArtifactRules.h"
#include "AtomicFile.h"
#include "CommitDialog.h"
#include "CommitIdentity.h"
#include "CommitInspectorWidget.h"
#include "CommitWorker.h"
#include "ConflictResolution.h"
#include "DiffHeaders.h"
#include "GitCommands.h"
#include "GitLockFiles.h"
#include "GitWorkInProgress.h"
#include "GuiEvents.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "QueuedCall.h"
#include "RepoHandles.h"
#include "StrText.h"
#include "Themes.h"
#include "WorkdirPatches.h"

using brantel::toQString;

using brantel::explorer::CommitCandidates;
using brantel::explorer::CommitResult;
using brantel::explorer::commitWorker;
using brantel::git::lastGitErrorMessage;
using brantel::git::hasLastGitError;
using brantel::explorer::splitPathList;
using Vantorel::List;
using Vantorel::Log;
using Vantorel::Str;

namespace {

// Makes commits by two roads that meet in commitWorker. The inspector's request takes every
// changed and deleted file and commits on the calling thread; the commit button gathers status,
// diff, message and identity into a dialog, then commits the checked files on a worker thread.
// Both settle leftover lock files and look for conflicts before anything is staged. The explorer's
// repository handle is shared state: each road opens it, uses it and closes it on the way out, and
// the worker thread opens its own. The remaining methods describe HEAD for a node and keep the
// inspector's staged list current.
bool isEmptyOrNull(const Str& text)
{
    // Some C libraries print a null string as "(null)", so a name or address that reads that way
    // counts as missing too.
    return text.length() == 0 || text == "(null)";
}

// What to do about the conflicts that stop a commit, in the program's own words: one file is
// resolved in the commit dialog (from the inspector's road, the dialog is named); more are
// resolved elsewhere down to one, or the merge is undone.
QString conflictRefusal(const QStringList& paths, bool oneIsResolvedHere)
{
    QString text = QStringLiteral("Merge commit with conflict is WIP!\nOnly one conflict can be resolved in UI\n\n");
    // This short form is for the inspector's road, which passes true. The dialog's road passes
    // false, because it gets here only when the number of conflicted paths is not one.
    if (paths.size() == 1 && oneIsResolvedHere)
        return text + QStringLiteral("%1 is in conflict. Commit in the tool bar shows it under Diff Details: edit it "
                                     "there, Save and mark as resolved, then Commit Changes.")
                          .arg(paths.first());
    // At most ten paths are named, which keeps the message box readable: with 13 conflicts the
    // list shows ten and then "and 3 more", while the count in front still says 13.
    constexpr int kNamed = 10;
    QStringList named = paths.mid(0, kNamed);
    if (paths.size() > kNamed)
        named << QStringLiteral("and %1 more").arg(paths.size() - kNamed);
    if (!paths.isEmpty())
        text += QStringLiteral("%1 files are in conflict:\n%2\n\n").arg(paths.size()).arg(named.join(QLatin1Char('\n')));
    return text + QStringLiteral("Resolve all but one of them with Git (Window > Git Bash ... opens a terminal in "
                                 "this repository: edit each file, then git add it); Commit then shows the last one "
                                 "to resolve here. Or undo the merge: Window > Console Log ..., then the command "
                                 "rescue undo-last-merge --yes.");
}

// The conflicted file as the commit dialog edits it: its text with line ends as "\n" (each line's
// own end put back when it is saved, from the bytes read into original), or no text for bytes
// that are no UTF-8 text.
brantel::views::CommitDialog::ConflictedFile conflictedFileOf(const QString& repositoryPath, const QString& path,
                                                              QByteArray* original)
{
    // Starts out as a file without text, so each early return below hands back just that, with
    // original left empty.
    brantel::views::CommitDialog::ConflictedFile file{path, QString(), false};
    QFile source(repositoryPath + QLatin1Char('/') + path);
    original->clear();
    if (!source.open(QIODevice::ReadOnly))
        return file;
    const QByteArray bytes = source.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The result has to be a QString at this point: the decoding happens in that conversion, and
    // hasError means nothing before it.
    QString text = decoder.decode(bytes);
    // A zero byte is valid UTF-8 but hardly occurs in text, so such a file is treated as binary
    // and not offered for editing.
    if (decoder.hasError() || bytes.contains('\0'))
        return file;
    *original = bytes;
    // Only the pair is replaced; a carriage return standing alone remains part of the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    file.text = text;
    file.isText = true;
    return file;
}

// The working tree's diff when the diff command printed nothing: HEAD's tree against the
// working tree through the index, else the index against the working tree, with ignored and
// untracked files. Empty on any failure.
QString libgit2WorkdirDiff(git_repository* repo)
{
    using namespace brantel::git;
    git_diff_options options;
    git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
    options.flags |= GIT_DIFF_INCLUDE_IGNORED | GIT_DIFF_INCLUDE_UNTRACKED;

    git_diff* rawDiff = nullptr;
    git_object* rawTree = nullptr;
    // The lookup fails in a repository without a first commit, where HEAD leads to no tree; the
    // index then serves as the old side of the diff.
    if (git_revparse_single(&rawTree, repo, "HEAD^{tree}") == 0 && rawTree) {
        ObjectHandle tree(rawTree);
        if (git_diff_tree_to_workdir_with_index(&rawDiff, repo, reinterpret_cast<git_tree*>(tree.get()), &options) != 0)
            return QString();
    } else if (git_diff_index_to_workdir(&rawDiff, repo, nullptr, &options) != 0) {
        return QString();
    }
    // The handle frees the diff on both returns below, as the tree's handle did for the tree.
    DiffHandle diff(rawDiff);
    std::string text;
    if (!workdirPatchText(text, diff.get(), repo, &options))
        return QString();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Saves the edited text over the conflicted file (each line with the end it had) and marks it
// resolved; empty when done, else why not. A file shown without text is marked as it stands.
QString resolveConflictedFile(const QString& repositoryPath, const QString& path, const QString& text,
                              const QByteArray& original)
{
    // Null and empty differ here: a null text leaves the file on disk alone, while an empty one
    // that is not null is saved and empties the file.
    if (!text.isNull()) {
        const QByteArray bytes = brantel::explorer::withLineEndsOf(original, text);
        const QString target = repositoryPath + QLatin1Char('/') + path;
        // Cleared so that an error left by some earlier call is not reported for this write. If
        // the write fails without setting errno, the message falls back to EIO.
        errno = 0;
        if (!Vantorel::AtomicFile::write(Str(QFile::encodeName(target).constData()), bytes.constData(), size_t(bytes.size())))
            return QStringLiteral("Could not save %1: %2").arg(target, qt_error_string(errno ? errno : EIO));
    }
    QString error;
    // Marked only after the save went through, so a failed write leaves the conflict open and the
    // user can try again.
    if (!brantel::explorer::markConflictResolved(repositoryPath, path, &error))
        return error;
    Log::infof("Resolved conflict: %s\n", path.toUtf8().constData());
    return QString();
}

} // namespace

// The overload the others lead to. It runs commitWorker on the calling thread and logs a failure
// that has a text. With an empty error text the return value is the only sign, which is why
// commitMessage keeps a general message ready.
bool Corvane::commit(git_repository* repo, const QStringList& stageFiles, const QStringList& removeFiles,
                     const QString& name, const QString& email, const QString& message, QString* error)
{
    std::printf("commit message : '%s'\n", message.toUtf8().constData());
    std::printf("commit name : '%s'\n", name.toUtf8().constData());
    std::printf("commit mail : '%s'\n", email.toUtf8().constData());

    CommitResult result;
    const bool ok = commitWorker(repo, stageFiles, removeFiles, name, email, message, result);
    if (!ok && !result.error.isEmpty()) {
        const QByteArray text = result.error.toUtf8();
        Log::warning((std::string("Commit failed: ") + text.constData()).c_str());
        Log::error(Str(text.constData()));
    }
    // The pointer may be null. Otherwise it is overwritten on success as well, so the caller
    // should go by the return value.
    if (error)
        *error = result.error;
    return ok;
}

bool Corvane::commit(git_repository* repo, Str stageFiles, Str removeFiles, Str name, Str email, Str message)
{
    // The converted argument types choose the QStringList overload, so this does not call itself.
    // No error pointer is passed: a failure shows in the result and in the log.
    return commit(repo, splitPathList(stageFiles), splitPathList(removeFiles), toQString(name), toQString(email),
                  toQString(message));
}

// Opens and closes the explorer's handle around the commit, so it must not be called while a
// caller still needs that handle open. The result is dropped.
void Corvane::commit(Str stageFiles, Str removeFiles, Str name, Str email, Str message)
{
    if (!openRepo())
        return;
    commit(repository, stageFiles, removeFiles, name, email, message);
    closeRepo();
}

// Commits everything that changed under the given message and author. The checks run from cheap to
// costly, and each one returns before the repository is opened or a file is staged.
void Corvane::commitMessage(const QString& message, const QString& author, const QString& email)
{
    const Str messageText(message.toUtf8().constData());
    if (messageText.length() == 0) {
        Log::info("Commit message is empty\n");
        Log::warning("Commit message is empty\n");
        return;
    }
    // A repository on a Skellan server is committed by the server; its reply handler refreshes.
    if (isRemoteMode) {
        commit_remote(message, author, email);
        return;
    }

    const Str path = repoPath();
    if (path.length() == 0) {
        Log::warning("Repository path is empty\n");
        return;
    }
    // Before any file is staged: a lock left by a killed git would fail the commit at its end.
    if (!brantel::settleGitLocks(this, toQString(path), QStringLiteral("Commit")))
        return;
    // Staging every change below would resolve each conflict with its markers in the file.
    if (brantel::explorer::indexHasConflicts(path) > 0) {
        brantel::prompts().information(this, QStringLiteral("Merge commit"),
                                       conflictRefusal(brantel::explorer::conflictedPaths(toQString(path)), true));
        return;
    }

    const Str authorText(author.toUtf8().constData());
    const Str emailText(email.toUtf8().constData());
    // The identity is checked up front, so a missing name or address cannot stop the commit after
    // files have been staged.
    if (isEmptyOrNull(authorText)) {
        Log::info("Author name is empty\n");
        Log::warning("Authore name is empty\n");
        return;
    }
    if (isEmptyOrNull(emailText)) {
        Log::info("Email is empty\n");
        Log::warning("Email is empty\n");
        return;
    }

    if (openRepo()) {
        brantel::GitWorkGuard work(QStringLiteral("commit"));
        CommitCandidates candidates;
        QString error;
        // Three things can fail in turn: the status listing, a path name that is not UTF-8, and
        // the commit itself. Each later step runs only if the one before it passed, and error
        // holds the reason for the warning below.
        bool ok = brantel::explorer::listCommitCandidates(repository, candidates);
        if (!ok)
            error = QStringLiteral("Could not get status");
        else if (error = brantel::explorer::notUtf8Refusal(candidates, candidates.changed + candidates.deleted);
                 !error.isEmpty())
            ok = false;
        else
            ok = commit(repository, candidates.changed, candidates.deleted, author, email, message, &error);
        // Closed before the warning opens, because a modal box runs its own event loop and other
        // code could meet the handle still open.
        closeRepo();
        // The inspector's draft is dropped only after a successful commit; after a failure the
        // typed message is still there for another try.
        if (!ok)
            brantel::prompts().warning(this, QStringLiteral("Commit Changes"),
                                       error.isEmpty() ? QStringLiteral("Commit failed.") : error);
        else if (commitInspector)
            commitInspector->forgetDraft();
    }
    update();
}

// Runs in three stages: collect what the dialog shows, let the user edit and choose, then commit
// on a worker thread while this function keeps the GUI alive. The explorer's handle is open from
// the candidate listing until the selection has been checked, and each return in between has to
// close it.
void Corvane::commit()
{
    const Str path = repoPath();
    if (path.length() == 0) {
        Log::warning("Repository path is empty\n");
        return;
    }
    if (!brantel::settleGitLocks(this, toQString(path), QStringLiteral("Commit")))
        return;
    const QString repositoryPath = toQString(path);
    // One conflicted file is resolved in the dialog; more stop the commit here.
    QStringList conflicts;
    if (brantel::explorer::indexHasConflicts(path) > 0) {
        conflicts = brantel::explorer::conflictedPaths(repositoryPath);
        // A count other than one also covers an index that reports conflicts while no path could
        // be listed; the refusal then carries only its general advice.
        if (conflicts.size() != 1) {
            brantel::prompts().information(this, QStringLiteral("Merge commit"), conflictRefusal(conflicts, false));
            return;
        }
    }

    brantel::views::CommitDialog dialog(toQString(brantel::explorer::currentBranchName(path)),
                                        QFileInfo(repositoryPath).fileName());
    dialog.setMergeConflictMode(false);

    const QSet<QString> artifactSet = brantel::explorer::readArtifactRules(repositoryPath);
    // A QSet has no fixed order, so the paths are sorted, without regard to case, to look the same
    // each time the dialog opens.
    QStringList artifacts(artifactSet.begin(), artifactSet.end());
    std::sort(artifacts.begin(), artifacts.end(), [](const QString& left, const QString& right) {
        return left.compare(right, Qt::CaseInsensitive) < 0;
    });
    dialog.setArtifactPaths(artifacts);

    // Held in a variable of its own because statusArgs only borrows the pointer; a temporary would
    // be gone before the status command reads it.
    const QByteArray pathBytes = repositoryPath.toUtf8();
    const char* statusArgs[] = {"Corvane", "--git-dir", pathBytes.constData()};
    const Str statusText = brantel::explorer::runStatusCommand(3, statusArgs, true);

    if (!openRepo())
        return;
    // The lists come from libgit2 directly: the status command's ';'-joined lists cannot hold a
    // file name that contains ';'.
    CommitCandidates candidates;
    brantel::explorer::listCommitCandidates(repository, candidates);
    List<Str> trackedFiles;
    std::printf("Tracked files %d :\n", static_cast<int>(candidates.changed.size()));
    for (const QString& file : candidates.changed) {
        const QByteArray bytes = file.toUtf8();
        std::printf("**** %s\n", bytes.constData());
        trackedFiles.append(Str(bytes.constData()));
    }
    dialog.setTrackedFiles(trackedFiles);

    // Git leaves its prepared message for an unfinished merge in this file, so a merge commit
    // starts with that text instead of an empty field.
    const QString mergeMessagePath = repositoryPath + QStringLiteral("/.git/MERGE_MSG");
    std::printf("merge_msg_file = %s\n", mergeMessagePath.toUtf8().constData());
    QFile mergeMessage(mergeMessagePath);
    if (mergeMessage.exists() && mergeMessage.open(QIODevice::ReadOnly))
        dialog.setMessage(QString::fromUtf8(mergeMessage.readAll()));

    dialog.setStatus(toQString(statusText));
    // The identity the commit would carry, the repository's own first.
    const brantel::CommitIdentity identity = brantel::commitIdentityFor(repositoryPath).identity;
    dialog.setName(identity.name);
    dialog.setEmail(identity.email);

    // Works on the open explorer handle, and the conflict callback calls it again while the dialog
    // runs, so the repository must not be closed before exec returns. Output of nothing but white
    // space counts as none and brings in the libgit2 diff, which is also stored in diffOutputText
    // so that the shared text matches what is shown.
    const auto workingDiff = [this] {
        const char* diffArgs[] = {"git_diff\n", "--ignore-space-change"};
        brantel::explorer::runDiffCommand(repository, 2, diffArgs);
        QString text = toQString(brantel::explorer::diffOutputText);
        if (text.trimmed().isEmpty() && repository) {
            const QString patch = libgit2WorkdirDiff(repository);
            if (!patch.isEmpty()) {
                text = patch;
                brantel::explorer::diffOutputText = Str(patch.toUtf8().constData());
            }
        }
        return text;
    };
    const QString diffText = workingDiff();

    const List<Str> diffFiles = brantel::explorer::diffFilePaths(diffText);
    // The files named in the diff replace the list set earlier; that one stays only when the diff
    // names none.
    if (diffFiles.getCount() > 0)
        dialog.setTrackedFiles(diffFiles);

    connect(dialog.fileList(), &QListWidget::itemClicked, &dialog, &brantel::views::CommitDialog::diffClicked);
    dialog.setDiff(diffText);
    dialog.diffView()->verticalScrollBar()->setValue(0);
    brantel::resizeForDpi(&dialog, 96.0f);
    dialog.generateRemoteCommitMessage(dialog.diffView()->toPlainText());
    if (!conflicts.isEmpty()) {
        // Ends with this block, before the dialog runs, so the callback copies it. The dialog and
        // workingDiff are taken by reference, which works because both outlive exec.
        QByteArray original;
        const brantel::views::CommitDialog::ConflictedFile file =
            conflictedFileOf(repositoryPath, conflicts.first(), &original);
        // Once resolved, the diff shown is the one to commit, no longer the conflict's.
        dialog.setConflictedFiles({file}, [&dialog, &workingDiff, repositoryPath, original](const QString& conflicted,
                                                                                       const QString& text) {
            const QString failure = resolveConflictedFile(repositoryPath, conflicted, text, original);
            // The diff is rebuilt only after success. The returned text tells the dialog how it
            // went, empty meaning resolved.
            if (failure.isEmpty())
                dialog.setDiff(workingDiff());
            return failure;
        });
    }

    if (brantel::prompts().exec(&dialog) != QDialog::Accepted) {
        closeRepo();
        return;
    }

    const QString name = dialog.getName();
    const QString email = dialog.getEmail();
    const QString message = dialog.getMessage();
    List<Str> checked;
    dialog.getCheckedFiles(checked);
    // The list keeps the order of the dialog for the commit; the set beside it serves the lookups
    // below.
    QStringList selection;
    QSet<QString> selected;
    for (int i = 0; i < checked.getCount(); ++i) {
        const QString file = toQString(checked.get(i)).trimmed();
        if (file.isEmpty())
            continue;
        selection.append(file);
        selected.insert(file);
    }
    // A checked path deleted in the working tree or in the index is committed as deleted.
    QStringList removal;
    // A path can stand in both lists, for instance deleted in the index and on disk, and is then
    // added once. Deleted paths that were not checked stay out, so removal is always a part of
    // selection.
    for (const QStringList* deleted : {&candidates.deleted, &candidates.deletedInIndex})
        for (const QString& file : *deleted)
            if (selected.contains(file) && !removal.contains(file))
                removal.append(file);

    if (const QString refusal = brantel::explorer::notUtf8Refusal(candidates, selection); !refusal.isEmpty()) {
        closeRepo();
        brantel::prompts().warning(this, QStringLiteral("Commit Changes"), refusal);
        return;
    }
    // The worker opens a handle of its own.
    closeRepo();

    brantel::processGuiEvents();
    // Quit waits for the commit: a process ended in it would leave its index half written.
    brantel::GitWorkGuard work(QStringLiteral("commit"));
    // Minimum and maximum of 0 give a busy bar without a percentage. There is no cancel button, as
    // nothing here could stop a commit halfway.
    QProgressDialog progress(QStringLiteral("Preparing commit..."), QString(), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("Commit Changes"));
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();
    brantel::processGuiEvents();

    // Lives on this stack while the worker writes into it through a pointer. It may be read only
    // after the thread has ended, and the function must not return before that.
    CommitResult result;
    QProgressDialog* label = &progress;
    CommitResult* resultPointer = &result;
    // The label texts reach the dialog only through queued calls that the wait loop below runs.
    const auto post = [label](const QString& text) {
        brantel::invokeQueued(label, [label, text] { label->setLabelText(text); });
    };
    // Apart from the result pointer, the worker gets copies, so it shares no strings or lists by
    // reference with the GUI thread.
    QThread* thread = QThread::create([post, resultPointer, repositoryPath, selection, removal, name, email, message] {
        post(QStringLiteral("Opening repository..."));
        git_repository* repo = nullptr;
        if (git_repository_open_ext(&repo, repositoryPath.toUtf8().constData(), 0, nullptr) != 0 || !repo) {
            // Read here on the worker because libgit2 keeps its last error per thread; the GUI
            // thread would not see this one.
            resultPointer->error =
                QStringLiteral("Unable to open repository for commit%1")
                    .arg(hasLastGitError() ? QStringLiteral(": ") + QString::fromUtf8(lastGitErrorMessage()) : QString());
            return;
        }
        commitWorker(repo, selection, removal, name, email, message, *resultPointer, post);
        git_repository_free(repo);
    });
    thread->start(QThread::InheritPriority);
    // A plain wait would freeze the window and hold back the queued label texts. The loop handles
    // events and then sleeps 15 milliseconds, so the end of the commit is noticed soon without
    // keeping a processor busy.
    while (!thread->isFinished()) {
        brantel::processGuiEvents();
        QThread::msleep(15);
    }
    thread->wait();
    thread->deleteLater();
    progress.close();
    // Lets the progress window disappear before a warning can open.
    brantel::processGuiEvents();

    if (result.ok) {
        if (!result.commitId.isEmpty())
            Log::info((std::string("Commit dialog created commit ") + result.commitId.toStdString()).c_str());
        // Runs from the event loop after this function has returned, when the progress dialog and
        // the work guard are gone. With this object as context, the call is dropped if it is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { update(); });
        return;
    }
    brantel::prompts().warning(this, QStringLiteral("Commit Changes"),
                               result.error.isEmpty() ? QStringLiteral("Commit failed.") : result.error);
}

// Returns HEAD's commit id as hex and fills the node when one is given. Without a repository, or
// when HEAD has no commit yet, the result is empty and the node keeps its values; if only the
// commit lookup fails, the id is still returned.
Str Corvane::commitHead(git_repository* repo, RevNode* node)
{
    git_oid id;
    if (!repo || git_reference_name_to_id(&id, repo, "HEAD") != 0)
        return Str("");
    // One more than the hex digits, for the closing zero byte.
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &id);
    std::printf("New Commit: %s\n", hex);
    git_commit* rawCommit = nullptr;
    if (node && git_commit_lookup(&rawCommit, repo, &id) == 0 && rawCommit) {
        brantel::git::CommitHandle commit(rawCommit);
        // The signature belongs to the commit object, so its strings are copied into the node
        // before the handle frees the commit.
        const git_signature* author = git_commit_author(commit.get());
        // libgit2 gives the committer's time here, while the name and address below are the
        // author's; after an amend or a rebase the two can differ. The date is written in local
        // time.
        const std::time_t time = static_cast<std::time_t>(git_commit_time(commit.get()));
        std::tm local{};
        localtime_r(&time, &local);
        char date[32] = {};
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
        node->id = Str(hex);
        node->date = Str(date);
        const char* raw = git_commit_message_raw(commit.get());
        node->message = Str(raw ? raw : "");
        node->authorName = Str(author && author->name ? author->name : "");
        node->authorEmail = Str(author && author->email ? author->email : "");
    }
    return Str(hex);
}

Str Corvane::commitHead(RevNode* node)
{
    if (!openRepo())
        return Str("");
    // The id is kept in a variable so that the repository can be closed before returning.
    const Str id = commitHead(repository, node);
    closeRepo();
    return id;
}

void Corvane::syncCommitInspectorStagedAddedFiles()
{
    // The inspector may not exist yet, in which case there is nothing to bring up to date.
    if (commitInspector)
        commitInspector->setStagedFiles(collectFilesByStatus(QStringLiteral("staged for addition")));
}

void Corvane::clearCommitInspectorStagedAddedFiles()
{
    // An empty list replaces the shown files; the index itself is not touched.
    if (commitInspector)
        commitInspector->setStagedFiles(QStringList());
}
