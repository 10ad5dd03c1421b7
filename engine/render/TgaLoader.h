#pragma once

#include "TextureLoader.h"

namespace Vantorel {

// Truevision TGA, our own reader: types 1 to 3 raw and 9 to 11 run-length, pixel depths 8,
// 15, 16, 24 and 32.
class TgaLoader : public TextureLoader {
public:
    using TextureLoader::TextureLoader;
    TextureData* decode(FileData& file) override;
};

} // namespace Vantorel
