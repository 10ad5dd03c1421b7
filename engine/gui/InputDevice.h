#pragma once

#include "Array.h"
#include "ButtonState.h"
#include "List.h"
#include "Str.h"

#include <cstdint>

namespace Vantorel {

class GamePadState;

// The pointer part of an input device: the left, middle and right buttons first.
class MouseState {
public:
    ButtonState buttons[10];
    float unused0[2] = {0, 0};
    float delta[2] = {0, 0};
    float unused1[2] = {0, 0};
};

struct KeyEvent {
    std::int32_t code = 0;
    ButtonState state;
};

// Types 2 left, 3 middle, 4 right button.
struct PointerEvent {
    std::int32_t type = 0;
    ButtonState state;
};

// Collects queued key and pointer events and turns them into per-frame button states. A
// platform layer feeds the queues; the generic device has none.
class InputDevice {
public:
    InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;
    virtual ~InputDevice();

    virtual bool initialize();
    virtual void update(const Stopwatch& clock);
    virtual void reservedA() {}
    virtual void reservedB() {}
    virtual void releasePressedKeys();

    // The generic device; it never fails.
    static InputDevice* CreateInput();
    static Str& lastError();

    Array<GamePadState*> gamePads;
    MouseState mouse;
    List<std::int32_t> pressedKeys;
    List<KeyEvent> keyQueue;
    int keyEventsBefore = 0;
    int keyEventsDone = 0;
    List<PointerEvent> pointerQueue;
    int pointerEventsBefore = 0;
    int pointerEventsDone = 0;
    void* platform = nullptr;
    // 2: the window asked to close.
    std::int32_t closeState = 0;
    std::int32_t reserved = 0;
};

// A native window's device; the generic one cannot open a window, so its factory answers null.
class WindowDevice {
public:
    WindowDevice(int width, int height, const Str& title, int fullscreen);
    WindowDevice(const WindowDevice&) = delete;
    WindowDevice& operator=(const WindowDevice&) = delete;
    virtual ~WindowDevice();

    virtual bool open();
    virtual bool initialize();
    virtual bool update();
    virtual bool makeCurrent();
    virtual void reservedA() {}
    virtual void reservedB() {}
    virtual void setTitle(const Str& title);

    static WindowDevice* CreateDevice(int width, int height, const Str& name, int fullscreen);
    static WindowDevice* current();
    static Str& lastError();
    static int defaultSetting;

    int width() const { return widthValue; }
    int height() const { return heightValue; }
    const Str& title() const { return titleText; }
    int fullscreen() const { return fullscreenValue; }

private:
    int widthValue;
    int heightValue;
    Str titleText;
    int fullscreenValue;
    int setting;
    int reserved = 0;
};

// The application core's input: owns one input device.
class GameInput {
public:
    GameInput() = default;
    GameInput(const GameInput&) = delete;
    GameInput& operator=(const GameInput&) = delete;
    virtual ~GameInput();

    bool initialize();
    // True when the key of that code is down; a code the table lacks is warned about.
    bool isKeyPressed(int code);
    void update(const Stopwatch& clock);

    InputDevice* device() const { return deviceValue; }
    const Str& errorText() const { return error; }

    std::int32_t autoRelease = 0;

private:
    InputDevice* deviceValue = nullptr;
    Str error;
    Str spareA;
    Str spareB;
};

} // namespace Vantorel
