/*
 * Declares the OpenGL implementation of the engine's graphics device and the function that creates
 * it. Callers work through the GraphicsDevice interface, and nearly all methods here override it;
 * the additions deal with the window's frame buffer, selection results, clip planes and picking.
 * Calls act on the state of the current context, so their order matters: matrices before lights
 * and clip planes, arrays before draws. The private helpers at the end are shared by the overloads
 * above them.
 */
#pragma once

#include "GraphicsDevice.h"

#include <functional>

namespace Vantorel {

// The device's record of one uploaded texture (owned by its TextureData).
class GDTextureDataGL : public GDTextureData {
public:
    unsigned target = 0;
    unsigned pixelType = 0;
    unsigned wrap = 0;
    int mipmapResult = 0;
};

// The OpenGL 1.x device with extension entry points fetched at creation, and GLU. Runs on
// the thread whose context is current; made only by createGraphicsDeviceOpenGL.
class GraphicsDeviceOpenGL : public GraphicsDevice {
public:
    // Frees the selection buffer. It deletes no OpenGL objects, so textures and buffers must be
    // released through the delete methods while the context is still current.
    ~GraphicsDeviceOpenGL() override;

    // Process-wide: while off, uploads never build mipmaps.
    static bool mipmapEnabled;

    // The frame buffer that stands for the window: under a host widget that draws into its
    // own frame buffer object, the host sets this; without it the window is 0.
    void setDefaultTarget(std::function<unsigned()> hook) { defaultTargetHook = std::move(hook); }
    // Asks the hook on each call and keeps no copy, so a host may change its frame buffer between
    // frames. Ask again instead of storing the result.
    unsigned defaultTarget() const { return defaultTargetHook ? defaultTargetHook() : 0; }
    // The number of records from the last endSelection, negative if the selection buffer
    // overflowed. It tells a click on nothing apart from a hit whose name is 0, since endSelection
    // returns 0 for both.
    int getHitCount() const { return hitCount; }
    int getClipPlaneCount() const { return clipPlaneCount; }

    // Clears the window and sets the viewport to the device's size, so the context must be
    // current, as it was at creation.
    bool initialize() override;
    void enableBlend() override;
    void disableBlend() override;
    void enableBlendZero() override;
    void disableBlendZero() override;
    void enableBlendAdd() override;
    void enableBlendAlpha() override;
    void disableBlendAlpha() override;
    void enable(FrameBuffer& frameBuffer) override;
    bool enable(ShaderProgram& program) override;
    void enable(Texture& texture, int unit) override;
    void enable(Material& material) override;
    // Does nothing while lighting is switched off for the device, so lights have to be enabled
    // again after enableLighting.
    void enable(Light& light, int index) override;
    void disable(FrameBuffer& frameBuffer) override;
    bool disable(ShaderProgram& program) override;
    void disable(Texture& texture, int unit) override;
    void disable(Material& material) override;
    void disable(Light& light, int index) override;
    // Sets a switch that enable(Material&) and enable(Light&, int) consult, beside the GL state
    // itself. While it is off, lit materials draw in their plain diffuse colour.
    void enableLighting() override;
    void disableLighting() override;
    // Turns on the GL light alone: it does not check the device's lighting switch or send a
    // position or colours, so the light shines with the values it was last given.
    void enableLight(int index) override;
    void disableLight(int index) override;
    bool upload(ShaderUniform& uniform) override;
    bool upload(ShaderProgram& program) override;
    unsigned upload(const void* pixels, int pixelFormat, int width, int height, bool mipmaps) override;
    void upload(unsigned name, const void* pixels, int pixelFormat, int width, int height,
                bool mipmaps) override;
    bool upload(Texture& texture) override;
    void clear(const Color& color) override;
    void clear(TextureData* data) override;
    void clear(Texture& texture) override;
    void disableTexture(int layer) override;
    void disableTexture() override;
    void enableTexture(int layer) override;
    void enableTexture() override;
    unsigned newTexture() override;
    void deleteTexture(unsigned name) override;
    void bind2D(unsigned name) override;
    bool compile(Shader& shader) override;
    int getUniformLocation(ShaderProgram& program, const Str& name) override;
    void render(FrameBuffer& frameBuffer) override;

