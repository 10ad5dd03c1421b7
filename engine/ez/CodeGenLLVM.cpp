/*
 * Turns the calls of a compiler into textual LLVM IR by way of a value stack. The stack calls
 * print loads or address computations and push a record of the register or constant that holds the
 * result; unstack and returnValue consume such records. They share one EmitterState with the
 * output target, stack, literal pool, register counter and routine records. A module goes through
 * reset, beginModule, declarations and routine bodies, then endModule, which prints the collected
 * literals. After a return, text is suppressed and register numbers stand still. Variable reads,
 * constants and stores also feed a flow graph.
 */
#include "CodeGenLLVM.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "CodeGenLLVMState.h"
#include "EzDiagnostics.h"
#include "EzSymbolTable.h"
#include "Log.h"
#include "NumberLocale.h"

namespace Vantorel {

// The low 32 bits of the constant hold the float's bit pattern, not its numeric value: 1.0f is
// stored as 0x3F800000. Reading it with intValue() would give a meaningless number.
float LlvmValueRecord::floatValue() const
{
    float value;
    uint32_t bits = static_cast<uint32_t>(constant);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void LlvmValueRecord::setFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    constant = bits;
}

// Splits an IEEE 754 double into sign, exponent without its bias, and the 52 stored fraction bits;
// the implicit leading 1 is not added. 1.5 gives exponent 0 and a significand with only bit 51
// set. Subnormals are classed as normal with exponent -1023, which hexText turns back into the
// same bits.
DoubleBits DoubleBits::decompose(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    DoubleBits parts;
    parts.negative = (bits >> 63) != 0;
    int biased = static_cast<int>((bits >> 52) & 0x7FF);
    parts.significand = bits & ((uint64_t(1) << 52) - 1);
    parts.exponent = biased - 1023;
    if (biased == 0 && parts.significand == 0)
        parts.category = zero;
    else if (biased == 0x7FF)
        parts.category = parts.significand == 0 ? infinity : notANumber;
    else
        parts.category = normal;
    return parts;
}

std::string DoubleBits::hexText() const
{
    // Zero has its own text, as the format below does not pad and would print a single 0.
    if (category == zero)
        return "0000000000000000";
    uint64_t bits = (negative ? uint64_t(1) << 63 : 0)
        | (static_cast<uint64_t>((exponent + 1023) & 0x7FF) << 52) | significand;
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIX64, bits);
    return text;
}

