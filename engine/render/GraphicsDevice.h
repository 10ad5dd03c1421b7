#pragma once

#include "Array.h"
#include "Color.h"
#include "GraphicsTypes.h"
#include "Str.h"
#include "Vector2D.h"
#include "Vector3D.h"
#include "Vector4D.h"

namespace Vantorel {

class FrameBuffer;
class GDFace;
class Light;
class Material;
class Matrix4D;
class Quaternion;
class Shader;
class ShaderProgram;
class ShaderUniform;
class Texture;
class TextureData;
class VertexAttribute;

// The renderer's abstract device. Every base operation only warns that it is not
// overloaded and returns a neutral value; a concrete device supplies the work. The device
// and the current-device pointer belong to the thread that owns the graphics context:
// there are no locks.
class GraphicsDevice {
public:
    // Matrix stack codes taken by the matrix-stack operations.
    enum MatrixStack { ModelView = 0, TextureStack = 1, Projection = 2, ColorStack = 3 };

    // Becomes the current device when there is none yet.
    GraphicsDevice(int kind, const Str& name, int width, int height);
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;
    // The current device, when destroyed, leaves none current.
    virtual ~GraphicsDevice();

    // Null until a device exists; engine code that finds it null skips its device work.
    static GraphicsDevice* current();
    static void setCurrent(GraphicsDevice* device);

    const Str& getError() const;
    int capabilities() const;
    const GraphicStats& statistics() const { return stats; }
    const GraphicPlatform& graphicPlatform() const { return platform; }
    BlendMode currentBlendMode() const { return blendMode; }
    bool isSelecting() const { return selecting != 0; }
    int getAuxMode() const { return auxMode; }
    float getPointSize() const { return pointSize; }
    bool isLightingEnabled() const { return lightingEnabled; }
    int getMultisample() const { return multisample; }

    // Life, blending, objects, uploads, textures, shaders.
    virtual bool initialize();
    virtual void enableBlend();
    virtual void disableBlend();
    virtual void enableBlendZero();
    virtual void disableBlendZero();
    virtual void enableBlendAdd();
    virtual void enableBlendAlpha();
    virtual void disableBlendAlpha();
    virtual void enable(FrameBuffer& frameBuffer);
    virtual bool enable(ShaderProgram& program);
    virtual void enable(Texture& texture, int unit);
    virtual void enable(Material& material);
    virtual void enable(Light& light, int index);
    virtual void disable(FrameBuffer& frameBuffer);
    virtual bool disable(ShaderProgram& program);
    virtual void disable(Texture& texture, int unit);
    virtual void disable(Material& material);
    virtual void disable(Light& light, int index);
    virtual void enableLighting();
    virtual void disableLighting();
    virtual void enableLight(int index);
    virtual void disableLight(int index);
    virtual bool upload(ShaderUniform& uniform);
    virtual bool upload(ShaderProgram& program);
    virtual unsigned upload(const void* pixels, int pixelFormat, int width, int height, bool mipmaps);
    virtual void upload(unsigned name, const void* pixels, int pixelFormat, int width, int height,
                        bool mipmaps);
    virtual bool upload(Texture& texture);
    virtual void clear(const Color& color);
    virtual void clear(TextureData* data);
    virtual void clear(Texture& texture);
    virtual void disableTexture(int layer);
    virtual void disableTexture();
    virtual void enableTexture(int layer);
    virtual void enableTexture();
    virtual unsigned newTexture();
    virtual void deleteTexture(unsigned name);
    virtual void bind2D(unsigned name);
    virtual bool compile(Shader& shader);
    virtual int getUniformLocation(ShaderProgram& program, const Str& name);
    virtual void render(FrameBuffer& frameBuffer);

    // Buffer objects, pipeline mapping, array draws.
    virtual void deleteBufferPair(BufferPair& pair);
    virtual void deleteBufferObject(unsigned name);
    virtual void deleteAttributeBuffer(VertexAttribute& attribute);
    virtual void deleteBuffer(FrameBuffer& frameBuffer);
    virtual void genBufferPair(BufferPair& pair);
    virtual void genBufferObject(unsigned& out);
    virtual void createAttributeBuffer(VertexAttribute& attribute);
    virtual bool createBuffer(FrameBuffer& frameBuffer);
    virtual void enableAttributeBuffer(VertexAttribute& attribute);
    virtual void disableAttributeBuffer();
    virtual void bindElementBuffer(unsigned name);
    virtual void bindVertexBuffer(unsigned name);
    virtual void bindIndexBuffer(unsigned name);
    virtual void uploadVertexBuffer(int bytes, const void* data);
    virtual void uploadIndexBuffer(int bytes, const void* data);
    virtual unsigned nativePipeline(RasterPipeline pipeline);
    virtual unsigned deviceFormat(int dataType);
    virtual void drawArrays(RasterPipeline pipeline, int count);
    virtual void drawArrays(RasterPipeline pipeline, int first, int count);
    virtual void drawArray(RasterPipeline pipeline, const Array<Vector3D>& vertices);
    virtual void drawIndexedUInt(RasterPipeline pipeline, int count);
    virtual void drawIndexedUShort(RasterPipeline pipeline, int count);
    virtual void drawIndexedUByte(RasterPipeline pipeline, int count);
    virtual void drawTrianglesUShort(int count);
    virtual void drawElements(RasterPipeline pipeline, const Array<unsigned>& indices);
    virtual void drawElements(RasterPipeline pipeline, const Array<unsigned short>& indices);
    virtual void drawElements(RasterPipeline pipeline, const Array<unsigned char>& indices);
    virtual void drawElements(RasterPipeline pipeline, const Array<int>& indices);

