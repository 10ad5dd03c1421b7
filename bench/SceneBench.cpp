// Times the scene graph at 4,000 and 64,000 frame-and-model nodes: building, setFrame, the
// three passes on a device that does nothing, findNode, a pick and deletion; prints each
// phase's cost per node at both sizes and their ratio, which stays near 1 while every phase
// is linear (a scanning addChild check or index reads on a changed List make it grow with N).
// Usage: brantel_scene_bench [RUNS]

#include "BenchSupport.h"
#include "Camera.h"
#include "Collision.h"
#include "FileData.h"
#include "GraphicsDevice.h"
#include "Light.h"
#include "ObjModel.h"
#include "SceneCamera.h"
#include "SceneFrame.h"
#include "SceneGraph.h"
#include "SceneLight.h"
#include "SceneModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Vantorel;

namespace {

// Takes every call the passes make and does nothing, so the times are the scene's own.
class NullDevice : public GraphicsDevice {
public:
    NullDevice() : GraphicsDevice(98, "GD-null", 640, 480) {}
    void setViewport(int, int, int, int) override {}
    void loadIdentity() override {}
    void loadMatrix(const Matrix4D&) override {}
    void multMatrix(const Matrix4D&) override {}
    void multMatrix(const float*) override {}
    void multPerspective(float, float, float, float) override {}
    void ortho(double, double, double, double, double, double) override {}
    void getMatrixStack(int, Matrix4D& out) override { out = Matrix4D(); }
    void setMatrixStack(int, const Matrix4D&) override {}
    void setMatrix(const Matrix4D&) override {}
    void setCurrentMatrix(int) override {}
    void pushMatrix() override {}
    void popMatrix() override {}
    void enable(Light&, int) override {}
    void disable(Light&, int) override {}
    void disableColorMaterial() override {}
    int getWidth() override { return 640; }
    int getHeight() override { return 480; }
};

const char* const cubeText = "v -0.5 -0.5 -0.5\nv 0.5 -0.5 -0.5\nv 0.5 0.5 -0.5\nv -0.5 0.5 -0.5\n"
                             "v -0.5 -0.5 0.5\nv 0.5 -0.5 0.5\nv 0.5 0.5 0.5\nv -0.5 0.5 0.5\n"
                             "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 1 5 8 4\n";

std::unique_ptr<ObjModel> cube() {
    auto model = std::make_unique<ObjModel>(Str("cube.obj"));
    const size_t n = std::strlen(cubeText);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(copy, cubeText, n + 1);
    FileData data(Str("cube.obj"), int(n), copy, true);
    model->readOBJ(data);
    return model;
}

// nodes / 2 frames under the graph, each holding one model node; the cubes stand in a row
// along x, one unit apart, so a ray along -z through one of them crosses only that one.
struct Scene {
    Scene(int nodes, Model* model)
        : graph(new SceneGraph("Graph")),
          record(Vector3D(0, 0, 50), Vector3D(0, 0, 0), Vector3D(0, 1, 0), 640, 480, 45, 1, 1000, true) {
        new SceneCamera("camera", graph, &record);
        new SceneLight("light", graph, new Light(0, Color(), Color(1, 1, 1, 1), Color()));
        for (int i = 0; i < nodes / 2; ++i) {
            const std::string name = "frame " + std::to_string(i);
            auto* frame = new SceneFrame(name.c_str(), graph);
            frame->setPosition(float(i) * 2.0f, 0, 0);
            auto* node = new SceneModel(("model " + std::to_string(i)).c_str(), frame, model, false);
            // The passes are timed without the mesh draw: the scene's traversal alone.
            node->renderFlags().clearBit(SceneModel::Solid);
        }
    }
    ~Scene() { delete graph; }

