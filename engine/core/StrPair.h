#pragma once

#include "Str.h"

namespace Vantorel {

// A name and a value; members are destroyed second first, then first.
struct StrPair {
    Str first;
    Str second;
};

} // namespace Vantorel
