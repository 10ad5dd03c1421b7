#pragma once

#include "TimeUnit.h"

namespace Vantorel {

// The frame time handed to SceneNode::update: the current time and its integer value.
struct SceneTime {
    TimeUnit time;
    long value = 0;
};

} // namespace Vantorel
