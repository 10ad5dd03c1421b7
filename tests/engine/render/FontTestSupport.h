#pragma once

#include "FileTestSupport.h"
#include "ImageFiles.h"
#include "NumberLocale.h"
#include "TestPaths.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace Vantorel::Testing {

// The metrics of one glyph as the atlas file gives them, read independently of the engine.
struct GlyphLine {
    float advance = 0;
    float offsetX = 0;
    float ascender = 0;
    float descender = 0;
};

inline std::map<int, GlyphLine> readMetrics(const std::string& path) {
    std::map<int, GlyphLine> glyphs;
    // The atlas is written with '.' whatever locale the program runs in.
    const Vantorel::CNumberScope numbers;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        int code = 0;
        float v[13];
        if (std::sscanf(line.c_str(),
                        "ascii %d size %f %f origin %f %f offset %f %f bound %f %f %f %f advance %f ascender %f "
                        "descender %f",
                        &code, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11],
                        &v[12]) == 14)
            glyphs[code] = GlyphLine{v[10], v[4], v[11], v[12]};
    }
    return glyphs;
}

// The generated atlas beside the test program.
inline std::string generatedAtlas() {
    return brantel::test::programDir().toStdString() + "/data/FontMaps/arial32";
}

// A small grey atlas image and a metrics text written as given.
inline void writeAtlas(const std::string& base, const std::vector<std::string>& lines, bool png = true) {
    PngImage image;
    image.width = 8;
    image.height = 8;
    image.colorType = PNG_COLOR_TYPE_GRAY;
    image.samples.assign(64, 200);
    if (png)
        filetest::writeBytes(base + ".png", std::string(reinterpret_cast<const char*>(encodePng(image).data()),
                                                        encodePng(image).size()));
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    filetest::writeBytes(base + ".txt", text);
}

inline std::string metricsLine(int code, float advance, float offsetX = 0) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "ascii %d size 4 4 origin 0 0 offset %g 0 bound 0 0 4 4 advance %g ascender 6 descender -2", code,
                  double(offsetX), double(advance));
    return line;
}

} // namespace Vantorel::Testing
