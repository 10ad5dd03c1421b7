/*
 * Places commits on a grid: each record gets a row from its order, a lane from its parents, and a
 * position in steps of 50. layoutCommitLanes comes first: it may reverse the records, fills the
 * rows and commitMap, then hands the records one by one to assignCommitLane, which extends a
 * parent's lane, reuses an idle one or opens a new one. Each choice builds on the lanes left by
 * earlier records, so parents have to come before children. Lanes and records hold plain pointers
 * to segments that the segments vector owns. computeCommitPositions reads the finished lanes and
 * so belongs last.
 */
#include "LaneLayout.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "Trace.h"

using Vantorel::TraceLevel;
using Vantorel::tracef;

namespace brantel::graph {

void LaneLayout::layoutCommitLanes(std::vector<CommitRecord>& records, const std::string& name)
{
    branchName = name;
    // The walk gives newest first; the layout wants the parents before their children.
    if (records.size() >= 2) {
        // At most the first 50 records, so 49 neighbouring pairs, are sampled; the size check
        // above keeps the subtraction from wrapping. One record directly followed by its own
        // parent is taken as proof of newest-first order. Without such a pair the order stays as
        // it came.
        const size_t pairs = std::min<size_t>(records.size(), 50) - 1;
        for (size_t i = 0; i < pairs; ++i) {
            const auto& parents = records[i].parents;
            if (std::find(parents.begin(), parents.end(), records[i + 1].hash) != parents.end()) {
                std::reverse(records.begin(), records.end());
                tracef(TraceLevel::Frames, "Reversing commit order\n");
                break;
            }
        }
    }
    int32_t row = 0;
    for (CommitRecord& record : records) {
        // The pointer is taken after the reversal, which moves the contents between elements and
        // would leave it leading to another commit. All rows have to be set before the first lane
        // is chosen, because findFreeLane compares them.
        commitMap[record.hash] = &record;
        record.row = row++;
    }
    for (CommitRecord& record : records)
        record.lane = assignCommitLane(record, records, commitMap);
}

// Decides by what stands at the tip of the parents' lanes now. With A in row 0 and its child B in
// row 1, B extends lane 0. A second child C of A in row 2 finds lane 0 with B at its tip, so it
// goes on to findFreeLane, which opens lane 1.
int32_t LaneLayout::assignCommitLane(CommitRecord& record, std::vector<CommitRecord>& records, CommitMap& map)
{
    if (record.parents.empty() || lanes.empty())
        return newLane(record);
    const size_t parentCount = record.parents.size();
    CommitRecord* reference = nullptr;
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t result = -1;
    for (const std::string& hash : record.parents) {
        const int32_t lane = findLaneOfCommit(hash);
        if (lane == -1) {
            tracef(TraceLevel::Frames, "Parent: %s not found in any lane for commit: %s\n", hash.c_str(),
                   record.hash.c_str());
            // The lookup sees only the ends of segments, so a parent in the middle of a run lands
            // here too. Its record becomes the reference from which findFreeLane starts its busy
            // check; of several such parents the last one counts.
            const auto found = map.find(hash);
            if (found != map.end())
                reference = found->second;
            else
                tracef(TraceLevel::Frames, "Parent commit with hash %s not found in commitMap.\n", hash.c_str());
            continue;
        }
        const bool atTip = lane >= 0 && size_t(lane) < lanes.size() && !lanes[size_t(lane)].segments.empty() &&
                           lanes[size_t(lane)].segments.back()->last &&
                           lanes[size_t(lane)].segments.back()->last->hash == hash;
        if (!atTip) {
            tracef(TraceLevel::Frames, "Parent's lane: %d is occupied by another commit, looking for a new lane.\n",
                   lane);
            continue;
        }
        if (parentCount == 1) {
            appendToLane(lane, record);
            tracef(TraceLevel::Frames, "Reusing parent's lane: %d for commit: %s\n", lane, record.hash.c_str());
            return lane;
        }
        // A merge looks at all its parents before it chooses: with parents at the tips of lanes 3
        // and 1, it continues lane 1.
        if (lane < lowest) {
            lowest = lane;
            result = lane;
        }
    }
    if (parentCount == 1) {
        const int32_t lane = findFreeLane(record, reference, records);
        tracef(TraceLevel::Frames, "No valid parent lanes found. Using new lane: %d for commit: %s\n", lane,
               record.hash.c_str());
        return lane;
    }
    if (result != -1) {
        // This loop only writes traces; the other parents' lanes keep their segments and stay open
        // to reuse by findFreeLane.
        for (const std::string& hash : record.parents) {
            const int32_t lane = findLaneOfCommit(hash);
            if (lane != -1 && lane != result && lane != 0)
                tracef(TraceLevel::Frames, "Closing lane %d at terminal index: %d\n", lane, record.row);
        }
        appendToLane(result, record);
        tracef(TraceLevel::Frames, "Reusing lowest parent's lane: %d for merge commit: %s\n", result,
               record.hash.c_str());
        return result;
    }
    const int32_t lane = findFreeLane(record, reference, records);
    tracef(TraceLevel::Frames, "No valid parent lanes found for merge. Using new lane: %d for commit: %s\n", lane,
           record.hash.c_str());
    return lane;
}

// Compares only the first and last commit of each segment, so -1 does not mean that the commit has
// no lane.
int32_t LaneLayout::findLaneOfCommit(const std::string& hash) const
{
    for (const Lane& lane : lanes)
        for (const LaneSegment* segment : lane.segments)
            if ((segment->first && segment->first->hash == hash) || (segment->last && segment->last->hash == hash))
                return lane.number;
    return -1;
}

void LaneLayout::attachNewSegment(int32_t lane, CommitRecord& record)
{
    LaneSegment* segment = createSegment(lane, &record, &record);
    lanes[size_t(lane)].segments.push_back(segment);
    record.segment = segment;
    tracef(TraceLevel::Frames, "Creating new segment in lane: %d for commit: %s\n", lane, record.hash.c_str());
}

// Extends the lane's newest segment when its last commit is any parent of the record, which keeps
// the run in one colour. Otherwise the record starts a segment of its own in the same lane. A lane
// number out of range leaves everything unchanged.
void LaneLayout::appendToLane(int32_t lane, CommitRecord& record)
{
    if (lane < 0 || size_t(lane) >= lanes.size())
        return;
    std::vector<LaneSegment*>& list = lanes[size_t(lane)].segments;
    if (!list.empty()) {
        LaneSegment* last = list.back();
        for (const std::string& parent : record.parents) {
            if (last->last && last->last->hash == parent) {
                last->last = &record;
                record.segment = last;
                tracef(TraceLevel::Frames, "Appending commit: %s to existing segment in lane: %d\n",
                       record.hash.c_str(), lane);
                return;
            }
        }
    }
    attachNewSegment(lane, record);
}

int32_t LaneLayout::newLane(CommitRecord& record)
{
    // The number equals the lane's index in lanes, since both grow together here; other methods
    // index lanes by number and rely on it.
    const int32_t lane = nextLane++;
    lanes.push_back(Lane{lane, {}});
    LaneSegment* segment = createSegment(lane, &record, &record);
    lanes.back().segments.push_back(segment);
    record.segment = segment;
    record.lane = lane;
    tracef(TraceLevel::Frames, "Creating new lane: %d for commit: %s\n", lane, record.hash.c_str());
    tracef(TraceLevel::Frames, "Assigned segment color after lane creation: [%f, %f, %f]\n", segment->color[0],
           segment->color[1], segment->color[2]);
    return lane;
}

int32_t LaneLayout::findFreeLane(CommitRecord& record, CommitRecord* reference, std::vector<CommitRecord>& records)
{
    if (lanes.size() < 2)
        return newLane(record);
    // Lane 0 is never offered for reuse, so a commit gets there only by opening it or by
    // continuing its tip.
    for (size_t i = 1; i < lanes.size(); ++i) {
        const std::vector<LaneSegment*>& list = lanes[i].segments;
        if (list.empty() || !list.back()->last)
            continue;
        bool busy = false;
        if (reference) {
            // Tests the rows strictly between the parent and this commit, where the connecting
            // edge has to pass. With the parent in row 2 and the commit in row 6, a segment
            // covering row 4 blocks the lane, while one ending in row 2 does not.
            for (int32_t j = reference->row + 1; j < record.row && !busy; ++j) {
                if (j < 0 || size_t(j) >= records.size())
                    continue;
                const int32_t row = records[size_t(j)].row;
                for (const LaneSegment* segment : list)
                    if (segment->first && segment->last && segment->first->row <= row && row <= segment->last->row) {
                        busy = true;
                        break;
                    }
            }
        }
        if (busy)
            continue;
        appendToLane(int32_t(i), record);
        tracef(TraceLevel::Frames, "Reusing available lane: %d for commit: %s\n", int(i), record.hash.c_str());
        return int32_t(i);
    }
    const int32_t lane = newLane(record);
    tracef(TraceLevel::Frames, "No valid parent lanes found. Creating new lane: %d for commit: %s\n", lane,
           record.hash.c_str());
    return lane;
}

LaneSegment* LaneLayout::createSegment(int32_t lane, CommitRecord* first, CommitRecord* last)
{
    auto segment = std::make_unique<LaneSegment>();
    segment->lane = lane;
    segment->first = first;
    segment->last = last;
    assignSegmentColor(*segment);
    // The vector holds pointers to separately allocated segments, so its growth does not move them
    // and the plain pointers in lanes and records stay valid.
    segments.push_back(std::move(segment));
    return segments.back().get();
}

void LaneLayout::assignSegmentColor(LaneSegment& segment)
{
    if (segment.lane == -1) {
        tracef(TraceLevel::Frames, "No lane set for LaneSegment\n");
        return;
    }
    if (segment.lane == 0) {
        segment.color[0] = 0.0f;
        segment.color[1] = 0.7f;
        segment.color[2] = 1.0f;
        return;
    }
    // rand is never seeded, so one history gets the same light colours on every run.
    for (float& component : segment.color)
        component = float(std::rand() % 32768) / 65534.0f + 0.5f;
}

// Walks from the last record back, so the newest commit lies at y 0. Three records in lanes 0, 1
// and 0 get, from last to first, (0, 0), (50, 50) and (0, 100). The result goes both into the map
// and into the records.
PositionMap LaneLayout::computeCommitPositions(std::vector<CommitRecord>& records)
{
    PositionMap positions;
    int32_t k = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it, ++k) {
        const int32_t x = it->lane * 50;
        const int32_t y = 50 * k;
        positions[it->hash] = {x, y};
        it->x = float(x);
        it->y = float(y);
    }
    return positions;
}

} // namespace brantel::graph
