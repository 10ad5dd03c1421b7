/*
 * Rewrites the commits of the checked-out branch by a reviewed plan, driving an interactive git
 * rebase from stop to stop, and puts the repository back when that fails or was interrupted. Both
 * public entry points build a RewriteRun, whose one result collects log, notes and outcome. The
 * rewrite first checks without changing anything, then writes a journal, then creates the backup
 * branch, and only then replays, validates and records. A failure after the backup goes through
 * abortAndRestoreRewrite, which keeps moved tips and changed files before it resets. The journal
 * in the git folder lets a later process do the same restore, so it must be written before the
 * first reference changes.
 */
#include "HistoryRewriteEngine.h"

#include "AppData.h"
#include "ChildProcess.h"
#include "CommitIdentity.h"
#include "GitExecutable.h"
#include "HistoryLog.h"
#include "InterruptedRewriteInspection.h"
#include "KeptIgnoredFiles.h"
#include "PublishingGit.h"
#include "RewriteGitText.h"
#include "RewritePlanText.h"
#include "RewriteReadinessCheck.h"
#include "SafetySnapshot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brantel::publish {
namespace {

// Looks texts up in the dialog's translation context, so the engine's messages sit with the
// dialog's in the translation files. The context is part of the lookup key: with another name the
// translations would not be found.
QString engineText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

// Accepts a full id of 40 lower-case hex digits and nothing else: a shortened or upper-case id
// fails. Ids are compared as plain text and written to the helper's plan file, so one spelling is
// required.
bool isLowerFullId(const QString& id) {
    static const QRegularExpression fullId(QStringLiteral("^[0-9a-f]{40}$"));
    return fullId.match(id).hasMatch();
}

// "<refname> <id>" per line, as the journal keeps them.
QMap<QString, QString> refMap(const QStringList& lines) {
    QMap<QString, QString> refs;
    for (const QString& line : lines) {
        // "refs/heads/main 1a2b" becomes the key "refs/heads/main" with the value "1a2b". A line
        // without a blank, or with nothing before it, is skipped.
        const qsizetype blank = line.lastIndexOf(QLatin1Char(' '));
        if (blank > 0)
            refs.insert(line.left(blank), line.mid(blank + 1));
    }
    return refs;
}

// The paths of "status --porcelain=v1 -z" output, at most 20 and a count of the rest.
QStringList porcelainPaths(const QString& output) {
    QStringList paths;
    // With -z git separates the entries by zero bytes and does not quote the names, so blanks and
    // line feeds in a path survive the split.
    const QStringList fields = output.split(QChar(0), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Two status letters and a blank come before the path: " M src/a.cpp" gives "src/a.cpp". A
        // rename arrives as "R  new" followed by "old"; "new" is listed and the next field is
        // passed over.
        paths << fields[i].mid(3);
        // A rename or copy names its source in the next field.
        if (fields[i].startsWith(QLatin1Char('R')) || fields[i].startsWith(QLatin1Char('C')))
            ++i;
    }
    // With 23 paths the list holds 20 names and the text "3 more". The result is meant for
    // messages; its last element need not be a path.
    constexpr qsizetype kNamed = 20;
    if (paths.size() > kNamed)
        return paths.mid(0, kNamed) << engineText("%1 more").arg(paths.size() - kNamed);
    return paths;
}


// Writes the replacement into a tracked file that the checks found regular. The final
// component is opened without following a link, so one swapped in after the checks is refused.
QString writeReplacement(const QString& target, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(target);
    // Without O_CREAT a missing file is an error and is not made anew. O_TRUNC empties the file at
    // once, so a failure further down leaves it incomplete; the caller passes the error on, and
    // the run then ends in the restore path.
    const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return engineText("Could not write security-edit target %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat opened {};
    // fstat asks about the file that was opened, not about the path, so the answer holds for the
    // very file the bytes go to, even if the path has been changed since.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return engineText("Security-edit target is missing, not a regular file, or is a symbolic link: %1").arg(target);
    }
    qint64 done = 0;
    int code = 0;
    // A write may take fewer bytes than offered: of 10000 bytes it may accept 4096, and the next
    // turn starts at offset 4096. A signal just repeats the call. A result of 0 counts as an I/O
    // error, since otherwise the loop would not end.
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            code = put < 0 ? errno : EIO;
            break;
        }
        done += put;
    }
    // The data is forced to disk only after a complete write, and the descriptor is closed in
    // every case. The first error is the one reported; a later failure to close does not replace
    // it.
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0)
        return engineText("Could not completely write %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(code)));
    return QString();
}

// One rewrite (or restore) run: the job, its temporary folder, the result built so far.
class RewriteRun {
public:
    // Takes copies of the job, the branch name and the callback, so the run does not depend on the
    // caller's objects. The activity begun here is ended by the destructor, which covers every
    // return path of the two runs.
    RewriteRun(const RewriteJob& job, const QString& backupBranch, const RewriteProgress& progress)
        : job(job), backupBranch(backupBranch), progress(progress) {
        result.originalHead = job.originalHead;
        beginRewriteActivity(job.gitDir);
    }
    ~RewriteRun() { endRewriteActivity(job.gitDir); }

    RewriteResult rewrite();
    RewriteResult restoreFromJournal(const RewriteJournal& journal, const RestoreConfirmation& confirmation);

private:
    // Each message goes into the result's log, and also to the callback if there is one; an empty
    // callback is allowed.
    void reportProgress(const QString& message) {
        result.log << message;
        if (progress)
            progress(message);
    }
    // Records the error and nothing more: it resets nothing and leaves the journal alone. It
    // therefore fits the steps before the repository changes; after the backup branch exists,
    // failures go through abortAndRestoreRewrite.
    RewriteResult fail(const QString& message) {
        result.ok = false;
        result.error = message;
        return result;
    }
    // The run's temporary folder and its hooks folder; for a rewrite, with the hook that records
    // every commit the run's git writes to a reference in the journal's log.
    bool prepareTemporaryFolder(bool recordOwnCommits);
    // Puts the pinned settings of rewriteGitOptions in front of every command it runs. With
    // rebaseEnvironment set the command gets rebaseEnv, which writePlanFile fills, so such a call
    // must come after it: the sequence editor would otherwise be missing.
    PublishingGitResult git(const QStringList& arguments, int timeoutSeconds, bool rebaseEnvironment = false) const {
        return runPublishingGit(job.gitExecutable, job.repositoryPath, rewriteGitOptions(hooksFolder) + arguments,
                                timeoutSeconds, QByteArray(), rebaseEnvironment ? rebaseEnv : QProcessEnvironment());
    }
    QStringList currentRefs(QString* failure) const;
    QString validatePlan() const;
    // The tracked files that differ from HEAD, as git's refusal to go on over them does not name them.
    QStringList trackedChanges() const {
        const PublishingGitResult status = git({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                                                QStringLiteral("--untracked-files=no")},
                                               60);
        // A failing status gives an empty list, so the message that wanted the names just goes
        // without them.
        return status.ok ? porcelainPaths(status.standardOutput) : QStringList();
    }
    QString writePlanFile();
    QString runStops(PublishingGitResult& lastRebase);
    // Why the stopped commit cannot go on: unmerged paths, or a failed inspection. The one
    // conflict resolved here (then `resolved` is set) is a later commit deleting a file the plan
    // replaced: the deletion wins, as in the original history.
    QString stopConflicts(bool* resolved);
    QString resolveReplacedFileDeletions(const QStringList& paths, bool* resolved);
    QString applyFileEdit(const QString& repositoryRoot, const QString& key, const SecurityFileEdit& edit);
    QString amendStoppedCommit(const QString& stopped, const CommitPlanEntry& entry);
    QString keepIgnoredFilesOfRange();
    void putBackKeptFiles(QStringList& problems);
    // Whether the file at a kept file's path is a blob of the original history or of the rewrite.
    WrittenByRewrite replayWrites() const;
    QString recordRewrittenCommit(const QString& stopped);
    QString validateRewrite();
    QString validatePlanEntries();
    QString rangeRecords(const QString& tip, QList<QStringList>* records) const;
    void listOldHistoryRefs();
    QString writeAuditRecord();
    RewriteResult abortAndRestoreRewrite(const QString& reason, const RestoreInspection* inspected = nullptr,
                                         const QString& restoreRef = QString());
    QString keepCurrentTips(const RestoreInspection& inspection, const QString& restoreRef);
    QString keepChangedFiles(const RestoreInspection& inspection);
    void recordRestoreFailure(const QString& problems);
    // Wraps git for the inspection code, with an input text for the command's standard input. The
    // function holds a pointer to this run and must not be used after the run has gone.
    RestoreGit inspectionGit() const {
        return [this](const QStringList& arguments, int timeoutSeconds, const QByteArray& input) {
            return runPublishingGit(job.gitExecutable, job.repositoryPath, rewriteGitOptions(hooksFolder) + arguments,
                                    timeoutSeconds, input);
        };
    }
    // Notes for the references outside the run that moved since `before`.
    void noteForeignRefMoves(const QMap<QString, QString>& after, const QSet<QString>& touched);

    // Constant for the life of the run: all steps, the restore included, work from the same
    // branch, original tip and plan.
    const RewriteJob job;
    const QString backupBranch;
    const RewriteProgress progress;
    RewriteResult result;
    // Holds the hooks folder, the plan file and the message files, and removes them when the run
    // ends. Git is given paths into it on every call, so it has to outlive the last git command.
    std::unique_ptr<QTemporaryDir> temporary;
    QString hooksFolder;
    QString planFile;
    QProcessEnvironment rebaseEnv;
    QStringList refsBefore; // for-each-ref before the first change
    // The journal as this run wrote it, or as it was read for a restore. Its replacement blobs
    // tell replayWrites which files the plan itself put into the work tree.
    RewriteJournal journalRecord;
    QString replayBase;     // the parent of the oldest planned commit; empty for a replay from the root
    QHash<QString, QString> rewrittenAt; // planned commit -> the commit its stop made
    QHash<QString, QString> newMessages; // planned commit -> the message its new commit carries
};

