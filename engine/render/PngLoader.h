#pragma once

#include "TextureLoader.h"

namespace Vantorel {

// PNG through libpng: 1-, 2- and 4-bit samples are unpacked (grey widened to 8 bits),
// 16-bit samples stripped, interlaced images read whole.
class PngLoader : public TextureLoader {
public:
    using TextureLoader::TextureLoader;
    TextureData* decode(FileData& file) override;
    // The version of the libpng the program runs with.
    static Str versionString();
};

} // namespace Vantorel
