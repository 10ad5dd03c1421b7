// The LLVM IR emitter driven the way the parsers drive it; LLVM 14's llvm-as and lli check
// that the modules are valid and do what the source means.

#include <climits>

#include "CodeGenLLVM.h"
#include "EzCompilerSupport.h"
#include "EzDiagnostics.h"
#include "EzScanner.h"
#include "LlvmTestSupport.h"

using namespace Vantorel;
namespace llvm = Vantorel::CodeGenLLVM;
using ezllvm::checkWithLlvm;
using ezllvm::LlvmEmitterTest;
using ezllvm::typeRecord;

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The program frame of a ".ez" source: header, globals, routines, main.
void beginProgram(const char* name)
{
    llvm::beginModule(name);
}

// Writes the two blank lines that part main from what stands before it. They count: the module
// text is compared with the golden files byte for byte, so one newline more or less here fails
// that comparison.
void startMain()
{
    llvm::write("\n");
    llvm::write("\n");
    llvm::beginMain("main");
}

void endProgram()
{
    llvm::endMain();
    llvm::endModule();
}

// Pushes a text constant and prints it at once; the type record tells output that the top of the
// stack is a string. The text is taken as ez source writes it, so a backslash followed by n in it
// comes out as a newline.
void outputString(const char* text)
{
    llvm::stackString(text);
    TypeRecord type;
    type.type = stringType;
    llvm::output(&type);
}

} // namespace

TEST_F(LlvmEmitterTest, AnEmptyProgramIsTheGoldenModuleAndRuns)
{
    beginProgram("EMPTY");
    startMain();
    endProgram();
    EXPECT_EQ(ir, ezcompile::readFile(ezllvm::goldenPath("empty.ll")));
    ezllvm::LlvmCheck check = checkWithLlvm(folder, "empty", ir);
    EXPECT_TRUE(check.assembled) << check.assemblerMessages;
    EXPECT_EQ(check.runStatus, 0);
    EXPECT_EQ(check.output, "");
}

