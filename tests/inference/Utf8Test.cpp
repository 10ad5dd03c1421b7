#include <cstring>

#include <gtest/gtest.h>

#include "LlamaRuntime.h"

namespace tessmer {
namespace {

TEST(Utf8Check, AcceptsCompleteSequencesOnly) {
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},          // é
        {"\xE2\x82\xAC", true},      // €
        {"\xF0\x9F\x98\x80", true},  // an emoji
        {"\xE2\x82", false},         // first bytes of a character only
        {"\xC3", false},
        {"\x80", false},             // a continuation byte on its own
        {"\xC3\x41", false},         // continuation expected
        {"\xFF", false},
        {"\xC0\x80", true},          // overlong forms are not checked
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes, std::strlen(c.bytes)), c.valid) << c.bytes;
}

} // namespace
} // namespace tessmer
