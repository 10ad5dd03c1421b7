#pragma once

#include "File.h"

#include <cstdio>

namespace Vantorel::record {

// Raw little-endian transfers on the file's stream, as the shader records store their fields.
inline bool writeBytes(File& file, const void* data, size_t n) {
    FILE* stream = file.getHandle();
    return stream && std::fwrite(data, 1, n, stream) == n;
}

inline bool readBytes(File& file, void* data, size_t n) {
    FILE* stream = file.getHandle();
    return stream && std::fread(data, 1, n, stream) == n;
}

} // namespace Vantorel::record
