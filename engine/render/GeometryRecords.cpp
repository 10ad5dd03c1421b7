// The binary records of attributes and geometries belong to the model file, whose reader
// bounds every count by the bytes left; until it lands these report that they are missing.
#include "Geometry.h"
#include "GeometryIndexed.h"
#include "Log.h"
#include "VertexAttribute.h"

namespace Vantorel {

bool VertexAttribute::saveBin(File&) {
    Log::warningf("VertexAttribute::saveBin not implemented\n");
    return false;
}

bool VertexAttribute::loadBin(File&) {
    Log::warningf("VertexAttribute::loadBin not implemented\n");
    return false;
}

bool Geometry::saveBin(File&) {
    Log::warningf("Geometry::saveBin not implemented\n");
    return false;
}

bool Geometry::loadBin(File&) {
    Log::warningf("Geometry::loadBin not implemented\n");
    return false;
}

bool GeometryIndexed::saveBin(File&) {
    Log::warningf("GeometryIndexed::saveBin not implemented\n");
    return false;
}

bool GeometryIndexed::loadBin(File&) {
    Log::warningf("GeometryIndexed::loadBin not implemented\n");
    return false;
}

} // namespace Vantorel
