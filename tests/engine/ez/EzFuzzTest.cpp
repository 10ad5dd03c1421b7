#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "EzInstructionCases.h"
#include "EzTestSupport.h"

using namespace Vantorel;
using namespace eztest;

namespace {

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
    EzVM vm;
    vm.setOutputEcho(false);
    vm.setInputSource([](std::string& line) {
        line = "12";
        return true;
    });
    if (!vm.assemble(Str(folder.write("fuzz.ezo", program).c_str()))) {
        ASSERT_FALSE(vm.errorText().isEmpty());
        return;
    }
    // Every label is an entry, and the first instruction too.
    std::vector<EzLabel> entries(vm.labels().begin(), vm.labels().end());
    entries.push_back(EzLabel{Str("start"), -1, 0});
    for (size_t i = 0; i < entries.size() && i < 4; ++i) {
        ASSERT_TRUE(vm.start(&entries[i], nullptr));
        const int64_t steps = stepAll(vm, stepBound);
        if (steps >= stepBound)
            vm.halt();
        EXPECT_EQ(vm.step(), nullptr);
        const VM& m = vm.machine();
        EXPECT_LE(static_cast<int64_t>(m.memory.size()), VM::maxCells);
        EXPECT_LE(m.stack.size(), VM::maxStackValues);
        EXPECT_LE(m.callStack.size(), VM::maxCalls);
        if (!vm.finish()) {
            EXPECT_FALSE(vm.errorText().isEmpty());
        }
        for (size_t e = 0; e < vm.externs().size(); ++e)
            vm.externStorage(static_cast<int32_t>(e));
    }
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(EzFuzz, MutatedFixturesEndCleanly) {
    TempFolder folder;
    std::mt19937 random(20261215);
    const std::string interesting = ";\"\\:()ASDL-0123456789 \t\n\r\0x";
    for (const std::string& seed : seeds()) {
        for (int round = 0; round < 24; ++round) {
            std::string mutant = seed;
            const int kind = round % 3;
            if (kind == 0) {
                mutant.resize(random() % (mutant.size() + 1));
            } else if (kind == 1) {
                const int flips = 1 + static_cast<int>(random() % 4);
                for (int f = 0; f < flips && !mutant.empty(); ++f) {
                    const size_t at = random() % mutant.size();
                    mutant[at] = (random() % 2) ? interesting[random() % interesting.size()]
                                                : static_cast<char>(random() % 256);
                }
            } else {
                std::vector<std::string> lines = linesOf(mutant);
                if (lines.size() > 1) {
                    std::swap(lines[random() % lines.size()], lines[random() % lines.size()]);
                    mutant.clear();
                    for (const std::string& line : lines)
                        mutant += line + "\n";
                }
            }
            SCOPED_TRACE(mutant);
            runHostile(folder, mutant);
            if (HasFailure())
                return;
        }
    }
}

TEST(EzFuzz, RandomInstructionSequencesEndCleanly) {
    TempFolder folder;
    std::mt19937 random(7);
    const std::vector<std::string> plain = {
        "ADDI", "ADDR", "ADDS", "SUBI", "SUBR",  "MULI", "MULR", "DIVI", "DIVR", "NEGI", "NEGR",
        "OUTS", "OUTI", "OUTR", "OUTB", "FLOAT", "FIX",  "CHA",  "ICLE", "RCLE", "ICLT", "RCLT",
        "ICGT", "RCGT", "ICGE", "RCGE", "ICEQ",  "RCEQ", "ICNE", "RCNE", "CMPS", "CMPB", "RTS"};
    const std::vector<int> numbers = {0,       1, 2, 3, 7, -1, -5, 255, 65536, 2147483647, -2147483647 - 1,
                                      16777216};
    auto number = [&]() { return std::to_string(numbers[random() % numbers.size()]); };
    auto small = [&]() { return std::to_string(random() % 12); };
    for (int program = 0; program < 400; ++program) {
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
                text += std::string(random() % 2 ? "\tPUSHD D" : "\tPOPD D") + std::to_string(random() % 3) +
                        "\n";
                break;
            case 9:
                text += std::string(random() % 2 ? "\tPUSHDP D" : "\tPOPDP D") +
                        std::to_string(random() % 3) + "\n";
                break;
            case 10:
                text += std::string(random() % 3 == 0 ? "\tBRA L"
                                    : random() % 2    ? "\tBOZ L"
                                                      : "\tBNZ L") +
                        small() + "\n";
                break;
            case 11:
                text += "\tJMP L" + small() + "\n";
                break;
            case 12:
                text += "\tBOUND " + number() + " " + number() + "\n";
                break;
            default:
                text += "\t" + plain[random() % plain.size()] + "\n";
                break;
            }
        }
        SCOPED_TRACE(text);
        runHostile(folder, text);
        if (HasFailure())
            return;
    }
}

} // namespace
