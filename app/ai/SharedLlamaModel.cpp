/*
 * Owns the program's one local model through a single pointer that changes only in
 * replaceSharedLlamaModel, under the library lock; loading publishes through that same function.
 */
#include "SharedLlamaModel.h"

#include "LlamaClient.h"
#include "LlamaModel.h"
#include "Log.h"

namespace brantel {

namespace {

ai::LlamaModel* published = nullptr;

} // namespace

ai::LlamaModel* sharedLlamaModel() {
    ai::LibraryLock lock;
    return published;
}

ai::LlamaModel* loadSharedLlamaModel(const char* loadedLine, const char* failedLine) {
    if (ai::LlamaModel* model = sharedLlamaModel())
        return model;
    auto* model = new ai::LlamaModel(nullptr);
    if (model->loadModelFromSettings(QStringLiteral("CPU"))) {
        replaceSharedLlamaModel(model);
        Vantorel::Log::info(loadedLine);
        return model;
    }
    Vantorel::Log::info(failedLine);
    // Never published: no other thread can have seen it.
    delete model;
    return nullptr;
}

void replaceSharedLlamaModel(ai::LlamaModel* model) {
    ai::LlamaModel* old = nullptr;
    {
        ai::LibraryLock lock;
        old = published;
        published = model;
    }
    // Publishing the model already in place must not delete it. The swap waited for readers
    // holding the lock, and later ones get the new pointer.
    if (old != model)
        delete old;
}

} // namespace brantel
