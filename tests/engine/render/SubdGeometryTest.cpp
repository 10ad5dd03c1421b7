/*
 * Covers the element arrays of SubdGeometry on their own and then through a model whose component
 * selection works on them. The first two tests check default values and a trip through a binary
 * file. The last two build a one-triangle model from text and call prepareComponentSelection()
 * first, which fills the second vertices and the pointers to them. Selections are then used to
 * compute a centre and to move pointers from old buffers to new ones.
 */
#include "BinaryRecord.h"
#include "LogCapture.h"
#include "ObjTestSupport.h"
#include "SubdGeometry.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

TEST(SubdGeometryTest, StartsEmptyWithItsDefaultFlagsAndRecords) {
    SubdGeometry geometry;
    // Counts cannot be negative, so a sum of zero means that all five arrays are empty.
    EXPECT_EQ(geometry.faces.getNumElements() + geometry.vertices.getNumElements() + geometry.edges.getNumElements()
                  + geometry.texturePoints.getNumElements() + geometry.secondVertices.getNumElements(),
              0);
    EXPECT_EQ(geometry.materialGroups().getNumElements(), 0);
    EXPECT_EQ(geometry.level, 0);
    // Testing all 32 bits also catches extra flags: the first set must equal 0x100E and the second
    // 0x8.
    for (int bit = 0; bit < 32; ++bit) {
        EXPECT_EQ(geometry.firstFlags.isSet(bit), bit == 1 || bit == 2 || bit == 3 || bit == 12) << bit;
        EXPECT_EQ(geometry.secondFlags.isSet(bit), bit == 3) << bit;
    }
    const SubdEdge edge;
    EXPECT_EQ(edge.first, 0);
    EXPECT_EQ(edge.links[5], -1);
    EXPECT_EQ(SubdVertex().index, -1);
}

TEST(SubdGeometryTest, ElementArraysRoundTripAsArrayRecords) {
    filetest::TempFolder folder;
    const std::string path = folder / "subd.bin";
    SubdGeometry geometry;
    SubdFace face;
    face.vertex.position = Vector3D(1, 2, 3);
    geometry.faces.append(face);
    geometry.edges.append(SubdEdge());
    SubdTex tex;
    tex.second = Vector2D(0.5f, 0.25f);
    geometry.texturePoints.append(tex);
    {
        File file(File::create(Str(path.c_str())));
        // The arrays are stored one after another in a single stream, and the read below repeats
        // this order. The empty vertex array comes last to show that a record of zero elements is
        // valid too.
        ASSERT_TRUE(record::writeArray(file, geometry.faces) && record::writeArray(file, geometry.edges)
                    && record::writeArray(file, geometry.texturePoints) && record::writeArray(file, geometry.vertices));
        // Closing flushes the data before the file is reopened, and the handle is then cleared so
        // that the File object does not keep a closed one.
        std::fclose(file.getHandle());
        file.setHandle(nullptr);
    }
    SubdGeometry back;
    File file(File::openRead(Str(path.c_str())));
    ASSERT_TRUE(record::readArray(file, back.faces) && record::readArray(file, back.edges)
                && record::readArray(file, back.texturePoints) && record::readArray(file, back.vertices));
    std::fclose(file.getHandle());
    file.setHandle(nullptr);
    ASSERT_EQ(back.faces.getNumElements(), 1);
    EXPECT_EQ(back.faces.get(0).vertex.position, Vector3D(1, 2, 3));
    EXPECT_EQ(back.faces.get(0).second, -1);
    EXPECT_EQ(back.edges.get(0).links[2], -1);
    EXPECT_EQ(back.texturePoints.get(0).second.y, 0.25f);
    EXPECT_EQ(back.vertices.getNumElements(), 0);
}

