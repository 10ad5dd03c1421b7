/*
 * Encodes small PNG, JPEG and TGA pictures in memory, decodes them again and compares channel
 * counts and raw bytes with values worked out by hand. The builders fill a picture description, an
 * encoder turns it into file bytes, and decodeAs hands back either texture data or an error text.
 * Accepted formats run through one table of cases and refused TGA files through another, while the
 * tests that go through TextureLoader::create or Texture use paths in a TempHome folder. Where log
 * text is checked, an ErrorLog is created before the call that logs.
 */
#include "ImageFiles.h"
#include "JpegLoader.h"
#include "LoaderSupport.h"
#include "PngLoader.h"
#include "TempHome.h"
#include "Texture.h"
#include "TgaLoader.h"
#include "TgaWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Vantorel;
using namespace Vantorel::Testing;
using brantel::test::TgaImage;

namespace {

using Bytes = std::vector<unsigned char>;

// One row of the table of accepted formats. The suffix of path tells which format the bytes are
// decoded as, so the upper-case case needs nothing but a different path.
struct LoaderCase {
    const char* what;
    std::string path;
    Bytes file;
    int channels;
    // Texture bytes, row 0 (the picture's bottom row) first.
    Bytes expected;
};

// Samples are given one per element whatever the depth, so a 3 x 2 grey picture of depth 1 still
// lists six values. Sixteen-bit elements let the same builder serve the depth 16 cases.
PngImage png(int w, int h, int colorType, int depth, std::vector<std::uint16_t> samples, bool interlaced = false,
             std::vector<png_color> palette = {}) {
    PngImage image;
    image.width = w;
    image.height = h;
    image.colorType = colorType;
    image.depth = depth;
    image.samples = std::move(samples);
    image.interlaced = interlaced;
    image.palette = std::move(palette);
    return image;
}

// Pixels and map entries are in file order, blue first, and rows are listed in the order the file
// stores them. Passing topFirst only sets the flag and does not reorder anything.
TgaImage tga(int type, int w, int h, int depth, Bytes pixels, bool topFirst = false, int mapEntrySize = 0,
             Bytes map = {}) {
    TgaImage image;
    image.type = type;
    image.width = w;
    image.height = h;
    image.depth = depth;
    image.topFirst = topFirst;
    image.pixels = std::move(pixels);
    image.mapEntrySize = mapEntrySize;
    image.colourMap = std::move(map);
    // The entry count follows from the map's bytes, with the entry size rounded up to whole bytes:
    // 6 bytes at 24 bits give 2 entries, and 4 bytes at 12 bits also give 2, since 12 bits take 2
    // bytes. An entry size of 0 means no map and avoids dividing by zero.
    image.mapLength = mapEntrySize ? int(image.colourMap.size()) / ((mapEntrySize + 7) / 8) : 0;
    // A non-empty id puts extra bytes between the header and the data, so a loader that assumes
    // pixels follow the header directly would fail these cases.
    image.id = "id";
    return image;
}

// A 5 x 5 RGB picture whose every sample differs, for the interlaced case.
std::vector<std::uint16_t> interlacedSamples() {
    std::vector<std::uint16_t> s;
    // 5 * 5 * 3 gives 75 samples; the largest is 74 * 3 = 222, so each value still fits in 8 bits
    // and none repeats.
    for (int i = 0; i < 75; ++i)
        s.push_back(std::uint16_t(i * 3));
    return s;
}

// Builds the expected bytes by walking the rows from last to first while keeping the order inside
// a row. For the 5 x 5 RGB picture the output starts at sample 60, value 180. Samples are narrowed
// to a byte, so they must not exceed 255.
Bytes flipRows(const std::vector<std::uint16_t>& s, int w, int h, int perPixel) {
    Bytes out;
    for (int y = h - 1; y >= 0; --y)
        for (int k = 0; k < w * perPixel; ++k)
            out.push_back(static_cast<unsigned char>(s[size_t(y * w * perPixel + k)]));
    return out;
}

std::vector<LoaderCase> loaderCases() {
    const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    // Expected values follow from a few rules. Low grey depths are stretched to 0..255: depth 2
    // multiplies by 85, depth 4 by 17. Depth 16 keeps the high byte, so 0x1234 gives 0x12. Grey
    // with alpha drops the alpha. TGA pixels swap blue and red, and 16-bit ones are split into
    // unscaled 5-bit parts: 0x7C3F gives 0x1F, 0x01, 0x1F. A 24-bit map gives one channel with the
    // entry's third byte, so index 1 yields 6; a 32-bit map gives four bytes in stored order.
    std::vector<LoaderCase> cases = {
        // PNG colour types and depths: two rows, so the order shows.
        {"png grey 8", "a.png", encodePng(png(3, 2, PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40, 50, 60})), 1,
         {40, 50, 60, 10, 20, 30}},
        {"png grey 1", "a.png", encodePng(png(3, 2, PNG_COLOR_TYPE_GRAY, 1, {1, 0, 1, 0, 1, 0})), 1,
         {0, 255, 0, 255, 0, 255}},
        {"png grey 2", "a.png", encodePng(png(2, 2, PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3})), 1, {170, 255, 0, 85}},
        {"png grey 4", "a.png", encodePng(png(2, 2, PNG_COLOR_TYPE_GRAY, 4, {1, 2, 14, 15})), 1, {238, 255, 17, 34}},
        {"png grey 16", "a.png", encodePng(png(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x1234, 0xFF00})), 1, {0x12, 0xFF}},
        {"png grey alpha", "a.png", encodePng(png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 200, 9, 100})), 1, {7, 9}},
        {"png rgb 8", "a.png", encodePng(png(1, 2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6})), 3, {4, 5, 6, 1, 2, 3}},
        {"png rgb 16", "a.png",
         encodePng(png(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x0102, 0x0304, 0x0506})), 3, {1, 3, 5}},
        {"png rgba 8", "a.png", encodePng(png(1, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8})), 4,
         {5, 6, 7, 8, 1, 2, 3, 4}},
        {"png rgba 16", "a.png",
         encodePng(png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0xAA00, 0xBB00, 0xCC00, 0xDD00})), 4,
         {0xAA, 0xBB, 0xCC, 0xDD}},
        {"png palette 8", "a.png", encodePng(png(2, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3}, false, palette)), 3,
         {70, 80, 90, 100, 110, 120, 10, 20, 30, 40, 50, 60}},
        {"png palette 2", "a.png", encodePng(png(2, 2, PNG_COLOR_TYPE_PALETTE, 2, {3, 2, 1, 0}, false, palette)), 3,
         {40, 50, 60, 10, 20, 30, 100, 110, 120, 70, 80, 90}},
        {"png palette 4", "a.png", encodePng(png(3, 1, PNG_COLOR_TYPE_PALETTE, 4, {2, 0, 1}, false, palette)), 3,
         {70, 80, 90, 10, 20, 30, 40, 50, 60}},
        {"png interlaced", "a.png", encodePng(png(5, 5, PNG_COLOR_TYPE_RGB, 8, interlacedSamples(), true)), 3,
         flipRows(interlacedSamples(), 5, 5, 3)},
        {"png upper-case suffix", "A.PNG", encodePng(png(1, 1, PNG_COLOR_TYPE_GRAY, 8, {99})), 1, {99}},

        // JPEG grey: exact, and three equal channels.
        {"jpeg grey", "a.jpg", encodeJpeg(8, 8, 1, Bytes(64, 128)), 3, Bytes(192, 128)},

        // TGA types 1 to 3 and 9 to 11 at each depth; bit 5 clear keeps the file's first row as row 0.
        {"tga 24", "a.tga", encodeTga(tga(2, 1, 2, 24, {1, 2, 3, 4, 5, 6})), 3, {3, 2, 1, 6, 5, 4}},
        {"tga 24 top first", "a.tga", encodeTga(tga(2, 1, 2, 24, {1, 2, 3, 4, 5, 6}, true)), 3, {6, 5, 4, 3, 2, 1}},
        {"tga 32", "a.tga", encodeTga(tga(2, 1, 1, 32, {1, 2, 3, 4})), 4, {3, 2, 1, 4}},
        {"tga 16", "a.tga", encodeTga(tga(2, 1, 1, 16, {0x3F, 0x7C})), 3, {0x1F, 0x01, 0x1F}},
        {"tga 15", "a.tga", encodeTga(tga(2, 1, 1, 15, {0xE0, 0x03})), 3, {0x00, 0x1F, 0x00}},
        {"tga grey", "a.tga", encodeTga(tga(3, 2, 1, 8, {17, 250})), 1, {17, 250}},
        {"tga mapped 24", "a.tga", encodeTga(tga(1, 2, 1, 8, {1, 0}, false, 24, {1, 2, 3, 4, 5, 6})), 1, {6, 3}},
        {"tga mapped 32", "a.tga", encodeTga(tga(1, 1, 1, 8, {0}, false, 32, {1, 2, 3, 4})), 4, {1, 2, 3, 4}},
        {"tga mapped 16", "a.tga", encodeTga(tga(1, 1, 1, 8, {0}, false, 16, {0x3F, 0x7C})), 1, {0x1F}},
        {"tga rle 24", "a.tga", encodeTga(tga(10, 1, 2, 24, {1, 2, 3, 1, 2, 3})), 3, {3, 2, 1, 3, 2, 1}},
        // A run of four pixels crosses the end of the first row.
        {"tga rle run across rows", "a.tga",
         encodeTga(tga(10, 3, 2, 24, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1, 2, 3, 4, 5, 6}, true)), 3,
         {9, 9, 9, 3, 2, 1, 6, 5, 4, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"tga rle 32", "a.tga", encodeTga(tga(10, 2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8})), 4, {3, 2, 1, 4, 7, 6, 5, 8}},
        {"tga rle 16", "a.tga", encodeTga(tga(10, 2, 1, 16, {0x3F, 0x7C, 0x3F, 0x7C})), 3,
         {0x1F, 0x01, 0x1F, 0x1F, 0x01, 0x1F}},
        {"tga rle grey", "a.tga", encodeTga(tga(11, 3, 1, 8, {5, 5, 6})), 1, {5, 5, 6}},
        {"tga rle mapped", "a.tga", encodeTga(tga(9, 3, 1, 8, {1, 1, 0}, false, 24, {1, 2, 3, 4, 5, 6})), 1,
         {6, 6, 3}},
    };
    return cases;
}

} // namespace

