#pragma once

// Timing and an OpenGL target shared by the renderer's benchmarks.

#include "BenchSupport.h"
#include "GraphicsDeviceOpenGL.h"

#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace Vantorel::Bench {

inline double medianMs(int runs, const std::function<void()>& work) {
    return brantel::bench::warmedMedianMs(runs, work);
}

inline void report(const char* what, double ours, double peer, const char* peerName) {
    std::printf("%-34s %9.2f ms   %-22s %9.2f ms   ratio %.2f\n", what, ours, peerName, peer, ours / peer);
}

// A compatibility context drawing into a frame buffer object of the given side, and the
// OpenGL device over it with a 2D pixel camera.
class GLTarget {
public:
    explicit GLTarget(int side) {
        QSurfaceFormat format;
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context.setFormat(format);
        surface.setFormat(format);
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            return;
        target = std::make_unique<QOpenGLFramebufferObject>(side, side, QOpenGLFramebufferObject::CombinedDepthStencil);
        target->bind();
        device.reset(createGraphicsDeviceOpenGL(side, side));
        device->setSize(side, side);
        device->initialize();
        device->CameraView2D();
    }
    ~GLTarget() {
        device.reset();
        GraphicsDevice::setCurrent(nullptr);
    }
    bool ready() const { return device != nullptr; }

    QOpenGLContext context;
    QOffscreenSurface surface;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    std::unique_ptr<GraphicsDeviceOpenGL> device;
};

} // namespace Vantorel::Bench