// One module with the edge cases of declarations, constants, routines and strings.
TEST_F(LlvmEmitterTest, EdgeCasesAreTheGoldenModuleAndRun)
{
    IdRecord* x = symbols.variable("X", realType, true);
    IdRecord* tenth = symbols.variable("TENTH", realType, true);
    IdRecord* n = symbols.variable("N", integerType, true);
    // The arrays lie on both sides of 16 bytes, where the expected alignment changes: three i32
    // take 12 bytes and keep align 4, four i32 or two i64 take 16 bytes and get align 16. The
    // locals B3, B4 and M2 repeat the same three sizes for alloca.
    IdRecord* a3 = symbols.array("A3", integerType, true, 0, 2);
    IdRecord* a4 = symbols.array("A4", integerType, true, 0, 3);
    IdRecord* l2 = symbols.array("L2", longType, true, 0, 1);
    IdRecord* f = symbols.routine("F", integerType, {});
    IdRecord* g = symbols.routine("G", voidType, {});
    IdRecord* b3 = symbols.array("B3", integerType, false, 0, 2);
    IdRecord* b4 = symbols.array("B4", integerType, false, 0, 3);
    IdRecord* m2 = symbols.array("M2", longType, false, 0, 1);
    TypeRecord integer = typeRecord(integerType);

    beginProgram("EDGES");
    llvm::alloc(x, false, false);
    // The initial value goes on the stack before alloc, whose last argument true makes it take
    // that constant for the global. X and N are allocated with false and get their values from
    // stores in main.
    llvm::stackFloat(0.1f);
    llvm::alloc(tenth, false, true);
    llvm::alloc(n, false, false);
    llvm::alloc(a3, false, false);
    llvm::alloc(a4, false, false);
    llvm::alloc(l2, false, false);
    llvm::write("\n");

    // A function without parameters counts its temporaries from %1 and, ending with its
    // return, writes no second one.
    llvm::beginFunction(f);
    // The unnamed entry block takes number 0 in LLVM, which leaves %1 for the first instruction.
    // LLVM wants these numbers without gaps, so the counter must start anew for a function and
    // move only when a numbered result is written.
    EXPECT_EQ(llvm::temporaryCounter(), 1);
    llvm::stackIdent(n, nullptr);
    llvm::stackInteger(1);
    llvm::integerArithmetic(plusOp);
    llvm::returnValue(&integer);
    llvm::endFunction(f);

    // G never calls returnValue, yet an LLVM block must end in a terminator, so it is endFunction
    // that has to supply the return here.
    llvm::beginFunction(g);
    llvm::alloc(b3, false, false);
    llvm::alloc(b4, false, false);
    llvm::alloc(m2, false, false);
    llvm::endFunction(g);

    startMain();
    // Main starts one number higher than F. Its two loads of N thus become %2 and %3 and the
    // subtraction %4, which gives the operands %2 and %4 in the ez.divi line expected below.
    EXPECT_EQ(llvm::temporaryCounter(), 2);
    llvm::stackFloat(1.5f);
    llvm::unstack(x, nullptr);
    // Two temporaries divide with sdiv; two constants fold without an instruction.
    llvm::stackInteger(7);
    llvm::unstack(n, nullptr);
    llvm::stackIdent(n, nullptr);
    llvm::stackIdent(n, nullptr);
    llvm::stackInteger(2);
    llvm::integerArithmetic(minusOp);
    llvm::integerArithmetic(divideOp);
    llvm::output(&integer);
    llvm::stackInteger(6);
    llvm::stackInteger(4);
    llvm::integerArithmetic(divideOp);
    llvm::unstack(n, nullptr);
    llvm::stackIdent(n, nullptr);
    llvm::output(&integer);
    // The literal holds four characters, a, backslash, n and b; the emitter joins the middle two
    // into one newline byte, so the constant has 4 bytes with its closing zero. In the next text
    // the backslash stands before an a and is kept as \5C, which gives 6 bytes.
    outputString("a\\nb");
    outputString("C:\\ab");
    outputString("\\n");
    llvm::call(f, 0);
    llvm::output(&integer);
    endProgram();

    EXPECT_EQ(ir, ezcompile::readFile(ezllvm::goldenPath("edge-cases.ll")));
    // LLVM writes a float constant as the bits of the double with the same value. For 0.1f that is
    // the rounded float widened, 3FB99999A0000000; the bits of the double 0.1 do not fit a float
    // exactly, and llvm-as would reject them.
    EXPECT_TRUE(contains(ir, "@TENTH = global float 0x3FB99999A0000000, align 4\n"));
    EXPECT_TRUE(contains(ir, "  store float 0x3FF8000000000000, float* @X, align 4\n"));
    EXPECT_TRUE(contains(ir, "@A3 = global [3 x i32] zeroinitializer, align 4\n"));
    EXPECT_TRUE(contains(ir, "@A4 = global [4 x i32] zeroinitializer, align 16\n"));
    EXPECT_TRUE(contains(ir, "@L2 = global [2 x i64] zeroinitializer, align 16\n"));
    EXPECT_TRUE(contains(ir, "  %B3 = alloca [3 x i32], align 4\n"));
    EXPECT_TRUE(contains(ir, "  %B4 = alloca [4 x i32], align 16\n"));
    EXPECT_TRUE(contains(ir, "  %M2 = alloca [2 x i64], align 16\n"));
    EXPECT_TRUE(contains(ir, "  %1 = load i32, i32* @N, align 4\n  %2 = add i32 %1, 1\n  ret i32 %2\n}\n"));
    EXPECT_TRUE(contains(ir, "call i32 @ez.divi(i32 %2, i32 %4)\n"));
    EXPECT_TRUE(contains(ir, "  store i32 1, i32* @N, align 4\n"));
    EXPECT_TRUE(contains(ir, "c\"a\\0Ab\\00\""));
    EXPECT_TRUE(contains(ir, "[4 x i8] c\"a\\0Ab\\00\""));
    EXPECT_TRUE(contains(ir, "([4 x i8], [4 x i8]* @.str4, i32 0, i32 0)"));
    EXPECT_TRUE(contains(ir, "[6 x i8] c\"C:\\5Cab\\00\""));

    ezllvm::LlvmCheck check = checkWithLlvm(folder, "edges", ir);
    ASSERT_TRUE(check.assembled) << check.assemblerMessages;
    EXPECT_EQ(check.runStatus, 0);
    // N / (N - 2) with N = 7 is 7 / 5 and prints 1, and the folded 6 / 4 prints the second 1. The
    // three texts follow, and F returns N + 1 = 2 because N still holds the folded 1.
    EXPECT_EQ(check.output, "11a\nbC:\\ab\n2");
}

