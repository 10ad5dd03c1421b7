// Expressions, comparisons, conversions, labels, branches, calls and output of the LLVM IR
// emitter; the state and the module frame are in CodeGenLLVM.cpp.

#include <climits>
#include <cmath>
#include <cstring>

#include "CodeGenLLVM.h"
#include "CodeGenLLVMState.h"
#include "EzDiagnostics.h"
#include "EzScanner.h"
#include "Log.h"

namespace Vantorel::CodeGenLLVM {

using namespace detail;

namespace {

// A null type gives UINT32_MAX, so the switches below fall to their default case instead of
// reading through null.
uint32_t typeOf(const TypeRecord* type)
{
    return type ? type->type : UINT32_MAX;
}

// A missing class or name gives an empty string, because the result goes straight into %s formats,
// where a null pointer would be undefined.
const char* classNameOf(const IdRecord* classIdent)
{
    return classIdent && classIdent->name ? classIdent->name : "";
}

// The cast through int16_t extends the sign of the low 16 bits and ignores the rest: 1 gives 1,
// 65535 gives -1 and 65536 gives 0.
int32_t lowBits16(uint64_t constant)
{
    return static_cast<int16_t>(static_cast<uint16_t>(constant));
}

// Wrapping 32-bit arithmetic: the fold must give what the machine's int32 gives.
int32_t wrap(int64_t value)
{
    // Narrowing goes through unsigned types, where dropping the high bits is well defined:
    // 2147483648 comes out as -2147483648. Callers compute in int64_t, so the sum, difference or
    // product of two int32 values cannot overflow before it gets here.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// The machine's quotient of two constants: 0 divided by anything is 0 and INT_MIN / -1 wraps. A
// quotient by zero is not folded: the run must stop where the machine stops.
bool foldedQuotient(int32_t left, int32_t right, int32_t& quotient)
{
    // This test must stay ahead of the zero-divisor test: 0 / 0 folds to 0, while 7 / 0 returns
    // false and leaves quotient untouched.
    if (left == 0) {
        quotient = 0;
        return true;
    }
    if (right == 0)
        return false;
    // INT_MIN / -1 does not fit an int32 and is undefined in C++, so the result is given without
    // dividing. Other quotients are cut toward zero: -7 / 2 gives -3.
    quotient = (left == INT_MIN && right == -1) ? INT_MIN : left / right;
    return true;
}

// A one-bit or byte temporary as a whole integer operand.
LlvmValueRecord widenedToI32(LlvmValueRecord value)
{
    // A constant has no temporary to convert; intOperand() writes it as decimal text.
    if (isConstantValue(value))
        return value;
    // The byte is cut to its lowest bit first, so the result is 0 or 1 whatever the other seven
    // bits hold: a byte of 3 becomes 1.
    if (value.kind == llvmI8Kind) {
        int32_t bit = nextTemporary();
        emitLlvmf("  %%%d = trunc i8 %%%d to i1\n", bit, value.reg);
        int32_t whole = nextTemporary();
        emitLlvmf("  %%%d = zext i1 %%%d to i32\n", whole, bit);
        // Temporary and kind change together, so that later code names the new value with the type
        // it has. The record is a copy, so callers must go on with the returned one.
        value.reg = whole;
        value.kind = llvmI32Kind;
    } else if (value.kind == llvmI1Kind) {
        int32_t whole = nextTemporary();
        emitLlvmf("  %%%d = zext i1 %%%d to i32\n", whole, value.reg);
        value.reg = whole;
        value.kind = llvmI32Kind;
    }
    return value;
}

// LLVM reads a 0x constant as the bits of a double even where the type is float, so the digits
// must come from the widened value: 1.0f is written 0x3FF0000000000000.
std::string floatOperand(const LlvmValueRecord& value)
{
    if (isConstantValue(value))
        return "0x" + hexOf(value);
    return "%" + std::to_string(value.reg);
}

// The length in the array type counts the terminating zero and must equal that of the global's
// definition, or the IR is rejected. Entry 3 holding two plain characters gives [3 x i8] and
// @.str3. Only the length is wanted from poolLiteral(), hence the null body.
std::string formatPointer(int entry)
{
    int length = poolLiteral(poolEntry(entry), nullptr);
    char text[160];
    std::snprintf(text, sizeof text,
        "i8* getelementptr inbounds ([%d x i8], [%d x i8]* @.str%d, i32 0, i32 0)", length, length,
        entry);
    return text;
}

// printf returns an i32, and LLVM numbers an unnamed result even if nobody uses it, so the call
// must take a temporary or the numbering would slip. The argument carries its own type, as in "i32
// %7"; null means the format is printed alone.
void printfCall(int entry, const char* argument)
{
    int32_t reg = nextTemporary();
    std::string format = formatPointer(entry);
    if (argument)
        emitLlvmf("  %%%d = call i32 (i8*, ...) @printf(%s, %s)\n", reg, format.c_str(), argument);
    else
        emitLlvmf("  %%%d = call i32 (i8*, ...) @printf(%s)\n", reg, format.c_str());
}

// An i1 comparison result printed as a number.
LlvmValueRecord widenedBit(LlvmValueRecord value, const char* to)
{
    // Constants and values that are already wide come back unchanged. For an i1 only the temporary
    // is replaced and the kind still says i1, so the caller must write the result with the type it
    // asked for.
    if (isConstantValue(value) || value.kind != llvmI1Kind)
        return value;
    int32_t reg = nextTemporary();
    emitLlvmf("  %%%d = zext i1 %%%d to %s\n", reg, value.reg, to);
    value.reg = reg;
    return value;
}

} // namespace

// Chooses the instruction by operand type; operands and result travel on the emitter's value
// stack, and the return value tells the caller whether compilation goes on. For strings nothing is
// emitted and the stack is not touched.
bool arithmetic(TypeRecord* type, int op)
{
    switch (typeOf(type)) {
    case integerType:
        return integerArithmetic(op);
    case realType:
        switch (op) {
        case timesOp: realArithmetic("fmul", "Multiplication"); return true;
        case divideOp: realArithmetic("fdiv", "Division"); return true;
        case plusOp: realArithmetic("fadd", "Addition"); return true;
        case minusOp: realArithmetic("fsub", "Subtraction"); return true;
        default: return reportErrorNear("Error in real arithmetic.", 32);
        }
    case stringType:
        return true;
    case boolType:
        return reportErrorNear("Error in boolean arithmetic (not implemented).", 32);
    default:
        Log::errorf("output type not recognized\n");
        warnAndGoOn("arithmetic on a type the LLVM output does not know");
        return true;
    }
}

// Pops the right operand first, since it was pushed last. Two constants fold into a new constant
// without any output; otherwise one instruction is written and its temporary pushed. The six
// integer comparisons come through here too, and comparison() corrects the kind of their result
// afterwards.
bool integerArithmetic(int op)
{
    EmitterState& s = state();
    LlvmValueRecord r = pop();
    LlvmValueRecord l = pop();
    if (l.isConstant && r.isConstant) {
        int32_t a = l.intValue();
        int32_t b = r.intValue();
        switch (op) {
        // Widening one factor makes the whole product 64 bits wide: 65536 * 65536 is 4294967296,
        // which wraps to 0.
        case timesOp: stackInteger(wrap(static_cast<int64_t>(a) * b)); return true;
        case divideOp: {
            int32_t quotient = 0;
            // With a zero divisor nothing is folded: control leaves the switch and the division is
            // emitted below with its constant operands, so the check happens at run time.
            if (!foldedQuotient(a, b, quotient))
                break;
            stackInteger(quotient);
            return true;
        }
        case plusOp: stackInteger(wrap(static_cast<int64_t>(a) + b)); return true;
        case minusOp: stackInteger(wrap(static_cast<int64_t>(a) - b)); return true;
        default:
            // Comparisons of two constants are written with constant operands below.
            break;
        }
    }
    // The instruction goes into the IR text and the model name into the flow graph, so each
    // operator needs both. An operator without a case ends in the error after both operands have
    // been popped.
    const char* instruction = nullptr;
    const char* model = nullptr;
    switch (op) {
    case timesOp: instruction = "mul"; model = "Multiplication"; break;
    // The machine's division, with its checks (see endModule).
    case divideOp: instruction = "call i32 @ez.divi(i32"; model = "Division"; break;
    case plusOp: instruction = "add"; model = "Addition"; break;
    case minusOp: instruction = "sub"; model = "Subtraction"; break;
    case lessOp: instruction = "icmp slt"; model = "NumberLess"; break;
    case lessEqualOp: instruction = "icmp sle"; model = "NumberLessEqual"; break;
    case greaterEqualOp: instruction = "icmp sge"; model = "NumberGreaterEqual"; break;
    case greaterOp: instruction = "icmp sgt"; model = "NumberGreater"; break;
    case notEqualOp: instruction = "icmp ne"; model = "NumberNotEqual"; break;
    case equalOp: instruction = "icmp eq"; model = "NumberEqual"; break;
    default: return reportErrorNear("Error in integer arithmetic.", 32);
    }
    // An array element arrives as an address and has to be loaded before use. The left operand is
    // loaded ahead of the right one, so the loads appear in source order.
    if (l.isAddress && l.reg >= 0) {
        if (l.kind == llvmI32Kind) {
            int32_t reg = nextTemporary();
            emitLlvmf("  %%%d = load i32, i32*  %%%d, align 4\n", reg, l.reg);
            l.reg = reg;
            l.isAddress = false;
        } else {
            emitLlvm("<<ERROR>> array dereferencing not implemented for identType\n");
            warnAndGoOn("an element operand of a type the LLVM output does not load");
        }
    }
    // Loading and widening write lines and take temporaries of their own, so they must be finished
    // before the result's temporary is taken: LLVM wants unnamed temporaries defined in rising
    // order without gaps.
    l = widenedToI32(l);
    r = widenedToI32(loadedValue(r));
    int32_t reg = nextTemporary();
    // The division text is a call left open, so it needs a second i32 and the closing parenthesis:
    // %5 = call i32 @ez.divi(i32 %3, i32 %4). The other instructions name the type once: %5 = add
    // i32 %3, %4.
    if (op == divideOp)
        emitLlvmf("  %%%d = %s %s, i32 %s)\n", reg, instruction, intOperand(l).c_str(), intOperand(r).c_str());
    else
        emitLlvmf("  %%%d = %s i32 %s, %s\n", reg, instruction, intOperand(l).c_str(), intOperand(r).c_str());
    pushResult(reg, llvmI32Kind);
    // The node is attached to the value on top of the stack, so this must follow pushResult(). The
    // popped records l and r still supply the inputs of the node.
    markTopFlow(s.recorder.flowOperatorNode(model, flowOf(l), flowOf(r)), 0);
    return true;
}

// Works like integerArithmetic() but folds nothing: two constants are written as operands. It also
// writes the fcmp instructions for comparison(), and then the pushed float kind is only
// provisional.
void realArithmetic(const char* instruction, const char* model)
{
    EmitterState& s = state();
    LlvmValueRecord r = pop();
    // Although the right operand is popped first, the left one is loaded first, which keeps the
    // loads in source order.
    LlvmValueRecord l = loadedValue(pop());
    r = loadedValue(r);
    int32_t reg = nextTemporary();
    // A real division goes through the machine's rule: 0 divided by anything stays 0 (see endModule).
    if (std::strcmp(instruction, "fdiv") == 0)
        emitLlvmf("  %%%d = call float @ez.divr(float %s, float %s)\n", reg, floatOperand(l).c_str(),
                  floatOperand(r).c_str());
    else
        emitLlvmf("  %%%d = %s float %s, %s\n", reg, instruction, floatOperand(l).c_str(), floatOperand(r).c_str());
    pushResult(reg, llvmFloatKind);
    markTopFlow(s.recorder.flowOperatorNode(model, flowOf(l), flowOf(r)), 0);
}

// A comparison is treated as arithmetic with an icmp or fcmp instruction, after which the result
// on the stack is marked as one bit. Bools take the integer path, where widenedToI32() turns byte
// and one-bit temporaries into whole integers.
bool comparison(TypeRecord* type, int op)
{
    EmitterState& s = state();
    if (LlvmValueRecord* last = top(); last && last->kind == llvmI1Kind) {
        LlvmValueRecord bit = pop();
        int32_t reg = nextTemporary();
        emitLlvmf("  %%%d = sext i1 %%%d to i32\n", reg, bit.reg);
        pushResult(reg, llvmI32Kind);
    }
    switch (typeOf(type)) {
    case integerType:
    case boolType:
        if (!integerArithmetic(op))
            return false;
        break;
    case realType:
        // These are LLVM's ordered predicates: if either operand is NaN the result is false, and
        // that includes "one", the not-equal test.
        switch (op) {
        case lessOp: realArithmetic("fcmp olt", "NumberLess"); break;
        case lessEqualOp: realArithmetic("fcmp ole", "NumberLessEqual"); break;
        case greaterEqualOp: realArithmetic("fcmp oge", "NumberGreaterEqual"); break;
        case greaterOp: realArithmetic("fcmp ogt", "NumberGreater"); break;
        case notEqualOp: realArithmetic("fcmp one", "NumberNotEqual"); break;
        case equalOp: realArithmetic("fcmp oeq", "NumberEqual"); break;
        default: return reportFatal("Internal error in realComparison");
        }
        break;
    default:
        break;
    }
    LlvmValueRecord* result = top();
    if (!result)
        return true;
    // The arithmetic pushed its result as i32 or float, but icmp and fcmp yield an i1. The kind
    // must be put right here, because widenedToI32(), widenedBit() and branchOn() choose their
    // conversion by it.
    result->kind = llvmI1Kind;
    s.recorder.branchNode(flowOf(*result));
    return true;
}

// Minus is the one operator accepted. Values of types other than integer and real stay on the
// stack as they are.
bool negate(TypeRecord* type, int op)
{
    if (op != minusOp)
        return reportFatal("Error in monadic arithmetic.");
    uint32_t code = typeOf(type);
    if (code != integerType && code != realType)
        return true;
    LlvmValueRecord v = loadedValue(pop());
    // A constant operand (a folded expression) stays a constant.
    if (code == integerType) {
        if (isConstantValue(v)) {
            // The negation is done in 64 bits, since -INT_MIN does not fit an int32: 2147483648
            // then wraps back to -2147483648.
            stackInteger(wrap(-static_cast<int64_t>(v.intValue())));
            return true;
        }
        int32_t reg = nextTemporary();
        emitLlvmf("  %%%d = sub nsw i32 0, %%%d\n", reg, v.reg);
        pushResult(reg, llvmI32Kind);
    } else {
        if (isConstantValue(v)) {
            stackFloat(-v.floatValue());
            return true;
        }
        int32_t reg = nextTemporary();
        // Subtracting from -0.0 instead of 0.0 gets the sign of zero right: -0.0 - 0.0 is -0.0,
        // whereas 0.0 - 0.0 would be +0.0.
        emitLlvmf("  %%%d = fsub float -0.000000e+00, %%%d\n", reg, v.reg);
        pushResult(reg, llvmFloatKind);
    }
    return true;
}

void realToInteger()
{
    LlvmValueRecord v = loadedValue(pop());
    if (isConstantValue(v)) {
        float value = v.floatValue();
        // A C++ cast is undefined for NaN, infinity and values too large for an int32, so those
        // become 0. Other values are cut toward zero: -2.7 gives -2.
        stackInteger(std::isfinite(value) && std::fabs(value) < 2147483648.0f
                ? static_cast<int32_t>(value)
                : 0);
        return;
    }
    int32_t reg = nextTemporary();
    emitLlvmf("  %%%d = fptosi float %%%d to i32\n", reg, v.reg);
    pushResult(reg, llvmI32Kind);
}

void integerToReal()
{
    LlvmValueRecord v = loadedValue(pop());
    if (isConstantValue(v)) {
        stackFloat(static_cast<float>(v.intValue()));
        return;
    }
    // The instruction below names its operand as i32, so a comparison bit or a bool byte must be
    // widened first or the types would clash.
    v = widenedToI32(v);
    int32_t reg = nextTemporary();
    emitLlvmf("  %%%d = sitofp ", reg);
    emitLlvmf(" i32 %%%d to float\n", v.reg);
    pushResult(reg, llvmFloatKind);
}

// Unlike the two functions above, this one takes any pair of the four number types. A constant is
// converted here according to its own kind; a temporary gets an instruction chosen from fromType
// and toType.
void convert(uint32_t fromType, uint32_t toType)
{
    LlvmValueRecord v = loadedValue(pop());
    if (v.isConstant) {
        bool fromFloat = v.kind == llvmFloatKind || v.kind == llvmDoubleKind;
        bool known = v.kind == llvmI1Kind || v.kind == llvmI32Kind || fromFloat;
        // A double holds each int32 and each float exactly, so one intermediate value serves all
        // the source kinds without losing digits.
        double value = v.kind == llvmI1Kind ? lowBits16(v.constant)
            : fromFloat                     ? static_cast<double>(v.floatValue())
                                            : static_cast<double>(v.intValue());
        if (known && toType == integerType) {
            // The same rule as in realToInteger(): what cannot be cast becomes 0.
            stackInteger(std::isfinite(value) && std::fabs(value) < 2147483648.0
                    ? static_cast<int32_t>(value)
                    : 0);
            return;
        }
        if (known && toType == realType) {
            stackFloat(static_cast<float>(value));
            return;
        }
        if (known && toType == doubleType) {
            stackDouble(value);
            return;
        }
        Log::errorf("unstack : type not recognized\n");
        warnAndGoOn("a constant conversion the LLVM output does not know");
        return;
    }
    const char* toText = nullptr;
    int32_t kind = llvmNoKind;
    switch (toType) {
    case integerType: toText = "i32"; kind = llvmI32Kind; break;
    case longType: toText = "i64"; kind = llvmI64Kind; break;
    case realType: toText = "float"; kind = llvmFloatKind; break;
    case doubleType: toText = "double"; kind = llvmDoubleKind; break;
    default: break;
    }
    if (!toText) {
        Log::errorf("unstack : type not recognized\n");
        warnAndGoOn("a conversion to a type the LLVM output does not know");
        return;
    }
    // No instruction is needed, but the loaded value goes back on the stack, so an address has
    // become a plain value even here.
    if (fromType == toType) {
        push(v);
        return;
    }
    // The instruction must fit the pair: widening and narrowing between the two floating
    // types and between the two integer widths have instructions of their own.
    const char* opening = nullptr;
    bool toFloating = toType == realType || toType == doubleType;
    switch (fromType) {
    // Integer to double, for example, ends up as %4 = sitofp i32 %3 to double, and integer to long
    // as %4 = sext i32 %3 to i64.
    case integerType: opening = toType == longType ? "sext i32" : "sitofp i32"; break;
    case longType: opening = toFloating ? "sitofp i64" : "trunc i64"; break;
    case realType: opening = toType == doubleType ? "fpext float" : "fptosi float"; break;
    case doubleType: opening = toType == realType ? "fptrunc double" : "fptosi double"; break;
    default: break;
    }
    int32_t reg = nextTemporary();
    if (opening)
        emitLlvmf("  %%%d = %s ", reg, opening);
    pushResult(reg, kind);
    emitLlvmf("%%%d to %s\n", v.reg, toText);
}

// Code after a label can be reached by a branch, so dropped output resumes here. The flag must be
// cleared before the label is written, or the label itself would be lost and branches to it would
// have no target.
void label(LabelRecord& label)
{
    EmitterState& s = state();
    // An index of -1 means that no routine is open, and then there is no flag to clear.
    if (s.currentRoutine >= 0)
        s.routines[static_cast<size_t>(s.currentRoutine)].suppressed = false;
    emitLlvmf("\nL%d:\n", label.number);
    s.recorder.mergeNode(label);
}

// The jump is recorded twice, as IR text and as an edge in the flow graph, to keep the two in
// step.
void branch(LabelRecord& label)
{
    emitLlvmf("  br label %%L%d\n", label.number);
    state().recorder.flowConnectToLabel(label);
}

// Pops the condition, reduces it to one bit and writes a two-way branch, in which a condition of
// zero leads to target. The form of the test depends on whether the condition is an address, a
// constant or a loaded value; an i1 temporary is used directly.
void branchOn(int condition, LabelRecord& fallThrough, LabelRecord& target)
{
    EmitterState& s = state();
    LlvmValueRecord c = pop();
    int32_t test = c.reg;
    // Some of the tests below come out true for a condition that does not hold. They set this
    // flag, and the two labels are swapped when the branch is written.
    bool trueWhenFalse = false;
    if (c.isAddress && c.reg >= 0) {
        int32_t loaded = nextTemporary();
        switch (c.kind) {
        case llvmI8Kind:
            emitLlvmf("  %%%d = load i8, i8* %%%d, align 1\n", loaded, c.reg);
            test = nextTemporary();
            emitLlvmf("  %%%d = trunc i8 %%%d to i1\n", test, loaded);
            break;
        case llvmI32Kind:
            emitLlvmf("  %%%d = load i32, i32* %%%d, align 4\n", loaded, c.reg);
            test = nextTemporary();
            emitLlvmf("  %%%d = icmp eq i32 %%%d, 1\n", test, loaded);
            break;
        case llvmFloatKind:
            emitLlvmf("  %%%d = load float, float* %%%d, align 4\n", loaded, c.reg);
            test = nextTemporary();
            emitLlvmf("  %%%d = fcmp ueq float %%%d, 0.000000e+00\n", test, loaded);
            trueWhenFalse = true;
            break;
        default:
            break;
        }
    } else if (isConstantValue(c)) {
        // A constant is put through a comparison as well, so that the branch always has a
        // temporary to name.
        test = nextTemporary();
        switch (c.kind) {
        case llvmFloatKind:
            emitLlvmf("  %%%d = fcmp une float 0x%s, 0.000000e+00\n", test, hexOf(c).c_str());
            break;
        case llvmI8Kind:
            emitLlvmf("  %%%d = icmp ne i32 %d, 1\n", test, lowBits16(c.constant));
            trueWhenFalse = true;
            break;
        default:
            emitLlvmf("  %%%d = icmp ne i32 %d, 1\n", test, c.intValue());
            trueWhenFalse = true;
            break;
        }
    } else if (c.kind == llvmI8Kind) {
        // A loaded bool is a byte; the branch needs one bit.
        test = nextTemporary();
        emitLlvmf("  %%%d = trunc i8 %%%d to i1\n", test, c.reg);
    } else if (c.kind == llvmI32Kind) {
        test = nextTemporary();
        emitLlvmf("  %%%d = icmp ne i32 %%%d, 0\n", test, c.reg);
    } else if (c.kind == llvmFloatKind) {
        test = nextTemporary();
        emitLlvmf("  %%%d = fcmp une float %%%d, 0.000000e+00\n", test, c.reg);
    }
    if (condition == 2) {
        // An integer constant 0 gives "icmp ne i32 0, 1", which is true, and the swap puts target
        // first, so control goes to target. A constant 1 makes the test false and takes the second
        // label, fallThrough. A loaded 0 tests false without a swap and reaches target as the
        // second label.
        const LabelRecord& first = trueWhenFalse ? target : fallThrough;
        const LabelRecord& second = trueWhenFalse ? fallThrough : target;
        emitLlvmf("  br i1 %%%d, label %%L%d, label %%L%d\n", test, first.number, second.number);
    } else {
        Log::errorf("branchOn instruction condition %d not recognized\n", condition);
        warnAndGoOn("a conditional branch on a condition the LLVM output does not know");
    }
    // Both ways out of the branch become edges, whichever order the labels had in the text.
    s.recorder.flowConnectToLabel(fallThrough);
    s.recorder.flowConnectToLabel(target);
}

void dropFlowJumps(LabelRecord& label)
{
    state().recorder.dropFlowJumps(label);
}

namespace {

// The argument list of a call: values popped, written in the order they were pushed.
std::string argumentText(TypeRecord* params)
{
    // The parameters are gathered into a vector first because the values come off the stack last
    // to first: for two parameters, the value on top belongs to index 1.
    std::vector<TypeRecord*> list;
    for (TypeRecord* param = params; param; param = param->next)
        list.push_back(param);
    std::vector<LlvmValueRecord> values(list.size());
    for (size_t i = list.size(); i-- > 0;)
        values[i] = pop();
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        TypeRecord* param = list[i];
        LlvmValueRecord v = values[i];
        // Scalars are passed by value, so an address is loaded first; an object is passed by
        // pointer and must keep its address. The load is written at once, so this function has to
        // run before the caller starts the line of the call.
        if (param->type != classType)
            v = loadedValue(v);
        // Determined once, after the load. It stays right after widenedBit(), which hands
        // constants back unchanged.
        bool constant = isConstantValue(v);
        char piece[320];
        switch (param->type) {
        case integerType:
            v = widenedBit(v, "i32");
            std::snprintf(piece, sizeof piece, constant ? "i32 %d" : "i32 %%%d",
                constant ? v.intValue() : v.reg);
            break;
        case longType:
            std::snprintf(piece, sizeof piece, constant ? "i64 %d" : "i64 %%%d",
                constant ? v.intValue() : v.reg);
            break;
        case realType:
            std::snprintf(piece, sizeof piece, "float %s", floatOperand(v).c_str());
            break;
        case charType:
        case boolType:
            v = widenedBit(v, "i8");
            std::snprintf(piece, sizeof piece, constant ? "i8 %d" : "i8 %%%d",
                constant ? lowBits16(v.constant) : v.reg);
            break;
        case doubleType:
            std::snprintf(piece, sizeof piece, "double %s", floatOperand(v).c_str());
            break;
        case classType: {
            const char* cn = classNameOf(param->refId);
            if (v.reg >= 1 || v.identifier)
                std::snprintf(piece, sizeof piece, "%%struct.%s* %s", cn, objectOperand(v).c_str());
            else
                std::snprintf(piece, sizeof piece, "%%struct.%s* %%<< !!! ERROR UNKOWN VAR NAME !!!>>",
                    cn);
            break;
        }
        default:
            std::snprintf(piece, sizeof piece,
                "error function decleration parameter type %d not implemented for parameter %s\n",
                static_cast<int>(param->type), param->name ? param->name : "");
            warnAndGoOn("an argument of a type the LLVM output does not pass");
            // All the values were popped before this loop, so leaving early does not disturb the
            // stack.
            return text + piece;
        }
        if (i > 0)
            text += ", ";
        text += piece;
    }
    return text;
}

} // namespace

// Loads are written while the list is being built, so they come out ahead of the list text.
void arguments(TypeRecord* params)
{
    emitLlvm(argumentText(params).c_str());
}

// Builds the object and argument texts first, then writes the head of the call by result type,
// then the operands, and pushes the result if there is one. A routine without a result type counts
// as void.
void call(IdRecord* routine, int32_t thisRegister)
{
    if (!routine)
        return;
    const char* name = routine->name ? routine->name : "";
    IdRecord* owner = routine->classIdent;
    TypeRecord* result = routine->type;
    uint32_t code = result ? result->type : voidType;

    // Operands first: loading an argument takes a temporary, which must come before the
    // call's own.
    std::string object;
    if (owner) {
        const char* cn = classNameOf(owner);
        char text[320];
        // Register 0 stands for no given object: the object is then taken from the stack.
        if (thisRegister != 0) {
            std::snprintf(text, sizeof text, "%%struct.%s* %%%d", cn, thisRegister);
        } else {
            // The object lies above the arguments on the stack, so it must be popped before
            // argumentText() takes its values.
            LlvmValueRecord o = pop();
            std::snprintf(text, sizeof text, "%%struct.%s* %s", cn, objectOperand(o).c_str());
        }
        object = text;
        if (routine->params)
            object += ", ";
    }
    std::string args = argumentText(routine->params);

    // Stays -1 for a call without a result, which keeps the end of the function from pushing
    // anything.
    int32_t reg = -1;
    int32_t kind = llvmNoKind;
    bool isAddress = false;
    switch (code) {
    case voidType:
        // A void pointer result is a real value: it is returned as i8* and pushed as an address.
        if (result && result->pointer) {
            reg = nextTemporary();
            emitLlvmf("  %%%d = call i8* @%s(", reg, name);
            kind = llvmStructPointerKind;
            isAddress = true;
        } else {
            emitLlvmf("  call void @%s(", name);
        }
        break;
    case integerType:
        reg = nextTemporary();
        emitLlvmf("  %%%d = call i32 @%s(", reg, name);
        kind = llvmI32Kind;
        break;
    case realType:
        reg = nextTemporary();
        emitLlvmf("  %%%d = call float @%s(", reg, name);
        kind = llvmFloatKind;
        break;
    case boolType:
        reg = nextTemporary();
        emitLlvmf("  %%%d = call i8 @%s(", reg, name);
        kind = llvmI8Kind;
        break;
    case doubleType:
        reg = nextTemporary();
        emitLlvmf("  %%%d = call double @%s(", reg, name);
        kind = llvmDoubleKind;
        break;
    case classType:
        reg = nextTemporary();
        emitLlvmf("  %%%d = call %%struct.%s* @%s(", reg, classNameOf(result->refId), name);
        kind = llvmStructPointerKind;
        break;
    default:
        emitLlvmf("error function call (jump) not implemented for type %d used by ident %s\n",
            static_cast<int>(code), name);
        warnAndGoOn("a call of a routine whose result type the LLVM output does not know");
        break;
    }
    emitLlvm(object.c_str());
    emitLlvm(args.c_str());
    emitLlvm(")\n");
    if (reg >= 0)
        pushResult(reg, kind, isAddress);
}

// Relies on the first four pool entries being the printf formats: 0 for integers and bools, 1 for
// reals and doubles, 2 for strings and 3 for characters. Their order in the pool must not change
// without changing the numbers here.
bool output(TypeRecord* type)
{
    EmitterState& s = state();
    switch (typeOf(type)) {
    case integerType: {
        LlvmValueRecord v = pop();
        s.recorder.flowDecimalDisplay(flowOf(v));
        if (v.reg < 0) {
            const char* text = "CodeGenLLVM stack top string not a integer stack\n";
            Log::infof("%s", text);
            Log::warningf("%s", text);
            Log::printf("%s", text);
            Log::debugf("%s", text);
            return true;
        }
        // A comparison result is still one bit wide, so it is widened to match the i32 named in
        // the argument.
        v = widenedBit(loadedValue(v), "i32");
        std::string argument = "i32 %" + std::to_string(v.reg);
        printfCall(0, argument.c_str());
        return true;
    }
    case boolType: {
        LlvmValueRecord v = pop();
        s.recorder.flowDecimalDisplay(flowOf(v));
        if (v.reg < 0) {
            Log::errorf("CodeGenLLVM stack top string not a boolean stack\n");
            warnAndGoOn("output of a bool constant");
            return true;
        }
        v = widenedBit(loadedValue(v), "i8");
        std::string argument = "i8 %" + std::to_string(v.reg);
        printfCall(0, argument.c_str());
        return true;
    }
    case realType: {
        LlvmValueRecord v = pop();
        s.recorder.flowDecimalDisplay(flowOf(v));
        if (v.reg < 0) {
            Log::errorf("CodeGenLLVM stack top string not a real address\n");
            warnAndGoOn("output of a real constant");
            return true;
        }
        v = loadedValue(v);
        // Variadic C functions receive a float as a double, so printf would misread an unwidened
        // value.
        int32_t wide = nextTemporary();
        emitLlvmf("  %%%d = fpext float %%%d to double\n", wide, v.reg);
        std::string argument = "double %" + std::to_string(wide);
        printfCall(1, argument.c_str());
        return true;
    }
    case doubleType: {
        LlvmValueRecord v = pop();
        if (v.reg < 0) {
            Log::errorf("CodeGenLLVM stack top string not a real address\n");
            warnAndGoOn("output of a double constant");
            return true;
        }
        if (v.isAddress) {
            int32_t reg = nextTemporary();
            emitLlvmf("  %%%d = load double, double* %%%d, align 4\n", reg, v.reg);
            v.reg = reg;
        }
        std::string argument = "double %" + std::to_string(v.reg);
        printfCall(1, argument.c_str());
        return true;
    }
    case charType: {
        LlvmValueRecord v = pop();
        // The address of a character is handed over as a zero-terminated string; a character value
        // is printed singly below.
        if (v.isAddress && v.reg >= 0) {
            std::string argument = "i8* %" + std::to_string(v.reg);
            printfCall(2, argument.c_str());
            return true;
        }
        std::string argument;
        if (v.reg < 0) {
            argument = "i32 " + std::to_string(v.intValue());
        } else {
            // printf takes a character as an int, so the byte is widened.
            int32_t wide = nextTemporary();
            emitLlvmf("  %%%d = sext i8 %%%d to i32\n", wide, v.reg);
            argument = "i32 %" + std::to_string(wide);
        }
        printfCall(3, argument.c_str());
        return true;
    }
    case stringType: {
        LlvmValueRecord v = pop();
        if (v.stringIndex < 0) {
            Log::errorf("CodeGenLLVM stack top string not a constant string type\n");
            warnAndGoOn("output of a string that is not a constant");
            return true;
        }
        const std::string& text = poolEntry(v.stringIndex);
        if (text.find('%') != std::string::npos) {
            // printf would read a percent sign as a conversion: pass such a text through "%s".
            printfCall(2, formatPointer(v.stringIndex).c_str());
        } else {
            // Without a percent sign the text can serve as the format itself, which saves an
            // argument.
            printfCall(v.stringIndex, nullptr);
        }
        s.recorder.textDisplayNode(text.c_str());
        return true;
    }
    default:
        return reportErrorNear("output type not recongnized\n", 38);
    }
}

} // namespace Vantorel::CodeGenLLVM
