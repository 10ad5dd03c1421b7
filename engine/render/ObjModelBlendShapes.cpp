// Blend shapes: other OBJ files of the same topology kept as differences to this model,
// with a binary cache beside each shape file.
#include "AssetPipeline.h"
#include "Geometry.h"
#include "Log.h"
#include "ModelManager.h"
#include "ObjModel.h"
#include "VertexAttribute.h"

#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace Vantorel {

namespace {

// Loads shapes, hands them to an owner and stores them as offsets from the model they deform.
// loadBlendShape takes a shape from its cache or its source file and passes it to addBlendShape,
// which computes the position differences, rewrites the shape's vertices in place and may redirect
// a texture layer to it. The model must be in its rest pose with its vertices built by then,
// because differences are taken against its current arrays. Geometries can end up pointing into a
// shape's vertices, so shapes must outlive their use in drawing.
ModelManager* currentModelManager() {
    AssetPipeline* pipeline = AssetPipeline::current();
    if (!pipeline || ModelManager::typeKey() < 0)
        return nullptr;
    return static_cast<ModelManager*>(pipeline->manager(ModelManager::typeKey()));
}

// Modification time in nanoseconds; -1 when the file does not exist.
long long modifiedAt(const Str& path) {
    struct stat status;
    if (stat(orEmpty(path), &status) != 0)
        return -1;
    // The cast comes before the multiplication so that the product is computed in 64 bits.
    return (long long)status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec;
}

} // namespace

// Shapes without a model manager, and the "Neutral" shape this model made, die with it.
static void adopt(Model* shape, List<Model*>& owned) {
    // After this call the caller no longer owns the shape and must not delete it.
    if (ModelManager* models = currentModelManager())
        models->addModel(shape);
    else
        owned.append(shape);
}

// Returns false with errorValue set when the source file has to be read and cannot be; a bad cache
// alone is not a failure.
bool ObjModel::loadBlendShape(const Str& path, const Str& name) {
    ObjModel* shape = new ObjModel();
    shape->setName(name);
    shape->setFileName(path);
    shape->setLoadMaterials(false);
    const Str cache = path.getPathWithoutExtension(false) + Str(".bin");
    const long long cacheTime = modifiedAt(cache), sourceTime = modifiedAt(path);
    bool loaded = false;
    if (cacheTime >= 0) {
        // A cache older than its shape file holds an earlier shape.
        if (sourceTime >= 0 && cacheTime <= sourceTime) {
            Log::warningf("stale blendshape bin file %s is rebuilt\n", orEmpty(cache));
        } else {
            Log::infof("loading blenshape bin file %s\n", orEmpty(cache));
            loaded = shape->loadBin(cache);
            if (!loaded)
                Log::errorf("invalid bin file %s\n", orEmpty(cache));
        }
    }
    // Reached with no cache, a stale one or one that failed to load; the same shape object then
    // reads the source file. On failure it is deleted here because adopt has not yet given it an
    // owner.
    if (!loaded) {
        Log::infof("loading blenshape obj file %s\n", orEmpty(path));
        if (!shape->Load()) {
            errorValue.format("Unable to load object %s %s", orEmpty(path), orEmpty(shape->errorText()));
            Log::error(errorValue);
            delete shape;
            return false;
        }
        Log::infof("saving blenshape bin file %s\n", orEmpty(cache));
        // The cache only saves time: the shape stands without it.
        if (!shape->saveBin(cache))
            Log::warningf("blendshape bin file %s not written : %s\n", orEmpty(cache), orEmpty(shape->errorText()));
    }
    adopt(shape, ownedShapes_);
    return addBlendShape(shape, name);
}

