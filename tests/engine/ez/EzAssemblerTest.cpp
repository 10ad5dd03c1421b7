/*
 * Feeds small assembly texts to EzVM::assemble through a file in a temporary folder and checks
 * what the VM holds afterwards. Rejected texts go through one parameterised test that compares the
 * whole error text with its file and line. Most other tests share a fixture that gives each of
 * them a new folder and VM, and they read labels, code and externs by index, so the order of lines
 * in a text matters. Where the behaviour shows only in a run, the test starts the VM at MAIN and
 * steps it.
 */
#include <gtest/gtest.h>

#include "EzTestSupport.h"

using namespace Vantorel;
using namespace eztest;

namespace {

// A rejected file: the message and its place, "file:line".
struct RejectCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::string text;
    std::string message;
    // Counted from 1 in the assembly file, empty lines included: the row that begins with a bare
    // newline expects 2.
    int line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RejectCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const RejectCase& c, std::ostream* os) {
    *os << c.name;
}

class AssemblerRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(AssemblerRejects, WithTheMessageAndItsPlace) {
    const RejectCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.write("bad.ezo", c.text);
    EzVM vm;
    EXPECT_FALSE(vm.assemble(Str(path.c_str())));
    std::string expected = c.message;
    // The error text has exactly one newline between message and place. Some messages in the table
    // carry it already and others do not, so it is added only where it is absent.
    if (expected.empty() || expected.back() != '\n')
        expected += '\n';
    expected += path + ":" + std::to_string(c.line);
    EXPECT_EQ(text(vm.errorText()), expected);
}

// The operand rows sit on the edges of what is accepted: scopes S10 and S-1 and register D10 are
// refused, while S0 and S1 assemble in the tests below. A negative offset in BIND has a message of
// its own that quotes the operand.
INSTANTIATE_TEST_SUITE_P(
    Ez, AssemblerRejects,
    testing::Values(
        RejectCase{"SemicolonWithText", "MAIN:\n;text\n", "Unhandled instruction code in assembler ;text\n",
                   2},
        RejectCase{"LowerCaseMnemonic", "\tpushi 1\n", "Unhandled instruction code in assembler pushi\n", 1},
        RejectCase{"OpcodeWithoutInstruction", "MAIN:\n\tPUSHI 1\n\tAND  \t\t\t;line 2\n",
                   "Unhandled instruction code in assembler AND\n", 3},
        RejectCase{"PushBNotANumber", "\tPUSHB\t\tyes\n", "error for PUSHB invalid argument", 1},
        RejectCase{"PushINotANumber", "\n\tPUSHI\t\tx1\n", "error for PUSHI invalid argument", 2},
        RejectCase{"PushWithoutScope", "\tPUSH\t\tX1\n", "Invalid scope address in assembler", 1},
        RejectCase{"PushS10", "\tPUSH\t\tS10\n", "Invalid scope address in assembler", 1},
        RejectCase{"PopSMinus1", "\tPOP\t\tS-1\n", "Invalid scope address in assembler", 1},
        RejectCase{"PopWithoutOperand", "\tPOP\n", "Invalid scope address in assembler", 1},
        RejectCase{"PushAScope10", "\tPUSHA\t\tA0(S10)\n", "error for PUSHA invalid arguments", 1},
        RejectCase{"PushAGarbage", "\tPUSHA\t\t0\n", "error for PUSHA invalid arguments", 1},
        RejectCase{"PopAGarbage", "\tPOPA\t\tB0(S0)\n", "Invalid address in assembler", 1},
        RejectCase{"PushAAScopeMinus1", "\tPUSHAA\t\tA1(S-1)\n", "Invalid address in assembler", 1},
        RejectCase{"InpWithoutOperand", "\tINP\n", "Invalid address in assembler", 1},
        RejectCase{"PushD10", "\tPUSHD\t\tD10\n", "Invalid data register address in assembler", 1},
        RejectCase{"PopDPWithoutRegister", "\tPOPDP\t\tS1\n", "Invalid data register address in assembler",
                   1},
        RejectCase{"BoundWithOneNumber", "\tBOUND\t\t4\n", "Invalid bounds in assembler", 1},
        RejectCase{"BindWithoutAddress", "\tBIND \t\t\"x\"\n", "Invalid address in assembler", 1},
        RejectCase{"BindScope10", "\tBIND \t\tA0(S10)\t\"x\"\n", "Invalid address in assembler", 1},
        RejectCase{"BindNegativeOffset", "\tBIND \t\tA-1(S0)\t\"x\"\n", "error address for BIND : A-1(S0)",
                   1}),
    [](const testing::TestParamInfo<RejectCase>& info) { return info.param.name; });

class Assembler : public testing::Test {
protected:
    bool assemble(const std::string& assembly) {
        return vm.assemble(Str(folder.write("p.ezo", assembly).c_str()));
    }
    TempFolder folder;
    EzVM vm;
};

