// Scene nodes, attributes, the graph and the node kinds, on a recording device.
#include "AnimationCurve.h"
#include "AnimationTrack.h"
#include "BezierPath.h"
#include "Camera.h"
#include "Collision.h"
#include "Grid.h"
#include "Light.h"
#include "LogCapture.h"
#include "ObjTestSupport.h"
#include "RecordingDevice.h"
#include "SceneCamera.h"
#include "SceneFrame.h"
#include "SceneGraph.h"
#include "SceneLight.h"
#include "SceneModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// The three components are checked separately and without stopping, so a failure shows every axis
// that is off.
void expectVector(const Vector3D& actual, const Vector3D& expected, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// A track of one straight segment from (0, from) to (1000, to): times in milliseconds.
AnimationTrack* straightTrack(const char* attribute, float from, float to) {
    auto* curve = new AnimationCurve();
    BezierPath path;
    // The x of a handle is the time and y the value; z is unused.
    const Vector3D a(0, from, 0), b(1000, to, 0);
    // Tangents of a third of the segment make the cubic run at an even pace, so the value is
    // linear in time: from 0 to 10 gives 5 at 500.
    path.addHandle(BezierHandle(a, Vector3D(), (b - a) * (1.0f / 3)));
    path.addHandle(BezierHandle(b, (a - b) * (1.0f / 3), Vector3D()));
    curve->addHandle(path.handle(0));
    curve->addHandle(path.handle(1));
    auto* track = new AnimationTrack(attribute, 0, true);
    track->addSequence(new AnimationSequence("s", curve, 0, true));
    return track;
}

class SceneTest : public testing::Test {
protected:
    void SetUp() override {
        // The device is a member of the fixture and is only lent out here, so TearDown has to take
        // it back before the fixture goes.
        GraphicsDevice::setCurrent(&device);
        SceneGraph::setCurrent(nullptr);
    }
    void TearDown() override {
        GraphicsDevice::setCurrent(nullptr);
        SceneGraph::setCurrent(nullptr);
    }

    // The size matches the 640 by 480 cameras in the tests below, whose centre is at 320, 240.
    RecordingDevice device{640, 480};
};

} // namespace

TEST_F(SceneTest, ChildrenKeepOneEntryAndMoveBetweenParents) {
    LogCapture log({Log::Warning});
    SceneNode root("root", nullptr, SceneNode::NodeKind);
    // Giving a parent to the constructor already adds the node, so a needs no addChild; b is made
    // without a parent to test adding by hand.
    auto* a = new SceneNode("a", &root, SceneNode::NodeKind);
    auto* b = new SceneNode("b", nullptr, SceneNode::NodeKind);
    EXPECT_EQ(b->id(), a->id() + 1) << "ids are consecutive";
    root.addChild(b);
    // Adding the same child again is refused with a warning, so the count stays at 2: a and b.
    root.addChild(b);
    EXPECT_EQ(root.childCount(), 2);
    EXPECT_TRUE(log.contains("SceneNode::addChild : child b is already referenced in parent root"));
    a->addChild(b);
    EXPECT_EQ(root.childCount(), 1) << "moving a child takes it out of its first parent";
    EXPECT_EQ(b->parent(), a);
    // Returns the node that was taken out, or null if it was not in the list, as the second call
    // shows.
    EXPECT_EQ(a->removeChild(b), b);
    EXPECT_EQ(a->removeChild(b), nullptr);
    EXPECT_EQ(b->parent(), a) << "removeChild leaves the parent pointer";
    // The parent pointer of b still names a at this point, so addChild has to decide by the list
    // of children; going by the pointer it would refuse b as already present.
    a->addChild(b);
    EXPECT_EQ(a->childCount(), 1) << "a removed child can come back";

    // Two nodes share the name x, and the deeper one sits in the branch that was added first. A
    // plain depth-first search would reach it before the direct child.
    auto* deep = new SceneNode("x", b, SceneNode::NodeKind);
    auto* direct = new SceneNode("x", &root, SceneNode::NodeKind);
    EXPECT_EQ(root.findChild("b", false), nullptr) << "grandchildren are not looked at";
    EXPECT_EQ(root.findChild("b", true), b);
    EXPECT_EQ(root.findChild("x", true), direct) << "a direct child wins over a deeper one";
    EXPECT_EQ(root.findById(deep->id()), deep);
    // Deleting b takes its own child with it as far as the tree is concerned; a must not keep an
    // entry pointing at b.
    delete b;
    EXPECT_EQ(a->childCount(), 0) << "a deleted child leaves its parent";
}

