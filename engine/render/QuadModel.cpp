/*
 * Builds a flat rectangle from four vertices and draws, shadows, hit-tests and resizes it. The
 * constructor fills the vertices, faces, edges and bounds, then buildGeometry() describes the
 * vertex array to the renderer. setRect(), setSize() and setColor() later edit those vertices in
 * place. computeSilhouette() stores the transform that renderShadowVolume() applies, so it has to
 * come first. Hit tests use the untransformed vertices.
 */
#include "QuadModel.h"

#include "Collision.h"
#include "Geometry.h"
#include "GraphicsDevice.h"
#include "Material.h"
#include "VertexAttribute.h"

namespace Vantorel {

QuadModel::QuadModel(const Vector2D& position, const Vector2D& size, const Vector2D& extent, Material* material)
    : Model(2, "") {
    transformValue.setIdentity();
    setMaterial(material, false);
    const float x = position.x, y = position.y, w = size.x, h = size.y;
    // Position (10, 20) with size (4, 2) gives a maximum of (14, 22) and a centre of (12, 21).
    minValue = Vector3D(x, y, 0);
    maxValue = Vector3D(x + w, y + h, 0);
    sizeValue = Vector3D(w, h, 0);
    centerValue = Vector3D(x + w * 0.5f, y + h * 0.5f, 0);

    // The order goes row by row, not around the outline, so a strip over 0, 1, 2, 3 forms
    // triangles 0-1-2 and 1-2-3. setRect() and intersectCollision() rely on this numbering.
    const Vector3D corners[4] = {{x, y, 0}, {x + w, y, 0}, {x, y + h, 0}, {x + w, y + h, 0}};
    const Vector2D uvs[4] = {{0, 0}, {extent.x, 0}, {0, extent.y}, {extent.x, extent.y}};
    vertices.resize(4);
    for (int i = 0; i < 4; ++i) {
        Vertex v;
        v.position = corners[i];
        v.uv = uvs[i];
        v.normal = Vector3D(0, 0, 1);
        v.tangent = Vector3D(1, 0, 0);
        v.binormal = Vector3D(0, 1, 0);
        v.color = 0xffffffffu;
        vertices.append(v);
    }

    const int triangles[2][3] = {{0, 1, 2}, {1, 2, 3}};
    for (const auto& corners3 : triangles) {
        Face& face = faces.appendEmpty();
        for (int k : corners3) {
            face.vertexIndices.append(k);
            face.normalIndices.append(k);
            face.texCoordIndices.append(k);
        }
        face.setLit(1);
        face.setPlane(0, 0, 1, 0);
    }

    for (int i = 0; i < 3; ++i) {
        Edge edge(0, 1, 0, -1);
        edge.nextEdge(0) = 0;
        edge.nextEdge(1) = 3;
        edge.setFlag(1);
        edges.append(edge);
    }

    MaterialGroup* group = new MaterialGroup(material ? material->name() : Str(""), 0, faces.getCount() - 1, material);
    materialGroupArray.append(group);
    // Comes last, because it reads the finished vertices and the material.
    buildGeometry();
}

// Deletes the geometry built before, so it can be called again. The attributes receive addresses
// inside the vertex array, so a change that moves the array calls for another build.
void QuadModel::buildGeometry() {
    for (Geometry* geometry : geometryList)
        delete geometry;
    geometryList.clear();
    Geometry* geometry = new Geometry(RasterPipeline(6), RasterMode{1, 0});
    geometry->setMaterial(materialValue);
    const char* base = reinterpret_cast<const char*>(vertices.getData());
    // Byte offsets into Vertex used below: position 0, normal 12, tangent 24, binormal 36, uv 48.
    // They must change together with its layout.
    geometry->addAttribute(new VertexAttribute("Position", "Vertex Position Data", 0, 0, 3, 2, 80, base, 0));
    geometry->addAttribute(new VertexAttribute("Normal", "Vertex Normal Data", 0, 1, 3, 2, 80, base + 12, 0));
    GraphicsDevice* device = GraphicsDevice::current();
    int layers = materialValue ? materialValue->textureCount() : 0;
    // With shaders, three textures give 1 layer, and tangent and binormal take indices 1 and 2.
    // Without shaders they give 3 layers with the same uv, and indices 3 and 4.
    if (layers > 1 && device && device->shaderVersion() > 0)
        layers = 1;
    for (int i = 0; i < layers; ++i) {
        Str name;
        name.format("TextureLayer %d", i);
        geometry->addAttribute(new VertexAttribute(name, "Vertex Texture Coordinates", 0, 2, 2, 2, 80, base + 48, i));
    }
    layerCount = layers;
    geometry->addAttribute(new VertexAttribute("Tangent", "Vertex Tangent Data", 0, 2, 3, 2, 80, base + 24, layers));
    geometry->addAttribute(
        new VertexAttribute("Binormal", "Vertex Binormal Data", 0, 2, 3, 2, 80, base + 36, layers + 1));
    geometry->setCount(4);
    geometryList.append(geometry);
}

void QuadModel::renderSilhouette(const Color& color) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->setColor(color);
    // The pop below must match this push, or later draws inherit the mode.
    device->pushRasterMode(RasterMode{2, 0});
    render();
    device->popRasterMode();
}

