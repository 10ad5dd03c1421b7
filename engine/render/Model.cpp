/*
 * Holds a mesh's vertices, faces, materials and blend shapes, and draws, measures and exports
 * them. compile cuts the vertex array into geometries, one for each material group, whose
 * attributes point straight into that array. createBuffers then turns the array and the indexed
 * geometries into device buffers, which render prefers over the geometries. After the array is
 * resized, compile has to run again, followed by createBuffers where buffers are used. Many
 * methods here are plain defaults that log a warning or report failure.
 */
#include "Model.h"

#include "Collision.h"
#include "Geometry.h"
#include "GeometryIndexed.h"
#include "GraphicsDevice.h"
#include "IndexBuffer.h"
#include "Log.h"
#include "Material.h"
#include "NumberLocale.h"
#include "Texture.h"
#include "VertexAttribute.h"
#include "VertexBuffer.h"

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstring>

namespace Vantorel {

namespace {

// Ids count up from 1000 with each model constructed: 1000, 1001 and so on. The id of a deleted
// model is not given out again.
int nextModelId = 1000;

void printVector(const char* label, const Vector3D& v) {
    std::printf("%s: %7.6f %7.6f %7.6f%s", label, v.x, v.y, v.z, "\n");
}

} // namespace

// Kinds 0 and 1 share a name, and 12 has none, so it falls to the default. The results are string
// literals that the caller must not free.
const char* Model::kindName(int kind) {
    switch (kind) {
    case 0:
    case 1: return "Tri";
    case 2: return "Quad";
    case 3: return "Poly";
    case 4: return "Inst";
    case 5: return "Obj";
    case 6: return "Bsp";
    case 7: return "Level";
    case 8: return "Skin";
    case 9: return "Subd";
    case 10: return "Fbx";
    case 11: return "Particles";
    case 13: return "Instance";
    case 14: return "Custom";
    default: return "Undefined";
    }
}

Model::Model(int kind, const Str& name) : nameText(name), kindValue(kind), idValue(nextModelId++) {}

Model::~Model() {
    clearGeometry();
    clearMaterial();
    clearMaterialGroups();
    delete rasterModeBox;
    freeBuffers();
}

void Model::freeBuffers() {
    for (IndexBuffer* buffer : indexBufferList)
        delete buffer;
    indexBufferList.clear();
    delete vertexBufferValue;
    // The null pointer is what tells render to go back to drawing the geometries.
    vertexBufferValue = nullptr;
}

void Model::reset() {
    clearGeometry();
    clearMaterial();
    clearMaterialGroups();
}

void Model::clearGeometry() {
    // Geometries point into the vertex array: they go first.
    for (Geometry* geometry : geometryList)
        delete geometry;
    geometryList.clear();
    // The model owns these materials. They go after the geometries, which may still point to them.
    for (Material* material : loadedMaterials)
        delete material;
    loadedMaterials.clear();
    vertices.resize(0);
    radiusValue = 0.0f;
}

// Clearing the flag with the pointer keeps a later call from treating the next material as owned.
void Model::clearMaterial() {
    if (ownsMaterial)
        delete materialValue;
    materialValue = nullptr;
    ownsMaterial = false;
}

void Model::clearMaterialGroups() {
    for (int i = 0; i < materialGroupArray.getNumElements(); ++i)
        delete materialGroupArray.get(i);
    materialGroupArray.resize(0);
}

void Model::setMaterial(Material* material, bool owns) {
    // Setting the same material again must not clear it, since that could delete the very object
    // being set; then just the ownership flag changes. A null material removes the current one.
    if (material != materialValue)
        clearMaterial();
    materialValue = material;
    ownsMaterial = owns;
}

// Writes the whole colour, alpha included. Materials are shared, so other models using the same
// one change as well; one reached through several geometries is simply written again.
void Model::setAmbient(const Color& color) {
    if (materialValue)
        materialValue->ambient() = color;
    for (Geometry* geometry : geometryList)
        if (geometry->material())
            geometry->material()->ambient() = color;
}

void Model::setDiffuse(const Color& color) {
    if (materialValue)
        materialValue->diffuse() = color;
    for (Geometry* geometry : geometryList)
        if (geometry->material())
            geometry->material()->diffuse() = color;
}

int& Model::level() {
    // The reference has to point at something, so all models without their own level share this
    // one integer.
    static int none = 0;
    Log::warningf("Model::level() : method not implemented for model %s\n", orEmpty(nameText));
    return none;
}

void Model::setLevel(int) {
    Log::warningf("Model::setLevel() : method not implemented for model %s\n", orEmpty(nameText));
}

void Model::render() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    // The push here and the pop at the end test the same pointer, which keeps the raster mode
    // stack balanced.
    if (rasterModeBox)
        device->pushRasterMode(*rasterModeBox);
    if (blendModeValue.code != 0)
        device->setBlendMode(blendModeValue);
    if (vertexBufferValue) {
        vertexBufferValue->bind();
        for (IndexBuffer* buffer : indexBufferList) {
            // The material surrounds the whole draw: enabled before the index buffer is bound and
            // disabled after it is unbound. A buffer without a material is drawn with whatever
            // state the device has.
            if (buffer->material)
                buffer->material->enable();
            buffer->bind();
            // The width decides both the call and the counter: a wide buffer keeps its length in
            // count32, a narrow one in count16.
            if (buffer->wide == 1)
                buffer->draw32(buffer->pipeline, int(buffer->count32));
            else
                buffer->draw16(buffer->pipeline, int(buffer->count16));
            buffer->unbind();
            if (buffer->material)
                buffer->material->disable();
        }
        vertexBufferValue->unbind();
    } else {
        for (Geometry* geometry : geometryList)
            if (geometry->drawable())
                geometry->render();
    }
    if (rasterModeBox)
        device->popRasterMode();
}