bool RewriteRun::prepareTemporaryFolder(bool recordOwnCommits) {
    temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brantel-rewrite-XXXXXX"));
    if (!temporary->isValid())
        return false;
    // Git is pointed at this folder instead of the repository's own hooks. Left empty, it means
    // that no hook runs at all; for a rewrite it holds the one recording hook.
    hooksFolder = temporary->filePath(QStringLiteral("hooks"));
    if (!QDir().mkpath(hooksFolder))
        return false;
    // A restore stops here: its own reference updates must not be added to the log that says which
    // commits the rewrite made.
    if (!recordOwnCommits)
        return true;
    // Git runs it after each reference update it made, with "<old> <new> <ref>" lines; one
    // write a line, so a kill leaves whole lines and at most a cut-off last one. The exit code
    // of the "prepared" call would refuse the update: it is always 0.
    const QByteArray hook = "#!/bin/sh\n"
                            "if [ \"$1\" = committed ]; then\n"
                            "    while read -r old new ref; do printf '%s\\n' \"$new\"; done >> " +
                            QFile::encodeName(shellSingleQuoted(ownCommitsLogPath(job.gitDir))) +
                            "\n"
                            "else\n"
                            "    cat > /dev/null\n"
                            "fi\n"
                            "exit 0\n";
    // The mode includes the execute bit, because git passes over a hook that cannot be run. For
    // calls other than "committed" the script still reads its input to the end, so git does not
    // write into a closed pipe.
    return writeFileAtomically(QDir(hooksFolder).filePath(QStringLiteral("reference-transaction")), hook, 0700, nullptr);
}

// An empty list can mean a repository without references or a failed command; only the failure
// text tells the two apart. The lines have the form that refMap reads and the journal stores.
QStringList RewriteRun::currentRefs(QString* failure) const {
    const PublishingGitResult refs =
        git({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname) %(objectname)")}, 60);
    if (!refs.ok) {
        if (failure)
            *failure = gitFailureText(refs);
        return {};
    }
    return refs.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Checks the whole plan before anything is changed and returns the first problem as text. As with
// the other checks of this class, an empty string means success.
QString RewriteRun::validatePlan() const {
    for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry) {
        const ReviewedCommit* commit = nullptr;
        for (const ReviewedCommit& reviewed : job.commits) {
            if (reviewed.hash == entry.key()) {
                commit = &reviewed;
                break;
            }
        }
        if (!commit || !isLowerFullId(entry.key()))
            return engineText("Planned commit %1 is outside the reviewed history.").arg(entry.key());
        // With --rebase-merges git lists a merge as a "merge" line and not as a "pick" line, so an
        // entry for a merge is refused here and does not reach the rebase.
        if (commit->parents.size() > 1)
            return engineText("Merge commit %1 cannot be directly rewritten.").arg(entry.key());
        if (entry->drop && commit->parents.isEmpty())
            return engineText("The root commit cannot be dropped.");
        for (auto edit = entry->fileEdits.cbegin(); edit != entry->fileEdits.cend(); ++edit)
            if (!isSafeSecurityEditPath(edit.key()))
                return engineText("Unsafe repository-relative path in plan: %1").arg(edit.key());
    }
    return QString();
}

// The helper's data file: one "<id> edit|drop" line per entry, ids checked first. Nothing from a
// commit enters the sequence-editor line itself, which names only this file and the helper.
QString RewriteRun::writePlanFile() {
    // The file has one line per planned commit: the 40 digits, then " drop" or " edit". The ids
    // are tested again at this point although validatePlan has done so, because this text steers
    // another program.
    QByteArray data;
    for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry) {
        if (!isLowerFullId(entry.key()))
            return engineText("Could not create the temporary rebase editor.");
        data += entry.key().toLatin1() + (entry->drop ? " drop\n" : " edit\n");
    }
    planFile = temporary->filePath(QStringLiteral("rewrite-plan.txt"));
    QString error;
    if (!writeFileAtomically(planFile, data, 0600, &error))
        return engineText("Could not create the temporary rebase editor.");
    const QString helper = job.sequenceEditor.isEmpty() ? rebaseTodoHelperPath() : job.sequenceEditor;
    rebaseEnv = publishingGitEnvironment();
    // Git hands this value to a shell and appends the path of its to-do list. Both paths are
    // quoted, so a folder name with a blank or a quote stays one word. The helper thus gets the
    // plan file first and the list second.
    rebaseEnv.insert(QStringLiteral("GIT_SEQUENCE_EDITOR"),
                     shellSingleQuoted(helper) + QLatin1Char(' ') + shellSingleQuoted(planFile));
    // The command "true" ends at once with success and leaves a message as it is, so no editor
    // opens and waits. Terminal prompts are switched off for the same reason: nobody is there to
    // answer.
    rebaseEnv.insert(QStringLiteral("GIT_EDITOR"), QStringLiteral("true"));
    rebaseEnv.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    return QString();
}

RewriteResult RewriteRun::rewrite() {
    // Phase A: nothing in the repository changes until the backup branch is written.
    if (job.plan.isEmpty())
        return fail(engineText("The rewrite plan is empty."));
    // The same choice as in writePlanFile: the job's own helper if it names one, otherwise the one
    // beside the program. Testing it now avoids finding out in the middle of the rebase that it
    // cannot run.
    const QString helper = job.sequenceEditor.isEmpty() ? rebaseTodoHelperPath() : job.sequenceEditor;
    if (!isExecutableFile(helper))
        return fail(engineText("The history rewrite helper %1 is missing or cannot be run.").arg(QDir::toNativeSeparators(helper)));
    if (!prepareTemporaryFolder(true))
        return fail(engineText("Could not create a temporary sequence-editor directory."));
    // On a detached HEAD symbolic-ref fails, so that state is refused together with a different
    // branch.
    const PublishingGitResult branch =
        git({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("--short"), QStringLiteral("HEAD")}, 30);
    if (!branch.ok || branch.standardOutput.trimmed() != job.branch)
        return fail(engineText("The checked-out branch changed before the rewrite started."));
    const PublishingGitResult head = git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("HEAD")}, 30);
    if (!head.ok || head.standardOutput.trimmed() != job.originalHead)
        return fail(engineText("HEAD changed before the rewrite started."));
    // Untracked files count as unclean too, because the replay checks out other trees and could
    // meet them. Ignored files do not show here; keepIgnoredFilesOfRange deals with them.
    const PublishingGitResult clean =
        git({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("--untracked-files=all")}, 60);
    if (!clean.ok || !clean.standardOutput.trimmed().isEmpty())
        return fail(engineText("The worktree is no longer clean."));
    const QString hiddenEdits = hiddenLocalEditsBlocker(job.gitExecutable, job.repositoryPath);
    if (!hiddenEdits.isEmpty())
        return fail(hiddenEdits);
    if (isRebaseInProgress(job.gitDir))
        return fail(engineText("Another Git history operation is already active."));
    QString journalProblem;
    // A second run would overwrite the record needed to undo the first. No journal gives neither a
    // value nor a problem text; a journal that exists but cannot be read gives the problem text,
    // and that blocks the run as well.
    if (const std::optional<RewriteJournal> earlier = readRewriteJournal(job.gitDir, &journalProblem))
        return fail(engineText("An interrupted history rewrite was found (backup %1). Use Stop and Restore before "
                               "anything else.")
                        .arg(earlier->backupBranch));
    if (!journalProblem.isEmpty())
        return fail(engineText("The record of an interrupted history rewrite cannot be read: %1").arg(journalProblem));
    const QString invalid = validatePlan();
    if (!invalid.isEmpty())
        return fail(invalid);
    // show-ref answers 0 for an existing branch and 1 for a missing one. Anything else means that
    // the question was not answered, and the run does not go on under that doubt.
    const PublishingGitResult exists = git({QStringLiteral("show-ref"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                                            QStringLiteral("refs/heads/") + backupBranch},
                                           30);
    if (exists.exitCode == 0)
        return fail(engineText("Backup branch %1 already exists. Reopen the review window to generate a new backup name.")
                        .arg(backupBranch));
    if (exists.exitCode != 1)
        return fail(engineText("Could not verify whether backup branch %1 already exists: %2")
                        .arg(backupBranch, gitFailureText(exists)));

    // The journal names everything needed to put the repository back if this program dies.
    QString refsFailure;
    // Taken before the backup branch is created, so that branch appears as new in later
    // comparisons. For this reason the comparisons list it among the references the run touches
    // itself.
    refsBefore = currentRefs(&refsFailure);
    const PublishingGitResult headTarget = git({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("HEAD")}, 30);
    if (!refsFailure.isEmpty() || !headTarget.ok)
        return fail(engineText("Could not record the references before the rewrite: %1")
                        .arg(refsFailure.isEmpty() ? gitFailureText(headTarget) : refsFailure));
    RewriteJournal journal;
    journal.repository = job.repositoryPath;
    journal.gitDir = job.gitDir;
    journal.branch = job.branch;
    journal.originalHead = job.originalHead;
    journal.backupBranch = backupBranch;
    journal.headTarget = headTarget.standardOutput.trimmed();
    journal.refs = refsBefore;
    // A process id can be given to another program later. Together with the start time it tells
    // whether the process that wrote the journal is the one running under that id.
    journal.pid = currentProcessId();
    journal.processStart = processStartTime(journal.pid);
    journal.startedAtUtc = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    journal.recordsOwnCommits = true;
    for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry) {
        for (auto edit = entry->fileEdits.cbegin(); edit != entry->fileEdits.cend(); ++edit) {
            const QString path = QDir::cleanPath(QDir::fromNativeSeparators(edit.key()));
            // With --path git applies the conversions set for that file, such as line endings, so
            // the id is that of the blob "git add" would make. Without -w nothing is stored in the
            // repository.
            const PublishingGitResult blob = inspectionGit()(
                {QStringLiteral("hash-object"), QStringLiteral("--stdin"), QStringLiteral("--path=") + path}, 60,
                edit->content.toUtf8());
            // Each line is the path, a blank and the id; the id is read back as the part after the
            // last blank, so a path may hold blanks itself. A failed hash leaves its line out and
            // does not end the run, because validatePlanEntries hashes the content again.
            if (blob.ok)
                journal.replacementBlobs << path + QLatin1Char(' ') + blob.standardOutput.trimmed();
        }
    }
    journalRecord = journal;
    QString journalError;
    // A log left by an earlier run whose journal is gone must not speak for this run.
    const QString ownLog = ownCommitsLogPath(job.gitDir);
    if (QFile::exists(ownLog) && !QFile::remove(ownLog))
        journalError = engineText("the earlier log %1 cannot be removed").arg(QDir::toNativeSeparators(ownLog));
    // The journal has to be saved before "git branch" runs. If this program died between the two
    // in the other order, a changed repository would have no record to restore from.
    if (!journalError.isEmpty() || !writeRewriteJournal(journal, &journalError))
        return fail(engineText("Could not save the rewrite journal %1: %2")
                        .arg(QDir::toNativeSeparators(rewriteJournalPath(job.gitDir)), journalError));

    reportProgress(engineText("Creating local backup branch %1 at %2...").arg(backupBranch, shortCommitId(job.originalHead)));
    const PublishingGitResult backup = git({QStringLiteral("branch"), backupBranch, job.originalHead}, 60);
    if (!backup.ok) {
        // A failing or timed-out "git branch" may still have created the reference, so its
        // presence is looked up. If it is absent nothing has changed, and the journal goes again;
        // if it exists, the failure is handled by the restore path below.
        const PublishingGitResult created = git({QStringLiteral("show-ref"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                                                 QStringLiteral("refs/heads/") + backupBranch},
                                                30);
        if (created.exitCode != 0) {
            removeRewriteJournal(job.gitDir, nullptr);
            return fail(engineText("Could not create backup branch: %1").arg(gitFailureText(backup)));
        }
    }
    // A name in the result means that the branch exists. abortAndRestoreRewrite checks the backup
    // reference only when this field is filled.
    result.backupBranch = backupBranch;
    result.repositoryChanged = true;
    if (!backup.ok)
        return abortAndRestoreRewrite(engineText("Could not create backup branch: %1").arg(gitFailureText(backup)));

    // Phase B: from here on every failure restores the original branch.
    const ReviewedCommit* oldest = nullptr;
    // The commits are listed newest first, so the search runs from the end. With actions at
    // indexes 1 and 3 it stops at 3, and the replay starts from that commit's parent. Entries
    // without any action do not widen the range.
    for (qsizetype i = job.commits.size() - 1; i >= 0 && !oldest; --i) {
        const auto entry = job.plan.constFind(job.commits.at(i).hash);
        if (entry != job.plan.constEnd() && !isEmptyPlanEntry(*entry))
            oldest = &job.commits.at(i);
    }
    if (!oldest)
        return abortAndRestoreRewrite(engineText("Brantel could not determine the rewrite range."));
    const QString base = oldest->parents.isEmpty() ? QStringLiteral("--root") : oldest->parents.first();
    // "--root" is an option of rebase and not a revision, so replayBase stays empty for it. The
    // range queries then leave out their "^base" part and reach down to the first commit.
    replayBase = oldest->parents.isEmpty() ? QString() : base;
    const QString planError = writePlanFile();
    if (!planError.isEmpty())
        return abortAndRestoreRewrite(planError);
    // Needs replayBase, and must come before the rebase: git treats ignored files as expendable
    // and may overwrite them when it checks out a tree that tracks the same path.
    const QString keepError = keepIgnoredFilesOfRange();
    if (!keepError.isEmpty())
        return abortAndRestoreRewrite(keepError);
    if (oldest->parents.isEmpty()) {
        // A replay from the root starts from a commit of the empty tree, which git does not
        // write itself; written, the reflog that names that commit passes "git fsck --full".
        const PublishingGitResult emptyTree = git({QStringLiteral("mktree")}, 30);
        if (!emptyTree.ok)
            return abortAndRestoreRewrite(engineText("Git could not complete the rewrite: %1").arg(gitFailureText(emptyTree)));
    }
    reportProgress(engineText("Replaying local history from %1 with merge topology preserved...")
                       .arg(oldest->parents.isEmpty() ? engineText("root") : shortCommitId(base)));
    // Full ids and unabbreviated command words give a to-do list whose ids can be matched with the
    // 40 digits in the plan file. Commits that become empty are kept, because the validation
    // expects every commit that was not dropped. A stop for editing returns here with the rebase
    // still active.
    PublishingGitResult lastRebase =
        git({QStringLiteral("-c"), QStringLiteral("core.abbrev=40"), QStringLiteral("-c"), QStringLiteral("rebase.abbreviateCommands=false"),
             QStringLiteral("rebase"), QStringLiteral("--interactive"), QStringLiteral("--rebase-merges"), QStringLiteral("--empty=keep"),
             QStringLiteral("--no-verify"), base},
            3600, true);
    // The stops are worked through before the exit status is judged, since a replay halted by a
    // conflict also reports failure. runStops replaces lastRebase with the result of the latest
    // continue, so the test after it is about the end of the replay.
    const QString stopError = runStops(lastRebase);
    if (!stopError.isEmpty())
        return abortAndRestoreRewrite(stopError);
    if (!lastRebase.ok)
        return abortAndRestoreRewrite(engineText("Git could not complete the rewrite: %1").arg(rewriteFailureText(lastRebase)));
    const QString invalidResult = validateRewrite();
    if (!invalidResult.isEmpty())
        return abortAndRestoreRewrite(invalidResult);
    // The ignored files come back only after the new history has passed its checks. The journal
    // and the backup are still there, so a problem at this point can still be undone.
    QStringList putBackProblems;
    putBackKeptFiles(putBackProblems);
    if (!putBackProblems.isEmpty())
        return abortAndRestoreRewrite(engineText("The ignored files kept during the rewrite could not all be put back: %1.")
                                          .arg(putBackProblems.join(QStringLiteral("; "))));
    // Must run before the audit record is written, which includes the references found here.
    listOldHistoryRefs();
    const QString auditError = writeAuditRecord();
    if (!auditError.isEmpty())
        return abortAndRestoreRewrite(auditError);
    // The rewrite counts as done before the journal is removed. A journal that cannot be deleted
    // is reported and does not undo the result, but it would make the next rewrite stop at its
    // first checks.
    result.ok = true;
    QString journalRemoval;
    if (!removeRewriteJournal(job.gitDir, &journalRemoval))
        reportProgress(engineText("Could not remove the rewrite journal %1: %2")
                           .arg(QDir::toNativeSeparators(rewriteJournalPath(job.gitDir)), journalRemoval));
    reportProgress(engineText("Validated rewritten HEAD %1. Backup retained at %2.").arg(shortCommitId(result.newHead), backupBranch));
    reportProgress(engineText("Saved sanitized local audit record %1.").arg(result.auditPath));
    return result;
}