namespace CodeGenLLVM {

namespace detail {

// One emitter for the whole process, built at the first call. Every function here works on it, so
// two modules cannot be written at the same time.
EmitterState& state()
{
    static EmitterState emitter;
    return emitter;
}

// True once the current routine has emitted a return. Outside a routine the index is -1 and text
// is let through.
bool suppressed()
{
    const EmitterState& s = state();
    return s.currentRoutine >= 0 && s.routines[static_cast<size_t>(s.currentRoutine)].suppressed;
}

// LLVM wants unnamed values numbered consecutively in the order they appear. While text is
// suppressed the counter stands still, so the next printed line continues the sequence; the
// numbers handed out meanwhile repeat. Take a number directly before printing the line that
// defines it, or the order in the text breaks.
int32_t nextTemporary()
{
    int32_t reg = state().temporary;
    if (!suppressed())
        ++state().temporary;
    return reg;
}

void pushResult(int32_t reg, int32_t kind, bool isAddress, IdRecord* identifier)
{
    LlvmValueRecord value;
    value.reg = reg;
    value.kind = kind;
    value.isAddress = isAddress;
    value.identifier = identifier;
    state().stack.push_back(value);
}

// A negative register means that no instruction produced the value, so such a record counts as a
// constant even if its flag is not set.
bool isConstantValue(const LlvmValueRecord& value)
{
    return value.isConstant || value.reg < 0;
}

// A class variable without a register is named directly, as in @shape for a global or %shape for a
// local. stackIdent pushes such records with register -1.
std::string objectOperand(const LlvmValueRecord& value)
{
    if (value.reg >= 1)
        return "%" + std::to_string(value.reg);
    const IdRecord* id = value.identifier;
    return std::string(id && id->isGlobal ? "@" : "%") + (id && id->name ? id->name : "");
}

// Constant 7 gives "7", register 7 gives "%7".
std::string intOperand(const LlvmValueRecord& value)
{
    char text[24];
    if (isConstantValue(value))
        std::snprintf(text, sizeof text, "%d", value.intValue());
    else
        std::snprintf(text, sizeof text, "%%%d", value.reg);
    return text;
}

// LLVM writes a float constant as the 64-bit pattern of the equal double, hence the widening,
// which is exact: 0.1f gives 3FB99999A0000000.
std::string hexOfFloat(float value)
{
    return DoubleBits::decompose(static_cast<double>(value)).hexText();
}

std::string hexOf(const LlvmValueRecord& value)
{
    return hexOfFloat(value.floatValue());
}

std::string vformat(const char* format, va_list arguments)
{
    char buffer[512];
    va_list copy;
    // The first pass uses up its argument list, so it runs on a copy and leaves the original for
    // the second pass.
    va_copy(copy, arguments);
    int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length < 0)
        return {};
    // Up to 511 characters fit beside the terminator. Longer text is formatted again into a string
    // of the exact size, whose extra byte for the terminator is cut off afterwards.
    if (static_cast<size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Turns a record that holds an address into one that holds the value, printing the load.
// Constants, plain values and kinds not listed, struct pointers among them, come back unchanged.
// With an i32 address in %5 and the counter at 6 it prints "%6 = load i32, i32* %5, align 4".
LlvmValueRecord loadedValue(const LlvmValueRecord& value)
{
    if (!value.isAddress || value.reg < 0)
        return value;
    const char* type = nullptr;
    const char* align = "4";
    switch (value.kind) {
    case llvmI8Kind: type = "i8"; align = "1"; break;
    case llvmI32Kind: type = "i32"; break;
    case llvmI64Kind: type = "i64"; align = "8"; break;
    case llvmFloatKind: type = "float"; break;
    case llvmDoubleKind: type = "double"; align = "8"; break;
    default: return value;
    }
    // Copied whole so that the flow node and port of the address stay with the loaded value.
    LlvmValueRecord loaded = value;
    loaded.reg = nextTemporary();
    loaded.isAddress = false;
    loaded.identifier = value.identifier;
    emitLlvmf("  %%%d = load %s, %s* %%%d, align %s\n", loaded.reg, type, type, value.reg, align);
    return loaded;
}

// Reports something the output cannot express without ending the compilation. Callers still have
// to leave in an orderly way themselves, as this returns normally.
void warnAndGoOn(const char* text)
{
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    const std::string& path = state().path;
    Log::warningf("%s: %s (source line %d); the compilation goes on",
        path.empty() ? "LLVM output" : path.c_str(), message.c_str(), diagnosticLine());
}

// Returns the byte count of a literal with its terminating zero and, if a body is given, appends
// the text for an IR c"..." constant. unstack passes no body and needs just the count, which must
// equal the one endModule prints or the array types of definition and use would differ.
int poolLiteral(const std::string& text, std::string* body)
{
    // Counts the terminating zero from the start. The source text a\n, with backslash and n as two
    // characters, gives 3: the letter, one newline byte and the zero.
    int length = 1;
    for (size_t i = 0; i < text.size(); ++i, ++length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            if (body)
                *body += "\\0A";
            ++i;
            continue;
        }
        if (!body)
            continue;
        // An escape takes three characters in the IR text but stands for one byte, so the length
        // still grows by one.
        if (c == '\\' || c == '"' || c < 0x20 || c >= 0x7F) {
            // Any other backslash is a byte of its own, not the start of an escape.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%02X", c);
            *body += escaped;
        } else {
            *body += static_cast<char>(c);
        }
    }
    return length;
}

// Six decimals, as in 1.500000 for 1.5. The result labels number nodes in the flow graph; the
// constants in the IR itself go through hexOf.
std::string floatText(double value)
{
    char text[64];
    const Vantorel::CNumberScope numbers; // IR wants '.', whatever the user's locale
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Ties the record on top of the stack to the graph node that produced it. It has to be called
// right after the push, or another record gets the mark.
void markTopFlow(int32_t node, int32_t port)
{
    auto& stack = state().stack;
    if (stack.empty())
        return;
    stack.back().flowNode = node;
    stack.back().flowPort = port;
}

FlowOutput flowOf(const LlvmValueRecord& value)
{
    return {value.flowNode, value.flowPort};
}

} // namespace detail

using namespace detail;

namespace {

// A missing identifier or type gives UINT32_MAX, which the callers' switches send to their default
// branch. Printed with %d it shows as -1.
uint32_t typeCode(const IdRecord* identifier)
{
    return identifier && identifier->type ? identifier->type->type : UINT32_MAX;
}

const char* nameOf(const IdRecord* identifier)
{
    return identifier && identifier->name ? identifier->name : "";
}

const char* classNameOf(const IdRecord* classIdent)
{
    return classIdent && classIdent->name ? classIdent->name : "";
}

// Both the flag and the dimension record are required. The identifier itself must not be null.
bool isArrayIdent(const IdRecord* identifier)
{
    return identifier->isArray && identifier->dims;
}

int elementCount(const IdRecord* identifier)
{
    return identifier->dims ? static_cast<int>(identifier->dims->count) : 0;
}

// Keeps 16 bits and extends the sign: 65535 becomes -1, while 200 stays 200.
int32_t lowBits16(uint64_t constant)
{
    return static_cast<int16_t>(static_cast<uint16_t>(constant));
}

// Slots belong to the routine being written: beginFunction fills the list, and beginMain,
// beginFunction and reset empty it. A null name or one without a slot gives null.
const ParameterSlot* parameterSlot(const char* name)
{
    if (!name)
        return nullptr;
    for (const ParameterSlot& slot : state().parameterSlots)
        if (slot.name == name)
            return &slot;
    return nullptr;
}

// The source or destination operand of a variable: an address, a parameter slot, a global
// or a local, in that order.
std::string variableOperand(IdRecord* identifier, const LlvmValueRecord* address, bool useSlot)
{
    char text[32];
    if (address) {
        std::snprintf(text, sizeof text, "%%%d", address->reg);
        return text;
    }
    // A parameter is reached through the stack slot it was copied to, not through its own name,
    // because a named IR argument is a value and cannot be stored to.
    if (useSlot) {
        if (const ParameterSlot* slot = parameterSlot(identifier->name)) {
            std::snprintf(text, sizeof text, "%%%d", slot->reg);
            return text;
        }
    }
    return std::string(identifier->isGlobal ? "@" : "%") + nameOf(identifier);
}

bool isDataMember(const IdRecord* member)
{
    return member->klass == variableKind || member->klass == fieldKind;
}

// Members in the order of the class's member tree (by name), routines left out: the struct
// type, the field positions and the copy size all count the same members.
void dataMembers(IdRecord* tree, std::vector<IdRecord*>& members)
{
    if (!tree)
        return;
    // Left subtree, node, right subtree gives name order: members declared b, c, a come out as a,
    // b, c at positions 0, 1 and 2. Any other walk here would shift the field indices.
    dataMembers(tree->left, members);
    if (isDataMember(tree))
        members.push_back(tree);
    dataMembers(tree->right, members);
}

// The LLVM type a routine returns (methods of a class return nothing); null for a result type
// the output does not know.
const char* routineResultType(const IdRecord* routine)
{
    // A routine without a type record counts as returning nothing.
    switch (routine->type ? routine->type->type : voidType) {
    case voidType:
        // A .d program's "void main()" is the process's entry, whose result is its exit status:
        // 0 at its end, as C's main has it, where a void function would leave it undefined.
        return !routine->classIdent && routine->name && std::strcmp(routine->name, "main") == 0 ? "i32" : "void";
    case integerType: return "i32";
    case realType: return "float";
    case boolType: return "i8";
    case classType:
    case autoType: return routine->classIdent ? "void" : nullptr;
    default: return nullptr;
    }
}

void recordInitialValue(IdRecord* identifier, uint64_t constant)
{
    initialValues().push_back(initialValueText(identifier, constant));
}

} // namespace

// The path serves the warnings only; if it is empty they say "LLVM output" instead. The file is
// not opened or closed here.
void setFile(FILE* file, const char* path)
{
    state().file = file;
    state().path = path ? path : "";
}

FILE* file()
{
    return state().file;
}

// Text goes to the capture string if one is set, otherwise to the file, and is dropped if there is
// neither. It is written as it stands, so a register is spelled %1 here but %%1 in a format for
// emitLlvmf.
void emitLlvm(const char* text)
{
    if (!text || suppressed())
        return;
    EmitterState& s = state();
    if (s.capture)
        s.capture->append(text);
    else if (s.file)
        std::fputs(text, s.file);
}

void emitLlvmf(const char* format, ...)
{
    if (suppressed())
        return;
    EmitterState& s = state();
    va_list arguments;
    va_start(arguments, format);
    // Straight into the file: no text of its own per line.
    if (s.capture)
        s.capture->append(vformat(format, arguments));
    else if (s.file)
        std::vfprintf(s.file, format, arguments);
    va_end(arguments);
}

// Returns the emitter to its state before a module. The file and path from setFile are left alone,
// whereas a capture set by captureTo is ended.
void reset()
{
    EmitterState& s = state();
    s.stack.clear();
    s.pool.clear();
    s.poolIndex.clear();
    // These four formats take pool positions 0 to 3, so they are @.str0 to @.str3 in each module.
    // Program literals start at 4. The size is read before the entry is added, which makes it the
    // entry's own index.
    for (const char* format : {"%d", "%f", "%s", "%c"}) {
        s.poolIndex.emplace(format, static_cast<int>(s.pool.size()));
        s.pool.emplace_back(format);
    }
    initialValues().clear();
    s.recorder.reset();
    s.temporary = 1;
    labelCounter = 0;
    s.capture = nullptr;
    s.routines.clear();
    s.currentRoutine = -1;
    s.parameterSlots.clear();
}

// Writes the module header and opens the graph node that endModule closes. reset should come
// first, as the counter, pool and recorder are not cleared here.
void beginModule(const char* programName)
{
    emitLlvmf("; ModuleID = '%s'\n", programName ? programName : "");
    emitLlvm("target datalayout = \"e-p:64:64:64-i1:8:8-i8:8:8-i16:16:16-i32:32:32-i64:64:64-"
             "f32:32:32-f64:64:64-v64:64:64-v128:128:128-a0:0:64-s0:64:64-f80:128:128-n8:16:32:"
             "64-S128\"\n");
    emitLlvm("target triple = \"x86_64-apple-darwin13.0.0\"\n");
    emitLlvm("\n");
    state().recorder.startNode();
}

void write(const char* text)
{
    emitLlvm(text);
}

namespace {

// The checks the machine makes where LLVM IR has undefined behaviour, so that the module prints
// what the machine prints: a division as DIVI and DIVR do it (0 divided by anything is 0,
// INT_MIN / -1 wraps, an integer divided by 0 stops the run), and an element index against the
// declared bounds as BOUND does it. A run that stops writes its reason to standard error and
// exits with status 1, the output printed so far flushed.
void emitRuntimeChecks()
{
    // The array sizes 43 and 55 count the message bytes with the newline and no terminating zero,
    // since write takes an explicit length. Changing a message means changing its size in the
    // definition, in the getelementptr and in the length passed to @ez.stop. In @ez.divi the
    // overflowing case divides by 1 instead of -1, so -2147483648 stays as it is. @ez.divr returns
    // x itself when x is zero, so 0/0 gives 0 and not NaN. @ez.bound returns the offset from the
    // lower bound: index 7 with bounds 5 to 9 gives 2.
    emitLlvm("@.ez.divzero = private unnamed_addr constant [43 x i8] c\"Ez runtime error: integer division by zero\\0A\", align 1\n"
             "@.ez.bound = private unnamed_addr constant [55 x i8] c\"Ez runtime error: array index is not within its bounds\\0A\", align 1\n"
             "\n"
             "declare i64 @write(i32, i8*, i64)\n"
             "declare void @exit(i32) noreturn\n"
             "\n"
             "define internal void @ez.stop(i8* %text, i64 %length) noreturn {\n"
             "entry:\n"
             "  %written = call i64 @write(i32 2, i8* %text, i64 %length)\n"
             "  call void @exit(i32 1)\n"
             "  unreachable\n"
             "}\n"
             "\n"
             "define internal i32 @ez.divi(i32 %x, i32 %y) {\n"
             "entry:\n"
             "  %zero = icmp eq i32 %x, 0\n"
             "  br i1 %zero, label %none, label %checked\n"
             "none:\n"
             "  ret i32 0\n"
             "checked:\n"
             "  %byzero = icmp eq i32 %y, 0\n"
             "  br i1 %byzero, label %stop, label %divide\n"
             "stop:\n"
             "  call void @ez.stop(i8* getelementptr inbounds ([43 x i8], [43 x i8]* @.ez.divzero, i32 0, i32 0), i64 43)\n"
             "  unreachable\n"
             "divide:\n"
             "  %least = icmp eq i32 %x, -2147483648\n"
             "  %minusone = icmp eq i32 %y, -1\n"
             "  %wraps = and i1 %least, %minusone\n"
             "  %divisor = select i1 %wraps, i32 1, i32 %y\n"
             "  %quotient = sdiv i32 %x, %divisor\n"
             "  ret i32 %quotient\n"
             "}\n"
             "\n"
             "define internal float @ez.divr(float %x, float %y) {\n"
             "entry:\n"
             "  %zero = fcmp oeq float %x, 0.0\n"
             "  %quotient = fdiv float %x, %y\n"
             "  %result = select i1 %zero, float %x, float %quotient\n"
             "  ret float %result\n"
             "}\n"
             "\n"
             "define internal i64 @ez.bound(i32 %index, i32 %low, i32 %high) {\n"
             "entry:\n"
             "  %below = icmp slt i32 %index, %low\n"
             "  %above = icmp sgt i32 %index, %high\n"
             "  %outside = or i1 %below, %above\n"
             "  br i1 %outside, label %stop, label %inside\n"
             "stop:\n"
             "  call void @ez.stop(i8* getelementptr inbounds ([55 x i8], [55 x i8]* @.ez.bound, i32 0, i32 0), i64 55)\n"
             "  unreachable\n"
             "inside:\n"
             "  %offset = sub i32 %index, %low\n"
             "  %wide = sext i32 %offset to i64\n"
             "  ret i64 %wide\n"
             "}\n"
             "\n");
}

} // namespace

// Literals are printed last because the pool keeps growing while routine bodies are written. Their
// earlier uses as @.strN are valid, as LLVM lets a global be used before its definition.
void endModule()
{
    EmitterState& s = state();
    for (size_t i = 0; i < s.pool.size(); ++i) {
        std::string body;
        int length = poolLiteral(s.pool[i], &body);
        // The length already includes the zero that \00 writes: the pool text %d becomes [3 x i8]
        // c"%d\00". The body is passed as an argument and not as the format, so its percent signs
        // are left alone.
        emitLlvmf("@.str%zu = private unnamed_addr constant [%d x i8] c\"%s\\00\", align 1\n", i,
            length, body.c_str());
    }
    emitLlvm("\n");
    emitLlvm("declare i32 @printf(i8*, ...)\n");
    emitLlvm("declare double @sqrt(double)\n");
    // copyStruct calls this five-argument form: destination, source, size, alignment and the
    // volatile flag. Declaration and call have to be changed together.
    emitLlvm("declare void @llvm.memcpy.p0i8.p0i8.i64(i8* nocapture, i8* nocapture, i64, i32, i1) "
             "nounwind\n");
    emitLlvm("declare i8* @malloc(i64)\n");
    emitLlvm("declare void @free(i8*)\n");
    emitLlvm("\n");
    emitRuntimeChecks();
    s.recorder.endNode();
}

// Only the pointer is kept, so the string must live until capturing ends with a null pointer or
// reset. Call it after reset, which would clear it.
void captureTo(std::string* text)
{
    state().capture = text;
}

// Declares a variable: an alloca for a local, a global definition, or an external declaration.
// True comes back on every path; a type that cannot be declared is reported by a warning and by a
// text in the output.
bool alloc(IdRecord* identifier, bool isExtern, bool hasInitialValue)
{
    if (!identifier)
        return true;
    const char* name = nameOf(identifier);
    bool global = identifier->isGlobal != 0;
    if (!global && isExtern) {
        Log::errorf("external variables %s need to be declared in the global decleration part\n",
            name);
        warnAndGoOn("an external variable outside the global declarations");
        return true;
    }
    // Popped before the type is looked at, so the branches below all leave the stack at the same
    // depth.
    uint64_t initial = hasInitialValue ? pop().constant : 0;
    // The bits are wrapped in a record so that intValue and hexOf can decode them by type. Without
    // an initial value they are zero.
    LlvmValueRecord initialValue;
    initialValue.constant = initial;
    bool array = isArrayIdent(identifier);
    int count = array ? elementCount(identifier) : 0;
    bool wide = count >= 4;
    uint32_t type = typeCode(identifier);

    if (type == classType) {
        IdRecord* cls = identifier->typeIdent;
        if (!cls) {
            Log::errorf("code gen alloc base class for %s is null", name);
            emitLlvmf("ERROR  code gen alloc base class for %s is null\n", name);
            warnAndGoOn("a class variable without its class");
            return true;
        }
        // Globals need an initializer and allocas take none; the pointer and array forms
        // follow that rule too.
        std::string typeText;
        // An array of three objects of class P gives "@v = global [3 x %struct.P] zeroinitializer,
        // align 16" as a global, and the same type without the initializer after alloca or
        // external global. A global pointer starts as null.
        bool withInitializer = global && !isExtern;
        const char* cn = classNameOf(cls);
        char buffer[256];
        if (array)
            std::snprintf(buffer, sizeof buffer, "[%d x %%struct.%s%s]%s, align 16", count, cn,
                identifier->isPointer ? "*" : "", withInitializer ? " zeroinitializer" : "");
        else if (identifier->isPointer)
            std::snprintf(buffer, sizeof buffer, "%%struct.%s*%s, align 8", cn,
                withInitializer ? " null" : "");
        else
            std::snprintf(buffer, sizeof buffer, "%%struct.%s%s, align 8", cn,
                withInitializer ? " zeroinitializer" : "");
        typeText = buffer;
        if (!global)
            emitLlvmf("  %%%s = alloca %s\n", name, typeText.c_str());
        else if (isExtern)
            emitLlvmf("@%s = external global %s\n", name, typeText.c_str());
        else
            emitLlvmf("@%s = global %s\n", name, typeText.c_str());
        return true;
    }

    const char* llvmType = nullptr;
    switch (type) {
    case integerType: llvmType = "i32"; break;
    case longType: llvmType = "i64"; break;
    case realType: llvmType = "float"; break;
    case charType:
    case boolType: llvmType = "i8"; break;
    // A string is a pointer to characters. Arrays of strings have no type here and take the error
    // branch.
    case stringType: llvmType = array ? nullptr : "i8*"; break;
    case doubleType: llvmType = "double"; break;
    default: break;
    }
    if (!llvmType) {
        emitLlvmf("error alloca not implemented for type %d used by ident %s\n",
            static_cast<int>(type), name);
        warnAndGoOn("a variable of a type the LLVM output does not declare");
        return true;
    }

    // Arrays of four or more elements (and of longs) are 16-aligned, like C's.
    const int arrayAlign = type == longType || wide ? 16 : type == doubleType ? 8 : 4;
    if (!global) {
        if (array) {
            const int align = arrayAlign;
            const char* indent = (type == realType || type == doubleType) ? "" : "  ";
            emitLlvmf("%s%%%s = alloca [%d x %s], align %d\n", indent, name, count, llvmType, align);
        } else if (type == stringType) {
            emitLlvmf("  %%%s = alloca i8*, align 8\n", name);
        } else if (identifier->isPointer && (type == longType || type == charType || type == boolType)) {
            emitLlvmf("  %%%s = alloca %s*, align 8\n", name, llvmType);
        } else {
            int align = (type == longType || type == doubleType) ? 8 : 4;
            emitLlvmf("  %%%s = alloca %s, align %d\n", name, llvmType, align);
        }
        return true;
    }

    // An external variable is defined in another module, so it gets neither an initializer nor an
    // alignment here.
    if (isExtern) {
        if (array)
            emitLlvmf("@%s = external global [%d x %s]\n", name, count, llvmType);
        else
            emitLlvmf("@%s = external global %s\n", name, llvmType);
        return true;
    }
    if (array) {
        emitLlvmf("@%s = global [%d x %s] zeroinitializer, align %d\n", name, count, llvmType, arrayAlign);
        return true;
    }
    // Integer 5 gives "global i32 5, align 4"; real 1.5 gives "global float 0x3FF8000000000000,
    // align 4". Types that break out of the switch also have their value recorded after it.
    switch (type) {
    case integerType:
        emitLlvmf("@%s = global i32 %d, align 4\n", name, initialValue.intValue());
        break;
    case longType:
        emitLlvmf("@%s = global i64 %d, align 8\n", name, initialValue.intValue());
        break;
    case realType:
        emitLlvmf("@%s = global float 0x%s, align 4\n", name, hexOf(initialValue).c_str());
        break;
    case charType:
    case boolType:
        emitLlvmf("@%s = global i8 %d, align 4\n", name, lowBits16(initial));
        break;
    case doubleType:
        emitLlvmf("@%s = global double 0x%s, align 8\n", name, hexOf(initialValue).c_str());
        break;
    case stringType:
        emitLlvmf("@%s = global i8* null, align 8\n", name);
        // Returns before the recording, because a string global starts as null and gets its text
        // from a later store, which unstack records.
        return true;
    default:
        break;
    }
    recordInitialValue(identifier, initial);
    return true;
}

// Prints the member types of a struct separated by commas, in the order of dataMembers. stackField
// computes its positions from the same order, so members must not be skipped or moved in one place
// alone.
bool declareField(IdRecord* members)
{
    std::vector<IdRecord*> fields;
    dataMembers(members, fields);
    for (size_t i = 0; i < fields.size(); ++i) {
        IdRecord* member = fields[i];
        if (i > 0)
            emitLlvm(",");
        const char* llvmType = nullptr;
        switch (typeCode(member)) {
        case integerType: llvmType = "i32"; break;
        case realType: llvmType = "float"; break;
        case charType: llvmType = "i8"; break;
        case doubleType: llvmType = "double"; break;
        default: break;
        }
        // The list ends at the first type that cannot be declared; declareStruct still closes the
        // brace.
        if (!llvmType) {
            emitLlvmf("error declareField type %d not implemented for parameter %s\n",
                static_cast<int>(typeCode(member)), nameOf(member));
            warnAndGoOn("a structure member of a type the LLVM output does not declare");
            return true;
        }
        if (isArrayIdent(member))
            emitLlvmf(" [%d x %s]", elementCount(member), llvmType);
        else
            emitLlvmf(" %s%s", llvmType, typeCode(member) == charType && member->isPointer ? "*" : "");
    }
    return true;
}

// A class with an integer a and a real b gives "%struct.P = type { i32, float }".
bool declareStruct(IdRecord* classIdent)
{
    if (!classIdent) {
        emitLlvm("Error declareStruct classIdent is null\n");
        Log::errorf("Error declareStruct classIdent is null\n");
        warnAndGoOn("a structure without its class");
        return true;
    }
    emitLlvmf("%%struct.%s = type {", classNameOf(classIdent));
    declareField(classIdent->members);
    emitLlvm(" }\n");
    return true;
}

// Makes room for an unnamed object in the current routine. The pushed register is the pointer to
// the object itself, so it is not marked as an address to load from.
void allocStructTemp(IdRecord* classIdent)
{
    int32_t reg = nextTemporary();
    emitLlvmf("  %%%d = alloca %%struct.%s, align 4\n", reg, classNameOf(classIdent));
    pushResult(reg, llvmNoKind, false, classIdent);
}

void beginMain(const char* name)
{
    EmitterState& s = state();
    s.parameterSlots.clear();
    // The main program has a record of its own (no routine), so that a return in it drops
    // the rest of its block like one in a routine.
    s.routines.push_back({nullptr, false});
    s.currentRoutine = static_cast<int>(s.routines.size()) - 1;
    emitLlvmf("define i32 @%s() nounwind {\n", name ? name : "main");
    // Register 1 is taken by this fixed text and not by nextTemporary, so the counter has to be
    // set to 2 by hand.
    emitLlvm("  %1 = alloca i32, align 4\n");
    s.temporary = 2;
}

// The order matters: the final ret is still subject to suppression and disappears if the main
// program has already returned, while the closing brace must be printed in either case and so
// comes after the routine index is cleared.
void endMain()
{
    emitLlvm("  ret i32 0\n");
    state().currentRoutine = -1;
    emitLlvm("}\n\n");
}

// Writes the head of a routine and copies its parameters into stack slots in three passes: the
// signature, one alloca per parameter, then the stores. Slots are what make parameters assignable
// in the body.
bool beginFunction(IdRecord* routine)
{
    EmitterState& s = state();
    s.routines.push_back({routine, false});
    s.currentRoutine = static_cast<int>(s.routines.size()) - 1;
    // Numbering starts at 1 because the entry block has no label and takes number 0 itself.
    s.temporary = 1;
    s.parameterSlots.clear();
    if (!routine)
        return true;
    const char* name = nameOf(routine);
    IdRecord* owner = routine->classIdent;

    uint32_t result = routine->type ? routine->type->type : voidType;
    if (const char* resultType = routineResultType(routine)) {
        emitLlvmf("define %s ", resultType);
    } else {
        emitLlvmf("error function decleration not implemented for type %d used by ident %s\n",
            static_cast<int>(result), name);
        if (result == classType || result == autoType)
            Log::errorf("error function decleration not implemented for type %d used by ident %s\n",
                static_cast<int>(result), name);
        warnAndGoOn("a routine result of a type the LLVM output does not declare");
    }
    emitLlvmf("@%s(", name);
    if (owner) {
        emitLlvmf("%%struct.%s* %%this", classNameOf(owner));
        if (routine->params)
            emitLlvm(", ");
    }
    // Collects the parameters that made it into the signature. The alloca and store passes run
    // over this list, so a parameter that was rejected gets no slot.
    std::vector<TypeRecord*> known;
    bool first = true;
    for (TypeRecord* param = routine->params; param; param = param->next) {
        const char* paramName = param->name ? param->name : "";
        char text[320];
        switch (param->type) {
        case integerType: std::snprintf(text, sizeof text, "i32 %%%s", paramName); break;
        case realType: std::snprintf(text, sizeof text, "float %%%s", paramName); break;
        case charType:
        case boolType: std::snprintf(text, sizeof text, "i8 %%%s", paramName); break;
        case classType:
            if (param->refId) {
                std::snprintf(text, sizeof text, "%%struct.%s* %%%s", classNameOf(param->refId),
                    paramName);
                break;
            }
            [[fallthrough]];
        default:
            text[0] = '\0';
            break;
        }
        if (!text[0]) {
            emitLlvmf("error function decleration parameter type %d not implemented for parameter "
                      "%s\n",
                static_cast<int>(param->type), paramName);
            if (param->type == classType)
                Log::errorf("error function decleration parameter type %d not implemented for "
                            "parameter %s\n",
                    static_cast<int>(param->type), paramName);
            warnAndGoOn("a parameter of a type the LLVM output does not declare");
            continue;
        }
        if (!first)
            emitLlvm(", ");
        first = false;
        emitLlvm(text);
        known.push_back(param);
    }
    emitLlvm(") nounwind ssp uwtable {\n");
    // In a method, register 1 is the slot for the object pointer, and stackThis relies on that
    // number.
    if (owner) {
        emitLlvmf("  %%1 = alloca %%struct.%s*, align 8\n", classNameOf(owner));
        s.temporary = 2;
    }
    for (TypeRecord* param : known) {
        int32_t reg = nextTemporary();
        int32_t kind = llvmNoKind;
        IdRecord* identifier = nullptr;
        switch (param->type) {
        case integerType:
            emitLlvmf("  %%%d = alloca i32, align 4\n", reg);
            kind = llvmI32Kind;
            break;
        case realType:
            emitLlvmf("  %%%d = alloca float, align 4\n", reg);
            kind = llvmFloatKind;
            break;
        case charType:
        case boolType:
            emitLlvmf("  %%%d = alloca i8, align 1\n", reg);
            kind = llvmI8Kind;
            break;
        default:
            emitLlvmf("  %%%d = alloca %%struct.%s*, align 8\n", reg, classNameOf(param->refId));
            identifier = param->refId;
            break;
        }
        // Each slot also leaves a record on the value stack, which is not popped here, so the
        // stack is deeper after the call by the number of accepted parameters.
        pushResult(reg, kind, false, identifier);
        // Entered by name, so that stackIdent and unstack find the slot before they fall back to
        // the variable's name.
        s.parameterSlots.push_back({param->name ? param->name : "", reg});
    }
    // Repeats the numbering of the alloca pass. For a method with an integer a and a real b,
    // register 1 holds the object, 2 holds a and 3 holds b, so the first store goes to %2. Another
    // alloca before or between the slots would break this count.
    int slot = 1;
    if (owner) {
        emitLlvmf("  store %%struct.%s* %%this, %%struct.%s** %%%d, align 8\n", classNameOf(owner),
            classNameOf(owner), 1);
        slot = 2;
    }
    for (TypeRecord* param : known) {
        const char* paramName = param->name ? param->name : "";
        switch (param->type) {
        case integerType:
            emitLlvmf("  store i32 %%%s, i32* %%%d, align 4\n", paramName, slot);
            break;
        case realType:
            emitLlvmf("  store float %%%s, float* %%%d, align 4\n", paramName, slot);
            break;
        case charType:
        case boolType:
            emitLlvmf("  store i8 %%%s, i8* %%%d, align 1\n", paramName, slot);
            break;
        default:
            emitLlvmf("  store %%struct.%s* %%%s, %%struct.%s** %%%d, align 8\n",
                classNameOf(param->refId), paramName, classNameOf(param->refId), slot);
            break;
        }
        ++slot;
    }
    return true;
}

// As in endMain, the fall-through return is printed while the routine is still current, so that an
// earlier return suppresses it, and the brace after the index is cleared.
void endFunction(IdRecord* routine)
{
    EmitterState& s = state();
    uint32_t result = routine && routine->type ? routine->type->type : voidType;
    // A routine that does not end with a return falls off its end: functions have no result
    // slot of their own, so the fall-through returns the zero of the result type.
    const char* resultType = routine ? routineResultType(routine) : "void";
    if (!resultType)
        Log::errorf("return instruction type %d not recognized\n", static_cast<int>(result));
    else if (std::strcmp(resultType, "void") == 0)
        emitLlvm("  ret void\n");
    else if (std::strcmp(resultType, "float") == 0)
        emitLlvm("  ret float 0x0000000000000000\n");
    else
        emitLlvmf("  ret %s 0\n", resultType);
    s.currentRoutine = -1;
    emitLlvm("}\n\n");
}

// Emits a return from one of three sources: nothing, if type is null; the register of the value
// attached to the type; or the top of the stack. In all three the rest of the block is suppressed.
void returnValue(TypeRecord* type)
{
    EmitterState& s = state();
    // A ret ends its block, and no instruction may follow it there. This has to run after the ret
    // is printed, or the ret itself would be dropped.
    auto suppressRest = [&s] {
        if (s.currentRoutine >= 0)
            s.routines[static_cast<size_t>(s.currentRoutine)].suppressed = true;
    };
    if (!type) {
        // A return without a value: the zero of the routine's result ("ret void" for a
        // procedure), "ret i32 0" in the main program. Nothing may follow it in its block.
        const RoutineRecord* current =
            s.currentRoutine >= 0 ? &s.routines[static_cast<size_t>(s.currentRoutine)] : nullptr;
        // A current record without a routine is the main program's, which returns i32.
        const char* resultType = "void";
        if (current)
            resultType = current->routine ? routineResultType(current->routine) : "i32";
        if (!resultType || std::strcmp(resultType, "void") == 0)
            emitLlvm("  ret void\n");
        else if (std::strcmp(resultType, "float") == 0)
            emitLlvm("  ret float 0x0000000000000000\n");
        else
            emitLlvmf("  ret %s 0\n", resultType);
        suppressRest();
        return;
    }
    // The value is taken from the type record, so the stack is left untouched on this path.
    if (LlvmValueRecord* own = type->value) {
        switch (type->type) {
        case integerType: emitLlvmf("  ret i32 %%%d\n", own->reg); break;
        case realType: emitLlvmf("  ret float %%%d\n", own->reg); break;
        case boolType: emitLlvmf("  ret i8 %%%d\n", own->reg); break;
        case classType:
            emitLlvmf("  ret %%struct.%s* %%%d\n", classNameOf(type->refId), own->reg);
            break;
        default:
            Log::errorf("return instruction type %d not recognized\n", static_cast<int>(type->type));
            break;
        }
        suppressRest();
        return;
    }
    // Loaded first, so that returning an element or a field gives its value and not its address.
    LlvmValueRecord v = loadedValue(pop());
    const char* llvmType = nullptr;
    switch (type->type) {
    case integerType: llvmType = "i32"; break;
    case realType: llvmType = "float"; break;
    case boolType: llvmType = "i8"; break;
    case classType: {
        const char* cn = classNameOf(type->refId);
        // An object is returned by register if it has one and by variable name if not; with
        // neither, the result is a null pointer.
        if (v.reg >= 1 || v.identifier)
            emitLlvmf("  ret %%struct.%s* %s\n", cn, objectOperand(v).c_str());
        else
            emitLlvmf("  ret %%struct.%s* null\n", cn);
        suppressRest();
        return;
    }
    default:
        Log::errorf("return instruction type %d not recognized\n", static_cast<int>(type->type));
        suppressRest();
        return;
    }
    if (v.kind == llvmI1Kind && !isConstantValue(v)) {
        // A comparison result is one bit wide; the routine returns a whole integer or byte.
        int32_t reg = nextTemporary();
        emitLlvmf("  %%%d = zext i1 %%%d to %s\n", reg, v.reg, llvmType);
        v.reg = reg;
    }
    // A constant is written into the ret directly, decoded by the result type: a real from its
    // float bits, a bool from its low 16 bits, an integer as it is.
    if (!isConstantValue(v))
        emitLlvmf("  ret %s %%%d\n", llvmType, v.reg);
    else if (type->type == realType)
        emitLlvmf("  ret float 0x%s\n", hexOf(v).c_str());
    else if (type->type == boolType)
        emitLlvmf("  ret i8 %d\n", lowBits16(v.constant));
    else
        emitLlvmf("  ret i32 %d\n", v.intValue());
    suppressRest();
}

// Loads a variable and pushes the result. With an address the load goes through that register,
// which is how stackMember reads a field; otherwise the parameter slot or the name is used. True
// is also returned where nothing was pushed: for a null identifier, a string or an unknown type.
bool stackIdent(IdRecord* identifier, LlvmValueRecord* address)
{
    if (!identifier)
        return true;
    EmitterState& s = state();
    std::string source = variableOperand(identifier, address, true);
    bool located = address || parameterSlot(identifier->name);
    const char* src = source.c_str();
    uint32_t type = typeCode(identifier);
    // Integer and real reads are the graph's "GET" nodes.
    auto loadScalar = [&](const char* llvmType, int align, int32_t kind, bool recorded) {
        int32_t loaded = nextTemporary();
        emitLlvmf("  %%%d = load %s, %s* %s, align %d\n", loaded, llvmType, llvmType, src, align);
        pushResult(loaded, kind, false, identifier);
        if (recorded)
            markTopFlow(s.recorder.flowGetNode(nameOf(identifier)), 0);
        return true;
    };
    int32_t reg;
    switch (type) {
    case integerType:
        return loadScalar("i32", 4, llvmI32Kind, true);
    case realType:
        return loadScalar("float", 4, llvmFloatKind, true);
    case boolType:
        return loadScalar("i8", 1, llvmI8Kind, false);
    case doubleType:
        return loadScalar("double", 8, llvmDoubleKind, false);
    case charType:
        reg = nextTemporary();
        if (identifier->isPointer)
            emitLlvmf("  %%%d = load i8*, i8** %s, align 8\n", reg, src);
        else
            emitLlvmf("  %%%d = load i8, i8* %s, align 8\n", reg, src);
        pushResult(reg, llvmDoubleKind, identifier->isPointer != 0, identifier);
        return true;
    case classType: {
        const char* cn = classNameOf(identifier->typeIdent);
        // A slot or an explicit address holds a pointer to the object, which has to be loaded. A
        // plain class variable is the object itself, so nothing is loaded and register -1 makes
        // objectOperand use its name.
        if (located) {
            reg = nextTemporary();
            emitLlvmf("  %%%d = load %%struct.%s*, %%struct.%s** %s, align 8\n", reg, cn, cn, src);
            pushResult(reg, llvmStructPointerKind, true, identifier);
        } else {
            pushResult(-1, llvmStructPointerKind, true, identifier);
        }
        return true;
    }
    case stringType:
        emitLlvm("CodeGenLLVM::stackIdent : not implemented for stringType\n");
        warnAndGoOn("a string variable read");
        return true;
    default:
        Log::errorf("stackIdent : type not recognized\n");
        warnAndGoOn("a variable read of a type the LLVM output does not know");
        return true;
    }
}

namespace {

// A constant operand; the graph gets a number source for it.
void pushConstant(LlvmValueRecord record, int32_t kind, const std::string& text)
{
    // Consumers test this flag or a negative register to write the value into the instruction
    // instead of naming a register. No line is printed for a constant.
    record.isConstant = true;
    record.kind = kind;
    state().stack.push_back(record);
    markTopFlow(state().recorder.flowSourceNode("NumberSource", "number", text.c_str()), 0);
}

} // namespace

void stackInteger(int32_t value)
{
    LlvmValueRecord record;
    record.setInt(value);
    pushConstant(record, llvmI32Kind, std::to_string(value));
}

void stackFloat(float value)
{
    LlvmValueRecord record;
    record.setFloat(value);
    pushConstant(record, llvmFloatKind, floatText(value));
}

void stackDouble(double value)
{
    LlvmValueRecord record;
    // Kept as float bits, like a real, because hexOf decodes every floating constant with
    // floatValue. The constant therefore has float precision; the graph label shows the full
    // value.
    record.setFloat(static_cast<float>(value));
    pushConstant(record, llvmDoubleKind, floatText(value));
}

void stackBool(int32_t value)
{
    LlvmValueRecord record;
    record.setInt(value);
    pushConstant(record, llvmI8Kind, std::to_string(value));
}

// Pushes a pool index and prints nothing. Equal texts share one entry, and a null pointer counts
// as the empty text.
void stackString(const char* text)
{
    EmitterState& s = state();
    std::string key = text ? text : "";
    auto found = s.poolIndex.find(key);
    int index;
    if (found != s.poolIndex.end()) {
        index = found->second;
    } else {
        // The size before the push is the position the new entry gets. The key is copied into the
        // index map first and moved into the pool last.
        index = static_cast<int>(s.pool.size());
        s.poolIndex.emplace(key, index);
        s.pool.push_back(std::move(key));
    }
    LlvmValueRecord record;
    record.stringIndex = index;
    s.stack.push_back(record);
}

// Valid only in a method, where beginFunction has stored the object pointer in the slot with
// register 1.
void stackThis(IdRecord* classIdent)
{
    const char* cn = classNameOf(classIdent);
    int32_t reg = nextTemporary();
    emitLlvmf("  %%%d = load %%struct.%s*, %%struct.%s** %%%d, align 8\n", reg, cn, cn, 1);
    pushResult(reg, llvmStructPointerKind, true, classIdent);
}

// Pushes the address of an array element. The index must be pushed first; for a member array the
// object's address goes on top of it, since it is popped first.
void stackAddress(IdRecord* arrayIdent)
{
    if (!arrayIdent)
        return;
    std::string base;
    if (arrayIdent->classIdent) {
        LlvmValueRecord instance = pop();
        base = "%" + std::to_string(instance.reg);
    } else {
        base = std::string(arrayIdent->isGlobal ? "@" : "%") + nameOf(arrayIdent);
    }
    LlvmValueRecord index = loadedValue(pop());
    uint32_t type = typeCode(arrayIdent);
    std::string element;
    int32_t kind = llvmNoKind;
    switch (type) {
    case integerType: element = "i32"; kind = llvmI32Kind; break;
    case realType: element = "float"; kind = llvmFloatKind; break;
    case charType:
    case boolType: element = "i8"; kind = llvmI8Kind; break;
    case classType:
        element = std::string("%struct.") + classNameOf(arrayIdent->typeIdent);
        kind = llvmStructPointerKind;
        break;
    default:
        emitLlvm("<<ERROR stackAddress type %d not recognized\n");
        Log::errorf("stackAddress type %d not recognized\n", static_cast<int>(type));
        warnAndGoOn("an element of an array type the LLVM output does not know");
        return;
    }
    const char* et = element.c_str();
    int count = elementCount(arrayIdent);
    // LLVM arrays hold exactly the declared elements, so an index counts from the lower bound.
    int32_t low = arrayIdent->dims ? static_cast<int32_t>(arrayIdent->dims->low) : 0;
    // Without a dimension record the count and the lower bound are 0, which makes the upper bound
    // -1.
    int32_t high = arrayIdent->dims ? static_cast<int32_t>(arrayIdent->dims->high) : count - 1 + low;
    const bool constant = isConstantValue(index);
    int32_t reg;
    // With bounds 5 to 9, a constant index 7 is known to fit and becomes offset 2 in the text,
    // with no call. A constant 12 or an index in a register goes through @ez.bound, which returns
    // the offset or stops the run.
    if (!arrayIdent->isPointer && (!constant || index.intValue() < low || index.intValue() > high)) {
        // The machine's BOUND: an index outside the declared bounds stops the run (see endModule)
        // instead of reading whatever lies beside the array.
        int32_t offset = nextTemporary();
        emitLlvmf("  %%%d = call i64 @ez.bound(i32 %s, i32 %d, i32 %d)\n", offset, intOperand(index).c_str(), low,
            high);
        reg = nextTemporary();
        // The leading i32 0 steps through the pointer to the whole array; the second index selects
        // the element.
        emitLlvmf("  %%%d = getelementptr inbounds [%d x %s], [%d x %s]* %s, i32 0, i64 %%%d\n", reg, count, et,
            count, et, base.c_str(), offset);
    } else if (constant) {
        reg = nextTemporary();
        emitLlvmf("  %%%d = getelementptr inbounds [%d x %s], [%d x %s]* %s, i32 0, i64 %d\n", reg,
            count, et, count, et, base.c_str(), index.intValue() - low);
    } else {
        // The variable holds a pointer to the elements, so that pointer is loaded and then
        // indexed. Each number is taken just before its line to keep the numbering in order.
        int32_t wide = nextTemporary();
        emitLlvmf("  %%%d = sext i32 %%%d to i64\n", wide, index.reg);
        int32_t pointer = nextTemporary();
        emitLlvmf("  %%%d = load %s*, %s** %s, align 8\n", pointer, et, et, base.c_str());
        reg = nextTemporary();
        emitLlvmf("  %%%d = getelementptr inbounds %s, %s* %%%d, i64 %%%d\n", reg, et, et, pointer, wide);
    }
    pushResult(reg, kind, true, arrayIdent);
}

// Replaces the object on top of the stack by the address of one of its fields. The object is
// popped even if there is no field to look up.
bool stackField(IdRecord* fieldIdent)
{
    LlvmValueRecord object = pop();
    if (!fieldIdent)
        return true;
    IdRecord* owner = fieldIdent->classIdent;
    std::vector<IdRecord*> fields;
    dataMembers(owner ? owner->members : nullptr, fields);
    int position = -1;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i]->name && fieldIdent->name && std::strcmp(fields[i]->name, fieldIdent->name) == 0) {
            position = static_cast<int>(i);
            break;
        }
    // Nothing is pushed in this case, although the object is already gone from the stack.
    if (position < 0) {
        Log::errorf("<Internal error> Unable to find field %s in base class ", nameOf(fieldIdent));
        warnAndGoOn("a field missing from its class");
        return true;
    }
    const char* cn = classNameOf(owner);
    std::string base = objectOperand(object);
    int32_t reg = nextTemporary();
    // For fields x and y, y has position 1 and the last two indices are i32 0, i32 1.
    emitLlvmf("  %%%d = getelementptr inbounds %%struct.%s, %%struct.%s* %s, i32 0, i32 %d\n", reg,
        cn, cn, base.c_str(), position);
    // The struct pointer kind keeps loadedValue from loading this address, whatever the field's
    // type. To read or write the field, the record is passed as the address to stackIdent or
    // unstack.
    pushResult(reg, llvmStructPointerKind, true, fieldIdent);
    return true;
}

