/*
 * Runs texture loaders on bytes held in memory and returns the pixels together with the error
 * text, so one value tells a test how the decode ended.
 */
#pragma once

#include "FileData.h"
#include "LogCapture.h"
#include "Log.h"
#include "TextureData.h"
#include "TextureLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace Vantorel::Testing {

struct Decoded {
    std::unique_ptr<TextureData> data;
    std::string error;
};

// Decodes bytes in memory with the loader the path's suffix picks, as the previews do.
inline Decoded decodeAs(const std::string& path, const std::vector<unsigned char>& bytes) {
    Decoded result;
    std::unique_ptr<TextureLoader> loader(TextureLoader::create(path.c_str()));
    if (!loader) {
        result.error = "no loader";
        return result;
    }
    FileData file(path.c_str(), int(bytes.size()),
                  const_cast<char*>(reinterpret_cast<const char*>(bytes.data())), false);
    result.data.reset(loader->decode(file));
    // The loader's text can have a null c_str(), which a std::string must not be assigned from, so
    // null becomes an empty string.
    result.error = loader->error().c_str() ? loader->error().c_str() : "";
    return result;
}

inline std::vector<unsigned char> bytesOf(const TextureData& data) {
    const unsigned char* p = data.pixels();
    return std::vector<unsigned char>(p, p + data.getSize());
}

} // namespace Vantorel::Testing
