/*
 * Takes whole sessions from a script file to their results: generated files, state variables,
 * error texts and the pieces of output handed to a hook. Each test writes a source, or an assembly
 * file beside an empty script, into a temporary folder; initialize() then compiles or just loads
 * it, and runToEnd() starts, steps and finishes the run. The hook hear() stores each piece
 * together with the machine's captured output at that moment, which makes the order of hook and
 * machine visible.
 */
#include "LocaleScope.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "EzCompilerSupport.h"
#include "EzSession.h"
#include "EzTestSupport.h"
#include "TestPaths.h"

namespace {

using namespace Vantorel;
using eztest::text;

std::string golden(const std::string& name) {
    return ezcompile::readFile(brantel::test::sourceDir().toStdString() + "/tests/engine/ez/data/session/" + name);
}

// Every output text with the machine's captured output at the moment the hook ran.
struct Heard {
    EzSession* session = nullptr;
    std::vector<std::pair<std::string, std::string>> texts;
};

// data must be the Heard given to setOutputCallback(), with its session set, because the machine
// is reached through it; both have to exist for as long as the session runs.
void hear(const Str& piece, void* data) {
    auto* heard = static_cast<Heard*>(data);
    heard->texts.emplace_back(text(piece), heard->session->vm()->machine().outputText);
}

// Returns false both when the start is refused and when the run ends in an error. step() returning
// false only says that there is nothing more to execute, so finish() has to decide whether the run
// succeeded.
bool runToEnd(EzSession& session, const EzLabel* label) {
    if (!session.start(label))
        return false;
    while (session.step()) {
    }
    return session.finish();
}

// Globals at addresses 0 and 2 (the array's element takes 1), a routine with a parameter.
const char* const globalsProgram = "PROGRAM prog:\n"
                                   "DECLARE x INTEGER;\n"
                                   "DECLARE a ARRAY [1:1] OF INTEGER;\n"
                                   "PROCEDURE show(k INTEGER):\n"
                                   "  OUTPUT k;\n"
                                   "END PROCEDURE show;\n"
                                   "SET x := 5;\n"
                                   "CALL show(x);\n"
                                   "OUTPUT TRUE;\n"
                                   "END PROGRAM prog;\n";

TEST(EzSession, CompilingWritesTheSevenFilesAndTheStateFilesAsTheGoldens) {
    eztest::TempFolder folder;
    const std::string script = folder.write("prog.ez", globalsProgram);
    EzSession session{Str(script.c_str())};
    ASSERT_TRUE(session.initialize(true, false)) << text(session.errorText());
    for (const char* extension : {"ezo", "ll", "h", "json", "stateVars.json", "symbols.json", "opcode.json"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() + "/prog." + extension)) << extension;
    // Compared byte for byte with stored files, so a change in the format or order of the output
    // needs new goldens too.
    for (const char* name : {"prog.stateVars.json", "prog.symbols.json", "prog.json", "prog.opcode.json"})
        EXPECT_EQ(ezcompile::readFile(folder.path() + "/" + name), golden(name)) << name;
    EXPECT_EQ(text(session.programName()), "PROG");
    EXPECT_EQ(text(session.stateVariables().getChildren().get(0).getName()), "X");
    // The position among the children is the address, so slot 1 exists to keep A at 2 but has no
    // name.
    EXPECT_TRUE(session.stateVariables().getChildren().get(1).getName().isEmpty());
    EXPECT_EQ(text(session.stateVariables().getChildren().get(2).getName()), "A");

    Heard heard{&session, {}};
    session.setOutputCallback(&hear, &heard);
    ASSERT_TRUE(runToEnd(session, session.mainLabel())) << text(session.errorText());
    // Guards the indexing below; the routine's OUTPUT k and the program's OUTPUT TRUE give one
    // piece each.
    ASSERT_EQ(heard.texts.size(), 2u);
    EXPECT_EQ(heard.texts[0].first, "5");
    EXPECT_EQ(heard.texts[1].first, "true");

    // Loading the assembly again keeps what this session's compile collected.
    ASSERT_TRUE(session.initialize(false, false));
    EXPECT_EQ(text(session.programName()), "PROG");
    EXPECT_EQ(session.symbols().getChildCount(), 4);
    const std::string state = text(session.stateText());
    EXPECT_NE(state.find("\t\"name\":\"PROG\""), std::string::npos) << state;

    // A session that never compiled loads the same assembly without symbols.
    EzSession fresh{Str(script.c_str())};
    ASSERT_TRUE(fresh.initialize(false, false));
    EXPECT_EQ(fresh.symbols().getChildCount(), 0);
    EXPECT_TRUE(fresh.programName().isEmpty());
    const std::string opcode = ezcompile::readFile(folder.path() + "/prog.opcode.json");
    // rfind() with position 0 can match only at the start, so this is a prefix test: name, state
    // variables and symbols must be empty, while the labels after them are not compared.
    EXPECT_EQ(opcode.rfind("{\n\"name\":\"\",\n\"statevars\":[\n],\n\"symbols\":{\n},\n\"labels\":[\n", 0), 0u) << opcode;
}

TEST(EzSession, OpcodeFileEscapesOperandsAndListsSessionInstructionsNegatively) {
    eztest::TempFolder folder;
    // On disk the operand holds inner quotes, a backslash before b, a real tab, and a backslash
    // followed by the letter n, which is not a line break. The golden file fixes how each of them
    // is written.
    folder.write("hand.ezo", "MAIN:\n"
                             "\tPUSHS\t\t\"say \"hi\" a\\b\tc\\nnext\"\t\t\t;string constant line 1\n"
                             "\tOUTS\n"
                             "\tPUSHI\t\t1\n"
                             "\tOUTI\n"
                             "R:\n"
                             "\tPOPA\t\tA0(S3)\n"
                             "\tRTS\n");
    const std::string script = folder.write("hand.ez", "");
    EzSession session{Str(script.c_str())};
    ASSERT_TRUE(session.initialize(false, false)) << text(session.errorText());
    EXPECT_EQ(ezcompile::readFile(folder.path() + "/hand.opcode.json"), golden("hand.opcode.json"));
    ASSERT_TRUE(session.saveState(Str((folder.path() + "/plain.json").c_str()), nullptr));
    // Saving by hand without a second argument gives the same bytes as the opcode file that
    // initialize() wrote.
    EXPECT_EQ(ezcompile::readFile(folder.path() + "/plain.json"), golden("hand.opcode.json"));
    // The folder "missing" does not exist, so the file cannot be created and the call must return
    // false.
    EXPECT_FALSE(session.saveState(Str((folder.path() + "/missing/x.json").c_str()), nullptr));
    EXPECT_FALSE(session.start(nullptr));
}

TEST(EzSession, OutputHooksSeeTheValueBeforeTheMachineAndNothingOnAnEmptyStack) {
    eztest::TempFolder folder;
    folder.write("out.ezo", "MAIN:\n\tPUSHI\t\t42\n\tOUTI\n\tPUSHI\t\t0\n\tOUTB\n\tPUSHS\t\t\"s\"\n\tOUTI\n"
                            "\tPUSHR\t\t1.5\n\tOUTR\n\tPUSHS\t\t\"\"\n\tOUTS\n\tOUTI\n\tOUTI\n");
    const std::string script = folder.write("out.ez", "");
    EzSession session{Str(script.c_str())};
    ASSERT_TRUE(session.initialize(false, false));
    // hear() reads the captured text, so capture has to be on before the run; with echo off, the
    // program's output stays out of the test's own.
    session.vm()->setOutputCapture(true);
    session.vm()->setOutputEcho(false);
    Heard heard{&session, {}};
    session.setOutputCallback(&hear, &heard);
    // The last OUTI finds the stack empty, so the run ends in an error and never reports success.
    EXPECT_FALSE(runToEnd(session, session.mainLabel()));
    // The second part of each pair lacks the piece just heard: "false" arrives while the machine
    // has written only "42", so the hook runs first. The OUTS of an empty string leaves no entry
    // at all.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"42", ""},
        {"false", "42"},
        {"<<<WARNING SAFE TYPE CASTING in EzOUTI from string>>>s", "42false"},
        {"1.500000", "42false<<<WARNING SAFE TYPE CASTING in EzOUTI from string>>>s"},
        // The start's own value, then nothing for the empty stack that stops the run.
        {"0", "42false<<<WARNING SAFE TYPE CASTING in EzOUTI from string>>>s1.500000"},
    };
    EXPECT_EQ(heard.texts, expected);
    EXPECT_FALSE(session.errorText().isEmpty());
}

