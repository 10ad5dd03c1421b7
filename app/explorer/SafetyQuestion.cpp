/*
 * Builds the texts shown around steps that replace or delete uncommitted work: the question
 * before, the refusal when a repository is in the way, and the line afterwards that names the
 * snapshot. The functions only format what UncommittedWork or SafetySnapshot already holds and
 * change nothing. replacedWorkQuestion opens with the line from replacedWorkLine, and the delete
 * question shares its list and its block on files that are not kept. Lists are cut to a fixed
 * length, so the order in which lines are added decides what the user sees.
 */
#include "SafetyQuestion.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace brantel::explorer {

namespace {

// A list of 12 paths shows ten and then "... and 2 more".
constexpr qsizetype questionListLength = 10;

// The singular text is used as it is, while the plural one must hold %1 for the number. Zero takes
// the plural.
QString countedText(std::size_t count, const char* one, const char* many)
{
    return count == 1 ? QString::fromLatin1(one) : QString::fromLatin1(many).arg(count);
}

// Whole MiB as such; other sizes below 10 MiB in bytes, so that one just over the bound reads so.
QString byteSizeText(std::uint64_t bytes)
{
    // 2097152 gives "2 MiB", 12058624 gives "11.5 MiB", and 1048577, one byte over 1 MiB, gives
    // "1,048,577 bytes". Zero is kept out of the first case and reads "0 bytes".
    constexpr std::uint64_t mebibyte = std::uint64_t(1) << 20;
    if (bytes % mebibyte == 0 && bytes > 0)
        return QStringLiteral("%1 MiB").arg(bytes / mebibyte);
    if (bytes >= 10 * mebibyte)
        return QStringLiteral("%1 MiB").arg(double(bytes) / double(mebibyte), 0, 'f', 1);
    return QStringLiteral("%1 bytes").arg(QLocale(QLocale::English).toString(qulonglong(bytes)));
}

bool containsPath(const std::vector<std::string>& paths, const std::string& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The first lines of a list, indented, with what is left out counted.
QString indentedList(const QStringList& lines)
{
    QStringList kept;
    for (qsizetype i = 0; i < lines.size() && i < questionListLength; ++i)
        kept << QStringLiteral("    ") + lines[i];
    if (lines.size() > questionListLength)
        kept << QStringLiteral("    ... and %1 more").arg(lines.size() - questionListLength);
    return kept.join(QLatin1Char('\n'));
}

// Empty when no file is left out, so callers can append it without asking. goneAnyway completes
// the sentence "and are ...".
QString notKeptBlock(const brantel::git::UncommittedWork& work, const QString& goneAnyway)
{
    if (work.notKept.empty())
        return QString();
    QStringList lines;
    // Both values go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    for (const auto& [path, size] : work.notKept)
        lines << QStringLiteral("%1 (%2)").arg(QString::fromStdString(path), byteSizeText(size));
    return QStringLiteral("\n\nIgnored files over %1 each or %2 in all are not kept, and are %3:\n")
               .arg(byteSizeText(brantel::git::ignoredFileKeptUpTo), byteSizeText(brantel::git::ignoredKeptInAll), goneAnyway) +
           indentedList(lines);
}

const QString keptFirstText = QStringLiteral(
    "A safety snapshot keeps them first; the status bar and the log then name it and the command that brings them "
    "back.");

} // namespace

QString replacedWorkLine(const brantel::git::UncommittedWork& work, const QString& replacedBy, ReplacingStep kind)
{
    // The step removes a file only the index holds (a staged new one) rather than replacing it.
    const std::size_t removed = kind == ReplacingStep::OnePath ? 0 : work.stagedNew.size();
    // Staged new files are counted in paths as well, so they come off here to keep a file from
    // being named twice. With 3 paths, 1 of them staged new, and 2 staged, changed is 2 and staged
    // is 1: "2 changed files (1 staged) will be replaced by ..., 1 staged new file will be
    // removed".
    const std::size_t changed = work.paths.size() - removed;
    // The min keeps this unsigned difference from wrapping when fewer files are staged than
    // removed.
    const std::size_t staged = work.staged - std::min(work.staged, removed);
    QStringList parts;
    if (changed > 0) {
        QString line = countedText(changed, "1 changed file", "%1 changed files");
        if (staged > 0)
            line += QStringLiteral(" (%1 staged)").arg(staged);
        if (work.conflicted > 0)
            line += QStringLiteral(" (%1 conflicted)").arg(work.conflicted);
        parts << line + QStringLiteral(" will be replaced by ") + replacedBy;
    }
    if (removed > 0)
        parts << countedText(removed, "1 staged new file", "%1 staged new files") + QStringLiteral(" will be removed");
    // Ignored files are named so: the status lists neither kind, but ignored ones are build
    // output and settings, not the user's new files.
    const std::size_t ignoredInTheWay = work.ignoredInTheWay.size() + work.notKept.size();
    // inTheWay holds the ignored files that are kept, but the ones in notKept are counted only as
    // ignored. With 5 in the way, 2 of them ignored, and 1 not kept, the line says 3 untracked and
    // 3 ignored files.
    const std::size_t untrackedInTheWay = work.inTheWay.size() - std::min(work.inTheWay.size(), work.ignoredInTheWay.size());
    if (untrackedInTheWay > 0)
        parts << countedText(untrackedInTheWay, "1 untracked file in the way", "%1 untracked files in the way") +
                     QStringLiteral(" will be removed");
    if (ignoredInTheWay > 0)
        parts << countedText(ignoredInTheWay, "1 ignored file in the way", "%1 ignored files in the way") +
                     QStringLiteral(" will be removed");
    if (work.outsideSparse > 0)
        parts << QStringLiteral("the sparse checkout will be undone (%1)")
                     .arg(countedText(work.outsideSparse, "1 file it leaves out will be written",
                                  "%1 files it leaves out will be written"));
    return parts.join(QStringLiteral(", "));
}

QString replacedWorkQuestion(const brantel::git::UncommittedWork& work, const QString& replacedBy,
                             ReplacingStep kind, const QString& goOn)
{
    // What the status does not show, or what the step removes, comes first: a long list is cut.
    // A link is named with what it points at, which the step leaves alone.
    QStringList lines;
    // Remembers the links already named, so that the two loops below do not list the same path
    // again.
    std::vector<std::string> linked;
    for (const brantel::git::LinkInTheWay& link : work.links) {
        linked.push_back(link.path);
        lines << QStringLiteral("%1 (a link to %2) will be replaced by the tracked %3")
                     .arg(QString::fromStdString(link.path), QString::fromStdString(link.target),
                          link.folder ? QStringLiteral("folder") : QStringLiteral("file"));
    }
    for (const std::string& path : work.inTheWay)
        if (!containsPath(linked, path))
            lines << QString::fromStdString(path) +
                         (containsPath(work.ignoredInTheWay, path) ? QStringLiteral(" (ignored, in the way)")
                                                                   : QStringLiteral(" (in the way)"));
    // Ordinary changes are gathered apart and appended last, so that the cut after ten lines drops
    // them before the lines with a remark.
    QStringList plain;
    for (const std::string& path : work.paths) {
        if (containsPath(linked, path))
            continue;
        QString line = QString::fromStdString(path);
        // Must agree with replacedWorkLine, which also counts no removed files for OnePath.
        const bool removed = kind != ReplacingStep::OnePath && containsPath(work.stagedNew, path);
        const bool marked = containsPath(work.marked, path);
        if (removed)
            line += QStringLiteral(" (staged new: removed)");
        if (marked)
            line += QStringLiteral(" (marked skip-worktree or assume-unchanged)");
        (removed || marked ? lines : plain) << line;
    }
    QString text =
        replacedWorkLine(work, replacedBy, kind) + QStringLiteral(":\n\n") + indentedList(lines + plain);
    text += notKeptBlock(work, QStringLiteral("removed all the same"));
    // An operation other than a merge or a cherry-pick is described with REVERT_HEAD. A OnePath
    // step adds no sentence here, since it neither ends nor alters the operation as a whole.
    if (!work.operation.empty()) {
        const QString operation = QString::fromStdString(work.operation);
        const QString head = work.operation == "merge"         ? QStringLiteral("MERGE_HEAD")
                             : work.operation == "cherry-pick" ? QStringLiteral("CHERRY_PICK_HEAD")
                                                               : QStringLiteral("REVERT_HEAD");
        if (kind == ReplacingStep::ResetToHead)
            text += QStringLiteral("\n\nThe %1 under way is abandoned: its %2 and its conflicts are not kept in the "
                                   "snapshot.")
                        .arg(operation, head);
        else if (kind == ReplacingStep::MatchHead)
            text += QStringLiteral("\n\nThe %1 under way stays under way (%2 stays), but its conflicts are not kept in "
                                   "the snapshot, and a commit now would record it with the last commit's files.")
                        .arg(operation, head);
    }
    return text + QStringLiteral("\n\n") + keptFirstText + QLatin1Char(' ') + goOn;
}

// The wording follows the number of repositories throughout: one gives "a repository of its own
// stands", "it" and "its", several give "them" and "their". The step's name appears twice, as both
// uses of %1 take the same argument.
QString repositoriesRefusal(const QString& step, const QString& place, const brantel::git::UncommittedWork& work)
{
    QStringList lines;
    for (const std::string& path : work.repositories)
        lines << QString::fromStdString(path);
    const bool one = work.repositories.size() == 1;
    return QStringLiteral("%1 did not run: %2 %3. %1 would remove %4 with %5 commits and files, and no safety "
                          "snapshot keeps a repository:\n\n")
               .arg(step,
                    countedText(work.repositories.size(), "a repository of its own stands",
                                "%1 repositories of their own stand"),
                    place, one ? QStringLiteral("it") : QStringLiteral("them"),
                    one ? QStringLiteral("its") : QStringLiteral("their")) +
           indentedList(lines) + QStringLiteral("\n\nMove %1 out of the way first.").arg(one ? "it" : "them");
}

QString deleteQuestion(bool folder, const QString& treePath, const brantel::git::UncommittedWork& work)
{
    QString text = QStringLiteral("Delete this %1 from disk and stage the removal?\n\n%2")
                       .arg(folder ? QStringLiteral("folder") : QStringLiteral("file"), treePath);
    // With nothing uncommitted at stake the plain question is enough.
    if (work.empty())
        return text;
    QStringList counts;
    if (!work.paths.empty())
        counts << countedText(work.paths.size(), "1 changed file", "%1 changed files");
    if (!work.untracked.empty())
        counts << countedText(work.untracked.size(), "1 untracked file", "%1 untracked files");
    // Files that are not kept count as ignored here, although their names appear only in the block
    // at the end.
    const std::size_t ignored = work.ignored.size() + work.notKept.size();
    if (ignored > 0)
        counts << countedText(ignored, "1 ignored file", "%1 ignored files");
    QStringList lines;
    for (const std::string& path : work.paths)
        lines << QString::fromStdString(path);
    for (const std::string& path : work.untracked)
        lines << QString::fromStdString(path) + QStringLiteral(" (untracked)");
    for (const std::string& path : work.ignored)
        lines << QString::fromStdString(path) + QStringLiteral(" (ignored)");
    // When only files that are not kept are at stake there are no lines to list, so the sentence
    // ends with a full stop and that block names them.
    text += QStringLiteral("\n\nIt holds work no commit has, %1").arg(counts.join(QStringLiteral(", "))) +
            (lines.isEmpty() ? QStringLiteral(".") : QStringLiteral(":\n\n") + indentedList(lines)) +
            notKeptBlock(work, QStringLiteral("deleted all the same"));
    // The promise of a snapshot is made only when there is something the snapshot would hold.
    if (!lines.isEmpty())
        text += QStringLiteral("\n\n") + keptFirstText;
    return text;
}

// Reads like "Reset: the replaced changes are kept in <ref> (<command> brings them back)".
// StagedOfPath says "stages them again" instead, because that command concerns the index. All five
// values go into one arg call, so a percent sign in the command or a path stays as it is.
QString snapshotKeptText(const QString& step, const QString& what, const brantel::git::SafetySnapshot& kept,
                         brantel::git::BringBack kind, const QString& path)
{
    const QString command = QString::fromStdString(brantel::git::bringBackCommand(kept, kind, path.toStdString()));
    const QString verb = kind == brantel::git::BringBack::StagedOfPath ? QStringLiteral("stages them again")
                                                                       : QStringLiteral("brings them back");
    return QStringLiteral("%1: %2 are kept in %3 (%4 %5)")
        .arg(step, what, QString::fromStdString(kept.refName), command, verb);
}

} // namespace brantel::explorer
