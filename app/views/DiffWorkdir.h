#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <utility>

struct git_index;
struct git_repository;

namespace brantel::views {

// The working folder against the index: line counts per file and the whole patch text.
struct DiffWorkdirResult {
    // Repository-relative path -> (added lines, removed lines).
    std::map<QByteArray, std::pair<int, int>> lineCounts;
    QByteArray diffText;
};

// Diffs the index against the working folder `workdir` (an empty one fails; libgit2's default form: "a/" and "b/",
// three lines of context, no renames, no external drivers or text conversion) through the git
// program. Any thread: it touches nothing but its arguments and the log. `progress` (percent) is
// written once the counts are in and may be read from another thread; setting `cancel` ends the
// diff, which then counts as failed. Failures are logged and give an empty record (no patch text
// when only the printing failed).
DiffWorkdirResult diffWorkdirToText(const QString& workdir, std::atomic<float>* progress,
                                    const std::atomic<bool>* cancel);

// The same for the working folder of `repository`, which is only read for it; drops the caller's
// reference to `index` on every path.
DiffWorkdirResult diffWorkdirToText(git_repository* repository, git_index* index,
                                    std::atomic<float>* progress, const std::atomic<bool>* cancel);

} // namespace brantel::views
