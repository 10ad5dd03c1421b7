#pragma once

#include "Str.h"
#include "Vector3D.h"

namespace Vantorel {

class TextureData;

// The drawable image around one TextureData: its name (normally the file path), where it
// came from, wrap mode and texture transform; it reloads from its file through the loaders
// and enables itself on the current device.
class Texture {
public:
    // Wrap modes: 0 mirrored repeat, 1 repeat, 2 clamp to edge.
    enum Wrap { MirroredRepeat = 0, Repeat = 1, ClampToEdge = 2 };

    Texture(TextureData* pixelData, bool shared);
    Texture(const Str& name, const Str& kind, TextureData* pixelData, bool unique);
    Texture(const Str& name, const Str& kind, bool deviceResident, bool unique);
    Texture(const Str& name, bool deviceResident, const Str& kind, TextureData* pixelData);
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    virtual ~Texture();

    bool load();
    bool load(int formatCode, bool mipmaps);
    bool load(bool mipmaps, bool linearFilter);
    bool release();
    void releaseFromDevice();
    void enable(int layer);
    void disable(int layer);

    void setTextureData(TextureData* pixelData, bool owns);
    void setWrapMode(unsigned mode) { wrapModeValue = mode; }
    void setScale(const Vector3D& value);
    void setOffset(const Vector3D& value);
    void setEnabled(bool on) { enabled = on; }

    TextureData* data() const { return pixelData; }
    const Str& error() const { return errorText; }
    const Str& name() const { return nameValue; }
    const Str& kind() const { return kindValue; }
    bool isUnique() const { return unique; }
    bool isShared() const { return shared; }
    bool hasTransform() const { return transformSet; }
    const Vector3D& scale() const { return scaleValue; }
    const Vector3D& offset() const { return offsetValue; }
    unsigned wrapMode() const { return wrapModeValue; }
    int width() const;
    int height() const;

private:
    bool loadWith(int formatCode, bool mipmaps, bool linearFilter);

    Str nameValue;
    Str kindValue;
    TextureData* pixelData = nullptr;
    bool ownsPixelData = true;
    bool enabled = true;
    Str errorText;
    Vector3D scaleValue{1.0f, 1.0f, 1.0f};
    Vector3D offsetValue;
    bool transformSet = false;
    bool deviceResident = true;
    bool unique = false;
    bool shared = false;
    unsigned wrapModeValue = MirroredRepeat;
};

} // namespace Vantorel
