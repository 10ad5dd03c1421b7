/*
 * Checks animation values from the bottom up: Bezier paths, the curves built on them, the
 * sequences that shift a curve in time, and the tracks that string sequences together. In a curve
 * x is the time in milliseconds and y the value. Two helpers build paths with straight segments,
 * so most expected values are plain linear interpolation that can be worked out by hand.
 */
#include "AnimationCurve.h"
#include "AnimationTrack.h"
#include "BezierPath.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// Handles at (x, y) with tangents along the chord to their neighbours: straight segments.
BezierPath straightPath(std::initializer_list<Vector3D> points) {
    BezierPath path;
    std::vector<Vector3D> p(points);
    for (size_t k = 0; k < p.size(); ++k) {
        // A third of the chord on each side makes x and y advance evenly along the segment: from
        // (0, 10) to (100, 30) the out tangent is about (33.3, 6.7). End handles get a zero
        // tangent on their open side. Testing k + 1 < size, not k < size - 1, avoids unsigned
        // wrap-around.
        const Vector3D in = k > 0 ? (p[k - 1] - p[k]) * (1.0f / 3) : Vector3D();
        const Vector3D out = k + 1 < p.size() ? (p[k + 1] - p[k]) * (1.0f / 3) : Vector3D();
        path.addHandle(BezierHandle(p[k], in, out));
    }
    return path;
}

// A curve of keys at (time, value) over straight segments.
AnimationCurve* curveOf(std::initializer_list<Vector3D> keys) {
    // The caller receives a raw pointer and must pass it to something that keeps it, such as a
    // sequence or a unique_ptr.
    auto* curve = new AnimationCurve();
    const BezierPath path = straightPath(keys);
    for (int k = 0; k < path.handleCount(); ++k)
        curve->addHandle(path.handle(k));
    return curve;
}

} // namespace

TEST(BezierPathTest, ValueAtClampsOutsideAndFollowsAStraightSegment) {
    const BezierPath path = straightPath({Vector3D(0, 10, 0), Vector3D(100, 30, 0), Vector3D(200, 0, 0)});
    EXPECT_FLOAT_EQ(path.valueAt(-50), 10.0f);
    EXPECT_FLOAT_EQ(path.valueAt(500), 0.0f);
    EXPECT_FLOAT_EQ(path.valueAt(100), 30.0f);
    // The first segment rises from 10 to 30 over 100, hence 10 + x / 5. The tolerance allows for
    // valueAt approaching x in a limited number of steps.
    for (float x : {12.5f, 37.0f, 50.0f, 99.0f})
        EXPECT_NEAR(path.valueAt(x), 10 + x / 5, 0.01f) << x;
    EXPECT_NEAR(path.valueAt(150), 15.0f, 0.01f);
    EXPECT_FLOAT_EQ(BezierPath().valueAt(3), 0.0f);
}

TEST(BezierPathTest, OneStepGivesTheFirstSplitsMidpoint) {
    BezierPath path = straightPath({Vector3D(0, 0, 0), Vector3D(100, 40, 0)});
    // The search halves the segment at each step. After one step it stands at the middle, value
    // 20, whichever x was asked for.
    path.setSteps(1);
    EXPECT_FLOAT_EQ(path.valueAt(10), 20.0f);
    EXPECT_FLOAT_EQ(path.valueAt(90), 20.0f);
}

TEST(BezierPathTest, SamplingCountsAndClosing) {
    BezierPath path = straightPath({Vector3D(0, 0, 0), Vector3D(10, 0, 0), Vector3D(10, 10, 0)});
    path.sample(20, false);
    // Twenty points for each of the two segments; closing the path adds a third segment and makes
    // 60.
    EXPECT_EQ(path.points().getNumElements(), 40);
    path.sample(20, true);
    ASSERT_EQ(path.points().getNumElements(), 60);
    // The closing segment runs from the last handle back towards the first.
    const Vector3D& last = path.points().getData()[59];
    EXPECT_LT(last.x, 1.0f);
    EXPECT_LT(last.y, 1.0f);
    EXPECT_EQ(path.points().getData()[0], Vector3D(0, 0, 0));

    const BezierPath bell(0, 10, 0, 5, 2, 3);
    EXPECT_EQ(bell.handleCount(), 3);
    // No sample() call came before this, so the constructor has already sampled its two segments.
    EXPECT_EQ(bell.points().getNumElements(), 40);
    EXPECT_EQ(bell.handle(2).position, Vector3D(20, 0, 0));
    EXPECT_EQ(bell.handle(1).inTangent, Vector3D(-3, 0, 0));
}

TEST(BezierPathTest, PointAtWrapsToTheFirstHandle) {
    const BezierPath path = straightPath({Vector3D(0, 0, 0), Vector3D(9, 0, 0)});
    Vector3D point(7, 7, 7);
    // With no handles the output argument is left as it was, so callers need to give it a starting
    // value.
    BezierPath().pointAt(0.5f, point);
    EXPECT_EQ(point, Vector3D(7, 7, 7)) << "no handles leave the point";
    path.pointAt(0.5f, point);
    EXPECT_NEAR(point.x, 4.5f, 1e-5f);
    path.pointAt(1.0f, point);
    EXPECT_NEAR(point.x, 9.0f, 1e-5f);
}

TEST(BezierPathTest, EasingTimeInvertsTheValue) {
    // As the settings dialog calls it: minimum 0, maximum 100.
    const float y = computeBezierValue(0, 100, 0, 100, 100, 0, 30, 0.001f);
    EXPECT_LT(y, 30.0f) << "the values start slowly";
    // Feeds the computed value back in and expects the time 30 again, so the pair is checked
    // without fixing the value itself.
    EXPECT_NEAR(computeBezierTime(0, 100, 0, 100, 100, 0, y, 0.001f), 30.0f, 0.05f);
    EXPECT_NEAR(computeBezierTime(0, 100, 0, 100, 100, 0, 0, 0.001f), 0.0f, 0.002f);
}