    SceneGraph* graph;
    Camera record;
};

// The small scene fits in the caches and the large one does not, which would be timed as
// growth; every timed call starts with caches filled by other data, so the ratio shows the
// algorithms' scaling, not the cache size.
void evictCaches() {
    static std::vector<unsigned char> block(size_t(256) << 20);
    static unsigned char round = 0;
    ++round;
    for (size_t i = 0; i < block.size(); i += 64)
        block[i] = round;
}

double coldMedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        evictCaches();
        QElapsedTimer timer;
        timer.start();
        work();
        if (i > 0)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct PerNode {
    double walk, plainFind, build, setFrame, preRender, render, postRender, find, pick, remove;
};

// The reference: every node of the tree visited through its children list, its kind and the
// first byte of its name read; what any pass over the scene must touch at the least.
long walk(SceneNode* node) {
    long sum = node->kind();
    const char* name = node->name().c_str();
    sum += name ? name[0] : 0;
    for (SceneNode* c : node->children())
        sum += walk(c);
    return sum;
}

// The peer of findNode: the same search (direct children by name first, then each child's
// subtree in turn) written out over the children lists with strcmp.
SceneNode* plainFind(SceneNode* node, const char* wanted) {
    for (SceneNode* c : node->children()) {
        const char* name = c->name().c_str();
        if (name && std::strcmp(name, wanted) == 0)
            return c;
    }
    for (SceneNode* c : node->children())
        if (SceneNode* found = plainFind(c, wanted))
            return found;
    return nullptr;
}

PerNode measure(int nodes, int runs, Model* model) {
    std::vector<double> builds, removes;
    for (int r = 0; r < runs + 1; ++r) {
        evictCaches();
        QElapsedTimer timer;
        timer.start();
        auto* scene = new Scene(nodes, model);
        builds.push_back(double(timer.nsecsElapsed()) / 1e6);
        evictCaches();
        timer.restart();
        delete scene;
        removes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    auto median = [](std::vector<double> v) {
        v.erase(v.begin());
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Scene scene(nodes, model);
    long sink = 0;
    const double reference = coldMedianMs(runs, [&] { sink += walk(scene.graph); });
    if (sink == 42)
        std::puts("");
    const double setFrame = coldMedianMs(runs, [&] { scene.graph->setFrame(1); });
    // One traversal per timed call: three passes in one call would find the small scene
    // still in the caches for the second and third.
    const double preRender = coldMedianMs(runs, [&] { scene.graph->preRender(); });
    const double render = coldMedianMs(runs, [&] { scene.graph->render(); });
    const double postRender = coldMedianMs(runs, [&] { scene.graph->postRender(); });
    const std::string last = "model " + std::to_string(nodes / 2 - 1);
    const double plain = coldMedianMs(runs, [&] {
        if (!plainFind(scene.graph, last.c_str()))
            std::abort();
    });
    const double find = coldMedianMs(runs, [&] {
        if (!scene.graph->findNode(last.c_str()))
            std::abort();
    });
    // A ray down -z through the cube of the middle frame.
    scene.record.setPosition(Vector3D(float(nodes / 2), 0, 50));
    scene.record.setLookAt(Vector3D(float(nodes / 2), 0, 0));
    const double pick = coldMedianMs(runs, [&] {
        Collision hit(scene.record.eye);
        if (!scene.graph->pick(320, 240, hit))
            std::abort();
    });
    const double n = nodes;
    return {reference / n, plain / n, median(builds) / n, setFrame / n, preRender / n, render / n, postRender / n,
            find / n, pick / n, median(removes) / n};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    NullDevice device;
    GraphicsDevice::setCurrent(&device);
    std::unique_ptr<ObjModel> model = cube();
    const PerNode small = measure(4000, runs, model.get());
    const PerNode large = measure(64000, runs, model.get());
    std::printf("medians of %d runs, microseconds per node; x peer: against the plain walk of the same tree "
                "(findNode: against the same search written out)\n",
                runs);
    std::printf("%-10s %10s %8s %10s %8s %10s %10s\n", "phase", "4,000", "x peer", "64,000", "x peer", "64k/4k", "x peer");
    auto row = [&](const char* what, double a, double b, double peerA, double peerB) {
        std::printf("%-10s %10.3f %8.2f %10.3f %8.2f %10.2f %10.2f\n", what, a * 1000, a / peerA, b * 1000, b / peerB,
                    b / a, (b / peerB) / (a / peerA));
    };
    row("walk", small.walk, large.walk, small.walk, large.walk);
    row("plainFind", small.plainFind, large.plainFind, small.walk, large.walk);
    row("build", small.build, large.build, small.walk, large.walk);
    row("setFrame", small.setFrame, large.setFrame, small.walk, large.walk);
    row("preRender", small.preRender, large.preRender, small.walk, large.walk);
    row("render", small.render, large.render, small.walk, large.walk);
    row("postRender", small.postRender, large.postRender, small.walk, large.walk);
    row("findNode", small.find, large.find, small.plainFind, large.plainFind);
    row("pick", small.pick, large.pick, small.walk, large.walk);
    row("delete", small.remove, large.remove, small.walk, large.walk);
    GraphicsDevice::setCurrent(nullptr);
    return 0;
}
