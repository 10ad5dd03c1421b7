/*
 * Draws a frame with several samples per pixel into an off-screen framebuffer and averages it into
 * a target framebuffer with a shader. bind comes before the scene is drawn and builds or rebuilds
 * the storage and shader when size or sample count change; resolveInto follows and puts back the
 * drawing state it changes. If bind returns false, the multisampled frame is not available and the
 * caller has to draw without it. The OpenGL context has to be current for all of these calls,
 * including release, which deletes the objects.
 */
#include "MultisampleFrame.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <initializer_list>

#include "Log.h"

using Vantorel::Log;

namespace {

// Legacy attribute stack of a compatibility context: what the average changes, saved whole.
constexpr GLbitfield enableBit = 0x00002000;
constexpr GLbitfield colourBufferBit = 0x00004000;
constexpr GLbitfield viewportBit = 0x00000800;
constexpr GLbitfield polygonBit = 0x00000008;

// One triangle that covers the frame, made from the vertex index: no vertex data.
const char* const vertexSource =
    "#version 150\n"
    "void main() {\n"
    "    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// The mean of a pixel's samples, as a multisample resolve gives it.
const char* const fragmentSource = "#version 150\n"
                                   "uniform sampler2DMS frame;\n"
                                   "out vec4 colour;\n"
                                   "void main() {\n"
                                   "    ivec2 pixel = ivec2(gl_FragCoord.xy);\n"
                                   "    vec4 sum = vec4(0.0);\n"
                                   "    for (int i = 0; i < SAMPLES; ++i)\n"
                                   "        sum += texelFetch(frame, pixel, i);\n"
                                   "    colour = sum / float(SAMPLES);\n"
                                   "}\n";

// Colour lives in a texture and depth in a renderbuffer, and a complete framebuffer needs the same
// sample count in both, so the smaller limit counts: 8 and 4 give 4.
int driverSampleLimit(QOpenGLExtraFunctions* gl) {
    GLint renderBuffers = 0, colourTextures = 0;
    gl->glGetIntegerv(GL_MAX_SAMPLES, &renderBuffers);
    gl->glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colourTextures);
    return std::min(renderBuffers, colourTextures);
}

} // namespace

MultisampleFrame::MultisampleFrame() = default;
// Deletes none of the OpenGL objects held as plain ids; release has to run before, while their
// context is still current.
MultisampleFrame::~MultisampleFrame() = default;

bool MultisampleFrame::bind(QOpenGLContext* context, QSize size, int samples) {
    if (!context || size.isEmpty() || samples <= 1)
        return false;
    // A failed setup is not repeated for the same sample count, which would otherwise cost a build
    // attempt and an error message on each frame.
    if (failed && samples == requestedSamples)
        return false;
    auto* gl = context->extraFunctions();
    // Compares with the requested count, not the one in use. If 16 are asked for and the driver
    // allows 8, a comparison with 8 would rebuild everything on each frame.
    if (!frameBuffer || size != frameSize || samples != requestedSamples) {
        requestedSamples = samples;
        if (!build(context, size, samples)) {
            release(context);
            failed = true;
            return false;
        }
    }
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    return true;
}

bool MultisampleFrame::build(QOpenGLContext* context, QSize size, int samples) {
    auto* gl = context->extraFunctions();
    const int count = std::min(samples, driverSampleLimit(gl));
    if (count <= 1)
        return false;
    // The average saves and restores the state it changes on the attribute stack, which only a
    // compatibility context has; the program's contexts are all of that kind.
    pushAttrib = reinterpret_cast<PushAttrib>(context->getProcAddress("glPushAttrib"));
    popAttrib = reinterpret_cast<PopAttrib>(context->getProcAddress("glPopAttrib"));
    polygonMode = reinterpret_cast<PolygonMode>(context->getProcAddress("glPolygonMode"));
    if (!pushAttrib || !popAttrib || !polygonMode) {
        Log::errorf("No attribute stack in this OpenGL context; drawing single-sampled\n");
        return false;
    }
    // The sample count is written into the shader text, so a new count needs a new program, while
    // a mere change of size keeps the old one.
    if (count != sampleCount || !average) {
        if (!buildProgram(count))
            return false;
    }
    // A new size needs new storage, and the colour storage cannot change once made.
    if (depth)
        gl->glDeleteRenderbuffers(1, &depth);
    depth = 0;
    if (!frameBuffer)
        gl->glGenFramebuffers(1, &frameBuffer);
    if (!emptyVertexArray)
        gl->glGenVertexArrays(1, &emptyVertexArray);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);

    // Only the texture and renderbuffer bindings are saved and restored; the framebuffer stays
    // bound, as bind wants it.
    GLint boundTexture = 0, boundRenderBuffer = 0;
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D_MULTISAMPLE, &boundTexture);
    gl->glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderBuffer);
    bool complete = false;
    // The widget's frame has no alpha channel (GL_RGB8); where the driver cannot draw into a
    // multisampled one, the frame gets one that the widget ignores.
    for (GLenum format : {GLenum(GL_RGB8), GLenum(GL_RGBA8)}) {
        // In the first pass this drops the texture of the previous size, in the second the one
        // whose format did not work.
        if (colour)
            gl->glDeleteTextures(1, &colour);
        colour = 0;
        gl->glGenTextures(1, &colour);
        gl->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, colour);
        // The last argument asks for fixed sample locations, which OpenGL requires when a
        // framebuffer mixes multisampled textures with renderbuffers; otherwise it would be
        // incomplete.
        gl->glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, count, format, size.width(), size.height(),
                                      GL_TRUE);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, colour,
                                   0);
        // Made in the first pass only: the second changes just the colour format, so size and
        // sample count still match.
        if (!depth) {
            gl->glGenRenderbuffers(1, &depth);
            gl->glBindRenderbuffer(GL_RENDERBUFFER, depth);
            gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, count, GL_DEPTH24_STENCIL8, size.width(),
                                                 size.height());
            gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                          depth);
        }
        complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (complete)
            break;
    }
    gl->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, GLuint(boundTexture));
    gl->glBindRenderbuffer(GL_RENDERBUFFER, GLuint(boundRenderBuffer));
    if (!complete) {
        Log::errorf("Multisampled frame of %d x %d with %d samples is not complete; drawing single-sampled\n",
                    size.width(), size.height(), count);
        return false;
    }
    frameSize = size;
    sampleCount = count;
    return true;
}