void Model::renderWireframe() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->pushRasterMode(RasterMode{2, 2});
    device->setLineWidth(1.5f);
    device->enableBlend();
    // Without the depth test, lines behind other surfaces show too. The test is switched on again
    // at the end whatever its state was before, while line width, blending and colour stay as set
    // here.
    device->disableDepthTest();
    device->setColor(Color(0.597f, 0.967f, 0.389f, 1.0f));
    for (Geometry* geometry : geometryList)
        geometry->renderAttribute(0);
    device->enableDepthTest();
    device->popRasterMode();
}

// Draws the stored corners, so bounds have to be computed again after vertices have moved.
void Model::renderBBox() {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->renderBBox(minValue, maxValue);
    else
        Log::warning("Model::renderBBox graphics device is null\n");
}

void Model::renderSilhouette(const Color&) {
    Log::warning("Model::renderSilhouette not overloaded\n");
}

void Model::renderShadowVolume(Vector3D& light, const Color& color) {
    // The explicit copy is a temporary, which cannot bind to the non-const reference, so the
    // by-value overload is chosen. Passing light itself would be ambiguous between the two.
    // renderShadow and computeSilhouette use the same form.
    renderShadowVolume(Vector3D(light), color);
}

void Model::renderShadowVolume(Vector3D, const Color&) {
    Log::warning("Model::renderShadowVolume not overloaded\n");
}

void Model::renderShadow(Vector3D& light, const Color& color) {
    renderShadow(Vector3D(light), color);
}

void Model::renderShadow(Vector3D, const Color&) {
    Log::warning("Model::renderShadow not overloaded\n");
}

void Model::computeSilhouette(Matrix4D& transform) {
    computeSilhouette(Matrix4D(transform));
}

void Model::computeSilhouette(Matrix4D) {
    Log::warning("Model::computeSilhouette not overloaded\n");
}

// Draws the shadow volume twice, without colour, to count in the stencil buffer: the first pass
// adds, the second subtracts. A pixel touched twice by the first and once by the second ends at 1.
// The state pushed here is popped by darkenShadowedPixels, so the two must be called as a pair, in
// that order.
void Model::countShadowVolume(GraphicsDevice& device, const Vector3D& light, const Color& color) {
    // Cleared first so that counts left by an earlier light are not added to this one's.
    device.clearStencilBuffer();
    device.pushShadowAttrib();
    device.setColorMask(false, false, false, false);
    device.disableLighting();
    device.disableDepthBuffer();
    device.enableCulling();
    device.enableStencil();
    device.setPolygonCCW();
    device.setStencilIncr();
    renderShadowVolume(Vector3D(light), color);
    device.setPolygonCW();
    device.setStencilDecr();
    renderShadowVolume(Vector3D(light), color);
    device.setPolygonCCW();
    // Colour writing has to be back on before the darkening quad is drawn, or the quad would leave
    // no mark.
    device.setColorMask(true, true, true, true);
}

