#pragma once

#include "Array.h"
#include "Asset.h"
#include "Color.h"
#include "ComponentSelection.h"
#include "Face.h"
#include "FaceGroup.h"
#include "GraphicsTypes.h"
#include "List.h"
#include "Matrix4D.h"
#include "Str.h"
#include "SubdGeometry.h"
#include "Vector3D.h"
#include "Vector4D.h"
#include "Vertex.h"

#include <cstdint>
#include <functional>

namespace Vantorel {

class Collision;
class File;
class Geometry;
class GraphicsDevice;
class IndexBuffer;
class Material;
class VertexAttribute;
class VertexBuffer;

// The engine's mesh: a vertex array, the geometries that draw it, its materials and material
// groups, a bounding box, blend shapes and optional device buffers. Mesh kinds derive from
// it; what only a kind can do logs "not overloaded" or "not implemented" here.
class Model : public Asset {
public:
    // One entry of the binary file's lump table.
    struct Lump {
        std::int32_t offset = 0;
        std::int32_t length = 0;
    };
    // The result of a ray query.
    struct Hit {
        Model* model = nullptr;
        float distance = 0.0f;
    };

    Model(int kind, const Str& name);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() override;

    virtual void reset();
    virtual void clearGeometry();
    virtual void clearMaterial();
    virtual void clearMaterialGroups();
    virtual void setAmbient(const Color& color);
    virtual void setDiffuse(const Color& color);
    virtual int& level();
    virtual void render();
    virtual void renderWireframe();
    virtual void renderBBox();
    virtual void renderSilhouette(const Color& color);
    virtual void renderShadowVolume(Vector3D& light, const Color& color);
    virtual void renderShadowVolume(Vector3D light, const Color& color);
    virtual void renderShadow(Vector3D& light, const Color& color);
    virtual void renderShadow(Vector3D light, const Color& color);
    virtual void computeSilhouette(Matrix4D& transform);
    virtual void computeSilhouette(Matrix4D transform);
    virtual void renderNormals();
    virtual void renderFaceNormals();
    virtual void renderTangents();
    virtual void renderBinormals();
    virtual void renderOpenEdges();
    virtual bool load(const Str& path);
    virtual bool Load();
    virtual bool loadBlendShape(const Str& path, const Str& shapePath);
    virtual void unload();
    virtual void computeBoundingBox();
    virtual int blendShapeCount() const;
    virtual Str blendShapeName(int index) const;
    virtual void setBlendShapeWeight(int index, float weight);
    virtual void setBlendShapeWeight(const Str& name, float weight);
    virtual int blendShapeIndex(const Str& name) const;
    virtual float blendShapeWeight(const Str& name) const;
    virtual float blendShapeWeight(int index) const;
    virtual void setTime(float seconds);
    virtual void setLevel(int value);
    virtual float floatValue() const;
    virtual void setFloatValue(float value);
    virtual void flipNormals();
    virtual Array<Edge>& edgeArray();
    virtual Array<Face>& faceArray();
    virtual List<Face>& faceList();
    virtual Array<Vertex>& vertexArray();
    virtual Array<MaterialGroup*>& materialGroups();
    // flags: 1 position, 2 normal, 4 tangent, 8 binormal, 0x10 texture layers, 0x20 colour.
    virtual Geometry* compile(RasterPipeline primitive, bool indexed, int flags);
    virtual void print();
    virtual bool collide(Collision& query, const Vector3D& limit);
    virtual bool intersectCollision(Collision& query);
    virtual bool intersect(const Vector3D& start, const Vector3D& end, Vector3D& hit);
    virtual Hit rayIntersect(const Vector3D& origin, const Vector3D& direction);
    virtual List<FaceGroup>& faceGroupList();
    virtual FaceGroup* getFaceGroup(int index);
    virtual bool writeOBJ(const Str& path);
    // Writes the model file at the file's path, through a temporary file renamed over it.
    virtual bool saveBin(File& file);
    // Reads the model file at the file's path; a damaged file leaves the model empty, false
    // and an error text naming the file and the record.
    virtual bool loadBin(File& file);
    virtual bool needsUpdate();
    virtual bool update();
    virtual void setNeedsUpdate(bool flag);
    virtual bool createBuffers();