// Handles one stop per turn: look for conflicts, find out which original commit it is, apply that
// commit's edits, amend, note the new id, continue. An empty return means that git has no rebase
// in progress any more; whether it ended well is for the caller to read from lastRebase.
QString RewriteRun::runStops(PublishingGitResult& lastRebase) {
    // The allowance above the plan's size leaves room for conflict stops that are resolved here. A
    // plan of 3 entries permits 11 stops, and the 12th ends the run, so a replay that makes no
    // progress cannot loop without end.
    const int limit = static_cast<int>(job.plan.size()) + 8;
    int stops = 0;
    while (isRebaseInProgress(job.gitDir)) {
        if (++stops > limit)
            return engineText("Rewrite exceeded the expected number of review stops.");
        bool resolved = false;
        // Conflicts are looked for first, because they make the rebase report failure too. A
        // failure that is left without a resolved conflict has another cause, and the message then
        // names the tracked files that differ.
        const QString conflicts = stopConflicts(&resolved);
        if (!conflicts.isEmpty())
            return conflicts;
        if (!resolved && !lastRebase.ok)
            return engineText("Git stopped the rewrite unexpectedly: %1").arg(rewriteFailureText(lastRebase, trackedChanges()));
        // REBASE_HEAD names the original commit being replayed, not the new one, and so it can be
        // looked up in the plan directly.
        const PublishingGitResult stoppedAt =
            git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("REBASE_HEAD")}, 30);
        if (!stoppedAt.ok)
            return engineText("Git paused without a readable REBASE_HEAD.");
        const QString stopped = stoppedAt.standardOutput.trimmed();
        const auto entry = job.plan.constFind(stopped);
        if (resolved) {
            // The resolution is committed as the original commit: its message byte for byte
            // (what "rebase --continue" would commit carries git's conflict comments), author
            // and date. At a conflicted edit line "rebase --continue" would also go on without
            // the stop, so the planned action is carried out on that commit below.
            const PublishingGitResult committed =
                git({QStringLiteral("commit"), QStringLiteral("--no-verify"), QStringLiteral("--no-gpg-sign"), QStringLiteral("--allow-empty"),
                     QStringLiteral("--allow-empty-message"), QStringLiteral("-C"), stopped},
                    300, true);
            if (!committed.ok)
                return engineText("Could not amend commit %1: %2").arg(shortCommitId(stopped), rewriteFailureText(committed));
            // If the plan has nothing to edit at this commit, the resolved commit is complete and
            // the replay goes on. Otherwise control falls through, and the edits are amended into
            // the commit just made.
            if (entry == job.plan.constEnd() || entry->drop) {
                lastRebase = git({QStringLiteral("rebase"), QStringLiteral("--continue")}, 3600, true);
                continue;
            }
        }
        if (entry == job.plan.constEnd() || entry->drop)
            return engineText("Git paused at an unexpected commit %1.").arg(shortCommitId(stopped));
        reportProgress(engineText("Applying reviewed changes at %1...").arg(shortCommitId(stopped)));
        // Links in the repository's own path are resolved once here, because applyFileEdit
        // compares this root with the resolved path of each target.
        const QString root = QFileInfo(job.repositoryPath).canonicalFilePath();
        if (root.isEmpty())
            return engineText("Could not resolve the repository path while applying a security edit.");
        // All replacements of the commit are staged before the single amend, so they land in one
        // new commit together with its message.
        for (auto edit = entry->fileEdits.cbegin(); edit != entry->fileEdits.cend(); ++edit) {
            const QString editError = applyFileEdit(root, edit.key(), edit.value());
            if (!editError.isEmpty())
                return editError;
        }
        const QString amendError = amendStoppedCommit(stopped, *entry);
        if (!amendError.isEmpty())
            return amendError;
        // HEAD names the amended commit only until the replay goes on, so its id has to be read
        // now.
        const QString recordError = recordRewrittenCommit(stopped);
        if (!recordError.isEmpty())
            return recordError;
        lastRebase = git({QStringLiteral("rebase"), QStringLiteral("--continue")}, 3600, true);
    }
    return QString();
}

// There are three outcomes: empty text with resolved unset means no conflict, empty text with
// resolved set means the conflict was settled here, and any other text ends the run. When no path
// is unmerged, resolved is not written, so the caller has to start it as false.
QString RewriteRun::stopConflicts(bool* resolved) {
    const PublishingGitResult unmerged =
        git({QStringLiteral("diff"), QStringLiteral("--name-only"), QStringLiteral("-z"), QStringLiteral("--diff-filter=U")}, 60);
    if (!unmerged.ok)
        return engineText("Could not inspect rebase conflict state: %1").arg(gitFailureText(unmerged));
    const QStringList paths = unmerged.standardOutput.split(QChar(0), Qt::SkipEmptyParts);
    if (paths.isEmpty())
        return QString();
    // An empty problem without a resolution means that the conflict is not of the one kind handled
    // here. It is then refused with all its paths named.
    const QString problem = resolveReplacedFileDeletions(paths, resolved);
    if (*resolved)
        return QString();
    if (!problem.isEmpty())
        return problem;
    return engineText("Git encountered replay conflicts in: %1. No conflict resolution is attempted automatically.")
        .arg(paths.join(QStringLiteral(", ")));
}

