/*
 * Checks the weighted sums a SkinPoint builds from its influences, both with a source point added
 * in and for the rest pose alone. The fixture supplies one influence bound to a frame and one
 * without, so each test covers both paths at once. The choice of formula comes from the global
 * skinningMode, which the fixture sets back to 0 before and after each test so that no mode leaks
 * into another.
 */
#include "SkinPoint.h"
#include "Frame.h"
#include "Quaternion.h"
#include "SkinInfluence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantorel;

namespace {

// The tolerance is needed because a 90 degree rotation in floats leaves tiny residues where the
// exact answer is 0.
void expectNear(const Vector3D& actual, const Vector3D& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what << " (x)";
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what << " (y)";
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what << " (z)";
}

// One influence bound to a frame that translates by (10, 0, 0) and is oriented 90 degrees
// about z, and one unbound influence.
class SkinPointTest : public testing::Test {
protected:
    void SetUp() override {
        skinningMode = 0;
        // Matrix and orientation are set separately, and the matrix only translates. Positions
        // therefore move without turning, (1, 0, 0) to (11, 0, 0), while directions turn by the
        // orientation, (1, 0, 0) to (0, 1, 0).
        frame.matrix.setTranslation({10, 0, 0});
        frame.orientation = Quaternion::fromAxisAngle({0, 0, 1}, 90);
        influences[0] = SkinInfluence({1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, &frame, 0.5f, 3);
        influences[1] = SkinInfluence({2, 2, 2}, {1, 1, 1}, {0, 2, 0}, {0, 0, 4}, nullptr, 0.25f, 7);
        // The point refers to the fixture's array and does not copy it, so the array has to live
        // as long as the point.
        point = SkinPoint(influences, 2);
        // Stale sums that the accumulation must discard.
        point.position = {100, 100, 100};
        for (Vector3D& d : point.directions)
            d = {50, 50, 50};
        source.position = {0, 1, 0};
        source.directions[0] = {0, 0, 1};
        source.directions[1] = {1, 0, 0};
        source.directions[2] = {0, 1, 0};
    }
    void TearDown() override { skinningMode = 0; }

    Frame frame;
    SkinInfluence influences[2];
    SkinPoint point;
    SkinPoint source;
};

} // namespace

TEST_F(SkinPointTest, Accessors) {
    EXPECT_EQ(point.influences(), influences);
    EXPECT_EQ(point.influenceCount(), 2);
    EXPECT_EQ(influences[0].weight(), 0.5f);
    EXPECT_EQ(influences[0].index(), 3);
    EXPECT_EQ(influences[1].index(), 7);
}

TEST_F(SkinPointTest, AccumulateAddsTheSourceByTheSkinningMode) {
    struct Case {
        int mode;
        Vector3D position;
    };
    // Mode 0: w J(P) + w R^-1(S) = 0.5 (11, 0, 0) + 0.5 (1, 0, 0).
    // Otherwise: w (J(P) + S) = 0.5 ((11, 0, 0) + (0, 1, 0)).
    const std::vector<Case> cases = {{0, {6, 0, 0}}, {1, {5.5f, 0.5f, 0}}, {2, {5.5f, 0.5f, 0}}};
    for (const Case& c : cases) {
        skinningMode = c.mode;
        // Only the position is made stale again for each mode. The directions still hold the
        // previous mode's sums, so an accumulation that failed to clear them would show up on the
        // second pass.
        point.position = {100, 100, 100};
        point.accumulate(source);
        const std::string mode = "mode " + std::to_string(c.mode);
        expectNear(point.position, c.position, mode + ": position");
        // Directions in every mode: w (R(Dk) + Tk); the unbound influence adds nothing.
        expectNear(point.directions[0], {0, 0.5f, 0.5f}, mode + ": direction 1");
        expectNear(point.directions[1], {0, 0, 0}, mode + ": direction 2");
        expectNear(point.directions[2], {0, 0.5f, 0.5f}, mode + ": direction 3");
    }
}

TEST_F(SkinPointTest, AccumulateRestUsesTheFrameOrTheInfluenceItself) {
    // Unlike accumulate(), the unbound influence counts here, with its own vectors taken
    // untransformed. The weights 0.5 and 0.25 are not normalised to 1: x is 0.5 * 11 + 0.25 * 2 =
    // 6.
    point.accumulateRest();
    // 0.5 J(1, 0, 0) + 0.25 (2, 2, 2)
    expectNear(point.position, {6, 0.5f, 0.5f}, "position");
    // 0.5 R(Dk) + 0.25 Dk of the unbound influence
    expectNear(point.directions[0], {0.25f, 0.75f, 0.25f}, "direction 1");
    expectNear(point.directions[1], {-0.5f, 0.5f, 0}, "direction 2");
    expectNear(point.directions[2], {0, 0, 1.5f}, "direction 3");
}

TEST_F(SkinPointTest, NoInfluencesGiveZeroSums) {
    // With no influences the loop adds nothing, yet the old sums must still be replaced by zero.
    // Exact comparison is fine since no rounding takes place.
    SkinPoint empty;
    empty.position = {1, 2, 3};
    empty.directions[1] = {4, 5, 6};
    empty.accumulate(source);
    EXPECT_EQ(empty.position, Vector3D());
    EXPECT_EQ(empty.directions[1], Vector3D());
    empty.position = {1, 2, 3};
    empty.accumulateRest();
    EXPECT_EQ(empty.position, Vector3D());
}