// Relies on the counts and the enabled stencil that countShadowVolume leaves behind. The quad
// spans (0, 0) to (1, 1), and the stencil is switched off after it is drawn.
void Model::darkenShadowedPixels(GraphicsDevice& device, const Color& quad) {
    device.enableBlendAlpha();
    device.setStencilReplace();
    device.setPolygonCCW();
    device.DrawScreenQuad(Vector2D(0, 0), Vector2D(1, 1), quad);
    device.enableDepthBuffer();
    device.enableCulling();
    device.disableStencil();
    // Comes last because it takes back the state pushed at the start of the count.
    device.popShadowAttrib();
}

namespace {

// One line per vertex from its position along one of its vectors.
void drawVertexLines(Array<Vertex>& vertices, Vector3D Vertex::*along, float scale, const Color& color) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    for (int i = 0; i < vertices.getNumElements(); ++i) {
        const Vertex& v = vertices.getData()[i];
        // The pointer to member picks the vector, so one loop serves normals, tangents and
        // binormals. A binormal (0, 0, 1) at the origin with scale 1.2 gives a line to (0, 0,
        // 1.2); a vector that is not of unit length shows as a longer or shorter line.
        device->DrawLine(v.position, v.position + (v.*along) * scale, color, 1.0f);
    }
}

} // namespace

void Model::renderNormals() {
    drawVertexLines(vertices, &Vertex::normal, 1.0f, Color(0, 1, 0, 1));
}

void Model::renderFaceNormals() {}

void Model::renderTangents() {
    drawVertexLines(vertices, &Vertex::tangent, 1.0f, Color(1, 0, 0, 1));
}

void Model::renderBinormals() {
    drawVertexLines(vertices, &Vertex::binormal, 1.2f, Color(0, 0, 1, 1));
}

void Model::renderOpenEdges() {
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->enableBlend();
}

// The old contents go before anything is read, so a failed load does not bring them back. The path
// is stored first because Load takes no argument.
bool Model::load(const Str& path) {
    reset();
    fileNameText = path;
    return Load();
}

bool Model::Load() {
    errorValue = "Load not implemented for base Model";
    return false;
}

bool Model::loadBlendShape(const Str&, const Str&) {
    errorValue = "Load blendshape not implemented for base Model";
    return false;
}

void Model::unload() {
    reset();
}

