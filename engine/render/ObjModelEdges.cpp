// The shared-edge table, silhouettes against a light and the stencil shadow volume.
#include "GraphicsDevice.h"
#include "Log.h"
#include "ObjModel.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Vantorel {

namespace {

// Edges by their smaller vertex: a chain of edge indices per vertex, each with its larger
// vertex, searched for the larger one. Meshes meet few edges per vertex, so a lookup is a
// short walk.
class EdgeMap {
public:
    EdgeMap(int positions, int corners) : head(size_t(positions > 0 ? positions : 0), -1) {
        chain.reserve(size_t(corners > 0 ? corners : 0));
        larger.reserve(chain.capacity());
    }
    // The edge of a and b, or -1 after recording a new one as the next index.
    int findOrAdd(int a, int b) {
        const int low = a < b ? a : b, high = a < b ? b : a;
        for (int e = head[size_t(low)]; e >= 0; e = chain[size_t(e)])
            if (larger[size_t(e)] == high)
                return e;
        chain.push_back(head[size_t(low)]);
        larger.push_back(high);
        head[size_t(low)] = int(chain.size()) - 1;
        return -1;
    }

private:
    LargeVector<int> head;
    LargeVector<int> chain;
    LargeVector<int> larger;
};

// The edges in the order they are met; reserved for one per corner, so that only the edges
// found take memory.
int addEdge(LargeVector<Edge>& edges, EdgeMap& map, int a, int b, int face, Face& owner, int position) {
    int index = map.findOrAdd(a, b);
    if (index < 0) {
        index = int(edges.size());
        edges.push_back(Edge(a, b, face, -1));
    } else {
        // A third face on the same edge replaces the second.
        edges[size_t(index)].faces[1] = face;
    }
    owner.edgeIndices.getData()[position] = index;
    return index;
}

Vector3D normalizedOrSame(const Vector3D& v) {
    const float length = v.length();
    return length >= 1e-6f ? v * (1.0f / length) : v;
}

} // namespace

Matrix4D& ObjModel::shadowMatrix() {
    static Matrix4D matrix;
    return matrix;
}

void ObjModel::buildEdges() {
    int corners = 0;
    for (const Face& face : faces)
        corners += face.vertexIndices.getNumElements();
    edges_.resize(0);
    LargeVector<Edge> found;
    found.reserve(size_t(corners > 0 ? corners : 0));
    // Vertex indices were checked against the positions when the faces were read.
    EdgeMap map(positions_.getNumElements(), corners);
    // Every face's edge indices in one block.
    LargeVector<int> block(size_t(corners), 0);
    size_t at = 0;
    int i = 0;
    for (Face& face : faces) {
        const int n = face.vertexIndices.getNumElements();
        face.edgeIndices.resize(0);
        if (n >= 1) {
            face.edgeIndices.borrow(block.data() + at, n, n);
            at += size_t(n);
            const int* v = face.vertexIndices.getData();
            addEdge(found, map, v[n - 1], v[0], i, face, n - 1);
            for (int j = 0; j + 1 < n; ++j)
                addEdge(found, map, v[j], v[j + 1], i, face, j);
            if (n > 2)
                setFacePlane(face);
        }
        ++i;
    }
    edgeIndexBlock_ = std::move(block);
    // The table is used where it was built: a copy would write it all again.
    const int count = int(found.size());
    edgeTable_ = std::move(found);
    edges_.borrow(edgeTable_.data(), count, count);
    createEdges();
}

void ObjModel::createEdges() {
    const int edgeCount = edges_.getNumElements();
    int i = 0;
    for (Face& face : faces) {
        const int n = face.edgeIndices.getNumElements();
        for (int j = 0; j < n; ++j) {
            const int e = face.edgeIndices.getData()[j];
            if (e < 0 || e >= edgeCount) {
                Log::errorf("ObjModel::createEdges() : invalid (-1) edgeIndex for face %d edge position %d\n", i, j);
                continue;
            }
            Edge& edge = edges_.getData()[e];
            const int side = edge.side(i);
            if (side < 0) {
                Log::warningf("ObjModel::createEdges() : invalid direction (-1) for edgeIndex %d for face %d edge "
                              "position %d\n",
                              e, i, j);
                continue;
            }
            const int following = face.edgeIndices.getData()[j + 1 < n ? j + 1 : 0];
            if (following < 0 || following >= edgeCount) {
                Log::errorf("ObjModel::createEdges() : invalid nextEdgeIndex (-1) for edgeIndex %d for face %d edge "
                            "position %d\n",
                            e, i, j);
                continue;
            }
            edge.nextEdges[side] = following;
        }
        ++i;
    }
}

