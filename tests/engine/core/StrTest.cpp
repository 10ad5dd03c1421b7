/*
 * Pins down what Str does, from its null and empty states through comparing, editing, formatting,
 * paths and splitting to reading by cursor and the binary record. Most tests run a table through
 * one loop and turn results into std::string with text(). A null Str and an empty one differ in
 * c_str() but compare equal, and several calls are told apart only by which of the two they leave.
 * Each Str also carries a read cursor, shared by getNextChar, ungetChar, matchAt and scanf, so the
 * order of those calls matters. Tests that expect log messages use the StrLogTest fixture, which
 * collects them.
 */
#include "Str.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "File.h"
#include "FileData.h"
#include "List.h"
#include "Log.h"
#include "StrText.h"

using namespace Vantorel;
using Vantorel::Testing::text;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Turns the list into standard strings so that the gmock container matchers can compare and print
// it.
std::vector<std::string> items(const List<Str>& list)
{
    std::vector<std::string> out;
    for (const Str& s : list)
        out.push_back(text(s));
    return out;
}

// Collects what the engine logs on the error and debug channels while a test runs.
class StrLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The collected lines are static and outlive the fixture object, so each test has to start
        // by emptying them.
        lines().clear();
        Log::registerCallback(&StrLogTest::collect, Log::Error);
        Log::registerCallback(&StrLogTest::collect, Log::Debug);
    }
    void TearDown() override
    {
        // Without this, collect would stay registered and go on gathering messages from tests that
        // do not use the fixture.
        Log::registerCallback(nullptr, Log::Error);
        Log::registerCallback(nullptr, Log::Debug);
    }
    // collect is a static function with no fixture object at hand, so the storage has to be
    // reachable without one.
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> collected;
        return collected;
    }
    static void collect(Str message) { lines().push_back(text(message)); }
};

} // namespace

TEST(StrState, NullAndEmptyAreKeptApartButCompareEqual)
{
    Str null;
    // The cast picks the const char* constructor.
    Str fromNullPointer(static_cast<const char*>(nullptr));
    Str empty("");
    Str cleared("abc");
    // clear leaves an empty text, not a null one, so c_str() still points to a NUL.
    cleared.clear();

    EXPECT_EQ(null.c_str(), nullptr);
    EXPECT_EQ(fromNullPointer.c_str(), nullptr);
    ASSERT_NE(empty.c_str(), nullptr);
    EXPECT_STREQ(empty.c_str(), "");
    ASSERT_NE(cleared.c_str(), nullptr);
    EXPECT_STREQ(cleared.c_str(), "");

    // All four must answer alike. Code that needs to tell null from empty has to look at c_str().
    for (const Str* s : {&null, &fromNullPointer, &empty, &cleared}) {
        EXPECT_EQ(s->length(), 0);
        EXPECT_TRUE(s->isEmpty());
        EXPECT_TRUE(s->isNullOrEmpty());
        EXPECT_TRUE(*s == null);
        EXPECT_TRUE(*s == empty);
        EXPECT_TRUE(*s == "");
        EXPECT_TRUE(*s == static_cast<const char*>(nullptr));
        EXPECT_FALSE(*s != empty);
        EXPECT_FALSE(*s > null);
        EXPECT_FALSE(*s > empty);
    }
    EXPECT_TRUE(Str("a") > null);
    EXPECT_FALSE(null > Str("a"));
}

TEST(StrState, CopiesOwnTheirBytesAndResetTheCursor)
{
    Str original("abc");
    char c = 0;
    // Moves the cursor to 1, so a copy that took the cursor along would read 'B' below instead of
    // 'A'.
    ASSERT_TRUE(original.getNextChar(c));
    Str copy(original);
    copy.makeUpper();
    EXPECT_EQ(text(original), "abc");
    EXPECT_EQ(text(copy), "ABC");
    ASSERT_TRUE(copy.getNextChar(c));
    EXPECT_EQ(c, 'A') << "a copy starts reading at 0";

    Str assigned("xyz");
    // Both strings now have their cursor at 1; reading 'a' afterwards shows that assignment sets
    // it back to 0.
    assigned.getNextChar(c);
    assigned = original;
    ASSERT_TRUE(assigned.getNextChar(c));
    EXPECT_EQ(c, 'a');

    Str nulled("abc");
    nulled = static_cast<const char*>(nullptr);
    EXPECT_EQ(nulled.c_str(), nullptr);
}