TEST_F(LlvmEmitterTest, ConstantIntegerArithmeticFoldsLikeTheMachine)
{
    struct Case {
        int32_t left;
        int op;
        int32_t right;
        int32_t folded;
        bool warns;
    };
    // The rows hold edges of 32-bit arithmetic: -7 / 2 is cut toward zero to -3, INT_MAX + 1 wraps
    // to INT_MIN, and INT_MIN / -1 gives INT_MIN, a division that is undefined in C++ and cannot
    // be left to a bare int division. 0 / 0 folds to 0, unlike 5 / 0 further down.
    const Case cases[] = {
        {6, divideOp, 4, 1, false},
        {-7, divideOp, 2, -3, false},
        {INT_MIN, divideOp, -1, INT_MIN, false},
        {0, divideOp, 0, 0, false},
        {INT_MAX, plusOp, 1, INT_MIN, false},
        {3, timesOp, -4, -12, false},
        {3, minusOp, 10, -7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " op " + std::to_string(c.op) + " " + std::to_string(c.right));
        warnings().clear();
        llvm::stackInteger(c.left);
        llvm::stackInteger(c.right);
        ASSERT_TRUE(llvm::integerArithmetic(c.op));
        ASSERT_EQ(llvm::stackDepth(), 1u);
        LlvmValueRecord result = llvm::pop();
        EXPECT_TRUE(result.isConstant);
        EXPECT_EQ(result.intValue(), c.folded);
        EXPECT_EQ(ir, "");
        ASSERT_EQ(warnings().size(), c.warns ? 1u : 0u);
        if (c.warns) {
            EXPECT_TRUE(contains(warnings()[0], "test.ll"));
            EXPECT_TRUE(contains(warnings()[0], "line"));
        }
    }
    // A constant divided by a constant zero is left to the run, which stops there as the machine does.
    llvm::stackInteger(5);
    llvm::stackInteger(0);
    ASSERT_TRUE(llvm::integerArithmetic(divideOp));
    EXPECT_FALSE(llvm::pop().isConstant);
    // The number %1 shows too that the folds above took no temporaries. Clearing ir afterwards
    // does not reset the counter, so the comparison that follows is written as %2.
    EXPECT_EQ(ir, "  %1 = call i32 @ez.divi(i32 5, i32 0)\n");
    EXPECT_TRUE(warnings().empty());
    ir.clear();
    // A comparison of two constants is written with both constants as operands.
    TypeRecord integer = typeRecord(integerType);
    llvm::stackInteger(3);
    llvm::stackInteger(4);
    ASSERT_TRUE(llvm::comparison(&integer, lessOp));
    EXPECT_EQ(ir, "  %2 = icmp slt i32 3, 4\n");
    ASSERT_NE(llvm::top(), nullptr);
    EXPECT_EQ(llvm::top()->kind, llvmI1Kind);
}

