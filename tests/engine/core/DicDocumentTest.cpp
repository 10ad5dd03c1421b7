/*
 * Exercises a lenient JSON settings document from end to end: text is read into a tree of DicVar
 * nodes, changed through setters or getVar, and written back. Exact bytes are pinned on the
 * writing side and a compact dump from describe on the reading side, so a change in layout, typing
 * or escaping shows up at once. The fixture gives each test its own folder and message log, and
 * some tests clear the log so that later checks see just the messages of one step. A document
 * keeps the path given to load or saveAs, which is why save and reload take no argument.
 */
#include "LocaleScope.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "DicDocument.h"
#include "DicVar.h"
#include "DocumentTestSupport.h"
#include "FileData.h"

using namespace Vantorel;
using namespace documenttest;

namespace {

// "name|type|value" per node; children follow in [] for arrays and {} for objects.
std::string describe(const DicVar& node) {
    // Walks the children depth first and leaves out the node it was called on, so a root's own
    // kind needs a separate check. In the dumps below, type 0 is a float, 1 a string, 2 an int, 9
    // a bool and 11 a node without a type: {"a": 12} gives "a|2|12".
    std::string out;
    for (const DicVar& child : node.getChildren()) {
        if (!out.empty())
            out += ' ';
        out += text(child.getName()) + "|" + std::to_string(child.getType()) + "|" + text(child.getValue());
        if (child.getKind() == DicVar::KindArray)
            out += "[" + describe(child) + "]";
        else if (child.getKind() == DicVar::KindObject)
            out += "{" + describe(child) + "}";
    }
    return out;
}

// Follows symbolic links, since it uses stat. The mask keeps the permission bits plus set-id and
// sticky bits, and -1 can't equal a real mode, so a file that isn't there fails every comparison.
int fileMode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// GoogleTest builds a new fixture object for each test, so neither files nor logged messages carry
// over from one test to the next.
class DicDocumentTest : public ::testing::Test {
protected:
    TempFolder dir;
    DocumentLog log;
};

} // namespace

