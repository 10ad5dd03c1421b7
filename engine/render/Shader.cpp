/*
 * Keeps one shader's source text, hands it to the current graphics device for compiling, and
 * writes or reads the shader as a binary record. The load and compile steps leave their failure
 * text in errorText and return false. The two record methods must go through the fields in the
 * same order: name, file name, source, then a four-byte type.
 */
#include "Shader.h"

#include "BinaryRecord.h"
#include "FileData.h"
#include "GraphicsDevice.h"
#include "Log.h"

namespace Vantorel {

namespace {
} // namespace

Shader::Shader(const Str& name, const Str& fileName, int type)
    : nameText(name), fileNameText(fileName), typeValue(type) {}

// An empty path keeps the file name given earlier; any other path replaces it, even if the read
// then fails. The source text changes only after a successful read.
bool Shader::load(const Str& path) {
    if (!path.isNullOrEmpty())
        fileNameText = path;
    FileData file(fileNameText);
    if (!file.load()) {
        errorText = file.getError();
        return false;
    }
    sourceText.assign(file);
    return true;
}

bool Shader::unimplemented() {
    errorText = "not implemented";
    return false;
}

bool Shader::compile() {
    errorText = "";
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        errorText = "Shader unable to compile shader without a graphics device";
        Log::error(errorText);
        return false;
    }
    // The device gets the whole shader object, and its own error text is copied here on failure so
    // callers need to ask only the shader.
    if (device->compile(*this))
        return true;
    errorText = device->getError();
    Log::error(errorText);
    return false;
}

Str Shader::fileName() { return fileNameText; }
Str Shader::source() { return sourceText; }
Str Shader::error() { return errorText; }
void Shader::setHandle(unsigned value) { handleValue = value; }
unsigned Shader::handle() { return handleValue; }

bool Shader::saveBin(File& file) {
    nameText.write(file);
    Log::infof("Shader saveBin -> saving shader source name %s\n", orEmpty(nameText));
    fileNameText.write(file);
    Log::infof("Shader saveBin -> saving shader source (source ref file name) %s\n", orEmpty(fileNameText));
    sourceText.write(file);
    Log::infof("Shader saveBin -> saving shader source code %s\n", orEmpty(sourceText));
    record::writeBytes(file, &typeValue, 4);
    Log::infof("Shader saveBin -> saving shader source type %d\n", typeValue);
    return true;
}

bool Shader::loadBin(File& file) {
    nameText.read(file);
    Log::infof("Shader loadBin -> saving shader source name %s\n", orEmpty(nameText));
    fileNameText.read(file);
    Log::infof("Shader loadBin -> saving shader source (source ref file name) %s\n", orEmpty(fileNameText));
    sourceText.read(file);
    Log::infof("Shader loadBin -> saving shader source code %s\n", orEmpty(sourceText));
    // The stored type is only compared, never assigned. A failed read leaves 2, which differs from
    // both vertex (1) and fragment (0), so it shows up as a mismatch.
    int typeRead = 2;
    if (!record::readBytes(file, &typeRead, 4))
        typeRead = 2;
    Log::infof("Shader loadBin -> saving shader source type %d\n", typeRead);
    if (typeRead != typeValue)
        Log::warningf("Type mismatch on shader loadBin !!! expecting %d and found %d\n", typeValue, typeRead);
    return true;
}

} // namespace Vantorel