TEST_F(LlvmEmitterTest, FloatingConstantsAreWrittenAsDoubleBitPatterns)
{
    struct Case {
        double value;
        const char* hex;
    };
    const Case cases[] = {
        {1.0, "3FF0000000000000"},
        {-2.5, "C004000000000000"},
        {1.5, "3FF8000000000000"},
        {static_cast<double>(0.1f), "3FB99999A0000000"},
        {0.0, "0000000000000000"},
        {-0.0, "0000000000000000"},
        {2.5, "4004000000000000"},
    };
    // Each pattern is the sign bit, eleven bits of exponent with 1023 added, and the fraction.
    // -2.5 is -1.25 times 2 to the power 1, so the exponent field is 1024, hex 400; the sign makes
    // it C00 and the fraction .25 adds the digit 4, giving C004. Minus zero loses its sign and is
    // written as plain zero.
    for (const Case& c : cases)
        EXPECT_EQ(DoubleBits::decompose(c.value).hexText(), c.hex) << c.value;
    EXPECT_EQ(DoubleBits::decompose(-0.0).category, DoubleBits::zero);
    EXPECT_TRUE(DoubleBits::decompose(-2.5).negative);
    EXPECT_EQ(DoubleBits::decompose(-2.5).exponent, 1);
}

TEST_F(LlvmEmitterTest, CallsOutputsAndConstantsWriteTheirLines)
{
    // Arguments go in the order they were pushed, each with its parameter's type.
    IdRecord* routine = symbols.routine("G", voidType, {integerType, realType});
    llvm::stackInteger(1);
    llvm::stackFloat(2.5f);
    llvm::call(routine, 0);
    EXPECT_EQ(ir, "  call void @G(i32 1, float 0x4004000000000000)\n");
    EXPECT_EQ(llvm::stackDepth(), 0u);

    // An integer constant is not printed; two outputs take two printf temporaries.
    ir.clear();
    TypeRecord integer = typeRecord(integerType);
    llvm::stackInteger(5);
    EXPECT_TRUE(llvm::output(&integer));
    EXPECT_EQ(ir, "");
    IdRecord* n = symbols.variable("N", integerType, true);
    llvm::stackIdent(n, nullptr);
    llvm::output(&integer);
    llvm::stackIdent(n, nullptr);
    llvm::output(&integer);
    // printf returns an i32, and LLVM numbers that result even though nothing reads it, so each
    // output uses two numbers, one for the load and one for the call. Both calls share the format
    // constant @.str0.
    EXPECT_EQ(ir,
        "  %1 = load i32, i32* @N, align 4\n"
        "  %2 = call i32 (i8*, ...) @printf(i8* getelementptr inbounds ([3 x i8], [3 x i8]* @.str0, "
        "i32 0, i32 0), i32 %1)\n"
        "  %3 = load i32, i32* @N, align 4\n"
        "  %4 = call i32 (i8*, ...) @printf(i8* getelementptr inbounds ([3 x i8], [3 x i8]* @.str0, "
        "i32 0, i32 0), i32 %3)\n");

    // Negating a type other than integer and real writes nothing and takes no temporary.
    ir.clear();
    int32_t before = llvm::temporaryCounter();
    TypeRecord text = typeRecord(stringType);
    EXPECT_TRUE(llvm::negate(&text, minusOp));
    EXPECT_EQ(llvm::temporaryCounter(), before);
    EXPECT_EQ(ir, "");
    TypeRecord real = typeRecord(realType);
    EXPECT_FALSE(llvm::negate(&real, plusOp));
    EXPECT_EQ(compileError.code, fatalLimitCode);
}

