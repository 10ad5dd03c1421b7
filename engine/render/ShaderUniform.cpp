/*
 * Builds a typed uniform value and stores it in a binary record made of the name, a four-byte type
 * and a payload that depends on the type. An int or a float takes four bytes, a vec3 twelve, and
 * an undefined type none. Saving and loading must agree on these sizes, since the next record is
 * found only by what was consumed here.
 */
#include "ShaderUniform.h"

#include "BinaryRecord.h"
#include "Log.h"

namespace Vantorel {

ShaderUniform::ShaderUniform(const Str& name, int value) : name(name), type(1), intValue(value), floatValue(float(value)) {}

// Both numeric fields are filled whichever type is given: 2.7f is kept as the float, and the int
// is cut to 2.
ShaderUniform::ShaderUniform(const Str& name, float value)
    : name(name), type(2), intValue(int(value)), floatValue(value) {}

ShaderUniform::ShaderUniform(const Str& name, float x, float y, float z) : name(name), type(3), vec3Value{x, y, z} {}

bool ShaderUniform::saveBin(File& file) {
    if (!name.write(file))
        return false;
    Log::infof("ShaderUniform saveBin -> saving uniform %s\n", name.c_str() ? name.c_str() : "");
    record::writeBytes(file, &type, 4);
    switch (type) {
    case 0:
        Log::infof("ShaderUniform saveBin -> type is undefined !\n");
        break;
    case 1:
        record::writeBytes(file, &intValue, 4);
        Log::infof("ShaderUniform saveBin -> default Int value %d\n", intValue);
        break;
    case 2:
        record::writeBytes(file, &floatValue, 4);
        Log::infof("ShaderUniform saveBin -> default Int value %f\n", floatValue);
        break;
    case 3:
        record::writeBytes(file, vec3Value, 12);
        Log::infof("ShaderUniform saveBin -> default Vec3 value %f %f %f\n", vec3Value[0], vec3Value[1], vec3Value[2]);
        break;
    default:
        Log::errorf("ShaderUniform saveBin -> type is invalid !\n");
        break;
    }
    return true;
}

bool ShaderUniform::loadBin(File& file) {
    if (!name.read(file))
        return false;
    Log::infof("ShaderUniform loadBin -> loading uniform %s\n", name.c_str() ? name.c_str() : "");
    // An unreadable type becomes 0, so the uniform ends up undefined and no payload is read.
    if (!record::readBytes(file, &type, 4))
        type = 0;
    // Only the field that belongs to the type is read; the other value fields keep what they held
    // before.
    switch (type) {
    case 0:
        Log::infof("ShaderUniform loadBin -> type is undefined !\n");
        break;
    case 1:
        record::readBytes(file, &intValue, 4);
        Log::infof("ShaderUniform loadBin -> default Int value %d\n", intValue);
        break;
    case 2:
        record::readBytes(file, &floatValue, 4);
        Log::infof("ShaderUniform loadBin -> default Int value %f\n", floatValue);
        break;
    case 3:
        record::readBytes(file, vec3Value, 12);
        Log::infof("ShaderUniform loadBin -> default Vec3 value %f %f %f\n", vec3Value[0], vec3Value[1], vec3Value[2]);
        break;
    default:
        Log::errorf("ShaderUniform loadBin -> type is invalid !\n");
        break;
    }
    return true;
}

} // namespace Vantorel
