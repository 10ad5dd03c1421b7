/*
 * Checks what parseGGUF reports about a small generated model file. It calls back once for each
 * key it reports, collect stores those in a map passed through the user data pointer, and the
 * return value is the model's name. Log lines go through recordLog into the list that the
 * fixture's query functions search.
 */
#include <gtest/gtest.h>

#include <map>

#include "InferenceFixture.h"

namespace brantel::test {
namespace {

using tools::TinyGgufEnding;

// Only one value is filled: number when type is GgufEntryUInt32, text otherwise.
struct Entry {
    int32_t type = 0;
    uint32_t number = 0;
    std::string text;
};

using Entries = std::map<std::string, Entry>;

// The type decides how value is read, and anything but an unsigned integer is taken as a C string.
// A key reported twice keeps its last value.
void collect(const char* key, int32_t type, const void* value, void* data) {
    Entry entry;
    entry.type = type;
    if (type == GgufEntryUInt32)
        entry.number = *static_cast<const uint32_t*>(value);
    else
        entry.text = static_cast<const char*>(value);
    (*static_cast<Entries*>(data))[key] = entry;
}

TEST(GgufMetadata, ReportsTextAndIntegerKeysAndTheModelName) {
    TinyModel model(TinyGgufEnding::ByChance);
    Entries entries;
    EXPECT_STREQ(parseGGUF(model.path().c_str(), collect, recordLog, &entries), "tiny-test-model");
    EXPECT_EQ(entries["model_name"].text, "tiny-test-model");
    EXPECT_EQ(entries["general.architecture"].text, "llama");
    EXPECT_EQ(entries["llama.block_count"].type, GgufEntryUInt32);
    EXPECT_EQ(entries["llama.block_count"].number, 2u);
    // Floats, booleans and arrays are logged and left out.
    EXPECT_EQ(entries.count("llama.attention.layer_norm_rms_epsilon"), 0u);
    // Absence is tested with count, because operator[] would insert the key.
    EXPECT_EQ(entries.count("tokenizer.ggml.tokens"), 0u);
    EXPECT_GE(loggedContaining("Unknown type for key: "), 4u);
    EXPECT_EQ(loggedContaining("GGUF Metadata Keys: "), 1u);
}

TEST(GgufMetadata, ANameUnderAnotherKeyIsNotTheModelName) {
    TinyModel model(TinyGgufEnding::ByChance, false);
    Entries entries;
    // The returned name depends on the model_name key alone; general.name is reported but is no
    // substitute. This call also passes no log callback.
    EXPECT_STREQ(parseGGUF(model.path().c_str(), collect, nullptr, &entries), "UnknownModel");
    EXPECT_EQ(entries["general.name"].text, "tiny-test-model");
    EXPECT_EQ(entries.count("model_name"), 0u);
}

TEST(GgufMetadata, AMissingFileGivesNoEntriesAndTheLoadError) {
    Entries entries;
    EXPECT_STREQ(parseGGUF("/nowhere/model.gguf", collect, recordLog, &entries), "UnknownModel");
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(logged("[ERROR]: Failed to load GGUF file: /nowhere/model.gguf\n"));
}

TEST(GgufMetadata, WorksWhileAModelIsLoaded) {
    TinyModel model(TinyGgufEnding::Always);
    ASSERT_TRUE(loadTinyModel(model, 256));
    // All callbacks are null here, and the name must still be returned.
    EXPECT_STREQ(parseGGUF(model.path().c_str(), nullptr, nullptr, nullptr), "tiny-test-model");
}

} // namespace
} // namespace brantel::test
