/*
 * Supplies the recording fixture for scene tests and a builder for hand-made binary model files.
 * The device overrides turn each call into a name with a list of doubles and append it to the call
 * list inherited from RecordingDevice, where tests read it in order or filter it by name.
 * ModelBytes works the other way round: chained writers append raw fields to one buffer, note the
 * size after each, and save puts the result on disk for a loader to read.
 */
#pragma once

#include "RecordingDevice.h"
#include "Vertex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Vantorel::Testing {

// A recording device that also records the state, line and immediate-geometry calls the
// mesh kinds make (shadow passes, grids, debug displays).
class SceneRecordingDevice : public RecordingDevice {
public:
    void DrawLine(const Vector3D& a, const Vector3D& b, const Color& c, float width) override {
        // Tests address these values by position: 0 to 2 are the start, 3 to 5 the end, 6 to 9 the
        // colour and 10 the width. Changing the order breaks them without a compile error.
        add("DrawLine", {a.x, a.y, a.z, b.x, b.y, b.z, c.r, c.g, c.b, c.a, width});
    }
    void DrawScreenQuad(const Vector2D& a, const Vector2D& b, const Color& c) override {
        add("DrawScreenQuad", {a.x, a.y, b.x, b.y, c.r, c.g, c.b, c.a});
    }
    void geometryBegin(RasterPipeline p) override { add("geometryBegin", {double(p.code)}); }
    void geometryVertex(const Vector3D& v) override { add("geometryVertex", {v.x, v.y, v.z}); }
    void geometryEnd() override { add("geometryEnd", {}); }
    void renderBBox(const Vector3D& a, const Vector3D& b) override { add("renderBBox", {a.x, a.y, a.z, b.x, b.y, b.z}); }
    // Flags are stored as 0 or 1, because a recorded call holds nothing but doubles.
    void setColorMask(bool r, bool g, bool b, bool a) override { add("setColorMask", {double(r), double(g), double(b), double(a)}); }
    void setLineSmooth(bool on) override { add("setLineSmooth", {double(on)}); }
    void setBlendMode(BlendMode mode) override { add("setBlendMode", {double(mode.code)}); }
    void clearStencilBuffer() override { add("clearStencilBuffer", {}); }
    void pushShadowAttrib() override { add("pushShadowAttrib", {}); }
    void popShadowAttrib() override { add("popShadowAttrib", {}); }
    void disableLighting() override { add("disableLighting", {}); }
    void enableLighting() override { add("enableLighting", {}); }
    void disableDepthBuffer() override { add("disableDepthBuffer", {}); }
    void enableDepthBuffer() override { add("enableDepthBuffer", {}); }
    void enableDepthTest() override { add("enableDepthTest", {}); }
    void disableDepthTest() override { add("disableDepthTest", {}); }
    void enableCulling() override { add("enableCulling", {}); }
    void enableStencil() override { add("enableStencil", {}); }
    void disableStencil() override { add("disableStencil", {}); }
    void enableStencilTwoPass() override { add("enableStencilTwoPass", {}); }
    void disableStencilTwoPass() override { add("disableStencilTwoPass", {}); }
    void setPolygonCCW() override { add("setPolygonCCW", {}); }
    void setPolygonCW() override { add("setPolygonCW", {}); }
    void setStencilIncr() override { add("setStencilIncr", {}); }
    void setStencilDecr() override { add("setStencilDecr", {}); }
    void setStencilReplace() override { add("setStencilReplace", {}); }
    void enableBlend() override { add("enableBlend", {}); }
    void disableBlend() override { add("disableBlend", {}); }
    void enableBlendAlpha() override { add("enableBlendAlpha", {}); }

    // Returns copies in the order the calls were made, so a result stays valid after the call list
    // is cleared.
    std::vector<DeviceCall> named(const std::string& name) const {
        std::vector<DeviceCall> result;
        for (const DeviceCall& call : calls)
            if (call.name == name)
                result.push_back(call);
        return result;
    }

private:
    void add(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }
};

