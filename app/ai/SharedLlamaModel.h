#pragma once

namespace brantel {

namespace ai {
class LlamaModel;
}

// The program's one local model, null until loadSharedLlamaModel succeeds. Only the GUI thread
// publishes and withdraws it, under the model lock (LlamaClient.h): a worker reads it while it
// holds that lock and uses it only for as long as it keeps holding it.
ai::LlamaModel* sharedLlamaModel();

// The shared model, created and loaded from the AI settings on first use and published only
// once it has loaded; null (logged) when loading fails, after which the next call tries again
// from the start. The two log lines are the caller's (the console ends its lines). GUI thread.
ai::LlamaModel* loadSharedLlamaModel(const char* loadedLine = "AI Llama loaded",
                                     const char* failedLine = "Error loading AI Llama model");

// Publishes `model` (null withdraws the shared one) and then deletes the model it replaces, so
// that no reader ever finds a deleted object. GUI thread (the settings dialog, the console).
void replaceSharedLlamaModel(ai::LlamaModel* model);

} // namespace brantel
