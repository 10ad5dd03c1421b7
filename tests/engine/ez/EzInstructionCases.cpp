/*
 * Holds a table of small assembly programs, each paired with what running it must leave behind:
 * printed output, value stack, success or failure, error text and error line. It runs nothing
 * itself; callers go through the rows and do the checking, and the fuzz tests take just the
 * program texts as seeds. The rows pin down results as well as the border between input that stops
 * a run with an error and input that the machine passes over. A helper puts the entry label in
 * front of each body, so the rows hold only the instructions under test.
 */
#include "EzInstructionCases.h"

namespace eztest {

namespace {

// Turns a row's body into a complete program. The body is appended unchanged, so it has to bring
// its own tabs, line feeds and further labels: "\tPUSHI 3\n" becomes "MAIN:\n\tPUSHI 3\n". Bodies
// with subroutines put them after the main part, as JmpAndRts does with F.
std::string program(const std::string& body)
{
    // The label takes no instruction index, so the first instruction of the body is number 0. That
    // is why DivIByZero, with two pushes before its DIVI, expects "vic 2, counter 2" in the error
    // text. Adding an instruction ahead of a failing one means raising these numbers in the
    // expected text too.
    return "MAIN:\n" + body;
}

} // namespace

const std::vector<InstructionCase>& instructionCases()
{
    // Integer rows rest on 32-bit wrapping: 65536 * 65536 is 2 to the power 32, which leaves 0,
    // and 2147483647 + 1 gives -2147483648. FIX clamps instead, so 1e20 becomes 2147483647, and
    // nan becomes 0. ADDI keeps a real left operand real, 1.5 + 2 giving 3.5, while DIVI truncates
    // first, 7.9 / 2 giving 7 / 2 = 3. Zero divided by zero is 0 for both divisions, but 7 / 0 is
    // an error for DIVI and 1 / 0 is inf for DIVR. Numbered labels match by value, so L5 finds
    // L05.
    static const std::vector<InstructionCase> cases = {
        // Pushes.
        {"PushI", program("\tPUSHI\t\t5\t\t\t;integer constant line 1\n"), "", {"i:0", "i:5"}, true, "", -1},
        {"PushBSeven", program("\tPUSHB\t\t7\n\tPUSHB\t\t0\n"), "", {"i:0", "i:1", "i:0"}, true, "", -1},
        {"PushR", program("\tPUSHR\t\t1.500000\t\t\t;real constant line 1\n"), "", {"i:0", "r:1.500000"}, true, "", -1},
        {"PushSWithSemicolonAndLineFeed", program("\tPUSHS\t\t\"a;b\"\t;string constant line 1\n\tPUSHS\t\"x\\ny\"\n"), "",
         {"i:0", "s:a;b", "s:x\ny"}, true, "", -1},
        {"PushScopeBase", program("\tPUSHI 3\n\tPOP S2\n\tPUSH S2\n\tPUSHAA A2(S2)\n"), "", {"i:0", "i:3", "i:5"}, true, "",
         -1},
        {"PopAThenPushA", program("\tPUSHI 9\n\tPOPA A1(S0)\t;integer x line 3\n\tPUSHA A1(S0)\n"), "", {"i:0", "i:9"},
         true, "", -1},
        {"PushAUninitialised", program("\tPUSHA\t\tA4(S0)\t\t\t;integer x line 7\n"), "", {"i:0"}, false,
         "Runtime error : uninitialized address in memory integer x line 7\nPUSHA A4(S0) at vic 0, counter 0\n", 7},
        {"PopAPastMemoryThenPushA",
         program("\tPUSHI 1\n\tPOPA A10(S0)\n\tPUSHA A10(S0)\n\tPUSHA A5(S0)\t;integer y line 4\n"), "", {"i:0", "i:1"},
         false, "Runtime error : uninitialized address in memory integer y line 4\nPUSHA A5(S0) at vic 3, counter 3\n",
         4},
        {"PushDCopiesRegister", program("\tPUSHI 4\n\tPOPD D3\n\tPUSHD D3\n\tPUSHD D3\n"), "", {"i:0", "i:4", "i:4"},
         true, "", -1},
        {"PushDEmptyRegister", program("\tPUSHD D2\t;int line 9\n"), "", {"i:0"}, false,
         "int line 9\ndata register D2 is empty\nASM: PUSHD at vic 0, counter 0", 9},
        {"PopDPThenPushDP", program("\tPUSHI 7\n\tPOPD D1\n\tPUSHS \"v\"\n\tPOPDP D1\n\tPUSHDP D1\n\tPUSHA A7(S0)\n"), "",
         {"i:0", "s:v", "s:v"}, true, "", -1},
        {"PushDPUninitialised", program("\tPUSHI 7\n\tPOPD D1\n\tPUSHDP D1\t;x line 4\n"), "", {"i:0"}, false,
         "x line 4\nUninitializd variable (target address 7)\nASM: PUSHDP D1 at vic 2, counter 2", 4},
        {"PushDPVoidRegisterGoesOn", program("\tPUSHDP D5\n\tPUSHI 1\n"), "", {"i:0", "i:1"}, true, "", -1},
        {"PushDPNonIntegerGoesOn", program("\tPUSHS \"a\"\n\tPOPD D5\n\tPUSHDP D5\n"), "", {"i:0"}, true, "", -1},
        {"PopDPVoidRegisterDiscards", program("\tPUSHI 3\n\tPOPDP D6\n"), "", {"i:0"}, true, "", -1},
        {"PopOnEmptyStackGoesOn", program("\tPOP S0\n\tPOP S1\n\tPUSH S1\n"), "", {"i:0"}, true, "", -1},
        // Integer arithmetic wraps; reals under it are truncated.
        {"AddIIntegers", program("\tPUSHI 2\n\tPUSHI 3\n\tADDI \n"), "", {"i:0", "i:5"}, true, "", -1},
        {"AddIWraps", program("\tPUSHI 2147483647\n\tPUSHI 1\n\tADDI\n"), "", {"i:0", "i:-2147483648"}, true, "", -1},
        {"AddIRealLeft", program("\tPUSHR 1.5\n\tPUSHI 2\n\tADDI\n"), "", {"i:0", "r:3.500000"}, true, "", -1},
        {"AddIStringLeft", program("\tPUSHS \"n\"\n\tPUSHI 4\n\tADDI\n"), "", {"i:0", "s:n4"}, true, "", -1},
        {"AddIStringRight", program("\tPUSHI 1\n\tPUSHS \"x\"\n\tADDI\t;line 3\n"), "", {"i:0", "i:1", "s:x"}, false,
         "line 3\nADDI expects a number, found a string\nASM: ADDI at vic 2, counter 2", 3},
        {"AddRIntegerCountsAsFloat", program("\tPUSHR 1.5\n\tPUSHI 2\n\tADDR\n"), "", {"i:0", "r:3.500000"}, true, "",
         -1},
        {"AddRString", program("\tPUSHS \"a\"\n\tPUSHR 2\n\tADDR\n"), "", {"i:0", "s:a", "r:2.000000"}, false,
         "~ADDR expects a number, found a string\nASM: ADDR", -1},
        {"AddSStrings", program("\tPUSHS \"ab\"\n\tPUSHS \"cd\"\n\tADDS\n"), "", {"i:0", "s:abcd"}, true, "", -1},
        {"AddSNumberTexts", program("\tPUSHI 1\n\tPUSHS \"x\"\n\tADDS\n\tPUSHR 2.5\n\tADDS\n"), "",
         {"i:0", "s:1x2.500000"}, true, "", -1},
        {"SubIWraps", program("\tPUSHI 7\n\tPUSHI 10\n\tSUBI\n\tPUSHI -2147483648\n\tPUSHI 1\n\tSUBI\n"), "",
         {"i:0", "i:-3", "i:2147483647"}, true, "", -1},
        {"SubR", program("\tPUSHR 1\n\tPUSHR 2.5\n\tSUBR\n"), "", {"i:0", "r:-1.500000"}, true, "", -1},
        {"MulIWraps", program("\tPUSHI 65536\n\tPUSHI 65536\n\tMULI\n\tPUSHI 6\n\tPUSHI -7\n\tMULI\n"), "",
         {"i:0", "i:0", "i:-42"}, true, "", -1},
        {"MulR", program("\tPUSHR 1.5\n\tPUSHR 4\n\tMULR\n"), "", {"i:0", "r:6.000000"}, true, "", -1},
        {"DivIZeroByZero", program("\tPUSHI 0\n\tPUSHI 0\n\tDIVI\n"), "", {"i:0", "i:0"}, true, "", -1},
        {"DivITruncatesTowardZero", program("\tPUSHI 7\n\tPUSHI 2\n\tDIVI\n\tPUSHI -7\n\tPUSHI 2\n\tDIVI\n"), "",
         {"i:0", "i:3", "i:-3"}, true, "", -1},
        {"DivIMinByMinusOneWraps", program("\tPUSHI -2147483648\n\tPUSHI -1\n\tDIVI\n"), "", {"i:0", "i:-2147483648"},
         true, "", -1},
        {"DivIRealTruncated", program("\tPUSHR 7.9\n\tPUSHI 2\n\tDIVI\n"), "", {"i:0", "i:3"}, true, "", -1},
        {"DivIByZero", program("\tPUSHI 7\n\tPUSHI 0\n\tDIVI\t\t\t;line 4\n"), "", {"i:0", "i:7", "i:0"}, false,
         "line 4\ninteger division by zero\nASM: DIVI at vic 2, counter 2", 4},
        {"DivRZeroByZero", program("\tPUSHR 0.0\n\tPUSHR 0.0\n\tDIVR\n"), "", {"i:0", "r:0.000000"}, true, "", -1},
        {"DivRByZero", program("\tPUSHR 1\n\tPUSHR 0\n\tDIVR\n\tPUSHR 7\n\tPUSHI 2\n\tDIVR\n"), "",
         {"i:0", "r:inf", "r:3.500000"}, true, "", -1},
        {"NegI", program("\tPUSHI 5\n\tNEGI\n\tPUSHI -2147483648\n\tNEGI\n"), "", {"i:0", "i:-5", "i:-2147483648"}, true,
         "", -1},
        {"NegR", program("\tPUSHR 2.5\n\tNEGR\n\tPUSHI 3\n\tNEGR\n"), "", {"i:0", "r:-2.500000", "r:-3.000000"}, true,
         "", -1},
        // Comparisons.
        {"CmpBIsICeq", program("\tPUSHI 3\n\tPUSHI 3\n\tCMPB\n"), "", {"i:0", "i:1"}, true, "", -1},
        {"CmpS", program("\tPUSHS \"a\"\n\tPUSHS \"a\"\n\tCMPS\n\tPUSHS \"a\"\n\tPUSHS \"b\"\n\tCMPS\n\tPUSHI 12\n\tPUSHS "
                         "\"12\"\n\tCMPS\n"),
         "", {"i:0", "i:1", "i:0", "i:1"}, true, "", -1},
        {"IntegerComparisons",
         program("\tPUSHI 1\n\tPUSHI 2\n\tICLT\n\tPUSHI 2\n\tPUSHI 2\n\tICLE\n\tPUSHI 1\n\tPUSHI 2\n\tICGT\n\tPUSHI "
                 "2\n\tPUSHI 2\n\tICGE\n\tPUSHI 1\n\tPUSHI 2\n\tICEQ\n\tPUSHI 1\n\tPUSHI 2\n\tICNE\n"),
         "", {"i:0", "i:1", "i:1", "i:0", "i:1", "i:0", "i:1"}, true, "", -1},
        {"RealComparisons",
         program("\tPUSHR 1\n\tPUSHR 2\n\tRCLT\n\tPUSHR 2\n\tPUSHI 2\n\tRCLE\n\tPUSHR 1\n\tPUSHR 2\n\tRCGT\n\tPUSHR "
                 "2\n\tPUSHR 2\n\tRCGE\n\tPUSHR 1\n\tPUSHR 1\n\tRCEQ\n\tPUSHR 1\n\tPUSHR 2\n\tRCNE\n"),
         "", {"i:0", "i:1", "i:1", "i:0", "i:1", "i:1", "i:1"}, true, "", -1},
        {"RealComparisonsWithNaN", program("\tPUSHR nan\n\tPUSHR 1\n\tRCEQ\n\tPUSHR nan\n\tPUSHR nan\n\tRCNE\n"), "",
         {"i:0", "i:0", "i:1"}, true, "", -1},
        {"IntegerComparisonOfString", program("\tPUSHS \"a\"\n\tPUSHI 1\n\tICLT\t;line 2\n"), "", {"i:0", "s:a", "i:1"},
         false, "line 2\nICLT expects a number, found a string\nASM: ICLT at vic 2, counter 2", 2},
        // Conversions.
        {"FloatOfIntRealString", program("\tPUSHI 3\n\tFLOAT\n\tPUSHR 1.5\n\tFLOAT\n\tPUSHS \"x\"\n\tFLOAT\n"), "",
         {"i:0", "r:3.000000", "r:1.500000", "r:0.000000"}, true, "", -1},
        {"FixTruncatesAndSaturates",
         program("\tPUSHR -2.7\n\tFIX\n\tPUSHR nan\n\tFIX\n\tPUSHR 1e20\n\tFIX\n\tPUSHR -1e20\n\tFIX\n\tPUSHS "
                 "\"9\"\n\tFIX\n\tPUSHI 4\n\tFIX\n"),
         "", {"i:0", "i:-2", "i:0", "i:2147483647", "i:-2147483648", "i:0", "i:4"}, true, "", -1},
        {"Cha", program("\tPUSHI 12\n\tCHA\n\tPUSHR 1.5\n\tCHA\n\tPUSHS \"s\"\n\tCHA\n"), "",
         {"i:0", "s:12", "s:1.500000", "s:s"}, true, "", -1},
        // Output.
        {"OutI", program("\tPUSHI 42\n\tOUTI\n\tPUSHR 1.5\n\tOUTI\n\tPUSHS \"s\"\n\tOUTI\n"),
         "42<<<WARNING SAFE TYPE CASTING in EzOUTI from float>>>1.500000<<<WARNING SAFE TYPE CASTING in EzOUTI from "
         "string>>>s",
         {"i:0"}, true, "", -1},
        {"OutR", program("\tPUSHR 1.5\n\tOUTR\n\tPUSHI 2\n\tOUTR\n\tPUSHS \"s\"\n\tOUTR\n"),
         "1.500000<<<WARNING SAFE TYPE CASTING in EzOUTR from integer>>>2<<<WARNING SAFE TYPE CASTING in EzOUTR from "
         "string>>>s",
         {"i:0"}, true, "", -1},
        {"OutBOfOneMinusFiveZero", program("\tPUSHI 1\n\tOUTB\n\tPUSHI -5\n\tOUTB\n\tPUSHI 0\n\tOUTB\n"), "truetruefalse",
         {"i:0"}, true, "", -1},
        {"OutBOfRealAndString", program("\tPUSHR 0.5\n\tOUTB\n\tPUSHS \"s\"\n\tOUTB\n"),
         "<<<WARNING SAFE TYPE CASTING in EzOUTB from float>>>0.500000<<<WARNING SAFE TYPE CASTING in EzOUTB from "
         "string>>>s",
         {"i:0"}, true, "", -1},
        {"OutS", program("\tPUSHS \"hi\"\n\tOUTS\n\tPUSHS \"\"\n\tOUTS\n\tPUSHI 3\n\tOUTS\n\tPUSHR 0.25\n\tOUTS\n"),
         "hi<<<WARNING SAFE TYPE CASTING in EzOUTS>>>3<<<WARNING SAFE TYPE CASTING in EzOUTS>>>0.250000", {"i:0"}, true,
         "", -1},
        {"OutOfEmptyStack", program("\tPOP S0\n\tOUTI\t;line 2\n"), "", {}, false,
         "line 2\nOUTI: value stack underflow (needs 1, holds 0)\nASM: OUTI at vic 1, counter 1", 2},
        // Input: without a source INP reads an empty line, which is 0.
        {"InpWithoutSource", program("\tINP A0(S0)\n\tPUSHA A0(S0)\n"), "", {"i:0", "i:0"}, true, "", -1},
        // Control.
        {"BoundInRangeKeepsTop", program("\tPUSHI 3\n\tBOUND 1\t3;Check Array Index Against Bounds for a near line 5\n"),
         "", {"i:0", "i:3"}, true, "", -1},
        {"BoundOutOfRange", program("\tPUSHI 4\n\tBOUND\t\t1\t3;Check Array Index Against Bounds for a near line 5\n"), "",
         {"i:0", "i:4"}, false,
         "Check Array Index Against Bounds for a near line 5\nArray index value (address 4) is not within the bounds "
         "[address 1:3]\nASM: BOUND 1 3 at vic 1, counter 1",
         5},
        {"BraToL5WrittenL05", program("\tBRA\t\tL5\t\t\t;branch line 1\n\tOUTS\nL05:\n\tPUSHI 1\n"), "", {"i:0", "i:1"},
         true, "", -1},
        {"BraToL05WrittenL5", program("\tBRA L05\n\tOUTS\nL5:\n\tPUSHI 2\n"), "", {"i:0", "i:2"}, true, "", -1},
        {"BraByName", program("\tBRA DONE\n\tOUTS\nDONE:\n\tPUSHI 3\n"), "", {"i:0", "i:3"}, true, "", -1},
        {"BraUnresolved", program("\tBRA\t\tL9\t\t\t;branch line 4\n"), "", {"i:0"}, false,
         "branch line 4\nBRA failed unresolved codeIndex for label L9\nASM: BRA at vic 0, counter 0", 4},
        {"BozTakenOnZero", program("\tPUSHI 0\n\tBOZ L1\n\tPUSHI 7\nL1:\n\tPUSHI 8\n"), "", {"i:0", "i:8"}, true, "", -1},
        {"BozNotTaken", program("\tPUSHI 1\n\tBOZ L1\n\tPUSHI 7\nL1:\n\tPUSHI 8\n"), "", {"i:0", "i:7", "i:8"}, true, "",
         -1},
        {"FalseBnzRunsOnWithoutTarget", program("\tPUSHI 0\n\tBNZ L42\n\tPUSHI 5\n"), "", {"i:0", "i:5"}, true, "", -1},
        {"BnzTakenUnresolved", program("\tPUSHI 2\n\tBNZ L42\t;branch line 6\n"), "", {"i:0"}, false,
         "branch line 6\nBNZ failed unresolved codeIndex for label L42\nASM: BNZ at vic 1, counter 1", 6},
        {"BozOfString", program("\tPUSHS \"0\"\n\tBOZ L1\nL1:\n"), "", {"i:0", "s:0"}, false,
         "~BOZ expects a number, found a string", -1},
        {"JmpAndRts", program("\tJMP \t\tF\n\tPUSHI 2\n\tRTS\nF:\n\tPUSHI 1\n\tRTS\n"), "", {"i:0", "i:1", "i:2"}, true, "",
         -1},
        {"JmpUnresolved", program("\tJMP \t\tG\n"), "", {"i:0"}, false,
         "\nJMP failed unresolved codeIndex for function G\nASM: JMP at vic 0, counter 0", -1},
        {"RtsOnEmptyCallStackEnds", program("\tRTS\n\tPUSHI 1\n"), "", {"i:0"}, true, "", -1},
    };
    // The table is built on the first call and lives until the program exits, so callers may keep
    // references to its rows. The order of rows matters to the fuzz tests: one generator serves
    // all seeds in turn, so a row that is added, removed or moved changes the mutations made from
    // the seeds after it. A new row also costs more than its own check, since its program is
    // mutated 24 times in one fuzz test and, in the other, compared as written and in six
    // mutations.
    return cases;
}

} // namespace eztest
