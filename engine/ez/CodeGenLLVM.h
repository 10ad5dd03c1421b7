#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "EzLabel.h"
#include "EzSymbolRecords.h"
#include "NodeFlowRecorder.h"

namespace Vantorel {

// LLVM value kinds of a value record.
enum LlvmValueKind : int32_t {
    llvmNoKind = 0,
    llvmI1Kind = 1,
    llvmI8Kind = 2,
    llvmI32Kind = 4,
    llvmI64Kind = 5,
    llvmFloatKind = 6,
    llvmDoubleKind = 7,
    llvmStructPointerKind = 9,
};

// Where a value of the emitter's value stack is: a temporary (or the address in one), a
// named variable, a constant or a pooled string. The compiler has no syntax tree, so this
// stack is how one operation hands its result to the next.
struct LlvmValueRecord {
    IdRecord* identifier = nullptr;
    int32_t reg = -1;
    int32_t stringIndex = -1;
    // An int32 in the low half, or the bits of a float.
    uint64_t constant = 0;
    bool isConstant = false;
    bool isAddress = false;
    int32_t kind = llvmNoKind;
    int32_t flowNode = -1;
    int32_t flowPort = 0;

    int32_t intValue() const { return static_cast<int32_t>(static_cast<uint32_t>(constant)); }
    float floatValue() const;
    void setInt(int32_t value) { constant = static_cast<uint32_t>(value); }
    void setFloat(float value);
};

// The IEEE 754 binary64 pattern of a floating constant, as LLVM IR writes it after "0x".
struct DoubleBits {
    enum Category { zero, normal, infinity, notANumber };
    bool negative = false;
    Category category = zero;
    int exponent = 0;
    uint64_t significand = 0;

    static DoubleBits decompose(double value);
    // Upper-case hexadecimal without leading zeros; sixteen zeros for a zero of either sign.
    std::string hexText() const;
};

// The LLVM IR emitter: the second half of the code generator. The parsers call, after each
// Ez assembly operation, the operation here that writes the same construct as LLVM IR text
// (LLVM 14's typed-pointer dialect, with explicit types on load, getelementptr and call).
// Process-wide state; one compilation at a time.
//
// Operations that return bool return false only after reporting a compile error through the
// diagnostics (compileError is filled). Other faults of the emitter write their error line
// into the IR, log a warning naming the IR file and the source line, and return true, so that
// the compilation goes on.
namespace CodeGenLLVM {

// Output routing. The code generator hands the opened IR file here (null when closed); path
// names it in warnings.
void setFile(FILE* file, const char* path);
FILE* file();
void emitLlvm(const char* text);
void emitLlvmf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Module.
void reset();
void beginModule(const char* programName);
void write(const char* text);
void endModule();
// Sets (or, with null, clears) the text that receives the output instead of the file.
void captureTo(std::string* text);

// Declarations.
bool alloc(IdRecord* identifier, bool isExtern, bool hasInitialValue);
bool declareStruct(IdRecord* classIdent);
bool declareField(IdRecord* members);
void allocStructTemp(IdRecord* classIdent);

// Routines.
void beginMain(const char* name);
void endMain();
bool beginFunction(IdRecord* routine);
void endFunction(IdRecord* routine);
void returnValue(TypeRecord* type);

// Values.
bool stackIdent(IdRecord* identifier, LlvmValueRecord* address);
void stackInteger(int32_t value);
void stackFloat(float value);
void stackDouble(double value);
void stackBool(int32_t value);
void stackString(const char* text);
void stackThis(IdRecord* classIdent);
void stackAddress(IdRecord* arrayIdent);
bool stackField(IdRecord* fieldIdent);
void stackStructElement(IdRecord* arrayIdent, const LlvmValueRecord& index);
// A data member of object (null: of this, inside a routine of the member's class): its
// address, its value, or the store of the value on top into it.
void stackMemberAddress(IdRecord* object, IdRecord* member);
bool stackMember(IdRecord* object, IdRecord* member);
bool unstackMember(IdRecord* object, IdRecord* member);
// The neutral record when the stack is empty.
LlvmValueRecord pop();
// Null when the stack is empty.
LlvmValueRecord* top();
void push(const LlvmValueRecord& value);
size_t stackDepth();

// Stores.
bool unstack(IdRecord* identifier, LlvmValueRecord* address);
void unstackAddress(IdRecord* identifier);
void copyStruct(const LlvmValueRecord& destination, const LlvmValueRecord& source,
    IdRecord* structVariable);

// Expressions (operator codes of the scanner).
bool arithmetic(TypeRecord* type, int op);
bool integerArithmetic(int op);
void realArithmetic(const char* instruction, const char* model);
bool comparison(TypeRecord* type, int op);
bool negate(TypeRecord* type, int op);
void realToInteger();
void integerToReal();
void convert(uint32_t fromType, uint32_t toType);

// Control flow.
void label(LabelRecord& label);
void branch(LabelRecord& label);
// Control reaches target when the condition value is zero, fallThrough otherwise.
void branchOn(int condition, LabelRecord& fallThrough, LabelRecord& target);
void dropFlowJumps(LabelRecord& label);

// Calls and output.
void call(IdRecord* routine, int32_t thisRegister);
void arguments(TypeRecord* params);
bool output(TypeRecord* type);

// State for the session and tests.
int32_t temporaryCounter();
const std::string& poolEntry(int index);
int poolSize();
NodeFlowRecorder& flowRecorder();
// The recorded graph joined into an EzFlow scene text.
std::string flowScene();

} // namespace CodeGenLLVM

} // namespace Vantorel
