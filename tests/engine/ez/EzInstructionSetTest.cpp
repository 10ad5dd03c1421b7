/*
 * Runs small assembly programs on the virtual machine and compares what each one leaves: output,
 * stack, finish flag, error text and error line. One parameterized test walks the rows of
 * instructionCases(). The other tests cover what a row has no field for, such as input lines,
 * names taken from comments, operand texts and a branch target that arrives with a second file.
 * Tests that look into memory or code afterwards keep their own EzVM, because runProgram() with
 * only a program text hands back just the result.
 */
#include <gtest/gtest.h>

#include "EzInstructionCases.h"
#include "EzTestSupport.h"

using namespace Vantorel;
using namespace eztest;

namespace {

class InstructionTable : public testing::TestWithParam<InstructionCase> {};

TEST_P(InstructionTable, LeavesOutputStackAndError) {
    const InstructionCase& c = GetParam();
    const RunResult r = runProgram(c.program);
    // Stops here when the program did not assemble, since the remaining fields would then describe
    // no run.
    ASSERT_TRUE(r.assembled) << r.assemblyError;
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.echoed, c.output);
    EXPECT_EQ(r.stack, c.stack);
    EXPECT_EQ(r.finished, c.finished);
    // The test for empty comes first, so an empty errorText demands an exactly empty error. With
    // "~stack", substr(1) drops the marker and the row passes if "stack" occurs anywhere in the
    // error.
    if (!c.errorText.empty() && c.errorText[0] == '~')
        EXPECT_NE(r.errorText.find(c.errorText.substr(1)), std::string::npos) << r.errorText;
    else
        EXPECT_EQ(r.errorText, c.errorText);
    EXPECT_EQ(r.errorLine, c.errorLine);
}

// Each row's name becomes part of a test name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ez, InstructionTable, testing::ValuesIn(instructionCases()),
                         [](const testing::TestParamInfo<InstructionCase>& info) { return info.param.name; });

TEST(EzInstructionSet, InputLinesAreReadWithTheAtoiRuleAndCut) {
    const std::string program =
        "MAIN:\n\tINP A0(S0)\n\tINP A1(S0)\n\tINP A2(S0)\n\tINP A3(S0)\n\tINP A4(S0)\n"
        "\tPUSHA A0(S0)\n\tPUSHA A1(S0)\n\tPUSHA A2(S0)\n\tPUSHA A3(S0)\n\tPUSHA A4(S0)\n";
    // 254 blanks then "12": the cut at 255 characters leaves "1".
    const RunResult r =
        runProgram(program, {{"42abc", "  -7", "99999999999", std::string(254, ' ') + "12"}, "MAIN", 1000});
    EXPECT_TRUE(r.finished) << r.errorText;
    // After the starting 0, "42abc" stops at the letter, 99999999999 is held at the largest int,
    // and the fifth INP, for which no line is left, stores 0.
    EXPECT_EQ(r.stack, (std::vector<std::string>{"i:0", "i:42", "i:-7", "i:2147483647", "i:1", "i:0"}));
}

TEST(EzInstructionSet, PopANamesTheStoredValueFromItsComment) {
    TempFolder folder;
    EzVM vm;
    const std::string path =
        folder.write("names.ezo", "MAIN:\n"
                                  "\tPUSHI 1\n\tPOPA\t\tA0(S0)\t\t\t;integer count line 2\n"
                                  "\tPUSHI 2\n\tPOPA\t\tA1(S0)\t\t\t; * integer x line 3\n"
                                  "\tPUSHI 3\n\tPOPA\t\tA2(S0)\t\t\t;noblank\n"
                                  "\tPUSHA A0(S0)\n");
    const RunResult r = runProgram(vm, path);
    ASSERT_TRUE(r.finished) << r.errorText;
    VM& m = vm.machine();
    EXPECT_EQ(text(m.nameOf(m.memory[0])), "count");
    EXPECT_EQ(text(m.nameOf(m.memory[1])), "*");
    EXPECT_EQ(text(m.nameOf(m.memory[2])), "");
    // A pushed copy is a clone: no name.
    EXPECT_EQ(m.memory[0].toString(), Str("1"));
}

TEST(EzInstructionSet, OperandTextsAndOpcodeNames) {
    TempFolder folder;
    EzVM vm;
    ASSERT_TRUE(vm.assemble(
        Str(folder
                .write("ops.ezo", "L1:\n\tPUSH S3\n\tPUSHI -4\n\tPUSHB 1\n\tPUSHR 2.5\n\tPUSHS \"t\"\n"
                                  "\tPUSHD D2\n\tPUSHA A5(S1)\n\tBOUND 0 9\n\tBRA L07\n\tBOZ END\n"
                                  "\tJMP F\n\tADDI\n")
                .c_str())));
    std::vector<std::string> texts;
    std::vector<std::string> names;
    for (EzCODE* code : vm.code()) {
        texts.push_back(text(code->argumentsText()));
        names.push_back(ezOpcodeName(code->opcodeKind()));
        EXPECT_FALSE(code->isSessionOpcode());
    }
    // Register letters are dropped, so A5(S1) reads "5 1". L07 shows the number 7, while END,
    // which has no digits, shows -1.
    EXPECT_EQ(texts, (std::vector<std::string>{"3", "-4", "1", "2.500000", "t", "2", "5 1", "0 9", "L07 7 -1",
                                               "END -1 -1", "F -1", ""}));
    EXPECT_EQ(names, (std::vector<std::string>{"PUSH", "PUSHI", "PUSHB", "PUSHR", "PUSHS", "PUSHD", "PUSHA",
                                               "BOUND", "BRA  ", "BOZ  ", "JMP  ", "ADDI "}));
    EXPECT_STREQ(ezOpcodeName(15), "ADDA");
    EXPECT_STREQ(ezOpcodeName(31), "BGZ ");
    EXPECT_STREQ(ezOpcodeName(65), "");
    EXPECT_STREQ(ezOpcodeName(-1), "");
}

TEST(EzInstructionSet, BranchCachesItsTargetOnlyOnceResolved) {
    TempFolder folder;
    EzVM vm;
    ASSERT_TRUE(vm.assemble(Str(folder.write("a.ezo", "MAIN:\n\tBRA LATER\n").c_str())));
    // The pointer is used again after the second assemble(), which relies on that call adding to
    // the code and keeping the objects already there.
    auto* branch = dynamic_cast<EzBRA*>(vm.code()[0]);
    ASSERT_NE(branch, nullptr);
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    stepAll(vm, 10);
    EXPECT_FALSE(vm.finish());
    // A failed lookup must leave -1 behind, or the next run would not search for LATER again.
    EXPECT_EQ(branch->codeIndex, -1);
    // A second file appends the label; the next run finds it.
    ASSERT_TRUE(vm.assemble(Str(folder.write("b.ezo", "LATER:\n\tPUSHI 1\n").c_str())));
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    stepAll(vm, 10);
    EXPECT_EQ(stackOf(vm.machine()), (std::vector<std::string>{"i:0", "i:1"}));
    EXPECT_TRUE(vm.finish()) << text(vm.errorText());
    // BRA is code 0, so the first instruction of the second file is code 1.
    EXPECT_EQ(branch->codeIndex, 1);
}

} // namespace