bool MultisampleFrame::buildProgram(int samples) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    // For 4 samples the loop becomes i < 4 and the divisor float(4), so no uniform is needed for
    // the count.
    const QByteArray fragment = QByteArray(fragmentSource).replace("SAMPLES", QByteArray::number(samples));
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexSource) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link()) {
        Log::errorf("Multisample average shader failed: %s\n", program->log().toUtf8().constData());
        return false;
    }
    program->bind();
    program->setUniformValue("frame", 0);
    program->release();
    // The previous program is replaced only once the new one has compiled and linked.
    average = std::move(program);
    return true;
}

void MultisampleFrame::resolveInto(QOpenGLContext* context, unsigned target) {
    auto* gl = context->extraFunctions();
    // The target is bound before the check, so it is the current framebuffer on return even when
    // there is nothing to average.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, target);
    if (!frameBuffer || !average)
        return;

    GLint program = 0, vertexArray = 0, activeTexture = 0, boundTexture = 0;
    gl->glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    gl->glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    gl->glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    // The texture binding belongs to the active unit, so unit 0 has to be selected before its
    // binding is read. The caller's unit was read one step earlier, as this call overwrites it.
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D_MULTISAMPLE, &boundTexture);

    // The stack covers the switches, colour mask, viewport and polygon mode changed below;
    // program, vertex array and texture bindings are not part of these groups and are saved by
    // hand above.
    pushAttrib(enableBit | colourBufferBit | viewportBit | polygonBit);
    constexpr GLenum alphaTest = 0x0BC0, logicOperation = 0x0BF2, fill = 0x1B02;
    // Whatever the scene left enabled could discard, clip or mix the averaged pixels; likewise, a
    // line polygon mode would draw only the triangle's outline.
    for (GLenum capability :
         std::initializer_list<GLenum>{GL_DEPTH_TEST, GL_BLEND, GL_SCISSOR_TEST, GL_STENCIL_TEST,
                                       GL_CULL_FACE, alphaTest, logicOperation})
        gl->glDisable(capability);
    polygonMode(GL_FRONT_AND_BACK, fill);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Starting at 0, 0 with the frame's own size makes gl_FragCoord match the texel to fetch, one
    // to one.
    gl->glViewport(0, 0, frameSize.width(), frameSize.height());

    average->bind();
    gl->glBindVertexArray(emptyVertexArray);
    gl->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, colour);
    // The indices 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3), a triangle that
    // contains the whole visible square from -1 to 1.
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);

    // Has to come before the caller's unit is selected again, or the old texture would be bound to
    // the wrong unit.
    gl->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, GLuint(boundTexture));
    gl->glActiveTexture(GLenum(activeTexture));
    gl->glBindVertexArray(GLuint(vertexArray));
    gl->glUseProgram(GLuint(program));
    popAttrib();
}

// Without a usable context the ids are only forgotten, not deleted. Clearing them and the size
// makes a later build start from nothing, and calling this twice does no harm.
void MultisampleFrame::release(QOpenGLContext* context) {
    if (context && context->functions()) {
        auto* gl = context->extraFunctions();
        if (colour)
            gl->glDeleteTextures(1, &colour);
        if (depth)
            gl->glDeleteRenderbuffers(1, &depth);
        if (frameBuffer)
            gl->glDeleteFramebuffers(1, &frameBuffer);
        if (emptyVertexArray)
            gl->glDeleteVertexArrays(1, &emptyVertexArray);
    }
    colour = depth = frameBuffer = emptyVertexArray = 0;
    frameSize = QSize();
    sampleCount = 0;
    average.reset();
}
