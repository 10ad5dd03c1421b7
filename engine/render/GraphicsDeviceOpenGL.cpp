/*
 * Turns the engine's drawing interface into fixed-function OpenGL calls, so most of the state
 * lives in the GL context, while the device keeps values such as the blend mode, the lighting
 * switch, the draw statistics and the clip plane count. Creation comes first: it tests for a
 * current context, and the constructor then loads the entry points that the multitexture paths
 * check for null. drawArrays and drawElements pass through countPrimitives before they reach GL;
 * drawArray and the geometry calls leave the statistics alone. Push and pop calls use GL's own
 * stacks, so they must nest.
 */
#include "GraphicsDeviceOpenGL.h"

#include "GLEntryPoints.h"
#include "Light.h"
#include "Log.h"
#include "Material.h"
#include "Matrix4D.h"
#include "OpenGLInfo.h"
#include "VertexAttribute.h"

#include <GL/glu.h>

#include <cmath>
#include <cstring>

namespace Vantorel {

bool GraphicsDeviceOpenGL::mipmapEnabled = true;

namespace {

// Matrix modes and read-back names by stack code 0 to 3.
const GLenum matrixModes[4] = {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION, GL_COLOR};
// Runs parallel to matrixModes, so one code serves both tables: code 2 selects GL_PROJECTION for
// writing and GL_PROJECTION_MATRIX for reading. A reordering must touch both.
const GLenum matrixReads[4] = {GL_MODELVIEW_MATRIX, GL_TEXTURE_MATRIX, GL_PROJECTION_MATRIX, GL_COLOR_MATRIX};
// Indexed by the RasterPipeline code, so there must be an entry for each code that valid()
// accepts. Code 5 gives GL_TRIANGLES and code 10 GL_POLYGON, while codes 0 and 1 both give
// GL_POINTS.
const GLenum primitives[11] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_LINE_LOOP, GL_TRIANGLES,
                               GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS, GL_QUAD_STRIP, GL_POLYGON};

bool validStack(int stack) {
    return stack >= 0 && stack < 4;
}

// The colour matrix belongs to the imaging subset, which drivers without ARB_imaging
// (Mesa among them) refuse with GL_INVALID_ENUM; nothing may be left in the error queue.
bool imagingOffered() {
    // -1 means not asked yet. The first answer is kept for the rest of the process, so the first
    // call needs a current context: a null extension string is stored as 0 too.
    static int offered = -1;
    if (offered < 0) {
        const GLubyte* text = glGetString(GL_EXTENSIONS);
        offered = text && std::strstr(reinterpret_cast<const char*>(text), "GL_ARB_imaging") ? 1 : 0;
    }
    return offered == 1;
}

// Selects the unit that the next texture coordinate array call acts on. Without the entry point
// the layer is ignored and that call acts on the one unit there is.
void clientTexture(int layer) {
    if (gl::clientActiveTextureARB)
        gl::clientActiveTextureARB(GL_TEXTURE0 + GLenum(layer));
}

} // namespace

GraphicsDeviceOpenGL* createGraphicsDeviceOpenGL(int width, int height) {
    // glGetString returns null when no context is current, which makes it the test here. It must
    // come before the constructor, whose first steps already talk to OpenGL.
    if (!glGetString(GL_VERSION)) {
        Log::errorf("createGraphicsDeviceOpenGL : no OpenGL context is current\n");
        return nullptr;
    }
    GraphicsDeviceOpenGL* device = new GraphicsDeviceOpenGL(width, height);
    GraphicsDevice::setCurrent(device);
    return device;
}

GraphicsDeviceOpenGL::GraphicsDeviceOpenGL(int width, int height) : GraphicsDevice(1, "GD-OGL", width, height) {
    OpenGLInfo info;
    info.print();
    // The entry points are looked up from the information just gathered, and before any method
    // that tests a gl:: pointer can run.
    gl::loadEntryPoints(info);
    // The size of 1024 entries is repeated in beginSelection, which hands it to OpenGL, and in the
    // bounds of endSelection. All of them must change together.
    selectBuffer = new unsigned[1024];
    std::memset(selectBuffer, 0x01, 1024 * sizeof(unsigned));
    // Scaling in the model-view matrix also changes the length of normals, and with it the
    // brightness of lit surfaces. GL brings them back to unit length while this is on.
    glEnable(GL_NORMALIZE);
    glEnable(GL_RESCALE_NORMAL);
}

GraphicsDeviceOpenGL::~GraphicsDeviceOpenGL() {
    delete[] selectBuffer;
}

bool GraphicsDeviceOpenGL::initialize() {
    OpenGLInfo info;
    info.print();
    clear(Color(0, 0, 0, 1));
    glViewport(0, 0, width, height);
    glEnable(GL_MULTISAMPLE);
    glEnable(GL_MULTISAMPLE);
    if (multisample)
        glEnable(GL_MULTISAMPLE);
    Log::infof("Graphics Device OpenGL initialize @ multisample %d\n", multisample);
    return true;
}

