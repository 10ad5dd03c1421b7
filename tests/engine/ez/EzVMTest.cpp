/*
 * Runs small assembly programs on the virtual machine and checks its limits, its error records and
 * what survives from one run to the next. A table of programs that each break one bound goes
 * through the shared runProgram helper. Most other tests assemble, start at a label, step and
 * finish by hand, because they look at the machine between those calls. Memory, scope bases and
 * the instruction counter carry over between runs of one machine, so the expected values depend on
 * what ran before.
 */
#include <gtest/gtest.h>

#include <climits>

#include "EzTestSupport.h"

using namespace Vantorel;
using namespace eztest;

namespace {

struct HostileCase {
    const char* name;
    std::string program;
    // A part of the error text.
    std::string error;
};

// GoogleTest finds this overload through the namespace of the type and prints the case's name in
// place of its raw bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class HostileTable : public testing::TestWithParam<HostileCase> {};

// Each bound ends the run with its runtime error; the process lives on and the machine stays
// within its caps.
TEST_P(HostileTable, EndsWithItsRuntimeError) {
    const HostileCase& c = GetParam();
    TempFolder folder;
    EzVM vm;
    vm.setOutputEcho(false);
    const RunResult r =
        runProgram(vm, folder.write("hostile.ezo", "MAIN:\n" + c.program), {{}, "MAIN", 40000000, false});
    ASSERT_TRUE(r.assembled) << r.assemblyError;
    EXPECT_FALSE(r.stoppedByLimit);
    EXPECT_FALSE(r.finished);
    EXPECT_NE(r.errorText.find(c.error), std::string::npos) << r.errorText;
    const VM& m = vm.machine();
    EXPECT_LE(static_cast<int64_t>(m.memory.size()), VM::maxCells);
    EXPECT_LE(m.callStack.size(), VM::maxCalls);
    // A run that ended with an error stays ended: another step executes nothing.
    EXPECT_EQ(vm.step(), nullptr);
}

// A started run already holds one value, hence "needs 2, holds 1" for a lone ADDI; other underflow
// cases pop that value into S0 first. Addresses are summed in more than 32 bits: 2147483647 +
// 2147483647 is reported as 4294967294 and does not wrap to a negative number. With frames,
// recursion may fill either stack first, so that case expects just "overflow". The names become
// test names and must be unique, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ez, HostileTable,
    testing::Values(
        HostileCase{"AddressPastTheCap", "\tPUSHI 1\n\tPOPA A16777216(S0)\n",
                    "address 16777216 outside the memory (0 to 16777215)\nASM: POPA"},
        HostileCase{"AddressSumOverflows", "\tPUSHI 2147483647\n\tPOP S1\n\tPUSHA A2147483647(S1)\n",
                    "address 4294967294 outside the memory (0 to 16777215)\nASM: PUSHA"},
        HostileCase{"NegativeBaseThenPushA", "\tPUSHI -5\n\tPOP S1\n\tPUSHA A0(S1)\n",
                    "address -5 outside the memory (0 to 16777215)\nASM: PUSHA"},
        HostileCase{"NegativeInpAddress", "\tINP A-1(S0)\n",
                    "address -1 outside the memory (0 to 16777215)\nASM: INP"},
        HostileCase{"PopDPTargetNegative", "\tPUSHI -1\n\tPOPD D0\n\tPUSHI 1\n\tPOPDP D0\n",
                    "address -1 outside the memory (0 to 16777215)\nASM: POPDP"},
        HostileCase{"PushDPTargetPastTheCap", "\tPUSHI 2147483647\n\tPOPD D0\n\tPUSHDP D0\n",
                    "address 2147483647 outside the memory (0 to 16777215)\nASM: PUSHDP"},
        HostileCase{"EndlessPushI", "L1:\n\tPUSHI 1\n\tBRA L1\n", "value stack overflow"},
        HostileCase{"EndlessRecursion", "F:\n\tJMP F\n",
                    "call stack overflow: more than 1048576 calls\nASM: JMP"},
        HostileCase{"EndlessRecursionWithFrames", "F:\n\tPUSH S0\n\tPUSHI 1\n\tJMP F\n", "overflow"},
        HostileCase{"Underflow", "\tADDI\n", "ADDI: value stack underflow (needs 2, holds 1)\nASM: ADDI"},
        HostileCase{"UnderflowOfPopA", "\tPOP S0\n\tPOPA A0(S0)\n", "POPA: value stack underflow"},
        HostileCase{"UnderflowOfBound", "\tPOP S0\n\tBOUND 0 1\n", "BOUND: value stack underflow"},
        HostileCase{"DivisionByZero", "\tPUSHI 1\n\tPUSHI 0\n\tDIVI\n",
                    "integer division by zero\nASM: DIVI"},
        HostileCase{"EmptyPushD", "\tPUSHD D9\n", "data register D9 is empty\nASM: PUSHD"},
        HostileCase{"StringUnderSubI", "\tPUSHS \"a\"\n\tPUSHI 1\n\tSUBI\n",
                    "SUBI expects a number, found a string"},
        HostileCase{"StringUnderRealComparison", "\tPUSHR 1\n\tPUSHS \"a\"\n\tRCGT\n",
                    "RCGT expects a number, found a string"},
        HostileCase{"StringUnderNegR", "\tPUSHS \"a\"\n\tNEGR\n", "NEGR expects a number, found a string"},
        HostileCase{"StringAsScopeBase", "\tPUSHS \"a\"\n\tPOP S1\n", "POP expects a number, found a string"},
        HostileCase{
            "TextDoublingPastItsLimit",
            "\tPUSHS \"xxxxxxxx\"\n\tPOPA A0(S0)\nL1:\n\tPUSHA A0(S0)\n\tPUSHA A0(S0)\n\tADDS\n\tPOPA "
            "A0(S0)\n\tBRA L1\n",
            "ADDS: text longer than 16777216 bytes or text memory exhausted"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

std::string pathIn(const TempFolder& folder, const char* name, const std::string& text) {
    return folder.write(name, text);
}

TEST(EzVM, StartWithoutLabelKeepsThePreviousErrorRecord) {
    TempFolder folder;
    EzVM vm;
    ASSERT_TRUE(vm.assemble(Str(pathIn(folder, "p.ezo", "MAIN:\n\tBRA NOWHERE\t;branch line 3\n").c_str())));
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    stepAll(vm, 10);
    const int32_t position = vm.machine().errorPosition;
    EXPECT_EQ(position, 0);
    // A start without a label is refused before it resets anything, so the position and line of
    // the failed branch are still there.
    EXPECT_FALSE(vm.start(nullptr, nullptr));
    EXPECT_EQ(vm.machine().errorPosition, position);
    EXPECT_EQ(vm.machine().errorLine, 3);
    EXPECT_FALSE(vm.finish());
    EXPECT_EQ(vm.errorLine(), 3);
}

TEST(EzVM, TwoRunsShareMemoryAndScopeBases) {
    TempFolder folder;
    EzVM vm;
    // The first run stores 5 and sets S1; the second run adds to what the first left.
    ASSERT_TRUE(vm.assemble(Str(pathIn(folder, "p.ezo",
                                       "FIRST:\n\tPUSHI 5\n\tPOPA A0(S0)\n\tPUSHI 3\n\tPOP S1\n\tRTS\n"
                                       "SECOND:\n\tPUSHA A0(S0)\n\tPUSH S1\n\tADDI\n\tOUTI\n\tRTS\n")
                                    .c_str())));
    vm.setTraceSink(nullptr);
    ASSERT_TRUE(vm.start(vm.findLabel(Str("FIRST")), nullptr));
    stepAll(vm, 100);
    ASSERT_TRUE(vm.finish());
    // finish ended the first run but left cell 0 with 5 and S1 with 3, so the second run prints 5
    // + 3 = 8.
    ASSERT_TRUE(vm.start(vm.findLabel(Str("SECOND")), nullptr));
    stepAll(vm, 100);
    EXPECT_EQ(vm.machine().outputText, "8");
    EXPECT_TRUE(vm.finish());
    EXPECT_TRUE(vm.machine().stack.empty());
    // Each run executes five instructions, RTS included, and start does not set the counter back.
    EXPECT_EQ(vm.machine().executedCounter, 10);
}

// With a work limit a slice ends once its instructions handled that many bytes of text, so that
// the host reads its clock after each large append; the run goes on in the next slice.
TEST(EzVM, ASliceEndsEarlyAfterBulkTextWork) {
    TempFolder folder;
    EzVM vm;
    ASSERT_TRUE(vm.assemble(Str(pathIn(folder, "p.ezo",
                                       "MAIN:\n\tPUSHS \"xxxxxxxx\"\n\tPOPA A0(S0)\nL1:\n\tPUSHA A0(S0)\n\tPUSHA "
                                       "A0(S0)\n\tADDS\n\tPOPA A0(S0)\n\tBRA L1\n")
                                    .c_str())));
    vm.setTraceSink(nullptr);
    // One MiB of handled text ends a slice. The whole program runs only about 110 instructions,
    // five for each doubling, so the count of 100000 passed to run is not what ends a slice.
    vm.setSliceWorkLimit(1024 * 1024);
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    int slices = 0;
    int64_t steps = 0;
    // The bound of 100 slices keeps the test from hanging if the run does not end by itself.
    while (vm.running() && slices < 100) {
        const int64_t ran = vm.run(100000);
        ASSERT_LT(ran, 100000) << "slice " << slices;
        steps += ran;
        ++slices;
    }
    EXPECT_FALSE(vm.running());
    // 8 bytes doubled 21 times is 16 MiB; the 22nd doubling is refused. From 1 MiB on, every
    // doubling has a slice of its own.
    EXPECT_GE(slices, 5);
    // No instruction is lost or counted twice where one slice ends and the next begins.
    EXPECT_EQ(steps, vm.machine().executedCounter);
    EXPECT_NE(std::string(vm.machine().errorText.c_str()).find("text longer than 16777216 bytes"), std::string::npos);
}

TEST(EzVM, HaltEndsTheRunAndFinishReportsSuccess) {
    TempFolder folder;
    EzVM vm;
    ASSERT_TRUE(vm.assemble(Str(pathIn(folder, "p.ezo", "MAIN:\nL1:\n\tBRA L1\n").c_str())));
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    EXPECT_NE(vm.step(), nullptr);
    // The program loops forever, so only halt can end it. Further steps do nothing, and finish
    // treats the halted run as a success, not as an error.
    vm.halt();
    EXPECT_EQ(vm.step(), nullptr);
    EXPECT_EQ(vm.step(), nullptr);
    EXPECT_TRUE(vm.finish());
}

TEST(EzVM, ProgramWithoutInstructions) {
    TempFolder folder;
    EzVM vm;
    // Labels, blank lines and comments produce no instructions. The label is still a valid entry,
    // and running off the end of the program counts as a normal end.
    ASSERT_TRUE(vm.assemble(Str(pathIn(folder, "p.ezo", "MAIN:\n\n; nothing\n").c_str())));
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    EXPECT_EQ(vm.step(), nullptr);
    EXPECT_TRUE(vm.finish());
}

TEST(EzVM, ExternsAreFoundByExactNameAndShareTheLiveCell) {
    TempFolder folder;
    EzVM vm;
    ASSERT_TRUE(
        vm.assemble(Str(pathIn(folder, "p.ezo",
                               "EXTERN:\t\t\t\t; line 1\n"
                               "\tBIND \t\tA0(S0)\t\t\t\"Result\"\t\t\t;bind line 2\n"
                               "\tBIND \t\tA1(S0)\t\t\t\"Text\"\n"
                               "\tBIND \t\tA2(S3)\t\t\t\"Far\"\n"
                               "\tBIND \t\tA0(S4)\t\t\t\"Below\"\n"
                               "MAIN:\n\tPUSHI 1\n\tPOPA A0(S0)\n\tPUSHS \"a\"\n\tPOPA A1(S0)\n\tRTS\n"
                               "READ:\n\tPUSHA A0(S0)\n\tPUSHA A1(S0)\n\tRTS\n"
                               "LOW:\n\tPUSHI -9\n\tPOP S4\n\tRTS\n")
                            .c_str())));
    // The index is the position of the BIND line in the list, counted from 0. The name must match
    // in case as well, and -1 means not found.
    EXPECT_EQ(vm.findExtern(Str("Result")), 0);
    EXPECT_EQ(vm.findExtern(Str("RESULT")), -1);
    EXPECT_EQ(vm.findExtern(Str("Text")), 1);
    // Not assigned yet, an index outside the list, a cell past the memory.
    EXPECT_EQ(vm.externStorage(0), nullptr);
    EXPECT_EQ(vm.externStorage(7), nullptr);
    EXPECT_EQ(vm.externStorage(-1), nullptr);

    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    stepAll(vm, 100);
    ASSERT_TRUE(vm.finish());
    EzValue* result = vm.externStorage(0);
    EzValue* textCell = vm.externStorage(1);
    ASSERT_NE(result, nullptr);
    ASSERT_NE(textCell, nullptr);
    // Far names a cell that no instruction has created yet. Asking for it gives null and does not
    // grow the memory.
    EXPECT_EQ(vm.externStorage(2), nullptr);
    const size_t cells = vm.machine().memory.size();

    // A negative base plus offset gives null without touching the memory.
    ASSERT_TRUE(vm.start(vm.findLabel(Str("LOW")), nullptr));
    stepAll(vm, 100);
    ASSERT_TRUE(vm.finish());
    // S4 now holds -9, so Below resolves to 0 + -9 = -9.
    EXPECT_EQ(vm.externStorage(3), nullptr);
    EXPECT_EQ(vm.machine().memory.size(), cells);

    // The host writes in place; the next PUSHA sees it.
    result->setLong(5000000000LL);
    // Both cell pointers were taken before the LOW run and are still used here. That works because
    // the run did not change the size of the memory, as checked above.
    ASSERT_TRUE(textCell->setText("from host"));
    ASSERT_TRUE(vm.start(vm.findLabel(Str("READ")), nullptr));
    stepAll(vm, 100);
    // READ pushes only the last two values; the i:0 at the bottom was on the stack before it. The
    // cell that held the integer 1 now holds a long, so a cell's kind changes with what is
    // written.
    EXPECT_EQ(stackOf(vm.machine()), (std::vector<std::string>{"i:0", "l:5000000000", "s:from host"}));
    EXPECT_TRUE(vm.finish());
    // The caller owns the object that toVData returns, so it goes straight into a unique_ptr.
    std::unique_ptr<VData> asVariant(result->toVData());
    ASSERT_NE(asVariant, nullptr);
    EXPECT_EQ(asVariant->kind(), VData::KindLong);
    EXPECT_EQ(asVariant->toString(), Str("5000000000"));
}

TEST(EzVM, CaptureAndEchoAreSeparateSwitches) {
    TempFolder folder;
    const std::string path =
        pathIn(folder, "p.ezo", "MAIN:\n\tPUSHS \"a\"\n\tOUTS\n\tPUSHS \"\"\n\tOUTS\n\tPUSHI 2\n\tOUTI\n");
    // Each pass turns on exactly one switch, so text in the wrong field shows that the two are
    // mixed up. The empty string in the program adds nothing to either.
    for (const bool capture : {false, true}) {
        EzVM vm;
        vm.setOutputCapture(capture);
        vm.setOutputEcho(!capture);
        const RunResult r = runProgram(vm, path);
        EXPECT_EQ(r.output, capture ? "a2" : "");
        EXPECT_EQ(r.echoed, capture ? "" : "a2");
    }
}

TEST(EzVM, ExecutedCounterPassesTheInt32Range) {
    TempFolder folder;
    EzVM vm;
    ASSERT_TRUE(
        vm.assemble(Str(pathIn(folder, "p.ezo", "MAIN:\n\tPUSHI 1\n\tPUSHI 1\n\tBRA NOWHERE\n").c_str())));
    // Starts the counter at 2147483647, so the first instruction already leaves the 32-bit range.
    // Three instructions give 2147483650. The error record holds 2147483649, the count before the
    // failing BRA was added, and vic 2 is that instruction's position counted from 0.
    vm.machine().executedCounter = INT32_MAX;
    ASSERT_TRUE(vm.start(vm.findLabel(Str("MAIN")), nullptr));
    stepAll(vm, 10);
    EXPECT_EQ(vm.machine().executedCounter, 2147483650LL);
    EXPECT_EQ(vm.machine().errorCounter, 2147483649LL);
    EXPECT_FALSE(vm.finish());
    EXPECT_NE(text(vm.errorText()).find("ASM: BRA at vic 2, counter 2147483649"), std::string::npos);
}

TEST(EzVM, CopiesShareTextAndAppendsKeepOtherViews) {
    EzValue a = EzValue::ofText("abc");
    // Copies share one text until an append. b grows first, then c is copied from a and grows too,
    // so an append that wrote into the shared buffer would show up as a wrong last letter in b or
    // c.
    EzValue b = a;
    ASSERT_TRUE(b.appendText("d"));
    EzValue c = a;
    ASSERT_TRUE(c.appendText("X"));
    // The appended text is a view of a's own buffer, so the append has to cope with its source
    // moving while it grows.
    ASSERT_TRUE(a.appendText(a.text()));
    EXPECT_EQ(a.text(), "abcabc");
    EXPECT_EQ(b.text(), "abcd");
    EXPECT_EQ(c.text(), "abcX");
    EzValue d = EzValue::ofText("");
    ASSERT_TRUE(d.appendText(""));
    EXPECT_EQ(d.toString(), Str(""));
    EXPECT_FALSE(EzValue::ofInt(1).isString());
    EXPECT_EQ(EzValue::ofReal(-0.5f).toString(), Str("-0.500000"));
}

} // namespace