TEST_F(SceneTest, AttributesByNameVisibilityAndTracks) {
    LogCapture log({Log::Warning});
    SceneNode root("root", nullptr, SceneNode::NodeKind);
    auto* child = new SceneNode("child", &root, SceneNode::NodeKind);
    // Attribute values are passed by untyped address, so the variable must have the type the
    // attribute expects: here one byte for a flag, further down a float.
    const std::uint8_t hidden = 0;
    EXPECT_TRUE(child->setAttributeValue(Str("visible"), &hidden));
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(child->setAttributeValue(Str("nothing"), &hidden));
    EXPECT_TRUE(log.contains("setAttributeValue : Unable to find attribute named nothing"));

    // The track stays with the unique_ptr; setChannel is given only a plain pointer here, and the
    // test frees the track itself.
    std::unique_ptr<AnimationTrack> missing(straightTrack("nowhere", 0, 1));
    EXPECT_FALSE(root.setChannel(missing.get()));
    EXPECT_TRUE(log.contains("Attribute nowhere not found for SceneNode"));
    for (const std::string& line : LogCapture::lines())
        if (line.find("not found for SceneNode") != std::string::npos) {
            // The message should end with the last letter of SceneNode, so an e at the end shows
            // that no line break was logged with it.
            EXPECT_EQ(line.back(), 'e') << "no line end";
        }

    auto* frame = new SceneFrame("frame", &root);
    std::unique_ptr<AnimationTrack> tx(straightTrack("tx", 0, 10));
    ASSERT_TRUE(frame->setChannel(tx.get()));
    // The frame is set on the root and has to reach the child frame. Halfway through the track's
    // 1000 the value is 5.
    root.setFrame(500);
    EXPECT_NEAR(frame->position.x, 5.0f, 0.01f) << "a track drives the frame's translation";
    // A value the track never yields, so it would be overwritten if frame -1 evaluated the track.
    frame->position.x = 42;
    root.setFrame(-1);
    EXPECT_EQ(frame->position.x, 42) << "frame -1 leaves animated attributes";
    SceneAttribute* ty = frame->findAttribute("ty");
    ASSERT_TRUE(ty);
    // The attribute hands out the address of the field itself, not of a copy, so writing the field
    // directly is seen through the attribute too.
    EXPECT_EQ(ty->getValue(), &frame->position.y);

    Vector3D max, min, centre;
    std::unique_ptr<ObjModel> cube(objFromText(cubeObj()));
    auto* holder = new SceneNode("holder", nullptr, SceneNode::NodeKind);
    // A frame without geometry beside the cube; the box must still be exactly the cube's.
    auto* boxed = new SceneFrame("boxed", holder);
    (void)boxed;
    new SceneModel("cube", holder, cube.get(), false);
    holder->boundingBox(max, min, centre);
    expectVector(max, {0.5f, 0.5f, 0.5f}, "max");
    expectVector(min, {-0.5f, -0.5f, -0.5f}, "min");
    // Made without a parent, so nothing else frees it.
    delete holder;
}

