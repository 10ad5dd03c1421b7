/*
 * Logs the calls made on a graphics device as a name and a list of numbers, so tests can check
 * what rendering code asks for without drawing anything. Most overrides only append to one public
 * list; loading identity and multiplying matrices also change one of four software matrices,
 * picked by the current mode. The pick matrix is built from the last viewport, so that has to be
 * set first. A fixture template makes a fresh device current before a test and clears it
 * afterwards, and a comparison function checks a log against the expected calls in order.
 */
#pragma once

#include "GraphicsDevice.h"
#include "Light.h"
#include "Material.h"
#include "Matrix4D.h"
#include "Texture.h"
#include "VertexAttribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Vantorel::Testing {

// The projections of gluPerspective and glOrtho.
inline Matrix4D perspectiveMatrix(float fovY, float aspect, float nearPlane, float farPlane) {
    // Half the angle in radians, hence 360 and not 180: a fovY of 90 gives π/4, so f below is 1.
    const double half = fovY * 3.141592653589793 / 360.0;
    const double f = std::cos(half) / std::sin(half);
    Matrix4D p;
    p.m[0] = float(f / aspect);
    p.m[5] = float(f);
    // Entries 10 and 14 put the near plane at depth -1 and the far plane at 1 after the division
    // by w. With near 1 and far 100 they are about -1.0202 and -2.0202: a point at z -1 gets
    // 1.0202 - 2.0202 = -1 with w 1.
    p.m[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    // This entry copies -z into w, which makes distant things smaller; entry 15 is cleared below
    // so that nothing else adds to w.
    p.m[11] = -1.0f;
    p.m[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    p.m[15] = 0.0f;
    return p;
}

inline Matrix4D orthoMatrix(double l, double r, double b, double t, double n, double f) {
    Matrix4D o;
    // Each axis is scaled by 2 over its extent and then shifted so its middle lands on 0. With l 0
    // and r 640 the scale is 0.003125 and the shift -1, so x 0 maps to -1 and x 640 to 1.
    o.m[0] = float(2.0 / (r - l));
    o.m[5] = float(2.0 / (t - b));
    // Negative because the view looks down -z: with n 1 and f 100 a point at z -1 lands on depth
    // -1.
    o.m[10] = float(-2.0 / (f - n));
    o.m[12] = float(-(r + l) / (r - l));
    o.m[13] = float(-(t + b) / (t - b));
    o.m[14] = float(-(f + n) / (f - n));
    return o;
}

// One logged call. Integers, floats, flags and buffer offsets are all widened to double so that
// one vector type and one tolerance serve for comparing them.
struct DeviceCall {
    std::string name;
    std::vector<double> args;
};

// Records every call and keeps real model-view and projection stacks (as a fixed-function
// pipeline would), so what a caller reads back can be checked against what it loaded.
class RecordingDevice : public GraphicsDevice {
public:
    RecordingDevice(int width = 800, int height = 600) : GraphicsDevice(99, "GD-test", width, height) {}

    // Changes the size held by the base class only. It logs nothing and leaves the stored viewport
    // alone, so a test must see a new setViewport call before the viewport follows.
    void resize(int newWidth, int newHeight) {
        width = newWidth;
        height = newHeight;
    }

    void setViewport(int x, int y, int w, int h) override {
        record("setViewport", {double(x), double(y), double(w), double(h)});
        // Kept as floats because multPickMatrix divides them by the pick size.
        viewport[0] = x;
        viewport[1] = y;
        viewport[2] = w;
        viewport[3] = h;
    }
    void loadIdentity() override {
        record("loadIdentity", {});
        stacks[mode].setIdentity();
    }
    void multMatrix(const Matrix4D& matrix) override {
        // Copies the sixteen values at the time of the call, in storage order, so a later change
        // to the caller's matrix does not alter the log.
        record("multMatrix", std::vector<double>(matrix.m, matrix.m + 16));
        stacks[mode].multiplyBy(matrix);
    }
    void multPerspective(float fovY, float aspect, float nearPlane, float farPlane) override {
        record("multPerspective", {fovY, aspect, nearPlane, farPlane});
        const double half = fovY * 3.141592653589793 / 360.0;
        // These inputs would divide by zero: equal planes, a fovY of 0 or an aspect of 0. The call
        // is already logged by then, but the matrix stays as it was.
        if (farPlane == nearPlane || std::sin(half) == 0.0 || aspect == 0.0f)
            return;
        stacks[mode].multiplyBy(perspectiveMatrix(fovY, aspect, nearPlane, farPlane));
    }
    void ortho(double l, double r, double b, double t, double n, double f) override {
        record("ortho", {l, r, b, t, n, f});
        stacks[mode].multiplyBy(orthoMatrix(l, r, b, t, n, f));
    }
    void multPickMatrix(float x, float y, float w, float h) override {
        record("multPickMatrix", {x, y, w, h});
        // Scales and shifts clip space so that the w by h region around (x, y) fills it. With a
        // viewport of 0, 0, 640, 480, x 330 and w 4, the scale is 160 and the shift (640 - 660) /
        // 4 = -5; x 330 stands at 0.03125 before, and 0.03125 × 160 - 5 = 0 puts it in the centre.
        Matrix4D pick;
        pick.m[0] = viewport[2] / w;
        pick.m[5] = viewport[3] / h;
        pick.m[12] = (viewport[2] - 2.0f * (x - viewport[0])) / w;
        pick.m[13] = (viewport[3] - 2.0f * (y - viewport[1])) / h;
        stacks[mode].multiplyBy(pick);
    }
    void getMatrixStack(int stack, Matrix4D& out) override {
        record("getMatrixStack", {double(stack)});
        // An index outside 0 to 3 leaves out as the caller had it. The query is logged either way,
        // so reading a matrix back also shows up among the calls.
        if (stack >= 0 && stack < 4)
            out = stacks[stack];
    }
    void setCurrentMatrix(int stack) override {
        record("setCurrentMatrix", {double(stack)});
        // A rejected index keeps the previous mode, so stacks[mode] stays within the four
        // matrices.
        if (stack >= 0 && stack < 4)
            mode = stack;
    }

    // Textures, materials, lights, shader programs: the argument is the unit or index.
    void enable(Texture&, int unit) override { record("enable(Texture)", {double(unit)}); }
    void disable(Texture&, int unit) override { record("disable(Texture)", {double(unit)}); }
    // Reports success without touching the texture, so the caller carries on as after a real
    // upload.
    bool upload(Texture&) override {
        record("upload(Texture)", {});
        return true;
    }
    void clear(Texture&) override { record("clear(Texture)", {}); }
    void enable(Material&) override { record("enable(Material)", {}); }
    void disable(Material&) override { record("disable(Material)", {}); }
    void enable(Light&, int index) override { record("enable(Light)", {double(index)}); }
    void disable(Light&, int index) override { record("disable(Light)", {double(index)}); }
    bool enable(ShaderProgram&) override {
        record("enable(ShaderProgram)", {});
        return true;
    }
    bool disable(ShaderProgram&) override {
        record("disable(ShaderProgram)", {});
        return true;
    }

    // Buffers: names are handed out from 1 on; uploads record their byte counts.
    void genBufferObject(unsigned& out) override {
        // Incremented before use, so the first name is 1 and 0 stays free to mean no buffer.
        out = ++lastBufferName;
        record("genBufferObject", {double(out)});
    }
    void genBufferPair(BufferPair& pair) override {
        // A pair takes two consecutive names, vertex first: 1 and 2 on a fresh device.
        pair.vertexBuffer = ++lastBufferName;
        pair.indexBuffer = ++lastBufferName;
        record("genBufferPair", {double(pair.vertexBuffer), double(pair.indexBuffer)});
    }
    void deleteBufferObject(unsigned name) override { record("deleteBufferObject", {double(name)}); }
    void deleteBufferPair(BufferPair& pair) override {
        // Logged before the reset below, which would otherwise wipe the names a test wants to
        // check.
        record("deleteBufferPair", {double(pair.vertexBuffer), double(pair.indexBuffer)});
        pair = BufferPair();
    }
    void bindVertexBuffer(unsigned name) override { record("bindVertexBuffer", {double(name)}); }
    void bindIndexBuffer(unsigned name) override { record("bindIndexBuffer", {double(name)}); }
    void bindElementBuffer(unsigned name) override { record("bindElementBuffer", {double(name)}); }
    // Only the byte count is kept; the data is neither read nor stored.
    void uploadVertexBuffer(int bytes, const void*) override { record("uploadVertexBuffer", {double(bytes)}); }
    void uploadIndexBuffer(int bytes, const void*) override { record("uploadIndexBuffer", {double(bytes)}); }
    void createAttributeBuffer(VertexAttribute& attribute) override {
        // The id is set before logging so that the entry carries the new name.
        attribute.bufferId = ++lastBufferName;
        record("createAttributeBuffer", {double(attribute.bufferId), double(attribute.dataSize)});
    }
    void deleteAttributeBuffer(VertexAttribute& attribute) override {
        record("deleteAttributeBuffer", {double(attribute.bufferId)});
        attribute.bufferId = 0;
    }
    void enableAttributeBuffer(VertexAttribute& attribute) override {
        record("enableAttributeBuffer", {double(attribute.bufferId)});
    }
    void disableAttributeBuffer() override { record("disableAttributeBuffer", {}); }

    // Pointers and attribute arrays: the stride and the pointer value (a buffer offset).
    void enableVertexPointer(int stride, const void* p) override { recordPointer("enableVertexPointer", stride, p); }
    void enableNormalPointer(int stride, const void* p) override { recordPointer("enableNormalPointer", stride, p); }
    void enableTexCoordPointer(int layer, int stride, const void* p) override {
        // The pointer is turned into a number and never followed: with a buffer bound it is a byte
        // offset, so an offset of 12 is logged as 12.
        record("enableTexCoordPointer", {double(layer), double(stride), double(reinterpret_cast<std::uintptr_t>(p))});
    }
    void disableVertexPointer() override { record("disableVertexPointer", {}); }
    void disableNormalPointer() override { record("disableNormalPointer", {}); }
    void disableTexCoordPointer(int layer) override { record("disableTexCoordPointer", {double(layer)}); }
    void enableVertexArray(VertexAttribute& a) override { recordAttribute("enableVertexArray", a); }
    void enableNormalArray(VertexAttribute& a) override { recordAttribute("enableNormalArray", a); }
    void enableTextureArray(VertexAttribute& a) override { recordAttribute("enableTextureArray", a); }
    void enableColorArray(VertexAttribute& a) override { recordAttribute("enableColorArray", a); }
    void enableEdgeFlagArray(VertexAttribute& a) override { recordAttribute("enableEdgeFlagArray", a); }
    void disableVertexArray() override { record("disableVertexArray", {}); }
    void disableNormalArray() override { record("disableNormalArray", {}); }
    void disableTextureArray(VertexAttribute& a) override { record("disableTextureArray", {double(a.layer)}); }
    void disableColorArray() override { record("disableColorArray", {}); }
    void disableEdgeFlagArray() override { record("disableEdgeFlagArray", {}); }
    // The data-type code comes back as the device format, so callers can be checked.
    unsigned deviceFormat(int dataType) override { return unsigned(dataType); }

    // Draws: the primitive kind and the count.
    void drawArrays(RasterPipeline pipeline, int count) override { drawArrays(pipeline, 0, count); }
    // The form without a first index forwards here with 0, so both leave the same three arguments:
    // a draw of 36 is logged as code, 0, 36.
    void drawArrays(RasterPipeline pipeline, int first, int count) override {
        record("drawArrays", {double(pipeline.code), double(first), double(count)});
    }
    void drawIndexedUShort(RasterPipeline pipeline, int count) override {
        record("drawIndexedUShort", {double(pipeline.code), double(count)});
    }
    void drawIndexedUInt(RasterPipeline pipeline, int count) override {
        record("drawIndexedUInt", {double(pipeline.code), double(count)});
    }
    void drawIndexedUByte(RasterPipeline pipeline, int count) override {
        record("drawIndexedUByte", {double(pipeline.code), double(count)});
    }
    // The four overloads share one log name and differ only in the bits argument, which tells a
    // test which index type was drawn. The index values are not kept, only their number.
    void drawElements(RasterPipeline pipeline, const Array<unsigned>& i) override { recordElements(32, pipeline, i.getNumElements()); }
    void drawElements(RasterPipeline pipeline, const Array<unsigned short>& i) override { recordElements(16, pipeline, i.getNumElements()); }
    void drawElements(RasterPipeline pipeline, const Array<unsigned char>& i) override { recordElements(8, pipeline, i.getNumElements()); }
    void drawElements(RasterPipeline pipeline, const Array<int>& i) override { recordElements(-32, pipeline, i.getNumElements()); }

    // Matrices and colours.
    void pushMatrix() override { record("pushMatrix", {}); }
    // Push, pop, translate and scale are only logged. They do not change the stacks, so a matrix
    // read back afterwards does not include them.
    void scale(float x, float y, float z) override { record("scale", {x, y, z}); }
    void DrawQuad(const Vector2D& c0, const Vector2D& c1, const Vector2D& uv0, const Vector2D& uv1, const Color& c,
                  Texture*) override {
        // Of the colour only alpha is logged, and the texture is left out.
        record("DrawQuad", {c0.x, c0.y, c1.x, c1.y, uv0.x, uv0.y, uv1.x, uv1.y, c.a});
    }
    void DrawLine(const Vector3D& from, const Vector3D& to, const Color& c, float w) override {
        // The z of both ends is not logged, and of the colour only alpha is.
        record("DrawLine", {from.x, from.y, to.x, to.y, c.a, w});
    }
    void enableTexture() override { record("enableTexture", {}); }
    void disableTexture() override { record("disableTexture", {}); }
    void bind2D(unsigned name) override { record("bind2D", {double(name)}); }
    // Raw pixel uploads hand out uploadName (0 plays a failed upload).
    unsigned upload(const void*, int format, int w, int h, bool mipmaps) override {
        record("upload(pixels)", {double(format), double(w), double(h), double(mipmaps)});
        return uploadName;
    }
    void popMatrix() override { record("popMatrix", {}); }
    void translate(float x, float y, float z) override { record("translate", {x, y, z}); }
    // Both overloads write the same entry, so an expectation holds whichever one the caller uses;
    // setColor below does the same.
    void translate(const Vector3D& v) override { record("translate", {v.x, v.y, v.z}); }
    void setColor(const Color& c) override { record("setColor", {c.r, c.g, c.b, c.a}); }
    void setColor(const Vector4D& c) override { record("setColor", {c.x, c.y, c.z, c.w}); }
    void setLineWidth(float w) override { record("setLineWidth", {w}); }
    void pushRasterMode(RasterMode mode) override { record("pushRasterMode", {double(mode.front), double(mode.back)}); }
    void popRasterMode() override { record("popRasterMode", {}); }
    void disableColorMaterial() override { record("disableColorMaterial", {}); }

    // The log without its arguments, for tests that care only about which calls came and in what
    // order.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const DeviceCall& call : calls)
            result.push_back(call.name);
        return result;
    }

    // Grows until a test clears it; clearing it midway limits a check to what follows.
    std::vector<DeviceCall> calls;
    // One counter for single buffers, pairs and attribute buffers. Deleting does not lower it, so
    // no name is handed out twice by the same device.
    unsigned lastBufferName = 0;
    unsigned uploadName = 77;
    Matrix4D stacks[4];
    // Index of the matrix that identity and multiplication act on; it stays 0 until
    // setCurrentMatrix picks another.
    int mode = 0;
    // All zero until the first setViewport; a pick matrix multiplied before that would scale x and
    // y to nothing.
    float viewport[4] = {0, 0, 0, 0};

private:
    void record(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }
    void recordPointer(const char* name, int stride, const void* p) {
        record(name, {double(stride), double(reinterpret_cast<std::uintptr_t>(p))});
    }
    void recordAttribute(const char* name, const VertexAttribute& a) {
        record(name, {double(a.semantic), double(a.components), double(a.stride), double(a.layer)});
    }
    // Index bits: 32, 16 or 8 unsigned, -32 for signed ints.
    void recordElements(int bits, RasterPipeline pipeline, int count) {
        record("drawElements", {double(bits), double(pipeline.code), double(count)});
    }
};

// A recording device installed as the current device for each test's lifetime.
template <class Device = RecordingDevice> class CurrentDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        // Cleared first so that no earlier device is current while the new one is being built.
        GraphicsDevice::setCurrent(nullptr);
        device = std::make_unique<Device>();
        GraphicsDevice::setCurrent(device.get());
    }
    // Runs before the fixture destroys its members, so the current pointer is gone before the
    // device is.
    void TearDown() override { GraphicsDevice::setCurrent(nullptr); }

    // A derived device can be put in through the template argument; it needs a constructor that
    // works without arguments.
    std::unique_ptr<Device> device;
};

// A failed ASSERT only leaves this function, and the calling test runs on after it.
inline void expectCalls(const std::vector<DeviceCall>& actual, const std::vector<DeviceCall>& expected,
                        double tolerance = 1e-4) {
    // Must come first and must stop here: the loop indexes both lists with the same i.
    ASSERT_EQ(actual.size(), expected.size()) << "number of device calls";
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << "call " << i;
        // Matrices are compared where the test names them; an empty expectation skips them.
        if (expected[i].args.empty() && actual[i].name == "multMatrix")
            continue;
        // Again a stop and not just a report, because the loop below reads both argument lists up
        // to the same length.
        ASSERT_EQ(actual[i].args.size(), expected[i].args.size())
            << "arguments of call " << i << " " << actual[i].name;
        for (size_t k = 0; k < actual[i].args.size(); ++k)
            EXPECT_NEAR(actual[i].args[k], expected[i].args[k], tolerance)
                << "argument " << k << " of call " << i << " " << actual[i].name;
    }
}

} // namespace Vantorel::Testing
