// Writes a large OBJ grid for tests and benchmarks.
// Usage: make_obj_mesh PATH SIDE   (2 x SIDE² triangles)
#include "ObjMesh.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fprintf(stderr, "usage: make_obj_mesh PATH SIDE\n");
        return 2;
    }
    if (!brantel::tools::writeObjGrid(argv[1], std::atoi(argv[2]))) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