// Each blend method stores in blendMode the code by which setBlendMode selects it, here 2, so the
// field and the switch must keep the same numbering.
void GraphicsDeviceOpenGL::enableBlend() {
    blendMode = 2;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GraphicsDeviceOpenGL::disableBlend() {
    blendMode = 1;
    glDisable(GL_BLEND);
}

void GraphicsDeviceOpenGL::disableBlendAlpha() {
    disableBlend();
}

void GraphicsDeviceOpenGL::enableBlendZero() {
    blendMode = 4;
    glEnable(GL_BLEND);
    // Darkens the target by the source colour: a source of 0.25 over 0.8 leaves 0.8 * (1 - 0.25) =
    // 0.6. Black leaves the target as it was and white turns it black.
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
}

void GraphicsDeviceOpenGL::disableBlendZero() {
    blendMode = 1;
    // Puts the ordinary alpha function back as well, so that a later bare glEnable(GL_BLEND) does
    // not pick up the darkening one. disableBlend leaves the function as it stands.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}

void GraphicsDeviceOpenGL::enableBlendAdd() {
    blendMode = 3;
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
}

void GraphicsDeviceOpenGL::enableBlendAlpha() {
    blendMode = 5;
    glEnable(GL_BLEND);
    // Expects colours already multiplied by their alpha. Half-transparent red is (0.5, 0, 0, 0.5),
    // and over white it gives (1, 0.5, 0.5).
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void GraphicsDeviceOpenGL::setBlendMode(BlendMode mode) {
    switch (mode.code) {
    case 1: disableBlend(); break;
    case 2: enableBlend(); break;
    case 3: enableBlendAdd(); break;
    case 4: enableBlendZero(); break;
    case 5: enableBlendAlpha(); break;
    // An unknown code changes neither the GL state nor blendMode.
    default: break;
    }
}

// A material is lit only if it asks for it and the device-wide switch is on. Otherwise GL_LIGHTING
// goes off, which also undoes what an earlier lit material left behind.
void GraphicsDeviceOpenGL::enable(Material& material) {
    if (material.isLighted() && lightingEnabled) {
        // Chooses the parameter that follows the current colour while GL_COLOR_MATERIAL is
        // enabled. enableColorArray chooses ambient and diffuse instead, so whichever of the two
        // ran last decides.
        glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
        glEnable(GL_LIGHTING);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material.ambient().data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material.diffuse().data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, material.specular().data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, material.emission().data());
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, material.shininess());
    } else {
        glDisable(GL_LIGHTING);
    }
    // With lighting off, GL takes the surface colour from the current colour and ignores the
    // material parameters, so the diffuse colour has to be sent this way too.
    glColor4fv(material.diffuse().data());
    stats.materialEnables += 1;
}

void GraphicsDeviceOpenGL::disable(Material& material) {
    if (material.isLighted())
        glDisable(GL_LIGHTING);
}

void GraphicsDeviceOpenGL::enable(Light& light, int index) {
    if (!lightingEnabled)
        return;
    const GLenum id = GL_LIGHT0 + GLenum(index);
    glEnable(GL_LIGHTING);
    glEnable(id);
    // GL transforms the position by the model-view matrix in force at this call. The view matrix
    // must therefore be loaded first, and a light has to be enabled again after the camera moves.
    glLightfv(id, GL_POSITION, light.position.data());
    glLightfv(id, GL_AMBIENT, light.ambient.data());
    glLightfv(id, GL_DIFFUSE, light.diffuse.data());
    glLightfv(id, GL_SPECULAR, light.specular.data());
}

// Does not look at lightingEnabled, so a light switched on earlier can still be switched off after
// disableLighting.
void GraphicsDeviceOpenGL::disable(Light&, int index) {
    glDisable(GL_LIGHT0 + GLenum(index));
}

void GraphicsDeviceOpenGL::enableLighting() {
    lightingEnabled = true;
    glEnable(GL_LIGHTING);
}

void GraphicsDeviceOpenGL::disableLighting() {
    lightingEnabled = false;
    glDisable(GL_LIGHTING);
}

void GraphicsDeviceOpenGL::enableLight(int index) { glEnable(GL_LIGHT0 + GLenum(index)); }
void GraphicsDeviceOpenGL::disableLight(int index) { glDisable(GL_LIGHT0 + GLenum(index)); }

void GraphicsDeviceOpenGL::clear(const Color& color) {
    // glClear reads the clear colour from the context, so it must be set first, and it stays set
    // afterwards. The scissor box and the write masks limit what glClear reaches.
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(0x4700);
}

unsigned GraphicsDeviceOpenGL::nativePipeline(RasterPipeline pipeline) {
    if (pipeline.valid())
        return primitives[pipeline.code];
    Log::warningf("GraphicsDeviceOpenGL::devicePipeline : unkown RasterPipeline mode %d\n", pipeline.code);
    return GL_POINTS;
}

// The quiet counterpart of nativePipeline, for callers that have already logged a bad code through
// countPrimitives. The fallback differs by caller: points for arrays, a triangle strip for
// indices.
unsigned GraphicsDeviceOpenGL::primitiveOr(RasterPipeline pipeline, unsigned fallback) const {
    return pipeline.valid() ? primitives[pipeline.code] : fallback;
}

unsigned GraphicsDeviceOpenGL::deviceFormat(int dataType) {
    // Indexed by the engine's data type code. Code 5 has no OpenGL type; its 0 only holds the
    // place, and the test below turns that code away with an error.
    static const GLenum formats[9] = {GL_SHORT, GL_INT,           GL_FLOAT,          GL_DOUBLE,      GL_UNSIGNED_BYTE,
                                      0,        GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};
    if (dataType >= 0 && dataType <= 8 && dataType != 5)
        return formats[dataType];
    Log::errorf("GDOGL::deviceFormat : unkown format %d \n", dataType);
    return 0;
}

// Adds to the statistics without drawing. Separate primitives divide, dropping an incomplete last
// one: code 5 with 12 indices adds 4 triangles and 4 polygons. Joined ones reuse earlier vertices:
// code 6 with 6 vertices adds 6 - 2 = 4, and code 3 with 6 vertices adds 5 lines. On an unknown
// code nothing is added.
bool GraphicsDeviceOpenGL::countPrimitives(RasterPipeline pipeline, int n) {
    const std::uint32_t count = std::uint32_t(n);
    switch (pipeline.code) {
    case 1: stats.points += count; break;
    case 2: stats.lines += count / 2; break;
    case 3: stats.lines += count - 1; break;
    case 4: stats.lines += count; break;
    case 5: stats.triangles += count / 3; stats.polygons += count / 3; break;
    case 6: stats.triangles += count - 2; stats.polygons += count - 2; break;
    case 7: stats.triangles += count - 1; stats.polygons += count - 1; break;
    case 8: stats.quads += count / 4; stats.polygons += count / 4; break;
    case 9: stats.quads += count - 2; stats.polygons += count - 2; break;
    case 10: stats.polygons += 1; break;
    default: return false;
    }
    return true;
}

void GraphicsDeviceOpenGL::drawArrays(RasterPipeline pipeline, int count) {
    drawArrays(pipeline, 0, count);
}

void GraphicsDeviceOpenGL::drawArrays(RasterPipeline pipeline, int first, int count) {
    // A bad code is reported but does not stop the draw: the vertices are still counted and go out
    // as points.
    if (!countPrimitives(pipeline, count))
        Log::errorf("GraphicsDeviceOpenGL::drawArrays undefined pipeline %d\n", pipeline.code);
    stats.arrayDraws += 1;
    stats.vertices += std::uint32_t(count);
    glDrawArrays(primitiveOr(pipeline, GL_POINTS), first, count);
}

// Draws the array's elements, not its allocated capacity: the slots past the count hold
// no vertices.
void GraphicsDeviceOpenGL::drawArray(RasterPipeline pipeline, const Array<Vector3D>& vertices) {
    // Texturing is not switched back on afterwards, so a textured draw that follows must enable it
    // itself. The draw does not enter the statistics.
    glDisable(GL_TEXTURE_2D);
    glPointSize(pointSize);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices.getData());
    glDrawArrays(nativePipeline(pipeline), 0, vertices.getNumElements());
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Shared body of the four drawElements overloads. The type must describe T, since GL steps through
// the raw data by it. The vertices total grows by the number of indices, so a vertex used by three
// triangles counts three times.
template <class T>
void GraphicsDeviceOpenGL::drawIndexArray(RasterPipeline pipeline, const Array<T>& indices, unsigned type,
                                          bool bufferDraw) {
    const int count = indices.getNumElements();
    if (!countPrimitives(pipeline, count))
        Log::errorf("GraphicsDeviceOpenGL::pushElements undefined pipeline %d\n", pipeline.code);
    if (bufferDraw)
        stats.bufferElementDraws += 1;
    else
        stats.arrayDraws += 1;
    stats.vertices += std::uint32_t(count);
    glDrawElements(primitiveOr(pipeline, GL_TRIANGLE_STRIP), count, type, indices.getData());
}

void GraphicsDeviceOpenGL::drawElements(RasterPipeline pipeline, const Array<unsigned>& indices) {
    drawIndexArray(pipeline, indices, GL_UNSIGNED_INT, false);
}

void GraphicsDeviceOpenGL::drawElements(RasterPipeline pipeline, const Array<unsigned short>& indices) {
    drawIndexArray(pipeline, indices, GL_UNSIGNED_SHORT, false);
}

void GraphicsDeviceOpenGL::drawElements(RasterPipeline pipeline, const Array<unsigned char>& indices) {
    drawIndexArray(pipeline, indices, GL_UNSIGNED_BYTE, false);
}

void GraphicsDeviceOpenGL::drawElements(RasterPipeline pipeline, const Array<int>& indices) {
    // OpenGL has no signed index type. An int has the width of GL_UNSIGNED_INT and the same bits
    // for values from zero up, so the data can be passed as it is.
    drawIndexArray(pipeline, indices, GL_UNSIGNED_INT, true);
}

void GraphicsDeviceOpenGL::geometryBegin(RasterPipeline pipeline) { glBegin(nativePipeline(pipeline)); }

void GraphicsDeviceOpenGL::geometryUV(int layer, const Vector2D& uv) {
    if (gl::multiTexCoord2fARB)
        gl::multiTexCoord2fARB(GL_TEXTURE0 + GLenum(layer), uv.x, uv.y);
    else if (layer == 0)
        glTexCoord2f(uv.x, uv.y);
}

// The address of x is read as a packed float array, as in the two methods below, so the vector
// types must keep their components as adjacent floats in x, y, z order.
void GraphicsDeviceOpenGL::geometryUV(const Vector2D& uv) { glTexCoord2fv(&uv.x); }
void GraphicsDeviceOpenGL::geometryNormal(const Vector3D& normal) { glNormal3fv(&normal.x); }
void GraphicsDeviceOpenGL::geometryVertex(const Vector3D& vertex) { glVertex3fv(&vertex.x); }
void GraphicsDeviceOpenGL::geometryEnd() { glEnd(); }

void GraphicsDeviceOpenGL::enableVertexPointer(int stride, const void* pointer) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, pointer);
}

