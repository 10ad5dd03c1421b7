#pragma once

#include "TimeUnit.h"

#include <cstdint>

namespace Vantorel {

// The state of one key or pointer button, with the times of its last change.
class ButtonState {
public:
    ButtonState() = default;
    explicit ButtonState(int state) : state(state) {}

    // Stores the state when it differs; nothing else changes.
    void set(int value) {
        if (value != state)
            state = value;
    }
    bool pressedThisFrame(const Stopwatch& clock) const {
        return state == 1 && currentTime == clock.lastTickTime();
    }
    // False for a button that was never updated.
    bool releasedThisFrame(const Stopwatch& clock) const {
        return state == 0 && currentTime == clock.lastTickTime() && currentTime.getMilliseconds() >= 1;
    }
    void assign(const ButtonState& event) {
        if (event.state != state) {
            previousTime = currentTime;
            currentTime = event.currentTime;
            state = event.state;
        }
        released = event.released;
        repeatCount = event.repeatCount;
        eventTime = event.eventTime;
    }

    std::int32_t state = 0;
    TimeUnit previousTime;
    TimeUnit currentTime;
    TimeUnit eventTime;
    std::int16_t released = 0;
    std::int16_t repeatCount = -1;
};

} // namespace Vantorel
