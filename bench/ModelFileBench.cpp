// Times Model::loadBin of a 500,000-vertex model file against one plain read of the same
// file's bytes, in one run, and prints the medians and their ratio.
// Usage: brantel_model_file_bench [RUNS]

#include "BenchSupport.h"
#include "File.h"
#include "Geometry.h"
#include "Model.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Vantorel;

namespace {

double medianMs(int runs, const std::function<void()>& work) {
    return brantel::bench::warmedMedianMs(runs, work);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const int vertexCount = 500000;
    char folder[] = "/tmp/brantel-model-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/large.kmb";
    {
        Model model(0, "large");
        Array<Vertex>& vertices = model.vertexArray();
        vertices.resize(vertexCount);
        for (int i = 0; i < vertexCount; ++i) {
            Vertex v;
            v.position = Vector3D(float(i % 1000), float(i / 1000), 0);
            v.normal = Vector3D(0, 0, 1);
            vertices.append(v);
        }
        model.compile(RasterPipeline(5), false, 1 | 2 | 0x20);
        File out(path.c_str());
        if (!model.saveBin(out)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    // Both sides read the file into fresh memory and free it again, as a loader does.
    size_t size = 0;
    const double plain = medianMs(runs, [&] {
        FILE* stream = std::fopen(path.c_str(), "rb");
        std::fseek(stream, 0, SEEK_END);
        size = size_t(std::ftell(stream));
        std::fseek(stream, 0, SEEK_SET);
        std::unique_ptr<char[]> bytes(new char[size]);
        if (std::fread(bytes.get(), 1, size, stream) != size)
            std::abort();
        std::fclose(stream);
    });
    int loaded = 0;
    const double ours = medianMs(runs, [&] {
        Model model(0, "back");
        File in(path.c_str());
        if (!model.loadBin(in))
            std::abort();
        loaded = model.vertexArray().getNumElements();
    });
    std::printf("medians of %d runs, %d vertices, %zu bytes\n", runs, loaded, size);
    std::printf("%-34s %9.2f ms   %-22s %9.2f ms   ratio %.2f\n", "Model::loadBin", ours, "plain fread of bytes",
                plain, ours / plain);
    unlink(path.c_str());
    rmdir(folder);
    return 0;
}