TEST_F(DicDocumentTest, StoredSettingsFileSavesBackByteForByteAndGetVarAddsTheKey) {
    const std::string original = readBytes(dataFile("settings.json"));
    // Stops here on an empty read; otherwise the byte comparison after the save could succeed on
    // two empty strings.
    ASSERT_FALSE(original.empty()) << dataFile("settings.json");
    // The document is bound to a copy, because save writes to the path it was loaded from and
    // would otherwise overwrite the shared test data.
    const std::string path = dir / "settings.json";
    writeBytes(path, original);

    DicDocument doc;
    ASSERT_TRUE(doc.load(path.c_str()));
    EXPECT_EQ(doc.getRoot().getKind(), DicVar::KindObject);
    EXPECT_EQ(text(doc.getPath()), path);

    struct Entry {
        const char* name;
        int type;
        const char* value;
    };
    // Values are compared as stored text, whatever their type. The float must stay "1.50" and not
    // become "1.5", or the file couldn't be saved back byte for byte.
    const std::vector<Entry> entries = {
        {"user_name", GameVar::TypeStr, "Ada"},
        {"window_width", GameVar::TypeInt, "1280"},
        {"scale", GameVar::TypeFloat, "1.50"},
        {"offset", GameVar::TypeInt, "-12"},
        {"dark_mode", GameVar::TypeBool, "true"},
        {"last_commit_message", GameVar::TypeStr, "(null)"},
        // Raw backslashes of old files, also one protecting a quote, stay as they were.
        {"git_path", GameVar::TypeStr, "C:\\Users\\x\\git\\bin\\git.exe"},
        {"greeting", GameVar::TypeStr, "say \\\"hi\\\" twice"},
        {"note", GameVar::TypeStr, ""},
    };
    for (const Entry& e : entries) {
        // Has to come before getVar, which would create an absent entry and so hide that the
        // reader had lost it.
        ASSERT_TRUE(doc.has(e.name)) << e.name;
        EXPECT_EQ(doc.getVar(e.name)->getType(), e.type) << e.name;
        EXPECT_EQ(text(doc.getString(e.name, "")), e.value) << e.name;
    }
    // String elements of an array are held as node names with an empty value, while number and
    // object elements have an empty name and carry their content as value or children.
    EXPECT_EQ(describe(*doc.getVar("recent_paths")), "C:/repos/one|1| /home/ada/two|1|");
    EXPECT_EQ(describe(*doc.getVar("window")), "x|2|10 y|2|20 layout|1|{split|0|0.25}");
    EXPECT_EQ(describe(*doc.getVar("servers")), "|11|{host|1|build.example.org port|2|2222} "
                                                "|11|{host|1|backup.example.org port|2|22}");
    EXPECT_EQ(describe(*doc.getVar("zoom_steps")), "|2|1 |2|2 |2|4");

    ASSERT_TRUE(doc.save());
    EXPECT_EQ(readBytes(path), original);

    // Drops whatever loading and saving logged, so the list below holds the messages of the one
    // getVar call.
    log.clear();
    // The result is not needed: asking for an unknown name is what appends the entry that the next
    // save writes out.
    doc.getVar("ai_model");
    EXPECT_EQ(log.debugs(), (std::vector<std::string>{
                                "Appending a new DicVar object\n",
                                "Appended successfully. Current list size:15\n",
                            }));
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(readBytes(path), readBytes(dataFile("settings_after_getvar.json")));
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(DicDocumentTest, MissingFileLoadsEmptyRemembersThePathAndSaveCreatesTheFile) {
    const std::string path = dir / "session.json";
    DicDocument doc;
    // Gives load something to discard: the tree must be empty afterwards even though there is no
    // file to read.
    doc.getVar("stale");
    EXPECT_FALSE(doc.load(path.c_str()));
    EXPECT_EQ(doc.getRoot().getChildCount(), 0);
    EXPECT_EQ(text(doc.getPath()), path);
    EXPECT_TRUE(log.errors().empty()) << "a missing settings file is not an error";

    // Only getVar creates: the typed getters answer with their fallbacks and leave no trace.
    EXPECT_TRUE(doc.getBool("flag", true));
    EXPECT_EQ(doc.getInt("count", 7), 7);
    EXPECT_EQ(text(doc.getString("label", "none")), "none");
    EXPECT_FALSE(doc.has("flag") || doc.has("count") || doc.has("label"));

    doc.getVar("a");
    ASSERT_TRUE(doc.save());
    // An entry made by getVar and never set is written with nothing after the colon. The reader
    // accepts that form and returns an empty string node, type 1, as the reload below shows.
    EXPECT_EQ(readBytes(path), "{\t\"a\": \n}\n");

    ASSERT_TRUE(doc.reload());
    EXPECT_EQ(describe(doc.getRoot()), "a|1|");
}

TEST_F(DicDocumentTest, ReaderFollowsTheLenientDialect) {
    // The root's kind has its own field because describe prints the children alone and can't tell
    // an object root from an array root.
    struct Case {
        const char* what;
        const char* text;
        int rootKind;
        const char* tree;
    };
    const std::vector<Case> cases = {
        {"bare values", "{\"a\": -12, \"b\": 1.50, \"c\": true, \"d\": \"\", \"e\": false}",
         DicVar::KindObject, "a|2|-12 b|0|1.50 c|9|true d|1| e|9|false"},
        {"null is an empty str", "{\"a\": null}", DicVar::KindObject, "a|1|"},
        {"backslash protects a quote", "{\"a\": \"x\\\"y\"}", DicVar::KindObject, "a|1|x\\\"y"},
        {"a trailing backslash runs on to the end", "{\"a\": \"C:\\dir\\\"}", DicVar::KindObject,
         "a|1|C:\\dir\\\"}"},
        {"array of strings", "[\"x\", \"y\"]", DicVar::KindArray, "x|1| y|1|"},
        {"array of numbers", "{\"n\": [1, -2, 3.5]}", DicVar::KindObject, "n|1|[|11|1 |11|-2 |11|3.5]"},
        {"objects in an array", "{\"s\": [{\"h\": \"x\"}, {\"h\": \"y\"}]}", DicVar::KindObject,
         "s|1|[|11|{h|1|x} |11|{h|1|y}]"},
        {"unclosed after a number", "{\"a\": 12", DicVar::KindObject, "a|2|12"},
        {"text before and a second container", "\xEF\xBB\xBFjunk {\"a\": 1} more {\"b\": 2}",
         DicVar::KindObject, "a|2|1 b|2|2"},
        {"single quotes set no type", "{'a': 'x', \"b\": 'y'}", DicVar::KindObject, "a|11|x b|1|y"},
        {"repeated keys are all kept", "{\"k\": 1, \"k\": 2}", DicVar::KindObject, "k|2|1 k|2|2"},
        {"escapes are decoded", "{\"a\\u0022b\": \"c\\u005c\", \"p\": \"C:\\u\\x\"}", DicVar::KindObject,
         "a\"b|1|c\\ p|1|C:\\u\\x"},
    };
    for (const Case& c : cases) {
        DicDocument doc;
        // Lenient input counts as success: unclosed containers, stray text and single quotes all
        // return true and log no error.
        EXPECT_TRUE(doc.parseText(c.text)) << c.what;
        EXPECT_EQ(doc.getRoot().getKind(), c.rootKind) << c.what;
        EXPECT_EQ(describe(doc.getRoot()), c.tree) << c.what;
    }
    EXPECT_TRUE(log.errors().empty());

    // Both entries stay in the tree, so a lookup by name has to settle on one of them.
    DicDocument repeated;
    repeated.parseText("{\"k\": 1, \"k\": 2}");
    EXPECT_EQ(repeated.getInt("k", 0), 1) << "the first occurrence wins";

    DicDocument fromData;
    // Null data is treated as an empty document, not as a failure.
    EXPECT_TRUE(fromData.parse(nullptr));
    EXPECT_EQ(fromData.getRoot().getChildCount(), 0);
}

TEST_F(DicDocumentTest, BrokenFileFailsWithTheMessageAndKeepsWhatWasRead) {
    const std::string path = dir / "broken.json";
    // The word tru matches no bare value, so reading stops there. By then "ok" is complete and "a"
    // exists with an empty value, while "b" is not reached.
    writeBytes(path, "{\"ok\": 1, \"a\": tru, \"b\": 2}\n");
    DicDocument doc;
    EXPECT_FALSE(doc.load(path.c_str()));
    EXPECT_EQ(log.errors(), std::vector<std::string>{"unexpected symbol in json\n"});
    EXPECT_EQ(describe(doc.getRoot()), "ok|2|1 a|1|");
    // The path is bound even when parsing fails, just as it is for a file that doesn't exist.
    EXPECT_EQ(text(doc.getPath()), path);
}

TEST_F(DicDocumentTest, QuotesAndTrailingBackslashesSurviveASaveAndLoad) {
    struct Case {
        const char* value;
        const char* written; // as it appears between the quotes in the file
    };
    const std::vector<Case> cases = {
        {"pa\"ss\"word", "pa\\u0022ss\\u0022word"},
        {"\"leading", "\\u0022leading"},
        {"C:\\Users\\x\\", "C:\\Users\\x\\u005c"},
        {"\\", "\\u005c"},
        {"a\\\"b", "a\\\"b"},             // backslash before a quote: stored as before
        {"C:\\Users\\x", "C:\\Users\\x"}, // raw backslashes: stored as before
        {"\\u0022 literal", "\\u005cu0022 literal"},
        {"x\\\\u005c", "x\\\\u005cu005c"},
        {"\"", "\\u0022"},
        {"ends with a quote \\\"", "ends with a quote \\\""},
    };
    const std::string path = dir / "credentials.json";
    DicDocument doc;
    for (size_t i = 0; i < cases.size(); ++i)
        doc.setString(("k" + std::to_string(i)).c_str(), cases[i].value);
    // Names go through the same escaping as values; this one has both inner quotes and a final
    // backslash.
    doc.setString("name \"with\" quotes\\", "v");
    ASSERT_TRUE(doc.saveAs(path.c_str()));

    const std::string bytes = readBytes(path);
    for (size_t i = 0; i < cases.size(); ++i) {
        // Includes the closing quote, so a value written with extra characters at its end is not
        // found.
        const std::string line = "\"k" + std::to_string(i) + "\": \"" + cases[i].written + "\"";
        EXPECT_NE(bytes.find(line), std::string::npos) << line << "\nin\n" << bytes;
    }

    DicDocument back;
    ASSERT_TRUE(back.load(path.c_str()));
    // The extra one is the entry with quotes in its name. A value that ran past its closing quote
    // would swallow later entries and lower this count.
    ASSERT_EQ(back.getRoot().getChildCount(), int(cases.size()) + 1);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(text(back.getString(("k" + std::to_string(i)).c_str(), "")), cases[i].value);
    EXPECT_EQ(text(back.getString("name \"with\" quotes\\", "")), "v");

    // Writes the decoded tree once more. If escapes were kept as text on loading, they would be
    // escaped again here and the file would change with each round.
    ASSERT_TRUE(back.save());
    EXPECT_EQ(readBytes(path), bytes) << "a second round changes nothing";
}

TEST_F(DicDocumentTest, SettersStoreTextsAndTheWriterLaysThemOut) {
    const std::string path = dir / "out.json";
    DicDocument doc;
    doc.setBool("flag", true);
    doc.setInt("count", -3);
    doc.setString("label", "x y");
    doc.setString("unset", Str()); // a null text is written empty, never as "(null)"
    doc.getVar("created");
    // Changes the type along with the text: the former bool is now a string and is written in
    // quotes, yet getBool still reads "false" from it and doesn't fall back to true.
    doc.getVar("flag")->setString("false");
    EXPECT_EQ(doc.getRoot().getKind(), DicVar::KindObject);
    EXPECT_FALSE(doc.getBool("flag", true));
    EXPECT_EQ(doc.getVar("flag")->getType(), GameVar::TypeStr);
    EXPECT_EQ(doc.getInt("count", 0), -3);
    DicVar* list = doc.getVar("list");
    // The kind is set by hand here, and as an array the node accepts two children with the same
    // name. For "obj" below, adding a child through get is enough to have it written as an object.
    list->setKind(DicVar::KindArray);
    list->addString("a", "");
    list->addString("a", "1");
    DicVar* obj = doc.getRoot().get("obj");
    obj->get("inner")->setString("v");
    ASSERT_TRUE(doc.saveAs(path.c_str()));
    // The first entry of the root object follows the brace on the same line, after a tab, while
    // nested entries start on their own line. A nested container is followed by a blank line.
    EXPECT_EQ(readBytes(path), "{\t\"flag\": \"false\",\n"
                               "\t\"count\": -3,\n"
                               "\t\"label\": \"x y\",\n"
                               "\t\"unset\": \"\",\n"
                               "\t\"created\": ,\n"
                               "\t\"list\": [\n"
                               "\t\t\"a\": \"\",\n"
                               "\t\t\"a\": \"1\"\n"
                               "\t],\n"
                               "\n"
                               "\t\"obj\": {\n"
                               "\t\t\"inner\": \"v\"\n"
                               "\t}\n"
                               "\n"
                               "}\n");

    EXPECT_TRUE(doc.remove("label"));
    // A second removal finds no entry of that name and reports it by returning false.
    EXPECT_FALSE(doc.remove("label"));
    // Empties the tree but keeps the root an object and the path bound, so the document can be
    // filled and saved again.
    doc.clear();
    EXPECT_EQ(doc.getRoot().getChildCount(), 0);
    EXPECT_EQ(doc.getRoot().getKind(), DicVar::KindObject);
    EXPECT_EQ(text(doc.getPath()), path);

    DicDocument array;
    // Each string element is a name with an empty value, so the writer lays it out as a pair: "x"
    // comes out as "x": "".
    array.parseText("[\"x\", \"y\"]");
    ASSERT_TRUE(array.write((dir / "array.json").c_str()));
    EXPECT_EQ(readBytes(dir / "array.json"), "[\n\t\"x\": \"\",\n\t\"y\": \"\"\n]\n");
    EXPECT_TRUE(array.getPath().isEmpty()) << "write does not bind the document";

    DicDocument odd;
    // A kind the writer has no layout for produces no text, and write still returns true.
    odd.getRoot().setKind(7);
    ASSERT_TRUE(odd.write((dir / "odd.json").c_str()));
    EXPECT_EQ(readBytes(dir / "odd.json"), "");
}

TEST_F(DicDocumentTest, NodesAppendFindAndCopyDeeply) {
    DicVar object;
    object.get("a")->setString("1");
    DicVar duplicate;
    duplicate.setName("a");
    // Removes the messages from building the object, so just those of the append below are
    // compared.
    log.clear();
    // Outside an array, names must be unique: the append is refused with a warning and the count
    // stays at 1.
    object.append(duplicate);
    EXPECT_EQ(object.getChildCount(), 1);
    EXPECT_EQ(log.debugs(), (std::vector<std::string>{
                                "Appending a new DicVar object\n",
                                "Warning: Attempted to append a duplicate DicVar with name:a\n",
                            }));

    DicVar array;
    // Being an array lifts the rule on unique names, so the same node can go in twice.
    array.setKind(DicVar::KindArray);
    array.append(duplicate);
    array.append(duplicate);
    EXPECT_EQ(array.getChildCount(), 2);
    array.append(array); // a node appended into itself is copied as it was before
    ASSERT_EQ(array.getChildCount(), 3);
    EXPECT_EQ(array.getChildren().get(2).getChildCount(), 2);

    DicVar elements;
    // Asking for index 3 creates elements 0 to 3, hence four children. The node's kind is left
    // alone, unlike its child list.
    EXPECT_NE(elements.getElement(3), nullptr);
    EXPECT_EQ(elements.getChildCount(), 4);
    EXPECT_EQ(elements.getKind(), DicVar::KindValue);
    // Valid indexes run from 0 to 3 here, so 4 is just past the end and removes nothing.
    EXPECT_FALSE(elements.removeAt(4));
    EXPECT_TRUE(elements.removeAt(0));
    EXPECT_EQ(elements.getChildCount(), 3);

    // Held across a hundred appends, enough to make a list that stores nodes by value move them,
    // which would leave this pointer dangling.
    DicVar* kept = object.get("a");
    for (int i = 0; i < 100; ++i)
        object.get(("n" + std::to_string(i)).c_str());
    EXPECT_EQ(kept, object.get("a")) << "appending keeps pointers to nodes valid";

    DicVar copy(object);
    copy.get("a")->get("deep")->setString("x");
    EXPECT_FALSE(object.get("a")->has("deep"));
    // The source lives inside the destination, so the assignment must not destroy the old children
    // before it has taken over their content.
    copy = *copy.get("a"); // assigning a child to its parent
    EXPECT_EQ(describe(copy), "deep|1|x");

    DicDocument first;
    first.parseText("{\"a\": {\"b\": 1}}");
    DicDocument second;
    // Binds a path of its own first, to show that assignment copies the tree and leaves the
    // target's path as it was.
    second.saveAs((dir / "second.json").c_str());
    second = first;
    // Changes the source after the copy; the value must still be 1 in the other document.
    first.getVar("a")->get("b")->setString("2");
    EXPECT_EQ(describe(second.getRoot()), "a|1|{b|2|1}");
    EXPECT_EQ(text(second.getPath()), dir / "second.json");
}

TEST_F(DicDocumentTest, FlatSymbolAndCompactWriters) {
    DicDocument doc;
    doc.setString("name", "A\"da");
    doc.setInt("port", 22);
    doc.getVar("opts")->get("x")->setString("y");
    // Top-level values are quoted whatever their type, so the int 22 becomes "22". Quotes inside a
    // value are escaped as in the normal writer.
    ASSERT_TRUE(doc.getRoot().saveFlat((dir / "flat.json").c_str()));
    EXPECT_EQ(readBytes(dir / "flat.json"),
              "{\n\t\"name\":\"A\\u0022da\",\n\t\"port\":\"22\",\n\t\"opts\":{\t\"x\": \"y\"\n\t}\n}\n");

    DicVar symbols;
    symbols.get("main")->get("addr")->setValueAndType("4", GameVar::TypeInt);
    symbols.get("loop")->get("addr")->setValueAndType("9", GameVar::TypeInt);
    ASSERT_TRUE(symbols.saveSymbols((dir / "symbols.json").c_str()));
    EXPECT_EQ(readBytes(dir / "symbols.json"), "{\n\"symbols\":{\n"
                                               "\t\"main\":{\t\"addr\": 4\n\t},\n"
                                               "\t\"loop\":{\t\"addr\": 9\n\t}\n"
                                               "}\n}\n");

    DicVar tree;
    tree.get("a")->setString("x");
    tree.get("n")->setValueAndType("5", GameVar::TypeInt);
    DicVar* list = tree.get("list");
    list->setKind(DicVar::KindArray);
    // Creates elements 0 and 1 in one call, so both indexes exist when they are filled below.
    list->getElement(1);
    list->getChildren().get(0).setValue("1");
    list->getChildren().get(1).setValue("2");
    tree.get("obj")->get("k")->setString("v");
    Str dump("dump:");
    // Adds to the string it is given, so the text already in it stays in front.
    tree.appendJsonText(dump);
    EXPECT_EQ(text(dump), "dump:\"a\":\"x\",\"n\":5,\"list\":[\n\"\":1,\"\":2\t\t],\n\t\t\t{\"k\":\"v\"}\n");
}

TEST_F(DicDocumentTest, SaveReplacesTheFileAtomicallyAndKeepsItsMode) {
    const std::string path = dir / "settings.json";
    writeBytes(path, "{\t\"old\": \"1\"\n}\n");
    // A mode unlike the usual 0644 for new files, so a replacement created with default
    // permissions would be noticed.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // A second name for the old file shows whether it was rewritten in place or replaced.
    const std::string oldName = dir / "previous";
    ASSERT_EQ(link(path.c_str(), oldName.c_str()), 0);
    DicDocument doc;
    ASSERT_TRUE(doc.load(path.c_str()));
    doc.setString("old", "2");
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(readBytes(path), "{\t\"old\": \"2\"\n}\n");
    EXPECT_EQ(readBytes(oldName), "{\t\"old\": \"1\"\n}\n") << "replaced, not rewritten";
    EXPECT_EQ(fileMode(path), 0640);
    // Removes the second name first, so anything listed beside settings.json would be a temporary
    // file left by the save.
    ASSERT_EQ(unlink(oldName.c_str()), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"settings.json"}) << "no temporary left";

    // The process mask can't be read without setting it, so the second call puts the old value
    // back at once.
    const mode_t mask = umask(022);
    umask(mask);
    DicDocument fresh;
    ASSERT_TRUE(fresh.saveAs((dir / "new.json").c_str()));
    // A new file gets the ordinary default mode: with a mask of 022, 0666 becomes 0644.
    EXPECT_EQ(fileMode(dir / "new.json"), int(0666 & ~mask));

    DicDocument secret;
    // Takes precedence over keeping the mode of an existing file: both files saved below exist
    // with other permissions and end up at 0600.
    secret.setOwnerOnly(true);
    secret.setString("password", "x");
    ASSERT_TRUE(secret.saveAs((dir / "new.json").c_str()));
    EXPECT_EQ(fileMode(dir / "new.json"), 0600);
    ASSERT_TRUE(secret.saveAs(path.c_str()));
    EXPECT_EQ(fileMode(path), 0600);

    // A linked settings file stays a link; its target gets the new contents.
    const std::string target = dir / "real.json";
    // This local name hides the link() function from here on, so the hard link has to be made
    // earlier in the test.
    const std::string link = dir / "link.json";
    writeBytes(target, "{}\n");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(doc.saveAs(link.c_str()));
    struct stat st;
    // lstat looks at the link itself; stat, as used by fileMode, would follow it and report on the
    // target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readBytes(target), "{\t\"old\": \"2\"\n}\n");
}

