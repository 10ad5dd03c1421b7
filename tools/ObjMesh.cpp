/*
 * Writes a slightly uneven height grid as text, all vertices row by row first, then the faces that
 * index them.
 */
#include "ObjMesh.h"

#include <cstdio>

namespace brantel::tools {

bool writeObjGrid(const std::string& path, int side) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out)
        return false;
    const int n = side + 1;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            std::fprintf(out, "v %.4f %.4f %.4f\n", x * 0.01, y * 0.01, ((x * 7 + y * 3) % 11) * 0.001);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // OBJ counts vertices from 1: with side 2, the first quad has a=1, b=2, c=4, d=5.
            const int a = y * n + x + 1, b = a + 1, c = a + n, d = c + 1;
            std::fprintf(out, "f %d %d %d\nf %d %d %d\n", a, b, d, a, d, c);
        }
    return std::fclose(out) == 0;
}

} // namespace brantel::tools