TEST(StrState, AssignmentFromItsOwnBytes)
{
    Str s("abcdef");
    // The source lies inside the buffer that the assignment replaces, so its bytes must be read
    // before that buffer is released or overwritten. The same holds for each step of this test.
    s = s.c_str() + 2;
    EXPECT_EQ(text(s), "cdef");
    s = s;
    EXPECT_EQ(text(s), "cdef");
    s += s;
    EXPECT_EQ(text(s), "cdefcdef");
    // Both arguments point into the string being formatted, so the result has to be complete
    // before the old text goes.
    s.format("%s-%s", s.c_str(), s.c_str());
    EXPECT_EQ(text(s), "cdefcdef-cdefcdef");
    s.assign(s.c_str() + 1, 3);
    EXPECT_EQ(text(s), "def");
}

TEST(StrState, AssignTakesExactlyNBytes)
{
    Str s;
    s.assign("abcdef", 3);
    EXPECT_EQ(text(s), "abc");
    EXPECT_EQ(s.length(), 3);
    // Zero bytes give an empty text, not a null one.
    s.assign("abc", 0);
    EXPECT_NE(s.c_str(), nullptr);
    EXPECT_EQ(s.length(), 0);
}

TEST(StrState, AssignFromFileData)
{
    struct Case {
        std::string bytes;
        bool dataMissing;
        bool expectNull;
        std::string expected;
        int expectedLength;
    };
    // With three bytes "hi" and a NUL, the final NUL counts as the terminator, so the length is 2.
    // A size of 0 or 1 with a data pointer leaves the Str null, while a missing pointer leaves it
    // empty.
    const std::vector<Case> cases = {
        {"hello", false, false, "hello", 5},
        {std::string("hi\0", 3), false, false, "hi", 2},
        {"x", false, true, "", 0},
        {"", false, true, "", 0},
        {"", true, false, "", 0},
    };
    for (const Case& c : cases) {
        std::string storage = c.bytes;
        FileData data("f", static_cast<int>(storage.size()), c.dataMissing ? nullptr : storage.data(), false);
        // Starts with other text so that an assign that changed nothing would be noticed.
        Str s("previous");
        s.assign(data);
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(s.c_str() == nullptr, c.expectNull);
        EXPECT_EQ(text(s), c.expected);
        EXPECT_EQ(s.length(), c.expectedLength);
    }
}

TEST(StrState, StaticHelpers)
{
    EXPECT_EQ(text(Str::pathSeparator()), "/");
    EXPECT_EQ(text(Str::number(-42)), "-42");
    EXPECT_EQ(text(Str::number(0)), "0");
}

TEST(StrCompare, ByteOrderTable)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool greater;
    };
    // Bytes are compared by value without folding case: 'B' is 66 and sorts before 'a' at 97. 0xe9
    // counts as 233, above 'z' at 122; as a signed char it would be negative and sort first. A
    // prefix sorts before the longer text.
    const std::vector<Case> cases = {
        {"abc", "abc", true, false},
        {"abd", "abc", false, true},
        {"abc", "abcd", false, false},
        {"abcd", "abc", false, true},
        {"B", "a", false, false},
        {"\xe9", "z", false, true}, // unsigned order: a high byte sorts after ASCII
        {"", nullptr, true, false},
        {"a", "", false, true},
    };
    for (const Case& c : cases) {
        // The null entry needs its own label, since adding a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::string(c.a) + " / " + (c.b ? c.b : "(null)"));
        const Str a(c.a);
        const Str b(c.b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a == c.b, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        EXPECT_EQ(a != c.b, !c.equal);
        EXPECT_EQ(a > b, c.greater);
    }
}

TEST(StrCompare, TextWithAnEmbeddedNulComparesUpToIt)
{
    // The length covers all four bytes, but comparison stops at the first NUL. Equal by ==
    // therefore does not mean equal in length.
    char bytes[] = {'a', 'b', 0, 'c'};
    FileData data("f", 4, bytes, false);
    Str s;
    s.assign(data);
    EXPECT_EQ(s.length(), 4);
    EXPECT_TRUE(s == "ab");
}

TEST_F(StrLogTest, IndexIncludesTheNulAndBadIndexesHitAScratchByte)
{
    Str s("abc");
    EXPECT_EQ(s[0], 'a');
    // The index equal to the length is valid and reads the terminator, without a log line.
    EXPECT_EQ(s[3], '\0');
    EXPECT_TRUE(lines().empty());

    // A bad index yields a reference to a spare byte, so the write lands there and the text stays
    // intact.
    s[-1] = 'X';
    s[4] = 'Y';
    EXPECT_EQ(text(s), "abc");
    const Str& constant = s;
    // The spare byte must be zeroed before it is handed out again, or this would return a
    // character written above.
    EXPECT_EQ(constant[-1], '\0') << "a stray write must not be read back";
    Str null;
    // A null Str has no terminator to refer to, so even index 0 is out of bounds.
    null[0] = 'Z';
    EXPECT_EQ(null.c_str(), nullptr);

    // The length in these messages includes the NUL: 4 for "abc", and 0 for a null Str.
    EXPECT_THAT(lines(), ElementsAre("BasicString[-1] index out of bounds for string length 4\n",
                                     "BasicString[4] index out of bounds for string length 4\n",
                                     "BasicString[-1] index out of bounds for string length 4\n",
                                     "BasicString[0] index out of bounds for string length 0\n"));
}

