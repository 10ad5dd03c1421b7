/*
 * Decodes a TGA file held in memory into a new TextureData. The header is checked first, then the
 * colour map is read into a 256-entry palette, and only then is the picture allocated. Both the
 * raw and the run-length path get their pixels from readPixel as packed words, gather them in a
 * one-row buffer and pass each full row to setRow. Failures end in fail, which logs the reason and
 * gives null.
 */
#include "TgaLoader.h"

#include "FileData.h"
#include "TextureData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Vantorel {

namespace {

constexpr int headerSize = 18;

// Reads bytes from the file in memory; every read past the end fails.
class ByteReader {
public:
    ByteReader(const unsigned char* data, std::int64_t size) : data(data), size(size) {}
    bool byte(unsigned& out) {
        if (position >= size)
            return false;
        out = data[position++];
        return true;
    }
    // Accepts a position past the end: byte then fails and remaining gives 0. An id length of 255
    // in a 20-byte file, for example, moves the position to 273.
    void setPosition(std::int64_t p) { position = p; }
    std::int64_t getPosition() const { return position; }
    std::int64_t remaining() const { return position < size ? size - position : 0; }

private:
    const unsigned char* data;
    std::int64_t size;
    std::int64_t position = 0;
};

std::uint32_t word16(unsigned lo, unsigned hi) {
    return 0xFF000000u | ((hi >> 2) & 0x1Fu) << 16 | (((hi & 3u) << 3) | (lo >> 5)) << 8 | (lo & 0x1Fu);
}

// One pixel value as a packed word; false when a byte is missing.
bool readPixel(ByteReader& in, int depth, const std::uint32_t* palette, std::uint32_t& out) {
    unsigned b0, b1, b2, b3;
    // A depth-8 byte is 0 to 255 and so stays inside the 256-entry palette. The default case is
    // depth 32, since decode refuses other depths before it reads a pixel.
    switch (depth) {
    case 8:
        if (!in.byte(b0))
            return false;
        out = palette[b0];
        return true;
    case 15:
    case 16:
        if (!in.byte(b0) || !in.byte(b1))
            return false;
        out = word16(b0, b1);
        return true;
    case 24:
        if (!in.byte(b0) || !in.byte(b1) || !in.byte(b2))
            return false;
        // The file stores blue, green, red, while setRow takes the low byte as channel 0, so the
        // order is turned round: bytes 0x10, 0x20, 0x30 become 0xFF102030, with red lowest.
        out = 0xFF000000u | b0 << 16 | b1 << 8 | b2;
        return true;
    default:
        if (!in.byte(b0) || !in.byte(b1) || !in.byte(b2) || !in.byte(b3))
            return false;
        out = b3 << 24 | b0 << 16 | b1 << 8 | b2;
        return true;
    }
}

} // namespace

