// Transform frames and bone tracks.
#include "BoneTrack.h"
#include "File.h"
#include "Frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

using namespace Vantorel;

namespace {

// Elements are compared one by one within 1e-5, because the matrices come from float trigonometry
// and need not match bit for bit. The message carries the index that differs.
void expectMatrix(const Matrix4D& actual, const Matrix4D& expected, const std::string& what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5f) << what << " [" << i << "]";
}

void expectVector(const Vector3D& actual, const Vector3D& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Components are stored in the order x, y, z, w and narrowed to float, so rotation[0] is the
// quaternion's x. The round-trip test below relies on that.
BoneFrameData key(float x, float y, float z, const Quaternion& q) {
    BoneFrameData k;
    k.position[0] = x;
    k.position[1] = y;
    k.position[2] = z;
    k.rotation[0] = float(q.x);
    k.rotation[1] = float(q.y);
    k.rotation[2] = float(q.z);
    k.rotation[3] = float(q.w);
    return k;
}

} // namespace

TEST(FrameTest, LocalMatrixRotatesThenScalesThenTranslates) {
    Frame fresh;
    expectMatrix(fresh.local, Matrix4D(), "new local");
    expectMatrix(fresh.matrix, Matrix4D(), "new world");
    expectMatrix(fresh.drawMatrix(), Matrix4D(), "new modelview");
    expectVector(fresh.scale, {1, 1, 1}, "new scale");

    Frame set;
    set.setRotation(0, 90, 0);
    set.updateLocalMatrix();
    Matrix4D turn;
    Quaternion::fromEuler(0, 90, 0).toMatrix(turn);
    expectMatrix(set.local, turn, "setRotation (0, 90, 0)");
    Frame stepped;
    // Rotations accumulate: two steps of 45 about y have to end at the same local matrix as
    // setting 90 directly.
    stepped.rotate({0, 45, 0});
    stepped.rotate({0, 45, 0});
    stepped.updateLocalMatrix();
    expectMatrix(stepped.local, set.local, "two rotations by 45");

    Frame placed;
    placed.setScale(2, 1, 1);
    placed.setRotation(0, 0, 90);
    placed.setPosition(5, 0, 0);
    placed.updateLocalMatrix();
    // The expected point is built from the quaternion's own matrix, so the check doesn't depend on
    // which way a positive angle turns. (1, 0, 0) turns onto the y axis, where the x scale of 2 no
    // longer stretches it, and then moves to x = 5. Scaling first would have left it 2 long.
    Matrix4D r;
    Quaternion::fromEuler(0, 0, 90).toMatrix(r);
    const Vector3D turned = r.transformPoint({1, 0, 0});
    expectVector(placed.local.transformPoint({1, 0, 0}), {2 * turned.x + 5, turned.y, turned.z}, "scale after rotation");

    Frame grown;
    // The amount is added to the initial scale of 1, giving 2 on each axis; a multiplication would
    // have left 1.
    grown.scaleBy({1, 1, 1});
    expectVector(grown.scale, {2, 2, 2}, "scaleBy adds");
}

