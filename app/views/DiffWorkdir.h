#pragma once

#include <QByteArray>

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct git_index;
struct git_repository;

namespace brantel::views {

// The working folder against the index: line counts per file and the whole patch text.
struct DiffWorkdirResult {
    // Repository-relative path -> (added lines, removed lines).
    std::map<QByteArray, std::pair<int, int>> lineCounts;
    QByteArray diffText;
};

// Diffs the index against the working folder (default options, three lines of context). Meant
// for a worker thread with its own repository handle: it touches nothing but its arguments and
// the log. Drops the caller's reference to `index` on every path. `progress` (percent) is
// written while the diff is built and may be read from another thread; setting `cancel` stops
// the diff, which then counts as failed. Failures are logged and give an empty record (no
// patch text when only the printing failed). With `paths`, only those repository-relative
// paths are looked at (matched exactly, no patterns): the same record when they hold every
// path the whole diff would report, without reading the rest of the working folder; the
// progress then counts them.
DiffWorkdirResult diffWorkdirToText(git_repository* repository, git_index* index,
                                    std::atomic<float>* progress, const std::atomic<bool>* cancel,
                                    const std::vector<std::string>* paths = nullptr);

} // namespace brantel::views
