#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vantorel::Testing {

// A PNG written by libpng: samples top row first, one value a sample at the file's depth.
struct PngImage {
    int width = 0;
    int height = 0;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    std::vector<std::uint16_t> samples;
    std::vector<png_color> palette;
};

std::vector<unsigned char> encodePng(const PngImage& image);

// A JPEG written by libjpeg: samples top row first; 1, 3 or (CMYK) 4 components.
std::vector<unsigned char> encodeJpeg(int width, int height, int components, const std::vector<unsigned char>& samples,
                                      bool progressive = false);

} // namespace Vantorel::Testing
