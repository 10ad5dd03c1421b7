#pragma once

#include <QSize>

#include <memory>

class QOpenGLContext;
class QOpenGLShaderProgram;

// A multisampled frame that an OpenGL widget draws into and then averages into its own frame
// buffer. Qt can multisample a widget's frame itself, but it averages the samples with a frame
// buffer blit, and Mesa's software renderer compiles the blit's shader anew in every process: it
// is not kept in the driver's shader cache, and the first frame of every start paid 35-40 ms for
// it. The shader here is an ordinary program, which the cache keeps from one start to the next.
// The widget's context must be current for every call.
class MultisampleFrame {
public:
    MultisampleFrame();
    ~MultisampleFrame();
    MultisampleFrame(const MultisampleFrame&) = delete;
    MultisampleFrame& operator=(const MultisampleFrame&) = delete;

    // Makes the frame for the size with the sample count (capped at what the driver offers) and
    // binds it. False when the count comes to one sample or less, or the driver cannot make the
    // frame: the caller then draws into its own frame buffer, single-sampled.
    bool bind(QOpenGLContext* context, QSize size, int samples);
    unsigned framebuffer() const { return frameBuffer; }
    // The samples of the frame that bind made; 0 before.
    int samples() const { return sampleCount; }
    // Averages the samples into the frame buffer `target`, which stays bound. The state that
    // the average changes is put back as it was.
    void resolveInto(QOpenGLContext* context, unsigned target);
    // Frees the GL objects.
    void release(QOpenGLContext* context);

private:
    bool build(QOpenGLContext* context, QSize size, int samples);
    bool buildProgram(int samples);

    unsigned frameBuffer = 0;
    unsigned colour = 0;
    unsigned depth = 0;
    unsigned emptyVertexArray = 0;
    QSize frameSize;
    int sampleCount = 0;
    int requestedSamples = 0;
    bool failed = false;
    std::unique_ptr<QOpenGLShaderProgram> average;
    // Legacy entry points of the compatibility context, resolved with the frame.
    using PushAttrib = void (*)(unsigned mask);
    using PopAttrib = void (*)();
    using PolygonMode = void (*)(unsigned face, unsigned mode);
    PushAttrib pushAttrib = nullptr;
    PopAttrib popAttrib = nullptr;
    PolygonMode polygonMode = nullptr;
};