    // Immediate geometry, client arrays, stencil, clip planes, bounding box.
    virtual void geometryBegin(RasterPipeline pipeline);
    virtual void geometryUV(int layer, const Vector2D& uv);
    virtual void geometryUV(const Vector2D& uv);
    virtual void geometryNormal(const Vector3D& normal);
    virtual void geometryVertex(const Vector3D& vertex);
    virtual void geometryEnd();
    virtual void enableVertexPointer(int stride, const void* pointer);
    virtual void disableVertexPointer();
    virtual void enableTexCoordPointer(int layer, int stride, const void* pointer);
    virtual void disableTexCoordPointer(int layer);
    virtual void enableVertexArray(VertexAttribute& attribute);
    virtual void enableNormalArray(VertexAttribute& attribute);
    virtual void enableTextureArray(VertexAttribute& attribute);
    virtual void enableColorArray(VertexAttribute& attribute);
    virtual void enableEdgeFlagArray(VertexAttribute& attribute);
    virtual void disableVertexArray();
    virtual void disableNormalArray();
    virtual void disableTextureArray(VertexAttribute& attribute);
    virtual void disableColorArray();
    virtual void disableEdgeFlagArray();
    virtual void enableStencil();
    virtual void disableStencil();
    virtual void enableStencilTwoPass();
    virtual void disableStencilTwoPass();
    virtual void enableStencilSinglePass();
    virtual void disableStencilSinglePass();
    virtual int pushClipPlane(const Vector4D& plane);
    virtual void popClipPlane();
    virtual void renderBBox(const Vector3D& min, const Vector3D& max);

    // Viewport, matrices, sizes, copies.
    virtual void setViewport(int x, int y, int width, int height);
    virtual void loadIdentity();
    virtual void loadMatrix(const Matrix4D& matrix);
    virtual void multMatrix(const float* matrix);
    virtual void multMatrix(const Matrix4D& matrix);
    virtual void multPerspective(float fovY, float aspect, float nearPlane, float farPlane);
    virtual void multOrtho();
    virtual void ortho(double left, double right, double bottom, double top, double nearPlane,
                       double farPlane);
    virtual void multPickMatrix(float x, float y, float width, float height);
    virtual void translate(float x, float y, float z);
    virtual void translate(const Vector3D& offset);
    virtual void getMatrixStack(int stack, Matrix4D& out);
    virtual void setMatrixStack(int stack, const Matrix4D& matrix);
    virtual void pushMatrixStack(int stack);
    virtual void popMatrixStack(int stack);
    virtual void setMatrix(const Matrix4D& matrix);
    virtual void setCurrentMatrix(int stack);
    virtual void RotateMatrix(Matrix4D& matrix, const Vector4D& axisAngle);
    virtual void RotateMatrix(Matrix4D& matrix, const Vector3D& axis);
    virtual void ScaleMatrix(Matrix4D& matrix, const Vector3D& scale);
    virtual void SetMatrix(Matrix4D& out, const Vector3D& translation, const Quaternion& rotation,
                           const Vector3D& scale);
    virtual GDFace* createGDFace();
    virtual void setSize(int width, int height);
    virtual void printStates();
    virtual int getWidth();
    virtual int getHeight();
    virtual void clearStencilBuffer();
    virtual bool isReady();
    // The caller owns the texture.
    virtual Texture* copyPixels(int x0, int y0, int x1, int y1, int pixelFormat);
    virtual Texture* copyPixels(int x0, int y0, int x1, int y1);