TEST_F(SceneTest, DefaultSceneFindsNodesByPathAndName) {
    std::unique_ptr<SceneGraph> graph(createDefaultScene());
    EXPECT_EQ(SceneGraph::current(), graph.get());
    SceneNode* grid = graph->findChild("Grid", true);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->kind(), SceneNode::ModelNode);
    struct Case {
        const char* text;
        SceneNode* expected;
    };
    // A leading slash or colon starts a full path that must name the graph first and then each
    // level, which is why /Graph/Grid fails: Grid is below Frame. A bare name is searched at any
    // depth. Paths with a bar find nothing until a layer is added below, and an empty text finds
    // nothing.
    for (const Case& c : {Case{"/Graph/Frame/Grid", grid}, Case{":Graph:Frame:Grid", grid}, Case{"Grid", grid},
                          Case{":Graph:Frame", graph->findChild("Frame", false)}, Case{"/Graph", graph.get()},
                          Case{"/Graph/Grid", nullptr}, Case{"Frame|Grid", nullptr}, Case{"", nullptr},
                          Case{"/Other/Frame/Grid", nullptr}})
        EXPECT_EQ(graph->findNode(c.text), c.expected) << c.text;

    // A layer root answers '|' paths anywhere below its nodes.
    SceneNode layer("Layer", nullptr, SceneNode::NodeKind);
    auto* inner = new SceneNode("Frame", &layer, SceneNode::NodeKind);
    // Grid is put two levels below Frame, so the bar path can only match if it searches deeper
    // than the direct children.
    auto* target = new SceneNode("Grid", new SceneNode("deeper", inner, SceneNode::NodeKind), SceneNode::NodeKind);
    graph->layers().append(&layer);
    EXPECT_EQ(graph->findNode("Frame|Grid"), target);
    EXPECT_EQ(graph->findNode("/Layer/Frame"), inner);
    // The layer is a local variable that dies before the graph, so it must leave the list first.
    graph->layers().clear();

    ASSERT_TRUE(graph->currentCamera());
    EXPECT_EQ(graph->currentCamera()->name(), Str("Default Camera"));
    ASSERT_EQ(graph->lights().getCount(), 1);
    EXPECT_EQ(static_cast<SceneLight*>(graph->lights().get(0))->number(), 0) << "the point light is light 0";
    // The graph keeps a pointer to its current camera, and deleting the node has to reset it; the
    // pick below would otherwise use a camera node that no longer exists.
    delete graph->currentCamera();
    EXPECT_EQ(graph->currentCamera(), nullptr) << "deleting the camera node clears the current camera";
    Collision hit(Vector3D(0, 0, 0));
    EXPECT_EQ(graph->pick(10, 10, hit), nullptr) << "no camera, no pick";

    // Clearing must empty the list of lights as well as the children, as the lights are nodes of
    // the tree too.
    graph->clear();
    EXPECT_EQ(graph->childCount(), 0);
    EXPECT_EQ(graph->lights().getCount(), 0);
}

TEST_F(SceneTest, CameraNodeAttributesMoveTheCamera) {
    SceneGraph graph("g");
    Camera record({1, 2, 3}, {0, 0, 0}, {0, 1, 0}, 640, 480, 45, 1, 100, true);
    // The node works on the camera record it is given, so each attribute change below is checked
    // on the record.
    auto* node = new SceneCamera("cam", &graph, &record);
    EXPECT_EQ(graph.currentCamera(), node);
    Camera other = record;
    new SceneCamera("second", &graph, &other);
    EXPECT_EQ(graph.currentCamera(), node) << "a second camera does not replace the first";

    const float y = 9;
    ASSERT_TRUE(node->setAttributeValue(Str("position.y"), &y));
    expectVector(record.eye, {1, 9, 3}, "position.y keeps x and z");
    // A tilted up vector is set first, as the reset by the lookat attribute could not be seen with
    // the default one.
    record.up = {1, 1, 0};
    const float x = 0.5f;
    ASSERT_TRUE(node->setAttributeValue(Str("lookat.x"), &x));
    expectVector(record.target, {0.5f, 0, 0}, "lookat.x");
    expectVector(record.up, {0, 1, 0}, "lookat resets the up vector");
    record.setOrthographic(true);
    void* out = nullptr;
    ASSERT_TRUE(node->getAttributeValue(Str("ortho"), out));
    // The value comes back as an address; the flag is stored in one byte, so it is read as one.
    EXPECT_EQ(*static_cast<std::uint8_t*>(out), 1);
    const std::uint8_t off = 0;
    ASSERT_TRUE(node->setAttributeValue(Str("ortho"), &off));
    EXPECT_FALSE(record.isOrthographic());

    std::unique_ptr<AnimationTrack> track(straightTrack("position.x", 0, 20));
    ASSERT_TRUE(node->setChannel(track.get()));
    graph.setFrame(250);
    // A quarter of the way from 0 to 20.
    EXPECT_NEAR(record.eye.x, 5.0f, 0.05f) << "a track on position.x moves the eye";
    EXPECT_EQ(graph.currentFrame, 250);
}