// Starts the box inside out, so the first point that widen sees replaces both corners.
void Model::beginBounds() {
    minValue = Vector3D(FLT_MAX, FLT_MAX, FLT_MAX);
    maxValue = Vector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

// Each axis is handled alone: a box from (0, 0, 0) to (1, 1, 1) widened by (2, -1, 0.5) becomes
// (0, -1, 0) to (2, 1, 1).
void Model::widen(Vector3D& low, Vector3D& high, const Vector3D& p) {
    low = Vector3D(p.x < low.x ? p.x : low.x, p.y < low.y ? p.y : low.y, p.z < low.z ? p.z : low.z);
    high = Vector3D(p.x > high.x ? p.x : high.x, p.y > high.y ? p.y : high.y, p.z > high.z ? p.z : high.z);
}

// Corners (-1, 0, 0) and (3, 2, 2) give size (4, 2, 2) and centre (1, 1, 1). Call it after the
// last point has been added.
void Model::finishBounds() {
    sizeValue = maxValue - minValue;
    centerValue = (minValue + maxValue) * 0.5f;
}

// Without vertices the corners stay inside out, so the size is not usable. The radius is left
// alone.
void Model::computeBoundingBox() {
    beginBounds();
    for (int i = 0; i < vertices.getNumElements(); ++i)
        widenBounds(vertices.getData()[i].position);
    finishBounds();
}

int Model::blendShapeCount() const {
    return shapes.getCount();
}

Str Model::blendShapeName(int index) const {
    if (index < 0 || index >= shapes.getCount())
        return Str("");
    return shapes.get(index)->name();
}

// Shape 0 holds the resting positions and normals; the others hold offsets that are added on top,
// scaled by their weight. The vertices are changed in place, so the stored weights must always
// tell how much of each shape is already in them.
void Model::setBlendShapeWeight(int index, float value) {
    if (index < 0 || index >= shapes.getCount())
        return;
    const int n = vertices.getNumElements();
    Model* shape = shapes.get(index);
    // Position and normal only: six floats per vertex.
    auto floatsOf = [](Vertex& v) { return &v.position.x; };
    // Shape 0 ignores the value and copies the resting vertices back, which also removes rounding
    // errors gathered by earlier changes.
    if (index == 0) {
        for (int i = 0; i < n && i < shape->vertices.getNumElements(); ++i) {
            vertices.getData()[i].position = shape->vertices.getData()[i].position;
            vertices.getData()[i].normal = shape->vertices.getData()[i].normal;
        }
        // Nothing is applied any more, so all weights return to 0; otherwise the next change would
        // be measured from an offset that is gone.
        for (Model* each : shapes)
            each->weight = 0.0f;
        // Collision positions follow the restored vertices too.
        setNeedsUpdate(true);
        return;
    }
    // Just the difference is added: going from 0.25 to 0.75 gives d = 0.5, so an offset of 2 moves
    // the vertex by 1. Returning to 0 subtracts what was added before.
    const float d = value - shape->weight;
    if (d != 0.0f) {
        for (int i = 0; i < n && i < shape->vertices.getNumElements(); ++i) {
            // Reading six floats from position.x relies on the normal following the position
            // directly in Vertex.
            float* target = floatsOf(vertices.getData()[i]);
            const float* source = floatsOf(shape->vertices.getData()[i]);
            for (int k = 0; k < 6; ++k)
                target[k] += d * source[k];
        }
        setNeedsUpdate(true);
    }
    shape->weight = value;
}

// A name that matches no shape is ignored without a message.
void Model::setBlendShapeWeight(const Str& shapeName, float value) {
    const int index = blendShapeIndex(shapeName);
    if (index >= 0)
        setBlendShapeWeight(index, value);
}

// With duplicate names the first shape wins.
int Model::blendShapeIndex(const Str& shapeName) const {
    for (int i = 0; i < shapes.getCount(); ++i)
        if (shapes.get(i)->name() == shapeName)
            return i;
    return -1;
}

float Model::blendShapeWeight(const Str& shapeName) const {
    const int index = blendShapeIndex(shapeName);
    return index < 0 ? 0.0f : shapes.get(index)->weight;
}

float Model::blendShapeWeight(int index) const {
    return index < 0 || index >= shapes.getCount() ? 0.0f : shapes.get(index)->weight;
}

void Model::setTime(float) {}
float Model::floatValue() const { return freeValue; }
void Model::setFloatValue(float value) { freeValue = value; }

// Tangents, binormals and the order of face corners stay as they are.
void Model::flipNormals() {
    for (int i = 0; i < vertices.getNumElements(); ++i)
        vertices.getData()[i].normal = -vertices.getData()[i].normal;
}

Array<Edge>& Model::edgeArray() {
    static Array<Edge> none;
    Log::warning("Model::edgeArray() not overloaded\n");
    return none;
}

Array<Face>& Model::faceArray() {
    static Array<Face> none;
    Log::warning("Model::faceArray() not overloaded\n");
    return none;
}

List<Face>& Model::faceList() { return faces; }
Array<Vertex>& Model::vertexArray() { return vertices; }
Array<MaterialGroup*>& Model::materialGroups() { return materialGroupArray; }

// Rebuilds the geometries from the vertex array. The bits of flags choose the attributes: 1
// position, 2 normal, 4 tangent, 8 binormal, 0x10 texture coordinates, 0x20 colour; 0x13 therefore
// gives position, normal and texture coordinates. The model owns the result, and the returned
// pointer is its first geometry, valid until the next compile or clear.
Geometry* Model::compile(RasterPipeline primitive, bool indexed, int flags) {
    for (Geometry* geometry : geometryList)
        delete geometry;
    geometryList.clear();
    const int groups = materialGroupArray.getNumElements();
    std::printf("compiling geometry with %d materialGroups\n", groups);
    GraphicsDevice* device = GraphicsDevice::current();
    const int capabilities = device ? device->capabilities() : 0;
    const bool oneLayer = device && device->shaderVersion() > 0;
    const int n = vertices.getNumElements();
    Vertex* base = vertices.getData();
    // Without groups the loop still runs once, covering all vertices with the model's own
    // material.
    for (int g = 0; g < (groups > 0 ? groups : 1); ++g) {
        Geometry* geometry = indexed ? new GeometryIndexed(primitive, false)
                                     : new Geometry(primitive, RasterMode{1, 0});
        Material* material = materialValue;
        int first = 0, count = n;
        if (groups > 0) {
            MaterialGroup* group = materialGroupArray.get(g);
            // A group without a material of its own falls back to the model's.
            if (group->material())
                material = group->material();
            first = group->start();
            // The end is exclusive here: start 6 and end 12 give 6 vertices.
            count = group->end() - group->start();
            std::printf("numItems in geometry = %d\n", count);
            group->print("compiling geometry for group");
        }
        geometry->setMaterial(material);
        // Offsets are counted in bytes from the group's first vertex, hence the char pointer. An
        // empty array gives null for every attribute instead of an offset from null.
        const char* from = reinterpret_cast<const char*>(base ? base + first : nullptr);
        auto at = [from](int offset) -> const void* { return from ? from + offset : nullptr; };
        // The offsets 0, 12, 24, 36, 48 and 76 are byte positions inside a vertex, so a change to
        // the layout of Vertex has to be repeated in these calls.
        if (flags & 1)
            geometry->addAttribute(new VertexAttribute("Position", "Vertex Position Data", 0, 0, 3, 2, 80, at(0), 0));
        if (flags & 2)
            geometry->addAttribute(new VertexAttribute("Normal", "Vertex Normal Data", 0, 1, 3, 2, 80, at(12), 0));
        if (flags & 0x20)
            geometry->addAttribute(new VertexAttribute("Color", "Vertex Color Data", 0, 3, 4, 4, 80, at(76), 0));
        int unit = 0;
        if ((flags & 0x10) && materialValue) {
            // With shaders one set of texture coordinates is enough for any number of layers;
            // otherwise each layer gets its own attribute, all reading the same coordinates. The
            // layer count comes from the model's material, not the group's.
            const int layers = oneLayer && materialValue->textureCount() > 0 ? 1 : materialValue->textureCount();
            for (; unit < layers; ++unit) {
                Str layerName;
                layerName.format("TextureLayer %d", unit);
                geometry->addAttribute(
                    new VertexAttribute(layerName, "Vertex Texture Coordinates", 0, 2, 2, 2, 80, at(48), unit));
            }
        }
        // Tangent and binormal also need the matching capability bit, so neither is added without
        // a device. They take the next free units: after one texture layer the tangent gets 1 and
        // the binormal 2, or the binormal gets 1 when there is no tangent.
        if ((flags & 4) && (capabilities & 4))
            geometry->addAttribute(new VertexAttribute("Tangent", "Vertex Tangent Data", 0, 2, 3, 2, 80, at(24), unit++));
        if ((flags & 8) && (capabilities & 8))
            geometry->addAttribute(
                new VertexAttribute("Binormal", "Vertex Binormal Data", 0, 2, 3, 2, 80, at(36), unit++));
        if (indexed) {
            Array<int> indices;
            indices.resize(n);
            for (int i = 0; i < n; ++i)
                indices.append(i);
            GeometryIndexed* withIndices = static_cast<GeometryIndexed*>(geometry);
            withIndices->setIndices(indices);
            geometry->setCount(indices.getNumElements() / 4);
        } else {
            geometry->setCount(count);
        }
        geometryList.append(geometry);
    }
    return geometryList.getCount() > 0 ? geometryList.get(0) : nullptr;
}

void Model::print() {
    std::printf("Model::print name '%s'\n", orEmpty(nameText));
    std::printf("filename '%s'\n", orEmpty(fileNameText));
    printVector("min", minValue);
    printVector("max", maxValue);
    printVector("center", centerValue);
    printVector("size", sizeValue);
    std::printf("width %f\n", sizeValue.x);
    std::printf("height %f\n", sizeValue.y);
    std::printf("depth %f\n", sizeValue.z);
    std::printf("radius %f\n", radiusValue);
    std::printf("id %d\n", idValue);
    std::printf("%s\n", kindName(kindValue));
    std::printf("model vertex count %d\n", vertices.getNumElements());
    for (int i = 0; i < geometryList.getCount(); ++i)
        std::printf("geometry[%d] \n", i);
    // The model's material and the geometries' details go at least partly to the log, not just to
    // standard output.
    if (materialValue) {
        Log::infof("Found Object material %s\n", orEmpty(materialValue->name()));
        materialValue->print("...");
    }
    for (int i = 0; i < geometryList.getCount(); ++i) {
        Geometry* geometry = geometryList.get(i);
        Log::infof("...Goemetry [%d] : type %d numIndicies %d material %s\n", i, geometry->primitive().code,
                   geometry->indexCount(), geometry->material() ? orEmpty(geometry->material()->name()) : "");
    }
}

bool Model::collide(Collision&, const Vector3D&) {
    return false;
}

bool Model::intersectCollision(Collision&) {
    return false;
}

bool Model::intersect(const Vector3D&, const Vector3D&, Vector3D&) {
    Log::info("Model::intersect() not implemented\n");
    return false;
}

Model::Hit Model::rayIntersect(const Vector3D&, const Vector3D&) {
    Log::info("Model::rayIntersect() not implemented\n");
    return Hit();
}

List<FaceGroup>& Model::faceGroupList() {
    // Callers get a reference to one shared empty list, so they can loop over it without a null
    // test.
    static List<FaceGroup> none;
    Log::info("Model::faceGroupList() not implemented\n");
    return none;
}

FaceGroup* Model::getFaceGroup(int) {
    Log::info("Model::getFaceGroup() not implemented\n");
    return nullptr;
}

// Writes an OBJ file and, next to it, an MTL file of the same name, replacing existing ones. Both
// are opened before anything is written. Any failure returns false with the reason in errorValue.
bool Model::writeOBJ(const Str& path) {
    Str mtlPath = path;
    mtlPath.setExtension("mtl");
    FILE* obj = std::fopen(orEmpty(path), "w");
    if (!obj) {
        errorValue = Str::formatSystemError(" %s", orEmpty(path));
        return false;
    }
    FILE* mtl = std::fopen(orEmpty(mtlPath), "w");
    if (!mtl) {
        // The message is made before fclose, which may overwrite errno.
        errorValue = Str::formatSystemError(" %s", orEmpty(mtlPath));
        std::fclose(obj);
        return false;
    }
    // '.' decimal points whatever the process locale.
    const CNumberScope numbers;
    const int n = vertices.getNumElements();
    std::fprintf(obj, "mtllib %s\n", orEmpty(mtlPath.getFileName()));
    std::fprintf(obj, "#verts %d\n", n);
    std::fprintf(obj, "#faces %d\n", faces.getCount());
    for (int i = 0; i < n; ++i) {
        const Vector3D& p = vertices.getData()[i].position;
        std::fprintf(obj, "v %f %f %f\n", p.x, p.y, p.z);
    }
    for (int i = 0; i < n; ++i) {
        const Vector2D& uv = vertices.getData()[i].uv;
        std::fprintf(obj, "vt %f %f\n", uv.x, uv.y);
    }
    for (int i = 0; i < n; ++i) {
        const Vector3D& v = vertices.getData()[i].normal;
        std::fprintf(obj, "vn %f %f %f\n", v.x, v.y, v.z);
    }
    // OBJ numbers start at 1, not 0, both for this running number and for the vertex indices
    // below.
    int corner = 1;
    for (int g = 0; g < materialGroupArray.getNumElements(); ++g) {
        MaterialGroup* group = materialGroupArray.get(g);
        Material* material = group->material();
        // Written even for a group without a material, because the usemtl line below refers to
        // this name.
        std::fprintf(mtl, "newmtl %s\n", orEmpty(group->name()));
        if (material) {
            const Color& d = material->diffuse();
            const Color& a = material->ambient();
            std::fprintf(mtl, "Kd %.3f %.3f %.3f\n", d.r, d.g, d.b);
            std::fprintf(mtl, "Ka %.3f %.3f %.3f\n", a.r, a.g, a.b);
            if (material->textureCount() > 0 && material->texture(0))
                std::fprintf(mtl, "map_Kd %s\n", orEmpty(material->texture(0)->name().getFileName()));
        }
        std::fprintf(obj, "usemtl %s\n", orEmpty(group->name()));
        for (int f = group->start(); f <= group->end() && f < faces.getCount(); ++f) {
            if (f < 0)
                continue;
            const Face& face = faces.get(f);
            std::fprintf(obj, "f");
            for (int k = 0; k < face.vertexIndices.getNumElements(); ++k) {
                // Kind 5 numbers the corners in sequence, so two triangles become 1 2 3 and 4 5 6;
                // other kinds use the stored index plus one, so index 0 becomes 1/1/1. One number
                // serves position, texture coordinate and normal because each vertex wrote one
                // line of each.
                const int number = kindValue == 5 ? corner++ : face.vertexIndices.getData()[k] + 1;
                std::fprintf(obj, " %d/%d/%d", number, number, number);
            }
            std::fprintf(obj, "\n");
        }
    }
    // Stream errors have to be read before the files are closed. fclose writes out what is still
    // buffered and can fail on a full disk, so its result counts too. Separate variables make sure
    // that both files are closed even when one fails.
    const bool written = !std::ferror(obj) && !std::ferror(mtl);
    const bool closed = std::fclose(obj) == 0;
    const bool closedMtl = std::fclose(mtl) == 0;
    if (!written || !closed || !closedMtl) {
        errorValue = Str::formatSystemError(" %s", orEmpty(path));
        return false;
    }
    return true;
}

// The base model keeps no flag: it always reports that an update is needed and ignores
// setNeedsUpdate.
bool Model::needsUpdate() { return true; }
bool Model::update() { return true; }
void Model::setNeedsUpdate(bool) {}

// Needs the geometries from compile, and replaces any earlier buffers.
bool Model::createBuffers() {
    freeBuffers();
    const int n = vertices.getNumElements();
    vertexBufferValue = new VertexBuffer();
    vertexBufferValue->create(80, n, vertices.getData());
    // The vertex count decides, not the index count: 40,000 vertices with 200,000 indices still
    // use 16 bits, while 65,536 vertices switch to 32.
    const bool wide = n > 65535;
    for (Geometry* geometry : geometryList) {
        // The cast below is valid for indexed geometries alone, so others get no index buffer.
        if (!geometry->isIndexed())
            continue;
        const Array<int>& indices = static_cast<GeometryIndexed*>(geometry)->indices();
        const int count = indices.getNumElements();
        IndexBuffer* buffer = new IndexBuffer();
        buffer->wide = wide ? 1 : 0;
        if (wide) {
            Array<unsigned> copy;
            copy.resize(count);
            for (int i = 0; i < count; ++i)
                copy.append(unsigned(indices.getData()[i]));
            buffer->create32(80, unsigned(count), copy.getData(), geometry->primitive());
        } else {
            // Every index is below 65,536 here; the count may be larger than 16 bits.
            Array<unsigned short> copy;
            copy.resize(count);
            for (int i = 0; i < count; ++i)
                copy.append(static_cast<unsigned short>(indices.getData()[i]));
            buffer->create16(80, unsigned(count), copy.getData(), geometry->primitive());
        }
        // The pointer is borrowed and taken once: a material given to the geometry later does not
        // reach the buffer until createBuffers runs again.
        buffer->material = geometry->material();
        indexBufferList.append(buffer);
    }
    return true;
}

// Keeps its own copy of the mode. While no mode has been set the box is null, and render leaves
// the device's raster mode alone.
void Model::setRasterMode(const RasterMode& mode) {
    delete rasterModeBox;
    rasterModeBox = new RasterMode(mode);
}

// The model's own material decides; without one the first group's material speaks for the whole
// model, and with neither the answer is false.
bool Model::isLighted() const {
    if (materialValue)
        return materialValue->isLighted();
    if (materialGroupArray.getNumElements() > 0 && materialGroupArray.get(0)->material())
        return materialGroupArray.get(0)->material()->isLighted();
    return false;
}

} // namespace Vantorel
