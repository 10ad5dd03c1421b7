// The OBJ model's own binary file: everything derived from the OBJ text, read back without
// parsing. Counts are checked against the bytes left and indices against what they index
// before anything is kept.
#include "AssetPipeline.h"
#include "BinaryRecord.h"
#include "GeometryIndexed.h"
#include "Log.h"
#include "Material.h"
#include "MaterialManager.h"
#include "ObjModel.h"
#include "VertexAttribute.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Vantorel {

namespace {

constexpr std::int32_t writtenVersion = 2;

// The smallest records, for the count checks: a face (four empty arrays, normal, reserved,
// plane, empty name, lit flag), a face group (empty name, range, flag, two corners).
constexpr std::int64_t smallestFace = 4 * 4 + 12 + 4 + 16 + 4 + 1;
// Comes to 37 bytes. A material group is a name followed by such a record, so its check in loadBin
// adds 4 and uses 41.
constexpr std::int64_t smallestGroup = 4 + 4 + 4 + 1 + 24;
// A material record and a geometry record take at least 82 and 20 bytes.
constexpr std::int64_t smallestGeometry = 82 + 20;

// Byte offset of an attribute's data inside a vertex, by semantic; -1 for semantics the
// file cannot carry.
int semanticOffset(int semantic) {
    // The offsets lie within the 80 bytes that loadBin reads per vertex; the last one leaves 4
    // bytes for its data.
    switch (semantic) {
    case 0: return 0;
    case 1: return 12;
    case 2: return 48;
    case 3: return 76;
    default: return -1;
    }
}

// The end is exclusive. A low of -1 admits -1 as "none": with end 4, the values -1 to 3 pass.
bool inRange(int value, int low, int end) {
    return value >= low && value < end;
}

bool allInRange(const Array<int>& values, int low, int end) {
    for (int k = 0; k < values.getNumElements(); ++k)
        if (!inRange(values.getData()[k], low, end))
            return false;
    return true;
}

// An empty group sits between its neighbours: end = start - 1.
bool rangeFits(const FaceGroup& group, int faceCount) {
    // With 10 faces, start 3 and end 2 is a valid empty group, as is start 10 and end 9 behind the
    // last face; end 10 is refused. A file without faces can still hold a group with start 0 and
    // end -1.
    return group.start() >= 0 && group.start() <= faceCount && group.end() >= group.start() - 1
        && group.end() < faceCount;
}

} // namespace

bool ObjModel::saveBin(const Str& path) {
    File file(path);
    return saveBin(file);
}

bool ObjModel::loadBin(const Str& path) {
    File file(path);
    return loadBin(file);
}