TEST(StrQuery, TestsAndSearches)
{
    EXPECT_EQ(Str("abc").lastChar(), 'c');
    EXPECT_EQ(Str().lastChar(), 0);
    EXPECT_EQ(Str("abca").indexOf('a'), 0);
    EXPECT_EQ(Str("abca").indexOf('c'), 2);
    EXPECT_EQ(Str("abc").indexOf('z'), -1);
    EXPECT_EQ(Str().indexOf('a'), -1);
    EXPECT_TRUE(Str("abc").containsChar('b'));
    EXPECT_FALSE(Str("abc").containsChar('z'));

    EXPECT_TRUE(Str("hello world").contains("o w"));
    EXPECT_FALSE(Str("hello").contains("world"));
    // An empty or null search text is found in any non-empty text here, but not in an empty one.
    EXPECT_TRUE(Str("hello").contains(""));
    EXPECT_TRUE(Str("hello").contains(Str()));
    EXPECT_FALSE(Str("").contains(""));
    EXPECT_FALSE(Str().contains("a"));

    EXPECT_TRUE(Str::isWhiteSpace(" "));
    EXPECT_TRUE(Str::isWhiteSpace("\t"));
    EXPECT_TRUE(Str::isWhiteSpace("\n"));
    // Carriage return is not white space, so text with "\r\n" line ends keeps its "\r" when
    // trimmed.
    EXPECT_FALSE(Str::isWhiteSpace("\r"));
    EXPECT_FALSE(Str::isWhiteSpace(nullptr));
    EXPECT_TRUE(Str::isLetter('Z'));
    EXPECT_FALSE(Str::isLetter('\xe9'));
    EXPECT_FALSE(Str::isDigit('a'));
}

TEST(StrQuery, IsIntegerTable)
{
    // A sign counts only in first place, and "-" alone is accepted, so true does not promise a
    // digit.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"123", true}, {"-5", true}, {"+5", true}, {"-", true}, {"", false},
        {"1-2", false}, {"12a", false}, {" 1", false}, {"1.0", false},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Str(input).isInteger(), expected) << input;
}

TEST(StrQuery, Conversions)
{
    // Conversion stops at the first character that does not fit. Null gives 0, which cannot be
    // told from a real zero.
    EXPECT_EQ(Str("42abc").toInt(), 42);
    EXPECT_EQ(Str().toInt(), 0);
    EXPECT_FLOAT_EQ(Str("2.5").toFloat(), 2.5f);
    EXPECT_DOUBLE_EQ(Str("-0.125").toDouble(), -0.125);
    EXPECT_EQ(Str().toDouble(), 0.0);
}

TEST(StrEdit, AppendAndRemove)
{
    Str s;
    s += 'a';
    EXPECT_EQ(text(s), "a");
    EXPECT_EQ(text(s.appendChar('b')), "ab");
    s += Str("cd");
    s += Str();
    EXPECT_EQ(text(s), "abcd");
    Str fresh;
    fresh += Str("xy");
    EXPECT_EQ(text(fresh), "xy");

    EXPECT_EQ(text(s.removeFirst()), "bcd");
    EXPECT_EQ(text(s.removeLast()), "bc");

    // Going down from one character, the text becomes empty first and null on the next call;
    // further calls change nothing. removeFirst follows the same steps.
    Str one("a");
    one.removeLast();
    ASSERT_NE(one.c_str(), nullptr);
    EXPECT_EQ(one.length(), 0);
    one.removeLast();
    EXPECT_EQ(one.c_str(), nullptr);
    one.removeLast();
    EXPECT_EQ(one.c_str(), nullptr);

    Str first("a");
    first.removeFirst();
    ASSERT_NE(first.c_str(), nullptr);
    first.removeFirst();
    EXPECT_EQ(first.c_str(), nullptr);
}

