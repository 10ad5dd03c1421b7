// The revision graph's lane layout: order, rows, lanes, segments, colours and positions.
#include "LaneLayout.h"
#include "Trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using brantel::graph::CommitRecord;
using brantel::graph::LaneLayout;

namespace {

CommitRecord record(const std::string& hash, std::vector<std::string> parents = {})
{
    CommitRecord r;
    r.hash = hash;
    r.parents = std::move(parents);
    return r;
}

// Runs f with the layout's traces captured.
template <class F> std::string traced(F f)
{
    Vantorel::setTraceLevel(Vantorel::TraceLevel::Frames);
    testing::internal::CaptureStdout();
    f();
    const std::string out = testing::internal::GetCapturedStdout();
    Vantorel::setTraceLevel(Vantorel::TraceLevel::Events);
    return out;
}

TEST(LaneLayout, OneRecordOpensLaneZeroInItsFixedColour)
{
    std::vector<CommitRecord> records{record("00000000")};
    LaneLayout layout;
    layout.layoutCommitLanes(records, "main");
    EXPECT_EQ(records[0].row, 0);
    EXPECT_EQ(records[0].lane, 0);
    ASSERT_NE(records[0].segment, nullptr);
    EXPECT_FLOAT_EQ(records[0].segment->color[0], 0.0f);
    EXPECT_FLOAT_EQ(records[0].segment->color[1], 0.7f);
    EXPECT_FLOAT_EQ(records[0].segment->color[2], 1.0f);
    EXPECT_EQ(layout.branchName, "main");
}

TEST(LaneLayout, ANewestFirstLinearHistoryIsReversedIntoOneSegmentOfLaneZero)
{
    std::vector<CommitRecord> records{record("00000000", {"c199"})};
    for (int i = 199; i >= 0; --i)
        records.push_back(i > 0 ? record("c" + std::to_string(i), {"c" + std::to_string(i - 1)}) : record("c0"));
    LaneLayout layout;
    const std::string out = traced([&] { layout.layoutCommitLanes(records, "main"); });
    EXPECT_NE(out.find("Reversing commit order\n"), std::string::npos);
    EXPECT_EQ(records.front().hash, "c0");
    EXPECT_EQ(records.back().hash, "00000000");
    ASSERT_EQ(layout.lanes.size(), 1u);
    EXPECT_EQ(layout.lanes[0].segments.size(), 1u);
    for (const CommitRecord& r : records)
        EXPECT_EQ(r.lane, 0) << r.hash;
    const auto positions = LaneLayout::computeCommitPositions(records);
    EXPECT_EQ(positions.at("00000000"), std::make_pair(0, 0));
    EXPECT_EQ(positions.at("c0"), std::make_pair(0, 50 * 200));
    EXPECT_FLOAT_EQ(records.front().y, 10000.0f);
}

TEST(LaneLayout, OnlyTheFirst49PairsDecideTheOrder)
{
    std::vector<CommitRecord> oldestFirst;
    for (int i = 0; i < 60; ++i)
        oldestFirst.push_back(i > 0 ? record("c" + std::to_string(i), {"c" + std::to_string(i - 1)}) : record("c0"));
    // A child before its parent at pair 50 (records 50 and 51) is past the examined pairs.
    std::swap(oldestFirst[50], oldestFirst[51]);
    std::vector<CommitRecord> records = oldestFirst;
    LaneLayout layout;
    layout.layoutCommitLanes(records, "");
    EXPECT_EQ(records.front().hash, "c0");
    // At pair 48 (records 48 and 49) it does reverse.
    records = oldestFirst;
    std::swap(records[48], records[49]);
    LaneLayout second;
    second.layoutCommitLanes(records, "");
    EXPECT_EQ(records.front().hash, "c59");
}

// Four roots fill lanes 0 to 3; a merge of two of them joins the lowest parent lane.
TEST(LaneLayout, MergesJoinTheirLowestParentTipLane)
{
    struct Case {
        std::vector<std::string> parents;
        int lane;
        std::string closing; // the closing line expected, "" for none
    };
    const std::vector<Case> cases{
        {{"r0", "r3"}, 0, "Closing lane 3 at terminal index: 4\n"},
        {{"r2", "r3"}, 2, "Closing lane 3 at terminal index: 4\n"},
        {{"r3", "r2"}, 2, "Closing lane 3 at terminal index: 4\n"},
    };
    for (const Case& c : cases) {
        std::vector<CommitRecord> records{record("r0"), record("r1"), record("r2"), record("r3"), record("m", c.parents)};
        LaneLayout layout;
        const std::string out = traced([&] { layout.layoutCommitLanes(records, ""); });
        EXPECT_EQ(records[4].lane, c.lane) << c.parents[0] << c.parents[1];
        EXPECT_NE(out.find(c.closing), std::string::npos) << out;
        EXPECT_EQ(out.find("Closing lane 0"), std::string::npos);
        EXPECT_EQ(out.find("Closing lane 2"), std::string::npos);
        EXPECT_EQ(records[4].segment->lane, c.lane);
    }
}

TEST(LaneLayout, AMergeWhoseSecondParentIsNotATipJoinsTheFirstParentsLane)
{
    // a <- b on lane 0, a <- x (second child) goes to lane 1, merge m of x and a (a not a tip).
    std::vector<CommitRecord> records{record("a"), record("b", {"a"}), record("r"), record("x", {"r"}),
                                      record("m", {"x", "a"})};
    LaneLayout layout;
    const std::string out = traced([&] { layout.layoutCommitLanes(records, ""); });
    EXPECT_EQ(records[3].lane, 1);
    EXPECT_EQ(records[4].lane, 1);
    EXPECT_EQ(out.find("Closing lane"), std::string::npos);
}

TEST(LaneLayout, SecondChildrenAndRootsMoveToOtherLanes)
{
    // A second child of a, without lane 1: a new lane; then another: lane 1 (no row check).
    std::vector<CommitRecord> records{record("a"), record("b", {"a"}), record("c", {"a"}), record("d", {"a"}),
                                      record("root2")};
    LaneLayout layout;
    layout.layoutCommitLanes(records, "");
    EXPECT_EQ(records[1].lane, 0);
    EXPECT_EQ(records[2].lane, 1);
    EXPECT_EQ(records[3].lane, 1);
    EXPECT_EQ(records[4].lane, 2);
    for (const auto& lane : layout.lanes)
        for (const auto* segment : lane.segments) {
            EXPECT_EQ(segment->lane, lane.number);
            if (segment->lane > 0)
                for (float component : segment->color) {
                    EXPECT_GE(component, 0.5f);
                    EXPECT_LE(component, 1.0f);
                }
        }
    // A commit whose parent was not loaded, after lane 0 alone exists: a new lane.
    std::vector<CommitRecord> window{record("p"), record("q", {"unloaded"})};
    LaneLayout other;
    other.layoutCommitLanes(window, "");
    EXPECT_EQ(window[1].lane, 1);
}

TEST(LaneLayout, AnUnsetLaneKeepsItsColour)
{
    brantel::graph::LaneSegment segment;
    segment.color[0] = 0.25f;
    const std::string out = traced([&] { LaneLayout::assignSegmentColor(segment); });
    EXPECT_EQ(out, "No lane set for LaneSegment\n");
    EXPECT_FLOAT_EQ(segment.color[0], 0.25f);
}

} // namespace