TEST_F(LlvmEmitterTest, AnEmitterFaultKeepsItsLineWarnsOnceAndGoesOn)
{
    IdRecord* routine = symbols.routine("HOST", integerType, {stringType, integerType}, {"PATH", "N"});
    TypeRecord integer = typeRecord(integerType);
    // PATH has a type that beginFunction cannot write as a parameter. The fault text goes into the
    // module in its place, the next parameter N is still written and the call returns true, so the
    // bad parameter costs one warning and not the compile.
    EXPECT_TRUE(llvm::beginFunction(routine));
    EXPECT_TRUE(contains(ir, "error function decleration parameter type 5 not implemented for parameter PATH\n"));
    EXPECT_TRUE(contains(ir, "i32 %N) nounwind ssp uwtable {\n"));
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_TRUE(contains(warnings()[0], "test.ll"));
    EXPECT_TRUE(contains(warnings()[0], "source line"));
    llvm::stackInteger(0);
    llvm::returnValue(&integer);
    llvm::endFunction(routine);
    EXPECT_EQ(compileError.failed, 0);

    // A string that is not a constant cannot be printed: one warning, no failure.
    warnings().clear();
    TypeRecord text = typeRecord(stringType);
    llvm::stackInteger(3);
    EXPECT_TRUE(llvm::output(&text));
    EXPECT_EQ(warnings().size(), 1u);

    // Operators a type has not are compile errors of their own.
    TypeRecord flag = typeRecord(boolType);
    EXPECT_FALSE(llvm::arithmetic(&flag, plusOp));
    // These failures do set compileError, and a later one replaces the code of the earlier: 32 for
    // arithmetic on a boolean, then 38 for output of an array type.
    EXPECT_EQ(compileError.code, 32);
    TypeRecord unknown = typeRecord(arrayType);
    EXPECT_FALSE(llvm::output(&unknown));
    EXPECT_EQ(compileError.code, 38);
}

TEST_F(LlvmEmitterTest, BranchesOnZeroGoWhereTheMachineGoes)
{
    // IF X < 5 THEN "lt" ELSE "ge" FI for X = 3 and 7, then on a constant false and on a
    // float zero read from memory: each jumps to the target only when the condition is false.
    IdRecord* x = symbols.variable("X", integerType, true);
    IdRecord* zeros = symbols.array("Z", realType, true, 0, 1);
    IdRecord* one = symbols.variable("ONE", realType, true);
    TypeRecord integer = typeRecord(integerType);
    beginProgram("BRANCHES");
    llvm::alloc(x, false, false);
    llvm::alloc(zeros, false, false);
    llvm::stackFloat(1.0f);
    llvm::alloc(one, false, true);
    startMain();
    for (int value : {3, 7}) {
        LabelRecord thenLabel, elseLabel, endLabel;
        takeLabelNumber(thenLabel);
        takeLabelNumber(elseLabel);
        takeLabelNumber(endLabel);
        llvm::stackInteger(value);
        llvm::unstack(x, nullptr);
        llvm::stackIdent(x, nullptr);
        llvm::stackInteger(5);
        llvm::comparison(&integer, lessOp);
        llvm::branchOn(2, thenLabel, elseLabel);
        llvm::label(thenLabel);
        outputString("lt ");
        llvm::branch(endLabel);
        llvm::label(elseLabel);
        outputString("ge ");
        // LLVM blocks do not fall through into the next one, so each arm ends with its own jump,
        // even this one, whose target follows directly.
        llvm::branch(endLabel);
        llvm::label(endLabel);
    }
    // Prints "true " when the pushed value counts as true and goes straight to elseLabel
    // otherwise. The condition comes as a callable so that it is pushed right before branchOn uses
    // it.
    auto branchOnValue = [&](auto pushCondition) {
        LabelRecord thenLabel, elseLabel;
        takeLabelNumber(thenLabel);
        takeLabelNumber(elseLabel);
        pushCondition();
        llvm::branchOn(2, thenLabel, elseLabel);
        llvm::label(thenLabel);
        outputString("true ");
        llvm::branch(elseLabel);
        llvm::label(elseLabel);
    };
    branchOnValue([] { llvm::stackBool(0); });
    branchOnValue([] { llvm::stackBool(1); });
    // The index 1 goes on the stack first, and stackAddress turns it into the element Z[1].
    // Nothing is stored into Z, so the value read is the zero its global starts with, and no text
    // is printed.
    branchOnValue([&] {
        llvm::stackInteger(1);
        llvm::stackAddress(zeros);
    });
    branchOnValue([&] { llvm::stackIdent(one, nullptr); });
    endProgram();

    ezllvm::LlvmCheck check = checkWithLlvm(folder, "branches", ir);
    ASSERT_TRUE(check.assembled) << check.assemblerMessages << ir;
    // 3 < 5 gives lt and 7 < 5 gives ge. Of the four values after them, the constant true and ONE
    // with 1.0 print; the constant false and Z[1] leave no text.
    EXPECT_EQ(check.output, "lt ge true true ");
}

