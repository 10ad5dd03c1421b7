/*
 * Runs the instructions of a stack machine: an execute method reads its operands from the VM's
 * stack, memory, data registers or scope bases and leaves its result there. Binary operations go
 * through shared templates that check both operands before anything is popped, so a failed check
 * leaves both in place. Memory instructions first turn a scope base plus offset, or a register,
 * into an address the VM has checked. Control flow is a matter of setting the instruction counter
 * one short of the target, with calls and returns paired through the VM's call stack. Labels and
 * POPA's name are looked up at first use and then kept in the instruction, so executing can change
 * the instruction object as well as the VM.
 */
#include "EzInstructionSet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Log.h"
#include "NumberLocale.h"
#include "VM.h"

namespace Vantorel {

namespace {

// The position in the table is the opcode number, so order matters: OUTI stands at 56 and BOUND at
// 64. Trailing blanks are part of some entries, for example "POP  ", and reach the caller of
// ezOpcodeName, so an exact text comparison has to allow for them.
const char* const opcodeNames[65] = {
    "PUSH",  "PUSHA", "PUSHAA", "PUSHD", "PUSHDP", "PUSHI", "PUSHS", "PUSHB", "PUSHR", "POP  ", "POPA",
    "POPD",  "POPDP", "ADDI ",  "ADDR ", "ADDA",   "ADDS",  "SUBI ", "SUBR ", "MULI ", "MULR ", "DIVI ",
    "DIVR ", "NEGI ", "NEGR ",  "BON  ", "BNP  ",  "BOZ  ", "BNZ  ", "BOP  ", "BNN  ", "BGZ ",  "BLEZ",
    "CMPB ", "CMPS ", "ICEQ ",  "RCEQ ", "ICNE ",  "RCNE ", "ICLT ", "RCLT ", "ICLE ", "RCLE ", "ICGT ",
    "RCGT ", "ICGE ", "RCGE ",  "OR   ", "AND  ",  "NOT  ", "BRA  ", "FLOAT", "FIX  ", "FLOOR", "CHA  ",
    "NUM  ", "OUTI ", "OUTR ",  "OUTB ", "OUTS ",  "OUTA ", "INP  ", "RTS  ", "JMP  ", "BOUND"};

// Integer instructions: pop b and replace a by the result, in place.
template <class Operation>
void integerBinary(VM& vm, const EzCODE& code, const char* mnemonic, Operation operation) {
    // The value pushed first is x and the top is y. With 7 pushed before 3, SUBI computes 7 - 3
    // and leaves 4, so the stack shrinks from two entries to one.
    if (!vm.require(code, 2, mnemonic))
        return;
    EzValue& a = vm.stack[vm.stack.size() - 2];
    const EzValue& b = vm.stack.back();
    int32_t x = 0;
    int32_t y = 0;
    if (!vm.integerOperand(code, a, mnemonic, x) || !vm.integerOperand(code, b, mnemonic, y))
        return;
    int32_t result = 0;
    // An operation that returns false has already reported its error, as DIVI does for a zero
    // divisor. Both operands then stay on the stack.
    if (!operation(x, y, result))
        return;
    vm.stack.pop_back();
    vm.stack.back().setInt(result);
}

// Real arithmetic: the same shape with a real result.
template <class Operation>
void realBinary(VM& vm, const EzCODE& code, const char* mnemonic, Operation operation) {
    if (!vm.require(code, 2, mnemonic))
        return;
    EzValue& a = vm.stack[vm.stack.size() - 2];
    const EzValue& b = vm.stack.back();
    float x = 0.0f;
    float y = 0.0f;
    if (!vm.realOperand(code, a, mnemonic, x) || !vm.realOperand(code, b, mnemonic, y))
        return;
    // Unlike the integer version there is no way for the operation to refuse: infinities and NaN
    // are stored as ordinary results.
    const float result = operation(x, y);
    vm.stack.pop_back();
    vm.stack.back().setReal(result);
}

// Real comparisons pop both operands and push a new int; the stack ends the same shape.
template <class Comparison>
void realComparison(VM& vm, const EzCODE& code, const char* mnemonic, Comparison comparison) {
    if (!vm.require(code, 2, mnemonic))
        return;
    float x = 0.0f;
    float y = 0.0f;
    if (!vm.realOperand(code, vm.stack[vm.stack.size() - 2], mnemonic, x) ||
        !vm.realOperand(code, vm.stack.back(), mnemonic, y))
        return;
    vm.stack.pop_back();
    vm.stack.back() = EzValue::ofInt(comparison(x, y) ? 1 : 0);
}

// The lower bound matters as much as the upper one, because scope is signed and goes straight into
// scopeBases as an index.
bool scopeInRange(int32_t scope) {
    return scope >= 0 && scope < VM::scopeCount;
}

// Scope and register numbers are checked by the assembler; objects built otherwise fail here.
[[gnu::cold, gnu::noinline]] bool badScope(VM& vm, const EzCODE& code, int32_t scope, const char* mnemonic) {
    Str message;
    message.format("scope index %d outside S0 to S9", scope);
    vm.runtimeError(code.instructionText, message, mnemonic);
    return false;
}

// The message is built only when the range test fails, so valid scopes cost two comparisons. The
// result is true exactly when scope may be used as an index.
inline bool checkScope(VM& vm, const EzCODE& code, int32_t scope, const char* mnemonic) {
    return scopeInRange(scope) || badScope(vm, code, scope, mnemonic);
}

bool checkRegister(VM& vm, const EzCODE& code, int32_t d, const char* mnemonic) {
    if (d >= 0 && d < VM::registerCount)
        return true;
    Str message;
    message.format("data register D%d outside D0 to D9", d);
    vm.runtimeError(code.instructionText, message, mnemonic);
    return false;
}

inline bool scopedAddress(VM& vm, const EzCODE& code, int32_t scope, int32_t offset, const char* mnemonic,
                          int32_t& out) {
    if (!checkScope(vm, code, scope, mnemonic))
        return false;
    // The sum is formed in 64 bits so that it cannot overflow before the VM checks it: base
    // 2147483647 with offset 1 arrives as 2147483648, not as a negative address.
    return vm.address(code, static_cast<int64_t>(vm.scopeBases[scope]) + offset, mnemonic, out);
}

// The address in data register d for PUSHDP and POPDP. A void or non-integer register is
// logged and the run goes on; an address outside the memory is a runtime error.
bool registerAddress(VM& vm, const EzCODE& code, int32_t d, const char* mnemonic, int32_t& address) {
    // The register number is not checked here. Callers must have passed checkRegister first, or
    // this would index outside dataRegisters.
    const EzValue& pointer = vm.dataRegisters[d];
    if (pointer.isNull()) {
        Log::errorf("%s address D%d is void\n", mnemonic, d);
        return false;
    }
    if (pointer.kind() != EzValue::Int) {
        Log::errorf("%s expecting integer value in D%d\n", mnemonic, d);
        return false;
    }
    return vm.address(code, pointer.intValue(), mnemonic, address);
}

// The C atoi rule without its overflow: sign and digits after leading white space,
// saturated to the int range.
int32_t atoiValue(const char* text) {
    // Text must not be null. Text without leading digits gives 0, trailing characters are ignored,
    // and out-of-range values are clamped: "42abc" gives 42 and "3000000000" gives 2147483647.
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

void appendFormatted(std::string& out, const char* format, double value) {
    char digits[512];
    // The decimal point written by %f depends on the C locale, so this object has to be alive
    // while snprintf runs.
    const Vantorel::CNumberScope numbers;
    const int n = std::snprintf(digits, sizeof digits, format, value);
    // snprintf returns the length it wanted to write, which can exceed the buffer. The count is
    // therefore capped at 511, the characters really stored, and a negative result appends
    // nothing.
    if (n > 0)
        out.append(digits, static_cast<size_t>(n < static_cast<int>(sizeof digits) ? n : sizeof digits - 1));
}

// Sixteen bytes are enough for any value: the longest, -2147483648, takes 11 characters and the
// terminator.
void appendInt(std::string& out, int32_t value) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", value);
    out.append(digits, static_cast<size_t>(n));
}

// The text an output instruction writes for a value; warning is the prefix for a value of
// an unexpected kind ("" for OUTS's own strings).
enum class OutputKind { Integer, Real, Boolean, String };

// The value's kind selects the outer case and the instruction's expected kind the text within it.
// A mismatch is still written, after a warning, in the value's own format: OUTR given the integer
// 5 ends in "5", not "5.000000". OUTB takes integers without a warning.
bool outputText(const EzValue& v, OutputKind kind, std::string& text) {
    text.clear();
    switch (v.kind()) {
    case EzValue::Int:
        if (kind == OutputKind::Integer) {
            appendInt(text, v.intValue());
        } else if (kind == OutputKind::Real) {
            text = "<<<WARNING SAFE TYPE CASTING in EzOUTR from integer>>>";
            appendInt(text, v.intValue());
        } else if (kind == OutputKind::Boolean) {
            text = v.intValue() != 0 ? "true" : "false";
        } else {
            text = "<<<WARNING SAFE TYPE CASTING in EzOUTS>>>";
            appendInt(text, v.intValue());
        }
        break;
    case EzValue::Real:
        if (kind == OutputKind::Integer)
            text = "<<<WARNING SAFE TYPE CASTING in EzOUTI from float>>>";
        else if (kind == OutputKind::Boolean)
            text = "<<<WARNING SAFE TYPE CASTING in EzOUTB from float>>>";
        else if (kind == OutputKind::String)
            text = "<<<WARNING SAFE TYPE CASTING in EzOUTS>>>";
        // Appending keeps a warning set just above. For OUTR no branch sets one, so 2.5 comes out
        // as plain "2.500000".
        appendFormatted(text, "%f", static_cast<double>(v.realValue()));
        break;
    case EzValue::String:
        if (kind == OutputKind::Integer)
            text = "<<<WARNING SAFE TYPE CASTING in EzOUTI from string>>>";
        else if (kind == OutputKind::Real)
            text = "<<<WARNING SAFE TYPE CASTING in EzOUTR from string>>>";
        else if (kind == OutputKind::Boolean)
            text = "<<<WARNING SAFE TYPE CASTING in EzOUTB from string>>>";
        text.append(v.text());
        break;
    default:
        break;
    }
    // False tells the caller to write nothing, and only an empty text under OUTS gives it. A void
    // value under OUTI, OUTR or OUTB yields an empty text but still returns true.
    return !(kind == OutputKind::String && text.empty());
}

void outputValue(VM& vm, const EzCODE& code, const char* mnemonic, OutputKind kind) {
    if (!vm.require(code, 1, mnemonic))
        return;
    // The value is taken off the stack before its text is known, so the instruction consumes it
    // even when nothing is written.
    const EzValue v = std::move(vm.stack.back());
    vm.stack.pop_back();
    std::string text;
    if (outputText(v, kind, text))
        vm.output(text);
}

// POPA's name: the characters strictly between the first and the second blank.
bool nameFromText(const Str& text, Str& name) {
    // "POPA total 3" gives "total", while "POPA total" fails for want of a second blank. Two
    // adjacent blanks succeed with an empty name.
    const char* s = text.c_str();
    if (!s)
        return false;
    const char* first = std::strchr(s, ' ');
    if (!first)
        return false;
    const char* second = std::strchr(first + 1, ' ');
    if (!second)
        return false;
    name.assign(first + 1, static_cast<int>(second - first - 1));
    return true;
}

} // namespace

// Any number outside the table gives an empty string, never null. The bound 64, the array size 65
// and the table have to change together.
const char* ezOpcodeName(int opcode) {
    return opcode >= 0 && opcode <= 64 ? opcodeNames[opcode] : "";
}

EzCODE::~EzCODE() = default;

// The base behaviour is to do nothing, leaving stack and instruction counter untouched.
void EzCODE::execute(VM&) {}

// Gives the text of an output opcode without needing a VM, through the same outputText that
// execute uses, so the two agree. The case numbers are positions in opcodeNames. Other opcodes
// clear text and return false.
bool ezOutputText(int opcode, const EzValue& value, std::string& text) {
    switch (opcode) {
    case 56:
        return outputText(value, OutputKind::Integer, text);
    case 57:
        return outputText(value, OutputKind::Real, text);
    case 58:
        return outputText(value, OutputKind::Boolean, text);
    case 59:
        return outputText(value, OutputKind::String, text);
    default:
        text.clear();
        return false;
    }
}

Str EzCODE::argumentsText() const {
    return Str("");
}

bool EzCODE::isSessionOpcode() const {
    return false;
}

// ---- operand texts ----

Str EzScopeInstruction::argumentsText() const {
    return Str().format("%d", scopeIndex);
}

Str EzPUSHI::argumentsText() const {
    return Str().format("%d", value);
}

Str EzPUSHB::argumentsText() const {
    return Str().format("%d", value);
}

Str EzPUSHR::argumentsText() const {
    return Str().format("%f", static_cast<double>(value));
}

Str EzPUSHS::argumentsText() const {
    return text;
}

Str EzRegisterInstruction::argumentsText() const {
    return Str().format("%d", registerNumber);
}

// The offset comes before the scope: offset 12 in scope 1 reads "12 1".
Str EzAddressInstruction::argumentsText() const {
    return Str().format("%d %d", offset, scopeIndex);
}

Str EzBOUND::argumentsText() const {
    return Str().format("%d %d", lowerBound, upperBound);
}

Str EzBranchInstruction::argumentsText() const {
    // The last number is the current codeIndex, so this text changes once resolve has stored a
    // target. The null test is needed because passing null for %s is undefined.
    return Str().format("%s %d %d", targetText.c_str() ? targetText.c_str() : "", labelNumber, codeIndex);
}

Str EzJMP::argumentsText() const {
    return Str().format("%s %d", routineName.c_str() ? routineName.c_str() : "", codeIndex);
}

// ---- pushes ----

// The instructions' complete behaviour with every check; the dispatch loop runs the common
// paths of the hot ones itself and comes here for everything else.
void EzPUSH::execute(VM& vm) {
    // Pushes the scope's base address itself, not the content of a memory cell. POP is the
    // counterpart that writes a base back.
    if (checkScope(vm, *this, scopeIndex, "PUSH"))
        vm.pushInt(*this, vm.scopeBases[scopeIndex], "PUSH");
}

void EzPUSHI::execute(VM& vm) {
    vm.pushInt(*this, value, "PUSHI");
}

void EzPUSHB::execute(VM& vm) {
    // Booleans have no kind of their own on the stack; they are pushed as integers, which is why
    // the integer branches accept them.
    vm.pushInt(*this, value, "PUSHB");
}

void EzPUSHR::execute(VM& vm) {
    vm.pushReal(*this, value, "PUSHR");
}

EzPUSHS::EzPUSHS(const Str& t) : text(t) {
    // The value is built once here and pushed on every execution, so changing text afterwards
    // would alter the listing but not what is pushed.
    constant = EzValue::ofText(std::string_view(t.c_str() ? t.c_str() : "", static_cast<size_t>(t.length())));
}

void EzPUSHS::execute(VM& vm) {
    // A null constant means the constructor could not create the text. It has no VM to report to,
    // so the error is raised when the instruction runs.
    if (constant.isNull()) {
        vm.runtimeError(instructionText, Str("PUSHS: text memory exhausted"), Str("PUSHS"));
        return;
    }
    vm.push(*this, constant, "PUSHS");
}

void EzPUSHA::execute(VM& vm) {
    int32_t address = 0;
    if (!scopedAddress(vm, *this, scopeIndex, offset, "PUSHA", address))
        return;
    const EzValue* cell = vm.cellAt(address);
    // A missing cell means nothing has been stored at this address. Reading it stops the run
    // instead of supplying a default value.
    if (!cell) {
        uninitialised(vm);
        return;
    }
    vm.push(*this, *cell, "PUSHA");
}

void EzPUSHA::uninitialised(VM& vm) const {
    Str text;
    text.format(
        "Runtime error : uninitialized address in memory %s\nPUSHA A%d(S%d) at vic %d, counter %lld\n",
        instructionText.c_str() ? instructionText.c_str() : "", offset, scopeIndex, vm.instructionCounter,
        static_cast<long long>(vm.executedCounter));
    vm.stopWithError(text, instructionText);
}

void EzPUSHAA::execute(VM& vm) {
    // Pushes the computed address without checking it against the memory. The sum wraps here,
    // unlike in scopedAddress, and a bad address shows up only when something such as PUSHDP or
    // POPDP uses it.
    if (checkScope(vm, *this, scopeIndex, "PUSHAA"))
        vm.pushInt(*this, ezWrapAdd(vm.scopeBases[scopeIndex], offset), "PUSHAA");
}

void EzPUSHD::execute(VM& vm) {
    if (!checkRegister(vm, *this, registerNumber, "PUSHD"))
        return;
    const EzValue& value = vm.dataRegisters[registerNumber];
    // An empty register is a runtime error here, whereas PUSHDP, which uses the register as a
    // pointer, only logs it.
    if (value.isNull()) {
        vm.runtimeError(instructionText, Str().format("data register D%d is empty", registerNumber),
                        Str("PUSHD"));
        return;
    }
    vm.push(*this, value, "PUSHD");
}

void EzPUSHDP::execute(VM& vm) {
    if (!checkRegister(vm, *this, registerNumber, "PUSHDP"))
        return;
    int32_t address = 0;
    // This must follow checkRegister, which guards the index it uses. On failure nothing is
    // pushed.
    if (!registerAddress(vm, *this, registerNumber, "PUSHDP", address))
        return;
    const EzValue* cell = vm.cellAt(address);
    if (!cell) {
        Str text;
        text.format("%s\nUninitializd variable (target address %d)\nASM: PUSHDP D%d at vic %d, counter %lld",
                    instructionText.c_str() ? instructionText.c_str() : "", address, registerNumber,
                    vm.instructionCounter, static_cast<long long>(vm.executedCounter));
        vm.stopWithError(text, instructionText);
        return;
    }
    vm.push(*this, *cell, "PUSHDP");
}

// ---- pops ----

void EzPOP::execute(VM& vm) {
    if (!checkScope(vm, *this, scopeIndex, "POP"))
        return;
    // An empty stack is only logged here and the scope base keeps its old value; the run is not
    // ended by this method.
    if (vm.stack.empty()) {
        Log::errorf("EzPOP stack is empty for scopeIndex %d at vic %d\n", scopeIndex, vm.instructionCounter);
        return;
    }
    int32_t base = 0;
    // The base is read before the pop, so a value that is not accepted stays on the stack and the
    // scope is unchanged.
    if (!vm.integerOperand(*this, vm.stack.back(), "POP", base))
        return;
    vm.stack.pop_back();
    vm.scopeBases[scopeIndex] = base;
}

void EzPOPA::execute(VM& vm) {
    int32_t address = 0;
    // Both the address and the stack are checked before any change, so a failure leaves the value
    // on the stack and the memory as it was.
    if (!scopedAddress(vm, *this, scopeIndex, offset, "POPA", address) || !vm.require(*this, 1, "POPA"))
        return;
    // nameKey has three states: -2 means the instruction text has not been read yet, -1 that it
    // holds no name, and zero or more is the interned key. The text is thus parsed on the first
    // execution only.
    if (nameKey == -2)
        readName(vm);
    EzValue& cell = vm.cellForWrite(address);
    cell = std::move(vm.stack.back());
    vm.stack.pop_back();
    // The key goes on after the move, since the move assigns over the cell and would undo a key
    // set earlier.
    if (nameKey >= 0)
        cell.setNameKey(static_cast<uint32_t>(nameKey));
}

void EzPOPA::readName(VM& vm) {
    Str name;
    // The 64-bit field holds the whole range of an unsigned 32-bit key and still leaves negative
    // numbers free for the two special states.
    nameKey = nameFromText(instructionText, name) ? static_cast<int64_t>(vm.internName(name)) : -1;
}

void EzPOPD::execute(VM& vm) {
    if (!checkRegister(vm, *this, registerNumber, "POPD") || !vm.require(*this, 1, "POPD"))
        return;
    vm.dataRegisters[registerNumber] = std::move(vm.stack.back());
    vm.stack.pop_back();
}

void EzPOPDP::execute(VM& vm) {
    if (!checkRegister(vm, *this, registerNumber, "POPDP") || !vm.require(*this, 1, "POPDP"))
        return;
    EzValue v = std::move(vm.stack.back());
    // The value is popped before the target address is known, so it is consumed even when the
    // register is void or the address is refused. POPA differs: there a failed check leaves it on
    // the stack.
    vm.stack.pop_back();
    int32_t address = 0;
    if (!registerAddress(vm, *this, registerNumber, "POPDP", address))
        return;
    // A stored value carries no name of its own here.
    v.setNameKey(0);
    vm.cellForWrite(address) = std::move(v);
}

void EzINP::execute(VM& vm) {
    int32_t address = 0;
    if (!scopedAddress(vm, *this, scopeIndex, offset, "INP", address))
        return;
    // The line is read only after the address has passed, so a bad address uses up no input. A
    // line without a leading number stores 0.
    const std::string line = vm.readInputLine();
    vm.cellForWrite(address) = EzValue::ofInt(atoiValue(line.c_str()));
}

// ---- arithmetic ----

void EzADDI::execute(VM& vm) {
    if (!vm.require(*this, 2, "ADDI"))
        return;
    int32_t y = 0;
    if (!vm.integerOperand(*this, vm.stack.back(), "ADDI", y))
        return;
    vm.stack.pop_back();
    EzValue& a = vm.stack.back();
    // Only the top operand has to be an integer; the lower one decides the kind of the result.
    // Adding 3 to 2 gives 5, to 2.5 gives 5.5, and to the string "n" gives "n3".
    switch (a.kind()) {
    case EzValue::Int:
        a.setInt(ezWrapAdd(a.intValue(), y));
        break;
    case EzValue::Real:
        a.setReal(a.realValue() + static_cast<float>(y));
        break;
    case EzValue::String: {
        std::string digits;
        appendInt(digits, y);
        vm.appendText(*this, a, digits, "ADDI");
        break;
    }
    // The addend has already been popped, so the stack is one shorter and the lower value stays
    // unchanged as the result.
    default:
        Log::errorf("invalid V2 in opcode addi, result will not be computed\n");
        break;
    }
}

void EzADDR::execute(VM& vm) {
    realBinary(vm, *this, "ADDR", [](float x, float y) { return x + y; });
}

void EzADDS::execute(VM& vm) {
    if (!vm.require(*this, 2, "ADDS"))
        return;
    // The top is moved out and popped first so that the lower operand becomes the top and can grow
    // in place: "ab" below "cd" becomes "abcd". A lower operand of another kind is turned into
    // text before the append.
    EzValue b = std::move(vm.stack.back());
    vm.stack.pop_back();
    EzValue& a = vm.stack.back();
    if (!a.isString()) {
        std::string text;
        a.appendTextTo(text);
        if (!a.setText(text)) {
            vm.appendText(*this, a, {}, "ADDS");
            return;
        }
    }
    if (b.isString()) {
        vm.appendText(*this, a, b.text(), "ADDS");
    } else {
        std::string text;
        b.appendTextTo(text);
        vm.appendText(*this, a, text, "ADDS");
    }
}

void EzSUBI::execute(VM& vm) {
    integerBinary(vm, *this, "SUBI", [](int32_t x, int32_t y, int32_t& r) {
        r = ezWrapSub(x, y);
        return true;
    });
}

void EzSUBR::execute(VM& vm) {
    realBinary(vm, *this, "SUBR", [](float x, float y) { return x - y; });
}

void EzMULI::execute(VM& vm) {
    integerBinary(vm, *this, "MULI", [](int32_t x, int32_t y, int32_t& r) {
        r = ezWrapMul(x, y);
        return true;
    });
}

void EzMULR::execute(VM& vm) {
    realBinary(vm, *this, "MULR", [](float x, float y) { return x * y; });
}

void EzDIVI::execute(VM& vm) {
    integerBinary(vm, *this, "DIVI", [&vm, this](int32_t x, int32_t y, int32_t& r) {
        // The dividend is tested before the divisor, so 0 / 0 gives 0 without an error while 5 / 0
        // is a runtime error. Other quotients truncate toward zero: -7 / 2 gives -3.
        if (x == 0) {
            r = 0;
            return true;
        }
        if (y == 0) {
            vm.runtimeError(instructionText, Str("integer division by zero"), Str("DIVI"));
            return false;
        }
        // INT_MIN / -1 wraps to INT_MIN like every other integer overflow.
        r = (x == INT32_MIN && y == -1) ? INT32_MIN : x / y;
        return true;
    });
}

void EzDIVR::execute(VM& vm) {
    // A zero dividend is returned as it is, so 0 / 0 gives 0 and not NaN. A nonzero dividend over
    // zero follows floating-point division and gives an infinity.
    realBinary(vm, *this, "DIVR", [](float x, float y) { return x != 0.0f ? x / y : x; });
}

void EzNEGI::execute(VM& vm) {
    if (!vm.require(*this, 1, "NEGI"))
        return;
    int32_t x = 0;
    // The wrapping subtraction matters for INT_MIN, which has no positive counterpart and stays
    // INT_MIN; a plain minus would be undefined there.
    if (vm.integerOperand(*this, vm.stack.back(), "NEGI", x))
        vm.stack.back().setInt(ezWrapSub(0, x));
}

void EzNEGR::execute(VM& vm) {
    if (!vm.require(*this, 1, "NEGR"))
        return;
    float x = 0.0f;
    // Flipping the sign bit also turns 0.0 into -0.0, which subtracting from zero would not do.
    if (vm.realOperand(*this, vm.stack.back(), "NEGR", x))
        vm.stack.back().setReal(std::copysign(x, std::signbit(x) ? 1.0f : -1.0f));
}

// ---- comparisons ----

#define EZ_INTEGER_COMPARISON(Name, Mnemonic, Expression)                                                    \
    void Name::execute(VM& vm) {                                                                             \
        integerBinary(vm, *this, Mnemonic, [](int32_t x, int32_t y, int32_t& r) {                            \
            r = (Expression) ? 1 : 0;                                                                        \
            return true;                                                                                     \
        });                                                                                                  \
    }
// Expression must use the names x and y, because it is pasted into a lambda with those parameters.
#define EZ_REAL_COMPARISON(Name, Mnemonic, Expression)                                                       \
    void Name::execute(VM& vm) {                                                                             \
        realComparison(vm, *this, Mnemonic, [](float x, float y) { return Expression; });                    \
    }

// In all of these x is the operand pushed first: 2 and then 5 under ICLT leaves 1. If a real
// operand is NaN, RCNE yields 1 and the other real comparisons yield 0.
EZ_INTEGER_COMPARISON(EzCMPB, "CMPB", x == y)
EZ_INTEGER_COMPARISON(EzICEQ, "ICEQ", x == y)
EZ_INTEGER_COMPARISON(EzICNE, "ICNE", x != y)
EZ_INTEGER_COMPARISON(EzICLT, "ICLT", x < y)
EZ_INTEGER_COMPARISON(EzICLE, "ICLE", x <= y)
EZ_INTEGER_COMPARISON(EzICGT, "ICGT", x > y)
EZ_INTEGER_COMPARISON(EzICGE, "ICGE", x >= y)
EZ_REAL_COMPARISON(EzRCEQ, "RCEQ", x == y)
EZ_REAL_COMPARISON(EzRCNE, "RCNE", x != y)
EZ_REAL_COMPARISON(EzRCLT, "RCLT", x < y)
EZ_REAL_COMPARISON(EzRCLE, "RCLE", x <= y)
EZ_REAL_COMPARISON(EzRCGT, "RCGT", x > y)
EZ_REAL_COMPARISON(EzRCGE, "RCGE", x >= y)

#undef EZ_INTEGER_COMPARISON
#undef EZ_REAL_COMPARISON

void EzCMPS::execute(VM& vm) {
    if (!vm.require(*this, 2, "CMPS"))
        return;
    const EzValue& a = vm.stack[vm.stack.size() - 2];
    const EzValue& b = vm.stack.back();
    bool equal = false;
    // Two strings are compared without copying, and the work noted is the shorter length, the most
    // characters such a comparison can need. Any other pairing compares the texts of both values,
    // so an integer can equal a string.
    if (a.isString() && b.isString()) {
        vm.noteWork(std::min(a.text().size(), b.text().size()));
        equal = a.text() == b.text();
    } else {
        std::string x;
        std::string y;
        a.appendTextTo(x);
        b.appendTextTo(y);
        equal = x == y;
    }
    // The answer has to be complete before this pop, because a and b refer to entries on the
    // stack.
    vm.stack.pop_back();
    vm.stack.back() = EzValue::ofInt(equal ? 1 : 0);
}

// ---- conversions ----

void EzFLOAT::execute(VM& vm) {
    if (!vm.require(*this, 1, "FLOAT"))
        return;
    EzValue& v = vm.stack.back();
    // Integers beyond 24 bits may be rounded: 16777217 becomes 16777216. Strings are not parsed;
    // they and void values become 0.0.
    if (v.kind() == EzValue::Int)
        v = EzValue::ofReal(static_cast<float>(v.intValue()));
    else if (v.kind() != EzValue::Real)
        v = EzValue::ofReal(0.0f);
}

void EzFIX::execute(VM& vm) {
    if (!vm.require(*this, 1, "FIX"))
        return;
    EzValue& v = vm.stack.back();
    // A real is converted by asInt and an integer stays as it is. Strings are not parsed: even
    // "12" becomes 0.
    if (v.kind() == EzValue::Real)
        v = EzValue::ofInt(v.asInt());
    else if (v.kind() != EzValue::Int)
        v = EzValue::ofInt(0);
}

void EzCHA::execute(VM& vm) {
    if (!vm.require(*this, 1, "CHA"))
        return;
    EzValue& v = vm.stack.back();
    if (v.isString())
        return;
    std::string text;
    // A value that is neither integer nor real has no text to add here, so it becomes the empty
    // string.
    if (v.kind() == EzValue::Int || v.kind() == EzValue::Real)
        v.appendTextTo(text);
    // The new string is built separately so that v still holds its old value if setText fails.
    EzValue converted;
    if (!converted.setText(text)) {
        vm.appendText(*this, v, {}, "CHA");
        return;
    }
    v = std::move(converted);
}

// ---- output and input ----

void EzOUTI::execute(VM& vm) {
    outputValue(vm, *this, "OUTI", OutputKind::Integer);
}

void EzOUTR::execute(VM& vm) {
    outputValue(vm, *this, "OUTR", OutputKind::Real);
}

void EzOUTB::execute(VM& vm) {
    outputValue(vm, *this, "OUTB", OutputKind::Boolean);
}

void EzOUTS::execute(VM& vm) {
    outputValue(vm, *this, "OUTS", OutputKind::String);
}

// ---- control ----

void EzBOUND::execute(VM& vm) {
    if (!vm.require(*this, 1, "BOUND"))
        return;
    int32_t index = 0;
    if (!vm.integerOperand(*this, vm.stack.back(), "BOUND", index))
        return;
    // Both bounds are inclusive: BOUND 3 5 accepts 3, 4 and 5 and stops at 6. The index is not
    // popped, so the next instruction can use it.
    if (index >= lowerBound && index <= upperBound)
        return;
    Str text;
    text.format(
        "%s\nArray index value (address %d) is not within the bounds [address %d:%d]\nASM: BOUND %d %d at "
        "vic %d, counter %lld",
        instructionText.c_str() ? instructionText.c_str() : "", index, lowerBound, upperBound, lowerBound,
        upperBound, vm.instructionCounter, static_cast<long long>(vm.executedCounter));
    vm.stopWithError(text, instructionText);
}

EzBranchInstruction::EzBranchInstruction(const Str& target) : targetText(target) {
    Str parsed(target);
    int n = 0;
    // "L12" gives 12, and a target not in this form gives -1. The full text is kept too, and
    // resolve hands both to the program.
    labelNumber = parsed.scanf("L%d", &n) == 1 ? n : -1;
}

void EzBranchInstruction::branch(VM& vm, const char* mnemonic) {
    if (codeIndex < 0 && !resolve(vm, mnemonic))
        return;
    // One less than the target, because the counter is advanced after the instruction: for target
    // 40 it is set to 39.
    vm.instructionCounter = codeIndex - 1;
}

bool EzBranchInstruction::resolve(VM& vm, const char* mnemonic) {
    const int32_t resolved = vm.program.resolveLabel(targetText, labelNumber);
    if (resolved < 0) {
        Str message;
        message.format("%s failed unresolved codeIndex for label %s", mnemonic,
                       targetText.c_str() ? targetText.c_str() : "");
        vm.runtimeError(instructionText, message, Str(mnemonic));
        return false;
    }
    // Keeping the index means the label is searched for once. After a failure codeIndex stays
    // negative, so a later execution would search again.
    codeIndex = resolved;
    return true;
}

void EzBOZ::execute(VM& vm) {
    if (!vm.require(*this, 1, "BOZ"))
        return;
    int32_t condition = 0;
    if (!vm.integerOperand(*this, vm.stack.back(), "BOZ", condition))
        return;
    // The condition is popped before the decision, so the stack has the same depth whether or not
    // the branch is taken.
    vm.stack.pop_back();
    if (condition == 0)
        branch(vm, "BOZ");
}

void EzBNZ::execute(VM& vm) {
    if (!vm.require(*this, 1, "BNZ"))
        return;
    int32_t condition = 0;
    if (!vm.integerOperand(*this, vm.stack.back(), "BNZ", condition))
        return;
    vm.stack.pop_back();
    if (condition != 0)
        branch(vm, "BNZ");
}

void EzBRA::execute(VM& vm) {
    branch(vm, "BRA");
}

void EzJMP::execute(VM& vm) {
    // As with branches, the routine is looked up on the first call and the index reused from then
    // on. An empty name counts as not found.
    if (codeIndex < 0) {
        const EzLabel* label = routineName.isEmpty() ? nullptr : vm.program.findLabel(routineName);
        if (!label) {
            Str message;
            message.format("JMP failed unresolved codeIndex for function %s",
                           routineName.c_str() ? routineName.c_str() : "");
            vm.runtimeError(instructionText, message, Str("JMP"));
            return;
        }
        codeIndex = label->codeIndex;
    }
    // Tested before the push, so the call stack never holds more than maxCalls entries through
    // this method, and a refused call changes neither stack nor counter.
    if (vm.callStack.size() >= VM::maxCalls) {
        vm.runtimeError(instructionText,
                        Str().format("call stack overflow: more than %zu calls", VM::maxCalls), Str("JMP"));
        return;
    }
    // The saved position is that of the JMP itself. A JMP at 12 to code index 40 saves 12 and sets
    // the counter to 39; RTS later restores 12, and the usual advance continues at 13.
    vm.callStack.push_back(vm.instructionCounter);
    vm.instructionCounter = codeIndex - 1;
}

void EzRTS::execute(VM& vm) {
    // With no call outstanding, the return belongs to the outermost code, so it ends the run
    // normally instead of being an error.
    if (vm.callStack.empty()) {
        vm.endRun();
        return;
    }
    vm.instructionCounter = vm.callStack.back();
    vm.callStack.pop_back();
}

} // namespace Vantorel
