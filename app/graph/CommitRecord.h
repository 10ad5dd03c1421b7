#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brantel::graph {

struct LaneSegment;

// One commit of the history walk, as the revision graph lays it out and draws it. A plain
// value; the texts are UTF-8 bytes as libgit2 gives them.
struct CommitRecord {
    std::string hash;                 // 40 lower-case hex digits; "00000000" for the pending node
    std::vector<std::string> parents; // in the commit's parent order; empty for a root commit
    std::string message;              // raw, as stored
    std::string authorName;
    std::string authorEmail;
    std::string date;                 // local time, "%Y-%m-%d %H:%M:%S"
    int32_t index = 0;                // position in walk order, 0 for the newest
    // Set by the lane layout: row is the position in the laid-out order, -1 until laid out.
    int32_t row = -1;
    int32_t level = -1;
    float x = 0;                      // grid position, set by computeCommitPositions
    float y = 0;
    int32_t lane = -1;
    LaneSegment* segment = nullptr;   // not owned
};

// How a working tree whose status could not be read is named (the pending node's message starts
// with it, followed by ": " and the reason; the repository tree's row says it too).
inline constexpr const char* unknownStatusText = "Status unknown";
// A working tree whose only changes are untracked files, as git says it.
inline constexpr const char* untrackedOnlyText = "nothing added to commit but untracked files present";

} // namespace brantel::graph

namespace brantel::explorer {
using brantel::graph::CommitRecord;
}
