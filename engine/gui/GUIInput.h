#pragma once

#include "Str.h"
#include "TimeUnit.h"

#include <cstdint>

namespace Vantorel {

// Base of the event records a widget receives: 1 pointer, 2 key.
class GUIInput {
public:
    explicit GUIInput(std::int32_t type = 0) : type(type) {}
    virtual ~GUIInput() = default;

    std::int32_t type;
};

// A pointer event in the receiver's space (y up). Button: 0 none, 1 left, 2 middle, 3 right,
// 4 wheel up, 5 wheel down.
class GUIMouseInput : public GUIInput {
public:
    GUIMouseInput() : GUIInput(1) {}
    GUIMouseInput(std::int32_t button, float x, float y, float deltaX, float deltaY, std::int32_t extra, float wheel,
                  std::uint8_t flag)
        : GUIInput(1), x(x), y(y), deltaX(deltaX), deltaY(deltaY), extra(extra), wheel(wheel), button(button),
          flag(flag) {}

    float x = 0;
    float y = 0;
    std::int32_t reserved0 = 0;
    float deltaX = 0;
    float deltaY = 0;
    std::int32_t reserved1 = 0;
    std::int32_t extra = 0;
    float wheel = 0;
    std::int32_t button = 0;
    std::uint8_t flag = 0;
};

// A key of the engine key table with the text it produces.
class GUIKeyInput : public GUIInput {
public:
    GUIKeyInput() : GUIInput(2) {}
    GUIKeyInput(std::uint32_t keyCode, const Str& keyText, const Str& keyName, const TimeUnit& time)
        : GUIInput(2), keyCode(keyCode), keyName(keyName), keyText(keyText), time(time) {}

    std::uint32_t keyCode = 0;
    Str keyName;
    Str keyText;
    TimeUnit time;
};

// A drop on a widget: for a file "text/uri-list" and "file://" + its local path.
class DropEvent {
public:
    virtual ~DropEvent() = default;

    Str mimeType;
    Str data;
};

} // namespace Vantorel
