/*
 * Declares the shader object that holds source text, device handle and last error, with two
 * subclasses that differ only in the type number they pass up. Source arrives through load,
 * setSource or loadBin, and compile then works on whatever text is held.
 */
#pragma once

#include "Str.h"

namespace Vantorel {

class File;

// One GLSL shader: its source from a file, its device object once compiled, its last error.
class Shader {
public:
    // Type 1 vertex, 0 fragment.
    Shader(const Str& name, const Str& fileName, int type);
    virtual ~Shader() = default;

    virtual bool load(const Str& path);
    virtual bool unimplemented();
    virtual bool compile();
    virtual Str fileName();
    virtual Str source();
    virtual Str error();
    virtual void setHandle(unsigned handle);
    virtual unsigned handle();

    int type() const { return typeValue; }
    const Str& name() const { return nameText; }
    void setSource(const Str& text) { sourceText = text; }
    void setError(const Str& text) { errorText = text; }

    bool saveBin(File& file);
    bool loadBin(File& file);

private:
    Str nameText;
    Str fileNameText;
    Str sourceText;
    unsigned handleValue = 0;
    Str errorText;
    // Set by the constructor and not changed by loadBin, which checks the type found in the file
    // against it.
    int typeValue;
};

class VertexShader : public Shader {
public:
    VertexShader(const Str& name, const Str& fileName) : Shader(name, fileName, 1) {}
};

class FragmentShader : public Shader {
public:
    FragmentShader(const Str& name, const Str& fileName) : Shader(name, fileName, 0) {}
};

} // namespace Vantorel
