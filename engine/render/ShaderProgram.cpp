/*
 * Pairs a vertex and a fragment shader, has the current device link them, and moves the pair with
 * its uniforms to and from a binary record. Loading reads both sources and then links, which
 * compiles each shader before the device uploads the program. The device is looked up at each use
 * rather than kept, so it must be current whenever the program is linked, switched or given a
 * uniform.
 */
#include "ShaderProgram.h"

#include "BinaryRecord.h"
#include "GraphicsDevice.h"
#include "Log.h"

namespace Vantorel {

ShaderProgram::ShaderProgram(const Str& name) : nameText(name), vertex("", ""), fragment("", "") {}

ShaderProgram::~ShaderProgram() {
    // The program owns the uniforms in its list, so pointers taken from uniformList are dead after
    // this.
    for (ShaderUniform* uniform : uniforms)
        delete uniform;
    uniforms.clear();
}

bool ShaderProgram::load(const Str& basePath) {
    // Reset before anything can fail, so a failed load does not keep the status of an earlier
    // link.
    linkStatus = 0;
    // With the name "sky" and an empty base path, the files read are sky.vert and sky.frag.
    const Str base = basePath.isNullOrEmpty() ? nameText : basePath;
    if (!vertex.load(base + Str(".vert"))) {
        errorText = vertex.error();
        return false;
    }
    if (!fragment.load(base + Str(".frag"))) {
        errorText = fragment.error();
        return false;
    }
    return link();
}

bool ShaderProgram::link() {
    if (!vertex.compile()) {
        errorText = vertex.error();
        return false;
    }
    if (!fragment.compile()) {
        errorText = fragment.error();
        return false;
    }
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        errorText = "Shader load unable to create program object with graphics device\n";
        Log::error(errorText);
        return false;
    }
    if (device->upload(*this))
        return true;
    errorText = device->getError();
    return false;
}

namespace {

bool switchProgram(ShaderProgram& program, Str& errorText, bool on) {
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        errorText = "Shader use unable to create program object with graphics device\n";
        Log::error(errorText);
        return false;
    }
    if (on ? device->enable(program) : device->disable(program))
        return true;
    errorText = device->getError();
    return false;
}

} // namespace

bool ShaderProgram::enable() {
    return switchProgram(*this, errorText, true);
}

bool ShaderProgram::disable() {
    return switchProgram(*this, errorText, false);
}

bool ShaderProgram::addUniform(ShaderUniform* uniform) {
    if (!uniform)
        return false;
    // A location of -1 stands for both having no device and a name the device cannot find. In
    // either case the uniform stays out of the list and still belongs to the caller.
    int location = -1;
    if (GraphicsDevice* device = GraphicsDevice::current()) {
        location = device->getUniformLocation(*this, uniform->name);
        if (location == -1)
            errorText = device->getError();
    }
    if (location == -1) {
        Log::errorf("ShaderProgram::addUniform() : unable to get location for uniform %s\n",
                    uniform->name.c_str() ? uniform->name.c_str() : "");
        return false;
    }
    uniform->setLocation(location);
    uniforms.append(uniform);
    return true;
}

bool ShaderProgram::saveBin(File& file) {
    Log::infof("ShaderProgram saveBin -> saving shader program %s\n", nameText.c_str() ? nameText.c_str() : "");
    nameText.write(file);
    vertex.saveBin(file);
    fragment.saveBin(file);
    const int count = uniforms.getCount();
    record::writeBytes(file, &count, 4);
    Log::infof("ShaderProgram saveBin -> saving %d uniforms for shader\n", count);
    bool result = true;
    // A uniform that fails to save makes the result false, but the ones after it are still
    // written.
    for (ShaderUniform* uniform : uniforms)
        if (!uniform->saveBin(file))
            result = false;
    return result;
}

// Every uniform record is read even after one fails its lookup, so the file stays in step
// for whatever record follows the program.
bool ShaderProgram::loadBin(File& file) {
    return loadBin(file, true);
}

bool ShaderProgram::loadBin(File& file, bool linkProgram) {
    nameText.read(file);
    Log::infof("ShaderProgram loadBin -> loading shader program %s\n", nameText.c_str() ? nameText.c_str() : "");
    vertex.loadBin(file);
    fragment.loadBin(file);
    // Linking comes before the uniforms are read, because addUniform asks the device for locations
    // in this program. A failed link does not stop the read.
    if (linkProgram)
        link();
    int count = 0;
    if (!record::readBytes(file, &count, 4))
        count = 0;
    // A uniform record takes at least its name length and its type.
    if (!record::fits(file, count, 8)) {
        errorText.format("ShaderProgram loadBin -> uniform count %d does not fit the file", count);
        Log::error(errorText);
        return false;
    }
    Log::infof("ShaderProgram loadBin -> loading %d uniforms for shader\n", count);
    bool result = true;
    for (int i = 0; i < count; ++i) {
        ShaderUniform* uniform = new ShaderUniform();
        // Unlike a failed lookup, a uniform that cannot be read ends the load at once; those added
        // before it stay in the list.
        if (!uniform->loadBin(file)) {
            delete uniform;
            return false;
        }
        // Without linking, each uniform is read and deleted and the result stays true. With
        // linking, one refused uniform makes the result false while the loop goes on.
        if (!linkProgram || !addUniform(uniform)) {
            delete uniform;
            result = result && !linkProgram;
        }
    }
    return result;
}

} // namespace Vantorel
