#pragma once

#include <string>
#include <vector>

namespace brantel::test {

// A Truevision TGA image as the file holds it: pixels in file order (the first file row
// first), each pixel's bytes as stored (blue first for 24 and 32 bits).
struct TgaImage {
    int type = 2;
    int width = 0;
    int height = 0;
    int depth = 24;
    // Descriptor bit 5: the first file row is the top row of the picture.
    bool topFirst = false;
    std::string id;
    int mapEntrySize = 0;
    int mapLength = 0;
    std::vector<unsigned char> colourMap;
    std::vector<unsigned char> pixels;
};

// The file's bytes. Types 9 to 11 are run-length encoded over the whole pixel stream, so
// packets run across row ends.
std::vector<unsigned char> encodeTga(const TgaImage& image);
bool writeTga(const std::string& path, const TgaImage& image);
bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace brantel::test
