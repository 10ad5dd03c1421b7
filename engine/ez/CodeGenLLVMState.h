#pragma once

// Internals shared by the two source files of the LLVM IR emitter; nothing else includes this.

#include <cstdarg>
#include <string>
#include <unordered_map>
#include <vector>

#include "CodeGenLLVM.h"

namespace Vantorel::CodeGenLLVM::detail {

struct RoutineRecord {
    IdRecord* routine = nullptr;
    bool suppressed = false;
};

struct ParameterSlot {
    std::string name;
    int32_t reg = 0;
};

struct EmitterState {
    FILE* file = nullptr;
    std::string path;
    int32_t temporary = 1;
    std::vector<LlvmValueRecord> stack;
    std::vector<std::string> pool;
    std::unordered_map<std::string, int> poolIndex;
    std::vector<RoutineRecord> routines;
    int currentRoutine = -1;
    std::vector<ParameterSlot> parameterSlots;
    std::string* capture = nullptr;
    NodeFlowRecorder recorder;
};

EmitterState& state();

bool suppressed();
// The next temporary. While output is dropped the counter stands still, so that the
// numbering of the text that is written has no gaps (LLVM insists on that).
int32_t nextTemporary();
void pushResult(int32_t reg, int32_t kind, bool isAddress = false, IdRecord* identifier = nullptr);

// "%5" for a temporary, the constant's decimal text otherwise.
std::string intOperand(const LlvmValueRecord& value);
// The upper-case hexadecimal of a float constant widened to double, without "0x".
std::string hexOf(const LlvmValueRecord& value);
std::string hexOfFloat(float value);
bool isConstantValue(const LlvmValueRecord& value);
// An object's pointer: the temporary that holds it, else the variable's own name.
std::string objectOperand(const LlvmValueRecord& value);

// A value that is the address of a scalar is loaded into a temporary first; other values
// come back as they are.
LlvmValueRecord loadedValue(const LlvmValueRecord& value);

// An emitter fault that does not fail the compilation: one warning naming the IR file and
// the source line.
void warnAndGoOn(const char* text);

// Length in bytes (with the terminating zero) and the c"..." body of a pooled string.
int poolLiteral(const std::string& text, std::string* body);

// "%f" of the value.
std::string floatText(double value);

void markTopFlow(int32_t node, int32_t port);
FlowOutput flowOf(const LlvmValueRecord& value);

std::string vformat(const char* format, va_list arguments);

} // namespace Vantorel::CodeGenLLVM::detail
