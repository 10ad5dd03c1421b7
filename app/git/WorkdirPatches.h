#pragma once

#include <git2.h>

#include <cstddef>
#include <string>

namespace brantel::git {

// git_patch_from_diff for a diff whose new side is the working tree. libgit2 1.5 frees a static
// buffer ("free(): invalid pointer" in git_patch_free) when it loads an empty working-tree file
// through a filter (text=auto, eol, ident): the file a checkout left empty when it was killed
// between truncating and writing it. The patch of such a file is made from its old blob against
// an empty buffer, which is what the filtered content is. options: those the diff was made with.
int workdirPatchFromDiff(git_patch** out, git_diff* diff, std::size_t index, git_repository* repo,
                         const git_diff_options* options);

// The diff's patch text, as git_diff_to_buf gives it in the patch format, one delta at a time
// through workdirPatchFromDiff. False when a patch cannot be made or printed.
bool workdirPatchText(std::string& out, git_diff* diff, git_repository* repo, const git_diff_options* options);

// Appends one patch's text; the patches of a diff in delta order give workdirPatchText.
bool appendPatchText(std::string& out, git_patch* patch);

} // namespace brantel::git