TEST_F(DicDocumentTest, SaveFailuresAreReportedAndLeaveTheTreeAlone) {
    DicDocument doc;
    doc.setString("a", "1");
    // With no earlier load or saveAs there is no path to write to, so save fails before touching
    // any file.
    EXPECT_FALSE(doc.save());
    EXPECT_EQ(log.errors(), std::vector<std::string>{"No filename was previously loaded or saved"});

    log.clear();
    const std::string missing = dir / "no/such/folder/settings.json";
    EXPECT_FALSE(doc.saveAs(missing.c_str()));
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Unable to create file " + missing + "\n"});
    EXPECT_EQ(describe(doc.getRoot()), "a|1|1");
    // saveAs binds the path even when the write fails.
    EXPECT_EQ(text(doc.getPath()), missing);

    if (geteuid() != 0) { // root may write anything
        const std::string readOnly = dir / "locked.json";
        writeBytes(readOnly, "{}\n");
        ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
        log.clear();
        // Replacing a file by renaming needs write permission on the folder, which is granted
        // here. The refusal therefore has to come from the permissions of the file itself.
        EXPECT_FALSE(doc.write(readOnly.c_str()));
        EXPECT_EQ(readBytes(readOnly), "{}\n");
        EXPECT_EQ(log.errors(), std::vector<std::string>{"Unable to create file " + readOnly + "\n"});
    }
}

