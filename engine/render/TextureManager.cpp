/*
 * Loads textures by name into one list and reuses what the list already holds where it can. Both
 * load calls answer an empty name with null; the longer one searches the list only when unique is
 * off. A new texture is appended only after its file has loaded, so a failed load leaves the list
 * as it was.
 */
#include "TextureManager.h"

#include "Log.h"
#include "Printable.h"

namespace Vantorel {

namespace {

const char* const assetKind = "TextureManager asset";

} // namespace

TextureManager::TextureManager() : AssetStore("TextureManager") {}

TextureManager::~TextureManager() = default;

void TextureManager::clear() {
    deleteAll();
}

void TextureManager::pushfront() {
    Log::debugf("+ Pushing texture memory index [%d] %d\n", count(), count());
    AssetStore::pushfront();
}

void TextureManager::beforeRollback(int mark) {
    Log::debugf("- Rolling back texture memory from %d to %d\n", count(), mark);
}

void TextureManager::reportRollback(Texture* texture, int left) {
    Log::debugf("rolleback texture [%d] %s\n", left, printable(texture->name()));
}

Texture* TextureManager::find(const Str& name) {
    for (Texture* texture : assets)
        if (texture->name() == name)
            return texture;
    return nullptr;
}

Texture* TextureManager::load(const Str& name) {
    if (name.isEmpty())
        return nullptr;
    if (Texture* held = find(name)) {
        // Each repeated load adds an entry to the list, though the file is not read again.
        Texture* copy = new Texture(held->data(), true);
        append(copy);
        return copy;
    }
    Texture* texture = new Texture(name, assetKind, true, false);
    texture->setWrapMode(Texture::Repeat);
    if (!texture->load(true, true)) {
        delete texture;
        return nullptr;
    }
    append(texture);
    return texture;
}

Texture* TextureManager::load(const Str& name, bool deviceResident, bool unique, bool mipmaps, unsigned wrapMode,
                              bool linearFilter) {
    if (name.isEmpty())
        return nullptr;
    // A held texture comes back as it is: the mipmap, wrap and filter arguments of this call do
    // not reach it.
    if (!unique)
        if (Texture* held = find(name))
            return held;
    Texture* texture = new Texture(name, assetKind, deviceResident, unique);
    texture->setWrapMode(wrapMode);
    if (!texture->load(mipmaps, linearFilter)) {
        delete texture;
        return nullptr;
    }
    append(texture);
    return texture;
}

} // namespace Vantorel