// Works in two passes: every path has to qualify before the first one is removed, so a stop with
// one unsuitable path is left untouched. An empty return without resolved being set stands for
// "not this kind of conflict".
QString RewriteRun::resolveReplacedFileDeletions(const QStringList& paths, bool* resolved) {
    *resolved = false;
    // The blobs the plan writes, by path.
    QMap<QString, QStringList> planBlobs;
    // Only the paths are gathered at first, with an empty text as placeholder. A conflict in a
    // file the plan does not replace is thus turned away before any content is hashed.
    for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry)
        for (auto edit = entry->fileEdits.cbegin(); edit != entry->fileEdits.cend(); ++edit)
            planBlobs[edit.key()] << QString();
    for (const QString& path : paths)
        if (!planBlobs.contains(path))
            return QString();
    const PublishingGitResult stoppedAt =
        git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("REBASE_HEAD")}, 30);
    if (!stoppedAt.ok)
        return QString();
    const QString stopped = stoppedAt.standardOutput.trimmed();
    for (const QString& path : paths) {
        QStringList& blobs = planBlobs[path];
        blobs.clear();
        // Several planned commits can replace the same path with different contents. Each of them
        // counts, since the file may carry the version of any earlier one when the deletion is
        // replayed.
        for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry) {
            const auto edit = entry->fileEdits.constFind(path);
            if (edit == entry->fileEdits.constEnd())
                continue;
            const PublishingGitResult hashed =
                runPublishingGit(job.gitExecutable, job.repositoryPath,
                                 rewriteGitOptions(hooksFolder) + QStringList{QStringLiteral("hash-object"), QStringLiteral("-t"),
                                                                              QStringLiteral("blob"), QStringLiteral("--stdin")},
                                 60, edit->content.toUtf8());
            if (!hashed.ok)
                return engineText("Could not inspect rebase conflict state: %1").arg(gitFailureText(hashed));
            blobs << hashed.standardOutput.trimmed();
        }
        // Ours (stage 2) must be the plan's blob, theirs (stage 3) absent: the stopped commit
        // deletes the file, and the original commit's tree lacks it.
        const PublishingGitResult stages =
            git({QStringLiteral("--literal-pathspecs"), QStringLiteral("ls-files"), QStringLiteral("-u"), QStringLiteral("-z"),
                 QStringLiteral("--"), path},
                60);
        if (!stages.ok)
            return engineText("Could not inspect rebase conflict state: %1").arg(gitFailureText(stages));
        QString ours;
        bool theirs = false;
        // A record reads "100644 <id> 2", a tab and the path. The part before the tab splits into
        // mode, id and stage; a record with another number of parts makes the method give up
        // without resolving.
        for (const QString& record : stages.standardOutput.split(QChar(0), Qt::SkipEmptyParts)) {
            const QStringList fields = record.section(QLatin1Char('\t'), 0, 0).split(QLatin1Char(' '));
            if (fields.size() != 3)
                return QString();
            if (fields.at(2) == QLatin1String("2"))
                ours = fields.at(1);
            else if (fields.at(2) == QLatin1String("3"))
                theirs = true;
        }
        // Stages 1 and 2 without a 3 are what a deletion by the stopped commit leaves. If our side
        // is not a blob the plan wrote, somebody else's content is at stake and the conflict stays
        // unresolved.
        if (theirs || ours.isEmpty() || !blobs.contains(ours))
            return QString();
        const PublishingGitResult original =
            git({QStringLiteral("cat-file"), QStringLiteral("-e"), stopped + QLatin1Char(':') + path}, 30);
        if (original.exitCode == 0)
            return QString();
    }
    for (const QString& path : paths) {
        // --force is needed because git otherwise declines to remove a file whose content differs
        // from HEAD or the index. The listing afterwards must be empty, which shows that no stage
        // of the path is left in the index.
        const PublishingGitResult removed = git({QStringLiteral("--literal-pathspecs"), QStringLiteral("rm"), QStringLiteral("-q"),
                                                 QStringLiteral("--force"), QStringLiteral("--"), path},
                                                120);
        if (!removed.ok)
            return engineText("Could not resolve the deletion of %1: %2").arg(path, gitFailureText(removed));
        const PublishingGitResult left = git({QStringLiteral("--literal-pathspecs"), QStringLiteral("ls-files"), QStringLiteral("-z"),
                                              QStringLiteral("--stage"), QStringLiteral("--"), path},
                                             60);
        if (!left.ok || !left.standardOutput.isEmpty())
            return engineText("The deletion of %1 at %2 could not be verified; no conflict resolution is kept.")
                .arg(path, shortCommitId(stopped));
        // Kept for the audit record, so that a conflict settled without a question can be traced
        // later to its commit and path.
        result.resolvedDeletions << ResolvedDeletion{stopped, path};
        reportProgress(engineText("Resolved %1 at %2 by its deletion, as in the original commit.").arg(path, shortCommitId(stopped)));
    }
    *resolved = true;
    return QString();
}

// Replaces one file in the work tree and stages it; the commit itself is left to
// amendStoppedCommit. The checks run at the stop, against the tree git has just checked out, and
// not against the tree the user reviewed.
QString RewriteRun::applyFileEdit(const QString& repositoryRoot, const QString& key, const SecurityFileEdit& edit) {
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(key));
    // The cleaned path is tested again because the cleaned form is the one used for writing and
    // staging.
    if (!isSafeSecurityEditPath(path))
        return engineText("Unsafe security-edit path: %1").arg(path);
    const QString target = QDir(job.repositoryPath).filePath(path);
    struct stat status {};
    // lstat describes a link itself instead of its target, so a link in the file's place is
    // refused. A file that does not exist at this commit is refused as well: an edit replaces and
    // does not create.
    if (::lstat(QFile::encodeName(target).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return engineText("Security-edit target is missing, not a regular file, or is a symbolic link: %1").arg(path);
    // A folder on the way that is a link to elsewhere shows in the canonical path. Case matters
    // on this system's file names, so the comparison keeps it.
    const QString canonical = QFileInfo(target).canonicalFilePath();
    // The slash belongs to the comparison. For the root "/work/app" the path "/work/app-old/x"
    // begins with the same letters, and without the slash it would pass as inside.
    if (canonical.isEmpty() || !canonical.startsWith(repositoryRoot + QLatin1Char('/')))
        return engineText("Security-edit target escapes the repository: %1").arg(path);
    const QByteArray bytes = edit.content.toUtf8();
    const QString writeError = writeReplacement(canonical, bytes);
    if (!writeError.isEmpty())
        return writeError;
    // Literal pathspecs: a file named like pathspec magic or a glob stages only itself.
    const PublishingGitResult staged =
        git({QStringLiteral("--literal-pathspecs"), QStringLiteral("add"), QStringLiteral("--"), path}, 120);
    if (!staged.ok)
        return engineText("Could not stage security edit %1: %2").arg(path, gitFailureText(staged));
    // The log names the path and the first 12 digits of the content's hash, and leaves the content
    // itself out.
    reportProgress(engineText("Staged security edit for %1 (replacement SHA-256 %2).").arg(path, sha256Hex(bytes).left(12)));
    return QString();
}

QString RewriteRun::amendStoppedCommit(const QString& stopped, const CommitPlanEntry& entry) {
    // An empty commit (the common empty "Initial commit") stays one; a kept message may be empty.
    QStringList arguments{QStringLiteral("commit"), QStringLiteral("--amend"), QStringLiteral("--no-verify"),
                          QStringLiteral("--no-gpg-sign"), QStringLiteral("--allow-empty")};
    // The file deletes itself when this method returns, so it has to be in scope while git commit
    // runs below.
    QTemporaryFile messageFile(temporary->filePath(QStringLiteral("commit-message-XXXXXX.txt")));
    // An empty message in the plan means "keep the original one", not "make it empty". Git then
    // reuses the stored message without an editor, even if that message is blank.
    if (entry.message.isEmpty()) {
        arguments << QStringLiteral("--no-edit") << QStringLiteral("--allow-empty-message");
    } else {
        if (!messageFile.open())
            return engineText("Could not create a temporary commit-message file.");
        // Kept verbatim (commit.cleanup is pinned), with the final line feed git gives a message.
        const QByteArray bytes = entry.message.toUtf8() + '\n';
        if (messageFile.write(bytes) != bytes.size())
            return engineText("Could not write a temporary commit-message file.");
        // Git opens the file by name, so the bytes must have left Qt's buffer before the command
        // starts; the message could otherwise arrive empty or cut off.
        if (!messageFile.flush())
            return engineText("Could not flush a temporary commit-message file.");
        arguments << QStringLiteral("-F") << messageFile.fileName();
    }
    const PublishingGitResult amended = git(arguments, 300, true);
    if (!amended.ok)
        return engineText("Could not amend commit %1: %2").arg(shortCommitId(stopped), rewriteFailureText(amended));
    return QString();
}

// The ignored work-tree files that a tree of the replay holds: the base's tree and every path a
// commit of the range touches, merges against each parent; and the folders those paths pass
// through, whose modes the replay may lose.
QString RewriteRun::keepIgnoredFilesOfRange() {
    // Lists the files covered by the standard ignore rules. They can clash with the replay when an
    // older commit tracks a path that has been ignored since.
    const PublishingGitResult ignored = git({QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--others"),
                                             QStringLiteral("--ignored"), QStringLiteral("--exclude-standard")},
                                            300);
    if (!ignored.ok)
        return engineText("Could not list the ignored files of the work tree: %1").arg(gitFailureText(ignored));
    const QStringList ignoredFiles = ignored.standardOutput.split(QChar(0), Qt::SkipEmptyParts);
    // --no-renames lists the old and the new name of a moved file, and --root makes the first
    // commit show its files as well. Both are needed because the replay may write any of these
    // paths.
    QStringList range{QStringLiteral("log"), QStringLiteral("--no-show-signature"), QStringLiteral("-z"), QStringLiteral("--format="), QStringLiteral("--name-only"),
                      QStringLiteral("--no-renames"), QStringLiteral("--diff-merges=separate"), QStringLiteral("--root"),
                      job.originalHead};
    if (!replayBase.isEmpty())
        range << QStringLiteral("^") + replayBase;
    const PublishingGitResult touched = git(range, 3600);
    if (!touched.ok)
        return engineText("Could not list the files of the rewritten commits: %1").arg(gitFailureText(touched));
    QStringList tracked = touched.standardOutput.split(QChar(0), Qt::SkipEmptyParts);
    // The replay begins by checking out the base as a whole, so all files of its tree count, not
    // just those the range touches. A replay from the root has no such tree.
    if (!replayBase.isEmpty()) {
        const PublishingGitResult baseTree =
            git({QStringLiteral("ls-tree"), QStringLiteral("-r"), QStringLiteral("-z"), QStringLiteral("--name-only"), replayBase}, 300);
        if (!baseTree.ok)
            return engineText("Could not list the files of the rewritten commits: %1").arg(gitFailureText(baseTree));
        tracked += baseTree.standardOutput.split(QChar(0), Qt::SkipEmptyParts);
    }
    result.keptIgnoredFiles = ignoredFilesAtRisk(ignoredFiles, tracked);
    if (!result.keptIgnoredFiles.isEmpty())
        reportProgress(engineText("Keeping ignored files that rewritten commits track outside the work tree until the rewrite "
                                  "ends: %1")
                           .arg(result.keptIgnoredFiles.join(QStringLiteral(", "))));
    // Called even when no file is at risk, because the folders are passed along too and their
    // modes may still need keeping.
    return keepIgnoredFiles(job.repositoryPath, job.gitDir, result.keptIgnoredFiles,
                            foldersAtRisk(job.repositoryPath, tracked, result.keptIgnoredFiles));
}

// Returns a test for whether a file now lying at a kept file's path came from git or the plan, or
// else from somebody else. The test asks git when it is called, and it must not outlive this run.
WrittenByRewrite RewriteRun::replayWrites() const {
    return [this](const QString& path) {
        const QFileInfo file(QDir(job.repositoryPath).filePath(path));
        // A link, a folder or a missing file is not something the hash test can vouch for, so the
        // answer is no.
        if (file.isSymLink() || !file.isFile())
            return false;
        const PublishingGitResult hashed = inspectionGit()({QStringLiteral("hash-object"), QStringLiteral("--stdin-paths")}, 120,
                                                           file.absoluteFilePath().toUtf8() + '\n');
        const QString blob = hashed.standardOutput.trimmed();
        if (!hashed.ok || blob.isEmpty())
            return false;
        // The plan's own replacements are compared first, which saves the walk through the history
        // when one matches.
        for (const QString& line : journalRecord.replacementBlobs)
            if (line.section(QLatin1Char(' '), -1) == blob)
                return true;
        // Every version of the path in the original history and in what the rewrite wrote.
        const QStringList revisions = QStringList{job.originalHead} + readOwnCommitsLog(job.gitDir);
        // The revisions go in through standard input, because the rewrite may have made more
        // commits than fit on a command line. The path is literal, so a name with a star matches
        // just itself.
        const PublishingGitResult history = inspectionGit()(
            {QStringLiteral("--literal-pathspecs"), QStringLiteral("log"), QStringLiteral("-m"), QStringLiteral("--no-renames"),
             QStringLiteral("--format="), QStringLiteral("--raw"), QStringLiteral("--no-abbrev"), QStringLiteral("-z"),
             QStringLiteral("--stdin"), QStringLiteral("--"), path},
            600, revisions.join(QLatin1Char('\n')).toLatin1() + '\n');
        for (const QString& field : history.standardOutput.split(QChar(0), Qt::SkipEmptyParts)) {
            // A raw entry such as ":100644 100644 <old> <new> M" splits into five parts, with the
            // blob before the change at index 2 and the one after it at index 3. The fields with
            // the path have no leading colon in this layout and are passed over.
            const QStringList meta = field.trimmed().split(QLatin1Char(' '));
            if (meta.size() >= 4 && meta[0].startsWith(QLatin1Char(':')) && (meta[2] == blob || meta[3] == blob))
                return true;
        }
        return false;
    };
}

// Used after a successful rewrite. Problems are appended to the caller's list, and the files that
// did go back are reported even if others failed.
void RewriteRun::putBackKeptFiles(QStringList& problems) {
    QStringList putBack;
    problems << putBackKeptIgnoredFiles(job.repositoryPath, job.gitDir, &putBack, replayWrites());
    if (!putBack.isEmpty())
        reportProgress(engineText("Put the ignored files back in the work tree: %1").arg(putBack.join(QStringLiteral(", "))));
}

QString RewriteRun::recordRewrittenCommit(const QString& stopped) {
    const PublishingGitResult head = git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("HEAD")}, 30);
    if (!head.ok)
        return engineText("Could not amend commit %1: %2").arg(shortCommitId(stopped), gitFailureText(head));
    // Maps the original id to the new one; validatePlanEntries starts from this entry. A later
    // stop does not change it, since the commits that follow are built on top.
    rewrittenAt.insert(stopped, head.standardOutput.trimmed());
    return QString();
}

