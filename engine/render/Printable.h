#pragma once

#include "Str.h"
#include "Vector3D.h"

#include <cstdio>

namespace Vantorel {

// A Str for a "%s" in a log format: an empty Str has no buffer.
inline const char* printable(const Str& text) {
    return text.c_str() ? text.c_str() : "";
}

// "label: x y z" and the suffix, on the stream.
inline void printVector3(const Vector3D& v, const char* label, const char* suffix, std::FILE* stream) {
    std::fprintf(stream, "%s: %f %f %f%s", label ? label : "", double(v.x), double(v.y), double(v.z),
                 suffix ? suffix : "");
}

} // namespace Vantorel