// Without an object the member belongs to the current method's own object, so the base is loaded
// by stackThis.
void stackMemberAddress(IdRecord* object, IdRecord* member)
{
    if (object)
        stackIdent(object, nullptr);
    else
        stackThis(member ? member->classIdent : nullptr);
    stackField(member);
}

bool stackMember(IdRecord* object, IdRecord* member)
{
    stackMemberAddress(object, member);
    LlvmValueRecord address = pop();
    // Registers of printed addresses start at 1. Anything lower is no address, and the member is
    // then read by its name.
    return stackIdent(member, address.reg >= 1 ? &address : nullptr);
}

// The value to store must already be on the stack. The address is pushed above it and popped
// again, which leaves the value on top for unstack.
bool unstackMember(IdRecord* object, IdRecord* member)
{
    stackMemberAddress(object, member);
    LlvmValueRecord address = pop();
    return unstack(member, address.reg >= 1 ? &address : nullptr);
}

// Unlike stackAddress, this takes the index as an argument and uses it as an offset from the first
// element. Only an index in a register needs widening; a constant is printed directly.
void stackStructElement(IdRecord* arrayIdent, const LlvmValueRecord& index)
{
    if (!arrayIdent)
        return;
    LlvmValueRecord at = loadedValue(index);
    std::string indexText;
    if (!isConstantValue(at)) {
        int32_t wide = nextTemporary();
        emitLlvmf("  %%%d = zext i32 %%%d to i64\n", wide, at.reg);
        indexText = "%" + std::to_string(wide);
    } else {
        indexText = std::to_string(at.intValue());
    }
    const char* cn = classNameOf(arrayIdent->typeIdent);
    int count = elementCount(arrayIdent);
    int32_t reg = nextTemporary();
    emitLlvmf("  %%%d = getelementptr inbounds [%d x %%struct.%s], [%d x %%struct.%s]* %s%s, i32 0, "
              "i64 %s\n",
        reg, count, cn, count, cn, arrayIdent->isGlobal ? "@" : "%", nameOf(arrayIdent),
        indexText.c_str());
    pushResult(reg, llvmStructPointerKind, true, arrayIdent);
}

