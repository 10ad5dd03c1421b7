// Damaged and hostile image files: each gives pixel data or null with an error text. Run
// under AddressSanitizer and UndefinedBehaviorSanitizer by scripts/test, where a read past a
// buffer or an overflow ends the run.
#include "ImageFiles.h"
#include "LoaderSupport.h"
#include "TgaWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

using Bytes = std::vector<unsigned char>;

// The path is never opened here. Its extension matches the format of the bytes, and both go to
// decodeAs() together.
struct Sample {
    const char* path;
    Bytes file;
};

// n counts pixels, not bytes. Values wrap at 256, so i = 37 gives 259 - 256 = 3. The pattern is
// the same on each run, which keeps the files built from it repeatable.
Bytes gradient(int n, int components) {
    Bytes s;
    for (int i = 0; i < n * components; ++i)
        s.push_back(static_cast<unsigned char>(i * 7));
    return s;
}

// These are the intact files that the truncation and bit-flip tests start from. They are chosen to
// reach different decoding paths: interlaced and 4-bit palette PNG, baseline, progressive and grey
// JPEG, and run-length TGA with and without a colour map.
std::vector<Sample> samples() {
    PngImage rgb;
    rgb.width = 12;
    rgb.height = 9;
    rgb.interlaced = true;
    for (unsigned char v : gradient(12 * 9, 3))
        rgb.samples.push_back(v);
    PngImage indexed;
    indexed.width = 7;
    indexed.height = 5;
    indexed.colorType = PNG_COLOR_TYPE_PALETTE;
    indexed.depth = 4;
    indexed.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // The index stays within 0 to 2, as the palette has three entries, so the undamaged file is
    // valid.
    for (int i = 0; i < 35; ++i)
        indexed.samples.push_back(std::uint16_t(i % 3));
    brantel::test::TgaImage rle;
    rle.type = 10;
    rle.width = 9;
    rle.height = 7;
    // Dividing by 5 repeats each pixel five times, which gives the run-length type something to
    // pack.
    rle.depth = 24;
    for (int i = 0; i < 63; ++i)
        rle.pixels.insert(rle.pixels.end(), {static_cast<unsigned char>(i / 5), 2, 3});
    brantel::test::TgaImage mapped;
    mapped.type = 9;
    mapped.width = 6;
    mapped.height = 4;
    mapped.depth = 8;
    mapped.mapEntrySize = 32;
    mapped.mapLength = 4;
    // Four entries of four bytes match the 32-bit entry size. The pixels below use the indexes 0
    // to 3 in runs of four.
    mapped.colourMap = gradient(4, 4);
    for (int i = 0; i < 24; ++i)
        mapped.pixels.push_back(static_cast<unsigned char>(i / 4 % 4));
    return {
        {"f.png", encodePng(rgb)},
        {"f.png", encodePng(indexed)},
        {"f.jpg", encodeJpeg(24, 16, 3, gradient(24 * 16, 3))},
        {"f.jpg", encodeJpeg(24, 16, 3, gradient(24 * 16, 3), true)},
        {"f.jpg", encodeJpeg(16, 16, 1, gradient(16 * 16, 1))},
        {"f.tga", brantel::test::encodeTga(rle)},
        {"f.tga", brantel::test::encodeTga(mapped)},
    };
}

// Damage does not have to make a file unreadable, so both outcomes are accepted. A refusal must
// come with a text. A decoded image must have pixels and a size that agrees with its own
// dimensions, which are multiplied in 64 bits so the check itself cannot overflow.
void expectTextureOrError(const char* path, const Bytes& file, const std::string& what) {
    Decoded decoded = decodeAs(path, file);
    if (!decoded.data) {
        EXPECT_FALSE(decoded.error.empty()) << what;
        return;
    }
    const TextureData& data = *decoded.data;
    EXPECT_TRUE(data.hasPixels()) << what;
    EXPECT_EQ(std::int64_t(data.getSize()), std::int64_t(data.width()) * data.height() * data.channels()) << what;
}

// Builds a PNG chunk: the length of the body, the type, the body, then a checksum over type and
// body but not the length. A correct checksum matters here, because otherwise the file could be
// refused as corrupt before its claimed size is looked at.
Bytes chunk(const char* type, const Bytes& body) {
    Bytes out = {static_cast<unsigned char>(body.size() >> 24), static_cast<unsigned char>(body.size() >> 16),
                 static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    const uLong crc = crc32(0, typed.data(), uInt(typed.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(crc >> shift));
    return out;
}

// The highest byte comes first, as PNG requires: 65536 becomes 0, 1, 0, 0.
Bytes be32(unsigned v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v)};
}