TEST(BezierPathTest, TangentsAndFrames) {
    BezierPath path = straightPath({Vector3D(0, 0, 0), Vector3D(4, 0, 0), Vector3D(4, 2, 0)});
    path.smoothTangents(false);
    // Each open end takes half its chord: 4 / 2 forwards at the first handle, 2 / 2 backwards at
    // the last.
    EXPECT_NEAR(path.handle(0).outTangent.x, 2.0f, 1e-5f);
    EXPECT_NEAR(path.handle(2).inTangent.y, -1.0f, 1e-5f);
    path.smoothTangentsEven(false);
    // Both tangents of the middle handle take half the shorter chord.
    EXPECT_NEAR(path.handle(1).outTangent.length(), 1.0f, 1e-5f);
    EXPECT_NEAR(path.handle(1).inTangent.length(), 1.0f, 1e-5f);
    // Must come last: it overwrites the tangents checked above with opposite vectors of length 1.
    path.computeFrames(Vector3D(0, 0, 1));
    EXPECT_NEAR(path.handle(0).inTangent.length(), 1.0f, 1e-5f);
    EXPECT_EQ(path.handle(0).outTangent, -path.handle(0).inTangent);
    EXPECT_NEAR(path.handle(0).side.length(), 1.0f, 1e-5f);
}

TEST(AnimationTest, SequenceIsActiveOverItsCurveShiftedByTheOffset) {
    // The curve's 0 to 2000 becomes 1000 to 3000, with both ends included. Time 2000 is curve time
    // 1000, halfway, so 50.
    AnimationSequence sequence("move", curveOf({Vector3D(0, 0, 0), Vector3D(2000, 100, 0)}), 1000, true);
    EXPECT_FALSE(sequence.isActive(999));
    EXPECT_TRUE(sequence.isActive(1000));
    EXPECT_TRUE(sequence.isActive(3000));
    EXPECT_FALSE(sequence.isActive(3001));
    EXPECT_NEAR(sequence.getValue(2000), 50.0f, 0.1f);
    EXPECT_FLOAT_EQ(sequence.start(), 1000.0f);
    EXPECT_FLOAT_EQ(sequence.end(), 3000.0f);
    EXPECT_FLOAT_EQ(sequence.endValue(), 100.0f);
    // Without a curve a sequence is never active, not even at its own offset, and its value is 0.
    AnimationSequence empty("none", nullptr, 0, false);
    EXPECT_FALSE(empty.isActive(0));
    EXPECT_EQ(empty.getValue(5), 0.0f);
}

TEST(AnimationTest, TrackGapsAndHeldEnds) {
    struct Case {
        int offset;
        bool hold;
        int time;
        float expected;
        // The curve's shape forms of the start and end values stay 0.
        float expectedWithShape;
    };
    // Sequence 1 runs 0..1000 from 10 to 20, sequence 2 runs 2000..3000 from 50 to 70.
    for (const Case& c : {Case{0, false, 500, 15, 15}, Case{0, false, 1500, 50, 0}, Case{250, false, 1500, 50, 0},
                          Case{-300, false, 1500, 50, 0}, Case{0, false, 4000, 70, 0}, Case{400, false, 4000, 70, 0},
                          Case{0, true, -500, 10, 10}, Case{0, true, 5000, 70, 70}, Case{0, false, -500, 50, 0},
                          Case{200, false, 500, 17, 17}}) {
        AnimationTrack track("position.x", 0, true);
        track.addSequence(new AnimationSequence("a", curveOf({Vector3D(0, 10, 0), Vector3D(1000, 20, 0)}), 0, true));
        track.addSequence(new AnimationSequence("b", curveOf({Vector3D(0, 50, 0), Vector3D(1000, 70, 0)}), 2000, true));
        // Both settings are applied after the sequences were added, so they have to take effect
        // when a value is read.
        track.timeOffset = c.offset;
        track.holdEnds = c.hold;
        EXPECT_NEAR(track.getValue(c.time), c.expected, 0.05f)
            << "offset " << c.offset << " hold " << c.hold << " time " << c.time;
        // The named form differs only outside the sequences, where it gives 0 unless the ends are
        // held.
        EXPECT_NEAR(track.getValue(c.time, "shape"), c.expectedWithShape, 0.05f) << "time " << c.time;
    }
    AnimationTrack empty("", 0, false);
    EXPECT_EQ(empty.getValue(10), 0.0f);
}

TEST(AnimationTest, CurvePrintsItsKeys) {
    std::unique_ptr<AnimationCurve> curve(curveOf({Vector3D(1500, 2, 0)}));
    LogCapture info({Log::Info});
    curve->print("solo");
    EXPECT_TRUE(info.contains("AnimationCurve solo contains 1 keys"));
    // The time 1500 prints as 1.5 seconds, and a lone key has length 0.
    EXPECT_TRUE(info.contains("[0] time : 1.5 seconds, length 0.0 seconds, value 2.000"));
    EXPECT_FLOAT_EQ(curve->end(), 1500.0f);
    EXPECT_FLOAT_EQ(curve->startValue(), 2.0f);
    LogCapture debug({Log::Debug});
    AnimationStream stream;
    // The base stream is usable as it stands: it returns 0 and notes the call at debug level only.
    EXPECT_EQ(stream.getValue(3), 0.0f);
    EXPECT_TRUE(debug.contains("AnationStream::getValue not overloaded"));
}