// Hash, author name, e-mail and time and the raw message of each commit from the tip down to
// the replay's base, as git stores them.
QString RewriteRun::rangeRecords(const QString& tip, QList<QStringList>* records) const {
    // Zero bytes separate the fields as well as the commits, so names and messages may hold blanks
    // and line feeds. The author time is a plain number and does not depend on a time zone.
    QStringList arguments{QStringLiteral("log"), QStringLiteral("--no-show-signature"), QStringLiteral("-z"),
                          QStringLiteral("--format=%H%x00%an%x00%ae%x00%at%x00%B"), tip};
    if (!replayBase.isEmpty())
        arguments << QStringLiteral("^") + replayBase;
    const PublishingGitResult log = git(arguments, 3600);
    if (!log.ok)
        return gitFailureText(log);
    // Empty parts are kept, because an empty message still has to fill its place. Three commits
    // give 15 fields and the empty rest, and 16 % 5 is 1. A zero byte within a message makes it 17
    // and is noticed. An empty range gives one empty field and no records.
    const QStringList fields = log.standardOutput.split(QChar(0));
    // Five fields a commit, and the empty text after the last separator.
    if (fields.size() % 5 != 1)
        return engineText("a commit message holds a zero byte");
    for (qsizetype i = 0; i + 5 <= fields.size(); i += 5)
        records->append(fields.mid(i, 5));
    return QString();
}

// Each planned action against the new history: every new message on its commit, every
// replacement's blob in its commit, every dropped commit gone and every other commit replayed
// once with its author and message.
QString RewriteRun::validatePlanEntries() {
    for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry) {
        // A dropped commit has no successor to inspect, and an entry without an action changes
        // nothing. Both are covered by the comparison of the whole range further down.
        if (entry->drop || isEmptyPlanEntry(*entry))
            continue;
        const QString rewritten = rewrittenAt.value(entry.key());
        if (rewritten.isEmpty())
            return engineText("Validation failed: the planned change of commit %1 was not carried out.").arg(shortCommitId(entry.key()));
        // The commit made at the stop must be part of the final branch. Its mere existence proves
        // little, since an amended commit that was left behind stays in the object store.
        const PublishingGitResult contained =
            git({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), rewritten, result.newHead}, 60);
        if (contained.exitCode != 0)
            return engineText("Validation failed: the rewritten commit of %1 is not on the rewritten branch.").arg(shortCommitId(entry.key()));
        const PublishingGitResult message =
            git({QStringLiteral("log"), QStringLiteral("--no-show-signature"), QStringLiteral("-1"), QStringLiteral("--format=%B"), rewritten}, 60);
        if (!message.ok)
            return engineText("Could not validate replacement of commit %1: %2").arg(shortCommitId(entry.key()), gitFailureText(message));
        // git log ends the message it prints with one more line feed.
        const QString carried = message.standardOutput.chopped(message.standardOutput.endsWith(QLatin1Char('\n')) ? 1 : 0);
        // For the planned "Fix typo" the commit holds "Fix typo" and a line feed. The log output
        // adds a second one, which is cut off above, so the comparison is with exactly one line
        // feed.
        if (!entry->message.isEmpty() && carried != entry->message + QLatin1Char('\n'))
            return engineText("Validation failed: the rewritten commit of %1 does not carry the planned message.")
                .arg(shortCommitId(entry.key()));
        // Stored for kept messages too; the audit record takes the new subject from here and not
        // from the plan.
        newMessages.insert(entry.key(), carried);
        for (auto edit = entry->fileEdits.cbegin(); edit != entry->fileEdits.cend(); ++edit) {
            const QString path = QDir::cleanPath(QDir::fromNativeSeparators(edit.key()));
            // The replacement is hashed with the path's conversions, as staging does it. A plain
            // hash would differ from the stored blob where line endings are converted.
            const PublishingGitResult planned = runPublishingGit(
                job.gitExecutable, job.repositoryPath,
                rewriteGitOptions(hooksFolder) + QStringList{QStringLiteral("hash-object"), QStringLiteral("-t"), QStringLiteral("blob"),
                                                             QStringLiteral("--path=") + path, QStringLiteral("--stdin")},
                60, edit->content.toUtf8());
            const PublishingGitResult stored =
                git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"), rewritten + QLatin1Char(':') + path}, 30);
            if (!planned.ok)
                return engineText("Could not validate replacement of commit %1: %2").arg(shortCommitId(entry.key()), gitFailureText(planned));
            if (!stored.ok || stored.standardOutput.trimmed() != planned.standardOutput.trimmed())
                return engineText("Validation failed: %1 in the rewritten commit of %2 is not the planned replacement.")
                    .arg(path, shortCommitId(entry.key()));
        }
    }
    QList<QStringList> before;
    QList<QStringList> after;
    QString problem = rangeRecords(job.originalHead, &before);
    if (problem.isEmpty())
        problem = rangeRecords(result.newHead, &after);
    if (!problem.isEmpty())
        return engineText("Could not validate the rewritten history: %1").arg(problem);
    // The expected result is computed from the original range: dropped commits are left out and
    // planned messages put in. Author name, e-mail, time and message are compared; the ids are
    // not, since replayed commits get new ones.
    QStringList expected;
    for (const QStringList& commit : std::as_const(before)) {
        const auto entry = job.plan.constFind(commit.at(0));
        if (entry != job.plan.constEnd() && entry->drop)
            continue;
        const QString message = entry != job.plan.constEnd() && !entry->message.isEmpty() ? entry->message + QLatin1Char('\n')
                                                                                          : commit.at(4);
        expected << QStringList{commit.at(1), commit.at(2), commit.at(3), message}.join(QChar(0));
    }
    QStringList actual;
    for (const QStringList& commit : std::as_const(after))
        actual << commit.mid(1).join(QChar(0));
    // Both lists are sorted because a replay can change the order in which the log walks side
    // branches. Duplicates still count: with 5 commits and 1 drop, 4 entries are expected, and a
    // dropped commit that stayed would make 5.
    expected.sort();
    actual.sort();
    if (expected != actual)
        return engineText("Validation failed: the rewritten branch does not hold exactly the reviewed commits with the "
                          "planned changes; a dropped commit may remain or a commit may be missing.");
    return QString();
}

