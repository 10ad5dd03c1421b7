#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brantel::graph {
struct LaneSegment;
}

namespace brantel::explorer {

// One commit of the history walk, the input of the revision graph's lane layout. A plain value;
// the texts are UTF-8 bytes as libgit2 gives them.
struct CommitRecord {
    std::string hash;                 // 40 lower-case hex digits
    std::vector<std::string> parents; // in the commit's parent order; empty for a root commit
    std::string message;              // raw, as stored
    std::string authorName;
    std::string authorEmail;
    std::string date;                 // local time, "%Y-%m-%d %H:%M:%S"
    int32_t index = 0;                // position in walk order, 0 for the newest
    // Set by the lane layout.
    int32_t row = -1;
    int32_t level = -1;
    int32_t graphValue1 = 0;
    int32_t graphValue2 = 0;
    int32_t lane = -1;
    int32_t graphValue3 = -1;
    brantel::graph::LaneSegment* segment = nullptr; // not owned
};

} // namespace brantel::explorer
