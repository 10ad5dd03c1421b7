#pragma once

#include <git2.h>

#include <string>
#include <vector>

namespace brantel::explorer {

// libgit2's reason why a stash did not apply, kept as it stands, with the files it means and
// what to do next: for "1 conflict prevents checkout" the files whose changes the stash would
// overwrite (conflicting: those its checkout named), for "1 uncommitted changes exist in the
// index" the files staged (libgit2 applies a stash only onto an index that matches HEAD).
// Another reason stays as it is.
std::string stashApplyRefusal(git_repository* repo, int code, const std::string& reason,
                              const std::vector<std::string>& conflicting);

// A checkout notification callback that adds each conflicting path to the
// std::vector<std::string> its payload points at.
int noteStashConflict(git_checkout_notify_t why, const char* path, const git_diff_file*, const git_diff_file*,
                      const git_diff_file*, void* payload);

} // namespace brantel::explorer