    // The containers prepared for subdivision and the components selected in them. The
    // selection's bases are where geometry 0's second vertex array and this model's vertex
    // array lay when the pointer lists were last made or retargeted.
    List<SubdGeometry>& subdGeometries() { return subdList; }
    // The container at index, or a shared empty one with an error line.
    SubdGeometry& subdGeometry(int index);
    // Geometry 0's second vertex array becomes a copy of the vertex array, with a kind-3
    // pointer per vertex, so a selection of vertex j means vertex j.
    virtual void prepareComponentSelection();
    void setComponentSelection(const ComponentSelection& other) { copySelection(other); }
    const ComponentSelection& componentSelection() const { return selection; }
    void clearSelection();
    void addSelection(const SelectedComponent& entry) { selection.append(entry); }
    void copySelection(const ComponentSelection& other);
    // The mean position of the selected vertices; (0, 0, 0) when none is valid.
    Vector3D selectionCenter();
    // Pointers equal to A + o move to C + o, those equal to B + o to D + o (o = kind × 16).
    void retargetSelection(const char* oldA, const char* newC, const char* oldB, const char* newD);

    const Str& name() const { return nameText; }
    void setName(const Str& text) { nameText = text; }
    const Str& fileName() const { return fileNameText; }
    void setFileName(const Str& path) { fileNameText = path; }
    const Str& errorText() const { return errorValue; }
    int kind() const { return kindValue; }
    int id() const { return idValue; }
    Material* material() const { return materialValue; }
    void setMaterial(Material* material, bool owns);
    const Vector3D& min() const { return minValue; }
    const Vector3D& max() const { return maxValue; }
    const Vector3D& center() const { return centerValue; }
    const Vector3D& size() const { return sizeValue; }
    float radius() const { return radiusValue; }
    List<Model*>& blendShapes() { return shapes; }
    float blendWeight() const { return weight; }
    // Where the weight lives, for attribute access by address.
    float& blendWeight() { return weight; }
    void setBlendWeight(float value) { weight = value; }
    void setRasterMode(const RasterMode& mode);
    void setBlendMode(BlendMode mode) { blendModeValue = mode; }
    bool isLighted() const;
    const List<Geometry*>& geometries() const { return geometryList; }
    void addGeometry(Geometry* geometry) { geometryList.append(geometry); }
    const List<IndexBuffer*>& indexBuffers() const { return indexBufferList; }
    VertexBuffer* vertexBuffer() const { return vertexBufferValue; }
    Array<int>& vertexIndexTable() { return vertexIndices; }

    // "Tri", "Quad", "Obj" ... and "Undefined" for unknown codes.
    static const char* kindName(int kind);

protected:
    void freeBuffers();
    bool readFile(File& file);
    bool damaged(const char* what, int index = -1);
    // The file made by body in memory, then moved over path in one step.
    bool writeInOneStep(const Str& path, int version, const std::function<bool(File&)>& body);
    // Magic, the file's version, the lump table, the vertex block, a zero base tag of
    // tagBytes bytes and the geometry count; then each geometry with its material record.
    bool writeHead(File& file, int tagBytes);
    bool writeGeometries(File& file);
    // The elements a draw can ask of the attribute (vertices 0 to reach - 1 from offset)
    // lie inside a block of vertexCount vertices.
    // The stencil shadow in two halves: the volume counted into the cleared stencil (front
    // faces up, back faces down, colour writes off), then a screen quad of the given colour
    // blended over the pixels left non-zero.
    // The bounding box: emptied, widened point by point, then size and centre set.
    void beginBounds();
    void widenBounds(const Vector3D& p) { widen(minValue, maxValue, p); }
    void finishBounds();
    static void widen(Vector3D& low, Vector3D& high, const Vector3D& p);
    void countShadowVolume(GraphicsDevice& device, const Vector3D& light, const Color& color);
    static void darkenShadowedPixels(GraphicsDevice& device, const Color& quad);
    static bool attributeFits(const VertexAttribute& attribute, std::int64_t offset, std::int64_t reach,
                              std::int64_t vertexCount);

    RasterMode* rasterModeBox = nullptr;
    BlendMode blendModeValue;
    List<Geometry*> geometryList;
    List<Face> faces;
    List<FaceGroup> faceGroups;
    Array<int> vertexIndices;
    Array<Vertex> vertices;
    Material* materialValue = nullptr;
    bool ownsMaterial = false;
    Array<MaterialGroup*> materialGroupArray;
    // The materials read with the geometries of a model file; freed with them.
    List<Material*> loadedMaterials;
    Str nameText;
    Str errorValue;
    Str fileNameText;
    int kindValue = 0;
    Vector3D minValue;
    Vector3D maxValue;
    Vector3D sizeValue;
    Vector3D centerValue;
    float radiusValue = 0.0f;
    int idValue = 0;
    float weight = 0.0f;
    float freeValue = 0.0f;
    List<Model*> shapes;
    List<SubdGeometry> subdList;
    ComponentSelection selection;
    const char* selectionBases[2] = {nullptr, nullptr};
    VertexBuffer* vertexBufferValue = nullptr;
    List<IndexBuffer*> indexBufferList;
};

} // namespace Vantorel
