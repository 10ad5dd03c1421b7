#pragma once

#include "Array.h"
#include "Color.h"
#include "LargeBlock.h"
#include "List.h"
#include "Model.h"
#include "Str.h"
#include "Vector2D.h"
#include "Vector3D.h"

#include <vector>

namespace Vantorel {

class Collision;
class FileData;
class MaterialManager;
struct PendingFaces;

// A Wavefront OBJ mesh with its MTL materials: read into positions, texels, normals, faces
// and groups, then turned into one vertex per face corner, edges, planes and geometries per
// primitive kind. Reading checks every count and index against what it refers to; a file
// that fails leaves the model empty with an error text naming the line or record.
class ObjModel : public Model {
public:
    ObjModel();
    explicit ObjModel(const Str& path);
    ~ObjModel() override;

    void reset() override;
    void render() override;
    void renderSilhouette(const Color& color) override;
    using Model::renderShadowVolume;
    void renderShadowVolume(Vector3D light, const Color& color) override;
    using Model::renderShadow;
    void renderShadow(Vector3D light, const Color& color) override;
    using Model::computeSilhouette;
    void computeSilhouette(Matrix4D transform) override;
    // With the light (world space) the lit flags are judged against.
    virtual void computeSilhouette(const Vector3D& light, const Matrix4D& transform);
    void renderFaceNormals() override;
    void renderOpenEdges() override;
    bool Load() override;
    bool loadBlendShape(const Str& path, const Str& name) override;
    void computeBoundingBox() override;
    void setTime(float seconds) override;
    Array<Edge>& edgeArray() override { return edges_; }
    // One vertex per position, in a process-wide list refilled on every call.
    Array<Vertex>& vertexArray() override;
    void print() override;
    bool collide(Collision& query, const Vector3D& limit) override;
    bool intersectCollision(Collision& query) override;
    bool intersect(const Vector3D& start, const Vector3D& end, Vector3D& hit) override;
    List<FaceGroup>& faceGroupList() override { return faceGroups; }
    FaceGroup* getFaceGroup(int index) override;
    bool writeOBJ(const Str& path) override;
    // Written in memory and moved over the old file in one step.
    bool saveBin(File& file) override;
    bool loadBin(File& file) override;
    bool needsUpdate() override { return collisionDirty_; }
    bool update() override { return true; }
    void setNeedsUpdate(bool flag) override { collisionDirty_ = flag; }

    virtual bool addBlendShape(ObjModel* shape, const Str& name);
    virtual bool intersectEllipsoid(Collision& query);
    virtual void renderVertexNormals();
    virtual Array<Vector3D>& positions() { return positions_; }
    virtual Array<Color>& colors() { return colors_; }
    virtual List<Vector3D>& normals() { return normals_; }
    virtual List<Vector2D>& texelList(int shapeIndex);
    virtual List<Vector2D>& texelList() { return texels_; }

    bool saveBin(const Str& path);
    bool loadBin(const Str& path);
    bool readOBJ(FileData& data);
    bool readMTL(FileData& data);

    void setLoadMaterials(bool on) { loadMaterials_ = on; }
    void setUseMaterialManager(bool on) { useMaterialManager_ = on; }
    bool loadMaterials() const { return loadMaterials_; }
    FaceGroup* getFaceGroup(const Str& name);
    int faceGroupIndex(int faceIndex);
    Material* materialForFace(int faceIndex);
    const List<Str>& comments() const { return comments_; }
    float frameTime() const { return frameTime_; }
    const Array<Vector3D>& shapeDeltas() const { return shapeDeltas_; }
    const Array<int>& changedVertices() const { return changedVertices_; }
    const Array<Vertex>& restVertices() const { return restVertices_; }

    bool createVertexArray(bool reverseWinding);
    bool computeFacePlanes();
    bool computeVertexNormals(bool smooth);
    void buildEdges();
    void createEdges();
    bool faceContains(const Vector3D& point, const Face& face);
    static bool pointInTriangle(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& p);
    int updateCollisionPositions();

    // The model-to-world matrix of the last computeSilhouette, shared by all models.
    static Matrix4D& shadowMatrix();

protected:
    // Empties the model and keeps why: the error text, also logged.
    bool failLoad(const Str& why);
    // Fields after the geometries: faces, groups, positions, material groups, edges, the
    // vertex index table and texels.
    bool writeBody(File& file);
    void setFacePlane(Face& face);
    MaterialManager* materialContext();
    // Error texts name the face's line, found by reading the text again.
    bool checkIndices(FileData& data);
    void refreshForQuery();

    // What the faces' index arrays use instead of an allocation each (Array::borrow): the
    // reader's vertex, texel and normal indices, the computed normals' and the edges'; and
    // the blocks the edge and vertex arrays use.
    void makeFaces(PendingFaces& pending);
    LargeVector<int> faceIndexBlock_;
    LargeVector<int> normalIndexBlock_;
    LargeVector<int> edgeIndexBlock_;
    LargeVector<Edge> edgeTable_;
    LargeVector<Vertex> vertexBlock_;

    Array<Vector3D> positions_;
    Array<Color> colors_;
    List<Vector2D> texels_;
    List<Vector3D> normals_;
    Array<Vector3D> shapeDeltas_;
    Array<Edge> edges_;
    List<Str> comments_;
    bool loadMaterials_ = true;
    Array<Vertex> restVertices_;
    int materialMark_ = 0;
    float frameTime_ = 0.0f;
    bool collisionDirty_ = false;
    Array<int> changedVertices_;
    bool useMaterialManager_ = true;
    // Shapes loaded or made here while no model manager existed to own them.
    List<Model*> ownedShapes_;
};

} // namespace Vantorel
