#pragma once

#include <cstdint>
#include <string>

namespace brantel::graph {

// One stash entry; lists run in libgit2's order, most recent first (index 0). The revision
// graph puts a badge on its base commit.
struct Stash {
    int32_t index = 0;
    std::string message;        // as the stash reflog holds it
    std::string stashId;        // 40 hex digits
    std::string commitId;       // the stash commit as looked up; empty when the lookup failed
    std::string commitMessage;
    std::string committerName;
    std::string committerEmail;
    std::string parentCommitId; // HEAD at the time of stashing (the base); empty when unreadable
};

} // namespace brantel::graph
