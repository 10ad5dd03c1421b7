// The OpenGL device's primitive drawing and state dump.
#include "GraphicsDeviceOpenGL.h"

#include "GLEntryPoints.h"
#include "Log.h"
#include "Texture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Vantorel {

namespace {

// The 2D quad's arrays, overwritten by every call instead of allocated.
float quadVertices[8];
float quadTexCoords[8];

GLuint unitCubeList = 0;
std::once_flag unitCubeOnce;

void buildUnitCube() {
    static const float corners[8][3] = {{-0.5f, 0.5f, 0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                        {0.5f, 0.5f, 0.5f},   {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f},
                                        {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}};
    static const int faces[6][4] = {{0, 1, 2, 3}, {3, 2, 6, 7}, {7, 6, 5, 4}, {4, 5, 1, 0}, {4, 0, 3, 7}, {1, 5, 6, 2}};
    static const float normals[6][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    unitCubeList = glGenLists(1);
    glNewList(unitCubeList, GL_COMPILE);
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3fv(normals[f]);
        for (int k = 0; k < 4; ++k)
            glVertex3fv(corners[faces[f][k]]);
    }
    glEnd();
    glEndList();
}

void quadCorners(const Vector3D& c0, const Vector3D& c1) {
    glTexCoord2f(0, 0);
    glVertex3f(c0.x, c0.y, c0.z);
    glTexCoord2f(1, 0);
    glVertex3f(c1.x, c0.y, c0.z);
    glTexCoord2f(1, 1);
    glVertex3f(c1.x, c1.y, c1.z);
    glTexCoord2f(0, 1);
    glVertex3f(c0.x, c1.y, c1.z);
}

} // namespace

void GraphicsDeviceOpenGL::DrawPoint(const Vector3D& p, float size, const Color& color) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glColor4fv(color.data());
    glPointSize(size);
    glBegin(GL_POINTS);
    glVertex3f(p.x, p.y, p.z);
    glEnd();
    glPopAttrib();
}

void GraphicsDeviceOpenGL::DrawLine(const Vector3D& from, const Vector3D& to, const Color& color, float w) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_FOG);
    glColor4fv(color.data());
    glLineWidth(w);
    glBegin(GL_LINES);
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(to.x, to.y, to.z);
    glEnd();
    glPopAttrib();
    stats.objects += 1;
    stats.vertices += 2;
}

void GraphicsDeviceOpenGL::DrawLocator(const Vector3D& p, const Color& color, float w, float h) {
    DrawLine({p.x - h, p.y, p.z}, {p.x + h, p.y, p.z}, color, w);
    DrawLine({p.x, p.y - h, p.z}, {p.x, p.y + h, p.z}, color, w);
    DrawLine({p.x, p.y, p.z - h}, {p.x, p.y, p.z + h}, color, w);
}

void GraphicsDeviceOpenGL::DrawCircle(const Vector3D& c, float r, const Color& color, RasterMode mode) {
    pushRasterMode(mode);
    glDisable(GL_TEXTURE_2D);
    glColor4fv(color.data());
    glBegin(GL_POINTS);
    for (int degrees = 0; degrees < 360; degrees += 20) {
        const float radians = degrees * 0.017453292f;
        glVertex3f(c.x + r * std::cos(radians), c.y + r * std::sin(radians), c.z);
    }
    glEnd();
    popRasterMode();
}

void GraphicsDeviceOpenGL::DrawSphere(const Vector3D& c, float r, int segments, RasterMode mode) {
    pushRasterMode(mode);
    const int m = segments < 0 ? -segments : segments;
    const int bands = m / 2;
    const float radius = std::fabs(r);
    const float step = m > 0 ? 6.2831855f / m : 0.0f;
    for (int d = 0; d < bands; ++d) {
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= m; ++i) {
            const float lon = i * step;
            for (int upper = 1; upper >= 0; --upper) {
                const float lat = (d + upper) * step - 1.57079f;
                const float nx = std::cos(lat) * std::cos(lon);
                const float ny = std::sin(lat);
                const float nz = std::cos(lat) * std::sin(lon);
                glNormal3f(nx, ny, nz);
                glTexCoord2f(float(i) / m, float(2 * d + 2 * upper) / m);
                glVertex3f(c.x + radius * nx, c.y + radius * ny, c.z + radius * nz);
            }
        }
        glEnd();
    }
    popRasterMode();
    stats.objects += 1;
    stats.quads += std::uint32_t(bands * m);
    stats.polygons += std::uint32_t(bands * m);
    stats.vertices += std::uint32_t(bands * 2 * (m + 1));
}