// The target supplies only the path. The writing goes to the File that writeInOneStep hands to the
// lambda, and the && chain stops at the first part that fails.
bool ObjModel::saveBin(File& target) {
    const auto started = std::chrono::steady_clock::now();
    const Str path = target.getPath();
    Log::infof("ObjModel saveBin %s format version %d\n", orEmpty(path), writtenVersion);
    std::printf("verticies_ address %d\n", 0);
    const bool ok = writeInOneStep(path, writtenVersion, [this](File& file) { return writeHead(file, 8) && writeGeometries(file) && writeBody(file); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("ObjModel saveBin %s time %.4f\n", orEmpty(path), seconds);
    return ok;
}

// The order of the blocks is the format: loadBin reads them one after another without tags, so a
// change here needs the same change there. After a failed write ok keeps the later writes from
// running, while the progress lines are still printed.
bool ObjModel::writeBody(File& file) {
    bool ok = record::write(file, std::int32_t(faces.getCount()));
    for (const Face& face : faces)
        ok = ok && face.saveBin(file);
    std::printf("saved %d faces (for collision)\n", faces.getCount());
    ok = ok && record::write(file, std::int32_t(faceGroups.getCount()));
    for (const FaceGroup& group : faceGroups)
        ok = ok && group.saveBin(file);
    std::printf("saved %d face groups (for collision)\n", faceGroups.getCount());
    const std::int32_t p = positions_.getNumElements();
    ok = ok && record::write(file, p) && (p == 0 || record::writeBytes(file, positions_.getData(), size_t(p) * 12));
    std::printf("saved %d object verts (for collision)\n", p);
    const std::int32_t m = materialGroupArray.getNumElements();
    std::printf("numMaterialGroups = %d\n", m);
    ok = ok && record::write(file, m);
    for (int i = 0; ok && i < m; ++i) {
        MaterialGroup* group = materialGroupArray.get(i);
        // A group without material stores a zero in the four bytes that an empty name takes, so
        // that loadBin can call readString in either case.
        if (group->material()) {
            std::printf("saving material group name %s\n", orEmpty(group->material()->name()));
            ok = record::writeString(file, group->material()->name());
        } else {
            ok = record::write(file, std::int32_t(0));
        }
        ok = ok && group->saveBin(file);
    }
    std::printf("saved %d material groups (for collision)\n", m);
    ok = ok && record::writeArray(file, edges_);
    std::printf("saved %d edges (for subd conversion and silhouette)\n", edges_.getNumElements());
    ok = ok && record::writeArray(file, vertexIndices);
    std::printf("saved %d vertexIndexTable_ (for subd conversion and silhouette)\n", vertexIndices.getNumElements());
    ok = ok && record::write(file, std::int32_t(texels_.getCount()));
    for (const Vector2D& t : texels_)
        ok = ok && record::write(file, t);
    std::printf("saved %d texels_ (for subd conversion and silhouette)\n", texels_.getCount());
    return ok;
}

bool ObjModel::loadBin(File& file) {
    // Comes before the open, so the model is reset even when the file cannot be opened.
    reset();
    const Str path = file.getPath();
    if (!file.open()) {
        errorValue = file.getError();
        return false;
    }
    // Named so that it lives until the function returns; a temporary would be gone before the
    // first count check.
    const record::SizeHint size(file.getHandle());
    MaterialManager* manager = materialContext();
    // Record errors name the binary file, not the OBJ it came from.
    const Str modelName = fileNameText;
    fileNameText = path;
    // Every failure after the name swap must return through this lambda, which puts the model's
    // own name back once the error has been reported. The successful path restores it at the end.
    auto damagedRecord = [&](const char* what, int index = -1) {
        damaged(what, index);
        fileNameText = modelName;
        return false;
    };
    std::uint32_t fileMagic = 0;
    std::int32_t version = 0, lumpCount = 0;
    if (!record::read(file, fileMagic) || !record::read(file, version) || !record::read(file, lumpCount)
        || !record::fits(file, lumpCount, 8))
        return damagedRecord("header");
    Log::infof("ObjModel loadBin %s format version %d containing %d lumps\n", orEmpty(path), version, lumpCount);
    Log::printf("ObjModel loadBin %s format version %d containing %d lumps\n", orEmpty(path), version, lumpCount);
    // The lump entries are read to get past them and the first three are printed. No offset is
    // used for seeking; the blocks that follow are read in sequence.
    for (int i = 0; i < lumpCount; ++i) {
        Lump lump;
        if (!record::read(file, lump))
            return damagedRecord("lump table");
        if (i < 3) {
            std::printf("lump offset = %d\n", lump.offset);
            std::printf("lump length = %d\n", lump.length);
        }
    }
    std::int32_t v = 0;
    if (!record::read(file, v) || !record::fits(file, v, 80))
        return damagedRecord("vertex count");
    vertices.resize(v);
    vertices.setNumElements(v);
    // These eight bytes follow the vertices and must be consumed to reach the geometry count.
    // Attribute pointers are built from the memory of vertices instead.
    std::uint64_t address = 0;
    if ((v > 0 && !record::readBytes(file, vertices.getData(), size_t(v) * 80)) || !record::read(file, address))
        return damagedRecord("vertex block");

    std::int32_t g = 0;
    if (!record::read(file, g) || !record::fits(file, g, smallestGeometry))
        return damagedRecord("geometry count");
    // Works on the same handle, so the reads after the geometry loop continue where the last
    // material or geometry record ended.
    record::BorrowedFile records(file.getHandle(), version);
    const Str folder = path.getFolder();
    List<Material*> readMaterials;
    // The attributes will point into this block. Resizing vertices after the loop could move it
    // and leave them dangling.
    char* base = reinterpret_cast<char*>(vertices.getData());
    for (int i = 0; i < g; ++i) {
        Material* material = new Material(Str("default"));
        // The material joins a list before it is loaded, so a failed read does not lose it.
        // readMaterials is a second list, needed to find materials by name for the material
        // groups.
        if (manager)
            manager->append(material);
        else
            loadedMaterials.append(material);
        readMaterials.append(material);
        if (!material->loadBin(records, folder))
            return damagedRecord("material of geometry", i);
        Geometry* geometry = GeometryIndexed::readRecord(records);
        if (!geometry)
            return damagedRecord("geometry", i);
        geometry->setMaterial(material);
        // Appended before the checks below, so a geometry that is refused is already held by the
        // list.
        geometryList.append(geometry);
        // The number of leading vertices the geometry touches. Without indices this is its count;
        // with indices 0, 5 and 2 it is 6, the highest index plus one, and with no indices it is
        // 0.
        std::int64_t reach = geometry->count();
        bool inside = geometry->count() >= 0 && geometry->count() <= v;
        if (geometry->isIndexed()) {
            const Array<int>& indices = static_cast<GeometryIndexed*>(geometry)->indices();
            // Replaces the count check, because an indexed geometry may use more indices than
            // there are vertices.
            inside = allInRange(indices, 0, v);
            reach = 0;
            for (int k = 0; k < indices.getNumElements(); ++k)
                reach = indices.getData()[k] + 1 > reach ? indices.getData()[k] + 1 : reach;
        }
        if (!inside)
            return damagedRecord("geometry", i);
        for (VertexAttribute* attribute : geometry->attributes()) {
            const int offset = semanticOffset(attribute->semantic);
            if (offset < 0 || (v > 0 && !attributeFits(*attribute, offset, reach, v)))
                return damagedRecord("vertex attribute of geometry", i);
            // Attributes share the interleaved vertex block, each starting at its own offset in
            // the first vertex. Without vertices there is nothing to point at.
            attribute->setData(v > 0 ? base + offset : nullptr);
        }
    }

    std::int32_t faceCount = 0;
    if (!record::read(file, faceCount) || !record::fits(file, faceCount, smallestFace))
        return damagedRecord("face count");
    for (int i = 0; i < faceCount; ++i)
        if (!faces.appendEmpty().loadBin(file))
            return damagedRecord("face", i);

    std::int32_t groupCount = 0;
    if (!record::read(file, groupCount) || !record::fits(file, groupCount, smallestGroup))
        return damagedRecord("face group count");
    for (int i = 0; i < groupCount; ++i) {
        FaceGroup& group = faceGroups.appendEmpty();
        group.setFaceList(&faces);
        // The faces are read before the groups, so the range can be checked against the final face
        // count at once.
        if (!group.loadBin(file) || !rangeFits(group, faceCount))
            return damagedRecord("face group", i);
    }

    std::int32_t p = 0;
    if (!record::read(file, p) || !record::fits(file, p, 12))
        return damagedRecord("position count");
    positions_.resize(p);
    positions_.setNumElements(p);
    if (p > 0 && !record::readBytes(file, positions_.getData(), size_t(p) * 12))
        return damagedRecord("positions");

    std::int32_t m = 0;
    if (!record::read(file, m) || !record::fits(file, m, 4 + smallestGroup))
        return damagedRecord("material group count");
    materialGroupArray.resize(m);
    for (int i = 0; i < m; ++i) {
        Str name;
        if (!record::readString(file, name))
            return damagedRecord("material group", i);
        Material* material = nullptr;
        // The first material with the name wins if several share it. When none matches, the group
        // is kept with a null material and only a warning is logged.
        for (Material* each : readMaterials)
            if (!material && each->name() == name)
                material = each;
        if (!material)
            Log::warningf("WARNING material group has invalid material '%s'\n", orEmpty(name));
        // The range 0, 0 is a placeholder until loadBin fills it in, which is why rangeFits runs
        // after the load.
        MaterialGroup* group = new MaterialGroup(Str(""), 0, 0, material);
        materialGroupArray.append(group);
        if (!group->loadBin(file) || !rangeFits(*group, faceCount))
            return damagedRecord("material group", i);
    }

    if (!record::readArray(file, edges_))
        return damagedRecord("edge table");
    const int edgeCount = edges_.getNumElements();
    for (int e = 0; e < edgeCount; ++e) {
        const Edge& edge = edges_.getData()[e];
        // Both vertices must exist, since the edge drawing indexes the positions with them
        // unchecked. Faces and next edges may be -1: an open edge has only one face, and a next
        // edge may not have been set.
        if (!inRange(edge.vertices[0], 0, p) || !inRange(edge.vertices[1], 0, p) || !inRange(edge.faces[0], -1, faceCount)
            || !inRange(edge.faces[1], -1, faceCount) || !inRange(edge.nextEdges[0], -1, edgeCount)
            || !inRange(edge.nextEdges[1], -1, edgeCount))
            return damagedRecord("edge", e);
    }
    // An entry of -1 means the vertex has no position; updateCollisionPositions skips it.
    if (!record::readArray(file, vertexIndices) || !allInRange(vertexIndices, -1, p))
        return damagedRecord("vertex index table");

    std::int32_t t = 0;
    if (!record::read(file, t) || !record::fits(file, t, 8))
        return damagedRecord("texel count");
    for (int i = 0; i < t; ++i) {
        Vector2D texel;
        if (!record::read(file, texel))
            return damagedRecord("texels");
        texels_.append(texel);
    }
    // Faces index positions, edges and texels read after them.
    int f = 0;
    for (const Face& face : faces) {
        // faceContains and intersectEllipsoid use the vertex indices unchecked, so this test is
        // what keeps them inside positions_. Texture coordinate indices are compared only when the
        // file holds texels.
        if (!allInRange(face.vertexIndices, 0, p) || !allInRange(face.edgeIndices, -1, edgeCount)
            || (t > 0 && !allInRange(face.texCoordIndices, 0, t)))
            return damagedRecord("face", f);
        ++f;
    }
    fileNameText = modelName;
    computeBoundingBox();
    return true;
}

} // namespace Vantorel