TEST(StrEdit, ReplaceTable)
{
    struct Case {
        const char* input;
        const char* search;
        const char* replacement;
        int count;
        const char* expected;
    };
    // The search goes from left to right and resumes behind each match: in "aaa" the first two
    // letters become "b" and the last "a" is left, giving "ba" and a count of 1. An empty search
    // text matches nothing.
    const std::vector<Case> cases = {
        {"aaa", "aa", "b", 1, "ba"},
        {"abcabc", "b", "XYZ", 2, "aXYZcaXYZc"},
        {"abc", "", "x", 0, "abc"},
        {"abc", "abc", "", 1, ""},
        {"a.b.c", ".", "/", 2, "a/b/c"},
        {"abc", "z", "y", 0, "abc"},
        {"", "a", "b", 0, ""},
    };
    for (const Case& c : cases) {
        Str s(c.input);
        EXPECT_EQ(s.replace(c.search, c.replacement), c.count) << c.input << " " << c.search;
        EXPECT_EQ(text(s), c.expected) << c.input << " " << c.search;
        EXPECT_EQ(s.length(), static_cast<int>(strlen(c.expected)));
    }

    Str chars("a-b-c");
    EXPECT_EQ(chars.replaceChar('-', '_'), 2);
    EXPECT_EQ(text(chars), "a_b_c");
}

TEST(StrEdit, ResizeFillAndCase)
{
    Str s("ab");
    // Growing pads with spaces, also from null, and shrinking cuts the end off.
    s.resize(5);
    EXPECT_EQ(text(s), "ab   ");
    EXPECT_EQ(s.length(), 5);
    s.resize(1);
    EXPECT_EQ(text(s), "a");
    Str null;
    null.resize(3);
    EXPECT_EQ(text(null), "   ");

    Str line;
    line.fill('-', 3);
    EXPECT_EQ(text(line), "---");
    EXPECT_EQ(line.length(), 3);

    Str mixed("MiXeD 1");
    mixed.makeLower();
    EXPECT_EQ(text(mixed), "mixed 1");
    mixed.makeUpper();
    EXPECT_EQ(text(mixed), "MIXED 1");
    EXPECT_EQ(text(Str("ABC").toLower()), "abc");
}

TEST(StrFormat, FormatsAndCutsAtTheBufferSize)
{
    Str s;
    EXPECT_EQ(text(s.format("%d-%s-%.2f", 7, "x", 1.5)), "7-x-1.50");

    // Of 70000 characters 65535 are kept, so the last 4465 are lost. Longer text has to be put
    // together by appending.
    const std::string longText(70000, 'q');
    s.format("%s", longText.c_str());
    EXPECT_EQ(s.length(), 65535);
    EXPECT_EQ(text(s), longText.substr(0, 65535));

    s.format("%s", "");
    EXPECT_EQ(s.length(), 0);
}

TEST(StrFormat, StreamAppendsChain)
{
    Str s("n=");
    // Each << returns the string, so the chain keeps appending to it. A float is written with six
    // decimals, and a null pointer adds nothing.
    s << 5 << " " << -3L << " " << 1.5f << " " << Str("end") << static_cast<const char*>(nullptr);
    EXPECT_EQ(text(s), "n=5 -3 1.500000 end");
}

TEST(StrFormat, SystemErrorStartsWithTheErrnoMessage)
{
    // Set directly before the call, because other library calls may change errno.
    errno = ENOENT;
    const Str s = Str::formatSystemError(" %s\n", "/tmp/missing");
    EXPECT_EQ(text(s), std::string(strerror(ENOENT)) + " /tmp/missing\n");
}

