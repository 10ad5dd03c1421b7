/*
 * Works out what putting a half-rewritten branch back at its original commit would destroy, and
 * words that as a question for the user. The inspection reads refs, index and work tree through
 * the git callable it is given, then sets aside what the journal accounts for or what other
 * commits still hold. What is left goes into the commit and file lists of the result, from which
 * the text function builds its sections. A fingerprint of the observed state goes with the result,
 * so that two inspections can be compared. A git command whose failure would leave the lists
 * incomplete ends the inspection with an error instead of a shorter list.
 */
#include "InterruptedRewriteInspection.h"

#include "HistoryLog.h"
#include "HistoryRewriteEngine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>

namespace brantel::publish {
namespace {

// The first argument is the translation context: the strings here are looked up under the dialog's
// name, so changing it detaches them from their translations.
QString inspectionText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

// Git writes this id in raw diff output for a side that has no blob, such as the new side of a
// deletion.
const QString kZeroId = QString(40, QLatin1Char('0'));

// Splits the output of git commands run with -z, where paths arrive unquoted and may contain
// spaces or newlines. The empty piece after the final NUL is dropped.
QStringList nulFields(const QString& output) {
    return output.split(QChar(0), Qt::SkipEmptyParts);
}

// Peels the name to a commit, so an annotated tag gives the commit it points to. An empty result
// means that no commit was found, as with a deleted branch or an unborn HEAD; callers test for
// that and do not treat it as an error.
QString resolve(const RestoreGit& git, const QString& name) {
    const PublishingGitResult id =
        git({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"), name + QStringLiteral("^{commit}")},
            30, QByteArray());
    return id.ok ? id.standardOutput.trimmed() : QString();
}

// Commits reachable from `tip` and from nothing in `excluded`, newest first, at most 21.
QStringList commitsOnlyIn(const RestoreGit& git, const QString& tip, const QStringList& excluded, QString* error) {
    // Revisions go through standard input because the exclusions grow with the number of refs and
    // could exceed the length limit of a command line. A leading ^ excludes a commit and
    // everything reachable from it.
    QByteArray input = tip.toLatin1() + '\n';
    for (const QString& id : excluded)
        input += '^' + id.toLatin1() + '\n';
    // One more than the 20 lines that the question shows, so a 21st entry is enough to tell that
    // the list goes on.
    const PublishingGitResult log = git({QStringLiteral("log"), QStringLiteral("--max-count=21"), QStringLiteral("--format=%H %s"),
                                         QStringLiteral("--stdin"), QStringLiteral("--")},
                                        120, input);
    if (!log.ok) {
        *error = gitFailureText(log);
        // The empty list alone would read as "nothing to lose"; callers have to look at the error
        // text to tell the two apart.
        return {};
    }
    QStringList commits;
    // The first 40 characters are the full id and the rest starts with the space before the
    // subject, so joining the shortened id to mid(40) needs no separator.
    for (const QString& line : log.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        commits << shortCommitId(line.left(40)) + line.mid(40);
    return commits;
}

} // namespace

// Runs in a fixed order: refs first, then the set of commits that survive, then files, since the
// file check searches the history of that same set. With checkFiles false the index and work tree
// are not looked at, so an empty changedFiles then says nothing about them.
RestoreInspection inspectInterruptedRewrite(const RestoreGit& git, const RewriteJournal& journal, bool checkFiles) {
    RestoreInspection inspection;
    QString error;
    // Leaves through here keep whatever was gathered so far but never reach the line that sets ok,
    // so callers must check ok before reading the lists.
    auto failed = [&](const QString& what) {
        inspection.error = what;
        return inspection;
    };
    const QString branchRef = QStringLiteral("refs/heads/") + journal.branch;
    inspection.branchTip = resolve(git, branchRef);
    inspection.head = resolve(git, QStringLiteral("HEAD"));
    // symbolic-ref fails on a detached HEAD, which is the normal state in the middle of a rebase.
    // Failure therefore counts as "not on the branch" and does not stop the inspection.
    const PublishingGitResult headRef = git({QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("HEAD")}, 30, QByteArray());
    inspection.headOnBranch = headRef.ok && headRef.standardOutput.trimmed() == branchRef;

    // The rewrite's own states by their ids, as its hook recorded them: a commit the user made
    // afterwards, an amend or a rebase of their own included, is never taken for one.
    inspection.ownCommits.insert(journal.originalHead);
    for (const QString& id : journal.ownCommits)
        inspection.ownCommits.insert(id);

    // What keeps a commit after the restore: every other ref, the original tip, the rewrite's own.
    const PublishingGitResult refs =
        git({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname) %(objectname)")}, 60, QByteArray());
    if (!refs.ok)
        return failed(inspectionText("the references could not be listed: %1").arg(gitFailureText(refs)));
    // The branch's own ref is left out below: it is the one the restore moves, and keeping it here
    // would exclude its new commits from the list and hide the loss.
    QStringList kept(inspection.ownCommits.cbegin(), inspection.ownCommits.cend());
    for (const QString& line : refs.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char(' '), 0, -2) != branchRef)
            kept << line.section(QLatin1Char(' '), -1);
    // The ids come partly from a QSet, whose iteration order is not stable; sorting gives git the
    // same arguments for the same state.
    kept.removeDuplicates();
    kept.sort();
    // A tip that the rewrite itself produced, or the original head, has nothing of the user's on
    // top, so no log is needed.
    if (!inspection.branchTip.isEmpty() && !inspection.ownCommits.contains(inspection.branchTip)) {
        inspection.branchCommits = commitsOnlyIn(git, inspection.branchTip, kept, &error);
        if (!error.isEmpty())
            return failed(inspectionText("the commits of %1 could not be listed: %2").arg(journal.branch, error));
    }
    // Also reached when HEAD is on some other branch; that branch's ref is in kept, so its commits
    // are excluded and the list stays empty.
    if (!inspection.headOnBranch && !inspection.head.isEmpty() && !inspection.ownCommits.contains(inspection.head)) {
        // Adding the branch tip keeps a commit reachable from both places from being listed twice.
        QStringList beyondBranch = kept;
        if (!inspection.branchTip.isEmpty())
            beyondBranch << inspection.branchTip;
        inspection.detachedCommits = commitsOnlyIn(git, inspection.head, beyondBranch, &error);
        if (!error.isEmpty())
            return failed(inspectionText("the commits of the detached HEAD could not be listed: %1").arg(error));
    }

    QStringList candidates; // "<path>\t<blob>"; the blob empty when it cannot be read
    if (checkFiles && !inspection.head.isEmpty()) {
        // Conflicted paths of the rewrite's own replay are git's; any other conflict is the user's.
        const PublishingGitResult unmerged = git({QStringLiteral("ls-files"), QStringLiteral("-u"), QStringLiteral("-z")}, 60, QByteArray());
        if (!unmerged.ok)
            return failed(inspectionText("the index could not be read: %1").arg(gitFailureText(unmerged)));
        // A path with conflicts has up to three index entries, one per stage; the set reduces them
        // to one. These paths are also skipped in the two comparisons below, so only this block
        // decides about them.
        QSet<QString> conflicted;
        for (const QString& entry : nulFields(unmerged.standardOutput))
            conflicted.insert(entry.section(QLatin1Char('\t'), 1));
        const bool ownConflicts = isRebaseInProgress(journal.gitDir);
        for (const QString& path : std::as_const(conflicted))
            if (!ownConflicts)
                candidates << path + QLatin1Char('\t');

        const PublishingGitResult staged = git({QStringLiteral("diff-index"), QStringLiteral("--cached"), QStringLiteral("--raw"),
                                                QStringLiteral("-z"), QStringLiteral("--no-renames"), QStringLiteral("HEAD"),
                                                QStringLiteral("--")},
                                               120, QByteArray());
        if (!staged.ok)
            return failed(inspectionText("the index could not be compared with HEAD: %1").arg(gitFailureText(staged)));
        const QStringList stagedFields = nulFields(staged.standardOutput);
        // With -z the fields alternate between metadata and path, and --no-renames guarantees one
        // path per record, which the step of two relies on. The metadata ":100644 100644 <old>
        // <new> M" splits so that meta[3] is the staged blob. A zero id there is a staged
        // deletion, which holds no content to lose.
        for (qsizetype i = 0; i + 1 < stagedFields.size(); i += 2) {
            const QStringList meta = stagedFields[i].split(QLatin1Char(' '));
            const QString path = stagedFields[i + 1];
            if (meta.size() >= 4 && meta[3] != kZeroId && !conflicted.contains(path))
                candidates << path + QLatin1Char('\t') + meta[3];
        }

        // Only names are asked for, because git has no blob id for content that was not added yet;
        // the ids are computed further down. Deleted files are listed too and drop out at the
        // existence test.
        const PublishingGitResult modified =
            git({QStringLiteral("diff-files"), QStringLiteral("--name-only"), QStringLiteral("-z"), QStringLiteral("--")}, 120, QByteArray());
        if (!modified.ok)
            return failed(inspectionText("the work tree could not be compared with the index: %1").arg(gitFailureText(modified)));
        QStringList workTreePaths;
        for (const QString& path : nulFields(modified.standardOutput))
            if (!conflicted.contains(path))
                workTreePaths << path;
        // Files that the original tree tracks and the index does not: the reset writes over them.
        const PublishingGitResult original = git({QStringLiteral("ls-tree"), QStringLiteral("-r"), QStringLiteral("-z"),
                                                  QStringLiteral("--name-only"), journal.originalHead},
                                                 120, QByteArray());
        const PublishingGitResult indexed = git({QStringLiteral("ls-files"), QStringLiteral("-z")}, 120, QByteArray());
        if (!original.ok || !indexed.ok)
            return failed(inspectionText("the tracked files could not be listed: %1")
                              .arg(gitFailureText(original.ok ? indexed : original)));
        const QStringList indexList = nulFields(indexed.standardOutput);
        const QSet<QString> inIndex(indexList.cbegin(), indexList.cend());
        for (const QString& path : nulFields(original.standardOutput))
            if (!inIndex.contains(path))
                workTreePaths << path;
        const PublishingGitResult toplevel = git({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, 30, QByteArray());
        if (!toplevel.ok)
            return failed(inspectionText("the work tree could not be found: %1").arg(gitFailureText(toplevel)));
        const QDir root(toplevel.standardOutput.trimmed());
        QStringList present;
        // Symbolic links, directories and names with a newline cannot go through the hashing
        // below, which takes one path per line and reads file content. They get an empty blob and
        // are therefore always reported. The link test comes first because exists() follows links
        // and is false for a broken one.
        for (const QString& path : std::as_const(workTreePaths)) {
            const QFileInfo file(root.filePath(path));
            if (file.isSymLink() || (file.exists() && !file.isFile()) || path.contains(QLatin1Char('\n')))
                candidates << path + QLatin1Char('\t');
            else if (file.exists())
                present << path;
        }
        QStringList absolute;
        for (const QString& path : std::as_const(present))
            absolute << root.filePath(path);
        if (!present.isEmpty()) {
            const PublishingGitResult hashes = git({QStringLiteral("hash-object"), QStringLiteral("--stdin-paths")}, 300,
                                                   absolute.join(QLatin1Char('\n')).toUtf8() + '\n');
            if (!hashes.ok)
                return failed(inspectionText("the work-tree files could not be read: %1").arg(gitFailureText(hashes)));
            const QStringList ids = hashes.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // hash-object prints one id per input line in the same order, so index i pairs path
            // and id. value(i) gives an empty string if a line is missing, which makes the file
            // count as lost and not as known.
            for (qsizetype i = 0; i < present.size(); ++i)
                candidates << present[i] + QLatin1Char('\t') + ids.value(i);
        }
    }
    candidates.removeDuplicates();
    // Sorted because the list is hashed into the fingerprint, which must not depend on the order
    // in which the paths were found.
    candidates.sort();

    if (!candidates.isEmpty()) {
        // Content that some commit of the history, the rewrite's own commits included, or a
        // planned replacement holds is not lost by the restore.
        QSet<QString> known;
        for (const QString& line : journal.replacementBlobs)
            known.insert(line.section(QLatin1Char(' '), -1));
        QStringList paths;
        for (const QString& candidate : std::as_const(candidates))
            paths << candidate.section(QLatin1Char('\t'), 0, 0);
        paths.removeDuplicates();
        // Literal pathspecs keep a file name with * or [ from matching other files. -m makes merge
        // commits show their differences too, and --no-abbrev gives full ids, without which the
        // comparison with the candidates would fail.
        QStringList arguments{QStringLiteral("--literal-pathspecs"), QStringLiteral("log"), QStringLiteral("-m"),
                              QStringLiteral("--no-renames"), QStringLiteral("--format="), QStringLiteral("--raw"),
                              QStringLiteral("--no-abbrev"), QStringLiteral("-z")};
        arguments << kept << QStringLiteral("--") << paths;
        const PublishingGitResult history = git(arguments, 600, QByteArray());
        if (!history.ok)
            return failed(inspectionText("the history of the changed files could not be read: %1").arg(gitFailureText(history)));
        for (const QString& field : nulFields(history.standardOutput)) {
            const QStringList meta = field.trimmed().split(QLatin1Char(' '));
            // Path fields are skipped by the colon test. Of a record such as ":100644 100644 <old>
            // <new> M" both blobs count, since either side is content that a commit holds.
            if (meta.size() >= 4 && meta[0].startsWith(QLatin1Char(':'))) {
                known.insert(meta[2]);
                known.insert(meta[3]);
            }
        }
        for (const QString& candidate : std::as_const(candidates)) {
            const QString blob = candidate.section(QLatin1Char('\t'), 1);
            // The lookup is by content and not by path: a file whose blob was committed under
            // another of the listed paths is not reported. A file can be a candidate twice, staged
            // and in the work tree with different content, hence the removal of duplicates
            // afterwards.
            if (blob.isEmpty() || !known.contains(blob))
                inspection.changedFiles << candidate.section(QLatin1Char('\t'), 0, 0);
        }
        inspection.changedFiles.removeDuplicates();
    }

    // Covers all candidates with their blob ids, not just the reported files, so editing a listed
    // file again gives a different fingerprint even if the visible list stays the same.
    QCryptographicHash state(QCryptographicHash::Sha256);
    state.addData(QStringLiteral("%1 %2 %3\n").arg(inspection.branchTip, inspection.head).arg(inspection.headOnBranch).toUtf8());
    state.addData(candidates.join(QLatin1Char('\n')).toUtf8());
    inspection.fingerprint = QString::fromLatin1(state.result().toHex());
    inspection.ok = true;
    return inspection;
}

// Builds the question from the non-empty parts of the inspection. An empty failure means an
// interrupted rewrite is being restored; otherwise the text opens with the reason the running
// rewrite stopped.
QString restoreLossText(const RestoreInspection& inspection, const RewriteJournal& journal, const QString& restoreRef,
                        const QString& failure) {
    auto listed = [](const QStringList& lines) {
        // 20 lines are shown as they are; with 21 the first 20 appear, followed by the "and more"
        // line. The file list has no cap of its own, so this also bounds its length.
        const qsizetype shown = std::min<qsizetype>(lines.size(), 20);
        QString text;
        for (qsizetype i = 0; i < shown; ++i)
            text += QStringLiteral("  ") + lines[i] + QLatin1Char('\n');
        if (lines.size() > shown)
            text += inspectionText("  ... and more\n");
        return text;
    };
    QString text = failure.isEmpty()
                       ? inspectionText("Stop and Restore would take away work done since the rewrite of %1 was interrupted.\n\n")
                             .arg(journal.branch)
                       : inspectionText("The history rewrite of %1 stopped: %2\n\nNothing was reset yet: putting %1 back would "
                                        "take away work done while the rewrite ran.\n\n")
                             .arg(journal.branch, failure);
    // Names and lists go into one arg() call, which replaces all markers in a single pass, so a
    // commit subject containing "%2" is left as it is.
    if (!inspection.branchCommits.isEmpty())
        text += inspectionText("Commits on %1 that are not part of the rewrite; the restore takes them off the branch and "
                               "keeps them on branch %2:\n%3\n")
                    .arg(journal.branch, restoreRef, listed(inspection.branchCommits));
    if (!inspection.detachedCommits.isEmpty())
        text += inspectionText("Commits on the detached HEAD that are not part of the rewrite; the restore keeps them on "
                               "branch %1:\n%2\n")
                    .arg(restoreRef + QStringLiteral("-detached"), listed(inspection.detachedCommits));
    if (!inspection.changedFiles.isEmpty())
        text += inspectionText("Changes to tracked files that would be lost (no commit holds them):\n%1\n")
                    .arg(listed(inspection.changedFiles));
    // Printed whether or not there is anything to lose, so these entries alone can be the reason
    // for the question.
    for (const QString& failure : journal.restoreFailures)
        text += inspectionText("An earlier Stop and Restore could not be verified: %1\n\n").arg(failure);
    text += inspectionText("Put %1 back at %2 anyway? ").arg(journal.branch, shortCommitId(journal.originalHead));
    if (!inspection.changedFiles.isEmpty())
        text += inspectionText("The changed files are kept in a safety snapshot first. ");
    text += inspectionText("To keep the changes in place, cancel, commit or copy them elsewhere, and use Stop and Restore "
                           "again.");
    return text;
}

// The time is written with digits and a hyphen only, because a colon is not allowed in a ref name.
// The detached commits use this name plus "-detached", a sibling and not a child, since git cannot
// hold both a branch "a" and a branch "a/b".
QString makeRestoreRefName(const QDateTime& now) {
    return QStringLiteral("brantel/history-restore-%1").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace brantel::publish
