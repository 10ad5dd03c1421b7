/*
 * Parses the text output of Git commands into JSON objects, lists and counts. The readers are
 * independent of each other, run no commands themselves and keep no state. Lines or records too
 * short to hold their fields are skipped rather than reported, so unexpected output gives fewer
 * entries and not an error. Text is cut up through string views and copied only for the result,
 * which means the source strings must outlive the parsing.
 */
#include "AgentGitReaders.h"

#include <QDir>
#include <QSet>

#include <initializer_list>

#include "AgentPathRules.h"

namespace Agentic {

namespace {

// One list of paths in first-seen order.
class PathList {
public:
    // The set answers whether a path is known without scanning the list, and the list keeps the
    // order; both must be changed together.
    void add(const QString& path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    qsizetype size() const { return paths.size(); }
    QJsonArray toJson() const { return QJsonArray::fromStringList(paths); }

private:
    QSet<QString> seen;
    QStringList paths;
};

// The status line's path: after the first " -> " for a rename or copy, unquoted.
QString statusPath(QStringView line) {
    // The path starts after the two status letters and a space, so the caller must have checked
    // that the line has at least three characters.
    QStringView path = line.mid(3).trimmed();
    // "R  old.txt -> new.txt" gives new.txt, the path that exists after the change.
    const qsizetype arrow = path.indexOf(QLatin1String(" -> "));
    if (arrow >= 0)
        path = path.mid(arrow + 4).trimmed();
    return QDir::fromNativeSeparators(unquotePathText(path.toString()).trimmed());
}

bool isConflictCode(QStringView code) {
    // A U on either side marks an unmerged path; AA and DD are the conflicts without a U, added or
    // deleted on both sides.
    return code.contains(QLatin1Char('U')) || code == QLatin1String("AA") || code == QLatin1String("DD");
}

// The labelled pieces that are not empty, joined with a blank line: its first `limit`
// characters, and the whole length without building more of it than that.
struct Labelled {
    // Both members are views that own nothing, so the text behind them must stay alive until
    // joinedPrefix returns.
    QStringView label;
    QStringView body;
};

QString joinedPrefix(std::initializer_list<Labelled> pieces, qsizetype limit, qsizetype* length) {
    QString text;
    qsizetype total = 0;
    // The full size is added before the cut, so the length keeps growing after the text is full:
    // with a limit of 10, a label of 8 and a body of 5 give 10 characters of text and a length of
    // 13.
    const auto append = [&](QStringView part) {
        total += part.size();
        if (text.size() < limit)
            text.append(part.left(limit - text.size()));
    };
    bool first = true;
    for (const Labelled& piece : pieces) {
        // An empty piece loses its label and its separator too, so the text never starts with a
        // blank line.
        if (piece.body.isEmpty())
            continue;
        if (!first)
            append(u"\n\n");
        first = false;
        append(piece.label);
        append(piece.body);
    }
    if (length)
        *length = total;
    return text;
}

} // namespace

QStringList whiteSpaceParts(QStringView text) {
    QStringList parts;
    qsizetype start = -1;
    // The loop goes one step past the end and treats that position as a space, which closes a word
    // that reaches the end of the text; the size test comes first so that no character is read
    // there.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            parts.append(text.mid(start, i - start).toString());
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return parts;
}

QJsonObject readStatusSnapshot(const QString& output, bool commandOk) {
    PathList staged, added, modified, deleted, untracked, conflicts;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines starting with "##" carry branch information and no path.
        if (line.startsWith(QLatin1String("##")) || line.size() < 3)
            continue;
        const QStringView code = line.left(2);
        const QString path = statusPath(line);
        if (code == QLatin1String("??")) {
            untracked.add(path);
            continue;
        }
        // Conflicts are taken out before the letters are read one by one; otherwise DD would also
        // count as staged and deleted.
        if (isConflictCode(code)) {
            conflicts.add(path);
            continue;
        }
        const QChar x = code[0];
        const QChar y = code[1];
        // The first letter is the index and the second the working tree, so one path can enter
        // several lists: "MM" is both staged and modified, and "A " both staged and added.
        if (x != QLatin1Char(' ') && x != QLatin1Char('?'))
            staged.add(path);
        if (x == QLatin1Char('A'))
            added.add(path);
        if (y == QLatin1Char('M') || y == QLatin1Char('T'))
            modified.add(path);
        if (x == QLatin1Char('D') || y == QLatin1Char('D'))
            deleted.add(path);
    }
    // This adds up list entries, not distinct paths: one "MM" line counts 2. The added list is
    // left out because its paths are already in staged.
    const qsizetype changed = staged.size() + modified.size() + deleted.size() + untracked.size() + conflicts.size();
    // A failed command may print nothing and so give zero changes; the flag keeps that from being
    // reported as a clean worktree.
    return QJsonObject{{"clean_worktree", commandOk && changed == 0},
                       {"staged", staged.toJson()},
                       {"added", added.toJson()},
                       {"modified", modified.toJson()},
                       {"deleted", deleted.toJson()},
                       {"untracked", untracked.toJson()},
                       {"conflicts", conflicts.toJson()},
                       {"staged_count", staged.size()},
                       {"added_count", added.size()},
                       {"modified_count", modified.size()},
                       {"deleted_count", deleted.size()},
                       {"untracked_count", untracked.size()},
                       {"conflict_count", conflicts.size()},
                       {"changed_path_count", changed}};
}

QJsonObject readLiveDiff(const QString& unstaged, const QString& staged, const QString& unstagedStat,
                         const QString& stagedStat) {
    const QStringView u = QStringView(unstaged).trimmed();
    const QStringView s = QStringView(staged).trimmed();
    qsizetype length = 0;
    // The length includes labels and the separator, so it is measured on the same text as the
    // limit, and truncated below is true only if something was cut; exactly 12000 characters are
    // still complete.
    const QString excerpt = joinedPrefix({{u"Unstaged diff:\n", u}, {u"Staged diff:\n", s}},
                                         12000, &length);
    const QString stat = joinedPrefix(
        {{u"Unstaged:\n", QStringView(unstagedStat).trimmed()}, {u"Staged:\n", QStringView(stagedStat).trimmed()}}, 4000,
        nullptr);
    QString source = QStringLiteral("none");
    if (!u.isEmpty() && !s.isEmpty())
        source = QStringLiteral("working_tree_and_staged");
    else if (!u.isEmpty())
        source = QStringLiteral("working_tree");
    else if (!s.isEmpty())
        source = QStringLiteral("staged");
    return QJsonObject{{"has_diff", !u.isEmpty() || !s.isEmpty()},
                       {"source", source},
                       {"character_count", length},
                       {"truncated", length > 12000},
                       {"diff_excerpt", excerpt},
                       {"unstaged_diff_excerpt", unstaged.left(6000)},
                       {"staged_diff_excerpt", staged.left(6000)},
                       {"stat", stat}};
}

QStringList readRemoteNames(const QString& output) {
    return whiteSpaceParts(output);
}

QJsonObject readRemoteHeads(const QString& output) {
    QJsonObject heads;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = whiteSpaceParts(line);
        // A line holds a commit id and then a ref name: "abc123 refs/heads/feature/x" is stored as
        // feature/x with the value abc123. A name that occurs again replaces the earlier value.
        if (parts.size() < 2)
            continue;
        QString name = parts[1];
        name.remove(QLatin1String("refs/heads/"));
        heads.insert(name, parts[0]);
    }
    return heads;
}

