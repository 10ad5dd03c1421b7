/*
 * Tests pixel storage in TextureData and its ownership by Texture. The first two tests cover
 * writing rows, bounded access and the size limits, while the last uses a recording device to see
 * which calls a texture passes on and which texture frees the shared pixels.
 */
#include "GraphicsDevice.h"
#include "LoaderSupport.h"
#include "RecordingDevice.h"
#include "Texture.h"
#include "TextureData.h"

#include <gtest/gtest.h>

using namespace Vantorel;
using namespace Vantorel::Testing;

TEST(TextureDataTest, RowsKeepTheChannelsOfEachPackedWord) {
    // Channels are taken from the lowest byte up, so 0x44332211 gives 11, 22, 33, 44. Three
    // channels drop the top byte, one keeps only the lowest, and two are not supported and write
    // nothing.
    const std::uint32_t row[2] = {0x44332211u, 0x88776655u};
    struct Case {
        int channels;
        std::vector<unsigned char> expected;
    };
    const std::vector<Case> cases = {
        {4, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {3, {0x11, 0x22, 0x33, 0x55, 0x66, 0x77}},
        {1, {0x11, 0x55}},
        {2, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TextureData data(2, 2, c.channels, 0u);
        std::fill(data.pixels(), data.pixels() + data.getSize(), 0);
        data.setRow(1, row);
        // Rows -1 and 2 lie outside a height of 2 and must be ignored without touching memory.
        data.setRow(-1, row);
        data.setRow(2, row);
        std::vector<unsigned char> top(data.pixels() + 2 * c.channels, data.pixels() + 4 * c.channels);
        EXPECT_EQ(top, c.expected) << c.channels << " channels";
        EXPECT_EQ(data.pixels()[0], 0) << "row 0 untouched";
    }
}

TEST(TextureDataTest, PixelAccessIsBoundedAndColoursReadTheirChannels) {
    ErrorLog log;
    TextureData grey(3, 1, 1, 0u);
    grey.pixels()[0] = 51;
    EXPECT_EQ(grey.dimensionality(), 1);
    EXPECT_EQ(grey.bits(), 8);
    EXPECT_EQ(grey.pixel(3, 0), nullptr);
    EXPECT_EQ(grey.pixel(0, -1), nullptr);
    EXPECT_TRUE(log.contains("out of bound"));
    // 51 / 255 is 0.2. Channels the image lacks read as 0, except alpha, which reads as 1.
    EXPECT_EQ(grey.colorAt(0, 0), Color(0.2f, 0, 0, 1));
    EXPECT_EQ(grey.colorAt(5, 0), Color()) << "outside the image";

    TextureData rgba(2, 2, 4, 0u);
    EXPECT_EQ(rgba.dimensionality(), 2);
    unsigned char* p = rgba.pixel(1, 1);
    ASSERT_NE(p, nullptr);
    p[0] = 255, p[1] = 0, p[2] = 51, p[3] = 102;
    EXPECT_EQ(rgba.colorAt(1, 1), Color(1, 0, 0.2f, 0.4f));

    TextureData empty(0, 4, 3, 0u);
    EXPECT_FALSE(empty.hasPixels());
    EXPECT_TRUE(log.contains("TextureData::TextureData(w 0, h 4, c 3) : has 0 length\n"));
    EXPECT_EQ(empty.pixel(0, 0), nullptr);
    EXPECT_TRUE(log.contains("data not loaded to ram"));

    // This image would need only 240,000 bytes, so it is refused for its width and not for its
    // total size.
    TextureData refused(40000, 2, 3, 0u);
    EXPECT_FALSE(refused.hasPixels());
    EXPECT_FALSE(TextureData::checkSize(30000, 30000, 4).isNullOrEmpty()) << "past 1 GiB";
    // 16384 * 16384 * 4 is exactly 1 GiB, so the limit itself is still allowed. An empty message
    // means the size is accepted.
    EXPECT_TRUE(TextureData::checkSize(16384, 16384, 4).isNullOrEmpty());
}

TEST(TextureDataTest, TexturesOwnOrShareTheirPixels) {
    RecordingDevice device;
    GraphicsDevice::setCurrent(&device);
    TextureData* data = new TextureData(1, 1, 3, 0u);
    {
        Texture owner(data, false);
        // The last argument marks the data as shared: releasing the borrower only drops its
        // pointer, and the owner can still use the pixels.
        Texture borrower(data, true);
        EXPECT_FALSE(borrower.release());
        EXPECT_EQ(borrower.data(), nullptr);
        EXPECT_EQ(borrower.width(), 0);
        EXPECT_EQ(owner.data(), data) << "the owner's data outlives the shared texture";
        EXPECT_EQ(owner.width(), 1);
        owner.enable(2);
        owner.setEnabled(false);
        owner.disable(2);
    }
    const std::vector<std::string> expected = {"enable(Texture)", "clear(Texture)"};
    EXPECT_EQ(device.names(), expected);

    Texture kept("held.png", "TextureManager asset", static_cast<TextureData*>(nullptr), false);
    kept.setTextureData(new TextureData(2, 2, 3, 0u), false);
    TextureData* foreign = kept.data();
    ErrorLog log;
    // Loading a texture that already has data logs a message, returns true and keeps that data.
    EXPECT_TRUE(kept.load());
    EXPECT_TRUE(log.contains("texture already load\n"));
    EXPECT_EQ(kept.data(), foreign);
    // Detaching leaves the old data alive, so the test has to delete it itself.
    kept.setTextureData(nullptr, true);
    delete foreign;
    // The device is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    GraphicsDevice::setCurrent(nullptr);
}