TEST_F(Assembler, LabelTakesTheNextInstructionAndItsCommentGivesTheLine) {
    ASSERT_TRUE(assemble(
        "MAIN:\n\tPUSH\t\tS0\nL3:\n\tPUSHI\t\t4\t\t\t;integer constant line 2\n\tPUSHI 5\t;line\t8\n"));
    ASSERT_EQ(vm.labels().size(), 2u);
    const EzLabel& label = vm.labels()[1];
    EXPECT_EQ(text(label.name), "L3");
    EXPECT_EQ(label.number, 3);
    EXPECT_EQ(label.codeIndex, 1);
    EXPECT_EQ(vm.labels()[0].number, -1);
    const EzCODE* pushI = vm.code()[1];
    EXPECT_EQ(text(pushI->instructionText), "integer constant line 2");
    EXPECT_EQ(pushI->sourceLine, 2);
    EXPECT_EQ(vm.code()[0]->sourceLine, -1);
    EXPECT_EQ(vm.code()[2]->sourceLine, 8);
}

TEST_F(Assembler, CodeAfterALabelOnItsLineIsIgnored) {
    ASSERT_TRUE(assemble("MAIN: PUSHI 4 ; comment 9\n\tPUSHI 5\nEND:\n"));
    ASSERT_EQ(vm.code().size(), 1u);
    EXPECT_EQ(text(vm.code()[0]->argumentsText()), "5");
    // END has no instruction after it, so its index equals the size of the code list, one past the
    // last entry.
    EXPECT_EQ(vm.labels()[1].codeIndex, 1);
}

TEST_F(Assembler, SemicolonAloneAndEmptyLinesAndExternSectionAreIgnored) {
    ASSERT_TRUE(assemble("\n   \n;\n; a comment line\nEXTERN:\t\t\t\t; line 1\n\tRTS\n"));
    EXPECT_EQ(vm.code().size(), 1u);
    EXPECT_TRUE(vm.labels().empty());
}

TEST_F(Assembler, StringConstantsKeepSemicolonsInsideClosedQuotes) {
    ASSERT_TRUE(assemble("MAIN:\n\tPUSHS\t\t\"a;b\"\t\t\t;string constant line 4\n"
                         "\tPUSHS\t\t\"x\n"
                         "\tPUSHS\t\t\"open;rest\n"
                         "\tPUSHS\t\t\"\"\n"));
    ASSERT_EQ(vm.code().size(), 4u);
    EXPECT_EQ(text(vm.code()[0]->argumentsText()), "a;b");
    EXPECT_EQ(vm.code()[0]->sourceLine, 4);
    // A one-character operand has no inside; an unclosed quote protects nothing.
    EXPECT_EQ(text(vm.code()[1]->argumentsText()), "");
    // The semicolon cuts the operand down to the quote and open; dropping the first and last
    // characters then leaves ope.
    EXPECT_EQ(text(vm.code()[2]->argumentsText()), "ope");
    EXPECT_EQ(text(vm.code()[2]->instructionText), "rest");
    EXPECT_EQ(text(vm.code()[3]->argumentsText()), "");
}

TEST_F(Assembler, CarriageReturnsBeforeLineFeedsAreDropped) {
    ASSERT_TRUE(assemble("MAIN:\r\n\tPUSHS\t\t\"ab\"\t;x line 2\r\n\tOUTS\r\nL7:\r\n\tBRA\t\tL7\r\n"));
    // A carriage return left in place would become part of the label's name, and this lookup would
    // fail.
    ASSERT_NE(vm.findLabel(Str("MAIN")), nullptr);
    EXPECT_EQ(text(vm.code()[0]->argumentsText()), "ab");
    EXPECT_EQ(vm.code()[0]->sourceLine, 2);
    EXPECT_EQ(text(vm.code()[2]->argumentsText()), "L7 7 -1");
}

TEST_F(Assembler, PushBSevenPushesOne) {
    ASSERT_TRUE(assemble("MAIN:\n\tPUSHB\t\t7\t\t\t;bool constant line 1\n"));
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    stepAll(vm, 10);
    // An operand other than zero is stored as 1. The program pushes one value, so the i:0 beneath
    // it comes from the start of the machine.
    EXPECT_EQ(stackOf(vm.machine()), (std::vector<std::string>{"i:0", "i:1"}));
}

