#pragma once

namespace brantel {

namespace ai {
class LlamaModel;
}

// The program's one local model, null until loadSharedLlamaModel succeeds. The settings
// dialog may also set it to a model it loaded, or delete that model and reset it. GUI thread.
extern ai::LlamaModel* sharedLlamaModel;

// The shared model, created and loaded from the AI settings on first use; null (logged) when
// loading fails, after which the next call tries again from the start.
ai::LlamaModel* loadSharedLlamaModel();

} // namespace brantel
