#pragma once

#include "AssetManager.h"
#include "Model.h"

namespace Vantorel {

class ModelManager : public AssetStore<ModelManager, Model> {
public:
    ModelManager();
    ~ModelManager() override;

    // Lists every model on standard output, then deletes them.
    void clear() override;
    void remove(const void* model) override { unlink(model); }

    // The model learns which manager holds it.
    void addModel(Model* model);

protected:
    void reportRollback(Model* model, int count) override;
};

} // namespace Vantorel
