/*
 * Feeds generated assembly text to EzVM and checks that programs end under control and that three
 * ways of driving the machine agree. Programs come from the fixture cases and one larger program,
 * from mutations of these, from random instruction lists and from operand tables. runHostile runs
 * a text from several entries and checks the limits, while expectSameRuns runs it on three
 * machines and compares the snapshots that stateOf takes. Each test passes one fixed-seed
 * generator by reference through the helpers, so a draw added anywhere shifts that test's later
 * programs. Fatal assertions leave only the helper they stand in, hence the HasFailure checks in
 * the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>

#include "EzInstructionCases.h"
#include "EzTestSupport.h"

using namespace Vantorel;
using namespace eztest;

namespace {

// Cuts off programs that would loop forever, such as a BRA to its own label. The comparison test
// gives each way of running this same bound, so an endless program stops after the same number of
// instructions and its states can still be compared.
constexpr int64_t stepBound = 20000;

// Loops, calls, strings and externs, shaped as the compiler writes them.
const char* const richProgram =
    "EXTERN:\t\t\t\t; line 1\n"
    "\tBIND \t\tA0(S0)\t\t\t\"Result\"\t\t\t;bind line 2\n"
    "\ninc:\n\tPOP  \t\tS1\n\tPOPA\t\tA0(S1)\t\t\t; * integer x line 2\n"
    "\tPUSHA\t\tA0(S1)\t\t\t;integer x line 3\n\tPUSHI\t\t1\t\t\t;integer constant line 3\n"
    "\tADDI \t\t\t;line 3\n\tPOPD\t\t\tD0\n\tRTS\n"
    "\nMAIN:\n\tPUSH\t\tS0\n\tPUSHI\t\t0\t\t\t;integer constant line 6\n\tPOPA\t\tA0(S0)\t\t\t;integer s "
    "line 6\n"
    "\tPUSHS\t\t\"a;b\"\t\t\t;string constant line 6\n\tPOPA\t\tA2(S0)\t\t\t;string t line 6\n"
    "\tPUSHI\t\t1\t\t\t;integer constant line 7\n\tPOPA\t\tA1(S0)\t\t\t;integer i line 7\n"
    "L1:\n\tPUSHA\t\tA1(S0)\t\t\t;integer i line 7\n\tPUSHI\t\t40\t\t\t;integer constant line 7\n"
    "\tICLE \t\t\t;line 7\n\tBOZ  \t\tL3\t\t\t;branch line 7\n\tBRA  \t\tL4\t\t\t;branch line 7\n"
    "L2:\n\tPUSHA\t\tA1(S0)\t\t\t;integer i line 7\n\tPUSHI\t\t1\t\t\t;integer constant line 7\n"
    "\tADDI \t\t\t;line 7\n\tPOPA\t\tA1(S0)\t\t\t;integer i line 7\n\tBRA  \t\tL1\t\t\t;branch line 7\n"
    "L4:\n\tPUSH\t\tS0\n\tPUSHA\t\tA0(S0)\t\t\t;integer s line 8\n\tPUSH\t\tS0\n"
    "\tPUSHI\t\t3\t\t\t;integer constant line 8\n\tADDI \t\t\t;line 8\n\tJMP \t\tinc\n\tPOP  \t\tS0\n"
    "\tPUSHD\t\tD0\n\tPOPA\t\tA0(S0)\t\t\t;integer s line 8\n"
    "\tPUSHA\t\tA2(S0)\t\t\t;string t line 9\n\tPUSHA\t\tA1(S0)\t\t\t;integer i line 9\n\tCHA  \t\t\t;line "
    "9\n"
    "\tADDS\t\t\t;line 9\n\tPOPA\t\tA2(S0)\t\t\t;string t line 9\n"
    "\tPUSHAA\t\tA3(S0)\n\tPUSHA\t\tA1(S0)\t\t\t;integer i line 10\n"
    "\tBOUND\t\t0\t40;Check Array Index Against Bounds for a near line 10\n\tADDI \t\t\t;line 10\n"
    "\tPOPD\t\t\tD1\n\tPUSHR\t\t2.500000\t\t\t;real constant line 10\n\tPOPDP\t\tD1\n"
    "\tBRA  \t\tL2\t\t\t;branch line 11\n"
    "L3:\n\tPUSHA\t\tA0(S0)\t\t\t;integer s line 12\n\tOUTI \t\t\t;line 12\n"
    "\tPUSHA\t\tA2(S0)\t\t\t;string t line 13\n\tOUTS \t\t\t;line 13\n"
    "\tINP  \t\tA4(S0)\t\t\t;integer n line 14\n\tPUSHA\t\tA4(S0)\n\tPUSHR 1.5\n\tFLOAT\n\tRCLT\n\tFIX\n"
    "\tOUTB\nL0:\n";

// Takes only the program text of a case: the expected stack and output no longer apply once the
// text is mutated.
std::vector<std::string> seeds() {
    std::vector<std::string> programs;
    for (const InstructionCase& c : instructionCases())
        programs.push_back(c.program);
    programs.push_back(richProgram);
    return programs;
}

// Runs any text as a program: an assembly error, a runtime error or a finished (or halted)
// run, with the machine inside its caps. ASan and UBSan report everything else.
void runHostile(const TempFolder& folder, const std::string& program) {
    // The machine is new for each text but shared by its entries, so start must also work after a
    // run that failed or was halted.
    EzVM vm;
    vm.setOutputEcho(false);
    // Answers each INP at once with the same line, so a run neither waits for typing nor depends
    // on it.
    vm.setInputSource([](std::string& line) {
        line = "12";
        return true;
    });
    // Text that does not assemble is an accepted outcome as long as the machine gives a reason;
    // there is nothing to run then.
    if (!vm.assemble(Str(folder.write("fuzz.ezo", program).c_str()))) {
        ASSERT_FALSE(vm.errorText().isEmpty());
        return;
    }
    // Every label is an entry, and the first instruction too.
    std::vector<EzLabel> entries(vm.labels().begin(), vm.labels().end());
    // Keeps the list from being empty when the text has no labels. It stands last and the loop
    // takes four entries at most, so it runs when there are fewer than four labels.
    entries.push_back(EzLabel{Str("start"), -1, 0});
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        ASSERT_TRUE(vm.start(&entries[i], nullptr));
        const int64_t steps = stepAll(vm, stepBound);
        // Reaching the bound means the program may still be going, so it is halted; otherwise the
        // step check below would execute another instruction.
        if (steps >= stepBound)
            vm.halt();
        EXPECT_EQ(vm.step(), nullptr);
        const VM& m = vm.machine();
        EXPECT_LE(static_cast<int64_t>(m.memory.size()), VM::maxCells);
        EXPECT_LE(m.stack.size(), VM::maxStackValues);
        EXPECT_LE(m.callStack.size(), VM::maxCalls);
        // A run may end in failure, but not silently: finish returning false has to come with an
        // error text.
        if (!vm.finish()) {
            EXPECT_FALSE(vm.errorText().isEmpty());
        }
        // The results are dropped on purpose. The calls make the machine touch the storage of each
        // extern after an arbitrary run, where the sanitizers can see a bad access.
        for (size_t e = 0; e < vm.externs().size(); ++e)
            vm.externStorage(static_cast<int32_t>(e));
    }
}

// Line feeds are dropped and a final one adds no empty line: "a\n\nb\n" gives "a", "" and "b".
// Empty text gives no lines at all.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A truncation, byte flips or a line swap of a seed, by round.
std::string mutated(const std::string& seed, int round, std::mt19937& random) {
    const std::string interesting = ";\"\\:()ASDL-0123456789 \t\n\r\0x";
    std::string mutant = seed;
    const int kind = round % 3;
    if (kind == 0) {
        // The + 1 lets the length run from 0 to the full size, so both an empty text and the
        // unchanged seed can come out. It also avoids a remainder by zero for an empty seed.
        mutant.resize(random() % (mutant.size() + 1));
    } else if (kind == 1) {
        const int flips = 1 + static_cast<int>(random() % 4);
        // The emptiness test protects the remainder below from a zero divisor. Positions may
        // repeat, so four flips change at most four bytes.
        for (int f = 0; f < flips && !mutant.empty(); ++f) {
            const size_t at = random() % mutant.size();
            mutant[at] = (random() % 2) ? interesting[random() % interesting.size()]
                                        : static_cast<char>(random() % 256);
        }
    } else {
        std::vector<std::string> lines = linesOf(mutant);
        if (lines.size() > 1) {
            // Both indexes may be equal, which swaps nothing. The two draws may be evaluated in
            // either order, but a swap is symmetric, so the mutant is the same. Rejoining ends the
            // last line with a line feed even if the seed had none.
            std::swap(lines[random() % lines.size()], lines[random() % lines.size()]);
            mutant.clear();
            for (const std::string& line : lines)
                mutant += line + "\n";
        }
    }
    return mutant;
}

TEST(EzFuzz, MutatedFixturesEndCleanly) {
    TempFolder folder;
    std::mt19937 random(20261215);
    for (const std::string& seed : seeds()) {
        // The round picks the kind of mutation, so 24 rounds give each seed eight truncations,
        // eight sets of byte flips and eight line swaps.
        for (int round = 0; round < 24; ++round) {
            const std::string mutant = mutated(seed, round, random);
            SCOPED_TRACE(mutant);
            runHostile(folder, mutant);
            if (HasFailure())
                return;
        }
    }
}

// A program of random instructions and labels, with operands near the edges.
std::string randomProgram(std::mt19937& random) {
    // Instructions written without an operand. They share the single default case, so they appear
    // in about one line of 14.
    const std::vector<std::string> plain = {
        "ADDI", "ADDR", "ADDS", "SUBI", "SUBR",  "MULI", "MULR", "DIVI", "DIVR", "NEGI", "NEGR",
        "OUTS", "OUTI", "OUTR", "OUTB", "FLOAT", "FIX",  "CHA",  "ICLE", "RCLE", "ICLT", "RCLT",
        "ICGT", "RCGT", "ICGE", "RCGE", "ICEQ",  "RCEQ", "ICNE", "RCNE", "CMPS", "CMPB", "RTS"};
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so
    // negating that literal would give a wider type that the braces reject.
    const std::vector<int> numbers = {0,       1, 2, 3, 7, -1, -5, 255, 65536, 2147483647, -2147483647 - 1,
                                      16777216};
    auto number = [&]() { return std::to_string(numbers[random() % numbers.size()]); };
    // Labels and branch targets both draw from 0 to 11, so branches often meet a label of the
    // program, while some targets stay undefined and some labels appear twice.
    auto small = [&]() { return std::to_string(random() % 12); };
    std::string text = "MAIN:\n";
    const int length = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
        switch (random() % 14) {
        case 0:
            text += "L" + small() + ":\n";
            break;
        case 1:
            text += "\tPUSHI " + number() + "\n";
            break;
        case 2:
            // The suffix turns an integer text into a real one: -5 becomes -5.5 and 0 becomes 0.5.
            text += "\tPUSHR " + number() + ".5\n";
            break;
        case 3:
            text += "\tPUSHS \"s" + small() + "\"\n";
            break;
        case 4:
            text += "\tPUSHA A" + small() + "(S" + std::to_string(random() % 3) + ")\t;integer v line " +
                    small() + "\n";
            break;
        case 5:
            text += "\tPOPA A" + small() + "(S" + std::to_string(random() % 3) + ")\t;integer v line 1\n";
            break;
        case 6:
            text += "\tPUSH S" + std::to_string(random() % 3) + "\n";
            break;
        case 7:
            text += "\tPOP S" + std::to_string(random() % 3) + "\n";
            break;
        case 8:
            text +=
                std::string(random() % 2 ? "\tPUSHD D" : "\tPOPD D") + std::to_string(random() % 3) + "\n";
            break;
        case 9:
            text +=
                std::string(random() % 2 ? "\tPUSHDP D" : "\tPOPDP D") + std::to_string(random() % 3) + "\n";
            break;
        case 10:
            // BRA takes one third of the draws and the other two thirds are halved, so the three
            // branches are equally likely.
            text += std::string(random() % 3 == 0 ? "\tBRA L"
                                : random() % 2    ? "\tBOZ L"
                                                  : "\tBNZ L") +
                    small() + "\n";
            break;
        case 11:
            text += "\tJMP L" + small() + "\n";
            break;
        case 12:
            // The bounds are drawn independently, so the lower one can exceed the upper one.
            text += "\tBOUND " + number() + " " + number() + "\n";
            break;
        default:
            text += "\t" + plain[random() % plain.size()] + "\n";
            break;
        }
    }
    return text;
}

TEST(EzFuzz, RandomInstructionSequencesEndCleanly) {
    TempFolder folder;
    std::mt19937 random(7);
    for (int program = 0; program < 400; ++program) {
        const std::string text = randomProgram(random);
        SCOPED_TRACE(text);
        runHostile(folder, text);
        if (HasFailure())
            return;
    }
}

// Everything a run leaves in the machine, for comparing ways of driving it.
struct MachineState {
    int32_t instructionCounter = 0;
    int64_t executedCounter = 0;
    int32_t errorPosition = 0;
    int64_t errorCounter = 0;
    std::string errorText;
    int32_t errorLine = 0;
    std::string output;
    // Value stack, memory cells and data registers in one list, as text.
    std::vector<std::string> values;
    std::vector<int32_t> scopesAndCalls;
    // Compares member by member, so a new field takes part in the comparison as soon as stateOf
    // fills it.
    bool operator==(const MachineState&) const = default;
};

// The kind goes in front because the integer 3 and the string "3" have the same text. Comparing
// text also lets two NaN results match, which a comparison of the floats would refuse.
std::string describe(const VM& m, const EzValue& v) {
    return std::to_string(static_cast<int>(v.kind())) + ":" + text(v.toString()) + "#" + text(m.nameOf(v));
}

MachineState stateOf(const VM& m) {
    MachineState s;
    s.instructionCounter = m.instructionCounter;
    s.executedCounter = m.executedCounter;
    s.errorPosition = m.errorPosition;
    s.errorCounter = m.errorCounter;
    s.errorText = text(m.errorText);
    s.errorLine = m.errorLine;
    s.output = m.outputText;
    s.values = stackOf(m);
    // The prefixes mark where a value lives, so one found in a register instead of a memory cell
    // counts as a difference.
    for (const EzValue& v : m.memory)
        s.values.push_back("cell " + describe(m, v));
    for (const EzValue& v : m.dataRegisters)
        s.values.push_back("register " + describe(m, v));
    s.scopesAndCalls.assign(std::begin(m.scopeBases), std::end(m.scopeBases));
    s.scopesAndCalls.insert(s.scopesAndCalls.end(), m.callStack.begin(), m.callStack.end());
    return s;
}

// GoogleTest finds this by its name and signature and uses it in failure messages. Scope bases and
// the call stack are not printed, so two states that differ only there look alike in the message.
void PrintTo(const MachineState& s, std::ostream* os) {
    *os << "counter " << s.instructionCounter << ", executed " << s.executedCounter << ", error at "
        << s.errorPosition << " (" << s.errorCounter << ") line " << s.errorLine << " \"" << s.errorText
        << "\", output \"" << s.output << "\", values";
    for (const std::string& v : s.values)
        *os << " " << v;
}

// The step as the instruction set defines it: the instruction's own execute, then 1 more on
// the instruction counter and on the executed counter.
void stepByExecute(EzVM& vm, int64_t maxSteps) {
    VM& m = vm.machine();
    // The unsigned cast turns a negative counter into a huge one, -1 into 4294967295, so leaving
    // the code at either end stops the loop.
    for (int64_t n = 0; n < maxSteps && static_cast<uint32_t>(m.instructionCounter) < vm.code().size(); ++n) {
        vm.code()[static_cast<size_t>(m.instructionCounter)]->execute(m);
        // The 1 is added after a jump too, so an instruction that continues at 5 must leave the
        // counter at 4. Unsigned arithmetic avoids the undefined signed overflow at 2147483647.
        m.instructionCounter = static_cast<int32_t>(static_cast<uint32_t>(m.instructionCounter) + 1u);
        ++m.executedCounter;
    }
}

// Leaves and re-enters the dispatch loop at random points. With 19000 of 20000 steps done and a
// draw of 2500, the chunk is cut to 1000, so the total stays within maxSteps.
void runInChunks(EzVM& vm, int64_t maxSteps, std::mt19937& random) {
    for (int64_t done = 0; done < maxSteps;) {
        const int64_t chunk = std::min<int64_t>(1 + static_cast<int64_t>(random() % 3000), maxSteps - done);
        const int64_t ran = vm.run(chunk);
        ASSERT_LE(ran, chunk);
        done += ran;
        // Fewer steps than requested means that the program has ended.
        if (ran < chunk)
            return;
    }
}

// The dispatch loop's common paths and its chunks must leave exactly what the instructions'
// own execute leaves, step by step, however the program ends.
void expectSameRuns(const TempFolder& folder, const std::string& program, std::mt19937& random) {
    const std::string path = folder.write("same.ezo", program);
    EzVM reference;
    EzVM stepped;
    EzVM chunked;
    for (EzVM* vm : {&reference, &stepped, &chunked}) {
        vm->setOutputEcho(false);
        vm->setInputSource([](std::string& line) {
            line = "12";
            return true;
        });
        // A text that does not assemble has no run to compare, so it is skipped.
        if (!vm->assemble(Str(path.c_str())))
            return;
    }
    std::vector<EzLabel> entries(reference.labels().begin(), reference.labels().end());
    entries.push_back(EzLabel{Str("start"), -1, 0});
    for (size_t i = 0; i < entries.size() && i < 3; ++i) {
        for (EzVM* vm : {&reference, &stepped, &chunked})
            ASSERT_TRUE(vm->start(&entries[i], nullptr));
        stepByExecute(reference, stepBound);
        stepAll(stepped, stepBound);
        runInChunks(chunked, stepBound, random);
        // The states are read before finish is called, so whatever finish changes stays out of the
        // comparison.
        const MachineState expected = stateOf(reference.machine());
        EXPECT_EQ(stateOf(stepped.machine()), expected) << "entry " << i;
        EXPECT_EQ(stateOf(chunked.machine()), expected) << "entry " << i;
        for (EzVM* vm : {&reference, &stepped, &chunked})
            vm->finish();
    }
}

// Every one- and two-operand instruction on every pair of operand kinds, equal values among
// them, then a label to branch to.
std::vector<std::string> operandPrograms() {
    // The strings make the type errors appear, and "3" beside the integer 3 gives CMPS equal texts
    // of different kinds. No operand is zero; division by zero comes from the fixture programs.
    const std::vector<std::string> operands = {"PUSHI 3",    "PUSHI -2",    "PUSHB 1",    "PUSHR 2.5",
                                               "PUSHR -2.5", "PUSHS \"x\"", "PUSHS \"3\""};
    const std::vector<std::string> binary = {"ADDI", "SUBI", "MULI", "DIVI", "ADDR", "SUBR", "MULR", "DIVR",
                                             "ADDS", "CMPS", "CMPB", "ICEQ", "ICNE", "ICLT", "ICLE", "ICGT",
                                             "ICGE", "RCEQ", "RCNE", "RCLT", "RCLE", "RCGT", "RCGE"};
    const std::vector<std::string> unary = {"NEGI",    "NEGR",   "FLOAT",  "FIX",       "CHA",
                                            "BOZ L1",  "BNZ L1", "BRA L1", "BOUND 0 3", "POP S1",
                                            "POPD D1", "OUTI",   "OUTB",   "RTS"};
    // Seven operands with 14 unary instructions give 98 programs, and 49 pairs with 23 binary ones
    // give 1127. After a unary instruction, PUSHI 9 shows whether the run went on: RTS with an
    // empty call stack ends before it.
    std::vector<std::string> programs;
    for (const std::string& a : operands) {
        for (const std::string& op : unary)
            programs.push_back("MAIN:\n\t" + a + "\n\t" + op + "\nL1:\n\tPUSHI 9\n");
        for (const std::string& b : operands) {
            for (const std::string& op : binary)
                programs.push_back("MAIN:\n\t" + a + "\n\t" + b + "\n\t" + op + "\n");
        }
    }
    return programs;
}

TEST(EzFuzz, DispatchLoopRunsAsTheInstructionsExecute) {
    TempFolder folder;
    std::mt19937 random(32);
    std::vector<std::string> programs = operandPrograms();
    for (const std::string& seed : seeds()) {
        programs.push_back(seed);
        for (int round = 0; round < 6; ++round)
            programs.push_back(mutated(seed, round, random));
    }
    for (int i = 0; i < 200; ++i)
        programs.push_back(randomProgram(random));
    // All programs are collected before the first run because expectSameRuns draws its chunk
    // lengths from the same generator. Mixing the two would make the programs depend on how long
    // earlier ones ran.
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        expectSameRuns(folder, program, random);
        if (HasFailure())
            return;
    }
}

} // namespace