// Other local refs (branches, tags, the stash, earlier backups) that still reach a commit the
// plan rewrote or dropped: pushing them would publish the old history.
void RewriteRun::listOldHistoryRefs() {
    // Several --contains conditions are joined by "or", so a reference is listed as soon as it
    // reaches one of the planned commits. The new backup branch belongs to them, as it holds the
    // original history.
    QStringList arguments{QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname)")};
    for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry)
        arguments << QStringLiteral("--contains") << entry.key();
    const PublishingGitResult refs = git(arguments, 300);
    if (!refs.ok) {
        // This list is information for the user, so a failure is logged and does not undo a
        // rewrite that has already been validated.
        reportProgress(engineText("Could not list the local refs that still reach the old commits: %1").arg(gitFailureText(refs)));
        return;
    }
    // The rewritten branch is left out, and refs/stash too, because the stash entries are looked
    // at one by one below.
    const QString branchRef = QStringLiteral("refs/heads/") + job.branch;
    for (const QString& ref : refs.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (ref != branchRef && ref != QLatin1String("refs/stash"))
            result.oldHistoryRefs << ref;
    // Every stash entry, not only the newest that refs/stash names.
    const PublishingGitResult stashes =
        git({QStringLiteral("log"), QStringLiteral("--no-show-signature"), QStringLiteral("-g"), QStringLiteral("--format=%H"),
             QStringLiteral("refs/stash"), QStringLiteral("--")},
            60);
    // In a repository without a stash the command fails, which simply means that there are no
    // entries.
    const QStringList entries = stashes.ok ? stashes.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The walk stops at the replay's base, which keeps the list short: the planned commits
        // with an action lie above that base. The loop index is the stash number, since the reflog
        // lists the newest entry first.
        QStringList reach{QStringLiteral("rev-list"), entries.at(i)};
        if (!replayBase.isEmpty())
            reach << QStringLiteral("^") + replayBase;
        const PublishingGitResult reached = git(reach, 300);
        const QStringList commits = reached.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry) {
            if (commits.contains(entry.key())) {
                result.oldHistoryRefs << QStringLiteral("stash@{%1}").arg(i);
                break;
            }
        }
    }
    if (!result.oldHistoryRefs.isEmpty())
        reportProgress(engineText("Local refs that still reach rewritten or dropped commits: %1").arg(result.oldHistoryRefs.join(QStringLiteral(", "))));
}

// Runs from the cheap questions to the thorough ones: has HEAD moved, are the old commits gone,
// does each action show, are the references in place, is the work tree clean. It sets
// result.newHead, which the later checks and the audit record use.
QString RewriteRun::validateRewrite() {
    const PublishingGitResult head = git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("HEAD")}, 30);
    if (!head.ok)
        return engineText("Could not validate the rewritten HEAD.");
    result.newHead = head.standardOutput.trimmed();
    if (result.newHead == job.originalHead)
        return engineText("Git completed without changing HEAD; the queued actions were not applied.");
    reportProgress(engineText("Validating that every reviewed commit was replaced or removed..."));
    for (auto entry = job.plan.cbegin(); entry != job.plan.cend(); ++entry) {
        // The exit code 0 means that the old commit is still an ancestor, 1 that it is not. Other
        // codes are errors and must not be read as "gone".
        const PublishingGitResult ancestor =
            git({QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), entry.key(), result.newHead}, 60);
        if (ancestor.exitCode == 0)
            return engineText("Validation failed: original commit %1 is still reachable from the rewritten branch.")
                .arg(shortCommitId(entry.key()));
        if (ancestor.exitCode != 1)
            return engineText("Could not validate replacement of commit %1: %2")
                .arg(shortCommitId(entry.key()), gitFailureText(ancestor));
    }
    const QString planProblem = validatePlanEntries();
    if (!planProblem.isEmpty())
        return planProblem;
    // The rewritten branch and the backup must be where the run put them; a ref that another
    // program moved meanwhile (a fetch updating a remote-tracking ref) is noted and left alone.
    QString refsFailure;
    const QMap<QString, QString> after = refMap(currentRefs(&refsFailure));
    if (!refsFailure.isEmpty())
        return engineText("Could not validate the references after the rewrite: %1").arg(refsFailure);
    const QString branchRef = QStringLiteral("refs/heads/") + job.branch;
    const QString backupRef = QStringLiteral("refs/heads/") + backupBranch;
    // A reference that was deleted reads as an empty text, differs from the expected id and fails
    // the check in the same way as one that was moved.
    if (after.value(branchRef) != result.newHead)
        return engineText("Validation failed: reference %1 changed during the rewrite.").arg(branchRef);
    if (after.value(backupRef) != job.originalHead)
        return engineText("Validation failed: reference %1 changed during the rewrite.").arg(backupRef);
    noteForeignRefMoves(after, {branchRef, backupRef});
    // Untracked files count here as well. The ignored files kept aside are still away at this
    // moment; rewrite puts them back after this check has passed.
    const PublishingGitResult clean =
        git({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("--untracked-files=all")}, 60);
    if (!clean.ok || !clean.standardOutput.trimmed().isEmpty())
        return engineText("The rewritten worktree did not finish cleanly.");
    return QString();
}

