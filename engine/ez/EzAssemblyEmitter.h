#pragma once

#include <cstdint>
#include <cstdio>

#include "EzLabel.h"
#include "EzSymbolRecords.h"

namespace Vantorel {

class Str;

// Branch conditions of emitBranchOn; the parsers use only branchOnZero.
enum EzBranchCondition : int {
    branchOnNegative = 0,
    branchOnNotPositive = 1,
    branchOnZero = 2,
    branchOnNonZero = 3,
    branchOnPositive = 4,
    branchOnNotNegative = 5,
};

// The three output streams of one compilation. Each stream that cannot be created stays null
// and writes to it are skipped; the compilation goes on.
void initCodeGenerator(const Str& objectPath, const Str& llvmPath, const Str& headerPath);
// Closes whatever is open; closing twice is harmless.
void closeCodeGenerator();
void flushObjectFile();
FILE* objectFile();
FILE* llvmFile();
FILE* headerFile();

void newLabel(LabelRecord& label);
void emitNewLabel(LabelRecord& label);
void emitLabel(const LabelRecord& label);
void emitRoutineLabel(const char* name);
void emitEndLabel();
void emitBranch(const LabelRecord& label);
void emitBranchToEnd();
void emitBranchOn(int condition, const LabelRecord& label);
void emitJump(const char* routine);
void emitReturn();

void emitAddI();
void emitAddR();
void emitSubI();
void emitMulI();
void emitAnd();
void emitOr();
void emitNot();
void emitFloat();
void emitFix();
void emitCha();
// False after reporting error 32; writes nothing then.
bool emitArithmetic(const TypeRecord* type, int op);
// False only for an internal error (an operator outside the comparisons).
bool integerComparison(const TypeRecord* type, int op);
bool emitNegate(const TypeRecord* type, int op);
// False after reporting error 38.
bool emitOutput(const TypeRecord* type);

void emitPushVariable(const IdRecord* id);
void emitPopVariable(const IdRecord* id);
void emitInput(const IdRecord* id);

void emitPushInteger(int32_t value);
void emitPushReal(float value);
void emitPushString(const char* text);
void emitPushBool(int16_t value);

void emitPushScope();
void emitPopScope();
// The same lines for a given level.
void emitPushScopeOf(int level);
void emitPopScopeOf(int level);
void emitPopInnerScope();
void emitPushAA(int address, int scope);
void emitPushD(int reg);
void emitPushDP(int reg);
void emitPopD(int reg);
void emitPopDP(int reg);

void emitExternSection();
void emitBind(const IdRecord* id);
void emitBound(const IdRecord* array);
void emitParameterPops(const IdRecord* routine);
void popParameters(const TypeRecord* parameter, int depth);

} // namespace Vantorel