    // 2D camera, raster modes, colours, matrix shortcuts, primitives.
    virtual void CameraView2D(float zoom, float panX, float panY);
    virtual void CameraView2D();
    virtual void DrawQuad(const Vector2D& corner0, const Vector2D& corner1, const Vector2D& uv0,
                          const Vector2D& uv1, const Color& color, Texture* texture);
    virtual void DrawQuad(const Vector3D& corner0, const Vector3D& corner1, const Color& color,
                          Texture* texture, RasterMode mode);
    virtual void DrawFrame(const Vector2D& position, const Vector2D& size, const Color& color,
                           float lineWidth);
    virtual void DrawFrame(const Vector3D& corner0, const Vector3D& corner1, const Color& color,
                           Texture* texture, RasterMode mode);
    virtual void pushRasterMode(RasterMode mode);
    virtual void popRasterMode();
    virtual void setBlendMode(BlendMode mode);
    virtual void setColor(const Vector4D& color);
    virtual void setColor(const Color& color);
    virtual void pushShadowAttrib();
    virtual void popShadowAttrib();
    virtual void pushMatrix();
    virtual void popMatrix();
    virtual void rotate(float degrees, float x, float y, float z);
    virtual void scale(float x, float y, float z);
    virtual void DrawPoint(const Vector3D& point, float size, const Color& color);
    virtual void DrawCube(const Vector3D& position, const Vector3D& size, const Vector2D& repeat0,
                          const Vector2D& repeat1, const Color& color);
    virtual void DrawCube(const Vector3D& position, const Vector3D& size, const Vector3D& repeat,
                          const Color& color);
    virtual void DrawCubeCentered(const Vector3D& centre, float edge, const Color& color);
    virtual void DrawLine(const Vector3D& from, const Vector3D& to, const Color& color, float width);
    virtual void DrawLocator(const Vector3D& position, const Color& color, float lineWidth,
                             float halfLength);
    virtual void DrawCircle(const Vector3D& centre, float radius, const Color& color, RasterMode mode);
    virtual void DrawSphere(const Vector3D& centre, float radius, int segments, RasterMode mode);
    virtual void DrawScreenQuad(const Vector2D& corner0, const Vector2D& corner1, const Color& color);

    // Render states, selection, names, fog, buffer objects.
    virtual void setSmoothShading();
    virtual void setFlatShading();
    virtual void setLineSmooth(bool on);
    virtual void setPointSmooth(bool on);
    virtual void setColorMask(bool r, bool g, bool b, bool a);
    virtual void disableDepthBuffer();
    virtual void enableDepthBuffer();
    virtual void clearDepthBuffer();
    virtual void enableDepthTest();
    virtual void disableDepthTest();
    virtual void enableAlphaTest(float threshold);
    virtual void disableAlphaTest();
    virtual void enableCulling();
    virtual void disableCulling();
    virtual void setStencilIncr();
    virtual void setStencilDecr();
    virtual void setStencilReplace();
    virtual void setStencilWrap();
    virtual void setCullFaceFront();
    virtual void setCullFaceBack();
    virtual void setLineWidth(float width);
    virtual void beginSelection();
    virtual unsigned endSelection();
    virtual void setAuxMode(int mode);
    virtual void setPolygonOffset(float factor, float units);
    virtual void setPolygonSmooth(bool on);
    virtual void enablePolygonOffset();
    virtual void disablePolygonOffset();
    virtual void setPolygonCCW();
    virtual void setPolygonCW();
    virtual void pushName(int name);
    virtual void popName();
    virtual int shaderVersion();
    virtual int multitextureUnits();
    virtual bool enableFog(const Color& color, float density, float start, float end);
    virtual bool disableFog();
    virtual void hintNicest();
    virtual void setPointSize(float size);
    virtual void depthFuncAlways();
    virtual void depthFuncLess();
    virtual void enableColorMaterial();
    virtual void disableColorMaterial();
    virtual void enableScissor(int x, int y, int width, int height);
    virtual void disableScissor();
    virtual void enableNormalize();
    virtual void disableNormalize();
    virtual unsigned createBufferObject(unsigned target, int bytes, const void* data);
    virtual unsigned createVertexArrayBuffer(int bytes, const void* data);
    virtual unsigned createIndexArrayBuffer(int bytes, const void* data);
    virtual void enableNormalPointer(int stride, const void* pointer);
    virtual void disableNormalPointer();

protected:
    // Stores "GraphicsDevice::<operation> not overloaded\n" as the message and sends it
    // to the warning channel.
    void warnNotOverloaded(const char* operation);
    void warnNotOverloadedf(const char* format, int value);

    int selecting = 0;
    int auxMode = 0;
    BlendMode blendMode;
    int kind;
    Str name;
    Str message;
    int width;
    int height;
    int ready = 1;
    int multisample = 2;
    GraphicStats stats;
    GraphicPlatform platform;
    float pointSize = 1.0f;
    bool lightingEnabled = true;
};

} // namespace Vantorel
