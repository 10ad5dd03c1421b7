/*
 * Turns the deltas of a diff into patch text, appended in delta order to the caller's string. Each
 * patch comes from libgit2's own diff, except for an empty work-tree file, whose patch is built
 * from its old blob and an empty buffer so that libgit2 need not load the file.
 */
#include "WorkdirPatches.h"

namespace brantel::git {

namespace {

// A working-tree file that exists and is empty, with content libgit2 would load through its
// filters. Untracked and ignored files are loaded only on request, which the callers never make.
bool isEmptyWorkFile(const git_diff_delta& delta)
{
    if (delta.status == GIT_DELTA_DELETED || delta.status == GIT_DELTA_UNTRACKED ||
        delta.status == GIT_DELTA_IGNORED || delta.status == GIT_DELTA_UNMODIFIED)
        return false;
    const git_diff_file& file = delta.new_file;
    // A size of 0 counts only with the valid-size flag, since it may otherwise just be unset; the
    // mode test leaves out links and submodules.
    return (file.flags & GIT_DIFF_FLAG_EXISTS) && (file.flags & GIT_DIFF_FLAG_VALID_SIZE) && file.size == 0 &&
           (file.mode == GIT_FILEMODE_BLOB || file.mode == GIT_FILEMODE_BLOB_EXECUTABLE);
}

} // namespace

int workdirPatchFromDiff(git_patch** out, git_diff* diff, std::size_t index, git_repository* repo,
                         const git_diff_options* options)
{
    *out = nullptr;
    const git_diff_delta* delta = git_diff_get_delta(diff, index);
    if (!delta || !repo || !isEmptyWorkFile(*delta))
        return git_patch_from_diff(out, diff, index);
    git_blob* old = nullptr;
    // Without an old side, as for an added file, old stays null, which libgit2 diffs as empty
    // content.
    if ((delta->old_file.flags & GIT_DIFF_FLAG_EXISTS) && !git_oid_is_zero(&delta->old_file.id)) {
        if (const int found = git_blob_lookup(&old, repo, &delta->old_file.id); found != 0)
            return found;
    }
    git_diff_options blobOptions = GIT_DIFF_OPTIONS_INIT;
    if (options)
        blobOptions = *options;
    // A blob pair has no paths to match and no tree walk to report.
    blobOptions.pathspec = {nullptr, 0};
    blobOptions.notify_cb = nullptr;
    blobOptions.progress_cb = nullptr;
    blobOptions.payload = nullptr;
    // The new side is zero bytes long, so an old blob of three lines gives three deleted lines.
    const int made =
        git_patch_from_blob_and_buffer(out, old, delta->old_file.path, "", 0, delta->new_file.path, &blobOptions);
    git_blob_free(old);
    return made;
}

bool appendPatchText(std::string& out, git_patch* patch)
{
    git_buf text = GIT_BUF_INIT;
    const bool printed = git_patch_to_buf(&text, patch) == 0;
    if (printed && text.ptr)
        out.append(text.ptr, text.size);
    git_buf_dispose(&text);
    return printed;
}

bool workdirPatchText(std::string& out, git_diff* diff, git_repository* repo, const git_diff_options* options)
{
    const std::size_t deltas = git_diff_num_deltas(diff);
    for (std::size_t i = 0; i < deltas; ++i) {
        git_patch* patch = nullptr;
        // On failure, out keeps what earlier deltas appended: an error at index 2 leaves the text
        // of 0 and 1.
        if (workdirPatchFromDiff(&patch, diff, i, repo, options) != 0)
            return false;
        // libgit2 can succeed without making a patch, as for an unchanged file; such a delta adds
        // no text and is no failure.
        const bool printed = !patch || appendPatchText(out, patch);
        git_patch_free(patch);
        if (!printed)
            return false;
    }
    return true;
}

} // namespace brantel::git
