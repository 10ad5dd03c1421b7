#pragma once

#include "GraphicsDevice.h"
#include "Matrix4D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Vantorel::Testing {

struct DeviceCall {
    std::string name;
    std::vector<double> args;
};

// Records every call and keeps real model-view and projection stacks (as a fixed-function
// pipeline would), so what a caller reads back can be checked against what it loaded.
class RecordingDevice : public GraphicsDevice {
public:
    RecordingDevice(int width = 800, int height = 600) : GraphicsDevice(99, "GD-test", width, height) {}

    void resize(int newWidth, int newHeight) {
        width = newWidth;
        height = newHeight;
    }

    void setViewport(int x, int y, int w, int h) override {
        record("setViewport", {double(x), double(y), double(w), double(h)});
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
        record("multMatrix", std::vector<double>(matrix.m, matrix.m + 16));
        stacks[mode].multiplyBy(matrix);
    }
    void multPerspective(float fovY, float aspect, float nearPlane, float farPlane) override {
        record("multPerspective", {fovY, aspect, nearPlane, farPlane});
        const double half = fovY * 3.141592653589793 / 360.0;
        if (farPlane == nearPlane || std::sin(half) == 0.0 || aspect == 0.0f)
            return;
        const double f = std::cos(half) / std::sin(half);
        Matrix4D p;
        p.m[0] = float(f / aspect);
        p.m[5] = float(f);
        p.m[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
        p.m[11] = -1.0f;
        p.m[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
        p.m[15] = 0.0f;
        stacks[mode].multiplyBy(p);
    }
    void ortho(double l, double r, double b, double t, double n, double f) override {
        record("ortho", {l, r, b, t, n, f});
        Matrix4D o;
        o.m[0] = float(2.0 / (r - l));
        o.m[5] = float(2.0 / (t - b));
        o.m[10] = float(-2.0 / (f - n));
        o.m[12] = float(-(r + l) / (r - l));
        o.m[13] = float(-(t + b) / (t - b));
        o.m[14] = float(-(f + n) / (f - n));
        stacks[mode].multiplyBy(o);
    }
    void multPickMatrix(float x, float y, float w, float h) override {
        record("multPickMatrix", {x, y, w, h});
        Matrix4D pick;
        pick.m[0] = viewport[2] / w;
        pick.m[5] = viewport[3] / h;
        pick.m[12] = (viewport[2] - 2.0f * (x - viewport[0])) / w;
        pick.m[13] = (viewport[3] - 2.0f * (y - viewport[1])) / h;
        stacks[mode].multiplyBy(pick);
    }
    void getMatrixStack(int stack, Matrix4D& out) override {
        record("getMatrixStack", {double(stack)});
        if (stack >= 0 && stack < 4)
            out = stacks[stack];
    }
    void setCurrentMatrix(int stack) override {
        record("setCurrentMatrix", {double(stack)});
        if (stack >= 0 && stack < 4)
            mode = stack;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const DeviceCall& call : calls)
            result.push_back(call.name);
        return result;
    }

    std::vector<DeviceCall> calls;
    Matrix4D stacks[4];
    int mode = 0;
    float viewport[4] = {0, 0, 0, 0};

private:
    void record(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }
};

inline void expectCalls(const std::vector<DeviceCall>& actual, const std::vector<DeviceCall>& expected,
                        double tolerance = 1e-4) {
    ASSERT_EQ(actual.size(), expected.size()) << "number of device calls";
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << "call " << i;
        // Matrices are compared where the test names them; an empty expectation skips them.
        if (expected[i].args.empty() && actual[i].name == "multMatrix")
            continue;
        ASSERT_EQ(actual[i].args.size(), expected[i].args.size())
            << "arguments of call " << i << " " << actual[i].name;
        for (size_t k = 0; k < actual[i].args.size(); ++k)
            EXPECT_NEAR(actual[i].args[k], expected[i].args[k], tolerance)
                << "argument " << k << " of call " << i << " " << actual[i].name;
    }
}

} // namespace Vantorel::Testing
