#pragma once

#include "TextureLoader.h"

namespace Vantorel {

// JPEG through libjpeg: grey files keep grey samples and fill three channels; every other
// colour space is decoded to RGB (libjpeg refuses what it cannot convert, such as CMYK).
class JpegLoader : public TextureLoader {
public:
    using TextureLoader::TextureLoader;
    TextureData* decode(FileData& file) override;
    // The libjpeg interface version the program was built against.
    static Str versionString();
};

} // namespace Vantorel