TEST_F(DicDocumentTest, UntypedValuesThatCannotStandBareAreWrittenAsStrings) {
    const std::string path = dir / "credentials.json";
    DicDocument doc;
    // The result is ignored since the file doesn't exist yet; the call binds the path that save
    // uses below.
    doc.load(path.c_str());
    // Set on entries that getVar created: they keep the untyped kind, and the bare forms of
    // these texts would fail the next load ("f...") or lose the value (other words).
    doc.getVar("password")->setValue(Str("fab secret"));
    doc.getVar("token")->setValue(Str("abc"));
    // Texts that read back as a number or as true can stand bare, so this and the two entries
    // after it are written without quotes.
    doc.getVar("count")->setValue(Str("-12"));
    doc.getVar("ratio")->setValue(Str("1.50"));
    doc.getVar("flag")->setValue(Str("true"));
    ASSERT_TRUE(doc.save());
    EXPECT_EQ(readBytes(path), "{\t\"password\": \"fab secret\",\n\t\"token\": \"abc\",\n\t\"count\": -12,\n"
                               "\t\"ratio\": 1.50,\n\t\"flag\": true\n}\n");

    DicDocument again;
    ASSERT_TRUE(again.load(path.c_str()));
    EXPECT_EQ(text(again.getString("password", "")), "fab secret");
    EXPECT_EQ(text(again.getString("token", "")), "abc");
    EXPECT_EQ(again.getInt("count", 0), -12);
}

