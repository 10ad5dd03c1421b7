/*
 * Finds materials by name with a linear search over the stored list, and logs rollbacks.
 */
#include "MaterialManager.h"

#include "Log.h"
#include "Printable.h"

namespace Vantorel {

MaterialManager::MaterialManager() : AssetStore("MaterialManager") {}

MaterialManager::~MaterialManager() = default;

void MaterialManager::reportRollback(Material* material, int left) {
    Log::debugf("rolleback material [%d] %s\n", left, printable(material->name()));
}

Material* MaterialManager::find(const Str& name) {
    return findFrom(name, 0);
}

Material* MaterialManager::findFrom(const Str& name, int start) {
    int position = 0;
    // Position counts every material, matching or not: in a, b, a with start 1, searching for a
    // returns the third.
    for (Material* material : assets) {
        if (position++ >= start && material->name() == name)
            return material;
    }
    return nullptr;
}

} // namespace Vantorel