TEST_F(SceneTest, BlendShapeAttributesFollowTheModel) {
    filetest::TempFolder folder;
    auto pipeline = buildCorePipeline();
    std::string text;
    // The corners of the unit cube in the same order, each moved by 2 in z: -0.5 becomes 1.5 and
    // 0.5 becomes 2.5.
    for (const char* line : {"v -0.5 -0.5 1.5\n", "v 0.5 -0.5 1.5\n", "v 0.5 0.5 1.5\n", "v -0.5 0.5 1.5\n",
                             "v -0.5 -0.5 2.5\n", "v 0.5 -0.5 2.5\n", "v 0.5 0.5 2.5\n", "v -0.5 0.5 2.5\n"})
        text += line;
    // Takes over the face lines of the cube from the first one on, so the shape has the same
    // corners in the same faces as the model it is loaded into.
    text += cubeObj().substr(cubeObj().find("f "));
    const std::string path = folder / "up.obj";
    filetest::writeBytes(path, text);
    std::unique_ptr<ObjModel> cube(objFromText(cubeObj()));
    ASSERT_TRUE(cube->loadBlendShape(Str(path.c_str()), Str("up")));
    // The same file under a second name gives two shape attributes, which the removal at the end
    // of the test needs.
    ASSERT_TRUE(cube->loadBlendShape(Str(path.c_str()), Str("again")));

    SceneNode root("root", nullptr, SceneNode::NodeKind);
    auto* node = new SceneModel("cube", &root, cube.get(), false);
    int shapes = 0;
    for (SceneAttribute* attribute : node->attributes()->attributes)
        shapes += attribute->type == SceneAttribute::BlendShape ? 1 : 0;
    EXPECT_EQ(shapes, cube->blendShapeCount());
    ASSERT_TRUE(node->findAttribute("up"));
    EXPECT_EQ(node->findAttribute("up")->description, Str("blendshape"));

    const float half = 0.5f;
    const float before = cube->vertexArray().get(0).position.z;
    ASSERT_TRUE(node->findAttribute("up")->setValue(&half));
    // The vertex sits 2 units from its place in the shape, so a weight of 0.5 moves it by 1 from
    // its rest position.
    EXPECT_NEAR(cube->Model::vertexArray().get(0).position.z - cube->restVertices().get(0).position.z, 1.0f, 1e-5f)
        << "half of a shape two units up moves the vertex halfway";
    (void)before;
    void* weight = nullptr;
    ASSERT_TRUE(node->getAttributeValue(Str("up"), weight));
    EXPECT_EQ(*static_cast<float*>(weight), 0.5f);

    // With two neighbouring shape attributes, a loop that removes entries while stepping forward
    // would skip the second one.
    node->removeBlendShapeAttributes();
    for (SceneAttribute* attribute : node->attributes()->attributes)
        EXPECT_NE(attribute->type, SceneAttribute::BlendShape) << "neighbouring shape attributes all go";
}