TEST_F(Assembler, BindRecordsExternsAndGivesItsCommentToTheInstructionBefore) {
    ASSERT_TRUE(assemble("\tPUSHI 1\n"
                         "\tBIND \t\tA2(S1)\t\t\t\"Name\"\t\t\t;bind line 5\n"
                         "\tBIND \t\tA0(S0)\t\t\tbare\n"
                         "\tBIND \t\tA3(S0)\n"));
    ASSERT_EQ(vm.externs().size(), 3u);
    EXPECT_EQ(vm.externs()[0].offset, 2);
    EXPECT_EQ(vm.externs()[0].scope, 1);
    EXPECT_EQ(text(vm.externs()[0].name), "Name");
    // Without quotes the name loses its first and last characters.
    EXPECT_EQ(text(vm.externs()[1].name), "ar");
    EXPECT_EQ(text(vm.externs()[2].name), "");
    // BIND adds to the externs and not to the code, which is why its comment has to go to the
    // PUSHI before it.
    ASSERT_EQ(vm.code().size(), 1u);
    EXPECT_EQ(text(vm.code()[0]->instructionText), "bind line 5");
    EXPECT_EQ(vm.code()[0]->sourceLine, 5);
}

// A host instruction: counts its runs and reports the opcode it stands in front of.
class CountingInstruction : public EzCODE {
public:
    void execute(VM&) override { ++runs; }
    int opcodeKind() const override { return 59; }
    bool isSessionOpcode() const override { return true; }
    int runs = 0;
};

// Stands for a jump target's name instead of a mnemonic. It writes text and does not move the
// program on itself, so the real EzJMP placed after it still runs and does the jump.
class HostAction : public EzJMP {
public:
    using EzJMP::EzJMP;
    void execute(VM& vm) override { vm.output("action;"); }
    bool isSessionOpcode() const override { return false; }
};

TEST_F(Assembler, CallbacksStandBeforeTheirLines) {
    CountingInstruction onOuts;
    HostAction action(Str("commit"));
    // The VM gets plain pointers to objects that belong to the test, and one object may stand in
    // the code more than once, as onOuts does at 1 and 4. Seven instructions and three callbacks
    // make the ten entries.
    vm.registerCallback(Str("OUTS"), &onOuts);
    vm.registerCallback(Str("commit"), &action);
    ASSERT_TRUE(assemble("MAIN:\n\tPUSHS \"a\"\n\tOUTS\n\tPUSHS \"b\"\n\tOUTS\t\t\t;line 4\n"
                         "\tJMP \t\tcommit\n\tRTS\ncommit:\n\tRTS\n"));
    const auto& code = vm.code();
    ASSERT_EQ(code.size(), 10u);
    EXPECT_EQ(code[1], &onOuts);
    EXPECT_NE(dynamic_cast<EzOUTS*>(code[2]), nullptr);
    EXPECT_EQ(code[4], &onOuts);
    // The comment goes to the instruction of its line, not to the callback.
    EXPECT_EQ(text(code[5]->instructionText), "line 4");
    EXPECT_TRUE(onOuts.instructionText.isEmpty());
    EXPECT_EQ(code[6], &action);
    EXPECT_NE(dynamic_cast<EzJMP*>(code[7]), nullptr);
    vm.setTraceSink(nullptr);
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    stepAll(vm, 100);
    EXPECT_TRUE(vm.finish()) << text(vm.errorText());
    EXPECT_EQ(onOuts.runs, 2);
    EXPECT_EQ(vm.machine().outputText, "abaction;");
}

TEST_F(Assembler, FailureKeepsWhatCameBeforeAndMissingFileIsAnError) {
    EXPECT_FALSE(assemble("L1:\n\tPUSHI 1\n\tNOPE\n\tPUSHI 2\n"));
    // Assembly stops at NOPE: L1 and the first PUSHI stay in the VM, and the second PUSHI is never
    // read.
    EXPECT_EQ(vm.labels().size(), 1u);
    EXPECT_EQ(vm.code().size(), 1u);
    EzVM other;
    EXPECT_FALSE(other.assemble(Str((folder.path() + "/missing.ezo").c_str())));
    EXPECT_FALSE(other.errorText().isEmpty());
}

TEST_F(Assembler, LabelsResolveToTheFirstOfTheirNameOrNumber) {
    ASSERT_TRUE(
        assemble("MAIN:\n\tBRA L4\nL04:\n\tPUSHI 1\n\tRTS\nL4:\n\tPUSHI 2\n\tRTS\nMAIN:\n\tPUSHI 3\n"));
    // A number counts before the name: L04 also has the number 4 and comes first, so its index 1
    // is returned. With -1 the name decides and finds L4 at 3. The second MAIN, at 5, is hidden by
    // the first.
    EXPECT_EQ(vm.resolveLabel(Str("L4"), 4), 1);
    EXPECT_EQ(vm.resolveLabel(Str("L4"), -1), 3);
    EXPECT_EQ(vm.resolveLabel(Str(""), -1), -1);
    EXPECT_EQ(vm.resolveLabel(Str("L9"), 9), -1);
    EXPECT_EQ(vm.findLabel(Str("MAIN"))->codeIndex, 0);
    EXPECT_EQ(vm.findLabel(Str("main")), nullptr);
}

} // namespace
