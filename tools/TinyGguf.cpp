/*
 * Generates a small llama model from a seed and saves it as GGUF. writeTinyGguf checks the sizes,
 * builds the vocabulary, allocates the tensors in one ggml context and fills them, then adds the
 * metadata and tensors to a GGUF context and writes that out. Token ids are positions in the
 * vocabulary, and the output weights, the metadata and the ending behaviour depend on them. One
 * random generator feeds the random tensors in turn, so the order of the fills is part of what a
 * seed means.
 */
#include "TinyGguf.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "ggml.h"
#include "gguf.h"

namespace brantel::tools {

namespace {

// The embedding is divided evenly among the heads, which is why writeTinyGguf accepts only
// multiples of this.
constexpr int heads = 4;
constexpr int trainedContext = 4096;

// Token types of the llama vocabulary.
constexpr int32_t typeNormal = 1, typeUnknown = 2, typeControl = 3, typeByte = 6;
// The position of "</s>" in makeVocabulary; it must move with that entry.
constexpr int eosToken = 2;

const char* const chatTemplate =
    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + "
    "'<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}";

const char* const words[] = {"the", "a", "cat", "dog", "tree", "commit", "branch", "merge", "file", "line",
                             "code", "test", "build", "fix", "add", "remove", "change", "update", "small", "big",
                             "red", "blue", "green", "fast", "slow", "new", "old", "good", "bad", "and",
                             "or", "not", "with", "from", "into", "over", "under", "repo", "log", "diff"};

// Three parallel arrays indexed by token id; they must stay equally long.
struct Vocabulary {
    std::vector<std::string> tokens;
    std::vector<float> scores;
    std::vector<int32_t> types;
};

// The order of the add calls fixes the ids: 0 to 4 are the special tokens, 5 to 260 the byte
// tokens, and the 40 words follow from 261, giving 301 tokens.
Vocabulary makeVocabulary() {
    Vocabulary v;
    const auto add = [&v](std::string text, int32_t type) {
        v.tokens.push_back(std::move(text));
        // The text is already pushed, so the first token scores -1, the second -2 and so on: an
        // earlier word outranks a later one.
        v.scores.push_back(-static_cast<float>(v.tokens.size()));
        v.types.push_back(type);
    };
    add("<unk>", typeUnknown);
    add("<s>", typeControl);
    add("</s>", typeControl);
    add("<|im_start|>", typeControl);
    add("<|im_end|>", typeControl);
    for (int b = 0; b < 256; ++b) {
        char text[8];
        std::snprintf(text, sizeof text, "<0x%02X>", b);
        add(text, typeByte);
    }
    for (const char* word : words)
        add(std::string("\xE2\x96\x81") + word, typeNormal); // "▁" marks a leading space
    return v;
}

// Zero rows asks for a one-dimensional tensor, as the norm weights need. The data lives in ctx and
// goes away with it.
ggml_tensor* tensor(ggml_context* ctx, const char* name, int64_t columns, int64_t rows) {
    ggml_tensor* t = rows > 0 ? ggml_new_tensor_2d(ctx, GGML_TYPE_F32, columns, rows)
                              : ggml_new_tensor_1d(ctx, GGML_TYPE_F32, columns);
    ggml_set_name(t, name);
    return t;
}

// Takes its values from the shared generator, so adding, dropping or reordering a call changes
// every tensor filled after it for the same seed.
void fill(ggml_tensor* t, std::mt19937& rng, float deviation) {
    std::normal_distribution<float> normal(0.0f, deviation);
    auto* data = static_cast<float*>(t->data);
    for (int64_t i = 0; i < ggml_nelements(t); ++i)
        data[i] = normal(rng);
}

void fillConstant(ggml_tensor* t, float value) {
    auto* data = static_cast<float*>(t->data);
    for (int64_t i = 0; i < ggml_nelements(t); ++i)
        data[i] = value;
}

} // namespace

bool writeTinyGguf(const std::string& path, const TinyGgufOptions& options, std::string* error) {
    const int embedding = options.embedding;
    const int feedForward = 2 * embedding;
    const int layers = options.layers;
    if (embedding < heads || embedding % heads != 0 || layers < 1) {
        if (error)
            *error = "the embedding must be a positive multiple of 4 and there must be a layer";
        return false;
    }
    const Vocabulary vocab = makeVocabulary();
    const auto vocabSize = static_cast<int64_t>(vocab.tokens.size());

    // Three shared tensors and nine per block; this must follow the add calls in the layer loop,
    // since the memory pool is sized from it.
    const size_t tensorCount = 2 + 1 + static_cast<size_t>(layers) * 9;
    const auto e = static_cast<size_t>(embedding);
    // Counts the floats: two vocabulary tables and the output norm, then per block two norms, four
    // square matrices and three feed-forward ones. The defaults give 38592 + 2 x 41088 = 120768
    // floats, or 483072 bytes.
    const size_t dataBytes =
        sizeof(float) * (2 * e * static_cast<size_t>(vocabSize) + e +
                         static_cast<size_t>(layers) * (2 * e + 4 * e * e + 3 * e * static_cast<size_t>(feedForward)));
    ggml_init_params params{};
    // ggml places the tensor headers in the same pool as the data, so each tensor gets its
    // overhead and 64 bytes for alignment, with a spare mebibyte on top.
    params.mem_size = dataBytes + tensorCount * (ggml_tensor_overhead() + 64) + 1024 * 1024;
    params.mem_buffer = nullptr;
    params.no_alloc = false;
    ggml_context* ctx = ggml_init(params);
    if (!ctx) {
        if (error)
            *error = "cannot allocate the tensors";
        return false;
    }
    std::mt19937 rng(options.seed);
    // Deviations are chosen for an embedding of 64 and shrink with the root of its size, so that
    // every size keeps the same magnitudes and so the same ending behaviour.
    const float scale = std::sqrt(64.0f / static_cast<float>(embedding));

    // Dimension 0 of every embedding is 1, so after the final norm it dominates the hidden state
    // and the output rows' weight on it decides how likely each token is whatever came before.
    // The blocks compute with random weights but write back only small amounts.
    ggml_tensor* tokenEmbedding = tensor(ctx, "token_embd.weight", embedding, vocabSize);
    fill(tokenEmbedding, rng, 0.1f);
    for (int64_t row = 0; row < vocabSize; ++row)
        static_cast<float*>(tokenEmbedding->data)[row * embedding] = 1.0f;
    ggml_tensor* outputNorm = tensor(ctx, "output_norm.weight", embedding, 0);
    fillConstant(outputNorm, 1.0f);
    ggml_tensor* output = tensor(ctx, "output.weight", embedding, vocabSize);
    fill(output, rng, 0.25f * scale);
    // The five special tokens and 256 byte tokens come before the words.
    const int firstWord = 5 + 256;
    for (int64_t row = 0; row < vocabSize; ++row) {
        // Overwrites the random weight on dimension 0. At embedding 64 the normalised hidden value
        // there is roughly 6, so 5 lifts a token's score by about 30, -5 sinks it as far, and 0.34
        // adds about 2 against the words' 0. With Never, the end token falls through to -5 like
        // the other special tokens.
        float& bias = static_cast<float*>(output->data)[row * embedding];
        if (row >= firstWord)
            bias = 0.0f;
        else if (row == eosToken && options.ending == TinyGgufEnding::Always)
            bias = 5.0f;
        else if (row == eosToken && options.ending == TinyGgufEnding::ByChance)
            bias = 0.34f;
        else
            bias = -5.0f; // control and byte tokens are never sampled
    }

    // Also the order in which the tensors are added to the file.
    std::vector<ggml_tensor*> all{tokenEmbedding, outputNorm, output};
    for (int layer = 0; layer < layers; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        // A deviation of 0 marks a norm weight: it is set to ones and draws nothing from the
        // generator.
        const auto add = [&](const char* name, int64_t columns, int64_t rows, float deviation) {
            ggml_tensor* t = tensor(ctx, (prefix + name).c_str(), columns, rows);
            if (deviation > 0)
                fill(t, rng, deviation * scale);
            else
                fillConstant(t, 1.0f);
            all.push_back(t);
        };
        add("attn_norm.weight", embedding, 0, 0);
        add("attn_q.weight", embedding, embedding, 0.1f);
        add("attn_k.weight", embedding, embedding, 0.1f);
        add("attn_v.weight", embedding, embedding, 0.1f);
        // This and ffn_down write back into the hidden state, so their small deviation is what
        // keeps dimension 0 dominant after the blocks.
        add("attn_output.weight", embedding, embedding, 0.002f);
        add("ffn_norm.weight", embedding, 0, 0);
        add("ffn_gate.weight", embedding, feedForward, 0.1f);
        add("ffn_up.weight", embedding, feedForward, 0.1f);
        // Columns and rows are swapped against ffn_up, because this one leads from the
        // feed-forward width back to the embedding.
        add("ffn_down.weight", feedForward, embedding, 0.002f);
    }

    gguf_context* gguf = gguf_init_empty();
    gguf_set_val_str(gguf, "general.architecture", "llama");
    gguf_set_val_str(gguf, "general.name", options.name.c_str());
    if (options.withModelNameKey)
        gguf_set_val_str(gguf, "model_name", options.name.c_str());
    gguf_set_val_u32(gguf, "general.file_type", 0);
    if (options.withContextLengthKey)
        gguf_set_val_u32(gguf, "llama.context_length", trainedContext);
    gguf_set_val_u32(gguf, "llama.embedding_length", embedding);
    gguf_set_val_u32(gguf, "llama.block_count", layers);
    gguf_set_val_u32(gguf, "llama.feed_forward_length", feedForward);
    gguf_set_val_u32(gguf, "llama.attention.head_count", heads);
    gguf_set_val_u32(gguf, "llama.attention.head_count_kv", heads);
    // Rotary positions act within one head: 64 / 4 = 16 dimensions by default.
    gguf_set_val_u32(gguf, "llama.rope.dimension_count", embedding / heads);
    gguf_set_val_f32(gguf, "llama.attention.layer_norm_rms_epsilon", 1e-5f);
    gguf_set_val_u32(gguf, "llama.vocab_size", static_cast<uint32_t>(vocabSize));
    gguf_set_val_str(gguf, "tokenizer.ggml.model", "llama");
    // Holds pointers into vocab's strings, so vocab must stay alive and unchanged until the array
    // has been set.
    std::vector<const char*> tokenTexts;
    for (const std::string& token : vocab.tokens)
        tokenTexts.push_back(token.c_str());
    gguf_set_arr_str(gguf, "tokenizer.ggml.tokens", tokenTexts.data(), tokenTexts.size());
    gguf_set_arr_data(gguf, "tokenizer.ggml.scores", GGUF_TYPE_FLOAT32, vocab.scores.data(), vocab.scores.size());
    gguf_set_arr_data(gguf, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, vocab.types.data(), vocab.types.size());
    // These ids name the positions of "<unk>", "<s>" and "</s>" in makeVocabulary.
    gguf_set_val_u32(gguf, "tokenizer.ggml.unknown_token_id", 0);
    gguf_set_val_u32(gguf, "tokenizer.ggml.bos_token_id", 1);
    gguf_set_val_u32(gguf, "tokenizer.ggml.eos_token_id", eosToken);
    gguf_set_val_bool(gguf, "tokenizer.ggml.add_bos_token", true);
    gguf_set_val_bool(gguf, "tokenizer.ggml.add_eos_token", false);
    gguf_set_val_str(gguf, "tokenizer.chat_template", chatTemplate);
    for (ggml_tensor* t : all)
        gguf_add_tensor(gguf, t);

    // False asks for the tensor data as well as the metadata. The data is still read from ctx
    // here, so ctx may be freed only afterwards.
    const bool written = gguf_write_to_file(gguf, path.c_str(), false);
    gguf_free(gguf);
    ggml_free(ctx);
    if (!written && error)
        *error = "cannot write " + path;
    return written;
}

} // namespace brantel::tools