TEST_F(SceneTest, JointTrackPosesTheFrameAndFrameMinusOneKeepsIt) {
    SceneGraph graph("g");
    auto* joint = new SceneFrameOrient("joint", &graph);
    BoneTrack& track = joint->boneTrack();
    // Key i holds the height i, so the height read back directly shows which keys were used and
    // how they were mixed.
    for (int i = 0; i < 5; ++i) {
        BoneFrameData k;
        k.position[1] = float(i);
        k.rotation[3] = 1;
        track.keys.append(k);
    }
    // Between key 2 and key 3 at a quarter: 2 + 0.25 × (3 - 2) = 2.25.
    graph.setFrame(2.25f);
    expectVector(joint->position, {0, 2.25f, 0}, "keys 2 and 3 blended by 0.25");
    graph.setFrame(-1);
    expectVector(joint->position, {0, 2.25f, 0}, "frame -1 keeps the pose");
    // The world position is brought up to date by preRender. The joint hangs directly below the
    // graph, so it equals the local one.
    joint->preRender();
    expectVector(*joint->worldPosition(), {0, 2.25f, 0}, "world position");

    const float degrees = 90;
    // The attribute takes degrees and turns about the y axis; the joint's quaternion must be
    // rebuilt from it at once, without a new frame.
    ASSERT_TRUE(joint->setAttributeValue(Str("joy"), &degrees));
    EXPECT_EQ(joint->jointQuaternion, Quaternion::fromEuler(0, 90, 0));
}

