#include "LlamaModel.h"

#include "Log.h"

namespace brantel::ai {

LlamaModel::LlamaModel(QObject* parent) : QThread(parent) {}

bool LlamaModel::loadModelFromSettings(const QString&) {
    if (loaded)
        return true;
    if (!bindLibrary())
        return false;
    return loaded;
}

bool LlamaModel::bindLibrary() {
    // The inference library is not bound in this build yet; there is nothing to load a model with.
    Vantorel::Log::infof("LlamaModel: the inference library is not available in this build, no local model loaded\n");
    return false;
}

} // namespace brantel::ai
