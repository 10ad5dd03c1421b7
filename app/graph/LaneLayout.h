#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CommitRecord.h"

namespace brantel::graph {

// A run of consecutive commits in one lane; its colour is that of the run's edges.
struct LaneSegment {
    int32_t lane = -1; // -1: no lane set
    CommitRecord* first = nullptr;
    CommitRecord* last = nullptr;
    float color[3] = {0, 0, 0};
};

// One column of the graph.
struct Lane {
    int32_t number = 0;
    std::vector<LaneSegment*> segments; // creation order, not owned
};

using CommitMap = std::unordered_map<std::string, CommitRecord*>;
using PositionMap = std::unordered_map<std::string, std::pair<int32_t, int32_t>>;

// The revision graph's lanes: orders the loaded commits oldest first, numbers them (row) and
// gives each a lane, keeping a commit in its parent's lane while it continues that line. Filled
// once per graph; it keeps pointers into the records vector, which must not be resized after.
// Traces go to standard output at the per-frame trace level.
class LaneLayout {
public:
    void layoutCommitLanes(std::vector<CommitRecord>& records, const std::string& branchName);
    int32_t assignCommitLane(CommitRecord& record, std::vector<CommitRecord>& records, CommitMap& map);
    int32_t findLaneOfCommit(const std::string& hash) const;
    void appendToLane(int32_t lane, CommitRecord& record);
    int32_t newLane(CommitRecord& record);
    int32_t findFreeLane(CommitRecord& record, CommitRecord* reference, std::vector<CommitRecord>& records);
    LaneSegment* createSegment(int32_t lane, CommitRecord* first, CommitRecord* last);
    static void assignSegmentColor(LaneSegment& segment);
    static PositionMap computeCommitPositions(std::vector<CommitRecord>& records);

    int32_t nextLane = 0;
    std::vector<Lane> lanes;
    CommitMap commitMap;
    std::vector<std::unique_ptr<LaneSegment>> segments;
    std::string branchName;

private:
    void attachNewSegment(int32_t lane, CommitRecord& record);
};

} // namespace brantel::graph
