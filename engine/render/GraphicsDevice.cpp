#include "GraphicsDevice.h"

#include "Log.h"
#include "Matrix4D.h"

namespace Vantorel {

namespace {
GraphicsDevice* currentDevice = nullptr;
} // namespace

GraphicsDevice::GraphicsDevice(int kind, const Str& name, int width, int height)
    : kind(kind), name(name), width(width), height(height) {
    // The platform record keeps the capability mask the engine's model code tests.
    platform.name = "Linux";
    platform.capabilities = 379;
    if (!currentDevice) {
        currentDevice = this;
        Log::infof("Setting current graphics to '%s'\n", name.c_str() ? name.c_str() : "");
    }
}

GraphicsDevice::~GraphicsDevice() {
    // Frame buffers, textures and model draws ask for the current device: never a freed one.
    if (currentDevice == this)
        currentDevice = nullptr;
}

GraphicsDevice* GraphicsDevice::current() {
    return currentDevice;
}

void GraphicsDevice::setCurrent(GraphicsDevice* device) {
    currentDevice = device;
}

const Str& GraphicsDevice::getError() const {
    return message;
}

int GraphicsDevice::capabilities() const {
    return platform.capabilities;
}

void GraphicsDevice::warnNotOverloaded(const char* operation) {
    message.format("GraphicsDevice::%s not overloaded\n", operation);
    Log::warning(message);
}

void GraphicsDevice::warnNotOverloadedf(const char* format, int value) {
    Str operation;
    operation.format(format, value);
    warnNotOverloaded(operation.c_str());
}

// Life, blending, objects, uploads, textures, shaders.
bool GraphicsDevice::initialize() { warnNotOverloaded("initialize()"); return true; }
void GraphicsDevice::enableBlend() { warnNotOverloaded("enableBlend()"); }
void GraphicsDevice::disableBlend() { warnNotOverloaded("disableBlend()"); }
void GraphicsDevice::enableBlendZero() { warnNotOverloaded("enableBlendZero()"); }
void GraphicsDevice::disableBlendZero() { warnNotOverloaded("disableBlendZero()"); }
void GraphicsDevice::enableBlendAdd() { warnNotOverloaded("enableBlendAdd()"); }
void GraphicsDevice::enableBlendAlpha() { warnNotOverloaded("enableBlendAlpha()"); }
void GraphicsDevice::disableBlendAlpha() { warnNotOverloaded("disableBlendAlpha()"); }
void GraphicsDevice::enable(FrameBuffer&) { warnNotOverloaded("enable(FrameBuffer)"); }
bool GraphicsDevice::enable(ShaderProgram&) { warnNotOverloaded("enable()"); return false; }
void GraphicsDevice::enable(Texture&, int) { warnNotOverloaded("enable (Texture)"); }
void GraphicsDevice::enable(Material&) { warnNotOverloaded("enable Material"); }
void GraphicsDevice::enable(Light&, int) { warnNotOverloaded("enable(Light)"); }
void GraphicsDevice::disable(FrameBuffer&) { warnNotOverloaded("disable(FrameBuffer)"); }
bool GraphicsDevice::disable(ShaderProgram&) { warnNotOverloaded("disable()"); return false; }
void GraphicsDevice::disable(Texture&, int) { warnNotOverloaded("disable (Texture)"); }
void GraphicsDevice::disable(Material&) { warnNotOverloaded("disable Material"); }
void GraphicsDevice::disable(Light&, int) { warnNotOverloaded("disable(Light)"); }
void GraphicsDevice::enableLighting() { warnNotOverloaded("enableLighting()"); }
void GraphicsDevice::disableLighting() { warnNotOverloaded("disableLighting()"); }
void GraphicsDevice::enableLight(int) { warnNotOverloaded("enableLight()"); }
void GraphicsDevice::disableLight(int) { warnNotOverloaded("disableLight()"); }
bool GraphicsDevice::upload(ShaderUniform&) { warnNotOverloaded("upload()"); return false; }
bool GraphicsDevice::upload(ShaderProgram&) { warnNotOverloaded("upload()"); return false; }
unsigned GraphicsDevice::upload(const void*, int, int, int, bool) { warnNotOverloaded("upload()"); return 0; }
void GraphicsDevice::upload(unsigned, const void*, int, int, int, bool) { warnNotOverloaded("upload()"); }
bool GraphicsDevice::upload(Texture&) {
    Log::warningf("GraphicsDevice::upload(Texture) not overloaded\n");
    return false;
}
void GraphicsDevice::clear(const Color&) { warnNotOverloaded("clear()"); }
void GraphicsDevice::clear(TextureData*) { warnNotOverloaded("clear Texture"); }
void GraphicsDevice::clear(Texture&) { warnNotOverloaded("clear ( Texture )"); }
void GraphicsDevice::disableTexture(int layer) { warnNotOverloadedf("disableTexture(layer = %d)", layer); }
void GraphicsDevice::disableTexture() { warnNotOverloaded("disableTexture()"); }
void GraphicsDevice::enableTexture(int layer) { warnNotOverloadedf("enableTexture(layer = %d)", layer); }
void GraphicsDevice::enableTexture() { warnNotOverloaded("enableTexture()"); }
unsigned GraphicsDevice::newTexture() { warnNotOverloaded("newTexture()"); return 0; }
void GraphicsDevice::deleteTexture(unsigned) { warnNotOverloaded("deleteTexture()"); }
void GraphicsDevice::bind2D(unsigned) { warnNotOverloaded("bind2D()"); }
bool GraphicsDevice::compile(Shader&) { warnNotOverloaded("compile()"); return false; }
int GraphicsDevice::getUniformLocation(ShaderProgram&, const Str&) { warnNotOverloaded("getUniformLocation()"); return 0; }
void GraphicsDevice::render(FrameBuffer&) { warnNotOverloaded("render(FrameBuffer)"); }

// Buffer objects, pipeline mapping, array draws.
void GraphicsDevice::deleteBufferPair(BufferPair&) {}
void GraphicsDevice::deleteBufferObject(unsigned) {}
void GraphicsDevice::deleteAttributeBuffer(VertexAttribute&) {}
void GraphicsDevice::deleteBuffer(FrameBuffer&) { warnNotOverloaded("deleteBuffer(FrameBuffer)"); }
void GraphicsDevice::genBufferPair(BufferPair&) {}
void GraphicsDevice::genBufferObject(unsigned&) {}
void GraphicsDevice::createAttributeBuffer(VertexAttribute&) {}
bool GraphicsDevice::createBuffer(FrameBuffer&) { warnNotOverloaded("createBuffer(FrameBuffer)"); return false; }
void GraphicsDevice::enableAttributeBuffer(VertexAttribute&) {}
void GraphicsDevice::disableAttributeBuffer() {}
void GraphicsDevice::bindElementBuffer(unsigned) {}
void GraphicsDevice::bindVertexBuffer(unsigned) {}
void GraphicsDevice::bindIndexBuffer(unsigned) {}
void GraphicsDevice::uploadVertexBuffer(int, const void*) {}
void GraphicsDevice::uploadIndexBuffer(int, const void*) {}
unsigned GraphicsDevice::nativePipeline(RasterPipeline) { warnNotOverloaded("nativePipeline()"); return 0; }
unsigned GraphicsDevice::deviceFormat(int) { warnNotOverloaded("deviceFormat()"); return 0; }
void GraphicsDevice::drawArrays(RasterPipeline, int) { warnNotOverloaded("drawArrays()"); }
void GraphicsDevice::drawArrays(RasterPipeline, int, int) { warnNotOverloaded("drawArrays()"); }
void GraphicsDevice::drawArray(RasterPipeline, const Array<Vector3D>&) { warnNotOverloaded("drawArray()"); }
void GraphicsDevice::drawIndexedUInt(RasterPipeline, int) {}
void GraphicsDevice::drawIndexedUShort(RasterPipeline, int) {}
void GraphicsDevice::drawIndexedUByte(RasterPipeline, int) {}
void GraphicsDevice::drawTrianglesUShort(int) {}
void GraphicsDevice::drawElements(RasterPipeline, const Array<unsigned>&) { warnNotOverloaded("drawElements()"); }
void GraphicsDevice::drawElements(RasterPipeline, const Array<unsigned short>&) { warnNotOverloaded("drawElements()"); }
void GraphicsDevice::drawElements(RasterPipeline, const Array<unsigned char>&) { warnNotOverloaded("drawElements()"); }
void GraphicsDevice::drawElements(RasterPipeline, const Array<int>&) { warnNotOverloaded("drawElements()"); }

// Immediate geometry, client arrays, stencil, clip planes, bounding box.
void GraphicsDevice::geometryBegin(RasterPipeline) { warnNotOverloaded("geometryBegin()"); }
void GraphicsDevice::geometryUV(int, const Vector2D&) { warnNotOverloaded("geometryUV(layer, uv)"); }
void GraphicsDevice::geometryUV(const Vector2D&) { warnNotOverloaded("geometryUV()"); }
void GraphicsDevice::geometryNormal(const Vector3D&) { warnNotOverloaded("geometryNormal()"); }
void GraphicsDevice::geometryVertex(const Vector3D&) { warnNotOverloaded("geometryVertex()"); }
void GraphicsDevice::geometryEnd() { warnNotOverloaded("geometryEnd()"); }
void GraphicsDevice::enableVertexPointer(int, const void*) { warnNotOverloaded("enableVertexPointer()"); }
void GraphicsDevice::disableVertexPointer() { warnNotOverloaded("disableVertexPointer()"); }
void GraphicsDevice::enableTexCoordPointer(int, int, const void*) { warnNotOverloaded("enableTexCoordPointer()"); }
void GraphicsDevice::disableTexCoordPointer(int) { warnNotOverloaded("disableTexCoordPointer()"); }
void GraphicsDevice::enableVertexArray(VertexAttribute&) { warnNotOverloaded("enableVertexArray()"); }
void GraphicsDevice::enableNormalArray(VertexAttribute&) { warnNotOverloaded("enableNormalArray()"); }
void GraphicsDevice::enableTextureArray(VertexAttribute&) { warnNotOverloaded("enableTextureArray()"); }
void GraphicsDevice::enableColorArray(VertexAttribute&) { warnNotOverloaded("enableColorArray()"); }
void GraphicsDevice::enableEdgeFlagArray(VertexAttribute&) { warnNotOverloaded("enableEdgeFlagArray()"); }
void GraphicsDevice::disableVertexArray() { warnNotOverloaded("disableVertexArray()"); }
void GraphicsDevice::disableNormalArray() { warnNotOverloaded("disableNormalArray()"); }
void GraphicsDevice::disableTextureArray(VertexAttribute&) { warnNotOverloaded("disableTextureArray()"); }
void GraphicsDevice::disableColorArray() { warnNotOverloaded("disableColorArray()"); }
void GraphicsDevice::disableEdgeFlagArray() { warnNotOverloaded("disableEdgeFlagArray()"); }
void GraphicsDevice::enableStencil() { warnNotOverloaded("enableStencil()"); }
void GraphicsDevice::disableStencil() { warnNotOverloaded("disableStencil()"); }
void GraphicsDevice::enableStencilTwoPass() { warnNotOverloaded("enableStencilTwoPass()"); }
void GraphicsDevice::disableStencilTwoPass() { warnNotOverloaded("disableStencilTwoPass()"); }
void GraphicsDevice::enableStencilSinglePass() { warnNotOverloaded("enableStencilSinglePass()"); }
void GraphicsDevice::disableStencilSinglePass() { warnNotOverloaded("disableStencilSinglePass()"); }
int GraphicsDevice::pushClipPlane(const Vector4D&) { warnNotOverloaded("pushClipPlane()"); return 0; }
void GraphicsDevice::popClipPlane() { warnNotOverloaded("popClipPlane()"); }
void GraphicsDevice::renderBBox(const Vector3D&, const Vector3D&) { warnNotOverloaded("renderBBox(Model)"); }

// Viewport, matrices, sizes, copies.
void GraphicsDevice::setViewport(int, int, int, int) { warnNotOverloaded("setViewport()"); }
void GraphicsDevice::loadIdentity() { warnNotOverloaded("loadIdentity"); }
void GraphicsDevice::loadMatrix(const Matrix4D&) { warnNotOverloaded("loadMatrix"); }
void GraphicsDevice::multMatrix(const float*) { warnNotOverloaded("multMatrix"); }
void GraphicsDevice::multMatrix(const Matrix4D&) { warnNotOverloaded("multMatrix"); }
void GraphicsDevice::multPerspective(float, float, float, float) { warnNotOverloaded("multPerspective()"); }
void GraphicsDevice::multOrtho() { warnNotOverloaded("multOrtho()"); }
void GraphicsDevice::ortho(double, double, double, double, double, double) { warnNotOverloaded("ortho()"); }
void GraphicsDevice::multPickMatrix(float, float, float, float) { warnNotOverloaded("multPickMatrix"); }
void GraphicsDevice::translate(float, float, float) { warnNotOverloaded("translate"); }
void GraphicsDevice::translate(const Vector3D&) { warnNotOverloaded("translate"); }
void GraphicsDevice::getMatrixStack(int, Matrix4D&) { warnNotOverloaded("getMatrixStack()"); }
void GraphicsDevice::setMatrixStack(int, const Matrix4D&) { warnNotOverloaded("setMatrixStack()"); }
void GraphicsDevice::pushMatrixStack(int) { warnNotOverloaded("pushMatrixStack()"); }
void GraphicsDevice::popMatrixStack(int) { warnNotOverloaded("popMatrixStack()"); }
void GraphicsDevice::setMatrix(const Matrix4D&) { warnNotOverloaded("setMatrix()"); }
void GraphicsDevice::setCurrentMatrix(int) { warnNotOverloaded("setCurrentMatrix()"); }
void GraphicsDevice::RotateMatrix(Matrix4D&, const Vector4D&) { warnNotOverloaded("RotateMatrix()"); }
void GraphicsDevice::RotateMatrix(Matrix4D&, const Vector3D&) { warnNotOverloaded("RotateMatrix()"); }
void GraphicsDevice::ScaleMatrix(Matrix4D&, const Vector3D&) { warnNotOverloaded("ScaleMatrix()"); }
void GraphicsDevice::SetMatrix(Matrix4D&, const Vector3D&, const Quaternion&, const Vector3D&) { warnNotOverloaded("SetMatrix()"); }
GDFace* GraphicsDevice::createGDFace() {
    Log::warningf("GraphicsDevice::createGDFace() not overloaded\n");
    return nullptr;
}
void GraphicsDevice::setSize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    setViewport(0, 0, newWidth, newHeight);
}
void GraphicsDevice::printStates() { warnNotOverloaded("printStates()"); }
int GraphicsDevice::getWidth() { return width; }
int GraphicsDevice::getHeight() { return height; }
void GraphicsDevice::clearStencilBuffer() {}
bool GraphicsDevice::isReady() { return ready != 0; }
Texture* GraphicsDevice::copyPixels(int, int, int, int, int) { return nullptr; }
Texture* GraphicsDevice::copyPixels(int, int, int, int) { return nullptr; }

