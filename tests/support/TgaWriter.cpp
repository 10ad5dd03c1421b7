/*
 * Builds a TGA file in memory and writes it to disk in one go. encodeTga lays down the 18-byte
 * header, then the id, the colour map and the pixels, which go through encodeRuns for the
 * run-length types and are copied unchanged otherwise. writeTga hands the finished bytes to
 * writeBytes, which can also be called with bytes from elsewhere.
 */
#include "TgaWriter.h"

#include <cstdio>
#include <cstring>

namespace brantel::test {

namespace {

// Low byte first, as TGA stores its numbers: 300 becomes 0x2C 0x01. Bits above the sixteenth are
// dropped.
void put16(std::vector<unsigned char>& out, int value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

// Runs of two or more equal pixels become run packets, the rest raw packets; at most 128
// pixels a packet.
void encodeRuns(const TgaImage& image, size_t pixelBytes, std::vector<unsigned char>& out) {
    const size_t count = image.pixels.size() / pixelBytes;
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(&image.pixels[a * pixelBytes], &image.pixels[b * pixelBytes], pixelBytes) == 0;
    };
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            out.insert(out.end(), image.pixels.begin() + long(i * pixelBytes),
                       image.pixels.begin() + long((i + 1) * pixelBytes));
            i += run;
            continue;
        }
        size_t raw = 1;
        // A raw packet stops before a pixel that equals its successor, so that the pair can open a
        // run: A B B gives 0x00 A, then 0x81 B.
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
            ++raw;
        out.push_back(static_cast<unsigned char>(raw - 1));
        out.insert(out.end(), image.pixels.begin() + long(i * pixelBytes),
                   image.pixels.begin() + long((i + raw) * pixelBytes));
        i += raw;
    }
}

} // namespace

std::vector<unsigned char> encodeTga(const TgaImage& image) {
    std::vector<unsigned char> out;
    out.push_back(static_cast<unsigned char>(image.id.size()));
    out.push_back(image.mapLength > 0 ? 1 : 0);
    out.push_back(static_cast<unsigned char>(image.type));
    put16(out, 0);
    put16(out, image.mapLength);
    out.push_back(static_cast<unsigned char>(image.mapEntrySize));
    put16(out, 0);
    put16(out, 0);
    put16(out, image.width);
    put16(out, image.height);
    out.push_back(static_cast<unsigned char>(image.depth));
    out.push_back(image.topFirst ? 0x20 : 0x00);
    out.insert(out.end(), image.id.begin(), image.id.end());
    out.insert(out.end(), image.colourMap.begin(), image.colourMap.end());
    // Rounds up to whole bytes, so 15 bits take 2 and 24 bits take 3.
    const size_t pixelBytes = size_t((image.depth + 7) / 8);
    if (image.type >= 9)
        encodeRuns(image, pixelBytes, out);
    else
        out.insert(out.end(), image.pixels.begin(), image.pixels.end());
    return out;
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so that the file is closed even after a short write; a failing flush of
    // buffered bytes also counts as failure.
    return std::fclose(file) == 0 && written;
}

bool writeTga(const std::string& path, const TgaImage& image) {
    return writeBytes(path, encodeTga(image));
}

} // namespace brantel::test
