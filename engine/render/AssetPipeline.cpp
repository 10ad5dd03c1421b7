/*
 * Keeps the registered asset managers, finds them by key and deletes them with the pipeline.
 */
#include "AssetPipeline.h"

#include "AssetManager.h"
#include "Log.h"

namespace Vantorel {

namespace {

AssetPipeline* currentPipeline = nullptr;

} // namespace

AssetPipeline::AssetPipeline() {
    if (!currentPipeline)
        currentPipeline = this;
}

AssetPipeline::~AssetPipeline() {
    // Destroying the current pipeline promotes no other; the next one constructed takes the place.
    if (currentPipeline == this)
        currentPipeline = nullptr;
    for (AssetManager* manager : managers)
        delete manager;
}

AssetPipeline* AssetPipeline::current() {
    return currentPipeline;
}

void AssetPipeline::addManager(AssetManager* manager) {
    managers.append(manager);
}

AssetManager* AssetPipeline::manager(int key) {
    // Negative keys are turned away because a manager without a key reports -1 and would otherwise
    // match.
    if (key >= 0)
        for (AssetManager* manager : managers)
            if (manager && manager->key() == key)
                return manager;
    errorText.format("Asset Manager with key %d not defined in Pipeline\n", key);
    Log::error(errorText);
    return nullptr;
}

} // namespace Vantorel