// A PNG whose header claims the size given, followed by a scrap of image data.
Bytes pngClaiming(unsigned width, unsigned height) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header = be32(width);
    const Bytes h = be32(height);
    header.insert(header.end(), h.begin(), h.end());
    // The header ends with 8 bits a sample, colour type 6 (RGB with alpha), and zeros for
    // compression, filter and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    for (const Bytes& c : {chunk("IHDR", header), chunk("IDAT", Bytes(16, 0x55)), chunk("IEND", {})})
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The sample JPEG with its frame header claiming another size.
Bytes jpegClaiming(Bytes file, unsigned width, unsigned height) {
    // The bound keeps i + 8 inside the file. 0xC0 marks a baseline frame and 0xC2 a progressive
    // one. After the marker come two length bytes and one for the precision, so the height starts
    // at i + 5 and the width at i + 7. Only the first match is changed, and a file without one is
    // returned as it was.
    for (size_t i = 0; i + 9 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
            file[i + 5] = static_cast<unsigned char>(height >> 8);
            file[i + 6] = static_cast<unsigned char>(height);
            file[i + 7] = static_cast<unsigned char>(width >> 8);
            file[i + 8] = static_cast<unsigned char>(width);
            break;
        }
    return file;
}

} // namespace

TEST(LoaderFuzzTest, TruncatedFilesGiveATextureOrAnError) {
    // The fixed seed repeats the same cuts on each run, so a failure can be reproduced from the
    // length in its message.
    std::mt19937 random(20);
    for (const Sample& sample : samples()) {
        // An empty sample would mean that the encoder failed, and the remainder below would divide
        // by zero.
        ASSERT_FALSE(sample.file.empty());
        for (int round = 0; round < 150; ++round) {
            // The length runs from 0 to one less than the full size, so an empty file can come up
            // but the whole one cannot.
            const size_t length = random() % sample.file.size();
            const Bytes cut(sample.file.begin(), sample.file.begin() + long(length));
            expectTextureOrError(sample.path, cut, std::string(sample.path) + " cut at " + std::to_string(length));
        }
    }
}

TEST(LoaderFuzzTest, FlippedBitsGiveATextureOrAnError) {
    std::mt19937 random(2020);
    for (const Sample& sample : samples()) {
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = sample.file;
            // Between one and eight bits are flipped. Two flips may hit the same bit and cancel
            // out, which does no harm because a good texture is accepted too.
            const int flips = 1 + int(random() % 8);
            for (int k = 0; k < flips; ++k) {
                const size_t at = random() % damaged.size();
                damaged[at] ^= static_cast<unsigned char>(1u << (random() % 8));
            }
            expectTextureOrError(sample.path, damaged, std::string(sample.path) + " round " + std::to_string(round));
        }
    }
}

TEST(LoaderFuzzTest, HostileHeadersAreRefused) {
    const Bytes jpeg = encodeJpeg(16, 16, 3, gradient(256, 3));
    const Bytes progressive = encodeJpeg(16, 16, 3, gradient(256, 3), true);
    brantel::test::TgaImage wide;
    wide.width = 65535;
    wide.height = 65535;
    // At 65535 by 65535 with four bytes a pixel, the header claims about 17 billion bytes, yet
    // only 64 follow.
    wide.depth = 32;
    wide.pixels = Bytes(64, 1);
    brantel::test::TgaImage bigMap;
    bigMap.type = 1;
    bigMap.width = 2;
    bigMap.height = 2;
    bigMap.depth = 8;
    bigMap.mapEntrySize = 24;
    // The map has 300 entries of 3 bytes, which makes the 900 below, while an 8-bit pixel can
    // address only 256 of them.
    bigMap.mapLength = 300;
    bigMap.colourMap = Bytes(900, 9);
    bigMap.pixels = Bytes(4, 1);
    const PngImage pastPalette = [] {
        PngImage p;
        p.width = 3;
        p.height = 1;
        p.colorType = PNG_COLOR_TYPE_PALETTE;
        // Index 200 fits the 8-bit depth but lies far past the two palette entries, so using it
        // unchecked would read outside the palette.
        p.samples = {0, 1, 200};
        p.palette = {{1, 1, 1}, {2, 2, 2}};
        return p;
    }();
    // 65536 * 65536 is exactly 2^32 and would wrap to 0 in 32 bits, making a huge image look
    // empty. 40000 by 3 is small in total, so only a check on the side itself can refuse it. The
    // last entry has 10 bytes, fewer than the 18 of a TGA header.
    const std::vector<Sample> hostile = {
        // Products past 32 bits, and past the side limit.
        {"h.png", pngClaiming(65536, 65536)},
        {"h.png", pngClaiming(40000, 3)},
        {"h.png", pngClaiming(30000, 30000)},
        {"h.png", encodePng(pastPalette)},
        {"h.jpg", jpegClaiming(jpeg, 65500, 65500)},
        {"h.jpg", jpegClaiming(progressive, 30000, 30000)},
        {"h.tga", brantel::test::encodeTga(wide)},
        {"h.tga", brantel::test::encodeTga(bigMap)},
        {"h.tga", Bytes(10, 1)},
    };
    // Unlike the tests above, a texture is not an acceptable outcome here: each of these files has
    // to be refused with a text.
    for (const Sample& sample : hostile) {
        Decoded decoded = decodeAs(sample.path, sample.file);
        EXPECT_FALSE(decoded.data) << sample.path;
        EXPECT_FALSE(decoded.error.empty()) << sample.path;
    }
}
