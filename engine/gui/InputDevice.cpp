/*
 * Turns queued key and pointer events into button states, and supplies the generic input and
 * window devices. GameInput::update drives one frame: it optionally releases the keys pressed
 * earlier, lets the device work through its new events, then passes a close request on to the
 * core. Key states live in the process-wide table of KeyboardDevice rather than in the device, so
 * all input devices share them. Input devices and window devices each have one shared error text.
 */
#include "InputDevice.h"

#include "GameCore.h"
#include "KeyboardDevice.h"
#include "Log.h"
#include "Trace.h"

namespace Vantorel {

namespace {
// The window device constructed last, not owned. The constructor sets it and the destructor clears
// it.
WindowDevice* currentWindowDevice = nullptr;

} // namespace

InputDevice::~InputDevice() {
    // The platform object belongs to a platform layer that sets it; the generic device has none.
    platform = nullptr;
    keyQueue.clear();
    pointerQueue.clear();
    pressedKeys.clear();
}

bool InputDevice::initialize() {
    return true;
}

// Events are not removed from the queues; the Before and Done indexes mark the range handled by
// this call. With 3 events done and 5 queued, it handles indexes 3 and 4 and then stores 3 and 5.
// Code that shortens a queue must lower its Done index too, or new events below it are passed
// over.
void InputDevice::update(const Stopwatch& clock) {
    const TimeUnit& now = clock.lastTickTime();
    keyEventsBefore = keyEventsDone;
    const int keyCount = keyQueue.getCount();
    for (int i = keyEventsBefore; i < keyCount; ++i) {
        const KeyEvent& event = keyQueue.at(i);
        // A code missing from the table lands in the shared "(void)" entry.
        KeyEntry& entry = KeyboardDevice::keyEntry(event.code);
        // An event that brings the state the key already has is a repeat. A new press sets the
        // count to -1, the next identical event makes it 0 and the one after that 1.
        const bool repeat = event.state.state == entry.state.state;
        if (repeat) {
            entry.state.repeatCount++;
            entry.repeated = true;
        } else {
            entry.state.state = event.state.state;
            entry.state.repeatCount = -1;
            entry.repeated = false;
        }
        // The old time must move to previousTime before the next line overwrites it.
        entry.state.previousTime = entry.state.currentTime;
        entry.state.currentTime = now;
        entry.state.eventTime = event.state.eventTime;
        // Repeated presses append the code again. Such duplicates do no harm, as releasing a key
        // twice writes the same zero.
        if (entry.state.state == 1)
            pressedKeys.append(event.code);
        else if (!repeat)
            entry.state.released = 1;
    }
    keyEventsDone = keyCount;
    pointerEventsBefore = pointerEventsDone;
    const int pointerCount = pointerQueue.getCount();
    for (int i = pointerEventsBefore; i < pointerCount; ++i) {
        const PointerEvent& event = pointerQueue.at(i);
        if (event.type < 2 || event.type > 4)
            continue;
        // Types 2 to 4 map to buttons 0 to 2, so type 3 reaches buttons[1]. Other types are passed
        // over but still count as done.
        ButtonState& button = mouse.buttons[event.type - 2];
        // Assigned first, so that the times written below are the ones that stay.
        button.assign(event.state);
        button.currentTime = now;
        button.eventTime = event.state.eventTime;
        if (button.state == 0) {
            button.released = 1;
            button.repeatCount = 0;
        }
    }
    pointerEventsDone = pointerCount;
}

// Writes only the state, not the times or the released mark. The next press of such a key then
// counts as new instead of as a repeat.
void InputDevice::releasePressedKeys() {
    for (std::int32_t code : pressedKeys)
        KeyboardDevice::keyEntry(code).state.state = 0;
    pressedKeys.clear();
}

InputDevice* InputDevice::CreateInput() {
    tracef(TraceLevel::Events, "Generic InputDevice::CreateInput()\n");
    return new InputDevice();
}

Str& InputDevice::lastError() {
    // Built on first use and returned by reference, so callers both read and write this one text.
    static Str error;
    return error;
}

// Copied into each window device at construction; a later change affects only devices made
// afterwards.
int WindowDevice::defaultSetting = 4;

WindowDevice::WindowDevice(int width, int height, const Str& title, int fullscreen)
    : widthValue(width), heightValue(height), titleText(title), fullscreenValue(fullscreen), setting(defaultSetting) {
    currentWindowDevice = this;
}

WindowDevice::~WindowDevice() {
    // The test lets an older window be destroyed while a newer one stays current.
    if (currentWindowDevice == this)
        currentWindowDevice = nullptr;
}

bool WindowDevice::open() {
    return false;
}

bool WindowDevice::initialize() {
    lastError() = "Window device initialize not overloaded";
    return false;
}

bool WindowDevice::update() {
    lastError() = "Window device initialisze not overloaded";
    return false;
}

bool WindowDevice::makeCurrent() {
    lastError() = "Window device makeCurrent not overloaded";
    return false;
}

void WindowDevice::setTitle(const Str&) {
    Log::debugf("WindowDevice::setTitle not overloaded\n");
}

WindowDevice* WindowDevice::CreateDevice(int width, int height, const Str& name, int fullscreen) {
    tracef(TraceLevel::Events, "Generic WindowDevice::CreateDevice(width %d, height %d, name %s, fullscreen %d)\n",
           width, height, orEmpty(name), fullscreen);
    WindowDevice* device = new WindowDevice(width, height, name, fullscreen);
    if (!device->open()) {
        // The destructor also clears the current-window pointer, so nothing refers to the deleted
        // device.
        delete device;
        return nullptr;
    }
    return device;
}

WindowDevice* WindowDevice::current() {
    return currentWindowDevice;
}

Str& WindowDevice::lastError() {
    static Str error;
    return error;
}

GameInput::~GameInput() {
    delete deviceValue;
}

bool GameInput::initialize() {
    // Keeps a second call from replacing, and so leaking, the device already owned.
    if (deviceValue)
        return true;
    deviceValue = InputDevice::CreateInput();
    if (!deviceValue) {
        error = InputDevice::lastError();
        return false;
    }
    return deviceValue->initialize();
}

bool GameInput::isKeyPressed(int code) {
    // Checked first because keyEntry answers an unknown code with the "(void)" entry, whose state
    // says nothing about the key asked for.
    if (!KeyboardDevice::hasKey(code)) {
        Log::warningf("GameInput isKeyPressed state for key code %d not found in table\n", code);
        return false;
    }
    return KeyboardDevice::keyEntry(code).state.state == 1;
}

void GameInput::update(const Stopwatch& clock) {
    if (!deviceValue)
        return;
    // Must come before the device update: keys pressed in this frame's events then stay down until
    // the next call.
    if (autoRelease)
        deviceValue->releasePressedKeys();
    deviceValue->update(clock);
    if (deviceValue->closeState == 2)
        if (GameCore* core = GameCore::current())
            core->setState(3);
}

} // namespace Vantorel
