// From indexed faces to what the renderer draws: one vertex per face corner, the vertex
// index table, geometries per material group and primitive kind, planes and normals.
#include "GeometryIndexed.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "Material.h"
#include "ObjModel.h"
#include "VertexAttribute.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace Vantorel {

namespace {

// Expands a mesh whose faces share positions into flat arrays that geometries can draw from. The
// passes build on each other: computeFacePlanes stores a normal in each face of three or more
// corners, computeVertexNormals turns face normals into entries of normals_ and per-corner
// indices, and createVertexArray copies what those indices select into vertices. The geometries
// hold raw pointers into that vertex storage, so both are replaced together. The remaining methods
// draw normals for debugging, measure bounds and give a view with one vertex per position.
void normalizeIfLong(Vector3D& v) {
    const float length = v.length();
    if (length >= 1e-6f)
        v = v * (1.0f / length);
}

} // namespace

// Needs at least three vertex indices, since the first three corners alone define the plane.
// Corners (0,0,2), (1,0,2), (0,1,2) give the normal (0,0,1) and distance 2, so a point p lies on
// the plane when n.dot(p) equals the stored distance. Corners in one line give a cross product
// near zero, which normalizeIfLong leaves unscaled instead of dividing by it.
void ObjModel::setFacePlane(Face& face) {
    const Vector3D* p = positions_.getData();
    const int* v = face.vertexIndices.getData();
    const Vector3D& p0 = p[v[0]];
    Vector3D n = (p[v[1]] - p0).cross(p[v[2]] - p0);
    normalizeIfLong(n);
    face.setNormal(n);
    face.setPlane(n.x, n.y, n.z, n.dot(p0));
}

bool ObjModel::computeFacePlanes() {
    for (Face& face : faces)
        if (face.vertexIndices.getNumElements() >= 3)
            setFacePlane(face);
    return true;
}

// Reads face.normal(), so the face planes must be current before this runs. Smooth mode makes one
// normal per position; flat mode makes one per face, shared by its corners.
bool ObjModel::computeVertexNormals(bool smooth) {
    normals_.clear();
    if (smooth) {
        // One pass over the faces: each occurrence of a position adds its face's normal.
        const int n = positions_.getNumElements();
        normals_.reserve(n);
        LargeVector<Vector3D> sums(size_t(n > 0 ? n : 0));
        LargeVector<int> occurrences(sums.size(), 0);
        for (const Face& face : faces)
            for (int k = 0; k < face.vertexIndices.getNumElements(); ++k) {
                const int i = face.vertexIndices.getData()[k];
                // Every face counts equally whatever its area, because the stored normals were
                // already scaled to unit length. Normals (1,0,0) and (0,1,0) sum to (1,1,0),
                // average to (0.5,0.5,0) and end as about (0.71,0.71,0).
                sums[size_t(i)] += face.normal();
                ++occurrences[size_t(i)];
            }
        for (int i = 0; i < n; ++i) {
            Vector3D normal = sums[size_t(i)];
            // A position no face uses still gets an entry below. Normal i must belong to position
            // i, because the faces reuse their vertex indices as normal indices.
            if (occurrences[size_t(i)] == 0)
                Log::warning("ObjModel::computeVertexNormals compute error\n");
            else
                normal = normal * (1.0f / float(occurrences[size_t(i)]));
            normalizeIfLong(normal);
            normals_.append(normal);
        }
        // Each face's normal indices are a copy of its vertex indices, all in one block.
        LargeVector<int> block;
        // The block gets its full size before any face borrows from it, since growing it later
        // could move the storage under pointers already handed out. Sizes are summed by
        // getMaxSize, not by element count, because the copy below takes each array's whole
        // capacity.
        size_t size = 0;
        for (const Face& face : faces)
            size += size_t(face.vertexIndices.getMaxSize());
        block.resize(size);
        size_t at = 0;
        for (Face& face : faces) {
            const Array<int>& vertices = face.vertexIndices;
            if (!vertices.getData() || vertices.getMaxSize() <= 0) {
                face.normalIndices = vertices;
                continue;
            }
            std::copy(vertices.getData(), vertices.getData() + vertices.getMaxSize(), block.data() + at);
            face.normalIndices.borrow(block.data() + at, vertices.getMaxSize(), vertices.getNumElements());
            face.normalIndices.setGrowBy(vertices.getGrowBy());
            at += size_t(vertices.getMaxSize());
        }
        // The faces now use the new block; the old one, if any, can go.
        normalIndexBlock_ = std::move(block);
        return true;
    }
    // Here i is the number of the face. Each face appends a normal, even one with too few corners
    // for a plane, so that index i keeps pointing at the normal of face i.
    int i = 0;
    for (Face& face : faces) {
        normals_.append(face.normal());
        face.normalIndices.resize(0);
        face.normalIndices.resize(face.vertexIndices.getNumElements());
        for (int k = 0; k < face.vertexIndices.getNumElements(); ++k)
            face.normalIndices.append(i);
        ++i;
    }
    return true;
}

