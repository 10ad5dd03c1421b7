/*
 * Turns git's output into the commit list, the file list and the patch text of the review.
 * loadReviewedHistory asks git twice for the same range, once for full records and once for bare
 * ids with parents, and parseHistoryLog takes the ids as the authority on where a record starts.
 * One record that does not fit discards the commits already read, so the caller gets an error
 * instead of a partial history. The path and patch helpers share no state with the parse.
 */
#include "HistoryLog.h"

#include "PublishingGit.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace brantel::publish {
namespace {

// The ASCII unit and record separators, printed by %x1f and %x1e in historyLogArguments; the
// format and the parser must change together.
constexpr QChar kUnit(0x1F);
constexpr QChar kRecord(0x1E);
constexpr int kPatchPreviewBytes = 2097152;

QString historyText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

// Accepts exactly 40 lowercase hex digits, so an abbreviated id or a 64-digit SHA-256 id makes
// parseHistoryLog stop with an error.
bool isFullId(QStringView text) {
    if (text.size() != 40)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

bool isStrictDate(const QString& text) {
    static const QRegularExpression date(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    return date.match(text).hasMatch();
}

struct ListedCommit {
    QString hash;
    QStringList parents;
};

} // namespace

QString normalizedReviewPath(const QString& path) {
    // fromNativeSeparators changes backslashes on Windows only; elsewhere a backslash is a legal
    // part of a file name and stays.
    return QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
}

QString commitSubject(const QString& message) {
    const QString first = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    return first.isEmpty() ? historyText("(no commit message)") : first;
}

// Order, limit and HEAD must match the rev-list call in loadReviewedHistory, because records and
// ids are paired by position. %B stands last since a message may hold line feeds and even the
// separators: the parser takes all that is left as its text.
QStringList historyLogArguments(int maxCommits) {
    return {QStringLiteral("log"),
            QStringLiteral("--topo-order"),
            QStringLiteral("--date=iso-strict"),
            QStringLiteral("--no-decorate"),
            // log.showSignature would put gpg's report between the records.
            QStringLiteral("--no-show-signature"),
            QStringLiteral("-n"),
            QString::number(maxCommits),
            QStringLiteral("--pretty=format:%H%x1f%P%x1f%an%x1f%ae%x1f%aI%x1f%cn%x1f%ce%x1f%cI%x1f%B%x1e"),
            QStringLiteral("HEAD")};
}

HistoryLoad parseHistoryLog(const QString& logOutput, const QString& revListOutput) {
    HistoryLoad load;
    QList<ListedCommit> listed;
    for (const QString& line : revListOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList ids = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (ids.isEmpty() || !std::all_of(ids.begin(), ids.end(), [](const QString& id) { return isFullId(id); })) {
            load.error = historyText("Git listed a commit id that is not a full id: %1").arg(line.left(100));
            return load;
        }
        listed.append({ids.first(), ids.mid(1)});
    }
    auto unreadable = [&load](const QString& hash) {
        load.commits.clear();
        load.error = historyText("The log record of commit %1 does not line up with Git's commit list; Brantel does "
                                 "not show a history it cannot read exactly.")
                         .arg(shortCommitId(hash));
        return load;
    };
    // From the oldest record backwards: a record's own text cannot name its own id, so the last
    // "<record end><line feed><id><unit>" before the records already read is the true start.
    QList<ReviewedCommit> commits(listed.size());
    // "format:" puts a line feed between records, so end should sit just past the last record
    // separator once trailing line feeds are skipped.
    qsizetype end = logOutput.size();
    while (end > 0 && logOutput.at(end - 1) == QLatin1Char('\n'))
        --end;
    for (qsizetype i = listed.size() - 1; i >= 0; --i) {
        const ListedCommit& commit = listed.at(i);
        qsizetype start = 0;
        if (i > 0) {
            const QString boundary = kRecord + QLatin1Char('\n') + commit.hash + kUnit;
            // The boundary has 43 characters, and the search starts at the last place where it
            // still fits before end. With a match at 500 this record starts at 502 and the next
            // round's end is 501, just past the separator at 500. A negative start is caught first
            // because lastIndexOf would count it from the end of the string.
            const qsizetype at = end - boundary.size() < 0 ? -1 : logOutput.lastIndexOf(boundary, end - boundary.size());
            if (at < 0)
                return unreadable(commit.hash);
            start = at + 2;
        } else if (!logOutput.startsWith(commit.hash + kUnit)) {
            return unreadable(commit.hash);
        }
        QStringView record = QStringView(logOutput).mid(start, end - start);
        end = start - 1; // the record before ends with its record separator
        if (!record.endsWith(kRecord))
            return unreadable(commit.hash);
        record.chop(1);
        // Seven fixed fields after the id; whatever follows the seventh separator is the message.
        QStringList fields;
        qsizetype from = commit.hash.size() + 1;
        for (int field = 0; field < 7; ++field) {
            const qsizetype next = record.indexOf(kUnit, from);
            if (next < 0)
                return unreadable(commit.hash);
            fields << record.mid(from, next - from).toString();
            from = next + 1;
        }
        // Field 0 must repeat the parents from rev-list; fields 3 and 6 are the author and
        // committer dates. A unit separator inside a name would shift the fields and fail here
        // instead of mixing them up.
        if (fields.at(0).split(QLatin1Char(' '), Qt::SkipEmptyParts) != commit.parents || !isStrictDate(fields.at(3)) ||
            !isStrictDate(fields.at(6)))
            return unreadable(commit.hash);
        ReviewedCommit& reviewed = commits[i];
        reviewed.hash = commit.hash;
        reviewed.parents = commit.parents;
        reviewed.authorName = fields.at(1);
        reviewed.authorEmail = fields.at(2);
        reviewed.authorDate = fields.at(3);
        reviewed.committerName = fields.at(4);
        reviewed.committerEmail = fields.at(5);
        reviewed.committerDate = fields.at(6);
        QString message = record.mid(from).toString();
        while (message.endsWith(QLatin1Char('\n')) || message.endsWith(QLatin1Char('\r')))
            message.chop(1);
        reviewed.message = message;
        reviewed.subject = commitSubject(message);
    }
    // Without ids the loop never ran, so stray log text is caught here; no ids and blank output
    // make a valid, empty history.
    if (listed.isEmpty() && !logOutput.trimmed().isEmpty())
        return unreadable(QString());
    load.ok = true;
    load.commits = std::move(commits);
    return load;
}

HistoryLoad loadReviewedHistory(const QString& gitExecutable, const QString& repositoryPath, int maxCommits) {
    HistoryLoad load;
    const PublishingGitResult log = runPublishingGit(gitExecutable, repositoryPath, historyLogArguments(maxCommits), 120);
    if (!log.ok) {
        load.error = gitRunFailureText(log);
        return load;
    }
    // A commit made between the two runs makes the lists disagree, and the parse then fails rather
    // than pairing the wrong records.
    const PublishingGitResult list =
        runPublishingGit(gitExecutable, repositoryPath,
                         {QStringLiteral("rev-list"), QStringLiteral("--topo-order"), QStringLiteral("--parents"),
                          QStringLiteral("-n"), QString::number(maxCommits), QStringLiteral("HEAD")},
                         120);
    if (!list.ok) {
        load.error = gitRunFailureText(list);
        return load;
    }
    return parseHistoryLog(log.standardOutput, list.standardOutput);
}

QStringList changedFilesAtCommit(const QString& gitExecutable, const QString& repositoryPath, const QString& commit,
                                 QString* failure) {
    // -z: a path holding a line feed or a quote comes as it is, not in git's quoted form.
    const PublishingGitResult result = runPublishingGit(
        gitExecutable, repositoryPath,
        {QStringLiteral("diff-tree"), QStringLiteral("--root"), QStringLiteral("--no-commit-id"), QStringLiteral("--name-only"),
         QStringLiteral("-r"), QStringLiteral("-M"), QStringLiteral("-z"), commit, QStringLiteral("--")},
        60);
    // failure is written only when git fails, so a caller reusing the string has to clear it
    // first; null is accepted.
    if (!result.ok) {
        if (failure)
            *failure = gitRunFailureText(result);
        return {};
    }
    QStringList paths;
    QSet<QString> seen;
    for (const QString& path : result.standardOutput.split(QChar(0), Qt::SkipEmptyParts)) {
        const QString normalized = normalizedReviewPath(path);
        // The set compares case exactly, so README.md and readme.md both stay, although the sort
        // below ranks them as equal.
        if (!normalized.isEmpty() && normalized != QLatin1String(".") && !seen.contains(normalized)) {
            seen.insert(normalized);
            paths << normalized;
        }
    }
    std::sort(paths.begin(), paths.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return paths;
}

QString patchPreviewText(const QString& patch) {
    const QByteArray bytes = patch.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 2097152 bytes pass unchanged, and one more
    // brings the cut and the note, which is added on top of the limit.
    if (bytes.size() <= kPatchPreviewBytes)
        return patch;
    return QString::fromUtf8(bytes.left(kPatchPreviewBytes)) +
           historyText("\n\n[Patch preview truncated at %1 bytes]").arg(kPatchPreviewBytes);
}

} // namespace brantel::publish
