#include "CodeGenLLVM.h"

#include <cstring>

namespace Vantorel {

float LlvmValueRecord::floatValue() const
{
    float f;
    uint32_t b = static_cast<uint32_t>(constant);
    std::memcpy(&f, &b, 4);
    return f;
}

void LlvmValueRecord::setFloat(float value)
{
    uint32_t b;
    std::memcpy(&b, &value, 4);
    constant = b;
}

DoubleBits DoubleBits::decompose(double) { return {}; }
std::string DoubleBits::hexText() const { return {}; }

namespace CodeGenLLVM {

static NodeFlowRecorder recorder;
static std::string empty;

void setFile(FILE*, const char*) {  }
FILE* file() { return nullptr; }
void emitLlvm(const char*) {  }
void emitLlvmf(const char*, ...) {  }
void reset() {  }
void beginModule(const char*) {  }
void write(const char*) {  }
void endModule() {  }
void captureTo(std::string*) {  }
bool alloc(IdRecord*, bool, bool) { return true; }
bool declareStruct(IdRecord*) { return true; }
bool declareField(IdRecord*) { return true; }
void allocStructTemp(IdRecord*) {  }
void beginMain(const char*) {  }
void endMain() {  }
bool beginFunction(IdRecord*) { return true; }
void endFunction(IdRecord*) {  }
void returnValue(TypeRecord*) {  }
bool stackIdent(IdRecord*, LlvmValueRecord*) { return true; }
void stackInteger(int32_t) {  }
void stackFloat(float) {  }
void stackDouble(double) {  }
void stackBool(int32_t) {  }
void stackString(const char*) {  }
void stackThis(IdRecord*) {  }
void stackAddress(IdRecord*) {  }
bool stackField(IdRecord*) { return true; }
void stackStructElement(IdRecord*, const LlvmValueRecord&) {  }
LlvmValueRecord pop() { return {}; }
LlvmValueRecord* top() { return nullptr; }
void push(const LlvmValueRecord&) {  }
size_t stackDepth() { return 0; }
bool unstack(IdRecord*, LlvmValueRecord*) { return true; }
void unstackAddress(IdRecord*) {  }
void copyStruct(const LlvmValueRecord&, const LlvmValueRecord&, IdRecord*) {  }
bool arithmetic(TypeRecord*, int) { return true; }
bool integerArithmetic(int) { return true; }
void realArithmetic(const char*, const char*) {  }
bool comparison(TypeRecord*, int) { return true; }
bool negate(TypeRecord*, int) { return true; }
void realToInteger() {  }
void integerToReal() {  }
void convert(uint32_t, uint32_t) {  }
void label(LabelRecord&) {  }
void branch(LabelRecord&) {  }
void branchOn(int, LabelRecord&, LabelRecord&) {  }
void dropFlowJumps(LabelRecord&) {  }
void call(IdRecord*, int32_t) {  }
void arguments(TypeRecord*) {  }
bool output(TypeRecord*) { return true; }
int32_t temporaryCounter() { return 0; }
const std::string& poolEntry(int) { return empty; }
int poolSize() { return 0; }
NodeFlowRecorder& flowRecorder() { return recorder; }
std::string flowScene() { return {}; }

} // namespace CodeGenLLVM

} // namespace Vantorel