QString RewriteRun::writeAuditRecord() {
    const QString folder = QDir(job.gitDir).filePath(QStringLiteral("brantel"));
    // mkpath also succeeds for a folder that exists already, so repeated runs share it.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return engineText("Could not create the local rewrite-audit directory.");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    result.auditPath = QDir(folder).filePath(
        QStringLiteral("history-rewrite-%1.json").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    QJsonArray actions;
    // Walks from the end of the list, so the actions appear oldest first, in the order of the
    // replay.
    for (qsizetype i = job.commits.size() - 1; i >= 0; --i) {
        const ReviewedCommit& commit = job.commits.at(i);
        const auto entry = job.plan.constFind(commit.hash);
        if (entry == job.plan.constEnd() || isEmptyPlanEntry(*entry))
            continue;
        QJsonObject action;
        action.insert(QStringLiteral("commit"), commit.hash);
        action.insert(QStringLiteral("drop"), entry->drop);
        // What the new history shows, which validation compared with the plan.
        const QString carried = newMessages.value(commit.hash);
        // A message counts as changed only if the new commit was seen to carry the planned text.
        // Otherwise both fields are left out, so a reader has to treat a missing "message_changed"
        // as "not changed".
        if (!entry->message.isEmpty() && carried == entry->message + QLatin1Char('\n')) {
            action.insert(QStringLiteral("message_changed"), true);
            action.insert(QStringLiteral("new_subject"), commitSubject(carried));
        }
        action.insert(QStringLiteral("original_subject"), commit.subject);
        QJsonArray edits;
        // A replacement is described by its size and hashes. Somebody who has the content can
        // check it against the record, but cannot get it back from the record.
        for (auto edit = entry->fileEdits.cbegin(); edit != entry->fileEdits.cend(); ++edit) {
            const QByteArray bytes = edit->content.toUtf8();
            QJsonObject record;
            record.insert(QStringLiteral("original_sha256"), QString::fromLatin1(edit->originalSha256.toHex()));
            record.insert(QStringLiteral("path"), edit.key());
            record.insert(QStringLiteral("replacement_bytes"), static_cast<qint64>(bytes.size()));
            record.insert(QStringLiteral("replacement_sha256"), sha256Hex(bytes));
            edits.append(record);
        }
        action.insert(QStringLiteral("security_file_edits"), edits);
        actions.append(action);
    }
    QJsonObject audit;
    audit.insert(QStringLiteral("actions"), actions);
    if (!result.resolvedDeletions.isEmpty()) {
        QJsonArray resolvedDeletions;
        for (const ResolvedDeletion& deletion : std::as_const(result.resolvedDeletions))
            resolvedDeletions.append(QJsonObject{{QStringLiteral("commit"), deletion.commit}, {QStringLiteral("path"), deletion.path}});
        audit.insert(QStringLiteral("resolved_deletions"), resolvedDeletions);
    }
    audit.insert(QStringLiteral("backup_branch"), backupBranch);
    audit.insert(QStringLiteral("branch"), job.branch);
    audit.insert(QStringLiteral("completed_at_utc"), now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")));
    audit.insert(QStringLiteral("new_head"), result.newHead);
    if (!result.oldHistoryRefs.isEmpty())
        audit.insert(QStringLiteral("old_history_refs"), QJsonArray::fromStringList(result.oldHistoryRefs));
    audit.insert(QStringLiteral("original_head"), job.originalHead);
    audit.insert(QStringLiteral("remote_changed"), false);
    audit.insert(QStringLiteral("replacement_contents_included"), false);
    audit.insert(QStringLiteral("repository"), job.repositoryPath);
    audit.insert(QStringLiteral("schema"), QStringLiteral("brantel.history-rewrite-audit.v1"));
    QString error;
    // The file is readable by its owner alone, since it still holds commit subjects and paths. If
    // it cannot be written, the caller takes the whole rewrite back, so no finished rewrite lacks
    // its record.
    if (!writeFileAtomically(result.auditPath, QJsonDocument(audit).toJson(QJsonDocument::Indented), 0600, &error))
        return engineText("Could not write the local rewrite audit record.");
    return QString();
}

void RewriteRun::noteForeignRefMoves(const QMap<QString, QString>& after, const QSet<QString>& touched) {
    const QMap<QString, QString> before = refMap(refsBefore);
    // The names of both sides are joined, so references that were created or deleted meanwhile are
    // found as well as moved ones.
    QStringList names = before.keys() + after.keys();
    names.removeDuplicates();
    for (const QString& ref : std::as_const(names)) {
        // A missing reference reads as an empty text: one created during the run compares as empty
        // against its id and is noted as "none -> 1a2b...".
        if (touched.contains(ref) || after.value(ref) == before.value(ref))
            continue;
        const QString was = before.contains(ref) ? shortCommitId(before.value(ref)) : engineText("none");
        const QString now = after.contains(ref) ? shortCommitId(after.value(ref)) : engineText("none");
        const QString note =
            engineText("Note: %1 was changed by another program during the run (%2 -> %3); Brantel left it as it is.")
                .arg(ref, was, now);
        // The restore after a failed validation can come here a second time with the same moves;
        // each note is kept once.
        if (result.notes.contains(note))
            continue;
        result.notes << note;
        reportProgress(note);
    }
}

// Before anything is reset: a branch tip that moved goes onto a branch of its own, whether or
// not its commits are the rewrite's; commits only a detached HEAD holds that are not the
// rewrite's go onto another.
QString RewriteRun::keepCurrentTips(const RestoreInspection& inspection, const QString& restoreRef) {
    // The caller passes the name that was shown in the confirmed question, so the branch is called
    // what the user was told. Without a question a name is made from the current time.
    const QString name = restoreRef.isEmpty() ? makeRestoreRefName(QDateTime::currentDateTime()) : restoreRef;
    const QString later = engineText("Kept the commits made after the rewrite started (%1) on branch %2.");
    const QString own = engineText("Kept the branch's tip %1, which the rewrite wrote, on branch %2.");
    const QString unknown = engineText("Kept the branch's tip %1 on branch %2.");
    // The first row is for a branch tip that is no longer the original one, the second for foreign
    // commits on a detached HEAD, which gets the suffix "-detached". The sentence depends on what
    // is known: comparison failed, only the rewrite's own commits, or later work.
    const struct {
        bool needed;
        QString ref;
        QString tip;
        QString line;
    } keeps[] = {{!inspection.branchTip.isEmpty() && inspection.branchTip != job.originalHead, name, inspection.branchTip,
                  !inspection.ok ? unknown : inspection.branchCommits.isEmpty() ? own : later},
                 {!inspection.detachedCommits.isEmpty(), name + QStringLiteral("-detached"), inspection.head, later}};
    for (const auto& keep : keeps) {
        if (!keep.needed)
            continue;
        // Without --force git declines a name that is already taken, so an existing branch is not
        // moved. The failure ends the restore before anything is reset.
        const PublishingGitResult kept = git({QStringLiteral("branch"), keep.ref, keep.tip}, 60);
        if (!kept.ok)
            return engineText("could not keep the later commits at %1 on branch %2: %3")
                .arg(shortCommitId(keep.tip), keep.ref, gitFailureText(kept));
        const QString line = keep.line.arg(shortCommitId(keep.tip), keep.ref);
        result.notes << line;
        reportProgress(line);
    }
    return QString();
}

// The changed files the restore will replace (those the confirmed question named, or all of
// them when the repository could not be compared) go into a safety snapshot before the first
// reset; the finish text names it.
QString RewriteRun::keepChangedFiles(const RestoreInspection& inspection) {
    // A successful comparison without changed files needs no snapshot. After a failed comparison
    // the list is empty too, but for want of knowledge, so a snapshot of the work tree and the
    // index is taken all the same.
    if (inspection.ok && inspection.changedFiles.isEmpty())
        return QString();
    git::SafetySnapshotRequest request =
        safetySnapshotRequest(engineText("Restore of the history rewrite of %1").arg(job.branch).toStdString());
    // The paths are named one by one, because a changed file may be untracked in the state the
    // rewrite left behind and must get into the snapshot even then.
    for (const QString& path : inspection.changedFiles)
        request.untrackedPaths.push_back(path.toStdString());
    const git::SafetySnapshot taken = git::takeSafetySnapshot(QFile::encodeName(job.repositoryPath).toStdString(), request);
    if (!taken.ok)
        return engineText("no safety snapshot of the changed files could be kept (%1)").arg(QString::fromStdString(taken.error));
    result.safetySnapshot = QString::fromStdString(taken.refName);
    const QString line = inspection.changedFiles.isEmpty()
                             ? engineText("Kept the work tree and the index as they were in the safety snapshot %1; \"git stash "
                                          "apply --index %1\" brings them back.")
                                   .arg(result.safetySnapshot)
                             : engineText("Kept the changed files (%1) in the safety snapshot %2; \"git stash apply --index %2\" "
                                          "brings them back.")
                                   .arg(inspection.changedFiles.join(QStringLiteral(", ")), result.safetySnapshot);
    result.notes << line;
    reportProgress(line);
    return QString();
}

// Puts the branch back to its original tip. A null inspection means that the run itself failed and
// nobody has been asked; a given one comes from restoreFromJournal, which has already settled the
// question. The order is fixed: inspect, keep tips and files, end the rebase, reset, put ignored
// files back, verify, remove the journal.
RewriteResult RewriteRun::abortAndRestoreRewrite(const QString& reason, const RestoreInspection* inspected,
                                                 const QString& restoreRef) {
    reportProgress(engineText("Stopping rewrite: %1").arg(reason));
    QStringList problems;
    const QString journalFile = QDir::toNativeSeparators(rewriteJournalPath(job.gitDir));
    // Declared outside the block because the pointer inspected may be set to it and is used until
    // the files have been kept.
    RestoreInspection now;
    if (!inspected) {
        // The run's own failure, with no one to ask yet: work done in the repository while it ran
        // (a tracked file edited, a file made where a commit puts one) is left as it is, and the
        // question comes with the outcome.
        RewriteJournal record = journalRecord;
        record.branch = job.branch;
        record.originalHead = job.originalHead;
        record.gitDir = job.gitDir;
        record.repository = job.repositoryPath;
        record.recordsOwnCommits = true;
        // The log of the recording hook tells the rewrite's commits from those somebody else made
        // meanwhile. Without it all the new commits would look alike to the inspection.
        record.ownCommits = readOwnCommitsLog(job.gitDir);
        now = inspectInterruptedRewrite(inspectionGit(), record, true);
        inspected = &now;
        // Returns before any reset if files would be lost. The fingerprint and the branch name in
        // the result have to come back in a RestoreConfirmation, which restoreFromJournal compares
        // with the state it finds then.
        if (now.ok && !now.changedFiles.isEmpty()) {
            result.ok = false;
            result.needsConfirmation = true;
            result.inspectedState = now.fingerprint;
            result.restoreRef = makeRestoreRefName(QDateTime::currentDateTime());
            result.confirmationText = restoreLossText(now, record, result.restoreRef, reason);
            result.error = reason + engineText("\n\nNothing was reset: putting %1 back would take away changes made while "
                                               "the rewrite ran (%2). The record of the rewrite stays at %3 and keeps the "
                                               "review blocked until Stop and Restore runs.")
                                        .arg(job.branch, now.changedFiles.join(QStringLiteral(", ")), journalFile);
            reportProgress(engineText("Nothing was reset: files changed while the rewrite ran would be lost: %1.")
                               .arg(now.changedFiles.join(QStringLiteral(", "))));
            return result;
        }
    }
    // Everything that the reset would make hard to find is given a name first. The files are tried
    // only after the tips were kept; if either fails, the method returns and the repository stays
    // as it was found.
    QString keepFailure = keepCurrentTips(*inspected, restoreRef);
    if (!keepFailure.isEmpty() && !inspected->ok)
        keepFailure = engineText("could not compare the repository with the start of the rewrite (%1), and %2")
                          .arg(inspected->error, keepFailure);
    if (keepFailure.isEmpty())
        keepFailure = keepChangedFiles(*inspected);
    if (!keepFailure.isEmpty()) {
        result.ok = false;
        result.error = reason + engineText("\n\nAutomatic restoration was not carried out: %1. Nothing was reset. The "
                                           "original tip is retained at %2. The record of the rewrite stays at %3 and keeps "
                                           "the review blocked: inspect the repository, then use Stop and Restore, or delete "
                                           "that file once the repository is as it should be.")
                                    .arg(keepFailure, backupBranch, journalFile);
        recordRestoreFailure(keepFailure);
        return result;
    }
    if (isRebaseInProgress(job.gitDir)) {
        // If the abort fails, --quit drops git's record of the rebase without touching HEAD or the
        // files. The checkout and reset that follow then bring the branch back on their own, so a
        // failed abort alone is logged but is not counted as a problem.
        const PublishingGitResult abort = git({QStringLiteral("rebase"), QStringLiteral("--abort")}, 120);
        if (!abort.ok) {
            result.log << engineText("git rebase --abort reported: %1").arg(rewriteFailureText(abort));
            const PublishingGitResult quit = git({QStringLiteral("rebase"), QStringLiteral("--quit")}, 120);
            if (!quit.ok)
                problems << engineText("could not clear the rebase state: %1").arg(rewriteFailureText(quit));
        }
    }
    const QStringList onBranch{QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("--short"),
                               QStringLiteral("HEAD")};
    const PublishingGitResult current = git(onBranch, 30);
    // The branch must be checked out before the reset, because "reset --hard" moves whatever HEAD
    // names. During a rebase HEAD is detached, and the reset would then leave the branch where it
    // is.
    if (!current.ok || current.standardOutput.trimmed() != job.branch) {
        const PublishingGitResult checkout =
            git({QStringLiteral("checkout"), QStringLiteral("--force"), job.branch, QStringLiteral("--")}, 120);
        if (!checkout.ok)
            problems << engineText("could not restore branch %1: %2").arg(job.branch, rewriteFailureText(checkout));
    }
    const PublishingGitResult reset =
        git({QStringLiteral("reset"), QStringLiteral("--hard"), job.originalHead, QStringLiteral("--")}, 120);
    if (!reset.ok)
        problems << engineText("could not reset to original HEAD %1: %2").arg(shortCommitId(job.originalHead), rewriteFailureText(reset));
    // Ignored files kept aside for the replay go back once the original tree is in place.
    QStringList putBack;
    problems << putBackKeptIgnoredFiles(job.repositoryPath, job.gitDir, &putBack, replayWrites());

    // The state is read back from git and not inferred from the commands above, whose exit codes
    // do not show what another program did in between.
    const PublishingGitResult branch = git(onBranch, 30);
    const PublishingGitResult head = git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("HEAD")}, 30);
    // Tracked state only: an untracked file the user made meanwhile is theirs, stays, and is no
    // reason to keep the review blocked (one in the restore's way was asked about before).
    const PublishingGitResult status = git({QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                                            QStringLiteral("--untracked-files=no")},
                                           60);
    if (!branch.ok || branch.standardOutput.trimmed() != job.branch)
        problems << engineText("the checked-out branch could not be verified");
    if (!head.ok || head.standardOutput.trimmed() != job.originalHead)
        problems << engineText("the original HEAD could not be verified");
    if (!status.ok)
        problems << engineText("the restored worktree is not clean");
    else if (!status.standardOutput.isEmpty())
        problems << engineText("the restored worktree is not clean: %1").arg(porcelainPaths(status.standardOutput).join(QStringLiteral(", ")));
    if (isRebaseInProgress(job.gitDir))
        problems << engineText("Git still reports an active rebase");
    // The refs the run itself touches are verified; any other that moved was moved by another
    // program (a fetch, an editor) and stays as it is.
    QString refsFailure;
    const QMap<QString, QString> after = refMap(currentRefs(&refsFailure));
    const QString branchRef = QStringLiteral("refs/heads/") + job.branch;
    const QString backupRef = QStringLiteral("refs/heads/") + backupBranch;
    if (!refsFailure.isEmpty())
        problems << engineText("the references could not be listed: %1").arg(refsFailure);
    else if (!result.backupBranch.isEmpty() && after.value(backupRef) != job.originalHead)
        problems << engineText("the backup branch %1 no longer points at the original HEAD").arg(backupBranch);
    // Skipped when the references could not be listed, since an empty list would make all of them
    // look deleted.
    if (refsFailure.isEmpty() && !refsBefore.isEmpty()) {
        QSet<QString> touched{branchRef, backupRef};
        // Branches this restore made are no foreign moves. The test is for the beginning of the
        // name, so "<name>-detached" is covered together with "<name>".
        for (const QString& ref : after.keys())
            if (ref.startsWith(QStringLiteral("refs/heads/") + (restoreRef.isEmpty() ? QStringLiteral("brantel/history-restore-")
                                                                                     : restoreRef)))
                touched.insert(ref);
        // The restore's own safety snapshot, and the oldest ones that taking it pruned.
        if (!result.safetySnapshot.isEmpty()) {
            touched.insert(result.safetySnapshot);
            const QString snapshots = QString::fromLatin1(git::safetySnapshotPrefix);
            for (const QString& ref : refMap(refsBefore).keys())
                if (ref.startsWith(snapshots) && !after.contains(ref))
                    touched.insert(ref);
        }
        noteForeignRefMoves(after, touched);
    }
    result.ok = false;
    // One unsolved point is enough to withhold the verdict. Only the verified case sets
    // restoreVerified and removes the journal; in the other the journal stays and keeps blocking
    // further rewrites.
    if (problems.isEmpty()) {
        reportProgress(engineText("Verified restoration of branch %1 at %2. Backup remains at %3.")
                           .arg(job.branch, shortCommitId(job.originalHead), backupBranch));
        result.error = reason;
        if (!putBack.isEmpty())
            result.error += engineText("\n\nThe ignored files kept aside during the rewrite are back in the work tree: %1.")
                                .arg(putBack.join(QStringLiteral(", ")));
        result.restoreVerified = true;
        QString journalRemoval;
        if (!removeRewriteJournal(job.gitDir, &journalRemoval))
            result.log << engineText("Could not remove the rewrite journal %1: %2").arg(journalFile, journalRemoval);
    } else {
        // One cause can turn up in several checks with the same text, so repeats are taken out
        // before the message is put together.
        problems.removeDuplicates();
        result.error = reason + engineText("\n\nAutomatic restoration could not be fully verified: %1. Do not continue work "
                                           "in this repository until it is inspected. The original tip is retained at %2.")
                                    .arg(problems.join(QStringLiteral("; ")), backupBranch) +
                       engineText(" The record of the rewrite stays at %1 and keeps the review blocked: when the "
                                  "repository is as it should be, delete that file to end the block; Stop and Restore "
                                  "compares the repository with it again and asks before it changes anything.")
                           .arg(journalFile);
        recordRestoreFailure(problems.join(QStringLiteral("; ")));
    }
    return result;
}