void GraphicsDeviceOpenGL::DrawCube(const Vector3D& p, const Vector3D& size, const Vector2D& repeat0,
                                    const Vector2D& repeat1, const Color& color) {
    const float x1 = p.x + size.x, y1 = p.y + size.y, z1 = p.z + size.z;
    const float vertices[12] = {p.x, p.y, z1, x1, p.y, z1, x1, y1, z1, p.x, y1, z1};
    const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uv0[8] = {0, 0, repeat0.x, 0, repeat0.x, repeat0.y, 0, repeat0.y};
    const float uv1[8] = {0, 0, repeat1.x, 0, repeat1.x, repeat1.y, 0, repeat1.y};
    glColor4fv(color.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, normals);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, uv0);
    if (gl::clientActiveTexture) {
        gl::clientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, uv1);
        gl::clientActiveTexture(GL_TEXTURE0);
    }
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (gl::clientActiveTexture) {
        gl::clientActiveTexture(GL_TEXTURE1);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl::clientActiveTexture(GL_TEXTURE0);
    }
}

void GraphicsDeviceOpenGL::DrawCube(const Vector3D& p, const Vector3D& size, const Vector3D& r,
                                    const Color& color) {
    const float x0 = p.x, y0 = p.y, z0 = p.z;
    const float x1 = p.x + size.x, y1 = p.y + size.y, z1 = p.z + size.z;
    struct Corner {
        float u, v, x, y, z;
    };
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const Corner faces[6][4] = {
        {{0, 0, x0, y0, z1}, {r.x, 0, x1, y0, z1}, {r.x, r.y, x1, y1, z1}, {0, r.y, x0, y1, z1}},
        {{r.x, 0, x1, y0, z0}, {0, 0, x0, y0, z0}, {0, r.y, x0, y1, z0}, {r.x, r.y, x1, y1, z0}},
        {{0, 0, x0, y0, z0}, {0, r.z, x0, y0, z1}, {r.y, r.z, x0, y1, z1}, {r.y, 0, x0, y1, z0}},
        {{0, r.z, x1, y0, z1}, {0, 0, x1, y0, z0}, {r.y, 0, x1, y1, z0}, {r.y, r.z, x1, y1, z1}},
        {{0, r.z, x0, y1, z1}, {r.x, r.z, x1, y1, z1}, {r.x, 0, x1, y1, z0}, {0, 0, x0, y1, z0}},
        {{r.x, r.z, x1, y0, z1}, {0, r.z, x0, y0, z1}, {0, 0, x0, y0, z0}, {r.x, 0, x1, y0, z0}},
    };
    glColor4fv(color.data());
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        glNormal3fv(normals[f]);
        for (const Corner& c : faces[f]) {
            glTexCoord2f(c.u, c.v);
            glVertex3f(c.x, c.y, c.z);
        }
    }
    glEnd();
    stats.objects += 1;
    stats.quads += 6;
    stats.polygons += 6;
    stats.vertices += 24;
}

void GraphicsDeviceOpenGL::DrawCubeCentered(const Vector3D& centre, float edge, const Color& color) {
    std::call_once(unitCubeOnce, buildUnitCube);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(centre.x, centre.y, centre.z);
    glScalef(edge, edge, edge);
    glColor4fv(color.data());
    glCallList(unitCubeList);
    glPopMatrix();
    stats.objects += 1;
    stats.quads += 6;
    stats.polygons += 6;
    stats.vertices += 24;
}

