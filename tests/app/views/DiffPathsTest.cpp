/*
 * A table of raw path tokens goes through normalizeDiffPath and each result is compared, as UTF-8,
 * with the path expected for it, so a further rule on quotes, side prefixes, escapes or dot
 * segments is covered by adding a row; the failing token is printed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DiffPaths.h"

namespace {

TEST(NormalizeDiffPath, StripsQuotesSidePrefixAndEscapes) {
    struct Case {
        const char* token;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a/src/main.cpp", "src/main.cpp"},
        {"b/src/main.cpp", "src/main.cpp"},
        {"  b/x.txt \n", "x.txt"},
        {"\"a/with space.txt\"", "with space.txt"},
        {"\"b/say \\\"hi\\\".txt\"", "say \"hi\".txt"},
        // A backslash is a file-name character here: only the escaped form is unescaped.
        {"\"a/back\\\\slash.txt\"", "back\\slash.txt"},
        {"a/dir/./sub/../file.txt", "dir/file.txt"},
        {"c/keeps.txt", "c/keeps.txt"},
        {"plain.txt", "plain.txt"},
        {"a/", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(brantel::views::normalizeDiffPath(QString::fromUtf8(c.token)).toStdString(), c.expected)
            << c.token;
}

} // namespace
