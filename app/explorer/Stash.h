#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "StashRecord.h"
#include "Str.h"

struct git_repository;

namespace brantel::explorer {

using brantel::graph::Stash;

// Throws std::runtime_error("Failed to list stashes") when the iteration fails; the callers
// catch it.
std::vector<Stash> listStashes(git_repository* repo);
// Also writes every entry to the info log; errors go to standard error and give an empty list.
// With error given, a list that could not be read leaves why in it (an empty list with an empty
// error is no stash at all).
std::vector<Stash> readStashList(const Vantorel::Str& path, std::string* error = nullptr);

// Stashes staged and unstaged changes of tracked files with the configured identity. A failure
// goes to standard error and, with error given, stays there with libgit2's reason ("Failed to
// create stash: ...").
bool createStash(const Vantorel::Str& path, const Vantorel::Str& message, std::string* error = nullptr);
bool applyStash(const Vantorel::Str& path, int index);
// Keeps the stash's commit under a safety snapshot ref first (its name into keptIn, when given),
// then drops it; a stash that cannot be kept is not dropped (why into error, when given).
bool dropStash(const Vantorel::Str& path, int index, std::string* keptIn = nullptr, std::string* error = nullptr);
// Applies, then drops; a stash that does not apply stays in the list. True when both steps did;
// else error (when given) says which failed and why.
bool popStashAt(const Vantorel::Str& path, int index, std::string* error = nullptr);

// Replaces the message of the stash at index in the stash reflog (UTF-8; line breaks become
// spaces). Edits the file without git's lock: it must not run while another process writes the
// stash reflog. The file is replaced atomically, so a failure leaves it as it was.
bool rewriteStashMessage(const Vantorel::Str& path, int index, const Vantorel::Str& message);

} // namespace brantel::explorer
