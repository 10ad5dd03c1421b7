#pragma once

#include "Str.h"

namespace Vantorel {

class File;

// A named uniform with its default value; type 0 undefined, 1 int, 2 float, 3 vec3.
class ShaderUniform {
public:
    ShaderUniform() = default;
    ShaderUniform(const Str& name, int value);
    ShaderUniform(const Str& name, float value);
    ShaderUniform(const Str& name, float x, float y, float z);
    virtual ~ShaderUniform() = default;

    void setLocation(int value) { location = value; }

    bool saveBin(File& file);
    bool loadBin(File& file);

    Str name;
    int type = 0;
    int intValue = 0;
    float floatValue = 0.0f;
    float vec3Value[3] = {0.0f, 0.0f, 0.0f};
    int location = -1;
};

} // namespace Vantorel