    void deleteBufferPair(BufferPair& pair) override;
    void deleteBufferObject(unsigned name) override;
    void deleteAttributeBuffer(VertexAttribute& attribute) override;
    void deleteBuffer(FrameBuffer& frameBuffer) override;
    void genBufferPair(BufferPair& pair) override;
    void genBufferObject(unsigned& out) override;
    void createAttributeBuffer(VertexAttribute& attribute) override;
    bool createBuffer(FrameBuffer& frameBuffer) override;
    void enableAttributeBuffer(VertexAttribute& attribute) override;
    void disableAttributeBuffer() override;
    void bindElementBuffer(unsigned name) override;
    void bindVertexBuffer(unsigned name) override;
    void bindIndexBuffer(unsigned name) override;
    void uploadVertexBuffer(int bytes, const void* data) override;
    void uploadIndexBuffer(int bytes, const void* data) override;
    // Gives GL_POINTS and a warning for an invalid pipeline, so the result can go straight into a
    // GL draw call.
    unsigned nativePipeline(RasterPipeline pipeline) override;
    // Gives 0 and logs an error for a code without an OpenGL type. 0 is not a type GL accepts for
    // array data, so check it before setting a pointer.
    unsigned deviceFormat(int dataType) override;
    void drawArrays(RasterPipeline pipeline, int count) override;
    // Expects the vertex arrays to be enabled already and to hold at least first + count elements;
    // nothing here checks that.
    void drawArrays(RasterPipeline pipeline, int first, int count) override;
    // Brings its own vertex pointer and disables the vertex array when done, so a vertex array
    // enabled by the caller has to be enabled again afterwards.
    void drawArray(RasterPipeline pipeline, const Array<Vector3D>& vertices) override;
    void drawIndexedUInt(RasterPipeline pipeline, int count) override;
    void drawIndexedUShort(RasterPipeline pipeline, int count) override;
    void drawIndexedUByte(RasterPipeline pipeline, int count) override;
    void drawTrianglesUShort(int count) override;
    // With no index buffer bound, GL reads the indices straight from the array during the call.
    // With one bound, it would take the array's address as an offset into that buffer.
    void drawElements(RasterPipeline pipeline, const Array<unsigned>& indices) override;
    void drawElements(RasterPipeline pipeline, const Array<unsigned short>& indices) override;
    void drawElements(RasterPipeline pipeline, const Array<unsigned char>& indices) override;
    void drawElements(RasterPipeline pipeline, const Array<int>& indices) override;

    // Opens a run that geometryEnd closes. Texture coordinates and normals must come before the
    // geometryVertex they belong to, because GL attaches the current values when the vertex
    // arrives. State changes are not allowed within the run.
    void geometryBegin(RasterPipeline pipeline) override;
    void geometryUV(int layer, const Vector2D& uv) override;
    void geometryUV(const Vector2D& uv) override;
    void geometryNormal(const Vector3D& normal) override;
    void geometryVertex(const Vector3D& vertex) override;
    void geometryEnd() override;
    // GL stores only the pointer and reads the data at draw time, so the memory must stay alive
    // and in place until the last draw that uses it. With a vertex buffer bound, the pointer is a
    // byte offset into that buffer. A stride of 0 means tightly packed.
    void enableVertexPointer(int stride, const void* pointer) override;
    void disableVertexPointer() override;
    void enableTexCoordPointer(int layer, int stride, const void* pointer) override;
    void disableTexCoordPointer(int layer) override;
    // The attribute's components, deviceFormat, stride and data go to GL unchecked, so they must
    // be filled in before this call. The same holds for the normal and texture arrays.
    void enableVertexArray(VertexAttribute& attribute) override;
    void enableNormalArray(VertexAttribute& attribute) override;
    void enableTextureArray(VertexAttribute& attribute) override;
    void enableColorArray(VertexAttribute& attribute) override;
    void enableEdgeFlagArray(VertexAttribute& attribute) override;
    void disableVertexArray() override;
    void disableNormalArray() override;
    void disableTextureArray(VertexAttribute& attribute) override;
    void disableColorArray() override;
    void disableEdgeFlagArray() override;
    void enableStencil() override;
    void disableStencil() override;
    // Returns the number of the plane it used. Planes come off in reverse order through
    // popClipPlane, and GL guarantees only six of them.
    int pushClipPlane(const Vector4D& plane) override;
    void popClipPlane() override;
    void renderBBox(const Vector3D& min, const Vector3D& max) override;