TextureData* TgaLoader::decode(FileData& file) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(file.getData());
    const std::int64_t size = file.getSize() > 0 ? file.getSize() : 0;
    const char* path = fileNameText();
    // Must come before the header fields are read, as they reach up to byte 17.
    if (!bytes || size < headerSize)
        return fail("file %s is shorter than its %d-byte header\n", path, headerSize);
    const int idLength = bytes[0];
    const int type = bytes[2];
    // Two-byte fields have the low byte first: 0x80, 0x02 gives 0x0280, which is 640.
    const int mapLength = bytes[5] | bytes[6] << 8;
    const int mapEntrySize = bytes[7];
    const int width = bytes[12] | bytes[13] << 8;
    const int height = bytes[14] | bytes[15] << 8;
    const int depth = bytes[16];
    const bool topFirst = (bytes[17] & 0x20) != 0;

    // The mask lets through 0 to 3 and 8 to 11: type 4 and type 12 both have bit 2 set and are
    // refused. Type 8 passes the mask and needs its own test; type 0 gets its own message below.
    if ((type & 0xF4) != 0 || type == 8)
        return fail("invalid image type code %d in header for file %s\n", type, path);
    if (type == 0)
        return fail("file %s holds no image data (image type 0)\n", path);
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return fail("invalid pixel size %d found for file %s\n", depth, path);
    if (width == 0 || height == 0)
        return fail("file %s has an empty image of %d x %d\n", path, width, height);
    const int channels = depth == 8 ? (mapEntrySize == 32 ? 4 : 1) : (depth == 32 ? 4 : 3);
    // The header can state sides up to 65535, so the size is checked before any memory is asked
    // for. An empty answer means it is acceptable.
    const Str refusal = TextureData::checkSize(width, height, channels);
    if (!refusal.isNullOrEmpty())
        return fail("file %s: %s", path, refusal.c_str());

    ByteReader in(bytes, size);
    in.setPosition(headerSize + idLength);
    // Indices past the colour map find zero, not stale memory.
    std::uint32_t palette[256] = {0};
    const bool mapped = type == 1 || type == 9;
    if (mapped) {
        if (mapLength > 256)
            return fail("file %s has a colour map of %d entries, more than 256\n", path, mapLength);
        if (mapEntrySize != 15 && mapEntrySize != 16 && mapEntrySize != 24 && mapEntrySize != 32)
            return fail("invalid colour map entry size %d in file %s\n", mapEntrySize, path);
        // Rounds bits up to whole bytes: 15 and 16 both give 2, 24 gives 3 and 32 gives 4.
        const int entryBytes = (mapEntrySize + 7) / 8;
        // Covers the whole map at once, which is why the loop below can ignore the result of byte.
        if (in.remaining() < std::int64_t(mapLength) * entryBytes)
            return fail("the colour map of file %s runs past the end of the data\n", path);
        for (int k = 0; k < mapLength; ++k) {
            unsigned b[4] = {0, 0, 0, 0};
            for (int i = 0; i < entryBytes; ++i)
                in.byte(b[i]);
            if (entryBytes == 2)
                palette[k] = word16(b[0], b[1]);
            else if (entryBytes == 3)
                palette[k] = 0xFF000000u | b[0] << 16 | b[1] << 8 | b[2];
            else
                palette[k] = b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;
        }
    } else if (depth == 8 && mapEntrySize == 0) {
        // Without a map the byte is its own grey level, copied into all four bytes: 0x80 becomes
        // 0x80808080.
        for (std::uint32_t k = 0; k < 256; ++k)
            palette[k] = k * 0x01010101u;
    }

    TextureData* texture = new (std::nothrow) TextureData(width, height, channels, 0u);
    // The object can exist without its pixel buffer, so both are tested; delete accepts null.
    if (!texture || !texture->hasPixels()) {
        delete texture;
        return fail("file %s: no memory for an image of %d x %d\n", path, width, height);
    }
    std::vector<std::uint32_t> packed(size_t(width), 0u);
    // Row 0 of the result is the bottom row, so a top-first file is flipped: with height 4, file
    // row 0 goes to row 3.
    auto targetRow = [&](int fileRow) { return topFirst ? height - 1 - fileRow : fileRow; };
    bool complete = true;
    if (type < 9) {
        for (int row = 0; row < height && complete; ++row) {
            std::fill(packed.begin(), packed.end(), 0u);
            for (int x = 0; x < width && complete; ++x)
                complete = readPixel(in, depth, palette, packed[size_t(x)]);
            if (complete)
                texture->setRow(targetRow(row), packed.data());
        }
    } else {
        int row = 0;
        int x = 0;
        while (row < height && complete) {
            unsigned header;
            if (!in.byte(header)) {
                complete = false;
                break;
            }
            // The low seven bits hold the count less one, so a packet has 1 to 128 pixels. 0x83
            // repeats one value four times; 0x03 is followed by four separate values.
            const int count = int(header & 0x7F) + 1;
            const bool run = (header & 0x80) != 0;
            std::uint32_t value = 0;
            if (run)
                complete = readPixel(in, depth, palette, value);
            // A packet may run on into the next row, so x and row carry over between packets.
            // Pixels beyond the last row are dropped by the row test.
            for (int k = 0; k < count && complete && row < height; ++k) {
                if (!run)
                    complete = readPixel(in, depth, palette, value);
                if (!complete)
                    break;
                packed[size_t(x++)] = value;
                if (x == width) {
                    texture->setRow(targetRow(row++), packed.data());
                    std::fill(packed.begin(), packed.end(), 0u);
                    x = 0;
                }
            }
        }
    }
    // Data that ends early gives no partial picture, even when some rows are already set.
    if (!complete) {
        delete texture;
        return fail("file %s with pixel size %d has invalid or corrupt data\n", path, depth);
    }
    return texture;
}

} // namespace Vantorel