TEST_F(LlvmEmitterTest, ProgramsRunUnderLliWithTheMachinesOutput)
{
    // SUM := 0; FOR I := 1 TO 10: SUM := SUM + I; OUTPUT "sum=", SUM; then a function with
    // two parameters, a real division and a text holding a percent sign.
    IdRecord* i = symbols.variable("I", integerType, true);
    IdRecord* sum = symbols.variable("SUM", integerType, true);
    IdRecord* r = symbols.variable("R", realType, true);
    IdRecord* add = symbols.routine("ADD", integerType, {integerType, integerType}, {"A", "B"});
    IdRecord* a = symbols.variable("A", integerType, false);
    IdRecord* b = symbols.variable("B", integerType, false);
    TypeRecord integer = typeRecord(integerType);
    TypeRecord real = typeRecord(realType);

    beginProgram("SUMS");
    llvm::alloc(i, false, false);
    llvm::alloc(sum, false, false);
    llvm::alloc(r, false, false);
    llvm::write("\n");
    ASSERT_TRUE(llvm::beginFunction(add));
    llvm::stackIdent(a, nullptr);
    llvm::stackIdent(b, nullptr);
    llvm::integerArithmetic(plusOp);
    llvm::returnValue(&integer);
    llvm::endFunction(add);
    startMain();
    llvm::stackInteger(0);
    llvm::unstack(sum, nullptr);
    llvm::stackInteger(1);
    llvm::unstack(i, nullptr);
    LabelRecord test, body, exit;
    takeLabelNumber(test);
    takeLabelNumber(body);
    takeLabelNumber(exit);
    llvm::branch(test);
    llvm::label(test);
    llvm::stackIdent(i, nullptr);
    llvm::stackInteger(10);
    llvm::comparison(&integer, lessEqualOp);
    llvm::branchOn(2, body, exit);
    llvm::label(body);
    llvm::stackIdent(sum, nullptr);
    llvm::stackIdent(i, nullptr);
    llvm::integerArithmetic(plusOp);
    llvm::unstack(sum, nullptr);
    llvm::stackIdent(i, nullptr);
    llvm::stackInteger(1);
    llvm::integerArithmetic(plusOp);
    llvm::unstack(i, nullptr);
    llvm::branch(test);
    llvm::label(exit);
    outputString("sum=");
    llvm::stackIdent(sum, nullptr);
    llvm::output(&integer);
    outputString(" ");
    llvm::stackInteger(40);
    llvm::stackIdent(sum, nullptr);
    llvm::call(add, 0);
    llvm::output(&integer);
    outputString(" ");
    llvm::stackFloat(9.0f);
    llvm::stackFloat(2.0f);
    llvm::realArithmetic("fdiv", "Division");
    llvm::unstack(r, nullptr);
    llvm::stackIdent(r, nullptr);
    llvm::output(&real);
    // The text has to reach the output unchanged: taken as a printf format, its %d would be
    // replaced by a number.
    outputString(" 100%d");
    endProgram();

    ezllvm::LlvmCheck check = checkWithLlvm(folder, "sums", ir);
    ASSERT_TRUE(check.assembled) << check.assemblerMessages << ir;
    EXPECT_EQ(check.output, "sum=55 95 4.500000 100%d");
}

