// Times ObjModel::readOBJ of a generated million-triangle grid (no normals) against a plain
// loop that reads the file line by line and converts every number, and loadBin of the same
// model against readOBJ; then readOBJ of a grid four times larger against the first.
// Usage: brantel_obj_read_bench [RUNS]

#include "BenchSupport.h"
#include "File.h"
#include "ObjMesh.h"
#include "ObjModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Vantorel;

namespace {

double medianMs(int runs, const std::function<void()>& work) {
    return brantel::bench::warmedMedianMs(runs, work);
}

// The reference: every line read, every number on it converted, nothing kept but a sum.
double plainLoop(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "r");
    if (!in)
        std::abort();
    char line[512];
    double sum = 0;
    while (std::fgets(line, sizeof(line), in)) {
        const char* p = line + 1;
        while (*p) {
            char* end = nullptr;
            const double value = std::strtod(p, &end);
            if (end == p)
                ++p;
            else
                sum += value, p = end;
        }
    }
    std::fclose(in);
    return sum;
}

void readObj(const std::string& path, int& faces) {
    ObjModel model(Str(path.c_str()));
    model.setUseMaterialManager(false);
    if (!model.Load())
        std::abort();
    faces = model.faceList().getCount();
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char folder[] = "/tmp/brantel-obj-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string small = std::string(folder) + "/grid.obj", large = std::string(folder) + "/grid4.obj";
    const std::string bin = std::string(folder) + "/grid.bin";
    // 707² x 2 = 999,698 triangles; the large grid has four times as many.
    if (!brantel::tools::writeObjGrid(small, 707) || !brantel::tools::writeObjGrid(large, 1414))
        return 1;
    int faces = 0, largeFaces = 0;
    {
        ObjModel model(Str(small.c_str()));
        model.setUseMaterialManager(false);
        File out(Str(bin.c_str()));
        if (!model.Load() || !model.saveBin(out))
            return 1;
    }
    double sum = 0;
    const double plain = medianMs(runs, [&] { sum += plainLoop(small); });
    std::fprintf(stderr, "plain %.1f ms\n", plain);
    const double ours = medianMs(runs, [&] { readObj(small, faces); });
    std::fprintf(stderr, "readOBJ %.1f ms\n", ours);
    const double binary = medianMs(runs, [&] {
        ObjModel model(Str(small.c_str()));
        model.setUseMaterialManager(false);
        File in(Str(bin.c_str()));
        if (!model.loadBin(in))
            std::abort();
    });
    const double four = medianMs(runs, [&] { readObj(large, largeFaces); });
    // The machine's own growth for the same bytes: caches and page faults are not linear.
    const double plainFour = medianMs(runs, [&] { sum += plainLoop(large); });
    std::printf("medians of %d runs (%d and %d triangles, checksum %.0f)\n", runs, faces, largeFaces, sum);
    std::printf("plain line loop     %10.1f ms\n", plain);
    std::printf("readOBJ             %10.1f ms   %.2fx the plain loop\n", ours, ours / plain);
    std::printf("loadBin             %10.1f ms   %.2fx readOBJ\n", binary, binary / ours);
    std::printf("readOBJ, 4x mesh    %10.1f ms   %.2fx readOBJ (linear: 4)\n", four, four / ours);
    std::printf("plain loop, 4x mesh %10.1f ms   %.2fx the plain loop\n", plainFour, plainFour / plain);
    std::filesystem::remove_all(folder);
    return 0;
}