    void setViewport(int x, int y, int width, int height) override;
    void loadIdentity() override;
    void loadMatrix(const Matrix4D& matrix) override;
    void multMatrix(const float* matrix) override;
    void multMatrix(const Matrix4D& matrix) override;
    // fovY is the full vertical angle in degrees, and aspect is width over height. The matrix is
    // multiplied onto the current one, so load the identity into the projection stack first.
    void multPerspective(float fovY, float aspect, float nearPlane, float farPlane) override;
    void multOrtho() override;
    void ortho(double left, double right, double bottom, double top, double nearPlane,
               double farPlane) override;
    // Narrows the view to a region around a window position for selection. Call it on the
    // projection stack after loadIdentity and before the projection itself, since later matrices
    // multiply on the right. The viewport must already be set, as it is read back from GL.
    void multPickMatrix(float x, float y, float width, float height) override;
    void translate(float x, float y, float z) override;
    void translate(const Vector3D& offset) override;
    void getMatrixStack(int stack, Matrix4D& out) override;
    void setMatrixStack(int stack, const Matrix4D& matrix) override;
    // Names its stack and leaves the current matrix mode alone, whereas pushMatrix acts on
    // whichever stack is current. Each push needs its pop with the same code, because GL keeps a
    // separate stack of limited depth for each mode.
    void pushMatrixStack(int stack) override;
    void popMatrixStack(int stack) override;
    void setMatrix(const Matrix4D& matrix) override;
    // Changes the mode for all later matrix calls that name no stack. A bad code is logged, and
    // the mode stays as it was.
    void setCurrentMatrix(int stack) override;
    void RotateMatrix(Matrix4D& matrix, const Vector4D& axisAngle) override;
    void RotateMatrix(Matrix4D& matrix, const Vector3D& axis) override;
    void ScaleMatrix(Matrix4D& matrix, const Vector3D& scale) override;
    // The result scales first, then rotates, then translates a vertex. The previous content of out
    // is overwritten.
    void SetMatrix(Matrix4D& out, const Vector3D& translation, const Quaternion& rotation,
                   const Vector3D& scale) override;
    void printStates() override;
    void clearStencilBuffer() override;
    Texture* copyPixels(int x0, int y0, int x1, int y1, int pixelFormat) override;
    Texture* copyPixels(int x0, int y0, int x1, int y1) override;

    // Sets up pixel-like coordinates with the origin at the lower left. It replaces the projection
    // and model-view matrices without saving them and leaves model-view as the current mode.
    void CameraView2D(float zoom, float panX, float panY) override;
    void CameraView2D() override;
    void DrawQuad(const Vector2D& corner0, const Vector2D& corner1, const Vector2D& uv0, const Vector2D& uv1,
                  const Color& color, Texture* texture) override;
    void DrawQuad(const Vector3D& corner0, const Vector3D& corner1, const Color& color, Texture* texture,
                  RasterMode mode) override;
    void DrawFrame(const Vector2D& position, const Vector2D& size, const Color& color, float lineWidth) override;
    void DrawFrame(const Vector3D& corner0, const Vector3D& corner1, const Color& color, Texture* texture,
                   RasterMode mode) override;
    // Needs a matching popRasterMode. It shares GL's attribute stack with pushShadowAttrib, so the
    // two pairs may nest but not overlap: a pop restores whatever was pushed last.
    void pushRasterMode(RasterMode mode) override;
    void popRasterMode() override;
    void setBlendMode(BlendMode mode) override;
    void setColor(const Vector4D& color) override;
    void setColor(const Color& color) override;
    void pushShadowAttrib() override;
    void popShadowAttrib() override;
    void pushMatrix() override;
    void popMatrix() override;
    void rotate(float degrees, float x, float y, float z) override;
    void scale(float x, float y, float z) override;
    void DrawPoint(const Vector3D& point, float size, const Color& color) override;
    void DrawCube(const Vector3D& position, const Vector3D& size, const Vector2D& repeat0, const Vector2D& repeat1,
                  const Color& color) override;
    void DrawCube(const Vector3D& position, const Vector3D& size, const Vector3D& repeat,
                  const Color& color) override;
    void DrawCubeCentered(const Vector3D& centre, float edge, const Color& color) override;
    void DrawLine(const Vector3D& from, const Vector3D& to, const Color& color, float width) override;
    void DrawLocator(const Vector3D& position, const Color& color, float lineWidth, float halfLength) override;
    void DrawCircle(const Vector3D& centre, float radius, const Color& color, RasterMode mode) override;
    void DrawSphere(const Vector3D& centre, float radius, int segments, RasterMode mode) override;
    void DrawScreenQuad(const Vector2D& corner0, const Vector2D& corner1, const Color& color) override;