// 2D camera, raster modes, colours, matrix shortcuts, primitives.
void GraphicsDevice::CameraView2D(float, float, float) { warnNotOverloaded("CameraView2D(float zoom, float panX, float panY)"); }
void GraphicsDevice::CameraView2D() { warnNotOverloaded("CameraView2D()"); }
void GraphicsDevice::DrawQuad(const Vector2D&, const Vector2D&, const Vector2D&, const Vector2D&, const Color&, Texture*) { warnNotOverloaded("DrawQuad()"); }
void GraphicsDevice::DrawQuad(const Vector3D&, const Vector3D&, const Color&, Texture*, RasterMode) { warnNotOverloaded("DrawQuad()"); }
void GraphicsDevice::DrawFrame(const Vector2D&, const Vector2D&, const Color&, float) { warnNotOverloaded("DrawFrame()"); }
void GraphicsDevice::DrawFrame(const Vector3D&, const Vector3D&, const Color&, Texture*, RasterMode) { warnNotOverloaded("DrawFrame()"); }
void GraphicsDevice::pushRasterMode(RasterMode) { warnNotOverloaded("pushRasterMode()"); }
void GraphicsDevice::popRasterMode() { warnNotOverloaded("popRasterMode()"); }
void GraphicsDevice::setBlendMode(BlendMode) { warnNotOverloaded("setBlendMode()"); }
void GraphicsDevice::setColor(const Vector4D&) { warnNotOverloaded("setColor(Vector4D &)"); }
void GraphicsDevice::setColor(const Color&) { warnNotOverloaded("setColor(Color &)"); }
void GraphicsDevice::pushShadowAttrib() { warnNotOverloaded("pushShadowAttrib()"); }
void GraphicsDevice::popShadowAttrib() { warnNotOverloaded("popShadowAttrib()"); }
void GraphicsDevice::pushMatrix() { warnNotOverloaded("pushMatrix()"); }
void GraphicsDevice::popMatrix() { warnNotOverloaded("popMatrix()"); }
void GraphicsDevice::rotate(float, float, float, float) { warnNotOverloaded("rotate()"); }
void GraphicsDevice::scale(float, float, float) { warnNotOverloaded("scale()"); }
void GraphicsDevice::DrawPoint(const Vector3D&, float, const Color&) { warnNotOverloaded("DrawPoint()"); }
void GraphicsDevice::DrawCube(const Vector3D&, const Vector3D&, const Vector2D&, const Vector2D&, const Color&) { warnNotOverloaded("DrawCube()"); }
void GraphicsDevice::DrawCube(const Vector3D&, const Vector3D&, const Vector3D&, const Color&) { warnNotOverloaded("DrawCube()"); }
void GraphicsDevice::DrawCubeCentered(const Vector3D&, float, const Color&) {}
void GraphicsDevice::DrawLine(const Vector3D&, const Vector3D&, const Color&, float) { warnNotOverloaded("DrawLine()"); }
void GraphicsDevice::DrawLocator(const Vector3D&, const Color&, float, float) { warnNotOverloaded("DrawLocator()"); }
void GraphicsDevice::DrawCircle(const Vector3D&, float, const Color&, RasterMode) { warnNotOverloaded("DrawCircle()"); }
void GraphicsDevice::DrawSphere(const Vector3D&, float, int, RasterMode) { warnNotOverloaded("DrawSphere()"); }
void GraphicsDevice::DrawScreenQuad(const Vector2D&, const Vector2D&, const Color&) { warnNotOverloaded("DrawScreenQuad()"); }

