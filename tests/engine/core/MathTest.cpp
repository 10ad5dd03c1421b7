/*
 * Checks the engine's vector, plane, matrix and quaternion code against hand-worked values, and
 * against itself where two routes must agree. Tests build their inputs from case tables or through
 * the small helpers below, then compare within a tolerance; exact comparison is kept for copied
 * elements and small whole numbers. Three conventions run through the file: a 4x4 matrix keeps row
 * r, column c at element 4c + r, the right-hand factor of a product acts first, and angles are in
 * degrees. The matrix helpers start from a default matrix, which is the identity, because the
 * setters write only their own elements.
 */
#include "Matrix3D.h"
#include "Matrix4D.h"
#include "Plane.h"
#include "Quaternion.h"
#include "Vector3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Vantorel;

namespace {

// Needed only for expected values in radians: half of 30 degrees is kPi / 12, half of 45 degrees
// is kPi / 8.
constexpr double kPi = 3.141592653589793;

void expectNear(const Vector3D& actual, const Vector3D& expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " (x)";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " (y)";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " (z)";
}

// Compares component by component, so q and -q count as different here. Use expectSameRotation
// where the sign is left open.
void expectNear(const Quaternion& actual, const Quaternion& expected, double tolerance,
                const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " (x)";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " (y)";
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what << " (z)";
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what << " (w)";
}

// q and -q are the same rotation.
void expectSameRotation(const Quaternion& actual, const Quaternion& expected, double tolerance,
                        const std::string& what) {
    // A negative dot product means the two quaternions have opposite signs. For actual (0, 0, 0,
    // -1) and expected (0, 0, 0, 1) it is -1, so the expected value is negated before the
    // comparison and the pair passes.
    const double dot =
        actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    const double sign = dot < 0 ? -1.0 : 1.0;
    expectNear(actual, Quaternion(expected.x * sign, expected.y * sign, expected.z * sign, expected.w * sign),
               tolerance, what);
}

// The index in a failure message is the storage index: element 13 is column 13 / 4 = 3, row 13 % 4
// = 1, the y translation.
void expectMatrixNear(const Matrix4D& actual, const Matrix4D& expected, float tolerance,
                      const std::string& what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << what << " element " << i;
}

// Values are given in storage order, so each group of four is a column and a translation sits in
// places 13 to 15, not at the ends of rows. Callers must pass exactly sixteen, since the loop does
// not count them.
Matrix4D matrixOf(std::initializer_list<float> values) {
    Matrix4D result;
    int i = 0;
    for (float v : values)
        result.m[i++] = v;
    return result;
}

// fromAxisAngle uses the axis as given, so an axis written in rounded decimals has to be
// normalised first to give a unit quaternion. The axis is taken by value and the caller's vector
// stays as it was.
Quaternion unitAxisAngle(Vector3D axis, double degrees) {
    axis.normalize();
    return Quaternion::fromAxisAngle(axis, degrees);
}

Matrix4D rotation(const Quaternion& q) {
    Matrix4D r;
    r.setRotation(q);
    return r;
}

Matrix4D translation(const Vector3D& t) {
    Matrix4D r;
    r.setTranslation(t);
    return r;
}

Matrix4D scale(const Vector3D& s) {
    Matrix4D r;
    r.setScale(s);
    return r;
}

} // namespace

// (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A vector as short as 1e-7 comes back unscaled
// rather than blown up to length 1, and the same rule keeps the zero vector from being divided by
// zero.
TEST(Vector3DTest, NormalizeScalesToUnitLengthAndLeavesTinyVectors) {
    struct Case {
        Vector3D input;
        Vector3D expected;
    };
    const std::vector<Case> cases = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}},
        {{1, 1, 1}, {0.5773503f, 0.5773503f, 0.5773503f}},
        {{1e-7f, 0, 0}, {1e-7f, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Vector3D v = c.input;
        v.normalize();
        expectNear(v, c.expected, 1e-6f,
                   "normalize(" + std::to_string(c.input.x) + ", " + std::to_string(c.input.y) + ", " +
                       std::to_string(c.input.z) + ")");
    }
}

