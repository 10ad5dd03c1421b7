#pragma once

#include "Str.h"

namespace Vantorel {

// A Str for a "%s" in a log format: an empty Str has no buffer.
inline const char* printable(const Str& text) {
    return text.c_str() ? text.c_str() : "";
}

} // namespace Vantorel