TEST(SubdGeometryTest, TheSelectionCentreIsTheMeanOfTheSelectedVertices) {
    auto model = objFromText("v 0 0 0\nv 2 2 2\nv 1 0 0\nf 1 2 3\n");
    model->prepareComponentSelection();
    ASSERT_EQ(model->subdGeometries().getCount(), 1);
    EXPECT_EQ(model->subdGeometry(0).secondVertices.getNumElements(), 3);
    ComponentSelection none(-1);
    // The second argument is the component kind. Kind 1 does not take part in the centre, and with
    // nothing to average the result is the zero vector and not a division by zero.
    none.append(SelectedComponent(0, 1, 0, Vector3D()));
    model->setComponentSelection(none);
    EXPECT_EQ(model->selectionCenter(), Vector3D());

    ComponentSelection two(-1);
    two.append(SelectedComponent(0, 3, 0, Vector3D()));
    two.append(SelectedComponent(0, 3, 1, Vector3D()));
    // Neither a geometry of -1 nor index 7 of three vertices can be resolved. Both entries stay in
    // the selection, so the count is 4, but they are left out of the mean: (0, 0, 0) and (2, 2, 2)
    // over 2 give (1, 1, 1), where dividing by 4 would give 0.5.
    two.append(SelectedComponent(-1, 3, 2, Vector3D()));
    two.append(SelectedComponent(0, 3, 7, Vector3D()));
    model->setComponentSelection(two);
    EXPECT_EQ(model->componentSelection().count(), 4);
    EXPECT_EQ(model->selectionCenter(), Vector3D(1, 1, 1));

    model->clearSelection();
    EXPECT_EQ(model->componentSelection().count(), 0);
    ErrorLog errors;
    // An index out of range logs an error and yields an entry with geometry -1, and an unknown
    // geometry below likewise yields an empty one, so callers receive an object in both cases.
    EXPECT_EQ(model->componentSelection().at(3).geometry, -1);
    EXPECT_TRUE(errors.contains("List [3] reindexation error size 0->0"));
    EXPECT_EQ(model->subdGeometry(5).secondVertices.getNumElements(), 0);
}

TEST(SubdGeometryTest, RetargetingMovesPointersOfEitherOldBase) {
    auto model = objFromText("v 0 0 0\nv 2 2 2\nv 1 0 0\nf 1 2 3\n");
    model->prepareComponentSelection();
    SubdGeometry& geometry = model->subdGeometry(0);
    // The buffers serve only as addresses: a and b are the old bases, c and d their replacements.
    char a[64], b[64], c[64], d[64];
    geometry.secondPointers.get(0) = reinterpret_cast<Vector4D*>(a + 48);
    geometry.secondPointers.get(1) = reinterpret_cast<Vector4D*>(b + 48);
    geometry.kind1Pointers.append(a + 16);
    model->addSelection(SelectedComponent(0, 3, 0, Vector3D()));
    model->addSelection(SelectedComponent(0, 3, 1, Vector3D()));
    model->addSelection(SelectedComponent(0, 1, 0, Vector3D()));
    // An entry without a geometry is included to show that retargeting passes over it.
    model->addSelection(SelectedComponent(-1, 3, 1, Vector3D()));
    // The arguments are two pairs of old and new base, a to c and b to d. A pointer keeps its
    // offset from the base, so a + 48 becomes c + 48, and the kind 1 pointer a + 16 becomes c +
    // 16.
    model->retargetSelection(a, c, b, d);
    EXPECT_EQ(reinterpret_cast<char*>(geometry.secondPointers.get(0)), c + 48);
    EXPECT_EQ(reinterpret_cast<char*>(geometry.secondPointers.get(1)), d + 48);
    EXPECT_EQ(static_cast<char*>(geometry.kind1Pointers.get(0)), c + 16);
    // Vertex 2 was not selected, and its pointer still holds the address in secondVertices that it
    // had after preparation.
    EXPECT_EQ(reinterpret_cast<char*>(geometry.secondPointers.get(2)),
              reinterpret_cast<char*>(geometry.secondVertices.getData() + 2))
        << "pointers at neither base stay";
}

} // namespace