TEST_F(SceneTest, LightsAreOnBetweenPreAndPostRenderAtTheirWorldPlace) {
    SceneGraph graph("g");
    Camera record({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 640, 480, 45, 1, 100, true);
    new SceneCamera("cam", &graph, &record);
    auto* outer = new SceneFrame("outer", &graph);
    outer->setPosition(1, 0, 0);
    auto* inner = new SceneFrame("inner", outer);
    inner->setPosition(0, 2, 0);
    auto* light = new SceneLight("lamp", inner, new Light(5, Color(), Color(1, 1, 1, 1), Color()));
    graph.preRender();
    EXPECT_EQ(light->lit, 1);
    // The frames add up: (1, 0, 0) and (0, 2, 0) give (1, 2, 0).
    expectVector(light->lightPosition(), {1, 2, 0}, "the light stands under both frames");
    EXPECT_FLOAT_EQ(light->light()->position.w, 1.0f);
    graph.postRender();
    EXPECT_EQ(light->lit, 0);
    // Dropping the log here leaves out the disable call made by postRender, so only the extra one
    // that follows is checked.
    device.calls.clear();
    light->disableLight();
    for (const DeviceCall& call : device.calls)
        EXPECT_NE(call.name, "disable(Light)") << "a second disable does nothing";
    // The enabled field is the setting, while lit tells whether the light is on at the moment;
    // switching the first off must keep preRender from setting the second.
    light->enabled = 0;
    graph.preRender();
    EXPECT_EQ(light->lit, 0) << "a disabled light never goes on";
}

TEST_F(SceneTest, PickReturnsTheNearerCubeThroughMovedAndNestedFrames) {
    std::unique_ptr<ObjModel> cube(objFromText(cubeObj()));
    struct Case {
        const char* what;
        int depth;
    };
    // The three rounds build the same world positions with more and more frames in between, so the
    // expected hit is the same in each and only the way the transforms add up differs.
    for (const Case& c : {Case{"flat", 0}, Case{"moved frames", 1}, Case{"nested frames", 2}}) {
        SceneGraph graph("g");
        // The camera looks straight along -z at x 3, y 1, so the line through the window centre
        // meets both cubes.
        Camera record({3, 1, 20}, {3, 1, 0}, {0, 1, 0}, 640, 480, 45, 1, 100, true);
        graph.setCurrentCamera(new SceneCamera("cam", &graph, &record));
        // Far cube at z -5, near cube at z 4, both at (3, 1) in the world.
        SceneNode* farParent = &graph;
        SceneNode* nearParent = &graph;
        Vector3D farAt(3, 1, -5), nearAt(3, 1, 4);
        if (c.depth >= 1) {
            auto* f = new SceneFrame("far frame", &graph);
            auto* n = new SceneFrame("near frame", &graph);
            // Each frame carries a part of the position and the rest goes into farAt or nearAt:
            // (3, 0, 0) + (0, 1, -5) is again (3, 1, -5).
            f->setPosition(3, 0, 0);
            n->setPosition(0, 1, 0);
            farParent = f;
            nearParent = n;
            farAt = Vector3D(0, 1, -5);
            nearAt = Vector3D(3, 0, 4);
        }
        if (c.depth >= 2) {
            auto* f = new SceneFrame("far inner", farParent);
            auto* n = new SceneFrame("near inner", nearParent);
            f->setPosition(0, 1, -5);
            n->setPosition(3, 0, 4);
            farParent = f;
            nearParent = n;
            // The inner frames now hold the rest, so the last frames stay at their origin.
            farAt = nearAt = Vector3D();
        }
        auto* farFrame = new SceneFrame("far place", farParent);
        farFrame->setPosition(farAt);
        auto* nearFrame = new SceneFrame("near place", nearParent);
        nearFrame->setPosition(nearAt);
        new SceneModel("far", farFrame, cube.get(), false);
        auto* nearNode = new SceneModel("near", nearFrame, cube.get(), false);
        graph.preRender();
        graph.setFrame(0);

        record.apply();
        // The collision starts at the eye, from which the distance is measured: 20 - 4.5 = 15.5.
        Collision hit(record.eye);
        SceneNode* picked = graph.pick(320, 240, hit);
        ASSERT_EQ(picked, nearNode) << c.what;
        // The front face of the near cube, half a unit in front of its centre at z 4.
        expectVector(hit.worldHit, {3, 1, 4.5f}, std::string(c.what) + ": world hit", 1e-3f);
        EXPECT_NEAR(hit.distance, 15.5f, 1e-3f) << c.what;
        EXPECT_EQ(hit.model, cube.get());
    }
}

TEST_F(SceneTest, NodesDeletedWhileAnotherGraphIsCurrentLeaveNoListBehind) {
    std::unique_ptr<ObjModel> cube(objFromText(cubeObj()));
    std::unique_ptr<SceneGraph> preview(createDefaultScene());
    auto* frame = new SceneFrame("frame", preview.get());
    auto* selected = new SceneModel("selected", frame, cube.get(), false);
    // This frame has no parent, so it can only be found through the tools list it is put in below.
    auto* tool = new SceneFrame("tran frame", nullptr);
    preview->selection().append(selected);
    preview->tools().append(tool);
    auto* lamp = new SceneLight("lamp", frame, new Light(1, Color(), Color(1, 1, 1, 1), Color()));
    // The light of the default scene and the lamp.
    ASSERT_EQ(preview->lights().getCount(), 2);

    // The viewport's graph is created later and is current from then on.
    std::unique_ptr<SceneGraph> viewport(createDefaultScene());
    ASSERT_EQ(SceneGraph::current(), viewport.get());
    // The nodes are deleted while the other graph is current, so their entries must leave the
    // lists of the preview graph; looking only in the current graph would leave dead pointers
    // there.
    delete selected;
    delete lamp;
    delete tool;
    EXPECT_EQ(preview->selection().getCount(), 0);
    EXPECT_EQ(preview->tools().getCount(), 0);
    EXPECT_EQ(preview->lights().getCount(), 1);

    new SceneModel("other", frame, cube.get(), false);
    // Runs the passes over the lists that held the deleted nodes, where an entry left behind would
    // be used again.
    preview->preRender();
    preview->render();
    preview->postRender();
    Collision hit(preview->currentCamera()->camera()->eye);
    // The result is not checked: the pick only has to get through the remaining nodes, with the
    // other graph still current.
    preview->pick(320, 240, hit);
    viewport->render();
}