// Add a shape object only once: its vertices are overwritten with differences, and a second call
// would subtract the model again.
bool ObjModel::addBlendShape(ObjModel* shape, const Str& name) {
    if (!shape)
        return false;
    // The first shape added brings in "Neutral" at index 0, so added shapes start at index 1. Its
    // shapeDeltas_ hold the full positions, unlike those of the other shapes, which hold offsets.
    if (shapes.isEmpty()) {
        ObjModel* neutral = new ObjModel();
        neutral->setName(Str("Neutral"));
        neutral->setFileName(shape->fileName());
        neutral->vertices = vertices;
        neutral->positions_ = positions_;
        neutral->texels_ = texels_;
        neutral->shapeDeltas_ = positions_;
        adopt(neutral, ownedShapes_);
        shapes.append(neutral);
        restVertices_ = vertices;
    }
    const int count = positions_.getNumElements();
    if (shape->shapeDeltas_.getMaxSize() != count)
        shape->shapeDeltas_.resize(count);
    shape->shapeDeltas_.setNumElements(count);
    shape->changedVertices_.resize(0);
    // A different position count is logged but not refused: the shape is still appended below,
    // with changedVertices_ empty. The name test only chooses between warning and error.
    if (shape->positions_.getNumElements() != count) {
        Str message;
        message.format("on add blend shape %s for model %s : verts mismatch %d != %d (expected)\n",
                       orEmpty(shape->name()), orEmpty(name), shape->positions_.getNumElements(), count);
        if (shape->name() == "Global_mouShape")
            Log::warning(message);
        else
            Log::error(message);
    } else {
        for (int i = 0; i < count; ++i) {
            const Vector3D d = shape->positions_.getData()[i] - positions_.getData()[i];
            shape->shapeDeltas_.getData()[i] = d;
            // changedVertices_ lists positions that moved by at least 0.00001 along some axis. A
            // move of 0.00002 in y alone is listed; one of 0.000005 is not, though its difference
            // is still stored.
            if (std::fabs(d.x) >= 1e-5f || std::fabs(d.y) >= 1e-5f || std::fabs(d.z) >= 1e-5f)
                shape->changedVertices_.append(i);
        }
    }
    const int both = shape->vertices.getNumElements() < vertices.getNumElements() ? shape->vertices.getNumElements()
                                                                                   : vertices.getNumElements();
    // Only position and normal become differences. The uv stays absolute because a texture layer
    // may read it directly below.
    for (int i = 0; i < both; ++i) {
        Vertex& s = shape->vertices.getData()[i];
        const Vertex& b = vertices.getData()[i];
        s.position = s.position - b.position;
        s.normal = s.normal - b.normal;
    }
    shapes.append(shape);
    // Shape k supplies the coordinates of texture layer k - 1.
    const int length = shapes.getCount();
    int g = 0;
    for (Geometry* geometry : geometryList) {
        int position = 0;
        for (VertexAttribute* attribute : geometry->attributes()) {
            // With "Neutral" and one added shape the length is 2, so that shape, at index 1, feeds
            // layer 1. Layer 0 is never matched and keeps the model's own coordinates.
            if (attribute->semantic == 2 && attribute->layer + 1 == length) {
                // A shorter shape would leave the draw reading past its vertices.
                if (shape->vertices.getNumElements() < vertices.getNumElements()) {
                    Log::warningf("shape %s has %d verticies for %d : texture layer %d keeps its coordinates\n",
                                  orEmpty(shape->name()), shape->vertices.getNumElements(), vertices.getNumElements(),
                                  attribute->layer);
                    break;
                }
                // Offset 48 is the uv field, as in createVertexArray. The attribute now depends on
                // the shape's vertex storage staying in place, and a later createVertexArray puts
                // every layer back on the model's own uv.
                attribute->setData(reinterpret_cast<const char*>(shape->vertices.getData()) + 48);
                Str message;
                message.format("setting model %s geomtry [%d] texture coords '%s' for unit %d to shape %s\n",
                               orEmpty(nameText), g, orEmpty(attribute->name), position, orEmpty(shape->name()));
                std::fputs(orEmpty(message), stdout);
                Log::info(message);
                Log::debug(message);
                Log::warning(message);
                break;
            }
            ++position;
        }
        ++g;
    }
    return true;
}

List<Vector2D>& ObjModel::texelList(int shapeIndex) {
    const int length = shapes.getCount();
    // An index out of range, or a shape that is not an ObjModel, yields this model's own texels,
    // so the caller always gets a usable list. With three shapes, 0 to 2 are accepted and 3 falls
    // back.
    if (shapeIndex < 0 || shapeIndex >= length) {
        std::printf("texelList(shapeIndex %d) is out of range max val = %d\n", shapeIndex, length - 1);
        Log::errorf("texelList(shapeIndex %d) is out of range max val = %d\n", shapeIndex, length - 1);
        return texels_;
    }
    ObjModel* shape = dynamic_cast<ObjModel*>(shapes.get(shapeIndex));
    return shape ? shape->texels_ : texels_;
}

} // namespace Vantorel