TEST(TextureLoaderTest, EachFormatGivesItsChannelsAndBottomUpBytes) {
    for (const LoaderCase& c : loaderCases()) {
        SCOPED_TRACE(c.what);
        // An encoder that produced nothing is caught here, before its empty output could be
        // mistaken for a loader failure. The ASSERT lines leave the whole test, so later cases do
        // not run after one of them fails.
        ASSERT_FALSE(c.file.empty());
        Decoded decoded = decodeAs(c.path, c.file);
        // Must come before the two checks below, which dereference the data; on failure the
        // decoder's own message is printed.
        ASSERT_TRUE(decoded.data) << decoded.error;
        EXPECT_EQ(decoded.data->channels(), c.channels);
        EXPECT_EQ(bytesOf(*decoded.data), c.expected);
    }
}

TEST(TextureLoaderTest, ColourJpegKeepsItsHalvesInPlace) {
    // Top half red, bottom half blue: row 0 of the texture is the picture's bottom row.
    Bytes samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The colour changes at row 8 of 16, and the checks read rows 0 and 15, as far from
            // that edge as possible, where compression blurs the colours least.
            const bool top = y < 8;
            // The casts are required: a value chosen at run time may not narrow inside braces,
            // while the plain constant 10 may.
            samples.insert(samples.end(), {static_cast<unsigned char>(top ? 230 : 10), 10,
                                           static_cast<unsigned char>(top ? 10 : 230)});
        }
    // Baseline and progressive files take different decoding paths in the JPEG library, and both
    // must give the same picture.
    for (bool progressive : {false, true}) {
        Decoded decoded = decodeAs("a.jpeg", encodeJpeg(16, 16, 3, samples, progressive));
        ASSERT_TRUE(decoded.data) << decoded.error;
        ASSERT_EQ(decoded.data->channels(), 3);
        const unsigned char* bottom = decoded.data->pixel(0, 0);
        const unsigned char* top = decoded.data->pixel(0, 15);
        // JPEG is lossy, so the colours are compared with a tolerance: 230 accepts 218 to 242.
        // Blue is byte 2 and red is byte 0.
        EXPECT_NEAR(bottom[2], 230, 12);
        EXPECT_NEAR(bottom[0], 10, 12);
        EXPECT_NEAR(top[0], 230, 12);
        EXPECT_NEAR(top[2], 10, 12);
    }
}

