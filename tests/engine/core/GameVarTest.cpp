/*
 * Checks GameVar, a named value kept as text with a type code and an optional VData payload,
 * together with the VData classes it can hold. The early tests cover type keywords, constructors,
 * comment splitting and reading numbers or words out of the text; the later ones cover setters,
 * boolean reading and who owns the payload after a copy or assignment. The fixture gives access to
 * logged lines through errors() and debugs(), and clearLog() has to come before a step whose exact
 * log lines are compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GameVar.h"
#include "Log.h"
#include "LogCapture.h"
#include "StrText.h"
#include "Str.h"
#include "VData.h"

using namespace Vantorel;
using Vantorel::Testing::text;

namespace {

using Lines = std::vector<std::string>;

class GameVarTest : public Testing::LoggedTest {};

// Copies the used elements into a vector so that arrays compare by content; spare capacity beyond
// getNumElements() is left out.
template <class T>
std::vector<T> elements(const Array<T>& a)
{
    return std::vector<T>(a.getData(), a.getData() + a.getNumElements());
}

TEST_F(GameVarTest, TypeKeywordsBothWays)
{
    // A keyword's position in this list is its type code: "float" is 0, "vec3" is 5, "undef" is 11
    // and "vdata" is 14. Later tests use these bare numbers, so the order must not change.
    const std::vector<const char*> keywords = {"float", "str",    "int",   "long",    "vec2",     "vec3",
                                               "vec4",  "quat",   "color", "bool",    "custom",   "undef",
                                               "comment", "function", "vdata", "double"};
    for (int code = 0; code < int(keywords.size()); ++code) {
        EXPECT_EQ(GameVar::typeFromName(keywords[size_t(code)]), code) << keywords[size_t(code)];
        GameVar var;
        var.setType(code);
        EXPECT_EQ(text(var.getTypeName()), keywords[size_t(code)]);
        var.setTypeByName(keywords[size_t(code)]);
        EXPECT_EQ(var.getType(), code);
    }
    EXPECT_TRUE(errors().empty());

    // Matching is exact: a capital letter, a trailing space or an empty string gives TypeUndef.
    // "space" is what getTypeName() answers for a code out of range, and it is not accepted as a
    // keyword either.
    for (const char* unknown : {"Vec3", "vec3 ", "", "space"})
        EXPECT_EQ(GameVar::typeFromName(unknown), GameVar::TypeUndef) << unknown;
    GameVar var;
    var.setTypeByName(Str());
    EXPECT_EQ(var.getType(), 11);
    EXPECT_TRUE(errors().empty()); // unknown keywords are silent

    // 16 is one past the last keyword and -1 one before the first. Setting such a code and asking
    // for its name logs one error in total, so the log is cleared for each code.
    for (int code : {16, -1}) {
        clearLog();
        var.setType(code);
        EXPECT_EQ(text(var.getTypeName()), "space");
        EXPECT_EQ(errors(), (Lines{"uknown name for basic type " + std::to_string(code) + "\n"}));
    }
}

TEST_F(GameVarTest, Constructors)
{
    GameVar empty;
    EXPECT_EQ(empty.getType(), 11);
    // The texts of a default variable have a null c_str(), which is not the same as an empty
    // string; code that passes them on as C strings has to expect null.
    EXPECT_EQ(empty.getName().c_str(), nullptr);
    EXPECT_EQ(empty.getValue().c_str(), nullptr);
    EXPECT_EQ(empty.getComment().c_str(), nullptr);
    EXPECT_EQ(empty.getAuxText().c_str(), nullptr);
    EXPECT_EQ(empty.getData(), nullptr);

    GameVar typed("position", GameVar::TypeVec3);
    EXPECT_EQ(typed.getType(), 5);
    EXPECT_EQ(text(typed.getName()), "position");
    EXPECT_EQ(text(typed.getKey()), "position");
    EXPECT_TRUE(typed.getValue().isEmpty());

    GameVar number("count", -42);
    EXPECT_EQ(number.getType(), 2);
    EXPECT_EQ(text(number.getValue()), "-42");

    GameVar wide("size", 123456789L);
    EXPECT_EQ(wide.getType(), 3);
    EXPECT_EQ(text(wide.getValue()), "123456789");
}

TEST_F(GameVarTest, ScriptLineSplitsTheInlineComment)
{
    struct Case {
        const char* line;
        bool allowComment;
        const char* value;
        const char* comment;
    };
    // A '#' starts a comment unless '&' stands right before it or it lies inside quotes, and a
    // quote that is never closed protects the rest of the line. Blanks around the value are
    // trimmed only when a comment is split off: "  a b   #note # more" gives "a b", while "
    // padded  " keeps its blanks. With allowComment false the line is stored as it is.
    const std::vector<Case> cases = {
        {"a b # note", true, "a b", "# note"},
        {"  a b   #note # more", true, "a b", "#note # more"},
        {"x &# y", true, "x &# y", ""},
        {"x &# y # z", true, "x &# y", "# z"},
        {"\"a # b\" # c", true, "\"a # b\"", "# c"},
        {"\"open # quote", true, "\"open # quote", ""},
        {"# whole line", true, "", "# whole line"},
        {"  padded  ", true, "  padded  ", ""},
        {"  a b # note", false, "  a b # note", ""},
    };
    for (const Case& c : cases) {
        GameVar var(GameVar::TypeStr, "key", c.line, c.allowComment);
        EXPECT_EQ(text(var.getValue()), c.value) << c.line;
        EXPECT_EQ(text(var.getComment()), c.comment) << c.line;
        EXPECT_EQ(var.getType(), 1);
        EXPECT_EQ(text(var.getName()), "key");
    }

    clearLog();
    GameVar noted(GameVar::TypeInt, "n", "5 # five", true);
    EXPECT_EQ(debugs(), (Lines{"found inline comment : data '5' comment '# five'\n"}));
}

TEST_F(GameVarTest, GetIntReadsTheFirstNumber)
{
    struct Case {
        const char* value;
        int expected;
        bool logged;
    };
    // Reading skips leading blanks and stops at the first character that cannot belong to the
    // number, so "12abc" gives 12 without an error. Text with no number at its start gives 0 and
    // logs an error.
    const std::vector<Case> cases = {
        {"42", 42, false}, {"7 8", 7, false}, {"  -3", -3, false}, {"12abc", 12, false},
        {"x", 0, true},    {"", 0, true},
    };
    for (const Case& c : cases) {
        clearLog();
        GameVar var("speed", GameVar::TypeInt);
        var.setValue(c.value);
        EXPECT_EQ(var.getInt(), c.expected) << c.value;
        // Reading twice gives the same answer: the cursor is rewound every time.
        EXPECT_EQ(var.getInt(), c.expected) << c.value;
        // Two errors are expected because getInt() was called twice above and each failed read
        // logs its own line.
        if (c.logged)
            EXPECT_EQ(errors().size(), 2u) << c.value;
        else
            EXPECT_TRUE(errors().empty()) << c.value;
    }
    clearLog();
    GameVar bad("speed", GameVar::TypeInt);
    bad.setValue("x");
    bad.getInt();
    ASSERT_EQ(errors().size(), 1u);
    // Searching for the message instead of comparing the whole line allows for other text around
    // it.
    EXPECT_NE(errors()[0].find("GameVar::getInt error in data format for var speed\n"), std::string::npos);
}

TEST_F(GameVarTest, GetWordSplitsAtWhiteSpace)
{
    GameVar var("v", GameVar::TypeVec3);
    var.setValue(" 1.0\t2.0  3.0 ");
    // Runs of blanks and tabs count as one separator and leading ones produce no empty word, so
    // index 0 is "1.0". An index past the last word or below zero gives an empty string without
    // logging.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "1.0"}, {1, "2.0"}, {2, "3.0"}, {3, ""}, {-1, ""}};
    for (const auto& [index, word] : cases)
        EXPECT_EQ(text(var.getWord(index)), word) << index;
    EXPECT_TRUE(errors().empty());
}

TEST_F(GameVarTest, SettersCopyThroughTheCString)
{
    GameVar var("a", 1);
    Str withNul;
    // The explicit length puts five characters in the string, with a zero byte in the middle. The
    // setter copies up to that byte, so two characters arrive.
    withNul.assign("ab\0cd", 5);
    var.setValue(withNul);
    EXPECT_EQ(var.getValue().length(), 2);
    // A null string stays null in the variable, whereas the empty string below is stored as a
    // real, non-null one.
    var.setValue(Str());
    EXPECT_EQ(var.getValue().c_str(), nullptr);
    var.setValue(Str(""));
    ASSERT_NE(var.getValue().c_str(), nullptr);

    var.setValueAndType("true", GameVar::TypeBool);
    var.setComment("# c");
    var.setAuxText("one");
    var.setAuxText2("two");
    var.setName("renamed");
    EXPECT_EQ(text(var.getValue()), "true");
    EXPECT_EQ(var.getType(), 9);
    EXPECT_EQ(text(var.getComment()), "# c");
    EXPECT_EQ(text(var.getAuxText()), "one");
    EXPECT_EQ(text(var.getAuxText2()), "two");
    EXPECT_EQ(text(var.getName()), "renamed");

    var.setData(new VDataInt(3));
    // reset() clears the value, the type and the payload but leaves the name, comment and second
    // auxiliary text, as the checks below show.
    var.reset();
    EXPECT_TRUE(var.getValue().isEmpty());
    EXPECT_EQ(var.getType(), 11);
    EXPECT_EQ(var.getData(), nullptr);
    EXPECT_EQ(text(var.getName()), "renamed");
    EXPECT_EQ(text(var.getComment()), "# c");
    EXPECT_EQ(text(var.getAuxText2()), "two");
}

TEST_F(GameVarTest, TypeFromDataAndBooleanReading)
{
    // A long and both array kinds have no type of their own here and map to 11, undefined,
    // although keywords such as "long" and "vdata" exist.
    const std::vector<std::pair<std::shared_ptr<VData>, int>> kinds = {
        {std::make_shared<VDataReal>(1.0f), 0},    {std::make_shared<VDataString>(Str("s")), 1},
        {std::make_shared<VDataInt>(1), 2},        {std::make_shared<VDataLong>(1L), 11},
        {std::make_shared<VDataRealArray>(), 11},  {std::make_shared<VDataIntegerArray>(), 11},
    };
    for (const auto& [data, type] : kinds) {
        GameVar var;
        var.setTypeFromData(data.get());
        EXPECT_EQ(var.getType(), type) << data->kind();
    }

    struct Case {
        int type;
        const char* value;
        bool expected;
    };
    // The type decides how the text is read. Type 9 accepts exactly "true", type 2 takes a number
    // other than zero, so "-5" is true, and type 1 accepts "True" or "1" but not "yes". Types 0
    // and 11 give false here even for texts that another type would accept.
    const std::vector<Case> cases = {
        {9, "true", true}, {9, "TRUE", false}, {9, "1", false},  {2, "1", true},  {2, "0", false},
        {2, "-5", true},   {1, "True", true},  {1, "1", true},   {1, "yes", false}, {0, "1", false},
        {11, "true", false},
    };
    for (const Case& c : cases) {
        GameVar var;
        var.setValueAndType(c.value, c.type);
        EXPECT_EQ(var.toBool(), c.expected) << c.type << " " << c.value;
    }
}

TEST_F(GameVarTest, CopyGivesAPayloadOfItsOwn)
{
    GameVar source("weights", GameVar::TypeVData);
    source.setComment("# w");
    source.setAuxText("aux");
    auto* reals = new VDataRealArray;
    reals->setName("w");
    // A step other than the default 0 makes it visible whether the copy carries the setting over.
    reals->value.setGrowBy(6);
    reals->value.append(0.5f);
    reals->value.append(1.5f);
    source.setData(reals);

    {
        GameVar copy(source);
        auto* copied = dynamic_cast<VDataRealArray*>(copy.getData());
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, reals);
        EXPECT_NE(copied->value.getData(), reals->value.getData());
        // Copying a GameVar keeps the array's capacity, growth step and payload name.
        // VData::clone() behaves differently: it trims the block to the used elements, resets the
        // step and drops the name, so the two are not interchangeable.
        EXPECT_EQ(copied->value.getMaxSize(), reals->value.getMaxSize());
        EXPECT_EQ(copied->value.getGrowBy(), 6);
        EXPECT_EQ(elements(copied->value), (std::vector<float>{0.5f, 1.5f}));
        EXPECT_EQ(text(copied->getName()), "w");
        EXPECT_EQ(text(copy.getComment()), "# w");
        EXPECT_EQ(text(copy.getAuxText()), "aux");
        EXPECT_EQ(copy.getType(), 14);
        // Writing through the copy must leave the source at 0.5, which proves the two share no
        // storage.
        copied->value.get(0) = 9.0f;
        EXPECT_EQ(reals->value.get(0), 0.5f);
    } // the copy frees its own block only
    EXPECT_EQ(elements(reals->value), (std::vector<float>{0.5f, 1.5f}));

    GameVar ints("ids", GameVar::TypeVData);
    auto* payload = new VDataIntegerArray;
    payload->setName("ids");
    for (int v : {1, 2, 3})
        payload->value.append(v);
    ints.setData(payload);

    GameVar target("other", 5);
    // Giving the target a payload of another class first makes the assignment replace an existing
    // object, not just fill an empty slot.
    target.setData(new VDataString(Str("old")));
    target = ints;
    auto* assigned = dynamic_cast<VDataIntegerArray*>(target.getData());
    ASSERT_NE(assigned, nullptr);
    EXPECT_NE(assigned, payload);
    EXPECT_EQ(elements(assigned->value), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(text(assigned->getName()), "ids");
    EXPECT_EQ(text(target.getName()), "ids");

    // Self-assignment has to keep the same payload object; releasing the old payload before
    // copying would leave nothing to copy from.
    target = target;
    EXPECT_EQ(target.getData(), assigned);

    GameVar plain("plain", 1);
    // Assigning from a variable without a payload clears the target's, so the pointer in assigned
    // must not be used after this line.
    target = plain;
    EXPECT_EQ(target.getData(), nullptr);
    EXPECT_EQ(text(target.getValue()), "1");
    EXPECT_EQ(GameVar(plain).getData(), nullptr);
}

TEST_F(GameVarTest, VariantFamily)
{
    auto reals = std::make_unique<VDataRealArray>();
    reals->value.append(1.5f);
    reals->value.append(-2.0f);
    auto ints = std::make_unique<VDataIntegerArray>();
    for (int v : {1, 2, 3})
        ints->value.append(v);
    // The negative last element shows that toString() puts nothing between elements: 1, 2, 3 and
    // -40 become "123-40", so the text cannot be split back into numbers.
    ints->value.append(-40);

    struct Case {
        VData* data;
        int kind;
        const char* text;
    };
    VDataReal real(0.5f);
    VDataString str(Str("hello"));
    VDataInt integer(-7);
    VDataLong wide(2147483647L);
    VDataIntegerArray emptyInts;
    // Both array classes report kind 4, with or without elements, so kind() alone cannot tell
    // floats from integers. That is why the loop also compares typeid.
    const std::vector<Case> cases = {
        {&real, 0, "0.500000"},  {&str, 1, "hello"},          {&integer, 2, "-7"},
        {&wide, 3, "2147483647"}, {reals.get(), 4, "1.500000-2.000000"},
        {ints.get(), 4, "123-40"}, {&emptyInts, 4, ""},
    };
    for (const Case& c : cases) {
        c.data->setName("named");
        EXPECT_EQ(c.data->kind(), c.kind) << c.text;
        EXPECT_EQ(text(c.data->toString()), c.text);
        // clone() returns a raw pointer that the caller must delete, hence the unique_ptr.
        std::unique_ptr<VData> clone(c.data->clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(typeid(*clone), typeid(*c.data));
        EXPECT_EQ(clone->kind(), c.kind);
        EXPECT_EQ(text(clone->toString()), c.text);
        EXPECT_TRUE(clone->getName().isEmpty()) << c.text;
    }

    EXPECT_EQ(*static_cast<float*>(real.getValuePtr()), 0.5f);
    EXPECT_STREQ(static_cast<char*>(str.getValuePtr()), "hello");
    EXPECT_EQ(*static_cast<int*>(integer.getValuePtr()), -7);
    EXPECT_EQ(static_cast<int*>(ints->getValuePtr())[2], 3);

    // A clone's block is exactly the used elements and grows by the default step.
    ints->value.setGrowBy(10);
    std::unique_ptr<VData> clone(ints->clone());
    auto* cloned = static_cast<VDataIntegerArray*>(clone.get());
    // Four elements were appended, so the clone's capacity is exactly 4, and its step is back to 0
    // despite the 10 set on the source.
    EXPECT_EQ(cloned->value.getMaxSize(), 4);
    EXPECT_EQ(cloned->value.getNumElements(), 4);
    EXPECT_EQ(cloned->value.getGrowBy(), 0);
    EXPECT_NE(cloned->getValuePtr(), ints->getValuePtr());
    EXPECT_EQ(elements(cloned->value), (std::vector<int>{1, 2, 3, -40}));
}

} // namespace