TEST(EzSession, StoresIntoGlobalsReachTheStateVariablesAndSymbols) {
    eztest::TempFolder folder;
    folder.write("store.ezo", "MAIN:\n\tPUSHI\t\t9\n\tPOPA\t\tA3(S1)\n\tPUSHI\t\t4\n\tPOPA\t\tA6(S3)\n"
                              "\tPUSHS\t\t\"t\"\n\tPOPA\t\tA0(S2)\n");
    const std::string script = folder.write("store.ez", "");
    EzSession session{Str(script.c_str())};
    ASSERT_TRUE(session.initialize(false, false));
    ASSERT_TRUE(runToEnd(session, session.mainLabel())) << text(session.errorText());
    const DicVar& state = session.stateVariables();
    // The store to address 3 makes slots 0 to 3, hence four children. The store through S3 to
    // address 6 must not appear, or there would be at least seven.
    ASSERT_EQ(state.getChildCount(), 4);
    EXPECT_EQ(text(state.getChildren().get(3).getValue()), "9");
    // The type follows the stored value: 9 makes slot 3 an integer, and "t", stored through S2,
    // makes slot 0 a string.
    EXPECT_EQ(state.getChildren().get(3).getType(), GameVar::TypeInt);
    EXPECT_EQ(text(state.getChildren().get(0).getValue()), "t");
    EXPECT_EQ(state.getChildren().get(0).getType(), GameVar::TypeStr);
}

