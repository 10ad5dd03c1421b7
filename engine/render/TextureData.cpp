/*
 * Holds an image as tightly packed rows of bytes, in a buffer it allocates within size limits or
 * one supplied by the caller, and gives checked access to pixels and rows. Construction passes the
 * buffer and its byte size to the FileData base before the dimensions are set. A pixel starts at
 * (x + y * width) * channels, with one byte per channel.
 */
#include "TextureData.h"

#include "GraphicsTypes.h"
#include "Log.h"

#include <cstdlib>
#include <cstring>

namespace Vantorel {

bool TextureData::defaultMipmaps = true;

namespace {

// Counts in 64 bits so that large sides do not overflow an int: 640 x 480 x 4 gives 1228800. The
// sign test keeps two negative sides from multiplying into a positive size.
std::int64_t byteCount(std::int64_t width, std::int64_t height, int channels) {
    if (width <= 0 || height <= 0 || channels <= 0)
        return 0;
    return width * height * channels;
}

// A refused or failed size gets no buffer; the 0-length warning covers the empty case.
char* allocatePixels(int width, int height, int channels) {
    const std::int64_t bytes = byteCount(width, height, channels);
    if (bytes == 0) {
        Log::warningf("TextureData::TextureData(w %d, h %d, c %d) : has 0 length\n", width, height, channels);
        return nullptr;
    }
    const Str refusal = TextureData::checkSize(width, height, channels);
    if (!refusal.isNullOrEmpty()) {
        Log::error(refusal);
        return nullptr;
    }
    // The block is not cleared, so the pixels are undefined until something writes them.
    char* block = static_cast<char*>(std::malloc(size_t(bytes)));
    if (!block)
        Log::errorf("TextureData::TextureData(w %d, h %d, c %d) : out of memory\n", width, height, channels);
    return block;
}

// Without a block the size is 0, so the base is not told of bytes that do not exist. Otherwise the
// product has to fit an int.
int bufferSize(char* block, int width, int height, int channels) {
    return block ? int(byteCount(width, height, channels)) : 0;
}

} // namespace

// An empty text means the size is accepted, which includes zero and negative sizes, as their byte
// count is 0. The sides are tested first, which bounds the product in the second test.
Str TextureData::checkSize(std::int64_t width, std::int64_t height, int channels) {
    Str text;
    if (width > maxSide || height > maxSide)
        text.format("image size %lld x %lld exceeds the largest side of %d\n", (long long)width,
                    (long long)height, maxSide);
    else if (byteCount(width, height, channels) > maxBytes)
        text.format("image size %lld x %lld x %d exceeds %lld bytes\n", (long long)width, (long long)height,
                    channels, (long long)maxBytes);
    return text;
}

// The base takes the buffer first, so its size can come from it.
TextureData::TextureData(int width, int height, int channels, unsigned deviceId)
    : TextureData(width, height, channels,
                  reinterpret_cast<unsigned char*>(allocatePixels(width, height, channels)), true) {
    deviceTextureIdValue = deviceId;
}

TextureData::TextureData(int width, int height, int channels, unsigned char* buffer, bool ownsBuffer)
    : FileData("", bufferSize(reinterpret_cast<char*>(buffer), width, height, channels),
               reinterpret_cast<char*>(buffer), ownsBuffer) {
    initialise(width, height, channels);
}

void TextureData::initialise(int width, int height, int channels) {
    widthValue = width;
    heightValue = height;
    channelsValue = channels;
    bitsValue = channels * 8;
    // An image one pixel wide or high counts as one-dimensional: 256 x 1 gives 1, 256 x 256 gives
    // 2.
    dimensionalityValue = (width == 1 || height == 1) ? 1 : 2;
    // The default is copied at construction, so changing it later does not affect existing images.
    mipmapsValue = defaultMipmaps;
}

TextureData::~TextureData() {
    delete deviceRecord;
}

void TextureData::setDeviceTextureData(GDTextureData* record) {
    // The record is owned here and deleted when replaced; setting the same pointer again must not
    // free it.
    if (record != deviceRecord)
        delete deviceRecord;
    deviceRecord = record;
}

unsigned char* TextureData::pixel(int x, int y) const {
    const Str path = getFileName();
    const char* name = path.c_str() ? path.c_str() : "";
    if (!hasPixels()) {
        Log::errorf("TextureData::operator (%d %d) \"%s\" data not loaded to ram\n", x, y, name);
        return nullptr;
    }
    // With width 10 and 3 channels, pixel (2, 1) starts at byte (2 + 10) * 3 = 36, and all three
    // bytes must lie inside the buffer.
    const std::int64_t index = (std::int64_t(x) + std::int64_t(y) * widthValue) * channelsValue;
    if (x < 0 || y < 0 || index < 0 || index + channelsValue > getSize()) {
        Log::errorf("TextureData::operator (%d %d) \"%s\" out of bound - index %lld > length %d\n", x, y, name,
                    (long long)index, getSize());
        return nullptr;
    }
    return pixels() + index;
}

const Color& TextureData::colorAt(int x, int y) const {
    // Every call returns this same object, so a caller must copy the colour before asking for the
    // next one.
    static Color colour;
    // The width is tested here because pixel checks the byte range: with width 10, x = 10 in row 0
    // would land on the first pixel of row 1.
    if (x < 0 || y < 0 || x >= widthValue || y >= heightValue) {
        colour = Color();
        return colour;
    }
    const unsigned char* p = pixel(x, y);
    if (!p) {
        colour = Color();
        return colour;
    }
    // Channels the image lacks stay at black and full alpha. A one-channel byte of 51 gives (0.2,
    // 0, 0, 1).
    float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const int n = channelsValue < 4 ? channelsValue : 4;
    for (int i = 0; i < n; ++i)
        values[i] = p[i] / 255.0f;
    colour = Color(values[0], values[1], values[2], values[3]);
    return colour;
}

// The source must hold at least one word per pixel of the row. A row outside the image, a missing
// buffer or another channel count leaves the image unchanged.
void TextureData::setRow(int row, const std::uint32_t* packed) {
    if (row < 0 || row >= heightValue || !hasPixels())
        return;
    if (channelsValue != 1 && channelsValue != 3 && channelsValue != 4)
        return;
    unsigned char* out = pixels() + std::int64_t(row) * widthValue * channelsValue;
    // Four channels match the word size, so the row is copied whole in the machine's byte order;
    // on a little-endian machine the low byte comes first, as in the three-channel loop.
    if (channelsValue == 4) {
        std::memcpy(out, packed, size_t(widthValue) * 4);
        return;
    }
    if (channelsValue == 1) {
        for (int x = 0; x < widthValue; ++x)
            out[x] = static_cast<unsigned char>(packed[x]);
        return;
    }
    for (int x = 0; x < widthValue; ++x, out += 3) {
        // The low byte goes first and the top byte is dropped: 0x44332211 is stored as 0x11, 0x22,
        // 0x33.
        const std::uint32_t word = packed[x];
        out[0] = static_cast<unsigned char>(word);
        out[1] = static_cast<unsigned char>(word >> 8);
        out[2] = static_cast<unsigned char>(word >> 16);
    }
}

} // namespace Vantorel