QJsonArray readRecentCommits(const QString& output) {
    QJsonArray commits;
    const QChar unitSeparator(0x1f);
    for (QStringView record : QStringView(output).split(QChar(0x1e), Qt::SkipEmptyParts)) {
        // Records are split at the character 0x1e and fields at 0x1f, so line breaks and ordinary
        // punctuation in a field do no harm. A piece with under four fields, such as a line break
        // after the last record, is skipped.
        const QList<QStringView> fields = record.split(unitSeparator);
        if (fields.size() < 4)
            continue;
        const QString sha = fields[0].trimmed().toString();
        QString subject = fields[3].toString();
        // Surplus fields can only come from separators within the subject, the last field, so they
        // are joined back with the character that split them.
        for (qsizetype i = 4; i < fields.size(); ++i)
            subject += unitSeparator + fields[i].toString();
        commits.append(QJsonObject{{"sha", sha},
                                   {"sha_short", sha.left(8)},
                                   {"author", fields[1].trimmed().toString()},
                                   {"timestamp", fields[2].trimmed().toString()},
                                   {"message_subject", subject.trimmed()}});
    }
    return commits;
}

AheadBehind readAheadBehind(const QString& output) {
    const QStringList parts = whiteSpaceParts(output);
    AheadBehind counts;
    if (parts.size() < 2)
        return counts;
    // The first number is ahead and the second behind: "2 5" gives 2 ahead and 5 behind. Text that
    // is not a number becomes 0.
    counts.ahead = parts[0].toInt(nullptr, 10);
    counts.behind = parts[1].toInt(nullptr, 10);
    return counts;
}

} // namespace Agentic