// A scene recording device as the current device for the test's lifetime.
using SceneDeviceTest = CurrentDeviceTest<SceneRecordingDevice>;

// Little-endian bytes of a model file, written field by field so that tests can make the
// files the engine's writer never makes: odd base tags, huge counts, bad indices.
class ModelBytes {
public:
    ModelBytes& i32(std::int32_t v) { return raw(&v, 4); }
    ModelBytes& u32(std::uint32_t v) { return raw(&v, 4); }
    ModelBytes& i64(std::int64_t v) { return raw(&v, 8); }
    ModelBytes& u8(std::uint8_t v) { return raw(&v, 1); }
    ModelBytes& f32(float v) { return raw(&v, 4); }
    // The length counts the terminating zero: "red" becomes 4, 'r', 'e', 'd', 0. An empty string
    // is a lone zero length with no bytes after it. A non-empty string leaves two marks, one after
    // the length and one after the text.
    ModelBytes& str(const std::string& s) {
        if (s.empty())
            return i32(0);
        i32(std::int32_t(s.size() + 1));
        raw(s.c_str(), s.size() + 1);
        return *this;
    }
    // Every writer ends here, which keeps bytes and marks in step. The value's memory is copied as
    // it lies, so the bytes are little-endian only on a little-endian machine.
    ModelBytes& raw(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
        marks.push_back(bytes.size());
        return *this;
    }
    // Magic, version, the three lumps, V vertices of a quad's corners, base tag, G.
    ModelBytes& header(std::int32_t version, std::int32_t v, std::uint32_t base, std::int32_t g) {
        u32(0x4B4F4D42u).i32(version).i32(3);
        // The lumps are three pairs of numbers that follow from v and g. For v = 4 and g = 1 they
        // are (8, 320), (328, 0) and (328, 1); the 80 has to match sizeof(Vertex), which the loop
        // below writes.
        i32(8).i32(v * 80).i32(v * 80 + 8).i32(0).i32(v * 80 + 8).i32(g);
        i32(v);
        for (int k = 0; k < v; ++k) {
            Vertex vertex;
            // The low bit of k gives x and the rest gives y, so k = 0 to 3 yields (0, 0), (1, 0),
            // (0, 1) and (1, 1).
            vertex.position = Vector3D(float(k & 1), float(k >> 1), 0);
            raw(&vertex, sizeof(vertex));
        }
        // Only the count g is written; the caller appends the records themselves, or leaves them
        // out to test a short file.
        return u32(base).i32(g);
    }
    ModelBytes& material(std::int32_t version, const std::string& name, const std::vector<std::string>& textures = {}) {
        str(name);
        // Four groups of four floats, each 0.5, 0.5, 0.5, 1.
        for (int k = 0; k < 16; ++k)
            f32(k % 4 == 3 ? 1.0f : 0.5f);
        f32(0).i32(0).u8(1).u8(0).i32(std::int32_t(textures.size()));
        for (const std::string& t : textures)
            str(t);
        // Versions above 1 carry one more int32 at the end of a material. The version must be the
        // one given to header, or every later field is read four bytes off.
        if (version > 1)
            i32(0);
        return *this;
    }
    ModelBytes& attribute(int semantic, int components, int type, std::int64_t tag) {
        // The 80 is the size of one vertex, the same as in header.
        str("a").str("b").u8(0).i32(semantic).i32(components).i32(type).i32(80).i64(tag);
        return i32(0).i32(0).i32(type);
    }
    void save(const std::string& path) const {
        // The stream is a temporary, so the file is flushed and closed by the time save returns
        // and can be loaded at once.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }

    // Open to the tests, so that they can patch or cut the bytes before saving.
    std::vector<unsigned char> bytes;
    // The size after every field: the record boundaries a truncation test cuts at.
    std::vector<size_t> marks;
};

} // namespace Vantorel::Testing
