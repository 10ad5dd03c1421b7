/*
 * Compiles small ez and D sources, mostly from tables, and checks what comes out: the text the
 * machine prints, the output and exit status of the LLVM module, or the message, code and line of
 * an error. Each compilation fills a Compiled, whose strings stay usable after its folder and the
 * symbol table are gone, and the checks read from there. The run rows also serve the repeatability
 * test and seed the mutated sources, so changing a row reaches those tests too. Golden tests pin
 * exact assembly text, and the nesting tests compile one source far past the limits and one within
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EzCompiler.h"
#include "EzCompilerSupport.h"
#include "LlvmTestSupport.h"
#include "EzSymbolTable.h"
#include "EzVM.h"
#include "Str.h"

using namespace ezcompile;

namespace {

// One source with what it must print on both back ends. All fields but llvm must be non-null,
// since the tests build strings from them or read their first character.
struct RunCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold just
    // letters, digits and underscores.
    const char* name;
    // The extension decides two things: the syntax used by the compiler, and the entry label the
    // test runs from.
    const char* file;
    const char* source;
    // For a row with an error this is what the program prints before it stops; for the others it
    // is the whole output.
    const char* output;
    // A run that ends with a machine error: a piece of its text (empty: the run finishes).
    const char* error;
    // What lli-14 prints for the module, or null where the LLVM side has no form for a
    // construct (string plus number).
    const char* llvm;
};

const RunCase runCases[] = {
    {"DDeclarationAfterIfBlock", "after.d",
     "import std.stdio;\n"
     "int main() {\n"
     "  int a = 4;\n"
     "  if (a == 4) { int b = 9; writeln(b); }\n"
     "  int c = 5;\n"
     "  writeln(\" \", a, c);\n"
     "  return 0;\n"
     "}\n",
     "9 45", "", "9 45"},
    {"DIncrementDecrementLoop", "loop.d",
     "import std.stdio;\n"
     "int twice(int v) { return v * 2; }\n"
     "void main() {\n"
     "  int x = 3;\n"
     "  x--;\n"
     "  x++; x--;\n"
     "  for (int i = 0; i < 3; i++) writeln(twice(i));\n"
     "  float f = 1.5;\n"
     "  f++;\n"
     "  writeln(\" \", x, \" \", f);\n"
     "}\n",
     "024 2 2.500000", "", "024 2 2.500000"},
    {"DStructFields", "point.d",
     "import std.stdio;\n"
     "struct Point { int y; int x; }\n"
     "int[3] a;\n"
     "void main() {\n"
     "  Point p;\n"
     "  p.x = 3; p.y = 4;\n"
     "  a[] = 6;\n"
     "  writeln(a[0] + a[1]);\n"
     "  a[2] = p.x * 10;\n"
     "  writeln(p.x + p.y, \" \", a[2], \" \", a.length, \" \", (int) 2.7);\n"
     "}\n",
     // a.length and the cast are integer constants, which the LLVM output does not print.
     "127 30 3 2", "", "127 30  "},
    {"DSelectSetOutputRepeat", "select.d",
     "import std.stdio;\n"
     "int n;\n"
     "void main() {\n"
     "  set n = 3;\n"
     "  select (n * 3) {\n"
     "    case (4): writeln(\"four\");\n"
     "    case (9): output(\"nine\", \" \"); n++;\n"
     "    otherwise: writeln(\"other\");\n"
     "  }\n"
     "  int i = 0;\n"
     "again: i++;\n"
     "  if (i < 3) repeat again;\n"
     "  output(n, \" \", i);\n"
     "}\n",
     "nine 4 3", "", "nine 4 3"},
    {"DMethodsAndConstructor", "methods.d",
     "import std.stdio;\n"
     "struct Point {\n"
     "  int y;\n"
     "  int x;\n"
     "  this(int a, int b) { x = a; y = b; }\n"
     "  int sum() { return x + y; }\n"
     "  void grow(int d) { x = x + d; y++; }\n"
     "}\n"
     "void main() {\n"
     "  Point p;\n"
     "  Point q = Point(1, 1);\n"
     "  p = Point(3, 4);\n"
     "  p.grow(2);\n"
     "  writeln(p.sum(), \" \", p.x, \" \", p.y, \" \", q.sum());\n"
     "}\n",
     "10 5 5 2", "", "10 5 5 2"},
    {"DArrayOfObjects", "points.d",
     "import std.stdio;\n"
     "struct Point {\n"
     "  int y;\n"
     "  int x;\n"
     "  this(int a, int b) { x = a; y = b; }\n"
     "  int sum() { return x + y; }\n"
     "  void shift() { x++; }\n"
     "}\n"
     "Point[3] pts;\n"
     "int after;\n"
     "void main() {\n"
     "  int i;\n"
     "  set after = 8;\n"
     "  for (i = 0; i < 3; i++) pts[i] = Point(i, 10);\n"
     "  pts[1].x = 7;\n"
     "  pts[2].shift();\n"
     "  writeln(pts[0].sum(), \" \", pts[1].x, \" \", pts[2].sum(), \" \", pts[1].y, \" \", after);\n"
     "}\n",
     "10 7 13 10 8", "", "10 7 13 10 8"},
    {"DGlobalInitialiser", "glob.d",
     "import std.stdio;\n"
     "int g = 41;\n"
     "void main() {\n"
     "  g++;\n"
     "  writeln(\"g=\", g);\n"
     "}\n",
     "g=42", "", "g=42"},
    {"ForAndIf", "sum.ez",
     "PROGRAM p:\n"
     "DECLARE (i, s) INTEGER;\n"
     "SET s := 0;\n"
     "FOR i := 1 TO 10 DO SET s := s + i; END FOR;\n"
     "OUTPUT \"sum=\", s;\n"
     "IF s > 50 THEN OUTPUT \" big\"; ELSE OUTPUT \" small\"; FI;\n"
     "END PROGRAM p;\n",
     "sum=55 big", "", "sum=55 big"},
    {"FunctionSelectFloat", "nine.ez",
     "PROGRAM q:\n"
     "DECLARE n INTEGER;\n"
     "DECLARE r REAL;\n"
     "FUNCTION sq(x INTEGER) INTEGER:\n"
     "  RETURN x * x;\n"
     "END FUNCTION sq;\n"
     "SET n := 3;\n"
     "SELECT sq(n) OF\n"
     "  CASE (4): OUTPUT \"four\";\n"
     "  CASE (9): OUTPUT \"nine\";\n"
     "  OTHERWISE: OUTPUT \"other\";\n"
     "END SELECT;\n"
     "SET r := FLOAT(n * 3) / 2.0;\n"
     "OUTPUT \" \", r, \" n=\", n;\n"
     "END PROGRAM q;\n",
     "nine 4.500000 n=3", "", "nine 4.500000 n=3"},
    {"BareReturnInLoop", "ret.ez",
     "PROGRAM r:\n"
     "DECLARE i INTEGER;\n"
     "PROCEDURE show(k INTEGER):\n"
     "  IF k > 2 THEN RETURN; FI;\n"
     "  OUTPUT k;\n"
     "END PROCEDURE show;\n"
     "FOR i := 1 TO 4 DO CALL show(i); END FOR;\n"
     "OUTPUT \" done i=\", i;\n"
     "END PROGRAM r;\n",
     "12 done i=5", "", "12 done i=5"},
    {"CallFromThenBlock", "nested.ez",
     "PROGRAM c:\n"
     "PROCEDURE show(k INTEGER):\n"
     "  OUTPUT k;\n"
     "END PROCEDURE show;\n"
     "PROCEDURE outer(n INTEGER):\n"
     "  IF n > 0 THEN CALL show(1); FI;\n"
     "  OUTPUT n;\n"
     "END PROCEDURE outer;\n"
     "CALL outer(5);\n"
     "END PROGRAM c;\n",
     "15", "", "15"},
    {"BoundsTwoToFour", "bounds.ez",
     "PROGRAM b:\n"
     "DECLARE before INTEGER;\n"
     "DECLARE a ARRAY [2:4] OF INTEGER;\n"
     "DECLARE (i, after) INTEGER;\n"
     "SET before := 7; SET after := 8;\n"
     "FOR i := 2 TO 4 DO SET a[i] := i * 10; END FOR;\n"
     "OUTPUT a[2], a[4], before, after;\n"
     "SET i := 5;\n"
     "OUTPUT a[i];\n"
     "END PROGRAM b;\n",
     "204078", "BOUND|near line 9", "204078"},
    {"IntegerDivisionByZero", "zero.ez",
     "PROGRAM z:\n"
     "DECLARE (a, b, c) INTEGER;\n"
     "SET a := 7; SET b := 0;\n"
     "SET c := 0 / b;\n"
     "OUTPUT \"c=\", c, \" \", a / 2;\n"
     "SET c := a / b;\n"
     "OUTPUT c;\n"
     "END PROGRAM z;\n",
     "c=0 3", "integer division by zero", "c=0 3"},
    {"RealDivisionByZero", "realzero.ez",
     "PROGRAM r:\n"
     "DECLARE (x, y, z) REAL;\n"
     "SET x := 0.0; SET y := 0.0;\n"
     "SET z := x / y;\n"
     "OUTPUT z;\n"
     "SET x := 1.5; SET z := x / y;\n"
     "OUTPUT \" \", z;\n"
     "END PROGRAM r;\n",
     "0.000000 inf", "", "0.000000 inf"},
    {"CountDown", "down.ez",
     "PROGRAM d:\n"
     "DECLARE i INTEGER;\n"
     "FOR i := 3 BY -1 TO 1 DO OUTPUT i; END FOR;\n"
     "FOR i := 1 BY 2 TO 6 DO OUTPUT i; END FOR;\n"
     "END PROGRAM d;\n",
     "321135", "", "321135"},
    {"RecursionAndStrings", "fact.ez",
     "PROGRAM f:\n"
     "DECLARE t STRING;\n"
     "FUNCTION fact(n INTEGER) INTEGER:\n"
     "  IF n < 2 THEN RETURN 1; FI;\n"
     "  RETURN n * fact(n - 1);\n"
     "END FUNCTION fact;\n"
     "SET t := \"f=\" + 5;\n"
     "OUTPUT t, fact(5), -fact(3), TRUE;\n"
     "END PROGRAM f;\n",
     "f=5120-6true", "", nullptr},
};

// Holds no state; it exists so that both tests below run once for each row of runCases.
class EzCompileRunTest : public ::testing::TestWithParam<RunCase> {};

// Runs the row on the machine. The compile is asserted before the assembly because a failed
// compile also leaves run.assembled false, and the first assertion is the one that shows the
// compiler's message and trace.
TEST_P(EzCompileRunTest, MachineOutputMatches)
{
    const RunCase& c = GetParam();
    Compiled compiled;
    // Taking the last two characters needs a file name at least that long, as substr throws when
    // its start lies past the end. D programs start at "main" and ez programs at "MAIN", the label
    // the compiler writes for the program body.
    const bool dSource = std::string(c.file).substr(std::string(c.file).size() - 2) == ".d";
    eztest::RunResult run = compileAndRun(c.file, c.source, &compiled, dSource ? "main" : "MAIN");
    ASSERT_TRUE(compiled.ok) << compiled.error.message << " line " << compiled.error.line << "\n" << compiled.trace;
    ASSERT_TRUE(run.assembled) << run.assemblyError << "\n" << compiled.object;
    // A prefix comparison suits both kinds of row; runs that must finish are compared in full
    // further down.
    EXPECT_EQ(run.output.substr(0, std::string(c.output).size()), c.output) << compiled.object;
    // An empty error text, not a null one, marks a run that finishes.
    if (c.error[0] == '\0') {
        EXPECT_TRUE(run.finished) << run.errorText << "\n" << compiled.object;
        EXPECT_EQ(run.output, c.output);
    } else {
        EXPECT_FALSE(run.finished);
        // Every piece of the expected error, the pieces separated by "|".
        std::string pieces = c.error;
        for (size_t start = 0; start <= pieces.size();) {
            // find returns npos, the largest size_t, when no bar is left, so min turns it into the
            // end of the text and the last piece needs no special case.
            const size_t bar = std::min(pieces.find('|', start), pieces.size());
            EXPECT_NE(run.errorText.find(pieces.substr(start, bar - start)), std::string::npos) << run.errorText;
            start = bar + 1;
        }
    }
    // The same count is expected whether or not the row declares functions or structs.
    EXPECT_EQ(compiled.dumpCalls, 3) << "one dump per level from the program's down to 0";
}

// Checks the module from the same source with the LLVM tools. It compiles again in a folder of its
// own, which has to live until checkWithLlvm has finished with the files in it.
TEST_P(EzCompileRunTest, LlvmToolsAcceptTheModule)
{
    const RunCase& c = GetParam();
    eztest::TempFolder folder;
    // The symbol table can be released straight after this call, since the checks below read only
    // the strings held in compiled.
    Compiled compiled = compileText(folder, c.file, c.source);
    Vantorel::releaseSymbolTable();
    ASSERT_TRUE(compiled.ok);
    // A null llvm field means that no runnable module is expected. The row then passes on an error
    // line in the module text and returns before the tools are started.
    if (!c.llvm) {
        // The module says where it has no form for a construct: one of the emitter's error lines.
        EXPECT_TRUE(ezllvm::hasErrorLine(compiled.llvm)) << compiled.llvm;
        return;
    }
    // The module text is handed over under a fixed name, which cannot clash with another row
    // because each test has its own folder.
    ezllvm::LlvmCheck check = ezllvm::checkWithLlvm(folder, "module.ll", compiled.llvm);
    ASSERT_TRUE(check.assembled) << check.assemblerMessages << "\n" << compiled.llvm;
    // The same text as the machine's, and where the machine stops with a runtime error the
    // module stops too, with status 1.
    EXPECT_EQ(check.output, c.llvm);
    // Only whether the row has an error matters here, not its text: BoundsTwoToFour and
    // IntegerDivisionByZero expect status 1, the others 0.
    EXPECT_EQ(check.runStatus, c.error[0] == '\0' ? 0 : 1) << compiled.llvm;
}

// The lambda replaces the default numeric suffix with the row's name, so a failure reads
// Sources/EzCompileRunTest.MachineOutputMatches/ForAndIf and still names the same row after the
// table is reordered.
INSTANTIATE_TEST_SUITE_P(Sources, EzCompileRunTest, ::testing::ValuesIn(runCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A source that must be refused, with the error it must give. Message and code are both needed,
// since one code serves several messages: 3 stands beside the NOT, ||, XOR and FLOOR texts alike.
struct DiagnosticCase {
    const char* name;
    const char* source;
    // A piece of the message, not all of it, so a row may leave out the parts it does not care
    // about.
    const char* message;
    int code;
    int line;
};

const DiagnosticCase diagnosticCases[] = {
    {"NoProgramKeyword", "BEGIN x;\n", "PROGRAM, SCRIPT or EXTERN keyword expected line 1", 6, 1},
    {"IntPlusReal", "PROGRAM p:\nDECLARE r REAL;\n\nSET r := 2 + 1.5;\nEND PROGRAM p;\n",
     "Type mismatch in expression at line 4 near R\nExpecting INTEGER but found REAL", 6, 4},
    {"RealLessInt", "PROGRAM p:\nDECLARE r REAL;\nIF r < 1 THEN ; FI;\nEND PROGRAM p;\n",
     "Type mismatch in expression at line 3", 6, 3},
    {"StringBesideNumber", "PROGRAM p:\nIF \"a\" = 1 THEN ; FI;\nEND PROGRAM p;\n",
     "Type mismatch in expression at line 2", 6, 2},
    {"StringMinus", "PROGRAM p:\nDECLARE s STRING;\nSET s := \"ab\" - \"b\";\nEND PROGRAM p;\n",
     "Error in arithmatic, type not implemented", 32, 3},
    {"AssignMismatch", "PROGRAM p:\nDECLARE x REAL;\nSET x := 1;\nEND PROGRAM p;\n",
     "Type mismatch on assignment at line 3 near X\nExpecting INTEGER but found REAL", 6, 3},
    {"NotOperator", "PROGRAM p:\nDECLARE (x, y) BOOLEAN;\nSET x := x NOT y;\nEND PROGRAM p;\n",
     "NOT is not implemented", 3, 3},
    {"OrOperator", "PROGRAM p:\nDECLARE x INTEGER;\nSET x := x || x;\nEND PROGRAM p;\n", "|| is not implemented", 3, 3},
    {"XorOperator", "PROGRAM p:\nDECLARE x INTEGER;\nSET x := x XOR x;\nEND PROGRAM p;\n", "XOR is not implemented", 3,
     3},
    {"FloorFactor", "PROGRAM p:\nDECLARE x INTEGER;\nSET x := FLOOR(x);\nEND PROGRAM p;\n", "FLOOR is not implemented",
     3, 3},
    {"WrongProcedureName",
     "PROGRAM p:\nPROCEDURE a():\n;\nEND PROCEDURE a;\nPROCEDURE b():\n;\nEND PROCEDURE a;\nEND PROGRAM p;\n",
     "Wrong procedure identifier.", 24, 7},
    {"MissingSemicolon", "PROGRAM p:\nDECLARE x INTEGER\nSET x := 1;\nEND PROGRAM p;\n",
     "symbol out of place\nexpecting symbol <semicolon> line 3", 1, 3},
    {"LabelColonMissing", "PROGRAM p:\nDECLARE x INTEGER;\nhere SET x := 1;\nEND PROGRAM p;\n", "symbol out of place",
     1, 3},
    {"OutputNotBasic", "PROGRAM p:\nOUTPUT ;\nEND PROGRAM p;\n", "Type is not a basic type.", 13, 2},
    {"ArrayValuesCount",
     "PROGRAM p:\nDECLARE a ARRAY [3] OF INTEGER;\nSET a := {1, 2};\nEND PROGRAM p;\n", "symbol out of place", 2, 3},
    {"UndeclaredName", "PROGRAM p:\nSET y := 1;\nEND PROGRAM p;\n", "Undeclared identifier Y line 2", 5, 2},
    {"ForWithoutLimit", "PROGRAM p:\nDECLARE i INTEGER;\nFOR i := 1 DO ; END FOR;\nEND PROGRAM p;\n",
     "<step> or/and <limit> expected after <initial value>", 7, 3},
};

// Names here carry meaning: the test compiles a row as D only when its name starts with D and the
// second letter is not a lower-case i.
const DiagnosticCase dDiagnosticCases[] = {
    {"DAssignInCondition", "void main() {\n  int a = 1;\n  if (a = 1) a++;\n}\n",
     "Assignment expression in relExpression not implemented yet", 39, 3},
    {"DUndefinedImport", "import foo.bar;\nvoid main() { }\n", "Undefined import module foo.bar", 35, 1},
    {"DFloatGetsInt", "void main() {\n  float x;\n  x = 1;\n}\n",
     "Type mismatch on assignment at line 3", 6, 3},
    {"DGlobalNotConstant", "int a = 1;\nint b = a + 1;\nvoid main() { }\n", "must be a constant", 6, 2},
    {"DReturnType", "int f() {\n  return 1.5;\n}\n", "mismatch on function return type", 36, 2},
    {"DStringPlusPlus", "void main() {\n  string s;\n  s++;\n}\n", "in ident plus plus (++)", 7, 3},
    {"DConstructorMissing", "struct P { int x; }\nvoid main() {\n  P p;\n  p = P(1);\n}\n",
     "Constructor not found for struct/class P", 12, 4},
    {"DUnknownMember", "struct P { int x; }\nvoid main() {\n  P p;\n  int v = p.z;\n}\n", "Identifier Expected", 12, 4},
    {"DFieldAfterMethod", "struct P {\n  int y;\n  int f() { return y; }\n  int a; }\n",
     "Field a of P must be declared before its member functions", 33, 4},
    {"DSetWithoutName", "void main() {\n  set 5 = 1;\n}\n", "SET statement variable identifier expected line 2", 3, 2},
    {"DRepeatNotLabel", "void main() {\n  int i;\n  repeat i;\n}\n", "Label identifier expected for reapeat statement.",
     15, 3},
    {"DUndeclaredName", "void main() {\n  zz = 1;\n}\n", "Undeclared identifier zz line 2", 5, 2},
    {"DSelectCaseType", "void main() {\n  int n;\n  select (n) {\n    case (\"a\"): ;\n  }\n}\n",
     "Type mismatch in expression at line 4", 6, 4},
    {"DElementMemberUnknown", "struct P { int x; }\nP[2] ps;\nvoid main() {\n  ps[0].z = 1;\n}\n",
     "expecting identifier for array class field", 3, 4},
    {"DOutputNotBasic", "struct P { int x; }\nvoid main() {\n  P p;\n  output(p);\n}\n", "Not implemented in expression eight", 12, 4},
};

// Serves both diagnostic tables through the two instantiations below.
class EzDiagnosticTableTest : public ::testing::TestWithParam<DiagnosticCase> {};

// Expects the compile to fail and nothing to be assembled, then compares the three parts of the
// error separately, so one run shows each part that differs.
TEST_P(EzDiagnosticTableTest, ReportsMessageCodeAndLine)
{
    const DiagnosticCase& c = GetParam();
    Compiled compiled;
    // The row has no file field, so the syntax comes from its name. DFloatGetsInt is compiled as
    // bad.d; a name such as DivisionByText would be compiled as bad.ez, because of the i after the
    // D. A new D row must follow this pattern, or its source is read with the wrong syntax.
    const bool dSource = std::string(c.name)[0] == 'D' && std::string(c.name)[1] != 'i';
    // The entry stays at its default "MAIN" even for D sources, which makes no difference because
    // a failed compile is not run.
    eztest::RunResult run = compileAndRun(dSource ? "bad.d" : "bad.ez", c.source, &compiled);
    // If the source compiles after all, the object text is printed to show what was accepted.
    ASSERT_FALSE(compiled.ok) << compiled.object;
    EXPECT_FALSE(run.assembled) << "no .ezo run after a failed compilation";
    EXPECT_NE(std::string(compiled.error.message).find(c.message), std::string::npos) << compiled.error.message;
    EXPECT_EQ(compiled.error.code, c.code) << compiled.error.message;
    EXPECT_EQ(compiled.error.line, c.line) << compiled.error.message;
}

// The two instantiations of this suite need different prefixes, and the prefix also tells from a
// failing test's name which table its row is in.
INSTANTIATE_TEST_SUITE_P(Sources, EzDiagnosticTableTest, ::testing::ValuesIn(diagnosticCases),
                         [](const ::testing::TestParamInfo<DiagnosticCase>& info) {
                             return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(DSources, EzDiagnosticTableTest, ::testing::ValuesIn(dDiagnosticCases),
                         [](const ::testing::TestParamInfo<DiagnosticCase>& info) {
                             return std::string(info.param.name);
                         });

// Lines of the object file that contain needle, in order.
std::vector<std::string> linesWith(const std::string& text, const std::string& needle)
{
    // Lines are returned without their line break, so expected values in the tests end at the last
    // visible character or tab.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // A last line without a line break is kept: for "a\nb" the second search finds nothing,
        // end becomes 3, "b" is tested, and start moves to 4, past the end.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find(needle) != std::string::npos)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Pins the frame that surrounds each ez program body: the label, the push of S2, and the closing
// label L0. The label is MAIN although the program is called e. The whole text is compared, so
// tabs and the final line break count as well.
TEST(EzAssemblyGolden, EmptyMainIsLabelScopeAndEndLabel)
{
    eztest::TempFolder folder;
    Compiled c = compileText(folder, "empty.ez", "PROGRAM e:\n;\nEND PROGRAM e;\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.object, "\nMAIN:\n\tPUSH\t\tS2\nL0:\n");
}

// Arguments lie on a stack, so the last one is on top and y is popped before x, while the slots
// keep the declared order: x in A0 and y in A1. S3 has to be popped first because both stores
// address through it. The procedure's code comes ahead of MAIN and ends with its own RTS.
TEST(EzAssemblyGolden, ParametersPopLastFirst)
{
    eztest::TempFolder folder;
    Compiled c = compileText(folder, "params.ez",
                             "PROGRAM p:\nPROCEDURE two(x INTEGER, y REAL):\n;\nEND PROCEDURE two;\n;\nEND PROGRAM p;\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.object,
              "\nTWO:\n\tPOP  \t\tS3\n"
              "\tPOPA\t\tA1(S3)\t\t\t; *  real Y line 2\n"
              "\tPOPA\t\tA0(S3)\t\t\t; * integer X line 2\n"
              "\tRTS\n"
              "\nMAIN:\n\tPUSH\t\tS2\nL0:\n");
}

TEST(EzAssemblyGolden, ComparisonMnemonics)
{
    eztest::TempFolder folder;
    Compiled c = compileText(folder, "cmp.ez",
                             "PROGRAM c:\nDECLARE (i, j) INTEGER;\nDECLARE r REAL;\nDECLARE (a, b) BOOLEAN;\n"
                             "IF i <= j THEN ; FI;\nIF r < 2.5 THEN ; FI;\nIF a = b THEN ; FI;\nIF a < b THEN ; FI;\n"
                             "END PROGRAM c;\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(linesWith(c.object, "ICLE"), std::vector<std::string>{"\tICLE \t\t\t;line 5"});
    EXPECT_EQ(linesWith(c.object, "RCLT"), std::vector<std::string>{"\tRCLT \t\t\t;line 6"});
    EXPECT_EQ(linesWith(c.object, "CMPB"),
              (std::vector<std::string>{"\tCMPB \t\t\t;line 7", "\tCMPB \t\t\t;line 8"}));
    // One conditional branch for each IF, whatever the type compared.
    EXPECT_EQ(linesWith(c.object, "BOZ").size(), 4u);
}

// Extends the empty program's text by two lines between the push of S2 and L0: the constant is
// pushed, then popped into A0(S2), the slot of the first variable declared.
TEST(EzAssemblyGolden, SetIntegerWritesPushAndPop)
{
    eztest::TempFolder folder;
    Compiled c = compileText(folder, "set.ez", "PROGRAM s:\nDECLARE x INTEGER;\nSET x := 1;\nEND PROGRAM s;\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    EXPECT_EQ(c.object,
              "\nMAIN:\n\tPUSH\t\tS2\n"
              "\tPUSHI\t\t1\t\t\t;integer constant line 3\n"
              "\tPOPA\t\tA0(S2)\t\t\t;integer X line 3\n"
              "L0:\n");
}

// One input statement naming two variables must give two reads. The register shows the scope of
// each target: the global a is in S2, and main's local d is in S3.
TEST(EzAssemblyGolden, DInputReadsEachNamedVariable)
{
    eztest::TempFolder folder;
    Compiled c = compileText(folder, "in.d", "int a;\nvoid main() {\n  double d;\n  input a, d;\n}\n");
    ASSERT_TRUE(c.ok) << c.error.message;
    const std::vector<std::string> reads = linesWith(c.object, "INP");
    // Asserted rather than expected, since the lines below index both elements.
    ASSERT_EQ(reads.size(), 2u) << c.object;
    EXPECT_NE(reads[0].find("A0(S2)"), std::string::npos) << reads[0];
    EXPECT_NE(reads[1].find("(S3)"), std::string::npos) << reads[1];
    EXPECT_NE(c.trace.find("inside input"), std::string::npos);
}

// Compiles a, then b, then a again. The different source in between would expose label numbers,
// symbols or other state carried from one compilation to the next. Each one gets its own folder,
// so equal texts also show that the folder's path does not get into the outputs.
TEST(EzCompileFiles, SameSourcesGiveSameFilesInOneProcess)
{
    // Looks rows up by name, so the test does not depend on their position in the table. The
    // pointer returned stays valid because the sources are string literals.
    auto sourceNamed = [](const std::string& name) {
        for (const RunCase& c : runCases)
            if (name == c.name)
                return c.source;
        return "";
    };
    const char* a = sourceNamed("FunctionSelectFloat");
    const char* b = sourceNamed("ForAndIf");
    eztest::TempFolder one;
    eztest::TempFolder two;
    eztest::TempFolder three;
    Compiled first = compileText(one, "a.ez", a);
    Compiled other = compileText(two, "b.ez", b);
    Compiled again = compileText(three, "a.ez", a);
    ASSERT_TRUE(first.ok && other.ok && again.ok);
    EXPECT_EQ(first.object, again.object);
    EXPECT_EQ(first.llvm, again.llvm);
    EXPECT_EQ(first.header, again.header);
    // Keeps the equalities above from passing merely because each compile gives the same text.
    EXPECT_NE(first.object, other.object);
}

// Losing the LLVM output must not fail the compile or stop the other two files. The source is a
// SCRIPT, whose procedure go appears in the object under the label GO.
TEST(EzCompileFiles, UnwritableLlvmPathStillWritesObjectAndHeader)
{
    eztest::TempFolder folder;
    // The folder in the middle of this path is not created, so opening the file for writing fails.
    const std::string blocked = folder.path() + "/missing-folder/out.ll";
    Compiled c = compileText(folder, "script.ez",
                             "SCRIPT s:\nDECLARE n INTEGER;\nPROCEDURE go():\nSET n := 2;\nEND PROCEDURE go;\nEND SCRIPT s;\n",
                             blocked);
    EXPECT_TRUE(c.ok) << c.error.message;
    EXPECT_NE(c.object.find("\nGO:\n"), std::string::npos) << c.object;
    EXPECT_NE(c.header.find("extern"), std::string::npos) << c.header;
    EXPECT_NE(c.trace.find("found script module"), std::string::npos);
}

// A source that cannot be opened has to end in a reported error and a false result.
TEST(EzCompileFiles, MissingSourceFails)
{
    eztest::TempFolder folder;
    Vantorel::CompileError error;
    Compiled c = compileText(folder, "x.ez", "");
    std::remove(c.source.c_str());
    // A normal compile first supplies a full set of valid paths, so that the missing source is the
    // only thing wrong in the direct call below.
    Compiled gone = compileText(folder, "y.ez", "PROGRAM y:\n;\nEND PROGRAM y;\n");
    ASSERT_TRUE(gone.ok);
    std::remove(gone.source.c_str());
    // Calls the compiler directly because compileText would write the source file again.
    bool ok = Vantorel::compileEzScript(Vantorel::Str(gone.source.c_str()), Vantorel::Str(gone.objectPath.c_str()),
                                        Vantorel::Str(gone.llvmPath.c_str()), Vantorel::Str(gone.headerPath.c_str()),
                                        nullptr, nullptr, error);
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string(error.message).find("Unable to initialize the Ez lexer for"), std::string::npos);
}

// Nesting as deep as a file of about 100 KB allows: the parser stops at its depth limit (or, for
// blocks that open scopes, at the scope limit) with an error on the nesting's line, while the same
// nesting a little shallower compiles and runs.
struct NestingCase {
    const char* name;
    const char* file;
    // Everything before the nesting. Its line breaks give the line on which the error is expected,
    // so it has to reach right up to the first opening text.
    const char* head;
    // Repeated once for each level. It must hold no line break, or the limit would be met on a
    // later line than the one computed from head.
    const char* open;
    const char* inner;
    // Empty where a level needs no closing text, as with casts and with if statements without
    // braces.
    const char* close;
    const char* tail;
    // A depth that must still compile and run, so it has to stay below whichever limit the row
    // meets.
    int shallow;
    const char* output;
    // Tells which of the two limits stops the deep version.
    const char* message;
};

// Repeats the parser's limit as text, so the two must change together.
const char* const depthMessage = "Expressions, statements and blocks nest deeper than 200 levels.";

// Each row prints 1 at its shallow depth. In the bracket rows a[1] holds 1, so a[a[1]] reads 1
// again however often it is wrapped. The rows that stop at the scope limit use a depth of 4
// instead of 60 or 150. DIfs and DBraces differ only in the braces: with them each level opens a
// scope, so the scope limit is met before the depth limit.
const NestingCase nestingCases[] = {
    {"EzParentheses", "deep.ez", "PROGRAM p:\nDECLARE x INTEGER;\nSET x := ", "(", "1", ")",
     ";\nOUTPUT x;\nEND PROGRAM p;\n", 150, "1", depthMessage},
    {"EzBrackets", "deep.ez", "PROGRAM p:\nDECLARE x INTEGER;\nDECLARE a ARRAY [0:1] OF INTEGER;\nSET a[1] := 1;\nSET x := ",
     "a[", "1", "]", ";\nOUTPUT x;\nEND PROGRAM p;\n", 150, "1", depthMessage},
    {"EzBlocks", "deep.ez", "PROGRAM p:\n", "BEGIN ", "OUTPUT 1;", " END;", "\nEND PROGRAM p;\n", 60, "1",
     depthMessage},
    {"EzIfs", "deep.ez", "PROGRAM p:\n", "IF 1 = 1 THEN ", "OUTPUT 1;", " FI;", "\nEND PROGRAM p;\n", 4, "1",
     "Procedures nested too deeply"},
    {"DParentheses", "deep.d", "import std.stdio;\nint x;\nvoid main() {\n  x = ", "(", "1", ")",
     ";\n  writeln(x);\n}\n", 150, "1", depthMessage},
    {"DBrackets", "deep.d", "import std.stdio;\nint[2] a;\nint x;\nvoid main() {\n  a[1] = 1;\n  x = ", "a[", "1",
     "]", ";\n  writeln(x);\n}\n", 150, "1", depthMessage},
    {"DCasts", "deep.d", "import std.stdio;\nint x;\nvoid main() {\n  x = ", "(int) ", "1", "",
     ";\n  writeln(x);\n}\n", 150, "1", depthMessage},
    {"DIfs", "deep.d", "import std.stdio;\nint x = 0;\nvoid main() {\n  ", "if (x == 0) ", "x = 1;", "",
     "\n  writeln(x);\n}\n", 60, "1", depthMessage},
    {"DBraces", "deep.d", "import std.stdio;\nint x = 0;\nvoid main() {\n  ", "if (x == 0) { ", "x = 1;", " }",
     "\n  writeln(x);\n}\n", 4, "1", "Procedures nested too deeply"},
};

// Builds head, depth openings, the inner text, depth closings and the tail. For EzParentheses at
// depth 2 the middle line becomes SET x := ((1)); with the closings matching the openings at any
// depth.
std::string nestedSource(const NestingCase& c, int depth)
{
    std::string text = c.head;
    for (int i = 0; i < depth; ++i)
        text += c.open;
    text += c.inner;
    for (int i = 0; i < depth; ++i)
        text += c.close;
    return text + c.tail;
}

class EzNestingTest : public ::testing::TestWithParam<NestingCase> {};

// The deep source must come back as an ordinary error instead of using up the call stack. The
// shallow one is compiled afterwards in the same process, so it also shows that a refused
// compilation leaves nothing behind that spoils the next.
TEST_P(EzNestingTest, DeepNestingFailsOnItsLineAndShallowNestingRuns)
{
    const NestingCase& c = GetParam();
    const std::string deep = nestedSource(c, 50000);
    ASSERT_GT(deep.size(), 50000u);
    Compiled refused;
    // "main" is passed for ez rows too; no entry is looked up, as nothing is assembled here.
    const eztest::RunResult none = compileAndRun(c.file, deep, &refused, "main");
    ASSERT_FALSE(refused.ok);
    EXPECT_FALSE(none.assembled);
    EXPECT_NE(std::string(refused.error.message).find(c.message), std::string::npos) << refused.error.message;
    // Both limits report the same code, so the message above is what tells them apart.
    EXPECT_EQ(refused.error.code, Vantorel::fatalLimitCode);
    const int nestingLine = 1 + static_cast<int>(std::count(c.head, c.head + strlen(c.head), '\n'));
    EXPECT_EQ(refused.error.line, nestingLine) << refused.error.message;

    Compiled compiled;
    const std::string file = c.file;
    const eztest::RunResult run =
        compileAndRun(c.file, nestedSource(c, c.shallow), &compiled, file.substr(file.size() - 2) == ".d" ? "main" : "MAIN");
    ASSERT_TRUE(compiled.ok) << compiled.error.message << " line " << compiled.error.line;
    ASSERT_TRUE(run.assembled) << run.assemblyError;
    EXPECT_TRUE(run.finished) << run.errorText;
    EXPECT_EQ(run.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Sources, EzNestingTest, ::testing::ValuesIn(nestingCases),
                         [](const ::testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Token-level damage reaches the parser's error paths; byte-level damage its scanner's.
std::string mutateSource(const std::string& source, std::mt19937& random)
{
    std::string text = source;
    // Gives an index from 0 to n - 1, and 0 for an empty range, where the modulo would otherwise
    // divide by zero. It draws from the caller's generator, so each call moves the sequence on.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % (n ? n : 1)); };
    // Words from both syntaxes are mixed, so a source can also receive a token foreign to its
    // language. The single quote mark can open a string that runs on into the following text.
    static const char* const words[] = {"END", "FI", "(", ")", ";", ":", ",", "[", "]", "{", "}", "=", ":=",
                                        "IF", "THEN", "FOR", "DO", "SET", "CALL", "x", "1", "\"", "int", "return",
                                        "PROCEDURE", "FUNCTION", "ARRAY", "OF", "SELECT", "CASE", "-", "*", "BY"};
    switch (random() % 4) {
    case 0:
        // The new length runs from 0 to the full size, so the result may be empty or unchanged.
        text.resize(pick(text.size() + 1));
        break;
    case 1:
        // Overwrites one to four bytes with arbitrary values, zero and non-ASCII ones included.
        // The length stays the same, and the same position may be hit twice.
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0 && !text.empty(); --flips)
            text[pick(text.size())] = static_cast<char>(random());
        break;
    case 2: {
        // The spaces keep the new word apart from its neighbours, though the position itself may
        // fall inside an existing word and split it.
        const size_t at = pick(text.size());
        text.insert(at, std::string(" ") + words[pick(sizeof words / sizeof *words)] + " ");
        break;
    }
    default: {
        // Removes 1 to 12 characters; erase stops at the end of the text when fewer are left.
        const size_t from = pick(text.size());
        text.erase(from, pick(12) + 1);
        break;
    }
    }
    return text;
}

// Makes 60 damaged versions of each run row. Each must either compile to an object the machine can
// assemble, or fail with a message.
TEST(EzCompilerFuzz, MutatedSourcesCompileOrReportAndCompiledOnesAssemble)
{
    // The fixed seed makes a failure repeatable. All rows share this one generator, so inserting a
    // row changes the mutations of those after it.
    std::mt19937 random(20261215);
    int compiledCount = 0;
    int failedCount = 0;
    for (const RunCase& c : runCases) {
        for (int round = 0; round < 60; ++round) {
            const std::string source = mutateSource(c.source, random);
            eztest::TempFolder folder;
            // The trace bound that follows grows with the source: 150 bytes allow 200 * 150 + 4096
            // = 34096 characters of trace.
            Compiled compiled = compileText(folder, c.file, source);
            // Work stays proportional to the input: no construct loops on a damaged source.
            EXPECT_LT(compiled.trace.size(), 200 * source.size() + 4096) << source;
            if (!compiled.ok) {
                ++failedCount;
                // A false result alone is not enough: the error must be marked as failed and carry
                // some text.
                EXPECT_TRUE(compiled.error.failed) << source;
                EXPECT_GT(std::string(compiled.error.message).size(), 0u) << source;
                continue;
            }
            ++compiledCount;
            // The object is assembled but not run, since a damaged loop might never end.
            Vantorel::EzVM vm;
            EXPECT_TRUE(vm.assemble(Vantorel::Str(compiled.objectPath.c_str())))
                << eztest::text(vm.errorText()) << "\n" << source << "\n" << compiled.object;
        }
    }
    Vantorel::releaseSymbolTable();
    // Both outcomes must occur, or one of the two branches above would have checked nothing.
    EXPECT_GT(compiledCount, 0);
    EXPECT_GT(failedCount, 0);
}

} // namespace