void ObjModel::computeSilhouette(Matrix4D transform) {
    computeSilhouette(Vector3D(), transform);
}

void ObjModel::computeSilhouette(const Vector3D& light, const Matrix4D& transform) {
    for (int e = 0; e < edges_.getNumElements(); ++e)
        edges_.getData()[e].flag = 255;
    shadowMatrix() = transform;
    const Matrix4D rotation = transform.withoutTranslation();
    // Lit: the light lies more than 0.01 in front of the face's plane moved into the world,
    // so tilted faces and moved models are judged like axis-parallel ones.
    std::vector<std::uint8_t> lit;
    lit.reserve(size_t(faces.getCount()));
    for (Face& face : faces) {
        const float* plane = face.plane();
        const Vector3D n(plane[0], plane[1], plane[2]);
        const Vector3D r = normalizedOrSame(rotation.transformPoint(n));
        const Vector3D q = transform.transformPoint(n * plane[3]);
        const bool facing = r.dot(light - q) > 0.01f;
        face.setLit(facing ? 1 : 0);
        lit.push_back(facing ? 1 : 0);
    }
    const int faceCount = int(lit.size());
    for (int e = 0; e < edges_.getNumElements(); ++e) {
        Edge& edge = edges_.getData()[e];
        if (edge.faces[0] < 0 || edge.faces[1] < 0 || edge.faces[0] >= faceCount || edge.faces[1] >= faceCount)
            continue;
        if (lit[size_t(edge.faces[0])] != lit[size_t(edge.faces[1])])
            edge.flag = 1;
    }
}

void ObjModel::renderSilhouette(const Color& color) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    const Vector3D* p = positions_.getData();
    for (int e = 0; e < edges_.getNumElements(); ++e) {
        const Edge& edge = edges_.getData()[e];
        if (edge.flag == 1)
            device->DrawLine(p[edge.vertices[0]], p[edge.vertices[1]], color, 2.0f);
    }
}

void ObjModel::renderShadowVolume(Vector3D light, const Color& color) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    const Matrix4D& matrix = shadowMatrix();
    const Vector3D* p = positions_.getData();
    std::vector<const Face*> faceAt;
    faceAt.reserve(size_t(faces.getCount()));
    for (const Face& face : faces)
        faceAt.push_back(&face);
    device->setColor(color);
    device->geometryBegin(RasterPipeline(8));
    for (int e = 0; e < edges_.getNumElements(); ++e) {
        const Edge& edge = edges_.getData()[e];
        if (edge.faces[1] < 0 || edge.flag != 1 || edge.faces[0] < 0 || edge.faces[0] >= int(faceAt.size()))
            continue;
        const bool firstLit = faceAt[size_t(edge.faces[0])]->lit() != 0;
        const Vector3D a = matrix.transformPoint(p[edge.vertices[firstLit ? 1 : 0]]);
        const Vector3D b = matrix.transformPoint(p[edge.vertices[firstLit ? 0 : 1]]);
        const Vector3D da = normalizedOrSame(a - light), db = normalizedOrSame(b - light);
        device->geometryVertex(a);
        device->geometryVertex(b);
        device->geometryVertex(b + db * 10.0f);
        device->geometryVertex(a + da * 10.0f);
    }
    device->geometryEnd();
}

void ObjModel::renderShadow(Vector3D light, const Color& color) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    countShadowVolume(*device, light, color);
    darkenShadowedPixels(*device, Color(0, 0, 0, 0.5f));
}

void ObjModel::renderOpenEdges() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->enableBlend();
    const Vector3D* p = positions_.getData();
    for (int e = 0; e < edges_.getNumElements(); ++e) {
        const Edge& edge = edges_.getData()[e];
        if (edge.faces[0] < 0 || edge.faces[1] < 0)
            device->DrawLine(p[edge.vertices[0]], p[edge.vertices[1]], Color(1, 1, 0, 1), 3.0f);
    }
}

} // namespace Vantorel