    void setSmoothShading() override;
    void setFlatShading() override;
    void setLineSmooth(bool on) override;
    void setPointSmooth(bool on) override;
    void setColorMask(bool r, bool g, bool b, bool a) override;
    void disableDepthBuffer() override;
    void enableDepthBuffer() override;
    void clearDepthBuffer() override;
    void enableDepthTest() override;
    void disableDepthTest() override;
    void enableAlphaTest(float threshold) override;
    void disableAlphaTest() override;
    void enableCulling() override;
    void disableCulling() override;
    void setStencilIncr() override;
    void setStencilDecr() override;
    void setStencilReplace() override;
    void setStencilWrap() override;
    void setCullFaceFront() override;
    void setCullFaceBack() override;
    void setLineWidth(float width) override;
    // Between this and endSelection, draws produce hit records and no pixels. Names count only in
    // this mode, so pushName must follow this call.
    void beginSelection() override;
    // Returns the name at the bottom of the name stack for the nearest hit, or 0 for none. Push
    // the name to be found first and use names other than 0.
    unsigned endSelection() override;
    void setPolygonOffset(float factor, float units) override;
    void setPolygonSmooth(bool on) override;
    void enablePolygonOffset() override;
    void disablePolygonOffset() override;
    void setPolygonCCW() override;
    void setPolygonCW() override;
    void pushName(int name) override;
    void popName() override;
    int shaderVersion() override;
    // Counts the fixed-function texture units, not the image units that shaders can sample.
    int multitextureUnits() override;
    bool enableFog(const Color& color, float density, float start, float end) override;
    bool disableFog() override;
    void hintNicest() override;
    void depthFuncAlways() override;
    void depthFuncLess() override;
    void enableColorMaterial() override;
    void disableColorMaterial() override;
    void enableScissor(int x, int y, int width, int height) override;
    void disableScissor() override;
    void enableNormalize() override;
    void disableNormalize() override;
    unsigned createBufferObject(unsigned target, int bytes, const void* data) override;
    unsigned createVertexArrayBuffer(int bytes, const void* data) override;
    unsigned createIndexArrayBuffer(int bytes, const void* data) override;
    void enableNormalPointer(int stride, const void* pointer) override;
    void disableNormalPointer() override;

    // The device's own operations, after the interface.
    virtual void DrawShadedQuad(const Vector3D& corner0, const Vector3D& corner1, const Color& color,
                                const signed char cornerColors[4][4], Texture* texture, RasterMode mode);
    // Takes the viewport from the caller as x, y, width and height, where multPickMatrix reads it
    // from GL. A region with no width or height leaves the matrix unchanged.
    virtual void pickMatrix(float x, float y, float width, float height, const int viewport[4]);

private:
    friend GraphicsDeviceOpenGL* createGraphicsDeviceOpenGL(int width, int height);
    // Private, so that a device can come only from the friend above, which has checked that a
    // context is current.
    GraphicsDeviceOpenGL(int width, int height);

    // Counts a draw of n vertices or indices by primitive kind; false for an invalid kind.
    bool countPrimitives(RasterPipeline pipeline, int n);
    // Gives the GL primitive of the pipeline, or the fallback for an invalid one, without logging.
    unsigned primitiveOr(RasterPipeline pipeline, unsigned fallback) const;
    void drawBoundIndices(RasterPipeline pipeline, int count, unsigned type);
    // Defined in the source file, so it can be instantiated only there, by the public drawElements
    // overloads.
    template <class T> void drawIndexArray(RasterPipeline pipeline, const Array<T>& indices, unsigned type,
                                           bool bufferDraw);
    // The 3D quad and frame: one shape, filled or outlined.
    void drawQuadShape(unsigned primitive, const Vector3D& corner0, const Vector3D& corner1, const Color& color,
                       Texture* texture, RasterMode mode);
    // The OpenGL format of a raw upload's code; an unknown code leaves its message and gives 0.
    unsigned rawUploadFormat(int pixelFormat);
    bool checkFrameBuffer();
    // Appends one line per queued OpenGL error to the message; true when there was one.
    bool drainErrors(const Str& fileName);
    unsigned currentFrameBuffer() const;
    void bindTarget(unsigned name);

    struct ProgramOps {} programOps;
    // Owned by the device from constructor to destructor. GL writes hit records into it while
    // selection mode is on, so it must outlive that mode.
    unsigned* selectBuffer = nullptr;
    int hitCount = 0;
    // Both the number of active clip planes and the index of the next one to use. It never stays
    // below 0.
    int clipPlaneCount = 0;
    std::function<unsigned()> defaultTargetHook;
};

// Makes the device (current on creation, replacing any other) in the context current on
// this thread. Null without a current context.
GraphicsDeviceOpenGL* createGraphicsDeviceOpenGL(int width, int height);

} // namespace Vantorel