bool ObjModel::createVertexArray(bool reverseWinding) {
    // The old geometries go first because their attributes point into the vertex storage that is
    // replaced further down.
    for (Geometry* geometry : geometryList)
        delete geometry;
    geometryList.clear();
    const Str groupless("undefined");
    int vertexCount = 0;
    int f = 0;
    for (const Face& face : faces) {
        const int n = face.vertexIndices.getNumElements();
        // Only faces with three or more corners get vertices; this test must agree with the one
        // that skips faces in the group loop. Faces of 3, 5 and 2 corners make 8 vertices and one
        // logged error.
        if (n > 2) {
            vertexCount += n;
        } else {
            const int g = faceGroupIndex(f);
            Log::errorf("obj %s : face %d : group %s has invalid topology with %d verticies \n", orEmpty(fileNameText),
                        f, orEmpty(g >= 0 ? faceGroups.get(g).name() : groupless), n);
        }
        ++f;
    }
    // The vertex array uses a block of the model's own, made for huge pages.
    vertices.resize(0);
    // The swap leaves the previous block in the temporary, which frees it at the end of this
    // statement. That is why vertices lets go of its elements beforehand and borrows the new block
    // only afterwards.
    LargeVector<Vertex>(size_t(vertexCount)).swap(vertexBlock_);
    vertices.borrow(vertexBlock_.data(), vertexCount, vertexCount);
    vertexIndices.resize(0);
    vertexIndices.resize(vertexCount);
    vertexIndices.setNumElements(vertexCount);
    // Vertices are filled group by group, so an entry that stays -1 belongs to a slot no material
    // group reached.
    for (int i = 0; i < vertexCount; ++i)
        vertexIndices.getData()[i] = -1;

    // Faces, texels and normals are read by position: from the room they were read into, or
    // through the lists' index.
    const int texelCount = texels_.getCount();
    const int normalCount = normals_.getCount();
    const int faceCount = faces.getCount();

    Vertex* out = vertices.getData();
    int next = 0;
    for (int g = 0; g < materialGroupArray.getNumElements(); ++g) {
        MaterialGroup* group = materialGroupArray.get(g);
        Material* material = group->material();
        const int layers = material ? material->textureCount() : 0;
        Array<int> triangles, quads;
        List<Array<int>> polygons;
        // Group ranges include their end and are clamped to the faces present: with 12 faces, a
        // range of -1 to 20 becomes 0 to 11. An end before the start makes the loops below run
        // zero times.
        const int first = group->start() < 0 ? 0 : group->start();
        const int last = group->end() < faceCount ? group->end() : faceCount - 1;
        // Made at their size: grown corner by corner they would be copied again and again.
        int triangleCorners = 0, quadCorners = 0;
        for (int fi = first; fi <= last; ++fi) {
            const int n = faces.at(fi).vertexIndices.getNumElements();
            triangleCorners += n == 3 ? 3 : 0;
            quadCorners += n == 4 ? 4 : 0;
        }
        triangles.resize(triangleCorners);
        quads.resize(quadCorners);
        for (int fi = first; fi <= last; ++fi) {
            Face& face = faces.at(fi);
            const int n = face.vertexIndices.getNumElements();
            if (n <= 2)
                continue;
            Array<int>* list = n == 3 ? &triangles : (n == 4 ? &quads : nullptr);
            if (!list) {
                Log::debugf("Creating fan for poly in object %s face %d group \"%s\" contains polygone with %d edges\n",
                            orEmpty(fileNameText), fi, orEmpty(group->name()), n);
                list = &polygons.appendEmpty();
                list->resize(n);
            }
            for (int c = 0; c < n; ++c) {
                // Reversing changes the order in which corners are written, not the index lists,
                // which still ascend. A quad is read as corners 3, 2, 1, 0, and since k also
                // selects texel, normal and colour, each stays with its own position.
                const int k = reverseWinding ? n - 1 - c : c;
                // The total above counts each face once, while overlapping group ranges visit a
                // face again. With two triangles listed in two groups, the seventh corner asks for
                // slot 6 of 6; stopping here keeps the write inside the block.
                if (next >= vertexCount) {
                    Log::errorf("ObjModel::createVertexArray() : group faces (MaterialGroup) not in sync with verticies "
                                "(double faces created from group info) skipping ... in model %s request for vert %d "
                                "in faceGroup %d, where max verts has been computed as %d\n",
                                orEmpty(nameText), next, fi, vertexCount);
                    break;
                }
                const int i = next++;
                list->append(i);
                const int position = face.vertexIndices.getData()[k];
                // Slot i of vertexIndices leads back from a drawn vertex to its shared position,
                // so both arrays must be filled with the same i.
                vertexIndices.getData()[i] = position;
                Vertex& vertex = out[i];
                // Texel, normal and colour are optional per corner. A missing or out-of-range
                // index leaves that part of the vertex as it was constructed; only a texel index
                // in a model without texels is logged.
                if (k < face.texCoordIndices.getNumElements()) {
                    const int texel = face.texCoordIndices.getData()[k];
                    if (texelCount > 0) {
                        if (texel >= 0 && texel < texelCount)
                            vertex.uv = texels_.at(texel);
                    } else
                        Log::errorf("createVertexArray expecting texels_ for ObjModel %s\n", orEmpty(nameText));
                }
                if (k < face.normalIndices.getNumElements()) {
                    const int normal = face.normalIndices.getData()[k];
                    if (normal >= 0 && normal < normalCount)
                        vertex.normal = normals_.at(normal);
                }
                if (k < face.extraIndices.getNumElements() && colors_.getNumElements() > 0) {
                    const int colour = face.extraIndices.getData()[k];
                    if (colour >= 0 && colour < colors_.getNumElements()) {
                        const Color& c = colors_.getData()[colour];
                        vertex.setColor(c.r, c.g, c.b, c.a);
                    }
                }
                vertex.position = positions_.getData()[position];
            }
        }
        auto makeGeometry = [&](RasterPipeline primitive, Array<int>&& indices, bool logLayers) {
            GeometryIndexed* geometry = new GeometryIndexed(primitive, false);
            geometry->setMaterial(material);
            // The attributes keep addresses inside the vertex array, so anything that reallocates
            // vertices must rebuild the geometries too. The offsets 12, 48 and 76 have to match
            // where Vertex stores its normal, uv and colour.
            const char* base = reinterpret_cast<const char*>(vertices.getData());
            geometry->addAttribute(new VertexAttribute("Position", "Vertex Position Data", 0, 0, 3, 2, 80, base, 0));
            geometry->addAttribute(new VertexAttribute("Normal", "Vertex Normal Data", 0, 1, 3, 2, 80, base + 12, 0));
            // Every texture layer starts out on the same uv field; addBlendShape may later point a
            // layer at the coordinates of a shape.
            for (int layer = 0; layer < layers; ++layer) {
                Str name;
                name.format("TextureLayer %d", layer);
                geometry->addAttribute(
                    new VertexAttribute(name, "Vertex Texture Coordinates", 0, 2, 2, 2, 80, base + 48, layer));
                if (logLayers)
                    Log::infof("TextureLayer %d for object %s\n", layer, orEmpty(nameText));
            }
            if (colors_.getNumElements() > 0)
                geometry->addAttribute(new VertexAttribute("Color", "Vertex Color Data", 0, 3, 4, 4, 80, base + 76, 0));
            // The count is taken before the move, which may leave indices empty.
            const int count = indices.getNumElements();
            geometry->setIndices(std::move(indices));
            geometry->setCount(count);
            geometryList.append(geometry);
        };
        // A group that brings its own index lists is drawn from the first one only, and the lists
        // collected above are dropped. Its corners have still taken up slots in vertices.
        if (group->indexLists.getNumElements() > 0) {
            makeGeometry(RasterPipeline(6), Array<int>(group->indexLists.get(0)), false);
            continue;
        }
        if (triangles.getNumElements() > 0)
            makeGeometry(RasterPipeline(5), std::move(triangles), true);
        if (quads.getNumElements() > 0)
            makeGeometry(RasterPipeline(8), std::move(quads), true);
        // Polygons are not merged as triangles and quads are, because their corner counts vary and
        // a joined list would not show where one ends. Two triangles, one quad and two pentagons
        // therefore make four geometries.
        for (Array<int>& polygon : polygons)
            makeGeometry(RasterPipeline(7), std::move(polygon), false);
    }
    if (materialGroupArray.getNumElements() == 0 && !materialValue)
        setMaterial(new Material(Str("")), true);
    // Keeps the rest pose in step with the rebuilt vertices. Without shapes there is nothing to
    // refresh, as addBlendShape takes this copy itself when the first shape arrives.
    if (shapes.getCount() > 0)
        restVertices_ = vertices;
    return true;
}