TEST(TextureLoaderTest, CmykJpegIsRefusedWithTheLibrarysMessage) {
    // Four components per pixel make 8 * 8 * 4 = 256 bytes. The text checked below is libjpeg's
    // own wording, which shows that its message reaches the caller instead of ending the process.
    Decoded decoded = decodeAs("a.jpg", encodeJpeg(8, 8, 4, Bytes(256, 100)));
    EXPECT_FALSE(decoded.data);
    EXPECT_NE(decoded.error.find("Unsupported color conversion request"), std::string::npos) << decoded.error;
}

TEST(TextureLoaderTest, VersionsAreThoseOfTheLibraries) {
    // The PNG value comes from the libpng header and follows an upgrade by itself, whereas the
    // JPEG value is fixed text that has to be edited if the library reports another number.
    EXPECT_STREQ(PngLoader::versionString().c_str(), PNG_LIBPNG_VER_STRING);
    EXPECT_STREQ(JpegLoader::versionString().c_str(), "62");
}

TEST(TextureLoaderTest, UnknownSuffixFallsBackToATgaBesideIt) {
    brantel::test::TempHome home;
    const std::string base = home.path().toStdString() + "/picture";
    {
        ErrorLog log;
        // Neither picture.bmp nor picture.tga exists yet, so there is nothing to fall back to. The
        // block also ends this ErrorLog before the second one is created.
        EXPECT_EQ(TextureLoader::create((base + ".bmp").c_str()), nullptr);
        // The spelling has to match the logged text letter for letter.
        EXPECT_TRUE(log.contains("unkown format suffix bmp")) << (log.lines().empty() ? "" : log.lines()[0]);
    }
    // Only the .tga is written; the .bmp that is asked for below never exists.
    ASSERT_TRUE(brantel::test::writeTga(base + ".tga", tga(2, 1, 1, 24, {1, 2, 3})));
    ErrorLog log;
    std::unique_ptr<TextureLoader> loader(TextureLoader::create((base + ".bmp").c_str()));
    ASSERT_TRUE(loader);
    EXPECT_TRUE(dynamic_cast<TgaLoader*>(loader.get()));
    EXPECT_TRUE(log.contains("loading failsafe texture file " + base + ".tga original request " + base + ".bmp"));
    std::unique_ptr<TextureData> data(loader->load());
    ASSERT_TRUE(data);
    EXPECT_EQ(bytesOf(*data), (Bytes{3, 2, 1}));
}