void GraphicsDeviceOpenGL::disableVertexPointer() { glDisableClientState(GL_VERTEX_ARRAY); }
void GraphicsDeviceOpenGL::disableVertexArray() { glDisableClientState(GL_VERTEX_ARRAY); }

// The unit must be selected before the other two calls, because both the pointer and the enable
// flag belong to the client unit selected at that moment. The layer stays selected afterwards.
void GraphicsDeviceOpenGL::enableTexCoordPointer(int layer, int stride, const void* pointer) {
    clientTexture(layer);
    glTexCoordPointer(2, GL_FLOAT, stride, pointer);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void GraphicsDeviceOpenGL::disableTexCoordPointer(int layer) {
    clientTexture(layer);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void GraphicsDeviceOpenGL::enableVertexArray(VertexAttribute& a) {
    glVertexPointer(a.components, GLenum(a.deviceFormat), a.stride, a.data);
    glEnableClientState(GL_VERTEX_ARRAY);
}

void GraphicsDeviceOpenGL::enableNormalArray(VertexAttribute& a) {
    glNormalPointer(GLenum(a.deviceFormat), a.stride, a.data);
    glEnableClientState(GL_NORMAL_ARRAY);
}

void GraphicsDeviceOpenGL::enableTextureArray(VertexAttribute& a) {
    clientTexture(a.layer);
    glTexCoordPointer(a.components, GLenum(a.deviceFormat), a.stride, a.data);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void GraphicsDeviceOpenGL::enableColorArray(VertexAttribute& a) {
    // Under lighting GL ignores vertex colours unless colour material is on. This makes them stand
    // in for ambient and diffuse; disableColorArray switches off only the array, not this.
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    // The type is fixed, whatever deviceFormat says, so the colour data must be unsigned bytes,
    // with 255 meaning full intensity.
    glColorPointer(a.components, GL_UNSIGNED_BYTE, a.stride, a.data);
    glEnableClientState(GL_COLOR_ARRAY);
}

void GraphicsDeviceOpenGL::enableEdgeFlagArray(VertexAttribute& a) {
    glEdgeFlagPointer(a.stride, a.data);
    glEnableClientState(GL_EDGE_FLAG_ARRAY);
}

void GraphicsDeviceOpenGL::disableNormalArray() { glDisableClientState(GL_NORMAL_ARRAY); }
void GraphicsDeviceOpenGL::disableColorArray() { glDisableClientState(GL_COLOR_ARRAY); }
void GraphicsDeviceOpenGL::disableEdgeFlagArray() { glDisableClientState(GL_EDGE_FLAG_ARRAY); }

void GraphicsDeviceOpenGL::disableTextureArray(VertexAttribute& a) {
    clientTexture(a.layer);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Returns to unit 0, so that later texture coordinate calls that name no layer act on the
    // first unit.
    clientTexture(0);
}

void GraphicsDeviceOpenGL::enableStencil() { glEnable(GL_STENCIL_TEST); }
void GraphicsDeviceOpenGL::disableStencil() { glDisable(GL_STENCIL_TEST); }

// The count doubles as the next free plane number: with two planes active the new one is number 2
// and the count becomes 3. GL keeps points where x*px + y*py + z*pz + w is at least 0, so (0, 1,
// 0, -2) keeps y >= 2. The equation is taken in the model-view space current at this call.
int GraphicsDeviceOpenGL::pushClipPlane(const Vector4D& plane) {
    const int index = clipPlaneCount;
    const GLdouble equation[4] = {plane.x, plane.y, plane.z, plane.w};
    glEnable(GL_CLIP_PLANE0 + GLenum(index));
    glClipPlane(GL_CLIP_PLANE0 + GLenum(index), equation);
    clipPlaneCount += 1;
    return index;
}

void GraphicsDeviceOpenGL::popClipPlane() {
    // Counting down first yields the number of the plane pushed last: 3 becomes 2, and plane 2
    // goes off. A pop with nothing pushed is logged and the count returns to 0, so the next push
    // starts at plane 0 again.
    clipPlaneCount -= 1;
    if (clipPlaneCount < 0) {
        Log::errorf("popClipPlane cannot be negative push / pop sync error for clip planes\n");
        clipPlaneCount = 0;
    }
    glDisable(GL_CLIP_PLANE0 + GLenum(clipPlaneCount));
}

void GraphicsDeviceOpenGL::setViewport(int x, int y, int w, int h) { glViewport(x, y, w, h); }
void GraphicsDeviceOpenGL::loadIdentity() { glLoadIdentity(); }
void GraphicsDeviceOpenGL::loadMatrix(const Matrix4D& matrix) { glLoadMatrixf(matrix.m); }
void GraphicsDeviceOpenGL::setMatrix(const Matrix4D& matrix) { glLoadMatrixf(matrix.m); }
void GraphicsDeviceOpenGL::multMatrix(const float* matrix) { glMultMatrixf(matrix); }
void GraphicsDeviceOpenGL::multMatrix(const Matrix4D& matrix) { glMultMatrixf(matrix.m); }

// Builds the usual perspective matrix in column-major order and multiplies it onto the current
// one. With fovY 90, aspect 2, near 1 and far 3, cot is 1, so m[0] = 0.5, m[5] = 1, m[10] = -2 and
// m[14] = -3. A point at z = -1 then lands at depth -1, and one at z = -3 at depth 3 / 3 = 1.
void GraphicsDeviceOpenGL::multPerspective(float fovY, float aspect, float nearPlane, float farPlane) {
    const double half = fovY * 0.5 * 3.1415927 / 180.0;
    const double s = std::sin(half);
    const double c = std::cos(half);
    const double dz = double(farPlane) - nearPlane;
    // These values would divide by zero. The current matrix is left unchanged and nothing is
    // logged.
    if (dz == 0.0 || s == 0.0 || aspect == 0.0f)
        return;
    const double cot = c / s;
    GLdouble m[16] = {0};
    m[0] = cot / aspect;
    m[5] = cot;
    m[10] = -(double(nearPlane) + farPlane) / dz;
    m[11] = -1.0;
    m[14] = -2.0 * nearPlane * farPlane / dz;
    glMultMatrixd(m);
}

void GraphicsDeviceOpenGL::multOrtho() { glOrtho(0, width, 0, height, -2048, 2048); }

void GraphicsDeviceOpenGL::ortho(double l, double r, double b, double t, double n, double f) {
    glOrtho(l, r, b, t, n, f);
}

void GraphicsDeviceOpenGL::multPickMatrix(float x, float y, float w, float h) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    pickMatrix(x, y + 1, w, h, viewport);
}

void GraphicsDeviceOpenGL::pickMatrix(float x, float y, float w, float h, const int vp[4]) {
    if (w <= 0 || h <= 0)
        return;
    // Moves the picked region to the centre and enlarges it to fill the view. In a viewport 800
    // wide at 0, with x = 200 and w = 10, the shift is (800 - 400) / 10 = 40 and the scale 80. The
    // picked point sits at -0.5, and -0.5 * 80 + 40 = 0.
    glTranslatef((vp[2] - 2 * (x - vp[0])) / w, (vp[3] - 2 * (y - vp[1])) / h, 0);
    glScalef(vp[2] / w, vp[3] / h, 1);
}

void GraphicsDeviceOpenGL::translate(float x, float y, float z) { glTranslatef(x, y, z); }
void GraphicsDeviceOpenGL::translate(const Vector3D& v) { glTranslatef(v.x, v.y, v.z); }

void GraphicsDeviceOpenGL::getMatrixStack(int stack, Matrix4D& out) {
    // On a bad code, or a colour stack the driver lacks, out keeps its old contents, so callers
    // should give it a defined value beforehand.
    if (!validStack(stack) || (stack == ColorStack && !imagingOffered()))
        return;
    glGetFloatv(matrixReads[stack], out.m);
}

namespace {

// Runs one matrix operation on the stack of the code given, keeping the current matrix mode.
// The colour stack is a logged no-op where the driver lacks the imaging subset.
template <class Operation> void onMatrixStack(int stack, Operation operation) {
    if (stack == GraphicsDevice::ColorStack && !imagingOffered()) {
        Log::debugf("GD OGL colour matrix not supported by the driver\n");
        return;
    }
    // The matrix mode is part of the transform attributes, so the pop below restores it. The
    // operation has to run between the two, which is also why the callers' lambdas can capture by
    // reference.
    glPushAttrib(GL_TRANSFORM_BIT);
    // A code outside 0 to 3 leaves the mode alone, and the operation then acts on whichever stack
    // is current. setCurrentMatrix rejects such a code instead.
    if (validStack(stack))
        glMatrixMode(matrixModes[stack]);
    operation();
    glPopAttrib();
}

} // namespace

void GraphicsDeviceOpenGL::setMatrixStack(int stack, const Matrix4D& matrix) {
    onMatrixStack(stack, [&] { glLoadMatrixf(matrix.m); });
}

void GraphicsDeviceOpenGL::pushMatrixStack(int stack) {
    onMatrixStack(stack, [] { glPushMatrix(); });
}

void GraphicsDeviceOpenGL::popMatrixStack(int stack) {
    onMatrixStack(stack, [] { glPopMatrix(); });
}

void GraphicsDeviceOpenGL::setCurrentMatrix(int stack) {
    if (!validStack(stack)) {
        Log::errorf("GD OGL invalid matrix mode %d\n", stack);
        return;
    }
    if (stack == ColorStack && !imagingOffered()) {
        Log::debugf("GD OGL colour matrix not supported by the driver\n");
        return;
    }
    glMatrixMode(matrixModes[stack]);
}

namespace {

// Applies one transform to a matrix through the model-view stack and reads the result back.
template <class Transform> void scratchMatrix(Matrix4D& matrix, Transform transform) {
    // Push and load act on the current matrix mode, but the result is read from the model-view
    // matrix, so model-view must be the current mode. The pop restores the caller's matrix. The
    // transform multiplies on the right, so it applies to a vertex before the matrix's former
    // content.
    glPushMatrix();
    glLoadMatrixf(matrix.m);
    transform();
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix.m);
    glPopMatrix();
}

} // namespace

void GraphicsDeviceOpenGL::RotateMatrix(Matrix4D& matrix, const Vector4D& a) {
    // x, y and z give the axis and w the angle in degrees. GL normalises the axis, so its length
    // does not matter.
    scratchMatrix(matrix, [&] { glRotatef(a.w, a.x, a.y, a.z); });
}

void GraphicsDeviceOpenGL::RotateMatrix(Matrix4D& matrix, const Vector3D& axis) {
    scratchMatrix(matrix, [&] { glRotatef(1, axis.x, axis.y, axis.z); });
}

void GraphicsDeviceOpenGL::ScaleMatrix(Matrix4D& matrix, const Vector3D& s) {
    scratchMatrix(matrix, [&] { glScalef(s.x, s.y, s.z); });
}

void GraphicsDeviceOpenGL::SetMatrix(Matrix4D& out, const Vector3D& translation, const Quaternion& rotation,
                                     const Vector3D& s) {
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(translation.x, translation.y, translation.z);
    // setRotation works on the engine's own matrix, not on the GL stack. The translated matrix is
    // therefore read out, given its rotation and loaded again before GL applies the scale. As with
    // scratchMatrix, model-view must be the current mode.
    glGetFloatv(GL_MODELVIEW_MATRIX, out.m);
    out.setRotation(rotation);
    glLoadMatrixf(out.m);
    glScalef(s.x, s.y, s.z);
    glGetFloatv(GL_MODELVIEW_MATRIX, out.m);
    glPopMatrix();
}

void GraphicsDeviceOpenGL::clearStencilBuffer() { glClear(GL_STENCIL_BUFFER_BIT); }

void GraphicsDeviceOpenGL::CameraView2D(float zoom, float, float) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Zoom multiplies the visible extent: in an 800 by 600 window a zoom of 2 shows 1600 by 1200
    // units, so larger values make things smaller.
    glOrtho(0, width * zoom, 0, height * zoom, -1024, 1024);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GraphicsDeviceOpenGL::CameraView2D() { CameraView2D(1.0f, 0.0f, 0.0f); }

void GraphicsDeviceOpenGL::pushRasterMode(RasterMode mode) {
    static const GLenum fills[4] = {0, GL_FILL, GL_LINE, GL_POINT};
    // Saves culling and polygon modes together for popRasterMode. A side with code 0 is culled,
    // and 1 to 3 set how it is filled. Front 1 with back 0 turns culling on, removes back faces
    // and fills front ones; front 2 with back 2 turns culling off and draws both sides as lines.
    glPushAttrib(GL_POLYGON_BIT);
    if (mode.front != 0 && mode.back != 0)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    if (mode.front == 0)
        glCullFace(GL_FRONT);
    else if (mode.front >= 1 && mode.front <= 3)
        glPolygonMode(GL_FRONT, fills[mode.front]);
    if (mode.back == 0)
        glCullFace(GL_BACK);
    else if (mode.back >= 1 && mode.back <= 3)
        glPolygonMode(GL_BACK, fills[mode.back]);
}

void GraphicsDeviceOpenGL::popRasterMode() { glPopAttrib(); }
void GraphicsDeviceOpenGL::popShadowAttrib() { glPopAttrib(); }
void GraphicsDeviceOpenGL::pushShadowAttrib() { glPushAttrib(0x6508); }
void GraphicsDeviceOpenGL::setColor(const Vector4D& color) { glColor4fv(color.data()); }
void GraphicsDeviceOpenGL::setColor(const Color& color) { glColor4fv(color.data()); }
void GraphicsDeviceOpenGL::pushMatrix() { glPushMatrix(); }
void GraphicsDeviceOpenGL::popMatrix() { glPopMatrix(); }
void GraphicsDeviceOpenGL::rotate(float degrees, float x, float y, float z) { glRotatef(degrees, x, y, z); }
void GraphicsDeviceOpenGL::scale(float x, float y, float z) { glScalef(x, y, z); }

void GraphicsDeviceOpenGL::setSmoothShading() { glShadeModel(GL_SMOOTH); }
void GraphicsDeviceOpenGL::setFlatShading() { glShadeModel(GL_FLAT); }

namespace {
void setCapability(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}
} // namespace

void GraphicsDeviceOpenGL::setLineSmooth(bool on) { setCapability(GL_LINE_SMOOTH, on); }
void GraphicsDeviceOpenGL::setPointSmooth(bool on) { setCapability(GL_POINT_SMOOTH, on); }
void GraphicsDeviceOpenGL::setPolygonSmooth(bool on) { setCapability(GL_POLYGON_SMOOTH, on); }
void GraphicsDeviceOpenGL::setColorMask(bool r, bool g, bool b, bool a) { glColorMask(r, g, b, a); }
// Stops depth writes only; the depth test goes on. glClear obeys the same mask, so
// clearDepthBuffer has no effect until enableDepthBuffer is called.
void GraphicsDeviceOpenGL::disableDepthBuffer() { glDepthMask(GL_FALSE); }
void GraphicsDeviceOpenGL::enableDepthBuffer() { glDepthMask(GL_TRUE); }
void GraphicsDeviceOpenGL::clearDepthBuffer() { glClear(GL_DEPTH_BUFFER_BIT); }
void GraphicsDeviceOpenGL::enableDepthTest() { glEnable(GL_DEPTH_TEST); }
void GraphicsDeviceOpenGL::disableDepthTest() { glDisable(GL_DEPTH_TEST); }

void GraphicsDeviceOpenGL::enableAlphaTest(float threshold) {
    glEnable(GL_ALPHA_TEST);
    // The comparison is strict: with a threshold of 0.5, a fragment whose alpha is exactly 0.5 is
    // discarded.
    glAlphaFunc(GL_GREATER, threshold);
}

void GraphicsDeviceOpenGL::disableAlphaTest() { glDisable(GL_ALPHA_TEST); }
void GraphicsDeviceOpenGL::enableCulling() { glEnable(GL_CULL_FACE); }
void GraphicsDeviceOpenGL::disableCulling() { glDisable(GL_CULL_FACE); }

void GraphicsDeviceOpenGL::setStencilIncr() {
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
}

// Sets no stencil function, so the one set last stays in force, for instance the always-passing
// one of setStencilIncr. GL_DECR stops at 0 and does not wrap.
void GraphicsDeviceOpenGL::setStencilDecr() { glStencilOp(GL_KEEP, GL_KEEP, GL_DECR); }

void GraphicsDeviceOpenGL::setStencilReplace() {
    // Passes where the stencil is not 0 and writes the reference, 0, in each outcome. A pixel with
    // stencil 3 passes once and becomes 0, so a second fragment there fails, and shapes that
    // overlap draw each marked pixel once.
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
}

void GraphicsDeviceOpenGL::setStencilWrap() {
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    glStencilMask(~0u);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilMask(~0u);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
}

void GraphicsDeviceOpenGL::setCullFaceFront() { glCullFace(GL_FRONT); }
void GraphicsDeviceOpenGL::setCullFaceBack() { glCullFace(GL_BACK); }
void GraphicsDeviceOpenGL::setLineWidth(float w) { glLineWidth(w); }

void GraphicsDeviceOpenGL::beginSelection() {
    selecting = 1;
    // GL refuses a new selection buffer while in selection mode, so it must be set before the
    // switch. glInitNames is ignored outside that mode, so it must come after.
    glSelectBuffer(1024, selectBuffer);
    glRenderMode(GL_SELECT);
    glInitNames();
}

unsigned GraphicsDeviceOpenGL::endSelection() {
    // Leaving selection mode returns the number of hit records, or a negative number if the buffer
    // overflowed. In that case the loop does not run and the result is 0.
    const int hits = glRenderMode(GL_RENDER);
    hitCount = hits;
    selecting = 0;
    unsigned result = 0;
    unsigned best = 0xFFFFFFFFu;
    // Each record: name count n, minimum depth, maximum depth, n names.
    int at = 0;
    for (int hit = 0; hit < hits && at + 3 <= 1024; ++hit) {
        const unsigned n = selectBuffer[at];
        const unsigned minimum = selectBuffer[at + 1];
        // Takes the first name of the record with the smallest minimum depth; on a tie the earlier
        // record stays. With records (1, 500, 600, 7) and (2, 300, 400, 9, 4), the first gives 7,
        // at moves to 4, and 300 < 500 then makes the result 9. Records without names are skipped.
        if (n > 0 && at + 3 < 1024 && minimum < best) {
            best = minimum;
            result = selectBuffer[at + 3];
        }
        at += 3 + int(n);
    }
    return result;
}

void GraphicsDeviceOpenGL::setPolygonOffset(float factor, float units) { glPolygonOffset(factor, units); }
void GraphicsDeviceOpenGL::enablePolygonOffset() { glEnable(GL_POLYGON_OFFSET_FILL); }
void GraphicsDeviceOpenGL::disablePolygonOffset() { glDisable(GL_POLYGON_OFFSET_FILL); }
void GraphicsDeviceOpenGL::setPolygonCCW() { glFrontFace(GL_CCW); }
void GraphicsDeviceOpenGL::setPolygonCW() { glFrontFace(GL_CW); }
void GraphicsDeviceOpenGL::pushName(int n) { glPushName(GLuint(n)); }
void GraphicsDeviceOpenGL::popName() { glPopName(); }

int GraphicsDeviceOpenGL::shaderVersion() {
    OpenGLInfo info;
    return info.shadingMajor;
}

int GraphicsDeviceOpenGL::multitextureUnits() {
    // Without the entry point no unit can be selected, so the answer is 0 even though single
    // texturing still works.
    if (!gl::activeTexture)
        return 0;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return units;
}

bool GraphicsDeviceOpenGL::enableFog(const Color& color, float density, float start, float end) {
    glEnable(GL_FOG);
    // In linear mode only start and end shape the fog, and density has no effect. With start 10
    // and end 50, a fragment at distance 30 keeps (50 - 30) / 40 = half of its own colour.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, color.data());
    glFogf(GL_FOG_DENSITY, density);
    glHint(GL_FOG_HINT, GL_NICEST);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    return true;
}

bool GraphicsDeviceOpenGL::disableFog() {
    glDisable(GL_FOG);
    return true;
}

void GraphicsDeviceOpenGL::hintNicest() {
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
}

void GraphicsDeviceOpenGL::depthFuncAlways() { glDepthFunc(GL_ALWAYS); }
void GraphicsDeviceOpenGL::depthFuncLess() { glDepthFunc(GL_LESS); }
void GraphicsDeviceOpenGL::enableColorMaterial() { glEnable(GL_COLOR_MATERIAL); }
void GraphicsDeviceOpenGL::disableColorMaterial() { glDisable(GL_COLOR_MATERIAL); }

void GraphicsDeviceOpenGL::enableScissor(int x, int y, int w, int h) {
    glEnable(GL_SCISSOR_TEST);
    // The box is in window pixels with its origin at the lower left. It also limits glClear, so a
    // full clear needs disableScissor first.
    glScissor(x, y, w, h);
}

void GraphicsDeviceOpenGL::disableScissor() { glDisable(GL_SCISSOR_TEST); }

void GraphicsDeviceOpenGL::enableNormalize() {
    glEnable(GL_NORMALIZE);
    glEnable(GL_RESCALE_NORMAL);
}

void GraphicsDeviceOpenGL::disableNormalize() {
    glDisable(GL_NORMALIZE);
    glDisable(GL_RESCALE_NORMAL);
}

} // namespace Vantorel
