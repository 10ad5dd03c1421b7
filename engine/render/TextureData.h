#pragma once

#include "Color.h"
#include "FileData.h"

#include <cstdint>

namespace Vantorel {

class GDTextureData;

// Pixels in main memory, row 0 the bottom row, channels bytes a pixel without padding, plus
// what the device needs to turn them into a device texture. The bytes live in the FileData
// part (its size is width x height x channels).
class TextureData : public FileData {
public:
    // Sides above this, or more than maxBytes in all, are refused: the images come from
    // repository files as well as from the program's own assets.
    static constexpr int maxSide = 32768;
    static constexpr std::int64_t maxBytes = std::int64_t(1) << 30;

    TextureData(int width, int height, int channels, unsigned deviceId);
    // Around an existing buffer (from malloc when owned).
    TextureData(int width, int height, int channels, unsigned char* buffer, bool ownsBuffer);
    ~TextureData() override;

    // Why a size would be refused, or empty when it is acceptable.
    static Str checkSize(std::int64_t width, std::int64_t height, int channels);
    // True when the pixel buffer exists.
    bool hasPixels() const { return getData() != nullptr; }

    unsigned char* pixels() const { return reinterpret_cast<unsigned char*>(getData()); }
    unsigned char* pixel(int x, int y) const;
    // One process-wide colour that every call overwrites; (0, 0, 0, 0) outside the image.
    const Color& colorAt(int x, int y) const;
    // One row from width packed words (byte 0 of a word is channel 0).
    void setRow(int row, const std::uint32_t* packed);

    int width() const { return widthValue; }
    int height() const { return heightValue; }
    int bits() const { return bitsValue; }
    int channels() const { return channelsValue; }
    int dimensionality() const { return dimensionalityValue; }
    void setDimensionality(int value) { dimensionalityValue = value; }
    int formatCode() const { return formatCodeValue; }
    void setFormatCode(int code) { formatCodeValue = code; }
    unsigned devicePixelFormat() const { return devicePixelFormatValue; }
    void setDevicePixelFormat(unsigned format) { devicePixelFormatValue = format; }
    unsigned deviceTextureId() const { return deviceTextureIdValue; }
    void setDeviceTextureId(unsigned id) { deviceTextureIdValue = id; }
    bool mipmaps() const { return mipmapsValue; }
    void setMipmaps(bool on) { mipmapsValue = on; }
    bool linearFilter() const { return linearFilterValue; }
    void setLinearFilter(bool on) { linearFilterValue = on; }
    bool textureObject() const { return textureObjectValue; }
    void setTextureObject(bool on) { textureObjectValue = on; }
    GDTextureData* deviceTextureData() const { return deviceRecord; }
    // Takes ownership; deletes the earlier record.
    void setDeviceTextureData(GDTextureData* record);

    // Process-wide default for new pixel data: build mipmaps at upload (on).
    static bool defaultMipmaps;

private:
    void initialise(int width, int height, int channels);

    int widthValue = 0;
    int heightValue = 0;
    int bitsValue = 0;
    int channelsValue = 0;
    int formatCodeValue = 0;
    unsigned devicePixelFormatValue = 0;
    int dimensionalityValue = 2;
    unsigned deviceTextureIdValue = 0;
    bool mipmapsValue = true;
    bool linearFilterValue = true;
    bool textureObjectValue = true;
    GDTextureData* deviceRecord = nullptr;
};

} // namespace Vantorel