// An empty stack gives a default record instead of an error.
LlvmValueRecord pop()
{
    auto& stack = state().stack;
    if (stack.empty())
        return {};
    LlvmValueRecord value = stack.back();
    stack.pop_back();
    return value;
}

// Points into the stack, so the pointer must not be kept once that record is popped. Null on an
// empty stack.
LlvmValueRecord* top()
{
    auto& stack = state().stack;
    return stack.empty() ? nullptr : &stack.back();
}

void push(const LlvmValueRecord& value)
{
    state().stack.push_back(value);
}

size_t stackDepth()
{
    return state().stack.size();
}

// Pops a value and stores it in a variable, reached like in stackIdent by address, parameter slot
// or name. The value is popped even for a null identifier. False is returned only for a variable
// type that cannot be stored.
bool unstack(IdRecord* identifier, LlvmValueRecord* address)
{
    EmitterState& s = state();
    LlvmValueRecord v = pop();
    if (!identifier)
        return true;
    uint32_t type = typeCode(identifier);
    // True if the variable is reached by its own name. Stores through an address or a parameter
    // slot are kept out of the recorded initial values and the flow graph.
    bool byName = !address && !parameterSlot(identifier->name);
    bool global = identifier->isGlobal != 0;
    int level = currentLevel();
    const char* name = nameOf(identifier);

    const char* llvmType = nullptr;
    const char* align = "4";
    switch (type) {
    case integerType: llvmType = "i32"; break;
    case realType: llvmType = "float"; break;
    case charType:
    case boolType: llvmType = "i8"; align = "1"; break;
    case wcharType: llvmType = "i16"; align = "1"; break;
    case doubleType: llvmType = "double"; align = "8"; break;
    case stringType: llvmType = "i8*"; align = "8"; break;
    default: {
        const char* text = "unstack : type not recognized\n";
        Log::errorf("%s", text);
        reportErrorNear(text, 37);
        emitLlvm("<<Error unstack : type not recognized");
        return false;
    }
    }
    std::string destination = variableOperand(identifier, address, type != stringType);
    bool constant = v.reg < 0;

    if (type == stringType) {
        // The literal's array type is part of the operand: "hi" at pool index 4 gives [3 x i8]*
        // @.str4, counting the terminating zero. endModule computes the size with the same
        // function.
        if (v.stringIndex >= 0) {
            int length = poolLiteral(s.pool[static_cast<size_t>(v.stringIndex)], nullptr);
            emitLlvmf("  store i8* getelementptr inbounds ([%d x i8], [%d x i8]* @.str%d, i32 0, "
                      "i32 0), ",
                length, length, v.stringIndex);
            // The text is recorded as well as stored, but only for a global reached by name at
            // level 2 or lower.
            if (global && byName && level <= 2) {
                InitialValue entry;
                entry.record = identifier;
                entry.text = s.pool[static_cast<size_t>(v.stringIndex)];
                initialValues().push_back(entry);
            }
        } else if (constant) {
            // The integer constant 0 assigned to a string stands for the null pointer.
            if (v.intValue() == 0)
                emitLlvm("  store i8* null, ");
            else
                emitLlvmf("  store i8* %d, <<this is an error>>", v.intValue());
        } else {
            emitLlvmf("  store i8* %%%d, ", v.reg);
        }
        emitLlvmf("i8** %s, align 8\n", destination.c_str());
        return true;
    }

    if (!constant)
        v = loadedValue(v);
    // A comparison result is one bit wide and has to be widened to the width of the variable
    // before the store.
    if (!constant && v.kind == llvmI1Kind && type != realType && type != doubleType) {
        int32_t reg = nextTemporary();
        emitLlvmf("  %%%d = zext i1 %%%d to %s\n", reg, v.reg, llvmType);
        v.reg = reg;
    }
    // Constant 7 into a local n gives "store i32 7, i32* %n, align 4". Floating constants are
    // written as hexadecimal patterns.
    if (constant) {
        switch (type) {
        case realType:
        case doubleType:
            emitLlvmf("  store %s 0x%s, ", llvmType, hexOf(v).c_str());
            break;
        case integerType:
            emitLlvmf("  store i32 %d, ", v.intValue());
            break;
        default:
            emitLlvmf("  store %s %d, ", llvmType, type == integerType ? v.intValue() : lowBits16(v.constant));
            break;
        }
    } else {
        emitLlvmf("  store %s %%%d, ", llvmType, v.reg);
    }
    emitLlvmf("%s* %s, align %s\n", llvmType, destination.c_str(), align);

    // A constant stored in a global by name counts as its initial value. Bool and wchar variables
    // are recorded at any level, the other types at level 2 or lower.
    if (constant && global && byName) {
        bool anyLevel = type == boolType || type == wcharType;
        if (anyLevel || level <= 2)
            recordInitialValue(identifier, v.constant);
    }
    // Integers get a graph node whether global or local, reals only if global. The load and the
    // widening above keep the flow source in v, so the edge starts at the node that made the
    // value.
    if (byName && (type == integerType || (type == realType && global)))
        s.recorder.flowSetNode(name, flowOf(v));
    return true;
}

