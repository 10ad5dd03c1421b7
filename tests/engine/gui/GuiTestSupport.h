/*
 * Turns the graphics calls that widgets make, and the input that reaches them, into plain records
 * that tests can compare without drawing anything. GuiTest makes a fresh GuiRecordingDevice the
 * current graphics device before a test and takes it away again afterwards. The device's overrides
 * append to the inherited calls list through note(), and named() and count() filter that list by
 * exact name. Probe does the same at the widget end, keeping events, keys and messages in the
 * order they arrive.
 */
#pragma once

#include "GUI.h"
#include "RecordingDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vantorel::Testing {

// The renderer's recording device plus the calls widgets make beyond the renderer's own tests.
class GuiRecordingDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;

    // Overriding one overload hides the base's others of the same name; the using-declaration that
    // follows brings them back.
    void DrawQuad(const Vector3D& c0, const Vector3D& c1, const Color& c, Texture*, RasterMode) override {
        // Recorded under its own name, so named("DrawQuad") does not return it. The z values,
        // texture and raster mode are dropped.
        note("DrawQuad3D", {c0.x, c0.y, c1.x, c1.y, c.r, c.g, c.b, c.a});
    }
    using RecordingDevice::DrawQuad;
    void DrawFrame(const Vector2D& p, const Vector2D& s, const Color& c, float w) override {
        // Of the colour only alpha is kept, so a test cannot tell two frames apart by their red,
        // green or blue.
        note("DrawFrame", {p.x, p.y, s.x, s.y, c.a, w});
    }
    using RecordingDevice::DrawFrame;
    void DrawLocator(const Vector3D& p, const Color& c, float w, float half) override {
        note("DrawLocator", {p.x, p.y, c.r, w, half});
    }
    // The casts are needed because a braced list of doubles rejects int variables as narrowing.
    void enableScissor(int x, int y, int w, int h) override { note("enableScissor", {double(x), double(y), double(w), double(h)}); }
    void disableScissor() override { note("disableScissor", {}); }
    void CameraView2D(float zoom, float panX, float panY) override { note("CameraView2D", {zoom, panX, panY}); }
    void enableBlend() override { note("enableBlend", {}); }
    void enableBlendAdd() override { note("enableBlendAdd", {}); }
    void enableBlendAlpha() override { note("enableBlendAlpha", {}); }
    void disableBlend() override { note("disableBlend", {}); }
    void enable(Material&) override { note("enable(Material)", {}); }
    void setPolygonSmooth(bool on) override { note("setPolygonSmooth", {double(on)}); }
    void setPolygonOffset(float f, float u) override { note("setPolygonOffset", {f, u}); }
    void enablePolygonOffset() override { note("enablePolygonOffset", {}); }
    void disablePolygonOffset() override { note("disablePolygonOffset", {}); }
    void disableDepthTest() override { note("disableDepthTest", {}); }
    void disableLighting() override { note("disableLighting", {}); }
    void disableCulling() override { note("disableCulling", {}); }
    void setSmoothShading() override { note("setSmoothShading", {}); }
    void geometryNormal(const Vector3D& n) override { note("geometryNormal", {n.x, n.y, n.z}); }
    void setBlendMode(BlendMode mode) override { note("setBlendMode", {double(mode.code)}); }
    void setLineSmooth(bool on) override { note("setLineSmooth", {double(on)}); }

    // The calls of one name, in order.
    std::vector<DeviceCall> named(const std::string& name) const {
        // The result is a copy, so it stays usable after the calls list is cleared or grows.
        std::vector<DeviceCall> result;
        for (const DeviceCall& call : calls)
            if (call.name == name)
                result.push_back(call);
        return result;
    }
    int count(const std::string& name) const { return int(named(name).size()); }

private:
    void note(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }
};

// A fresh recording device as the current one for each test.
class GuiTest : public testing::Test {
protected:
    void SetUp() override {
        GraphicsDevice::setCurrent(nullptr);
        device = std::make_unique<GuiRecordingDevice>();
        GraphicsDevice::setCurrent(device.get());
        // The hovered widget is static state that outlives a test, so one left from an earlier
        // test could already be destroyed.
        GUI::setHoveredWidget(nullptr);
    }
    void TearDown() override {
        // The current pointer is cleared before the device is deleted, otherwise it would dangle
        // for whatever runs next.
        GraphicsDevice::setCurrent(nullptr);
        device.reset();
    }
    std::unique_ptr<GuiRecordingDevice> device;
};

// A widget that records what reaches it, in its own space.
class Probe : public GUI {
public:
    explicit Probe(const char* name, float w = 100, float h = 100) : GUI(name, 9) { setSize(w, h); }

    // Presses and keys go on to GUI after being recorded; movement, drags, releases and scrolling
    // stop here.
    void mousePressed(GUIMouseInput& e) override { record("pressed", e); GUI::mousePressed(e); }
    void mouseMovement(GUIMouseInput& e) override { record("movement", e); }
    void mouseDragged(GUIMouseInput& e) override { record("dragged", e); }
    void mouseReleased(GUIMouseInput& e) override { record("released", e); }
    void mouseScroll(GUIMouseInput& e) override { record("scroll", e); }
    void keyPressed(GUIKeyInput& e) override { keys.push_back(int(e.keyCode)); GUI::keyPressed(e); }
    // A Str may hold a null pointer, from which a std::string must not be built, so null is stored
    // as an empty text.
    void messageEvent(const Str& message) override { messages.push_back(message.c_str() ? message.c_str() : ""); }
    void messageEvent(const Str& message, void* data) override {
        // The suffix tells the two overloads apart: "show" sent with data is stored as
        // "show+data".
        messages.push_back(std::string(message.c_str() ? message.c_str() : "") + "+data");
        lastData = data;
    }

    struct Event {
        std::string kind;
        float x, y;
        int button;
        float wheel;
    };
    std::vector<Event> events;
    std::vector<int> keys;
    std::vector<std::string> messages;
    void* lastData = nullptr;

private:
    void record(const char* kind, const GUIMouseInput& e) { events.push_back({kind, e.x, e.y, e.button, e.wheel}); }
};

inline std::string str(const Str& s) {
    return s.c_str() ? s.c_str() : "";
}

} // namespace Vantorel::Testing
