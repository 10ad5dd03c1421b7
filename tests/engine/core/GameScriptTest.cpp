/*
 * Tests GameScript, an ordered list of named, typed variables with a line-based text form, and its
 * lookups and JSON output. Text comes in through a FileData over memory or through load from a
 * path, goes out through write to a stream or save to a path, and expectVariables compares the
 * list in between. The standard output of write and the log lines of load and the lookups are
 * checked as results of their own. One case also takes in writers of File and XmlDocument, to hold
 * all of them to the same way of replacing a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "File.h"
#include "FileData.h"
#include "GameScript.h"
#include "TimeUnit.h"
#include "XmlDocument.h"

using namespace Vantorel;
using namespace documenttest;

namespace {

// One expected variable. Values are compared as text because that is how the script gives them
// back, so a float of one half is "0.500" here.
struct Expected {
    const char* name;
    int type;
    const char* value;
    const char* comment;
};

void expectVariables(GameScript& script, const std::vector<Expected>& expected) {
    // Must come before the loop, which uses the script's count to index the expected rows. A
    // failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(script.getVarCount(), int(expected.size()));
    for (int i = 0; i < script.getVarCount(); ++i) {
        const GameVar* var = script.getVar(i);
        const Expected& e = expected[size_t(i)];
        EXPECT_EQ(text(var->getName()), e.name) << i;
        EXPECT_EQ(var->getType(), e.type) << e.name;
        EXPECT_EQ(text(var->getValue()), e.value) << e.name;
        EXPECT_EQ(text(var->getComment()), e.comment) << e.name;
    }
}

// Takes the bytes by value because FileData wants a writable buffer. The string keeps owning it,
// so reading has to be finished before this returns.
bool readText(GameScript& script, std::string bytes) {
    FileData data("memory", int(bytes.size()), bytes.data(), false);
    return script.read(data);
}

// The current year is part of the header, so the expected text is put together at run time. The
// count is the number of variables, not of lines.
std::string header(int count) {
    return "// Vantorel (c) " + std::to_string(currentYear()) + " Property Script File\n" +
           "// game variable count " + std::to_string(count) + "\n\n";
}

std::string writeToString(GameScript& script, std::string* printed = nullptr) {
    FILE* stream = std::tmpfile();
    // write also prints a line to standard output that tells whether types are on. It is captured
    // here so that a test can check it through printed.
    testing::internal::CaptureStdout();
    script.write(stream);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed)
        *printed = out;
    std::string bytes;
    // A stream open for both needs a positioning call between writing and reading, and the reading
    // has to start at the first byte.
    std::rewind(stream);
    // An int, so that the byte 0xff and EOF stay apart.
    for (int c; (c = std::fgetc(stream)) != EOF;)
        bytes += char(c);
    // A tmpfile is deleted when it is closed, so its bytes have to be read before this.
    std::fclose(stream);
    return bytes;
}

class GameScriptTest : public ::testing::Test {
protected:
    TempFolder dir;
    DocumentLog log;
};

} // namespace

TEST_F(GameScriptTest, ReadsTheFixtureAndCountsTheBadLine) {
    const std::string path = dataFile("script.txt").string();
    // The three flags are types, reporting of missing names, and quoted names, in that order.
    GameScript script("scene", path.c_str(), true, true, false);
    // False means that some line was bad, not that nothing was read: the nine good variables are
    // kept and only the bad line is skipped.
    EXPECT_FALSE(script.load()) << "one line is in error";
    expectVariables(script, {
                                {"max count", GameVar::TypeInt, "5", ""},
                                {"speed", GameVar::TypeUndef, "3", ""},
                                {"path", GameVar::TypeStr, "C:/dir", "// note"},
                                {"label", GameVar::TypeStr, "abc", "# note"},
                                {"entity", GameVar::TypeStr, "&#35;x", ""},
                                {"ratio", GameVar::TypeFloat, "0.500", ""},
                                {"camera position", GameVar::TypeVec3, "1.000000 2.000000 3.000000", ""},
                                {"visible", GameVar::TypeBool, "true", ""},
                                {"crlf", GameVar::TypeStr, "yes", ""},
                            });
    // The same text goes to the error log and to getErrorText. The summary with the number of
    // errors is a warning.
    const std::string error = "Error parsing script type in file '" + path + "' skipping line 11...\n";
    EXPECT_EQ(log.errors(), std::vector<std::string>{error});
    EXPECT_EQ(text(script.getErrorText()), error);
    EXPECT_EQ(log.warnings(), std::vector<std::string>{"found 1 errors in property script file '" + path +
                                                       "'\nsee error log for  details\n"});
    EXPECT_EQ(script.getInt("max count"), 5);
    // getString gives the text of a variable of another type too, here a vec3, whereas getInt
    // insists on an integer.
    EXPECT_EQ(text(script.getString("camera position")), "1.000000 2.000000 3.000000");
}

TEST_F(GameScriptTest, ReaderOptions) {
    // One set of reader options with a text and the variables it must give. A prefix of 0 means
    // that values have no prefix character.
    struct Case {
        const char* what;
        bool types;
        bool quotedNames;
        bool slashComments;
        char prefix;
        const char* text;
        std::vector<Expected> expected;
    };
    // In the git row the first blank ends the name, so the section line gives "[remote" and the
    // rest as its value. The prefix '=' is dropped before the url, and slash comments have to be
    // off there, or the "//" of the address would begin a comment. Without types every variable is
    // a string. A name with no value is valid and gives an empty one.
    const std::vector<Case> cases = {
        {"slash comments off keep the slashes",
         true,
         false,
         false,
         0,
         "str path C:/dir // note\n",
         {{"path", GameVar::TypeStr, "C:/dir // note", ""}}},
        {"a line that is only a comment",
         true,
         false,
         true,
         0,
         "   // all comment\nint a 1 //x\n",
         {{"a", GameVar::TypeInt, "1", "//x"}}},
        {"hash lines are skipped whatever the options",
         false,
         false,
         false,
         0,
         "# x y\na b\n",
         {{"a", GameVar::TypeStr, "b", ""}}},
        {"git configuration with the value prefix",
         false,
         false,
         false,
         '=',
         "[remote \"origin\"]\n\turl = https://example.org/x.git\n",
         {{"[remote", GameVar::TypeStr, "\"origin\"]", ""},
          {"url", GameVar::TypeStr, "https://example.org/x.git", ""}}},
        {"quoted names without types",
         false,
         true,
         true,
         0,
         "\"my name\" value here\n",
         {{"my name", GameVar::TypeStr, "value here", ""}}},
        {"a name alone", false, false, true, 0, "single\n", {{"single", GameVar::TypeStr, "", ""}}},
        {"a type and a name", true, false, true, 0, "int x\n", {{"x", GameVar::TypeInt, "", ""}}},
        {"an empty file", true, false, true, 0, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameScript script("t", "t.txt", c.types, true, c.quotedNames);
        script.setSlashComments(c.slashComments);
        script.setValuePrefixChar(c.prefix);
        // No row expects this variable, so each one also shows that reading first drops what the
        // script held.
        script.addString("stale", "x");
        EXPECT_TRUE(readText(script, c.text));
        expectVariables(script, c.expected);
    }
    EXPECT_TRUE(log.errors().empty());
    EXPECT_TRUE(log.warnings().empty());
}

TEST_F(GameScriptTest, WriterOutputReadsBackAndSaveWritesTheSame) {
    GameScript script("scene", (dir / "scene.txt").c_str(), true, true, false);
    script.addInt("max count", 5);
    script.addString("path", "C:/dir");
    script.addFloat("ratio", 0.5f);
    script.addVec2("uv", 0.25f, 0.75f);
    script.addVec3("pos", 1, 2, 3);
    script.addBool("visible", true);
    // addString cuts the value at the comment sign, so "abc" is written. With false as its last
    // argument addVar keeps the text whole, but the reader cannot tell that: "a # b" comes back as
    // the value "a" with the comment "# b".
    script.addString("label", "abc # note");
    script.addVar(GameVar::TypeStr, "raw", "a # b", false);
    GameVar extra(Str("n"), 7);
    script.append(extra);

    std::string printed;
    const std::string written = writeToString(script, &printed);
    EXPECT_EQ(printed, ">>>> types are enabled\n");
    // A float gets three decimals and the parts of a vector six, so finer values do not survive a
    // round trip. A name with a blank is put in quotes when types are on.
    EXPECT_EQ(written, header(9) + "int \"max count\" 5\n"
                                   "str path C:/dir\n"
                                   "float ratio 0.500\n"
                                   "vec2 uv 0.250000 0.750000\n"
                                   "vec3 pos 1.000000 2.000000 3.000000\n"
                                   "bool visible true\n"
                                   "str label abc\n"
                                   "str raw a # b\n"
                                   "int n 7\n"
                                   "// end\n");

    // A default script reads the typed form, so the types must come back along with the values.
    GameScript back;
    EXPECT_TRUE(readText(back, written));
    expectVariables(back, {
                              {"max count", GameVar::TypeInt, "5", ""},
                              {"path", GameVar::TypeStr, "C:/dir", ""},
                              {"ratio", GameVar::TypeFloat, "0.500", ""},
                              {"uv", GameVar::TypeVec2, "0.250000 0.750000", ""},
                              {"pos", GameVar::TypeVec3, "1.000000 2.000000 3.000000", ""},
                              {"visible", GameVar::TypeBool, "true", ""},
                              {"label", GameVar::TypeStr, "abc", ""},
                              {"raw", GameVar::TypeStr, "a", "# b"},
                              {"n", GameVar::TypeInt, "7", ""},
                          });

    // Keeps what save prints out of the test output. The captured text is dropped, since here the
    // file is what counts.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(script.save());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(readBytes(dir / "scene.txt"), written);
    EXPECT_EQ(text(script.getSavedText()), written);

    // With types and quoted names both off, the name is written bare, even with a blank in it.
    GameScript untyped("u", (dir / "u.txt").c_str(), false, true, false);
    untyped.addString("a b", "1");
    EXPECT_EQ(writeToString(untyped, &printed), header(1) + "a b 1\n// end\n");
    EXPECT_EQ(printed, ">>>>> types are disabled\n");
}

TEST_F(GameScriptTest, SaveWithTheHeaderOffWritesValuesOnly) {
    GameScript script("rows", (dir / "values.txt").c_str(), true, true, false);
    // Leaves out the header, names, types and end line, so each variable is one bare line. The
    // null value still gives an empty line, which keeps line n in step with variable n.
    script.setHeaderOff(true);
    script.addString("first", "a");
    script.addString("second", "b");
    script.addVar(GameVar::TypeStr, "null", Str(), false);
    ASSERT_TRUE(script.save());
    EXPECT_EQ(readBytes(dir / "values.txt"), "a\nb\n\n");
    EXPECT_EQ(text(script.getSavedText()), "a\nb\n\n");

    GameScript copy;
    // Assignment carries the saved text and the path over, not just the variables.
    copy = script;
    EXPECT_EQ(text(copy.getSavedText()), "a\nb\n\n");
    EXPECT_EQ(text(copy.getPath()), dir / "values.txt");
    EXPECT_EQ(copy.getVarCount(), 3);

    // The writers do not make a missing folder; both report the failure through their result.
    GameScript nowhere("x", (dir / "missing/x.txt").c_str(), true, true, false);
    nowhere.addString("a", "1");
    EXPECT_FALSE(nowhere.save());
    EXPECT_FALSE(nowhere.writeJson((dir / "missing/x.json").c_str()));
}

// Every writer of whole files replaces the file (a new one renamed over it) instead of
// truncating and rewriting it, so that a crash or a full disk never leaves half a file.
TEST_F(GameScriptTest, WritersReplaceTheFileInsteadOfRewritingIt) {
    // A writer to be held to the replacing rule. It has to succeed and leave something other than
    // "old\n"; a new writer of whole files needs only a row here.
    struct Case {
        const char* name;
        std::function<bool(const std::string& path)> write;
    };
    const std::vector<Case> cases = {
        {"property script",
         [](const std::string& path) {
             GameScript script("s", path.c_str(), true, true, false);
             script.addString("a", "1");
             return script.save();
         }},
        {"property script as JSON",
         [](const std::string& path) {
             // The script has no path of its own, as writeJson gets its target as an argument.
             GameScript script("s", Str(""), true, true, false);
             script.addString("a", "1");
             return script.writeJson(path.c_str());
         }},
        {"text file", [](const std::string& path) { return File::writeText(path.c_str(), "new\n"); }},
        {"line-tag XML",
         [](const std::string& path) {
             XmlDocument xml;
             return xml.save(path.c_str());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "target";
        const std::string oldName = dir / "previous";
        writeBytes(path, "old\n");
        // A second name for the old file shows whether it was rewritten in place or replaced.
        ASSERT_EQ(link(path.c_str(), oldName.c_str()), 0);
        // Both names share one inode, so a rewrite in place would show under the old name as well.
        // A rename gives only the target a new inode and leaves the old bytes under the other
        // name.
        ASSERT_TRUE(c.write(path));
        EXPECT_NE(readBytes(path), "old\n");
        EXPECT_EQ(readBytes(oldName), "old\n") << "replaced, not rewritten";
        // Has to go before the folder is listed, so that target is the only name left. The next
        // round also needs the name free, because link fails on an existing one.
        ASSERT_EQ(unlink(oldName.c_str()), 0);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"target"}) << "no temporary left";
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

TEST_F(GameScriptTest, LookupsReportMissingAndMistypedNames) {
    const std::string path = "cfg.txt";
    GameScript script("cfg", path.c_str(), true, true, false);
    script.addString("n", "7");
    // Adding a name again does not replace the first one. Lookups stop at the string "7", so the
    // integer 8 is never reached by name.
    script.addInt("n", 8);
    script.addInt("count", 3);
    EXPECT_TRUE(script.has("n"));
    EXPECT_EQ(text(script.findVar("n")->getValue()), "7") << "the first of a name wins";
    EXPECT_EQ(script.findVar("N"), nullptr);
    EXPECT_EQ(script.getInt("count"), 3);
    // has and findVar do not log a miss: the lookup of "N", which fails because case counts, has
    // left the log empty.
    EXPECT_TRUE(log.errors().empty());

    // getInt gives 0 for a wrong type and for a missing name, and 0 can be a real value too. A
    // caller that has to know the difference should ask has or findVar first.
    EXPECT_EQ(script.getInt("n"), 0);
    EXPECT_EQ(script.getInt("gone"), 0);
    EXPECT_EQ(text(script.getString("gone")), "");
    EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                "GameScript n is not an integer cant get value in cfg.txt\n",
                                "GameScript variable gone not found in cfg.txt\n",
                                "GameScript variable gone not found in cfg.txt\n",
                            }));

    // Empties the log so that the count below covers only the second script.
    log.clear();
    // The second flag, off here, silences getString for a missing name.
    GameScript quiet("q", path.c_str(), true, false, false);
    EXPECT_EQ(text(quiet.getString("gone")), "");
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(quiet.getInt("gone"), 0);
    EXPECT_EQ(log.errors().size(), 1u) << "getInt reports whatever report missing says";
}

TEST_F(GameScriptTest, JsonWriterAndLoadFailure) {
    GameScript script("j", "", true, true, false);
    script.addString("a", "1");
    // Blanks at the ends of a name are cut in the JSON, the one inside stays. Values are written
    // as JSON strings even if they look like numbers, and no comma follows the last entry.
    script.addString(" b c ", "x");
    const std::string path = dir / "out.json";
    ASSERT_TRUE(script.writeJson(path.c_str()));
    EXPECT_EQ(readBytes(path), "{\n\t\"a\": \"1\",\n\t\"b c\": \"x\"\n}\n");

    // A script without variables still gives a complete object, and it replaces the longer file
    // from before.
    GameScript empty;
    ASSERT_TRUE(empty.writeJson(path.c_str()));
    EXPECT_EQ(readBytes(path), "{\n}\n");

    GameScript missing("m", (dir / "absent.txt").c_str(), true, true, false);
    missing.addString("kept", "1");
    // A file that cannot be read leaves the variables as they were, unlike a successful read,
    // which replaces them. The reason, with the path in it, is in getErrorText.
    EXPECT_FALSE(missing.load());
    EXPECT_NE(text(missing.getErrorText()).find("absent.txt"), std::string::npos);
    EXPECT_EQ(missing.getVarCount(), 1);
}