void ObjModel::computeBoundingBox() {
    // Before createVertexArray has run there are no vertices to measure, so the bounds then come
    // from the raw positions.
    if (vertices.getNumElements() > 0) {
        Model::computeBoundingBox();
        return;
    }
    beginBounds();
    for (int i = 0; i < positions_.getNumElements(); ++i)
        widenBounds(positions_.getData()[i]);
    finishBounds();
}

void ObjModel::renderFaceNormals() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device)
        return;
    device->disableTexture();
    device->setLineSmooth(true);
    for (const Face& face : faces) {
        const int n = face.vertexIndices.getNumElements();
        if (n < 1)
            continue;
        // The centre is the plain average of the corners, and the line is 2.1 units long for a
        // unit normal.
        Vector3D centre;
        for (int k = 0; k < n; ++k)
            centre += positions_.getData()[face.vertexIndices.getData()[k]];
        centre = centre * (1.0f / float(n));
        device->DrawLine(centre, centre + face.normal() * 2.1f, Color(1, 1, 0, 1), 1.0f);
    }
}

void ObjModel::renderVertexNormals() {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device || normals_.isEmpty())
        return;
    // Stops at the shorter of the two index arrays, so corners without a normal index are skipped.
    for (const Face& face : faces)
        for (int k = 0; k < face.vertexIndices.getNumElements() && k < face.normalIndices.getNumElements(); ++k) {
            const Vector3D& p = positions_.getData()[face.vertexIndices.getData()[k]];
            const Vector3D& n = normals_.get(face.normalIndices.getData()[k]);
            device->DrawLine(p + n * 0.1f, p, Color(0, 1, 0, 1), 1.0f);
        }
}

// The returned reference is shared by all models: the next call, on whichever model, overwrites
// it, so results needed for longer must be copied.
Array<Vertex>& ObjModel::vertexArray() {
    static Array<Vertex> flat;
    const int n = positions_.getNumElements();
    flat.resize(0);
    flat.resize(n);
    flat.setNumElements(n);
    // Normals and texels carry no position index here, so they are paired by order and only when
    // the counts match. A cube with 8 positions and 6 flat normals gets its positions alone.
    const bool withNormals = normals_.getCount() == n;
    const bool withTexels = texels_.getCount() == n;
    auto normal = normals_.begin();
    auto texel = texels_.begin();
    for (int i = 0; i < n; ++i) {
        Vertex& v = flat.getData()[i];
        v.position = positions_.getData()[i];
        if (withNormals)
            v.normal = *normal, ++normal;
        if (withTexels)
            v.uv = *texel, ++texel;
    }
    Log::errorf("this should not be used : Array <Vertex> &ObjModel for %s\n", orEmpty(nameText));
    return flat;
}

} // namespace Vantorel