// Stores into an address computed earlier, as by stackAddress: the address is pushed first, then
// the value. Both are popped before the identifier is tested, so the stack shrinks the same way on
// every path.
void unstackAddress(IdRecord* identifier)
{
    LlvmValueRecord v = pop();
    LlvmValueRecord address = pop();
    if (!identifier)
        return;
    const char* llvmType = nullptr;
    switch (typeCode(identifier)) {
    case integerType: llvmType = "i32"; break;
    case realType: llvmType = "float"; break;
    case boolType: llvmType = "i8"; break;
    default:
        Log::errorf("unstackAddress type %d not recognized\n", static_cast<int>(typeCode(identifier)));
        warnAndGoOn("an element store of a type the LLVM output does not know");
        return;
    }
    // A constant goes into the store directly, decoded by the element type; otherwise the register
    // is named, after a load if it holds an address.
    if (v.reg < 0) {
        if (typeCode(identifier) == realType)
            emitLlvmf("  store float 0x%s, float* %%%d\n", hexOf(v).c_str(), address.reg);
        else if (typeCode(identifier) == integerType)
            emitLlvmf("  store i32 %d, i32* %%%d\n", v.intValue(), address.reg);
        else
            emitLlvmf("  store i8 %d, i8* %%%d\n", lowBits16(v.constant), address.reg);
        return;
    }
    v = loadedValue(v);
    emitLlvmf("  store %s %%%d, %s* %%%d\n", llvmType, v.reg, llvmType, address.reg);
}

