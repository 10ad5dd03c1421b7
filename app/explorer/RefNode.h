#pragma once

#include <cstdint>

#include "List.h"
#include "Str.h"

namespace brantel::explorer {

// One reference as listed for the side panels.
struct RefNode {
    Vantorel::Str name; // full name: refs/heads/main, refs/remotes/origin/main, refs/tags/v1
    int32_t kind = 0;
};

// The program-wide list that Corvane::branch refills; GUI thread only, unguarded. Do not hold
// on to it across another refill.
Vantorel::List<RefNode>& refNodes();

} // namespace brantel::explorer
