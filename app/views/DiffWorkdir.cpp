#include "DiffWorkdir.h"

#include <git2.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Libgit2Support.h"
#include "Log.h"
#include "WorkdirPatches.h"

using Vantorel::Log;

namespace brantel::views {

namespace {

struct ProgressState {
    std::atomic<float>* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    size_t entries = 0;
    size_t seen = 0;
};

int onDiffProgress(const git_diff*, const char*, const char*, void* payload) {
    auto* state = static_cast<ProgressState*>(payload);
    if (state->cancel && state->cancel->load(std::memory_order_relaxed))
        return -1;
    if (state->progress) {
        // The callback also fires for working-folder entries the index does not hold, so the
        // ratio can pass 100; a bar beyond its maximum would stop moving.
        const float percent = state->entries == 0
                                  ? 0.0f
                                  : std::min(100.0f, static_cast<float>(state->seen + 1) * 100.0f /
                                                         static_cast<float>(state->entries));
        state->progress->store(percent, std::memory_order_relaxed);
    }
    ++state->seen;
    return 0;
}

} // namespace

DiffWorkdirResult diffWorkdirToText(git_repository* repository, git_index* index,
                                    std::atomic<float>* progress, const std::atomic<bool>* cancel,
                                    const std::vector<std::string>* paths) {
    DiffWorkdirResult result;

    ProgressState state;
    state.progress = progress;
    state.cancel = cancel;
    state.entries = paths ? paths->size() : index ? git_index_entrycount(index) : 0;

    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.context_lines = 3;
    options.progress_cb = onDiffProgress;
    options.payload = &state;
    // An empty pathspec means every path; no path at all is a diff without an entry.
    std::vector<char*> pathPointers;
    const char* nothing = "";
    if (paths) {
        for (const std::string& path : *paths)
            pathPointers.push_back(const_cast<char*>(path.c_str()));
        if (pathPointers.empty())
            pathPointers.push_back(const_cast<char*>(nothing));
        options.pathspec.strings = pathPointers.data();
        options.pathspec.count = pathPointers.size();
        options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    }

    // The repository keeps its own reference to its index, so the diff may still use it after
    // the caller's one is gone; the caller's handle is only valid until here.
    git_diff* diff = nullptr;
    const int created = repository ? git_diff_index_to_workdir(&diff, repository, index, &options) : -1;
    if (index)
        git_index_free(index);
    if (created != 0 || !diff) {
        const char* message = repository ? git::lastGitErrorMessage() : "no repository";
        std::fprintf(stderr, "Error creating diff: %s\n", message);
        Log::infof("Error creating diff: %s\n", message);
        Log::errorf("Error creating diff: %s\n", message);
        git_diff_free(diff);
        return {};
    }

    // The text is printed from the same patches as the line counts: making each patch again
    // reads, filters and diffs every file a second time. As the whole diff's text, it is given
    // only when every patch could be made and printed.
    std::string text;
    bool textMade = true;
    const size_t deltas = git_diff_num_deltas(diff);
    for (size_t i = 0; i < deltas; ++i) {
        git_patch* patch = nullptr;
        if (git::workdirPatchFromDiff(&patch, diff, i, repository, &options) != 0) {
            textMade = false;
            continue;
        }
        if (!patch)
            continue;
        if (textMade && !git::appendPatchText(text, patch))
            textMade = false;
        size_t added = 0, removed = 0;
        git_patch_line_stats(nullptr, &added, &removed, patch);
        const git_diff_delta* delta = git_patch_get_delta(patch);
        const char* path = delta->status == GIT_DELTA_DELETED ? delta->old_file.path : delta->new_file.path;
        if (!path)
            path = delta->old_file.path ? delta->old_file.path : "";
        std::pair<int, int>& counts = result.lineCounts[QByteArray(path)];
        counts.first += static_cast<int>(added);
        counts.second += static_cast<int>(removed);
        Log::infof("File: %s + %d - %d", path, static_cast<int>(added), static_cast<int>(removed));
        git_patch_free(patch);
    }

    if (!textMade) {
        std::fprintf(stderr, "Error generating diff buffer: %s\n", git::lastGitErrorMessage());
        git_diff_free(diff);
        return result;
    }
    result.diffText = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    git_diff_free(diff);
    return result;
}

} // namespace brantel::views
