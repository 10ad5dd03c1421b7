/*
 * Gives models a manager: addModel links a model to this one before listing it, and clear, which
 * the destructor also runs, prints and then deletes the listed models.
 */
#include "ModelManager.h"

#include "Log.h"
#include "Printable.h"

#include <cstdio>

namespace Vantorel {

ModelManager::ModelManager() : AssetStore("ModelManager") {}

ModelManager::~ModelManager() {
    clear();
}

void ModelManager::clear() {
    std::printf("ModelManager::clear %d models\n", count());
    int index = 0;
    for (Model* model : assets)
        std::printf("model[%d] %s %s address %p\n", index++, printable(model->name()), printable(model->errorText()),
                    static_cast<void*>(model));
    index = 0;
    for (Model* model : assets) {
        std::printf("deleting model %d address %p\n", index++, static_cast<void*>(model));
        delete model;
    }
    // The entries are dangling pointers after the loop, so the list is emptied before anything can
    // walk it again.
    assets.clear();
}

void ModelManager::addModel(Model* model) {
    model->setManager(this);
    append(model);
}

void ModelManager::reportRollback(Model* model, int left) {
    Log::debugf("rolleback model %s %d\n", printable(model->name()), left);
}

} // namespace Vantorel
