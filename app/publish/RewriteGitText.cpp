/*
 * Reads the output of a failed git command line by line and condenses it to one sentence for the
 * user. Each line is either sorted into a known situation, added to the file list opened by the
 * line before it, dropped as progress or advice, or kept as a remainder. The message is then put
 * together from the most specific findings: the commit that failed, the situations with their
 * files, the remaining lines, and last the runner's text or the bare exit code.
 */
#include "RewriteGitText.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace brantel::publish {
namespace {

// Free functions have no tr() of their own, so the translation context is named here.
QString gitText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

// Keeps a message readable when many files are involved: 25 paths give the first 20 names and "
// and 5 more".
QString named(const QStringList& paths) {
    constexpr qsizetype kNamed = 20;
    QString text = QStringList(paths.mid(0, kNamed)).join(QStringLiteral(", "));
    if (paths.size() > kNamed)
        text += gitText(" and %1 more").arg(paths.size() - kNamed);
    return text;
}

// Lines that only show progress or tell someone at a terminal what to type next.
bool isProgressOrAdvice(const QString& line) {
    // The leading ^ covers the whole group, so a line is dropped only for how it begins; a file
    // name or commit subject that holds one of these words further on does not hide its line.
    static const QRegularExpression noise(QStringLiteral(
        "^(hint:|Rebasing \\(\\d+/\\d+\\)|Auto-merging |Stopped at |Successfully rebased|Executing: |"
        "You can amend the commit now|Once you are satisfied with your changes|Resolve all conflicts manually|"
        "You can instead skip this commit|To abort and get back to the state|Or you can abort the rebase|"
        "When you have resolved this problem|It has been rescheduled|Could not execute the todo command|"
        "Please (move or remove|commit your changes|commit or stash|fix this|resolve|edit)|"
        "You must edit all merge conflicts|mark them as resolved|Aborting$|"
        "(error: |fatal: )?Exiting because of an unresolved conflict|\\s*git (rebase|commit|add|rm|stash|merge|reset|checkout) )"));
    return noise.match(line).hasMatch();
}

} // namespace