TEST_F(LlvmEmitterTest, OutputAfterAReturnIsDroppedUntilTheNextLabel)
{
    // IF N > 0 THEN RETURN 1; N := 2 FI; RETURN 0 -- the dead store after the first return
    // is dropped and its temporaries leave no gap in the numbering.
    IdRecord* n = symbols.variable("N", integerType, true);
    IdRecord* f = symbols.routine("F", integerType, {});
    IdRecord* p = symbols.routine("P", voidType, {});
    TypeRecord integer = typeRecord(integerType);
    beginProgram("RETURNS");
    llvm::alloc(n, false, false);
    llvm::write("\n");
    llvm::beginFunction(f);
    LabelRecord thenLabel, elseLabel;
    takeLabelNumber(thenLabel);
    takeLabelNumber(elseLabel);
    llvm::stackIdent(n, nullptr);
    llvm::stackInteger(0);
    llvm::comparison(&integer, greaterOp);
    llvm::branchOn(2, thenLabel, elseLabel);
    llvm::label(thenLabel);
    llvm::stackInteger(1);
    llvm::returnValue(&integer);
    // Nothing from here to the next label may reach ir. Past a terminator LLVM starts a new
    // unnamed block, which takes a number of its own and would shift the ones that follow.
    llvm::stackIdent(n, nullptr);
    llvm::stackIdent(n, nullptr);
    llvm::integerArithmetic(plusOp);
    llvm::unstack(n, nullptr);
    llvm::branch(elseLabel);
    llvm::label(elseLabel);
    llvm::stackIdent(n, nullptr);
    // This path is taken when N is not above 0 and returns N itself. Main sets N to 5, so the run
    // takes the first return and prints 1.
    llvm::returnValue(&integer);
    llvm::endFunction(f);
    // A procedure closes its definition like a function; a bare return is "ret void".
    llvm::beginFunction(p);
    outputString("p");
    llvm::returnValue(nullptr);
    outputString("dead");
    llvm::endFunction(p);
    startMain();
    llvm::stackInteger(5);
    llvm::unstack(n, nullptr);
    llvm::call(f, 0);
    llvm::output(&integer);
    llvm::call(p, 0);
    endProgram();

    EXPECT_EQ(ir.find("ret i32 %1\n  ret"), std::string::npos);
    ezllvm::LlvmCheck check = checkWithLlvm(folder, "returns", ir);
    ASSERT_TRUE(check.assembled) << check.assemblerMessages << ir;
    EXPECT_EQ(check.output, "1p");
}

TEST_F(LlvmEmitterTest, ElementsCountFromTheLowerBound)
{
    // A[2:4] := 7, 8, 9 through constant and computed indices, read back and printed.
    IdRecord* arr = symbols.array("A", integerType, true, 2, 4);
    IdRecord* i = symbols.variable("I", integerType, true);
    TypeRecord integer = typeRecord(integerType);
    beginProgram("BOUNDS");
    llvm::alloc(arr, false, false);
    llvm::alloc(i, false, false);
    startMain();
    for (int index = 2; index <= 4; ++index) {
        llvm::stackInteger(index);
        llvm::unstack(i, nullptr);
        llvm::stackIdent(i, nullptr);
        // The index is on the stack before stackAddress and the value comes after it, the order in
        // which unstackAddress is given them. Index 2 stores 2 + 5 = 7 in the first element, and
        // the loop ends with 9 in A[4].
        llvm::stackAddress(arr);
        llvm::stackInteger(index + 5);
        llvm::unstackAddress(arr);
    }
    for (int index = 2; index <= 4; ++index) {
        // The lower bound is taken off a constant index: 2 becomes the offset 2 - 2 = 0, which is
        // the i64 0 in the line checked below, and 4 becomes 2, the last of the three elements.
        llvm::stackInteger(index);
        llvm::stackAddress(arr);
        llvm::output(&integer);
    }
    endProgram();
    EXPECT_TRUE(contains(ir, "getelementptr inbounds [3 x i32], [3 x i32]* @A, i32 0, i64 0\n"));
    ezllvm::LlvmCheck check = checkWithLlvm(folder, "bounds", ir);
    ASSERT_TRUE(check.assembled) << check.assemblerMessages << ir;
    EXPECT_EQ(check.output, "789");
}