void GraphicsDeviceOpenGL::DrawQuad(const Vector2D& c0, const Vector2D& c1, const Vector2D& uv0,
                                    const Vector2D& uv1, const Color& color, Texture* texture) {
    glColor4f(color.r, color.g, color.b, color.a);
    const float v[8] = {c0.x, c0.y, c1.x, c0.y, c0.x, c1.y, c1.x, c1.y};
    const float t[8] = {uv0.x, uv0.y, uv1.x, uv0.y, uv0.x, uv1.y, uv1.x, uv1.y};
    for (int i = 0; i < 8; ++i) {
        quadVertices[i] = v[i];
        quadTexCoords[i] = t[i];
    }
    if (texture)
        texture->enable(0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, quadVertices);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, quadTexCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (texture)
        texture->disable(0);
}

void GraphicsDeviceOpenGL::DrawQuad(const Vector3D& c0, const Vector3D& c1, const Color& color, Texture* texture,
                                    RasterMode mode) {
    drawQuadShape(GL_QUADS, c0, c1, color, texture, mode);
}

void GraphicsDeviceOpenGL::DrawFrame(const Vector2D& p, const Vector2D& size, const Color& color, float w) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glColor4fv(color.data());
    glLineWidth(w);
    glBegin(GL_LINE_LOOP);
    glVertex2f(p.x, p.y);
    glVertex2f(p.x + size.x, p.y);
    glVertex2f(p.x + size.x, p.y + size.y);
    glVertex2f(p.x, p.y + size.y);
    glEnd();
    glPopAttrib();
}

void GraphicsDeviceOpenGL::DrawFrame(const Vector3D& c0, const Vector3D& c1, const Color& color,
                                     Texture* texture, RasterMode mode) {
    drawQuadShape(GL_LINE_LOOP, c0, c1, color, texture, mode);
}

void GraphicsDeviceOpenGL::drawQuadShape(unsigned primitive, const Vector3D& c0, const Vector3D& c1,
                                         const Color& color, Texture* texture, RasterMode mode) {
    glColor4fv(color.data());
    pushRasterMode(mode);
    if (texture)
        texture->enable(0);
    glBegin(primitive);
    quadCorners(c0, c1);
    glEnd();
    if (texture)
        texture->disable(0);
    stats.objects += 1;
    stats.quads += 1;
    stats.polygons += 1;
    stats.vertices += 4;
    popRasterMode();
}

void GraphicsDeviceOpenGL::DrawShadedQuad(const Vector3D& c0, const Vector3D& c1, const Color& color,
                                          const signed char cornerColors[4][4], Texture* texture,
                                          RasterMode mode) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glColor4fv(color.data());
    pushRasterMode(mode);
    if (texture) {
        texture->enable(0);
        glBegin(GL_QUADS);
        quadCorners(c0, c1);
        glEnd();
    } else {
        const Vector3D corners[4] = {c0, {c1.x, c0.y, c0.z}, c1, {c0.x, c1.y, c1.z}};
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; ++k) {
            glColor4bv(reinterpret_cast<const GLbyte*>(cornerColors[k]));
            glVertex3f(corners[k].x, corners[k].y, corners[k].z);
        }
        glEnd();
    }
    stats.objects += 1;
    stats.lines += 1;
    stats.vertices += 4;
    popRasterMode();
}

