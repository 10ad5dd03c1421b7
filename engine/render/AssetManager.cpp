/*
 * Supplies the key counter and the fallbacks for managers that do not override an operation, which
 * warn and carry on.
 */
#include "AssetManager.h"

#include "Log.h"
#include "Printable.h"

namespace Vantorel {

AssetManager::AssetManager(const Str& name) : nameText(name) {}

int AssetManager::nextKey() {
    // Counting from 0 keeps -1 free to mean that no key was drawn.
    static int counter = 0;
    return counter++;
}

// AssetStore overrides pushfront and rolleback but not clear or length, so a concrete manager has
// to supply those two.
void AssetManager::clear() {
    Log::warningf("AssetManager::clear() methode not implemented for asset %s\n", printable(nameText));
}

int AssetManager::length() {
    Log::warningf("AssetManager::length() methode not implemented for asset %s\n", printable(nameText));
    return 0;
}

void AssetManager::pushfront() {
    Log::warningf("AssetManager::pushfront() methode not implemented for asset %s\n", printable(nameText));
}

void AssetManager::rolleback() {
    Log::warningf("AssetManager::rolleback() methode not implemented for asset %s\n", printable(nameText));
}

} // namespace Vantorel