TEST(TextureLoaderTest, TextureLoadsFromItsFileAndKeepsTheLoadersError) {
    brantel::test::TempHome home;
    const std::string good = home.path().toStdString() + "/good.png";
    // Unequal sides, 1 by 2, make swapped width and height show up.
    ASSERT_TRUE(brantel::test::writeBytes(good, encodePng(png(1, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2}))));
    Texture texture(good.c_str(), "TextureManager asset", true, false);
    // The arguments 2 and false are read back below through formatCode() and mipmaps().
    ASSERT_TRUE(texture.load(2, false));
    EXPECT_EQ(texture.width(), 1);
    EXPECT_EQ(texture.height(), 2);
    EXPECT_EQ(texture.data()->formatCode(), 2);
    EXPECT_FALSE(texture.data()->mipmaps());
    EXPECT_EQ(texture.data()->dimensionality(), 1);

    const std::string bad = home.path().toStdString() + "/bad.tga";
    // Ten bytes cannot hold the 18-byte TGA header, so the stored error has to mention the header.
    ASSERT_TRUE(brantel::test::writeBytes(bad, Bytes(10, 0)));
    Texture broken(bad.c_str(), "TextureManager asset", true, false);
    EXPECT_FALSE(broken.load());
    EXPECT_NE(std::string(broken.error().c_str()).find("header"), std::string::npos);
    Texture missing((home.path().toStdString() + "/missing.png").c_str(), "", true, false);
    EXPECT_FALSE(missing.load());
    EXPECT_FALSE(missing.error().isNullOrEmpty());
}

