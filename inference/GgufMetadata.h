#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "TessmerApi.h"

namespace tessmer {

// One metadata value: type 0 for a key of another GGUF type, 1 for an unsigned 32-bit integer,
// 2 for a text.
struct GgufValue {
    int32_t type = 0;
    uint32_t u32 = 0;
    std::string text;
};

using GgufMetadata = std::unordered_map<std::string, GgufValue>;

// The metadata of a GGUF file without loading its model; empty when the file cannot be read.
GgufMetadata readGgufMetadata(const char* path, LogCallback log);

} // namespace tessmer
