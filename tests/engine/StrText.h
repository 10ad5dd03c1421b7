#pragma once

#include "Str.h"

#include <string>

namespace Vantorel::Testing {

// The characters of an engine string, empty for a null one, embedded zeros kept.
inline std::string text(const Str& s)
{
    return s.c_str() ? std::string(s.c_str(), size_t(s.length())) : std::string();
}

} // namespace Vantorel::Testing
