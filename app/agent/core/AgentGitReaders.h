#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the analyst's tools make of git's output. The output is untrusted (a repository's file
// names, a remote's branch names, commit subjects) and may be cut short by a time-out: every
// reader takes any text and returns its object; nothing here runs git.
namespace Agentic {

// `git status --porcelain=v1 -b`: the lists "staged", "added", "modified", "deleted",
// "untracked", "conflicts" (each in git's order, later duplicates dropped), their counts,
// "changed_path_count" and "clean_worktree" (also false when the command failed). A rename is
// kept under its new name, quoted paths are unquoted, the branch header is skipped.
QJsonObject readStatusSnapshot(const QString& output, bool commandOk);

// The four diff outputs (unstaged, staged and their --stat): "has_diff", "source",
// "character_count", "truncated", "diff_excerpt" (12000 characters of the combined text),
// "unstaged_diff_excerpt" and "staged_diff_excerpt" (6000 each, untrimmed) and "stat" (4000).
QJsonObject readLiveDiff(const QString& unstaged, const QString& staged, const QString& unstagedStat,
                         const QString& stagedStat);

// `git remote`: the names, split at white space.
QStringList readRemoteNames(const QString& output);

// `git ls-remote --heads`: branch name (without "refs/heads/") to commit id; a later line of
// the same name wins.
QJsonObject readRemoteHeads(const QString& output);

// `git log` with records ended by 0x1E and fields divided by 0x1F (id, author, date, subject):
// one object per record of at least four fields with "sha", "sha_short" (8 characters),
// "author", "timestamp" and "message_subject" (0x1F inside a subject kept).
QJsonArray readRecentCommits(const QString& output);

// `git rev-list --left-right --count`: the first two white-space separated numbers; with fewer
// parts both are 0, and a part that is not a decimal number gives 0.
struct AheadBehind {
    qint32 ahead = 0;
    qint32 behind = 0;
};
AheadBehind readAheadBehind(const QString& output);

// The pieces of the text between runs of white space.
QStringList whiteSpaceParts(QStringView text);

} // namespace Agentic
