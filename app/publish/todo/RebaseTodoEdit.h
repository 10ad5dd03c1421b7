#pragma once

#include <string>
#include <string_view>

// What the history rewrite's sequence editor does to git's instruction list, as plain bytes (no
// Qt, so that it also runs in the sanitizer build).
namespace brantel::publish {

struct RebaseTodoEdit {
    bool ok = false;
    std::string todo;  // the edited list when ok
    std::string error; // why the list was left alone otherwise
};

// The plan is one "<40 lower-case hex id> edit|drop" line per planned commit, each ending in a
// line feed. Every "pick <id>" line of a planned id (the id followed by a blank or the end of the
// line) gets "edit" or "drop" as its command word; every other byte stays as git wrote it. A
// planned id that matches no pick line or more than one, a malformed plan, and an instruction
// this rewrite never asks git for (exec, break, fixup, squash, update-ref and any other) fail.
RebaseTodoEdit editRebaseTodo(std::string_view todo, std::string_view plan);

} // namespace brantel::publish