void QuadModel::computeSilhouette(Matrix4D transform) {
    transformValue = transform;
}

void QuadModel::renderShadowVolume(Vector3D light, const Color& color) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->setColor(color);
    device->geometryBegin(RasterPipeline(8));
    for (int i = 0; i < edges.getNumElements(); ++i) {
        Edge& edge = edges.getData()[i];
        if (edge.face(1) < 0 || edge.flag != 1 || edge.face(0) < 0 || edge.face(0) >= faces.getCount())
            continue;
        // A lit face swaps the edge's ends, which reverses the winding of the side drawn from it;
        // front and back faces count differently in the stencil.
        const bool lit = faces.get(edge.face(0)).lit() == 1;
        const int ia = lit ? edge.vertex(1) : edge.vertex(0);
        const int ib = lit ? edge.vertex(0) : edge.vertex(1);
        if (ia < 0 || ib < 0 || ia >= vertices.getNumElements() || ib >= vertices.getNumElements())
            continue;
        const Vector3D a = transformValue.transformPoint(vertices.getData()[ia].position);
        const Vector3D b = transformValue.transformPoint(vertices.getData()[ib].position);
        // Each end is pushed 10 units away from the light: a light at (0, 0, 5) sends a point at
        // the origin to (0, 0, -10). The light must be in the same space as the transformed
        // points.
        Vector3D da = a - light, db = b - light;
        da.normalize();
        db.normalize();
        device->geometryVertex(a);
        device->geometryVertex(b);
        device->geometryVertex(b + db * 10.0f);
        device->geometryVertex(a + da * 10.0f);
    }
    device->geometryEnd();
}

void QuadModel::renderShadowVolumeStencil(const Vector3D& light, const Color& color) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->enableStencilTwoPass();
    renderShadowVolume(Vector3D(light), color);
    device->disableStencilTwoPass();
}

// The stencil counts the volume's front faces up and its back faces down, so the screen
// quad lands only where a volume is left over.
void QuadModel::renderShadow(Vector3D light, const Color& color) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->enableBlend();
    // Materials are off while the volume is counted and on again before the darkening pass. The
    // early return above comes before any state is switched.
    Material::setMaterialsOff(true);
    countShadowVolume(*device, light, color);
    Material::setMaterialsOff(false);
    darkenShadowedPixels(*device, color);
    device->disableBlend();
}

bool QuadModel::intersectCollision(Collision& query) {
    if (vertices.getNumElements() != 4 || faces.getCount() == 0)
        return false;
    const Vertex* v = vertices.getData();
    Face plane;
    // The plane takes its height from corner 0, so the corners must share one z.
    plane.setPlane(0, 0, 1, v[0].position.z);
    Vector3D p;
    if (!plane.intersectSegment(p, query.position, query.target))
        return false;
    int triangle = -1;
    // The two triangles meet on the 0-3 diagonal and together cover the rectangle.
    if (inTriangle(v[0].position, v[1].position, v[3].position, p))
        triangle = 0;
    else if (inTriangle(v[3].position, v[2].position, v[0].position, p))
        triangle = 1;
    if (triangle < 0)
        return false;
    // The result fields are written from here on, once every miss has returned.
    query.model = this;
    query.hitPoint = p;
    query.distance = (p - query.position).length();
    query.hitNormal = Vector3D(0, 0, 1);
    query.faceIndex = triangle;
    query.material = materialValue;
    query.face = &faces.get(0);
    query.plane.normal = Vector3D(0, 0, 1);
    query.plane.distance = v[0].position.z;
    query.plane.classifyNormal();
    return true;
}

bool QuadModel::intersect(const Vector3D& start, const Vector3D& end, Vector3D& hit) {
    Collision query(start, end);
    if (!intersectCollision(query))
        return false;
    hit = query.hitPoint;
    return true;
}

void QuadModel::setRect(const Vector2D& position, const Vector2D& size) {
    if (vertices.getNumElements() != 4)
        return;
    Vertex* v = vertices.getData();
    const float x = position.x, y = position.y, w = size.x, h = size.y;
    v[0].position.x = x;
    v[0].position.y = y;
    v[1].position.x = x + w;
    v[1].position.y = y;
    v[3].position.x = x + w;
    v[3].position.y = y + h;
    v[2].position.x = x;
    v[2].position.y = y + h;
}

void QuadModel::setSize(const Vector2D& size) {
    if (vertices.getNumElements() != 4)
        return;
    // Corner 0 stays put: at (10, 20), a size of (6, 3) moves corner 3 to (16, 23).
    setRect(Vector2D(vertices.getData()[0].position.x, vertices.getData()[0].position.y), size);
}

void QuadModel::setColor(const Color& color) {
    // Expects channels from 0 to 1 and truncates, so 0.5 becomes 127. The mask keeps a channel
    // inside its byte but does not clamp: 2.0 gives 510, stored as 254.
    auto byte = [](float value) { return std::uint32_t(int(value * 255.0f)) & 0xffu; };
    // Red takes the lowest byte, so opaque red packs to 0xff0000ff.
    const std::uint32_t packed = byte(color.r) | (byte(color.g) << 8) | (byte(color.b) << 16) | (byte(color.a) << 24);
    for (int i = 0; i < vertices.getNumElements(); ++i)
        vertices.getData()[i].color = packed;
}

} // namespace Vantorel