TEST(TextureLoaderTest, TgaRefusalsNameTheirReason) {
    struct Refusal {
        const char* what;
        Bytes file;
        const char* text;
    };
    // 900 bytes at 3 per entry make a 300-entry map, although the single pixel only uses entry 0.
    TgaImage hugeMap = tga(1, 1, 1, 8, {0}, false, 24, Bytes(300 * 3, 7));
    TgaImage shortMap = tga(1, 1, 1, 8, {0}, false, 24, Bytes(6, 7));
    Bytes shortMapFile = encodeTga(shortMap);
    // Byte 5 is the low byte of the map length in a TGA header. The map would then need 200 * 3 =
    // 600 bytes, while 6 were written.
    shortMapFile[5] = 200; // the header claims 200 entries, the file holds two
    TgaImage oddEntry = tga(1, 1, 1, 8, {0}, false, 12, Bytes(4, 1));
    // Each text is a fragment of the message, so its wording may grow around it. Parentheses
    // matter in Bytes(10, 2): it is ten bytes of value 2, whereas braces would list two bytes.
    const std::vector<Refusal> refusals = {
        {"10-byte file", Bytes(10, 2), "shorter than its 18-byte header"},
        {"type 8", encodeTga(tga(8, 1, 1, 24, {1, 2, 3})), "invalid image type code 8"},
        {"type 4", encodeTga(tga(4, 1, 1, 24, {1, 2, 3})), "invalid image type code 4"},
        {"type 12", encodeTga(tga(12, 1, 1, 24, {1, 2, 3})), "invalid image type code 12"},
        {"type 0", encodeTga(tga(0, 1, 1, 24, {})), "image type 0"},
        {"depth 12", encodeTga(tga(2, 1, 1, 12, {1, 2})), "invalid pixel size 12"},
        {"300-entry map", encodeTga(hugeMap), "300 entries"},
        {"map past the data", shortMapFile, "runs past the end"},
        {"odd entry size", encodeTga(oddEntry), "invalid colour map entry size 12"},
        {"sides past 32768", encodeTga(tga(2, 65535, 65535, 24, {1, 2, 3})), "exceeds the largest side"},
        {"rle ends mid-row", Bytes(), "has invalid or corrupt data"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        Bytes file = r.file;
        // An empty file marks the run-length case, whose bytes are built here because they have to
        // be shortened after encoding.
        if (file.empty()) {
            file = encodeTga(tga(10, 4, 1, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 1, 1}));
            // Three bytes are the size of one 24-bit pixel, so the data stops before the row of
            // four pixels is complete.
            file.resize(file.size() - 3);
        }
        ErrorLog log;
        Decoded decoded = decodeAs("x.tga", file);
        EXPECT_FALSE(decoded.data);
        EXPECT_NE(decoded.error.find(r.text), std::string::npos) << decoded.error;
        // The reason has to reach the log as well as the returned error.
        EXPECT_TRUE(log.contains(r.text));
    }
}

TEST(TextureLoaderTest, PngPaletteIndexPastThePaletteIsRefused) {
    const std::vector<png_color> two = {{1, 2, 3}, {4, 5, 6}};
    // With two colours the valid indexes are 0 and 1. The first pixel is valid and the second, 5,
    // is not, although 8-bit samples can hold it.
    Decoded decoded = decodeAs("p.png", encodePng(png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 5}, false, two)));
    EXPECT_FALSE(decoded.data);
    EXPECT_FALSE(decoded.error.empty());
    // Forty bytes are more than the 8-byte PNG signature, so the content is refused here and not
    // the length.
    Decoded notPng = decodeAs("p.png", Bytes(40, 0x42));
    EXPECT_FALSE(notPng.data);
    EXPECT_NE(notPng.error.find("not a PNG"), std::string::npos);
}