void GraphicsDeviceOpenGL::DrawScreenQuad(const Vector2D& c0, const Vector2D& c1, const Color& color) {
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor4fv(color.data());
    glBegin(GL_QUADS);
    glVertex2f(c0.x, c0.y);
    glVertex2f(c1.x, c0.y);
    glVertex2f(c1.x, c1.y);
    glVertex2f(c0.x, c1.y);
    glEnd();
    glEnable(GL_DEPTH_TEST);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void GraphicsDeviceOpenGL::renderBBox(const Vector3D& a, const Vector3D& b) {
    const float c[8][3] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                           {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
    static const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glBegin(GL_LINES);
    for (const auto& e : edges) {
        glVertex3fv(c[e[0]]);
        glVertex3fv(c[e[1]]);
    }
    glEnd();
    glPopAttrib();
    stats.objects += 1;
    stats.vertices += 2;
}

namespace {

struct StateName {
    GLenum capability;
    const char* name;
    // Part of the imaging subset: asked only where the driver offers it.
    bool imaging;
};

const StateName stateTable[] = {
    {GL_ALPHA_TEST, "GL_ALPHA_TEST", false},
    {GL_AUTO_NORMAL, "GL_AUTO_NORMAL", false},
    {GL_BLEND, "GL_BLEND", false},
    {GL_CLIP_PLANE0, "GL_CLIP_PLANE0", false},
    {GL_CLIP_PLANE1, "GL_CLIP_PLANE1", false},
    {GL_CLIP_PLANE2, "GL_CLIP_PLANE2", false},
    {GL_CLIP_PLANE3, "GL_CLIP_PLANE3", false},
    {GL_CLIP_PLANE4, "GL_CLIP_PLANE4", false},
    {GL_CLIP_PLANE5, "GL_CLIP_PLANE5", false},
    {GL_COLOR_ARRAY, "GL_COLOR_ARRAY", false},
    {GL_COLOR_LOGIC_OP, "GL_COLOR_LOGIC_OP", false},
    {GL_COLOR_MATERIAL, "GL_COLOR_MATERIAL", false},
    {GL_COLOR_TABLE, "GL_COLOR_TABLE", true},
    {GL_CONVOLUTION_1D, "GL_CONVOLUTION_1D", true},
    {GL_CONVOLUTION_2D, "GL_CONVOLUTION_2D", true},
    {GL_CULL_FACE, "GL_CULL_FACE", false},
    {GL_DEPTH_TEST, "GL_DEPTH_TEST", false},
    {GL_DITHER, "GL_DITHER", false},
    {GL_EDGE_FLAG_ARRAY, "GL_EDGE_FLAG_ARRAY", false},
    {GL_FOG, "GL_FOG", false},
    {GL_HISTOGRAM, "GL_HISTOGRAM", true},
    {GL_INDEX_ARRAY, "GL_INDEX_ARRAY", false},
    {GL_INDEX_LOGIC_OP, "GL_INDEX_LOGIC_OP", false},
    {GL_LIGHT0, "GL_LIGHT0", false},
    {GL_LIGHT1, "GL_LIGHT1", false},
    {GL_LIGHT2, "GL_LIGHT2", false},
    {GL_LIGHT3, "GL_LIGHT3", false},
    {GL_LIGHT4, "GL_LIGHT4", false},
    {GL_LIGHT5, "GL_LIGHT5", false},
    {GL_LIGHT6, "GL_LIGHT6", false},
    {GL_LIGHT7, "GL_LIGHT7", false},
    {GL_LIGHTING, "GL_LIGHTING", false},
    {GL_LINE_SMOOTH, "GL_LINE_SMOOTH", false},
    {GL_LINE_STIPPLE, "GL_LINE_STIPPLE", false},
    {GL_MAP1_COLOR_4, "GL_MAP1_COLOR_4", false},
    {GL_MAP1_INDEX, "GL_MAP1_INDEX", false},
    {GL_MAP1_NORMAL, "GL_MAP1_NORMAL", false},
    {GL_MAP1_TEXTURE_COORD_1, "GL_MAP1_TEXTURE_COORD_1", false},
    {GL_MAP1_TEXTURE_COORD_2, "GL_MAP1_TEXTURE_COORD_2", false},
    {GL_MAP1_TEXTURE_COORD_3, "GL_MAP1_TEXTURE_COORD_3", false},
    {GL_MAP1_TEXTURE_COORD_4, "GL_MAP1_TEXTURE_COORD_4", false},
    {GL_MAP2_COLOR_4, "GL_MAP2_COLOR_4", false},
    {GL_MAP2_INDEX, "GL_MAP2_INDEX", false},
    {GL_MAP2_NORMAL, "GL_MAP2_NORMA", false},
    {GL_MAP2_TEXTURE_COORD_1, "GL_MAP2_TEXTURE_COORD_1", false},
    {GL_MAP2_TEXTURE_COORD_2, "GL_MAP2_TEXTURE_COORD_2", false},
    {GL_MAP2_TEXTURE_COORD_3, "GL_MAP2_TEXTURE_COORD_3", false},
    {GL_MAP2_TEXTURE_COORD_4, "GL_MAP2_TEXTURE_COORD_4", false},
    {GL_MAP2_VERTEX_3, "GL_MAP2_VERTEX_3", false},
    {GL_MAP2_VERTEX_4, "GL_MAP2_VERTEX_4", false},
    {GL_MINMAX, "GL_MINMAX", true},
    {GL_NORMAL_ARRAY, "GL_NORMAL_ARRAY", false},
    {GL_NORMALIZE, "GL_NORMALIZE", false},
    {GL_POINT_SMOOTH, "GL_POINT_SMOOTH", false},
    {GL_POLYGON_SMOOTH, "GL_POLYGON_SMOOTH", false},
    {GL_POLYGON_OFFSET_FILL, "GL_POLYGON_OFFSET_FILL", false},
    {GL_POLYGON_OFFSET_LINE, "GL_POLYGON_OFFSET_LINE", false},
    {GL_POLYGON_OFFSET_POINT, "GL_POLYGON_OFFSET_POINT", false},
    {GL_POLYGON_STIPPLE, "GL_POLYGON_STIPPLE", false},
    {GL_POST_COLOR_MATRIX_COLOR_TABLE, "GL_POST_COLOR_MATRIX_COLOR_TABLE", true},
    {GL_POST_CONVOLUTION_COLOR_TABLE, "GL_POST_CONVOLUTION_COLOR_TABLE", true},
    {GL_RESCALE_NORMAL, "GL_RESCALE_NORMAL", false},
    {GL_SCISSOR_TEST, "GL_SCISSOR_TEST", false},
    {GL_SEPARABLE_2D, "GL_SEPARABLE_2D", true},
    {GL_STENCIL_TEST, "GL_STENCIL_TEST", false},
    {GL_TEXTURE_1D, "GL_TEXTURE_1D", false},
    {GL_TEXTURE_2D, "GL_TEXTURE_2D", false},
    {GL_TEXTURE_3D, "GL_TEXTURE_3D", false},
    {GL_TEXTURE_COORD_ARRAY, "GL_TEXTURE_COORD_ARRAY", false},
    {GL_TEXTURE_GEN_Q, "GL_TEXTURE_GEN_Q", false},
    {GL_TEXTURE_GEN_R, "GL_TEXTURE_GEN_R", false},
    {GL_TEXTURE_GEN_S, "GL_TEXTURE_GEN_S", false},
    {GL_TEXTURE_GEN_T, "GL_TEXTURE_GEN_T", false},
    {GL_VERTEX_ARRAY, "GL_VERTEX_ARRAY", false},
};

} // namespace

void GraphicsDeviceOpenGL::printStates() {
    constexpr int count = int(sizeof stateTable / sizeof stateTable[0]);
    const GLubyte* text = glGetString(GL_EXTENSIONS);
    const bool imaging = text && std::strstr(reinterpret_cast<const char*>(text), "GL_ARB_imaging");
    bool enabled[count];
    for (int i = 0; i < count; ++i)
        enabled[i] = (!stateTable[i].imaging || imaging) && glIsEnabled(stateTable[i].capability);
    std::printf("numGLStates = %d\n", count);
    int on = 0;
    for (int i = 0; i < count; ++i)
        if (enabled[i]) {
            std::printf("GL state ON %s\n", stateTable[i].name);
            ++on;
        }
    std::printf("Enabled states = %d\n", on);
    for (int i = 0; i < count; ++i)
        if (!enabled[i])
            std::printf("GL state OFF %s\n", stateTable[i].name);
    std::printf("Disabled states = %d\n", count - on);
    std::fflush(stdout);
}

} // namespace Vantorel
