// Writes the revision graph's background sphere as a Wavefront OBJ: a UV sphere seen from
// inside (faces wound inwards, normals pointing to the centre).
//
//   make_sphere_obj <output file> <radius> <segments> <rings>
#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_sphere_obj <output file> <radius> <segments> <rings>\n");
        return 2;
    }
    const double radius = std::atof(argv[2]);
    const int segments = std::atoi(argv[3]);
    const int rings = std::atoi(argv[4]);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || segments < 3 || rings < 2) {
        std::fprintf(stderr, "make_sphere_obj: cannot write %s\n", argv[1]);
        return 1;
    }
    const double pi = 3.14159265358979323846;
    std::fprintf(out, "# background sphere, seen from inside\no pSphere2\n");
    // Both loops include their end value, giving (rings + 1) x (segments + 1) vertices: 15 for 4
    // segments and 2 rings. The last column repeats the first one's positions with u = 1 instead
    // of 0; without it the texture would run backwards across the seam.
    for (int r = 0; r <= rings; ++r) {
        const double phi = pi * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const double theta = 2 * pi * s / segments;
            const double x = std::sin(phi) * std::cos(theta), y = std::cos(phi), z = std::sin(phi) * std::sin(theta);
            std::fprintf(out, "v %.4f %.4f %.4f\n", x * radius, y * radius, z * radius);
            // Negated before the radius is applied, so the normal has unit length at any radius.
            std::fprintf(out, "vn %.4f %.4f %.4f\n", -x, -y, -z);
            std::fprintf(out, "vt %.4f %.4f\n", double(s) / segments, 1.0 - double(r) / rings);
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // OBJ counts from 1, and a row holds segments + 1 vertices. With 4 segments, r = 1 and
            // s = 2 give a = 8, b = 9, c = 13 and d = 14.
            const int a = r * row + s + 1, b = a + 1, c = a + row, d = c + 1;
            std::fprintf(out, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, d, d, d);
            std::fprintf(out, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, d, d, d, c, c, c);
        }
    std::fclose(out);
    return 0;
}