TEST(StrNew, SubstrTrimmedAndPlus)
{
    struct Case {
        const char* input;
        int position;
        int n;
        const char* expected;
    };
    // A count of -1 means up to the end, and a count that is too large is cut. A negative position
    // gives an empty text; it is not moved up to 0 as matchAt does with its start.
    const std::vector<Case> cases = {
        {"abcdef", 1, 3, "bcd"}, {"abcdef", 2, -1, "cdef"}, {"abcdef", 4, 10, "ef"},
        {"abcdef", 6, 1, ""},    {"abcdef", -1, 2, ""},     {"", 0, 1, ""},
        {"abc", 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(Str(c.input).substr(c.position, c.n)), c.expected)
            << c.input << " " << c.position << " " << c.n;

    EXPECT_EQ(text(Str(" \t a b \n").trimmed()), "a b");
    EXPECT_EQ(text(Str("\r a \r").trimmed()), "\r a \r") << "carriage return is not white space";
    EXPECT_EQ(Str(" \t\n ").trimmed().length(), 0);

    EXPECT_EQ(text(Str("ab") + Str("cd")), "abcd");
    EXPECT_TRUE((Str() + Str("")).isEmpty());
}

TEST(StrNew, GetFieldsTable)
{
    struct Case {
        const char* input;
        char separator;
        int first;
        int last;
        const char* expected;
    };
    // Fields are numbered from 0, both ends are included, and the separators between them stay in
    // the result. A missing field and an empty one both give "", so the result does not tell them
    // apart.
    const std::vector<Case> cases = {
        {"a,b,c,d", ',', 1, 2, "b,c"},
        {"a,b,c,d", ',', 0, 0, "a"},
        {"a,b,c,d", ',', 3, 3, "d"},
        {"a,b,c,d", ',', 0, 3, "a,b,c,d"},
        {"a,b", ',', 5, 6, ""},
        {"origin/main", '/', 0, 0, "origin"},
        {"origin/main", '/', 1, 1, "main"},
        {"main", '/', 1, 1, ""},
        {"a,,c", ',', 1, 1, ""},
        {"a,,c", ',', 2, 2, "c"},
        {"line one\nline two", '\n', 0, 0, "line one"},
        {"", ',', 0, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(Str(c.input).getFields(c.separator, c.first, c.last)), c.expected)
            << c.input << " " << c.first << "-" << c.last;
}

TEST(StrPath, HelpersTable)
{
    struct Case {
        const char* input;
        const char* fileName;
        const char* folder;
        const char* extension;
        const char* withoutExtension;
        const char* removed;
    };
    // The folder keeps its final separator, so folder plus file name gives the input back. The
    // extension starts after the last dot, "gz" for "b.tar.gz". With no dot, getExtension returns
    // the whole path and the two calls that strip it return an empty text.
    const std::vector<Case> cases = {
        {"dir/file", "file", "dir/", "dir/file", "", ""},
        {"file", "file", "", "file", "", ""},
        {"a\\b", "b", "a\\", "a\\b", "", ""},
        {"/home/u/X.TXT", "X.TXT", "/home/u/", "TXT", "/home/u/X", "/home/u/X"},
        {"a/b.tar.gz", "b.tar.gz", "a/", "gz", "a/b.tar", "a/b.tar"},
        {".hidden", ".hidden", "", "hidden", "", ""},
        {"dir/", "", "dir/", "dir/", "", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Str s(c.input);
        EXPECT_EQ(text(s.getFileName()), c.fileName);
        EXPECT_EQ(text(s.getFolder()), c.folder);
        EXPECT_EQ(text(s.getExtension()), c.extension);
        EXPECT_EQ(text(s.getPathWithoutExtension()), c.withoutExtension);
        EXPECT_EQ(text(s.removeExtension()), c.removed);
    }
    // The flag lowers the whole result, so in the path calls the folder changes case as well.
    EXPECT_EQ(text(Str("X.TXT").getExtension(true)), "txt");
    EXPECT_EQ(text(Str("D/X.TXT").getPathWithoutExtension(true)), "d/x");
    EXPECT_EQ(text(Str("D/X.TXT").removeExtension(true)), "d/x");
}

TEST(StrPath, SetExtension)
{
    Str s("Dir/Name.TXT");
    // The dot is added by the call, so the argument comes without one.
    s.setExtension("json");
    EXPECT_EQ(text(s), "Dir/Name.json");
    Str plain("noext");
    // A text without a dot loses its name as well: "noext" becomes ".txt".
    plain.setExtension("txt");
    EXPECT_EQ(text(plain), ".txt");
}

TEST(StrSplit, SplitAndTokenizeTable)
{
    struct Case {
        const char* input;
        std::vector<std::string> split;
        std::vector<std::string> tokenize;
    };
    // split keeps empty pieces except one after a final separator. tokenize also skips a single
    // leading separator, so ",,a" gives one empty piece and "a", where split gives two.
    const std::vector<Case> cases = {
        {"a,,b", {"a", "", "b"}, {"a", "", "b"}},
        {",a", {"", "a"}, {"a"}},
        {"a,", {"a"}, {"a"}},
        {",,a", {"", "", "a"}, {"", "a"}},
        {"abc", {"abc"}, {"abc"}},
        {",", {""}, {}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        List<Str> list;
        // The old item must vanish, as both calls replace the list's contents. Their result says
        // whether the list holds anything.
        list.append(Str("stale"));
        EXPECT_EQ(Str(c.input).split(',', list), !c.split.empty());
        EXPECT_THAT(items(list), ElementsAreArray(c.split));
        list.append(Str("stale"));
        EXPECT_EQ(Str(c.input).tokenize(',', list), !c.tokenize.empty());
        EXPECT_THAT(items(list), ElementsAreArray(c.tokenize));
    }
}

TEST(StrSplit, SplitWords)
{
    List<Str> list;
    EXPECT_TRUE(Str("  a \t b\n ").splitWords(list));
    EXPECT_THAT(items(list), ElementsAre("a", "b"));
    // Text of nothing but white space returns false and still empties the list.
    EXPECT_FALSE(Str(" \t ").splitWords(list));
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_FALSE(Str().splitWords(list));
}

TEST(StrSplit, SplitFirstWordTable)
{
    struct Case {
        const char* input;
        bool result;
        const char* first;
        const char* rest;
    };
    // The result is true only when white space follows the word, so "cmd " succeeds with an empty
    // rest. "cmd" alone fails but still sets first. Space after the rest is kept.
    const std::vector<Case> cases = {
        {"cmd arg1 arg2", true, "cmd", "arg1 arg2"},
        {"  cmd \t arg  ", true, "cmd", "arg  "},
        {"cmd ", true, "cmd", ""},
        {"cmd", false, "cmd", "unchanged"},
        {"", false, "unchanged", "unchanged"},
    };
    for (const Case& c : cases) {
        // The preset text shows which outputs were left untouched; a caller that ignores the
        // result would go on with the old value of rest.
        Str first("unchanged");
        Str rest("unchanged");
        EXPECT_EQ(Str(c.input).splitFirstWord(first, rest), c.result) << c.input;
        EXPECT_EQ(text(first), c.first) << c.input;
        EXPECT_EQ(text(rest), c.rest) << c.input;
    }
}

TEST(StrSplit, SplitFirstQuotedTable)
{
    struct Case {
        const char* input;
        const char* first;
        const char* rest;
    };
    // A quote or angle bracket opening the rest is dropped while its closing mark stays, as in the
    // second row. An unclosed quote runs to the end. For "word " rest stays untouched, whereas
    // splitFirstWord would empty it.
    const std::vector<Case> cases = {
        {"name value", "name", "value"},
        {"  \"two words\"  \"rest here\"", "two words", "rest here\""},
        {"\"<path/file>\" <other>", "path/file", " <other>"},
        {"<inc> tail", "inc", "tail"},
        {"word", "word", "unchanged"},
        {"word ", "word", "unchanged"},
        {"\"open", "open", "unchanged"},
    };
    for (const Case& c : cases) {
        Str first("unchanged");
        Str rest("unchanged");
        EXPECT_TRUE(Str(c.input).splitFirstQuoted(first, rest)) << c.input;
        EXPECT_EQ(text(first), c.first) << c.input;
        EXPECT_EQ(text(rest), c.rest) << c.input;
    }
}

TEST(StrCursor, GetNextCharAndUnget)
{
    Str s("ab");
    char c = 'x';
    EXPECT_FALSE(s.ungetChar());
    EXPECT_TRUE(s.getNextChar(c));
    EXPECT_EQ(c, 'a');
    EXPECT_TRUE(s.getNextChar(c));
    EXPECT_EQ(c, 'b');
    // A failed read at the end sets c to 0 and does not move the cursor, so the ungetChar below
    // steps back to 'b' and not to the end.
    EXPECT_FALSE(s.getNextChar(c));
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(s.ungetChar());
    EXPECT_TRUE(s.getNextChar(c));
    EXPECT_EQ(c, 'b');
    s.rewind();
    EXPECT_TRUE(s.getNextChar(c));
    EXPECT_EQ(c, 'a');
}

TEST(StrMatch, MatchAtTable)
{
    struct Case {
        const char* input;
        int start;
        const char* pattern;
        bool whole;
        bool result;
        int cursor; // where the next getNextChar reads, -1 for the end
    };
    // A star skips to the first place where the text after it fits: "A*B" on "A1B2" takes the "1"
    // and leaves the cursor at 3, before "2". A match must begin at the start position, and a
    // negative start counts as 0. An empty pattern or an empty input fails, even with "*".
    const std::vector<Case> cases = {
        {"a.txt", 0, "*.txt", true, true, -1},
        {"abc", 0, "b*", false, false, 0},
        {"abc", 0, "a", false, true, 1},
        {"abc", 0, "a", true, false, 0},
        {"abc", 0, "*c", true, true, -1},
        {"xxhello", 0, "*hello", true, true, -1},
        {"abcab", 0, "*ab", true, false, 0}, // no backtracking: the first "ab" is taken
        {"axbxc", 0, "a*c", true, true, -1},
        {"abc", 1, "bc", true, true, -1},
        {"abc", -4, "ab", false, true, 2},
        {"abc", 0, "*", true, true, -1},
        {"ab", 0, "abc", false, false, 0},
        {"abc", 0, "", false, false, 0},
        {"", 0, "*", false, false, -1},
        {"A1B2", 0, "A*B", false, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " ~ " + c.pattern);
        Str s(c.input);
        EXPECT_EQ(s.matchAt(c.start, c.pattern, c.whole), c.result);
        char next = 0;
        const bool more = s.getNextChar(next);
        if (c.cursor < 0) {
            EXPECT_FALSE(more);
        } else {
            ASSERT_TRUE(more);
            EXPECT_EQ(next, c.input[c.cursor]);
        }
    }
    Str s("hello.cpp");
    EXPECT_TRUE(s.match("*.cpp", true));
    // The call before left the cursor at the end, so match must start from the beginning and not
    // from the cursor.
    EXPECT_TRUE(s.match("hell"));
    EXPECT_FALSE(s.match("*.h", true));
}

TEST(StrScanf, SingleConversionTable)
{
    struct Case {
        const char* input;
        const char* format;
        int stored;
        double value;
        int cursorAfter; // position of the cursor after the call, read back through getNextChar
    };
    // A number needs a digit before its point, so ".5" fails while "3." takes the point along and
    // ends at 2. Exponents are not read: "1e3" gives 1 and stops before the "e". On failure the
    // cursor stays at 0, even after a sign.
    const std::vector<Case> cases = {
        {"-7", "%d", 1, -7, 2},
        {"+12x", "%d", 1, 12, 3},
        {"  42", "%d", 1, 42, 4},
        {"+", "%d", 0, 0, 0},
        {"x", "%d", 0, 0, 0},
        {"1.25", "%f", 1, 1.25, 4},
        {"-0.5", "%f", 1, -0.5, 4},
        {"1e3", "%f", 1, 1, 1},
        {"3.", "%f", 1, 3, 2},
        {".5", "%f", 0, 0, 0},
        {"-.5", "%f", 0, 0, 0},
        {"L7", "L%d", 1, 7, 2},
        {"S7", "L%d", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " with " + c.format);
        Str s(c.input);
        double value = 0;
        int stored = 0;
        // scanf is variadic and writes through the pointer it is given, so the variable's type has
        // to match the conversion.
        if (strchr(c.format, 'f')) {
            float f = 0;
            stored = s.scanf(c.format, &f);
            value = f;
        } else {
            int i = 0;
            stored = s.scanf(c.format, &i);
            value = i;
        }
        EXPECT_EQ(stored, c.stored);
        EXPECT_DOUBLE_EQ(value, c.value);
        char next = 0;
        if (c.cursorAfter >= s.length()) {
            EXPECT_FALSE(s.getNextChar(next));
        } else {
            ASSERT_TRUE(s.getNextChar(next));
            EXPECT_EQ(next, c.input[c.cursorAfter]);
        }
    }
}

TEST(StrScanf, SeveralConversions)
{
    Str s("12 34 56");
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(s.scanf("%d %d %d", &a, &b, &c), 3);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    EXPECT_EQ(c, 56);

    Str partial("12 x");
    a = b = c = 0;
    // The first value is stored and counted although the call as a whole falls short. With the
    // cursor put back, a repeated call reads the 12 again.
    EXPECT_EQ(partial.scanf("%d %d %d", &a, &b, &c), 1);
    EXPECT_EQ(a, 12);
    char next = 0;
    ASSERT_TRUE(partial.getNextChar(next));
    EXPECT_EQ(next, '1') << "a mismatch puts the cursor back where it started";

    Str face("3/4/5 6//7");
    int v = 0, t = 0, n = 0;
    EXPECT_EQ(face.scanf("%d/%d/%d", &v, &t, &n), 3);
    EXPECT_EQ(n, 5);
    // Goes on where the call before stopped, behind the 5; the space is skipped ahead of the
    // number.
    EXPECT_EQ(face.scanf("%d//%d", &v, &n), 2);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(n, 7);

    Str version("2.39.1");
    int major = 0, minor = 0, patch = 0;
    EXPECT_EQ(version.scanf("%d.%d.%d", &major, &minor, &patch), 3);
    EXPECT_EQ(minor, 39);
    EXPECT_EQ(patch, 1);

    Str vector("1.5 -2 0.25");
    float x = 0, y = 0, z = 0;
    EXPECT_EQ(vector.scanf("%f %f %f", &x, &y, &z), 3);
    EXPECT_FLOAT_EQ(y, -2.0f);
    EXPECT_FLOAT_EQ(z, 0.25f);

    Str anim("A3(S9)");
    int animation = 0, step = 0;
    EXPECT_EQ(anim.scanf("A%d(S%d)", &animation, &step), 2);
    EXPECT_EQ(step, 9);
}

TEST(StrScanf, CallsWithoutRewindContinueFromTheCursor)
{
    Str s("1 2");
    int value = 0;
    EXPECT_EQ(s.scanf("%d", &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(s.scanf("%d", &value), 1);
    EXPECT_EQ(value, 2);
    // Nothing is left to read, so the count is 0 until rewind puts the cursor back.
    EXPECT_EQ(s.scanf("%d", &value), 0);
    s.rewind();
    EXPECT_EQ(s.scanf("%d", &value), 1);
    EXPECT_EQ(value, 1);
}

TEST(StrScanf, WideCharWordAndPercent)
{
    Str s("9000000000 2.5 q word\tnext 50%");
    long long big = 0;
    double real = 0;
    char c = 0;
    Str word("old");
    Str next;
    int percent = 0;
    // L selects the wide types: %Ld stores a long long, needed as 9000000000 does not fit in 32
    // bits, and %Lf stores a double. %s fills a Str up to the next white space, and two in a row
    // skip the tab between them. %% only matches a percent sign and is not counted, hence 6.
    EXPECT_EQ(s.scanf("%Ld %Lf %c %s%s%d%%", &big, &real, &c, &word, &next, &percent), 6);
    EXPECT_EQ(big, 9000000000LL);
    EXPECT_DOUBLE_EQ(real, 2.5);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(text(word), "word");
    EXPECT_EQ(text(next), "next");
    EXPECT_EQ(percent, 50);
}

TEST_F(StrLogTest, ScanfFormatErrors)
{
    int value = 0;
    Str s("5 6");
    // A lone percent sign at the end is logged but keeps the count reached so far. The unhandled
    // conversion further down gives 0 instead, although a value was read before it.
    EXPECT_EQ(s.scanf("%d %", &value), 1);
    Str wide("5");
    EXPECT_EQ(wide.scanf("%Lx", &value), 0);
    Str other("5 6");
    EXPECT_EQ(other.scanf("%d %x", &value, &value), 0) << "an unhandled conversion returns 0";
    EXPECT_THAT(lines(), ElementsAre("Str scanf format %d % error\n",
                                     "Str scanf format %Lx error, expecting 'd' or 'f' after 'L' symbol\n",
                                     "Str scanf unhandled type %x for format %d %x'\n"));
}

TEST(StrBinary, RecordRoundTrip)
{
    struct Case {
        Str value;
        std::vector<unsigned char> record;
    };
    // The record is a four-byte count, low byte first, that includes the NUL, followed by the
    // bytes: 4 for "abc". Null and empty both write a bare zero, so the difference between them
    // does not survive a round trip.
    const std::vector<Case> cases = {
        {Str("abc"), {4, 0, 0, 0, 'a', 'b', 'c', 0}},
        {Str(""), {0, 0, 0, 0}},
        {Str(), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FILE* stream = tmpfile();
        ASSERT_NE(stream, nullptr);
        File file(stream);
        EXPECT_TRUE(c.value.write(file));
        fflush(stream);
        std::rewind(stream);
        // Larger than any record in the table, then cut to what was read, so that surplus bytes in
        // the stream would show.
        std::vector<unsigned char> bytes(64);
        bytes.resize(fread(bytes.data(), 1, bytes.size(), stream));
        EXPECT_EQ(bytes, c.record) << text(c.value);

        // Asking for 64 bytes ran into the end of the file; rewind goes back to the start and
        // clears the end-of-file state as well.
        std::rewind(stream);
        Str back("stale");
        EXPECT_TRUE(back.read(file));
        EXPECT_TRUE(back == c.value);
        EXPECT_EQ(back.length(), c.value.length());
    }
}

TEST(StrBinary, StoredLengthBeyondTheStreamIsRefused)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> record;
        bool accepted;
    };
    // The first count is 0x7fffffff, or 2147483647, with three bytes behind it; the second asks
    // for 5 where 4 remain. Both must be checked against the stream before they are believed.
    const std::vector<Case> cases = {
        {"two gigabytes promised, three bytes there", {0xff, 0xff, 0xff, 0x7f, 'a', 'b', 0}, false},
        {"one byte too many", {5, 0, 0, 0, 'a', 'b', 'c', 0}, false},
        {"exactly what is there", {4, 0, 0, 0, 'a', 'b', 'c', 0}, true},
    };
    for (const Case& c : cases) {
        FILE* stream = tmpfile();
        ASSERT_NE(stream, nullptr);
        fwrite(c.record.data(), 1, c.record.size(), stream);
        std::rewind(stream);
        File file(stream);
        Str back("stale");
        bool read = false;
        // Reserving memory for the promised size before checking it could throw, so an exception
        // counts as a failure too.
        EXPECT_NO_THROW(read = back.read(file)) << c.what;
        EXPECT_EQ(read, c.accepted) << c.what;
        // A refused read still drops the old text and leaves one that compares equal to "".
        EXPECT_TRUE(back == (c.accepted ? "abc" : "")) << c.what;
        EXPECT_LT(back.length(), 8) << c.what;
    }
}
