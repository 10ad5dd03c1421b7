#pragma once

#include "List.h"
#include "Shader.h"
#include "ShaderUniform.h"
#include "Str.h"

namespace Vantorel {

class File;

// A vertex and fragment shader pair linked on the current device, with uniforms it owns.
class ShaderProgram {
public:
    explicit ShaderProgram(const Str& name);
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    virtual ~ShaderProgram();

    // Loads basePath + ".vert" and ".frag" (the name when basePath is empty), then links.
    bool load(const Str& basePath);
    bool link();
    bool enable();
    bool disable();
    // Takes ownership only on success.
    bool addUniform(ShaderUniform* uniform);

    bool saveBin(File& file);
    bool loadBin(File& file);
    // With linkProgram false the record is read through and nothing reaches the device:
    // a program from a file that is not trusted to run code is dropped that way.
    bool loadBin(File& file, bool linkProgram);

    const Str& name() const { return nameText; }
    const Str& error() const { return errorText; }
    VertexShader& vertexShader() { return vertex; }
    FragmentShader& fragmentShader() { return fragment; }
    unsigned handle() const { return handleValue; }
    void setHandle(unsigned value) { handleValue = value; }
    int getLinkStatus() const { return linkStatus; }
    void setLinkStatus(int value) { linkStatus = value; }
    List<ShaderUniform*>& uniformList() { return uniforms; }

private:
    Str nameText;
    VertexShader vertex;
    FragmentShader fragment;
    unsigned handleValue = 0;
    int linkStatus = 0;
    Str errorText;
    List<ShaderUniform*> uniforms;
};

} // namespace Vantorel