// Reads the journal from disk again and adds the problem to it, so the record keeps the failures
// of earlier attempts. A later restore asks before it acts as soon as this list is not empty.
// Without a readable journal there is nothing to add to, and the call does nothing.
void RewriteRun::recordRestoreFailure(const QString& problems) {
    QString damage;
    std::optional<RewriteJournal> journal = readRewriteJournal(job.gitDir, &damage);
    if (!journal)
        return;
    journal->restoreFailures << problems;
    QString error;
    if (!writeRewriteJournal(*journal, &error))
        result.log << engineText("Could not update the rewrite journal %1: %2")
                          .arg(QDir::toNativeSeparators(rewriteJournalPath(job.gitDir)), error);
}

RewriteResult RewriteRun::restoreFromJournal(const RewriteJournal& journal, const RestoreConfirmation& confirmation) {
    // No recording hook this time: the log must go on naming just the commits of the interrupted
    // rewrite, as the inspection below depends on it.
    if (!prepareTemporaryFolder(false))
        return fail(engineText("Could not create a temporary sequence-editor directory."));
    // The references from the journal stand for the state before the first change; those of today
    // may already include the rewrite's work.
    refsBefore = journal.refs;
    journalRecord = journal;
    const PublishingGitResult backup = git({QStringLiteral("show-ref"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                                            QStringLiteral("refs/heads/") + backupBranch},
                                           30);
    // A missing backup branch does not prevent the restore, which resets to the original id from
    // the journal. The field just stays empty, and the later check of that branch is left out.
    if (backup.exitCode == 0)
        result.backupBranch = backupBranch;
    // Before anything changes: what has happened since the rewrite stopped.
    const RestoreInspection inspection = inspectInterruptedRewrite(inspectionGit(), journal, true);
    if (!inspection.ok)
        return fail(engineText("Stop and Restore could not compare the repository with the record of the rewrite (%1): %2. "
                               "Nothing was changed.")
                        .arg(QDir::toNativeSeparators(rewriteJournalPath(job.gitDir)), inspection.error));
    // Consent is tied to the state that was shown. The first call carries no fingerprint and
    // returns the question; a second call with the same fingerprint goes ahead. If the repository
    // changed in between, the fingerprints differ and the question is asked anew. Earlier failed
    // restores lead to the question even when no work would be lost.
    if ((inspection.wouldLoseWork() || !journal.restoreFailures.isEmpty()) &&
        confirmation.inspectedState != inspection.fingerprint) {
        result.needsConfirmation = true;
        result.inspectedState = inspection.fingerprint;
        // A name offered in an earlier question is kept, so the branch does not get a different
        // name when the question is repeated.
        result.restoreRef = confirmation.restoreRef.isEmpty() ? makeRestoreRefName(QDateTime::currentDateTime())
                                                              : confirmation.restoreRef;
        result.confirmationText = restoreLossText(inspection, journal, result.restoreRef);
        if (!confirmation.inspectedState.isEmpty())
            result.confirmationText = engineText("The repository changed again since you were asked.\n\n") + result.confirmationText;
        result.error = engineText("Stop and Restore would take away later work; nothing was changed.");
        return result;
    }
    result.repositoryChanged = true;
    return abortAndRestoreRewrite(engineText("Restoring the interrupted history rewrite of %1 (backup %2).")
                                      .arg(journal.branch, backupBranch),
                                  &inspection, confirmation.restoreRef);
}

} // namespace

RewriteResult runHistoryRewrite(const RewriteJob& job, const QString& backupBranch, const RewriteProgress& progress) {
    // The run lives on this stack and ends with the call, which returns only after the rewrite or
    // its restore is over. Git commands with limits of up to an hour run in between, so a caller
    // with a window needs a thread of its own for it.
    RewriteRun run(job, backupBranch, progress);
    return run.rewrite();
}

RewriteResult restoreInterruptedRewrite(const QString& gitExecutable, const QString& repositoryPath,
                                        const RewriteJournal& journal, const RewriteProgress& progress,
                                        const RestoreConfirmation& confirmation) {
    // The plan and the commit list stay empty, since the restore does not read them: the branch,
    // the original tip and the git folder from the journal are enough.
    RewriteJob job;
    job.repositoryPath = repositoryPath;
    job.gitExecutable = gitExecutable;
    job.branch = journal.branch;
    job.originalHead = journal.originalHead;
    job.gitDir = journal.gitDir;
    RewriteRun run(job, journal.backupBranch, progress);
    return run.restoreFromJournal(journal, confirmation);
}

// Git keeps a running rebase in one of two folders: "rebase-merge" for the interactive kind,
// "rebase-apply" for the patch-based one. An empty path answers no, because QDir would take it for
// the current folder.
bool isRebaseInProgress(const QString& gitDir) {
    const QDir dir(gitDir);
    return !gitDir.isEmpty() && (QFileInfo::exists(dir.filePath(QStringLiteral("rebase-merge"))) ||
                                 QFileInfo::exists(dir.filePath(QStringLiteral("rebase-apply"))));
}

// Judges the text of the path alone and does not look at the disk; links are the concern of
// applyFileEdit.
bool isSafeSecurityEditPath(const QString& path) {
    if (path.trimmed().isEmpty() || path.contains(QChar(0)))
        return false;
    // Cleaning comes first, so that detours are judged by where they lead: "a/../b" becomes "b"
    // and passes, while "src/../../x" becomes "../x" and is refused.
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (QDir::isAbsolutePath(cleaned) || cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return false;
    // A ".git" part is refused at any depth and in any case of letters, so both ".GIT/config" and
    // "lib/.git/hooks" fail. A name such as ".gitignore" is a different part and passes.
    for (const QString& part : cleaned.split(QLatin1Char('/')))
        if (part.compare(QLatin1String(".git"), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// The helper is expected in the program's own folder and is not searched for along PATH, where
// another program of the same name could be found.
QString rebaseTodoHelperPath() {
    return QDir(programFolder()).filePath(QStringLiteral("brantel-rebase-todo"));
}

// The settings are passed with -c, so they outrank the user's and the repository's configuration
// for that one command and are stored nowhere. Without them a user's autoSquash could reorder
// commits, updateRefs could move other branches, and autoStash could put work aside unseen. The
// folder given is the run's hooks folder, which in a rewrite holds the recording hook.
QStringList rewriteGitOptions(const QString& emptyHooksFolder) {
    QStringList options;
    for (const QString& setting :
         {QStringLiteral("core.logAllRefUpdates=true"), QStringLiteral("gc.auto=0"), QStringLiteral("maintenance.auto=false"),
          QStringLiteral("rebase.updateRefs=false"), QStringLiteral("rebase.autoSquash=false"),
          QStringLiteral("rebase.autoStash=false"), QStringLiteral("commit.gpgSign=false"),
          QStringLiteral("core.hooksPath=") + emptyHooksFolder,
          // A format such as %B would let a message write instructions (an exec line) into the
          // list; another comment character would turn the helper's edit lines into comments.
          QStringLiteral("rebase.instructionFormat=%s"), QStringLiteral("core.commentChar=#"),
          QStringLiteral("commit.cleanup=verbatim"),
          // Validation reads messages back as UTF-8.
          QStringLiteral("i18n.logOutputEncoding=UTF-8")})
        options << QStringLiteral("-c") << setting;
    return options;
}

} // namespace brantel::publish