QString rewriteFailureText(const PublishingGitResult& result, const QStringList& changedPaths) {
    // Progress is drawn with carriage returns and terminal controls on one line.
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    static const QRegularExpression control(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]"));
    QStringList lines;
    // Standard error comes first, so its lines win where only the first match is kept. The line
    // feed put between the two streams keeps the last line of one from running into the first of
    // the other.
    for (QString line : (result.standardError + QLatin1Char('\n') + result.standardOutput).split(lineBreak)) {
        // Colour and erase sequences are removed before any matching, because most patterns below
        // are anchored to the start of the line.
        line.remove(control);
        if (!line.trimmed().isEmpty())
            lines << line;
    }

    static const QRegularExpression untrackedInTheWay(
        QStringLiteral("untracked working tree files would be (overwritten|removed) by"));
    static const QRegularExpression changesInTheWay(QStringLiteral("Your local changes to the following files would be overwritten"));
    static const QRegularExpression unstaged(QStringLiteral(
        "You must edit all merge conflicts|You have unstaged changes|Your index contains uncommitted changes|"
        "Committing is not possible because you have unmerged files"));
    // Group 2 holds the file of a plain merge conflict and group 3 the whole text of any other
    // kind. "CONFLICT (content): Merge conflict in a.txt" gives "a.txt" in group 2, while
    // "CONFLICT (modify/delete): a.txt deleted in ..." fills group 3.
    static const QRegularExpression conflict(QStringLiteral("^CONFLICT \\(([^)]*)\\): (?:Merge conflict in (.+)|(.+))$"));
    static const QRegularExpression needsMerge(QStringLiteral("^(.+): needs merge$"));
    // Matches "error: could not apply 1a2b3c4... Fix typo" with the id in group 1 and the subject,
    // which may be empty, in group 2.
    static const QRegularExpression notApplied(QStringLiteral("^(?:error: )?[Cc]ould not apply ([0-9a-f]{4,})\\.\\.\\.\\s*(.*)$"));
    static const QRegularExpression prefix(QStringLiteral("^(error|fatal|warning): "));

    QString replayed;
    QStringList untracked;
    QStringList removed;
    QStringList changed;
    QStringList conflicted;
    QStringList otherConflicts;
    bool workTreeChanges = false;
    QStringList rest;
    QStringList* list = nullptr; // the file list that tab-indented lines belong to
    for (const QString& line : std::as_const(lines)) {
        // Git prints the affected files below its message, one to a line after a tab. They belong
        // to the list chosen by the last heading; without one, the line goes through the checks
        // below like any other.
        if (line.startsWith(QLatin1Char('\t')) && list) {
            list->append(line.trimmed());
            continue;
        }
        // Any line without a tab ends the current list, so later indented text is not taken for a
        // file name.
        list = nullptr;
        if (const QRegularExpressionMatch match = untrackedInTheWay.match(line); match.hasMatch()) {
            list = match.captured(1) == QLatin1String("removed") ? &removed : &untracked;
        } else if (changesInTheWay.match(line).hasMatch()) {
            list = &changed;
        } else if (unstaged.match(line).hasMatch()) {
            workTreeChanges = true;
        } else if (const QRegularExpressionMatch match = conflict.match(line); match.hasMatch()) {
            if (!match.captured(2).isEmpty())
                conflicted << match.captured(2).trimmed();
            else
                otherConflicts << match.captured(3).trimmed();
        } else if (const QRegularExpressionMatch match = needsMerge.match(line); match.hasMatch()) {
            conflicted << match.captured(1).trimmed();
        } else if (const QRegularExpressionMatch match = notApplied.match(line); match.hasMatch()) {
            // Git may report the same commit twice, once as an error and once as plain text; the
            // first report is kept. Id and subject are filled in by one arg() call, so a "%1" in a
            // subject stays as it is.
            if (replayed.isEmpty())
                replayed = match.captured(2).trimmed().isEmpty()
                               ? gitText("commit %1 could not be replayed").arg(match.captured(1))
                               : gitText("commit %1 (%2) could not be replayed").arg(match.captured(1), match.captured(2).trimmed());
        } else if (!isProgressOrAdvice(line)) {
            QString kept = line.trimmed();
            kept.remove(prefix);
            // The prefix is removed before the comparison, so "error: x" and "fatal: X" count as
            // one line.
            if (!rest.contains(kept, Qt::CaseInsensitive))
                rest << kept;
        }
    }
    // One file can appear both in a CONFLICT line and in a "needs merge" line.
    conflicted.removeDuplicates();

    QStringList said;
    if (!untracked.isEmpty())
        said << gitText("files that Git does not track are in the way: %1").arg(named(untracked));
    if (!removed.isEmpty())
        said << gitText("files that Git does not track would be removed: %1").arg(named(removed));
    if (!changed.isEmpty())
        said << gitText("files changed in the work tree are in the way: %1").arg(named(changed));
    // This general statement is made only when no more exact one exists: with changed or
    // conflicting files listed, it would repeat them in vaguer words.
    if (workTreeChanges && changed.isEmpty() && conflicted.isEmpty())
        said << (changedPaths.isEmpty()
                     ? gitText("the work tree or the index holds changes that the rewrite did not make")
                     : gitText("the work tree holds changes that the rewrite did not make: %1").arg(named(changedPaths)));
    if (!conflicted.isEmpty())
        said << gitText("the changes conflict in %1").arg(named(conflicted));
    said << otherConflicts;
    // Git's own remaining lines are used only when no known situation was found.
    if (said.isEmpty())
        said = rest;
    // The failed commit leads and the causes follow, as in "commit 1a2b3c4 (Fix typo) could not be
    // replayed: the changes conflict in a.txt".
    if (!replayed.isEmpty())
        return said.isEmpty() ? replayed : replayed + QStringLiteral(": ") + said.join(QStringLiteral("; "));
    if (!said.isEmpty())
        return said.join(QStringLiteral("; "));
    // Git said nothing usable. After a time-out or a failed start (exit code -1) the runner's text
    // explains more than an exit code would.
    if (result.timedOut || result.exitCode < 0)
        return result.errorText;
    return gitText("Git ended with exit code %1 and gave no reason").arg(result.exitCode);
}

} // namespace brantel::publish
