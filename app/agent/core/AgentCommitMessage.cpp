/*
 * Finds a commit message in the text of an answer, or writes one from the status snapshot and live
 * diff of a run. Extraction tries a fenced block, then a headed section, then a labelled line, and
 * ends at a placeholder that isUnusableCommitMessage recognises, so a caller can tell when
 * synthesis is needed. Synthesis gathers the path lists once, derives type and scope from them for
 * the subject, and then adds bullets from the same lists and the diff statistics. Nothing is kept
 * between calls.
 */
#include "AgentCommitMessage.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include "AgentPathRules.h"
#include "AgentToolResults.h"

namespace Agentic {

namespace {

// The lines between the opening and closing fence of the first code block tagged "", "text" or
// "commit_message" (any case). An opening fence is a line of three or more backticks and an
// info string; it is closed by a line of at least as many backticks and nothing else.
// Unclosed blocks count as none.
bool firstMessageBlock(const QString& answer, QString* content) {
    const QStringList lines = answer.split(QLatin1Char('\n'));
    // The info string may hold no backtick, so a line such as ```code``` with its fences on one
    // line does not open a block.
    static const QRegularExpression opening(QStringLiteral("^\\s*(`{3,})([^`]*)$"));
    static const QRegularExpression closing(QStringLiteral("^\\s*(`{3,})\\s*$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch open = opening.match(lines[i]);
        if (!open.hasMatch())
            continue;
        const qsizetype fence = open.capturedLength(1);
        qsizetype end = i + 1;
        // A shorter fence is content: inside a block opened with four backticks, a line of three
        // does not end it.
        while (end < lines.size()) {
            const QRegularExpressionMatch close = closing.match(lines[end]);
            if (close.hasMatch() && close.capturedLength(1) >= fence)
                break;
            ++end;
        }
        // An unclosed block reaches to the end of the answer, so no later block can exist and the
        // search stops.
        if (end >= lines.size())
            return false;
        const QString info = open.captured(2).trimmed().toLower();
        if (info.isEmpty() || info == QLatin1String("text") || info == QLatin1String("commit_message")) {
            *content = lines.mid(i + 1, end - i - 1).join(QLatin1Char('\n'));
            return true;
        }
        // Continuing from the closing fence, which the loop then steps over, keeps that line from
        // being read as the opening of another block.
        i = end;
    }
    return false;
}

// Keeps the first occurrence of each path, so the order of the joined lists decides which path
// comes first in commonPathScope.
QStringList withoutDuplicates(const QStringList& paths) {
    QStringList unique;
    for (const QString& path : paths)
        if (!unique.contains(path))
            unique.append(path);
    return unique;
}

} // namespace

QString commitMessageFromAnswer(const QString& answer) {
    QString block;
    // A matching block that is blank does not end the search; the section and label patterns still
    // get their turn, but later blocks are not tried.
    if (firstMessageBlock(answer, &block) && !block.trimmed().isEmpty())
        return cleanCommitMessage(block);
    // The lazy capture stops at the next heading of one to four hash signs or at the end of the
    // text, so a message of several paragraphs is taken whole.
    static const QRegularExpression section(
        QStringLiteral("(?:^|\\n)#{1,4}\\s*Commit Message\\s*\\n+([\\s\\S]*?)(?:\\n#{1,4}\\s+|\\n\\n#{1,4}\\s+|$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Following lines belong to the message until one is empty or starts with a hash sign, a
    // bullet, a numbered item or one of the named section words; the lookahead makes that check
    // before each line is taken.
    static const QRegularExpression label(
        QStringLiteral("commit message\\s*[:\\-]\\s*([^\\n]+(?:\\n(?!\\s*(?:#{1,4}|\\*|-|\\d+\\.|Evidence|Risks|"
                       "Recommended)).+)*)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression* expression : {&section, &label}) {
        const QRegularExpressionMatch match = expression->match(answer);
        if (match.hasMatch() && !match.captured(1).trimmed().isEmpty())
            return cleanCommitMessage(match.captured(1));
    }
    return QString::fromLatin1(placeholderCommitMessage);
}

bool isUnusableCommitMessage(const QString& message) {
    // The text is lower-cased before the comparisons, so a constant added here must be lower case
    // to match. The generic subject is refused only without a type prefix: "chore: update
    // repository changes" passes.
    const QString text = message.trimmed().toLower();
    return text.isEmpty() || text == QLatin1String(placeholderCommitMessage) ||
           text == QLatin1String("update repository changes") ||
           text == QLatin1String("ai could not generate a commit message.") ||
           text == QLatin1String("error fetching commit message.");
}

QStringList statusPathList(const QJsonObject& snapshot, const QString& key) {
    QStringList paths;
    // An item that is not a string reads as empty text and is dropped, and a missing key gives an
    // empty list.
    for (const QJsonValue& item : snapshot.value(key).toArray()) {
        const QString path = item.toString().trimmed();
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

bool allPathsLookLikeTests(const QStringList& paths) {
    // An empty list gives true, which is why guessCommitType checks for paths before it asks.
    for (const QString& path : paths) {
        const QString lower = path.toLower();
        if (!lower.contains(QLatin1String("test")) && !lower.contains(QLatin1String("spec")))
            return false;
    }
    return true;
}

// The first matching rule wins, so the order sets the priority: a new docs/guide.md gives "docs"
// rather than "feat", and a list made up only of test files gives "test" even when the files are
// new.
QString guessCommitType(const QStringList& allPaths, const QStringList& newPaths, const QStringList& deletedPaths) {
    const QString joined = allPaths.join(QLatin1Char('\n')).toLower();
    if (!allPaths.isEmpty() && allPathsLookLikeTests(allPaths))
        return QStringLiteral("test");
    if (joined.contains(QLatin1String("readme")) || joined.contains(QLatin1String("/docs/")) ||
        joined.startsWith(QLatin1String("docs/")))
        return QStringLiteral("docs");
    if (!newPaths.isEmpty() && deletedPaths.isEmpty())
        return QStringLiteral("feat");
    if (newPaths.isEmpty() && !deletedPaths.isEmpty())
        return QStringLiteral("chore");
    for (const char* word : {"ui", "widget", "view", "template"})
        if (joined.contains(QLatin1String(word)))
            return QStringLiteral("ui");
    return QStringLiteral("chore");
}

QString commonPathScope(const QStringList& paths) {
    QStringList nonEmpty;
    for (const QString& path : paths)
        if (!path.isEmpty())
            nonEmpty.append(path);
    if (nonEmpty.isEmpty())
        return QStringLiteral("repository");
    // The last part is the file name, so a file at the top level has no directory to share and
    // makes the scope the whole repository.
    const QStringList first = nonEmpty.first().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (first.size() < 2)
        return QStringLiteral("repository");
    // Depth counts the leading directories shared so far and can only shrink. For
    // app/agent/core/a.cpp and app/agent/ui/b.cpp it starts at 3, the second path matches 2 parts,
    // and the result is "app/agent".
    qsizetype depth = first.size() - 1;
    for (qsizetype i = 1; i < nonEmpty.size(); ++i) {
        const QStringList parts = nonEmpty[i].split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Capping the depth at this path's own directory count first keeps parts[same] within
        // bounds in the loop below.
        depth = qMin(depth, qMax<qsizetype>(parts.size() - 1, 0));
        qsizetype same = 0;
        while (same < depth && parts[same] == first[same])
            ++same;
        depth = qMin(depth, same);
        if (depth == 0)
            return QStringLiteral("repository");
    }
    // At most two levels are kept to hold the subject short: app/agent/core/a.cpp alone gives
    // "app/agent".
    return first.mid(0, qMin<qsizetype>(depth, 2)).join(QLatin1Char('/'));
}

QString pathSubjectLabel(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("repository");
    const QFileInfo info(trimmed);
    const QString base = info.completeBaseName().trimmed();
    // Only the last suffix is dropped, so "archive.tar.gz" gives "archive.tar"; ".gitignore" has
    // an empty base name and falls back to the full file name.
    return base.isEmpty() ? info.fileName() : base;
}

// Names the first three paths and counts the others: five paths end in "and 2 more". An empty list
// adds no bullet, which the synthesis relies on when it tests for an empty body.
void summarizePathList(QStringList& bullets, const QString& verb, const QStringList& paths) {
    if (paths.isEmpty())
        return;
    QString line = QStringLiteral("- %1 %2").arg(verb, paths.mid(0, 3).join(QStringLiteral(", ")));
    if (paths.size() > 3)
        line += QStringLiteral(" and %1 more").arg(paths.size() - 3);
    bullets.append(line);
}

QStringList diffStatEvidenceLines(const QString& stat) {
    QStringList lines;
    for (const QString& raw : stat.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Drops the headings that readLiveDiff puts into the statistics and the totals line of
        // Git, leaving the lines for single files.
        if (line.isEmpty() || line == QLatin1String("Unstaged:") || line == QLatin1String("Staged:") ||
            line.contains(QLatin1String(" changed")) || line.contains(QLatin1String(" insertion")) ||
            line.contains(QLatin1String(" deletion")))
            continue;
        lines.append(line);
        if (lines.size() == 3)
            break;
    }
    return lines;
}

QString synthesizeCommitMessage(const QJsonObject& toolResults, const QString& style, bool includeUntracked) {
    const QJsonObject snapshot = toolResultOf(toolResults, "repository.get_status_snapshot");
    const QJsonObject diff = toolResultOf(toolResults, "repository.get_live_diff");
    const QStringList staged = statusPathList(snapshot, QStringLiteral("staged"));
    const QStringList modified = statusPathList(snapshot, QStringLiteral("modified"));
    const QStringList deleted = statusPathList(snapshot, QStringLiteral("deleted"));
    const QStringList untracked = statusPathList(snapshot, QStringLiteral("untracked"));
    const QStringList allPaths = withoutDuplicates(staged + modified + deleted + (includeUntracked ? untracked : QStringList()));
    const QStringList newPaths = includeUntracked ? untracked + staged : staged;
    const QString type = guessCommitType(allPaths, newPaths, deleted);
    const QString scope = commonPathScope(allPaths);

    QString subject;
    if (allPaths.size() == 1) {
        const QString& path = allPaths.first();
        // Deletion is tested first because readStatusSnapshot lists a staged deletion under both
        // staged and deleted; the other order would call it an addition.
        const QString verb = deleted.contains(path)                             ? QStringLiteral("remove")
                             : (includeUntracked && untracked.contains(path)) || staged.contains(path) ? QStringLiteral("add")
                                                                                 : QStringLiteral("update");
        subject = QStringLiteral("%1: %2 %3").arg(type, verb, pathSubjectLabel(path));
    } else if (scope == QLatin1String("repository")) {
        subject = QStringLiteral("%1: update repository changes").arg(type);
    } else {
        subject = QStringLiteral("%1: update %2 changes").arg(type, scope);
    }
    subject = subject.simplified();
    // 69 characters and three dots make 72 at most.
    if (subject.size() > 72)
        subject = subject.left(69).trimmed() + QStringLiteral("...");
    if (style == QLatin1String("one_liner"))
        return subject;

    QStringList body;
    summarizePathList(body, QStringLiteral("Update"), modified);
    summarizePathList(body, QStringLiteral("Stage/add"), staged + (includeUntracked ? untracked : QStringList()));
    summarizePathList(body, QStringLiteral("Remove"), deleted);
    // The body is empty here only if no listed path was used, for instance when all changes are
    // untracked and left out. The snapshot's total then still gives a bullet, "- Cover 2 changed
    // paths" for two; without a whole-number total the fallback is 0 and no bullet is added.
    if (body.isEmpty()) {
        const QJsonValue count = snapshot.value(QLatin1String("changed_path_count"));
        const qint64 n = count.isDouble() && count.toDouble() == double(qint64(count.toDouble())) ? qint64(count.toDouble())
                                                                                                 : allPaths.size();
        if (n > 0)
            body << QStringLiteral("- Cover %1 changed path%2").arg(QString::number(n), n == 1 ? QString() : QStringLiteral("s"));
    }
    for (const QString& line : diffStatEvidenceLines(diff.value(QLatin1String("stat")).toString()))
        body << QStringLiteral("- Diff evidence: %1").arg(line);
    if (style == QLatin1String("detailed")) {
        QString source = diff.value(QLatin1String("source")).toString();
        if (!source.isEmpty())
            body << QStringLiteral("- Base the proposal on %1 diff evidence").arg(source.replace(QLatin1Char('_'), QLatin1Char(' ')));
        if (diff.value(QLatin1String("truncated")).toBool(false))
            body << QStringLiteral("- Diff evidence was truncated, so review the full change before committing");
    }
    return body.isEmpty() ? subject : subject + QStringLiteral("\n\n") + body.join(QLatin1Char('\n'));
}

} // namespace Agentic