// Render states, selection, names, fog, buffer objects.
void GraphicsDevice::setSmoothShading() { warnNotOverloaded("setSmoothShading()"); }
void GraphicsDevice::setFlatShading() { warnNotOverloaded("setFlatShading()"); }
void GraphicsDevice::setLineSmooth(bool) { warnNotOverloaded("setLineSmooth()"); }
void GraphicsDevice::setPointSmooth(bool) { warnNotOverloaded("setPointSmooth()"); }
void GraphicsDevice::setColorMask(bool, bool, bool, bool) { warnNotOverloaded("setColorMask()"); }
void GraphicsDevice::disableDepthBuffer() { warnNotOverloaded("disableDepthBuffer()"); }
void GraphicsDevice::enableDepthBuffer() { warnNotOverloaded("enableDepthBuffer()"); }
void GraphicsDevice::clearDepthBuffer() { warnNotOverloaded("clearDepthBuffer()"); }
void GraphicsDevice::enableDepthTest() { warnNotOverloaded("enableDepthTest()"); }
void GraphicsDevice::disableDepthTest() { warnNotOverloaded("disableDepthTest()"); }
void GraphicsDevice::enableAlphaTest(float) { warnNotOverloaded("enableAlphaTest()"); }
void GraphicsDevice::disableAlphaTest() { warnNotOverloaded("disableAlphaTest()"); }
void GraphicsDevice::enableCulling() { warnNotOverloaded("enableCulling()"); }
void GraphicsDevice::disableCulling() { warnNotOverloaded("disableCulling()"); }
void GraphicsDevice::setStencilIncr() { warnNotOverloaded("setStencilIncr()"); }
void GraphicsDevice::setStencilDecr() { warnNotOverloaded("setStencilDecr()"); }
void GraphicsDevice::setStencilReplace() { warnNotOverloaded("setStencilReplace()"); }
// The text is the one of disableBlend, as callers and logs have always seen it.
void GraphicsDevice::setStencilWrap() { warnNotOverloaded("disableBlend()"); }
void GraphicsDevice::setCullFaceFront() { warnNotOverloaded("setCullFaceFront()"); }
void GraphicsDevice::setCullFaceBack() { warnNotOverloaded("setCullFaceBack()"); }
void GraphicsDevice::setLineWidth(float) { warnNotOverloaded("setLineWidth()"); }
void GraphicsDevice::beginSelection() { warnNotOverloaded("beginSelection()"); }
unsigned GraphicsDevice::endSelection() { warnNotOverloaded("endSelection()"); return 0; }
void GraphicsDevice::setAuxMode(int mode) { auxMode = mode; }
void GraphicsDevice::setPolygonOffset(float, float) { warnNotOverloaded("setPolygonOffset()"); }
void GraphicsDevice::setPolygonSmooth(bool) { warnNotOverloaded("setPolygonSmooth()"); }
void GraphicsDevice::enablePolygonOffset() { warnNotOverloaded("enablePolygonOffset()"); }
void GraphicsDevice::disablePolygonOffset() { warnNotOverloaded("disablePolygonOffset()"); }
void GraphicsDevice::setPolygonCCW() { warnNotOverloaded("setPolygonCCW()"); }
void GraphicsDevice::setPolygonCW() { warnNotOverloaded("setPolygonCW()"); }
void GraphicsDevice::pushName(int) { warnNotOverloaded("pushName()"); }
void GraphicsDevice::popName() { warnNotOverloaded("popName()"); }
int GraphicsDevice::shaderVersion() { warnNotOverloaded("shaderVersion()"); return 0; }
int GraphicsDevice::multitextureUnits() { warnNotOverloaded("multitextureUnits()"); return 0; }
bool GraphicsDevice::enableFog(const Color&, float, float, float) { warnNotOverloaded("enableFog()"); return true; }
bool GraphicsDevice::disableFog() { warnNotOverloaded("disableFog()"); return true; }
void GraphicsDevice::hintNicest() { warnNotOverloaded("hintNicest()"); }
void GraphicsDevice::setPointSize(float size) { pointSize = size; }
void GraphicsDevice::depthFuncAlways() { warnNotOverloaded("depthFuncAlways()"); }
void GraphicsDevice::depthFuncLess() { warnNotOverloaded("depthFuncLess()"); }
void GraphicsDevice::enableColorMaterial() { warnNotOverloaded("enableColorMaterial()"); }
void GraphicsDevice::disableColorMaterial() { warnNotOverloaded("disableColorMaterial()"); }
void GraphicsDevice::enableScissor(int, int, int, int) {}
void GraphicsDevice::disableScissor() {}
void GraphicsDevice::enableNormalize() {}
void GraphicsDevice::disableNormalize() {}
unsigned GraphicsDevice::createBufferObject(unsigned, int, const void*) { return 0; }
unsigned GraphicsDevice::createVertexArrayBuffer(int, const void*) { return 0; }
unsigned GraphicsDevice::createIndexArrayBuffer(int, const void*) { return 0; }
void GraphicsDevice::enableNormalPointer(int, const void*) {}
void GraphicsDevice::disableNormalPointer() {}

} // namespace Vantorel