TEST(FrameTest, AttributesReachSingleComponents) {
    Frame frame;
    frame.setPosition(1, 2, 3);
    const float seven = 7;
    EXPECT_TRUE(frame.setAttributeValue(2, &seven));
    expectVector(frame.position, {1, 7, 3}, "type 2 sets y only");
    const float ninety = 90;
    EXPECT_TRUE(frame.setAttributeValue(6, &ninety));
    // Writing one angle must rebuild the quaternion too, and the comparison is exact, with no
    // tolerance.
    EXPECT_EQ(frame.orientation, Quaternion::fromEuler(0, 90, 0)) << "the orientation follows the angles";
    void* out = nullptr;
    // Type 4 holds no value of a frame: reading and writing both return false, and the caller's
    // pointer stays as it was.
    EXPECT_FALSE(frame.attributeValue(4, out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(frame.setAttributeValue(4, &seven));
    ASSERT_TRUE(frame.attributeValue(10, out));
    // The address handed out is that of the frame's own field, not of a copy, so a write through
    // it changes the frame.
    EXPECT_EQ(out, &frame.scale.y);
    ASSERT_TRUE(frame.attributeValue(21, out));
    EXPECT_EQ(out, frame.focusOffset());
}

TEST(FrameTest, NestedPushesChainWorldMatricesAndPopsRestore) {
    Frame parent, child;
    parent.setPosition(1, 0, 0);
    child.setPosition(0, 2, 0);
    parent.updateLocalMatrix();
    child.updateLocalMatrix();
    // Pushes nest from parent to child, and the pops run in reverse. The child's world matrix is
    // the parent's times its own local one, so its origin lands at (1, 0, 0) + (0, 2, 0) = (1, 2,
    // 0), and it keeps that matrix after the pops.
    parent.pushGlobalMatrix();
    child.pushGlobalMatrix();
    child.popGlobalMatrix();
    parent.popGlobalMatrix();
    expectVector(child.matrix.transformPoint({}), {1, 2, 0}, "child world");
    expectMatrix(Frame::currentMatrix(), Matrix4D(), "current frame matrix after the pops");
    Matrix4D view;
    view.setTranslation({0, 0, -10});
    // The view matrix moves the world origin (1, 2, 0) of the child by -10 in z.
    child.updateModelView(view);
    expectVector(child.drawMatrix().transformPoint({}), {1, 2, -10}, "modelview = view × world");
}

TEST(BoneTrackTest, BlendsNeighbouringKeysAndLoops) {
    BoneTrack track;
    // Key i sits at x = i, so a blended x shows directly which keys were mixed and by how much.
    // Only key 3 is turned.
    const Quaternion turned = Quaternion::fromAxisAngle({0, 0, 1}, 90);
    for (int i = 0; i < 5; ++i)
        track.keys.append(key(float(i), 0, 0, i == 3 ? turned : Quaternion()));
    // Time 2.25 lies a quarter of the way from key 2 to key 3: x is 2.25, and the turn is a
    // quarter of 90, or 22.5 degrees.
    track.setFrame(2.25f);
    expectVector(track.position, {2.25f, 0, 0}, "position at 2.25");
    const Quaternion quarter = Quaternion::fromAxisAngle({0, 0, 1}, 22.5);
    EXPECT_NEAR(track.rotation.z, quarter.z, 1e-6);
    EXPECT_NEAR(track.rotation.w, quarter.w, 1e-6);
    expectVector(track.matrix.transformPoint({}), {2.25f, 0, 0}, "matrix translation");

    // Five keys make a loop of length 5, so 4.5 is halfway from key 4 back to key 0: (4 + 0) / 2 =
    // 2.
    track.setFrame(4.5f);
    expectVector(track.position, {2, 0, 0}, "the last interval blends with key 0");
    struct Case {
        float time;
        float x;
    };
    // Times wrap modulo 5, negative ones included. -0.75 becomes 4.25, a quarter of the way from
    // key 4 to key 0, which gives 4 × 0.75 = 3; -5 lands exactly on key 0.
    for (const Case& c : {Case{5.25f, 0.25f}, Case{12.5f, 2.5f}, Case{-0.75f, 3.0f}, Case{-5.0f, 0.0f}}) {
        track.setFrame(c.time);
        expectVector(track.position, {c.x, 0, 0}, "wrapped time " + std::to_string(c.time));
    }
}

TEST(BoneTrackTest, KeysRoundTripAndShortOrEmptyArraysRead) {
    BoneTrack written;
    written.keys.append(key(1, 2, 3, Quaternion()));
    written.keys.append(key(4, 5, 6, Quaternion::fromAxisAngle({1, 0, 0}, 30)));
    std::FILE* stream = std::tmpfile();
    ASSERT_TRUE(stream);
    File file(stream); // closes the stream
    ASSERT_TRUE(written.saveKeys(file));
    std::rewind(stream);
    BoneTrack read;
    ASSERT_TRUE(read.loadKeys(file));
    ASSERT_EQ(read.keys.getNumElements(), 2);
    EXPECT_EQ(read.keys.get(1).position[2], 6);
    EXPECT_EQ(read.keys.get(1).rotation[0], written.keys.get(1).rotation[0]);

    // A count of 0, then a block cut short.
    std::FILE* other = std::tmpfile();
    const std::int32_t zero = 0;
    // The count of 0 stands alone in four bytes, so the second load starts at this header. It
    // announces three keys, but only one of 28 bytes (seven floats) follows.
    const std::int32_t header[3] = {3, 3, 0};
    std::fwrite(&zero, 4, 1, other);
    std::fwrite(header, 4, 3, other);
    // The bytes come from the keys of the first load, so they must be written before loadKeys
    // replaces them.
    std::fwrite(read.keys.getData(), 28, 1, other);
    std::rewind(other);
    File short_(other);
    EXPECT_TRUE(read.loadKeys(short_));
    EXPECT_EQ(read.keys.getNumElements(), 0);
    // A block that ends early fails as a whole and leaves the array empty, without the one key
    // that was there.
    EXPECT_FALSE(read.loadKeys(short_));
    EXPECT_EQ(read.keys.getNumElements(), 0);

    // A damaged growth step: the track reads, and keys added to it later land in its block.
    std::FILE* damaged = std::tmpfile();
    // The third field is the growth step, here the largest 32-bit integer: adding it to any
    // positive size would overflow.
    const std::int32_t hostile[3] = {1, 1, 0x7fffffff};
    std::fwrite(hostile, 4, 3, damaged);
    std::fwrite(written.keys.getData(), 28, 1, damaged);
    std::rewind(damaged);
    File damagedFile(damaged);
    ASSERT_TRUE(read.loadKeys(damagedFile));
    // Forty appends after the one loaded key force the array to grow. The loaded key must stay at
    // index 0 with x = 1, and the last one lands at index 40 with x = 39.
    for (int k = 0; k < 40; ++k)
        read.keys.append(key(float(k), 0, 0, Quaternion()));
    ASSERT_EQ(read.keys.getNumElements(), 41);
    EXPECT_EQ(read.keys.get(0).position[0], 1);
    EXPECT_EQ(read.keys.get(40).position[0], 39);
}