// Copies an object byte by byte with memcpy. The size is summed over the same members that
// declareField prints: two integers and an array of three reals give 4 + 4 + 12 = 20.
void copyStruct(const LlvmValueRecord& destination, const LlvmValueRecord& source,
    IdRecord* structVariable)
{
    IdRecord* cls = structVariable ? structVariable->typeIdent : nullptr;
    std::vector<IdRecord*> fields;
    dataMembers(cls ? cls->members : nullptr, fields);
    int size = 0;
    for (IdRecord* member : fields) {
        int elements = isArrayIdent(member) ? elementCount(member) : 1;
        switch (typeCode(member)) {
        case integerType:
        case realType: size += 4 * elements; break;
        case doubleType: size += 8 * elements; break;
        // One member of unknown size ends the function before any instruction of the copy is
        // printed.
        default:
            emitLlvmf("error memcpy cannot compute size for field type %d : %s\n",
                static_cast<int>(typeCode(member)), nameOf(member));
            warnAndGoOn("a structure copy with a member of unknown size");
            return;
        }
    }
    const char* cn = classNameOf(cls);
    // memcpy takes byte pointers, so both objects are cast first. The operands are registers or
    // variable names, whichever objectOperand finds.
    int32_t to = nextTemporary();
    emitLlvmf("  %%%d = bitcast %%struct.%s* %s to i8*\n", to, cn, objectOperand(destination).c_str());
    int32_t from = nextTemporary();
    emitLlvmf("  %%%d = bitcast %%struct.%s* %s to i8*\n", from, cn, objectOperand(source).c_str());
    emitLlvmf("  call void @llvm.memcpy.p0i8.p0i8.i64(i8* %%%d, i8* %%%d, i64 %d, i32 1, i1 false)\n",
        to, from, size);
}

// The number the next printed instruction will get; asking for it does not use it up.
int32_t temporaryCounter()
{
    return state().temporary;
}

// An index outside the pool gives a static empty string, so the returned reference is valid in
// that case too.
const std::string& poolEntry(int index)
{
    static const std::string none;
    const auto& pool = state().pool;
    return index >= 0 && static_cast<size_t>(index) < pool.size() ? pool[static_cast<size_t>(index)]
                                                                   : none;
}

// Includes the four formats that reset puts in, so it is 4 right after a reset.
int poolSize()
{
    return static_cast<int>(state().pool.size());
}

NodeFlowRecorder& flowRecorder()
{
    return state().recorder;
}

std::string flowScene()
{
    return state().recorder.sceneText();
}

} // namespace CodeGenLLVM

} // namespace Vantorel
