#include "SharedLlamaModel.h"

#include "LlamaModel.h"
#include "Log.h"

namespace brantel {

ai::LlamaModel* sharedLlamaModel = nullptr;

ai::LlamaModel* loadSharedLlamaModel() {
    if (sharedLlamaModel)
        return sharedLlamaModel;
    sharedLlamaModel = new ai::LlamaModel(nullptr);
    if (sharedLlamaModel->loadModelFromSettings(QStringLiteral("CPU"))) {
        Vantorel::Log::infof("AI Llama loaded");
        return sharedLlamaModel;
    }
    Vantorel::Log::infof("Error loading AI Llama model");
    delete sharedLlamaModel;
    sharedLlamaModel = nullptr;
    return nullptr;
}

} // namespace brantel
