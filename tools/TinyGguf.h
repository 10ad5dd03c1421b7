#pragma once

#include <string>

namespace brantel::tools {

// How a generated model ends its replies: it always samples end-of-generation first, never
// samples it, or samples it now and then (about one step in ten).
enum class TinyGgufEnding { Always, Never, ByChance };

struct TinyGgufOptions {
    TinyGgufEnding ending = TinyGgufEnding::ByChance;
    std::string name = "tiny-test-model";
    // Writes the name also under the key "model_name" (always under "general.name").
    bool withModelNameKey = true;
    // Writes "llama.context_length" (4096); without it the model has no trained context length.
    bool withContextLengthKey = true;
    unsigned seed = 1234;
    // Sizes; the defaults keep test models at about half a megabyte.
    int embedding = 64;
    int layers = 2;
};

// Writes a tiny llama-architecture model (random weights, a vocabulary of a few hundred tokens,
// a ChatML template) with ggml's GGUF writer. False with a reason in `error` on failure.
bool writeTinyGguf(const std::string& path, const TinyGgufOptions& options, std::string* error = nullptr);

} // namespace brantel::tools