TEST(EzSession, UpperCaseDSourcesAndModuleInitialisers) {
    eztest::TempFolder folder;
    const std::string script = folder.write("glob.D", "import std.stdio;\nint g = 41;\nvoid main() {\n  g++;\n"
                                                      "  writeln(\"g=\", g);\n}\n");
    EzSession session{Str(script.c_str())};
    ASSERT_TRUE(session.initialize(true, false)) << text(session.errorText());
    Heard heard{&session, {}};
    session.setOutputCallback(&hear, &heard);
    // Names keep their case in this language even though the extension is in upper case, so the
    // entry label is looked up as "main".
    ASSERT_TRUE(runToEnd(session, session.vm()->findLabel(Str("main")))) << text(session.errorText());
    ASSERT_EQ(heard.texts.size(), 2u);
    // 41 comes from the module initialiser and g++ adds 1, so 42 shows that the initialiser ran
    // before the body of main.
    EXPECT_EQ(heard.texts[1].first, "42");

    EzSession missing{Str((folder.path() + "/none.ez").c_str())};
    EXPECT_FALSE(missing.initialize(true, false));
    EXPECT_EQ(text(missing.errorText()), "file '" + folder.path() + "/none.ez' does not exist\n");
    // An empty path is refused with its own message, different from the one for a file that does
    // not exist.
    EzSession empty{Str("")};
    EXPECT_FALSE(empty.initialize(true, false));
    EXPECT_EQ(text(empty.errorText()), "EzSession cannot initialize without a script file.\n");
}

// A real module initialiser keeps its fraction under a decimal-comma locale, as Qt sets it
// from a German environment ("1.5" read there by strtof is 1).
TEST(EzSession, RealInitialisersKeepTheirFractionUnderAGermanLocale) {
    // Declared ahead of the session, so the locale is in force while the source is compiled,
    // loaded and run.
    const brantel::test::LocaleScope german("de_DE.UTF-8");
    // Without the locale the test could pass without checking anything, so it fails here and does
    // not go on.
    ASSERT_TRUE(german.isSet()) << "de_DE.UTF-8 missing: run scripts/setup";
    eztest::TempFolder folder;
    const std::string script = folder.write("real.D", "import std.stdio;\nfloat g = 1.5;\nvoid main() {\n"
                                                      "  writeln(\"g=\", g);\n}\n");
    EzSession session{Str(script.c_str())};
    ASSERT_TRUE(session.initialize(true, false)) << text(session.errorText());
    Heard heard{&session, {}};
    session.setOutputCallback(&hear, &heard);
    ASSERT_TRUE(runToEnd(session, session.vm()->findLabel(Str("main")))) << text(session.errorText());
    ASSERT_EQ(heard.texts.size(), 2u);
    // Checks both directions: the fraction survives reading, and the printed number still has a
    // point where the locale would put a comma.
    EXPECT_EQ(heard.texts[1].first, "1.500000");
}

} // namespace
