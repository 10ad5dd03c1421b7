/*
 * Keeps model creators by key and builds models from them; each lookup passes through resolve(),
 * where a registered key comes before an alias.
 */
#include "NodeDelegateModelRegistry.h"

namespace brantel::nodegraph {

void NodeDelegateModelRegistry::registerModel(const QString& key, Creator creator, const QString& category) {
    // Returning before any container is touched keeps them in step: a key in registeredKeys has
    // both a creator and a category.
    if (creators.contains(key) || !creator)
        return;
    creators.insert(key, std::move(creator));
    categoryByKey.insert(key, category);
    registeredKeys.append(key);
    if (!registeredCategories.contains(category))
        registeredCategories.append(category);
}

void NodeDelegateModelRegistry::addModelNameAlias(const QString& modelName, const QString& key) {
    if (creators.contains(modelName) || aliases.contains(modelName))
        return;
    aliases.insert(modelName, key);
}

QString NodeDelegateModelRegistry::resolve(const QString& keyOrModelName) const {
    if (creators.contains(keyOrModelName))
        return keyOrModelName;
    // An alias is followed for one step only, so it has to name a key and not another alias.
    return aliases.value(keyOrModelName);
}

bool NodeDelegateModelRegistry::contains(const QString& keyOrModelName) const {
    return creators.contains(resolve(keyOrModelName));
}

std::unique_ptr<NodeDelegateModel> NodeDelegateModelRegistry::create(const QString& keyOrModelName) const {
    const auto found = creators.constFind(resolve(keyOrModelName));
    if (found == creators.constEnd())
        return nullptr;
    return (*found)();
}

QStringList NodeDelegateModelRegistry::keysInCategory(const QString& category) const {
    QStringList keys;
    for (const QString& key : registeredKeys)
        if (categoryByKey.value(key) == category)
            keys.append(key);
    return keys;
}

} // namespace brantel::nodegraph
