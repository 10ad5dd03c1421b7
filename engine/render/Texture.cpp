/*
 * Wraps pixel data for drawing: it loads the data from a file through a loader, replaces or frees
 * it, and passes enable, disable and clear calls to the current device. Three flags steer release:
 * shared leaves the pixels alone, deviceResident asks for a device clear, and ownsPixelData allows
 * the delete. Device calls are skipped when no device is current.
 */
#include "Texture.h"

#include "GraphicsDevice.h"
#include "Log.h"
#include "ProgramFolder.h"
#include "TextureData.h"
#include "TextureLoader.h"

namespace Vantorel {

Texture::Texture(TextureData* data, bool sharedData) : kindValue("TextureData"), pixelData(data), shared(sharedData) {
    if (data)
        nameValue = data->getFileName();
}

Texture::Texture(const Str& name, const Str& kind, TextureData* data, bool uniqueCopy)
    : nameValue(name), kindValue(kind), pixelData(data), unique(uniqueCopy) {}

Texture::Texture(const Str& name, const Str& kind, bool resident, bool uniqueCopy)
    : nameValue(name), kindValue(kind), deviceResident(resident), unique(uniqueCopy) {}

Texture::Texture(const Str& name, bool resident, const Str& kind, TextureData* data)
    : nameValue(name), kindValue(kind), pixelData(data), deviceResident(resident) {}

// A shared texture is only detached here, since release returns before the device clear and the
// delete.
Texture::~Texture() {
    release();
}

bool Texture::load() {
    return loadWith(0, TextureData::defaultMipmaps, true);
}

bool Texture::load(int formatCode, bool mipmaps) {
    return loadWith(formatCode, mipmaps, true);
}

bool Texture::load(bool mipmaps, bool linearFilter) {
    return loadWith(0, mipmaps, linearFilter);
}

bool Texture::loadWith(int formatCode, bool mipmaps, bool linearFilter) {
    const Str path = resolveDataPath(nameValue);
    release();
    // After release the pointer is still set only if the data is neither shared nor owned; such
    // data is kept and counts as loaded.
    if (pixelData) {
        Log::warningf("texture already load\n");
        return true;
    }
    TextureLoader* loader = TextureLoader::create(path);
    if (!loader)
        return false;
    TextureData* loaded = loader->load();
    if (!loaded) {
        Log::infof("Error loading Texture data file %s\n", path.c_str() ? path.c_str() : "");
        // The error text is taken before the loader that holds it is deleted.
        errorText = loader->error();
        delete loader;
        return false;
    }
    delete loader;
    pixelData = loaded;
    ownsPixelData = true;
    // These options are kept on the pixel data, not on the texture, so they are set again on each
    // fresh load.
    pixelData->setFormatCode(formatCode);
    pixelData->setMipmaps(mipmaps);
    pixelData->setLinearFilter(linearFilter);
    return true;
}

bool Texture::release() {
    // False tells the caller that nothing was freed, only the pointer dropped.
    if (shared) {
        pixelData = nullptr;
        return false;
    }
    if (deviceResident)
        releaseFromDevice();
    if (ownsPixelData) {
        delete pixelData;
        pixelData = nullptr;
    }
    return true;
}

void Texture::releaseFromDevice() {
    if (!deviceResident)
        return;
    if (GraphicsDevice* device = GraphicsDevice::current())
        device->clear(*this);
}

void Texture::enable(int layer) {
    if (enabled)
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->enable(*this, layer);
}

void Texture::disable(int layer) {
    if (enabled)
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->disable(*this, layer);
}

void Texture::setTextureData(TextureData* data, bool owns) {
    // Passing the pointer already held deletes nothing and only changes the ownership flag.
    if (ownsPixelData && !shared && data != pixelData)
        delete pixelData;
    pixelData = data;
    ownsPixelData = owns;
}

void Texture::setScale(const Vector3D& value) {
    scaleValue = value;
    // Marks that a transform was given, even if its values equal the defaults.
    transformSet = true;
}

void Texture::setOffset(const Vector3D& value) {
    offsetValue = value;
    transformSet = true;
}

int Texture::width() const {
    return pixelData ? pixelData->width() : 0;
}

int Texture::height() const {
    return pixelData ? pixelData->height() : 0;
}

} // namespace Vantorel