// The octant is a sum of bits: 1 for x, 2 for y, 4 for z, each set when the component is not above
// zero. (1, -1, -1) gives 2 + 4 = 6, and the zero vector sets all three bits.
TEST(Vector3DTest, OctantCountsNonPositiveComponents) {
    struct Case {
        Vector3D v;
        int octant;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1}, 0},   {{-1, 1, 1}, 1},   {{1, -1, 1}, 2}, {{1, 1, -1}, 4}, {{-1, -1, 1}, 3},
        {{1, -1, -1}, 6}, {{-1, -1, -1}, 7}, {{0, 0, 0}, 7},  {{0, 1, 1}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.v.octant(), c.octant) << c.v.x << ", " << c.v.y << ", " << c.v.z;
}

// For (-3, 4, 0) the nearest point is the start, at sqrt(9 + 16) = 5; the endless line would give
// 4. A segment of zero length has no direction to project on, so the distance to its single point
// is expected.
TEST(Vector3DTest, DistanceToSegmentClampsToTheEnds) {
    struct Case {
        const char* name;
        Vector3D point, start, end;
        float distance;
    };
    const std::vector<Case> cases = {
        {"beside the middle", {5, 3, 0}, {0, 0, 0}, {10, 0, 0}, 3},
        {"before the start", {-3, 4, 0}, {0, 0, 0}, {10, 0, 0}, 5},
        {"beyond the end", {13, 0, 4}, {0, 0, 0}, {10, 0, 0}, 5},
        {"on the segment", {2, 2, 2}, {0, 0, 0}, {4, 4, 4}, 0},
        {"reversed segment", {5, 3, 0}, {10, 0, 0}, {0, 0, 0}, 3},
        {"zero length", {1, 2, 2}, {0, 0, 0}, {0, 0, 0}, 3},
        {"zero length elsewhere", {0, 0, 0}, {3, 4, 0}, {3, 4, 0}, 5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.point.distanceToSegment(c.start, c.end), c.distance, 1e-5f) << c.name;
}

// The dominant axis is 0, 1 or 2 for x, y or z and goes by magnitude, so -0.9 beats 0.1. The
// octant is both returned and stored, and both are checked.
TEST(PlaneTest, ClassifyNormalStoresOctantAndDominantAxis) {
    struct Case {
        Vector3D normal;
        int octant;
        int axis;
    };
    const std::vector<Case> cases = {
        {{0.9f, 0.1f, 0.1f}, 0, 0},
        {{-0.9f, 0.1f, 0.1f}, 1, 0},
        {{0.1f, -0.9f, 0.2f}, 2, 1},
        {{0.1f, 0.2f, -0.9f}, 4, 2},
        // Ties go to the later axis.
        {{1, 1, 0}, 4, 1},
        {{1, 0, 1}, 2, 2},
        {{0, 1, 1}, 1, 2},
        {{1, 1, 1}, 0, 2},
        {{0, 0, 0}, 7, 2},
    };
    for (const Case& c : cases) {
        Plane plane;
        plane.normal = c.normal;
        EXPECT_EQ(plane.classifyNormal(), c.octant) << c.normal.x << ", " << c.normal.y << ", " << c.normal.z;
        EXPECT_EQ(plane.octant, c.octant);
        EXPECT_EQ(plane.dominantAxis, c.axis) << c.normal.x << ", " << c.normal.y << ", " << c.normal.z;
    }
}

// Matrix3D is stored by rows, element 3r + c, unlike Matrix4D. The elements read through at() lie
// off the diagonal because a swapped layout would show there: at(0, 2) would give 7 instead of 3.
TEST(Matrix3DTest, FromRowsFillsRowByRow) {
    const Matrix3D m = Matrix3D::fromRows({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m.m[i], float(i + 1));
    EXPECT_EQ(m.at(0, 2), 3.0f);
    EXPECT_EQ(m.at(2, 0), 7.0f);
    EXPECT_EQ(m.at(1, 2), 6.0f);
}

TEST(Matrix4DTest, ConstructionAndSharedIdentity) {
    const Matrix4D expected = matrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(Matrix4D(), expected);
    EXPECT_EQ(Matrix4D::identity(), expected);
    // Equal addresses show that identity() hands out one shared object, not a fresh matrix for
    // each call.
    EXPECT_EQ(&Matrix4D::identity(), &Matrix4D::identity());
    // Every element here differs from the identity's, so setIdentity passes only if it writes all
    // sixteen.
    Matrix4D m = matrixOf({2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8});
    m.setIdentity();
    EXPECT_EQ(m, expected);
}

TEST(Matrix4DTest, TransformPointIsColumnMajorWithoutDivide) {
    expectNear(translation({1, 2, 3}).transformPoint({0, 0, 0}), {1, 2, 3}, 0, "translation");
    // Row r of the result reads elements r, 4 + r, 8 + r and 12 + r; element 3, 7, 11 and 15
    // (the bottom row) must not divide.
    const Matrix4D m = matrixOf({1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 11, 12, 9});
    // x is 1 + 4 + 7 + 10 = 22. The bottom row sums to 36, so a divide by w would bring x down to
    // about 0.61.
    expectNear(m.transformPoint({1, 1, 1}), {22, 26, 30}, 1e-5f, "sum of columns");
    expectNear(m.transformPoint({1, 0, 0}), {11, 13, 15}, 1e-5f, "first column");
    expectNear(m.transformPoint({0, 0, 2}), {24, 27, 30}, 1e-5f, "third column");
}

TEST(Matrix4DTest, MultiplyAppliesTheOtherMatrixFirst) {
    const Matrix4D t = translation({5, 0, 0});
    const Matrix4D s = scale({2, 3, 4});
    Matrix4D ts, st;
    t.multiply(s, ts);
    s.multiply(t, st);
    // t * s scales first, then translates.
    expectNear(ts.transformPoint({1, 1, 1}), {7, 3, 4}, 1e-5f, "t*s");
    // Here the point moves to (6, 1, 1) first, so the offset is scaled too: 6 * 2 = 12.
    expectNear(st.transformPoint({1, 1, 1}), {12, 3, 4}, 1e-5f, "s*t");

    // Element 0 of the product is row 0 of a times column 0 of b: 1*17 + 5*18 + 9*19 + 13*20 =
    // 538. Whole numbers of this size are exact in float, which allows the plain equality below.
    const Matrix4D a = matrixOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const Matrix4D b = matrixOf({17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32});
    Matrix4D ab;
    a.multiply(b, ab);
    // (a*b)(r, c) = sum over k of a(r, k) b(k, c), elements at 4c + r.
    const Matrix4D expected =
        matrixOf({538, 612, 686, 760, 650, 740, 830, 920, 762, 868, 974, 1080, 874, 996, 1118, 1240});
    EXPECT_EQ(ab, expected);

    // The product may be written into either operand.
    Matrix4D inPlace = a;
    inPlace.multiplyBy(b);
    EXPECT_EQ(inPlace, expected);
    Matrix4D intoOther = b;
    a.multiply(intoOther, intoOther);
    EXPECT_EQ(intoOther, expected);
    // Element 4 needs the old element 0 of a: 1*21 + 5*22 + 9*23 + 13*24 = 650. If the product
    // were stored while it is being computed, 538 would already stand in place of that 1.
    Matrix4D intoSelf = a;
    intoSelf.multiply(b, intoSelf);
    EXPECT_EQ(intoSelf, expected);
}

TEST(Matrix4DTest, InverseOfAffineMatrices) {
    struct Case {
        const char* name;
        Matrix4D m;
    };
    // Built from right to left: rotation times scale first, then the translation in front, so a
    // point is scaled, rotated and moved. The second product is written into its own operand.
    Matrix4D srt;
    rotation(Quaternion::fromAxisAngle({0, 0.6f, 0.8f}, 37)).multiply(scale({2, 0.5f, 3}), srt);
    translation({4, -5, 6}).multiply(srt, srt);
    const std::vector<Case> cases = {
        {"identity", Matrix4D()},
        {"translation", translation({1, 2, 3})},
        {"scale", scale({2, 4, 0.5f})},
        {"rotation", rotation(Quaternion::fromAxisAngle({1, 0, 0}, 30))},
        {"translate, rotate, scale", srt},
        {"sheared", matrixOf({1, 0.5f, 0, 0, 0, 1, 0.25f, 0, 0.3f, 0, 1, 0, 7, 8, 9, 1})},
    };
    // Both orders are multiplied out. The sheared case has columns that are not perpendicular, so
    // transposing the 3x3 part would not pass for an inverse.
    for (const Case& c : cases) {
        const Matrix4D inv = c.m.inverse();
        Matrix4D product;
        c.m.multiply(inv, product);
        expectMatrixNear(product, Matrix4D(), 1e-5f, std::string(c.name) + ": m * inverse");
        inv.multiply(c.m, product);
        expectMatrixNear(product, Matrix4D(), 1e-5f, std::string(c.name) + ": inverse * m");
    }

    // setScale leaves the translation alone, so this matrix maps p to 2p + t. Its inverse is p/2 -
    // t/2, which puts -0.5, -1 and -1.5 in the last column.
    Matrix4D st = translation({1, 2, 3});
    st.setScale({2, 2, 2});
    const Matrix4D expected = matrixOf({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -0.5f, -1, -1.5f, 1});
    expectMatrixNear(st.inverse(), expected, 1e-6f, "scale 2 then translate");
}

TEST(Matrix4DTest, InverseOfSingularMatrixIsItsCopy) {
    // Row 1 of the 3x3 part is zero.
    const Matrix4D zeroRow = matrixOf({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 8, 9, 1});
    EXPECT_EQ(zeroRow.inverse(), zeroRow);
    // det = 1e-13, squared below 1e-25.
    const Matrix4D tiny = scale({1e-5f, 1e-4f, 1e-4f});
    // Exact equality tells the copy from a real inverse, whose first element would be about 1e5.
    // The result itself is the only sign that nothing was inverted.
    EXPECT_EQ(tiny.inverse(), tiny);
    // det = 1e-12 squared is 1e-24: still inverted.
    const Matrix4D small = scale({1e-4f, 1e-4f, 1e-4f});
    EXPECT_NEAR(small.inverse().m[0], 1e4f, 1.0f);
}

TEST(Matrix4DTest, SettersTouchOnlyTheirElements) {
    // Element i holds i + 11, so no value is 0 or 1 and a stray write by any setter shows up.
    const Matrix4D base = matrixOf({11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26});

    Matrix4D r = base;
    r.setRotation(Quaternion());
    EXPECT_EQ(r, matrixOf({1, 0, 0, 14, 0, 1, 0, 18, 0, 0, 1, 22, 23, 24, 25, 26}));

    Matrix4D s = base;
    // The diagonal is replaced, not multiplied: 11 becomes 2, not 22. Calling setScale after
    // setRotation would therefore overwrite part of the rotation; combining the two takes a matrix
    // product.
    s.setScale({2, 3, 4});
    EXPECT_EQ(s, matrixOf({2, 12, 13, 14, 15, 3, 17, 18, 19, 20, 4, 22, 23, 24, 25, 26}));

    Matrix4D t = base;
    t.setTranslation({-1, -2, -3});
    EXPECT_EQ(t, matrixOf({11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, -1, -2, -3, 26}));

    EXPECT_EQ(base.withoutTranslation(),
              matrixOf({11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0, 0, 0, 26}));
}

TEST(QuaternionTest, AxisAngleAndTheTwoMatrixForms) {
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    const Quaternion q = Quaternion::fromAxisAngle({0, 0, 1}, 90);
    const double half = std::sqrt(0.5);
    expectNear(q, {0, 0, half, half}, 1e-15, "z by 90");
    // The axis is not normalised.
    expectNear(Quaternion::fromAxisAngle({0, 2, 0}, 180), {0, 2, 0, 0}, 1e-15, "unnormalised axis");

    expectNear(rotation(q).transformPoint({1, 0, 0}), {0, 1, 0}, 1e-6f, "setRotation");
    // Filled with nines because toMatrix, unlike setRotation, must write all sixteen elements.
    Matrix4D m = matrixOf({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    q.toMatrix(m);
    expectNear(m.transformPoint({1, 0, 0}), {0, -1, 0}, 1e-6f, "toMatrix");
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[7], 0.0f);
    EXPECT_EQ(m.m[11], 0.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    EXPECT_EQ(m.m[13], 0.0f);
    EXPECT_EQ(m.m[14], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);

    // toMatrix is the transpose of setRotation, for any quaternion.
    const Quaternion general(0.1, -0.7, 0.3, 0.6);
    const Matrix4D set = rotation(general);
    general.toMatrix(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[4 * c + r], set.m[4 * r + c], 1e-6f) << r << ", " << c;
}

// In the general row w is 4*8 - 1*5 - 2*6 - 3*7 = -6 and x is 4*5 + 1*8 + 2*7 - 3*6 = 24. The
// products of i and j in both orders fix the sign of the cross terms.
TEST(QuaternionTest, MultiplyIsTheHamiltonProduct) {
    struct Case {
        const char* name;
        Quaternion a, b, product;
    };
    const std::vector<Case> cases = {
        {"i j = k", {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
        {"j i = -k", {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}},
        {"j k = i", {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}},
        {"i i = -1", {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, -1}},
        {"identity", {0, 0, 0, 1}, {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        {"general", {1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
    };
    for (const Case& c : cases)
        expectNear(c.a.multiply(c.b), c.product, 1e-12, c.name);

    // Composition: rotating by a then b equals rotating by b * a.
    const Quaternion a = Quaternion::fromAxisAngle({1, 0, 0}, 90);
    const Quaternion b = Quaternion::fromAxisAngle({0, 0, 1}, 90);
    // This point shows the order: a takes it to (0, 0, 1), where b leaves it, while b first would
    // take it to (-1, 0, 0).
    const Vector3D p{0, 1, 0};
    expectNear(rotation(b.multiply(a)).transformPoint(p),
               rotation(b).transformPoint(rotation(a).transformPoint(p)), 1e-6f, "composition");
}

// An angle of 30 about x gives x = -sin(15 degrees), hence the kPi / 12. For 90 and 90, z is the
// product of the two negated sines, (-0.7071) * (-0.7071) = 0.5.
TEST(QuaternionTest, FromEulerNegatesTheAnglesAndComposesXYZ) {
    const double s15 = std::sin(kPi / 12), c15 = std::cos(kPi / 12);
    expectNear(Quaternion::fromEuler(30, 0, 0), {-s15, 0, 0, c15}, 1e-12, "x");
    expectNear(Quaternion::fromEuler(0, 30, 0), {0, -s15, 0, c15}, 1e-12, "y");
    expectNear(Quaternion::fromEuler(Vector3D{0, 0, 30}), {0, 0, -s15, c15}, 1e-12, "z");
    // (qx qy) qz; the reversed order would give z = -0.5.
    expectNear(Quaternion::fromEuler(90, 90, 0), {-0.5, -0.5, 0.5, 0.5}, 1e-12, "x then y");
    expectNear(Quaternion::fromEuler(Vector3D{90, 90, 0}), {-0.5, -0.5, 0.5, 0.5}, 1e-7, "vector form");
}

TEST(QuaternionTest, EulerAnglesOfTheRotationMatrix) {
    // setRotation of fromEuler(a, b, c) reads back as (-a, -b, -c) away from gimbal lock.
    const std::vector<Vector3D> cases = {
        {30, 0, 0}, {0, 30, 0}, {0, 0, 30}, {10, 20, 30}, {-25, 40, 15}, {60, -35, -50}, {0, 0, 0},
    };
    for (const Vector3D& angles : cases) {
        // Nothing may be printed away from gimbal lock. Each capture is closed by
        // GetCapturedStdout before the next round opens another, since only one can be active at a
        // time.
        testing::internal::CaptureStdout();
        const Vector3D euler = rotation(Quaternion::fromEuler(angles)).getEulerAngles();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        expectNear(euler, -angles, 1e-3f,
                   "euler(" + std::to_string(angles.x) + ", " + std::to_string(angles.y) + ", " +
                       std::to_string(angles.z) + ")");
    }
    // fromAxisAngle does not negate its angle, so this reads back as +30.
    expectNear(rotation(Quaternion::fromAxisAngle({0, 1, 0}, 30)).getEulerAngles(), {0, 30, 0}, 1e-3f,
               "y by 30");
}

// At 90 degrees about y the first and last angles turn about the same line, so no unique answer
// exists. The test pins the triple that is chosen and the marker line on standard output.
TEST(QuaternionTest, EulerAnglesAtGimbalLockPrintTheMarker) {
    testing::internal::CaptureStdout();
    const Vector3D euler = rotation(Quaternion::fromAxisAngle({0, 1, 0}, 90)).getEulerAngles();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "EulRepYes\n");
    expectNear(euler, {-180, -90, -180}, 1e-3f, "y by 90");
}

TEST(QuaternionTest, FromMatrixInvertsTheRotationInEveryBranch) {
    // The matrix whose rows are the columns of setRotation's matrix (toMatrix's layout)
    // gives the quaternion back, up to sign.
    const std::vector<Quaternion> cases = {
        Quaternion(),                                      // trace 3
        Quaternion::fromAxisAngle({0.6f, 0.0f, 0.8f}, 50), // positive trace
        Quaternion::fromAxisAngle({1, 0, 0}, 180),         // x largest
        Quaternion::fromAxisAngle({0, 1, 0}, 180),         // y largest
        Quaternion::fromAxisAngle({0, 0, 1}, 180),         // z largest
        unitAxisAngle({0.98f, 0.18f, -0.0825f}, 170),
        unitAxisAngle({-0.1f, 0.3f, 0.9487f}, 160),
    };
    // The trace of a rotation is 1 + 2 cos(angle): about 2.29 for 50 degrees, -1 for 180, -0.97
    // for 170 and -0.88 for 160. The last five cases thus depend on which diagonal element is
    // largest.
    for (const Quaternion& q : cases) {
        const Matrix4D r = rotation(q);
        const Matrix3D m =
            Matrix3D::fromRows({r.m[0], r.m[1], r.m[2]}, {r.m[4], r.m[5], r.m[6]}, {r.m[8], r.m[9], r.m[10]});
        expectSameRotation(Quaternion::fromMatrix(m), q, 1e-5,
                           "q = (" + std::to_string(q.x) + ", " + std::to_string(q.y) + ", " +
                               std::to_string(q.z) + ", " + std::to_string(q.w) + ")");
    }
    expectNear(Quaternion::fromMatrix(Matrix3D::fromRows({1, 0, 0}, {0, -1, 0}, {0, 0, -1})), {1, 0, 0, 0},
               1e-12, "x by 180");
    expectNear(Quaternion::fromMatrix(Matrix3D::fromRows({-1, 0, 0}, {0, -1, 0}, {0, 0, 1})), {0, 0, 1, 0},
               1e-12, "z by 180");
}

TEST(QuaternionTest, SlerpFollowsTheShortArc) {
    const float identity[4] = {0, 0, 0, 1};
    const float h = float(std::sqrt(0.5));
    const float z90[4] = {0, 0, h, h};
    const float minusZ90[4] = {0, 0, -h, -h};
    const double s225 = std::sin(kPi / 8), c225 = std::cos(kPi / 8);

    expectNear(Quaternion::slerp(identity, z90, 0.0), {0, 0, 0, 1}, 1e-7, "t = 0");
    expectNear(Quaternion::slerp(identity, z90, 1.0), {0, 0, h, h}, 1e-7, "t = 1");
    expectNear(Quaternion::slerp(identity, z90, 0.5), {0, 0, s225, c225}, 1e-7, "halfway");
    // The negated end is the same rotation: the sum takes the short way to it.
    expectNear(Quaternion::slerp(identity, minusZ90, 0.5), {0, 0, s225, c225}, 1e-7, "negated end");

    // The ends have a dot product of about 1 or -1, where the sine of the angle between them
    // vanishes and cannot serve as a divisor. Even at t = 1 the opposite end gives q, not minusQ.
    const float q[4] = {0.1f, -0.5f, 0.3f, 0.8062258f};
    const float minusQ[4] = {-0.1f, 0.5f, -0.3f, -0.8062258f};
    for (double t : {0.0, 0.25, 0.5, 1.0}) {
        const Quaternion expected(q[0], q[1], q[2], q[3]);
        expectNear(Quaternion::slerp(q, q, t), expected, 1e-6, "equal, t = " + std::to_string(t));
        expectNear(Quaternion::slerp(q, minusQ, t), expected, 1e-6, "opposite, t = " + std::to_string(t));
    }

    // Nearly equal rotations are blended linearly, never through acos of a dot above one.
    const float a[4] = {0, 0, 0, 1};
    // The dot product with a is exactly 1, although the two differ in z. The linear midpoint is z
    // = 0.5e-4.
    const float b[4] = {0, 0, 1e-4f, 1};
    const Quaternion near = Quaternion::slerp(a, b, 0.5);
    expectNear(near, {0, 0, 0.5e-4, 1}, 1e-9, "nearly equal");
}