// Numbers keep the C form under a decimal-comma locale, as Qt would set it from the
// environment. scripts/setup generates de_DE.UTF-8.
TEST_F(DicDocumentTest, NumbersRoundTripInTheCFormUnderAGermanLocale) {
    // A named object, so it lives until the end of the test; an unnamed temporary would be
    // destroyed at the end of this statement.
    const brantel::test::LocaleScope german("de_DE.UTF-8");
    ASSERT_TRUE(german.isSet()) << "de_DE.UTF-8 missing: run scripts/setup";
    // Confirms that the comma is really in force, as the checks below would prove nothing under a
    // locale with a decimal point.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    const std::string path = dir / "settings.json";
    {
        DicDocument doc;
        Str scale;
        // Covers the stream operator, which writes six decimals, while the next entry covers
        // format with two. A number following the locale would come out as 1,500000, and its comma
        // would look like the end of the entry.
        scale << 1.5f;
        doc.getVar("scale")->setValue(scale);
        doc.getVar("ratio")->setValue(Str().format("%.2f", 0.25));
        ASSERT_TRUE(doc.saveAs(path.c_str()));
    }
    const std::string saved = readBytes(path);
    EXPECT_NE(saved.find("\"scale\": 1.500000"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"ratio\": 0.25"), std::string::npos) << saved;
    // Compares the position of the first comma with that of the first comma at a line end; a
    // decimal comma in the first entry would make them differ.
    EXPECT_EQ(saved.find(','), saved.find(",\n")) << saved; // commas only between entries

    DicDocument back;
    ASSERT_TRUE(back.load(path.c_str()));
    // Parsing must ignore the locale as well: a conversion that expects a comma would stop at the
    // point and return 1 for 1.500000.
    EXPECT_FLOAT_EQ(back.getString("scale", Str()).toFloat(), 1.5f);
    EXPECT_DOUBLE_EQ(back.getString("ratio", Str()).toDouble(), 0.25);
    // Written elsewhere in the C form, read here the same way.
    ASSERT_TRUE(back.parseText(Str("{\"zoom\": 2.75}")));
    EXPECT_DOUBLE_EQ(back.getString("zoom", Str()).toDouble(), 2.75);
}
