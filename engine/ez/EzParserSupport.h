#pragma once

// Shared by the .ez and .d front ends; not part of the compiler's public face.

#include <string>

#include "EzAssemblyEmitter.h"
#include "EzDiagnostics.h"
#include "EzScanner.h"
#include "EzSymbolTable.h"

#include "CodeGenLLVM.h"

namespace Vantorel {

// The type of the last operand or conversion of the expression being parsed.
TypeRecord*& expressionType();
// Set when the last expression was one integer or real constant (with its sign), so that a
// FOR loop can tell a counting-down step.
struct ConstantExpression {
    bool active = false;
    bool negative = false;
};
ConstantExpression& constantExpression();

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads the next symbol; false after a lexical error.
inline bool next()
{
    return readSymbol();
}

// The statement-start set of the .ez front end.
const SymbolSet& ezStatementStarts();

// True while a .d source is parsed: "==" compares, casts, character constants and "null".
bool& dSyntaxMode();

// Before a call: pushes the bases of every level from the callee's own up to the current one
// (usually just the current one), since the callee and its blocks set those levels' bases.
// Returns the lowest level saved, for emitCallSequence to restore from.
int saveCallerScopes(const IdRecord* routine);
// The arguments of a call (checked against the parameters) and the call sequence after them.
bool parseCallArguments(IdRecord* routine);
void emitCallSequence(IdRecord* routine, const char* label, int savedFrom);

// .ez productions used across the two halves of the front end.
bool ezBlock();
bool ezStatementList();
bool ezExpression();
bool ezTypePart(bool dSyntax);
bool ezVariablePart(int globalMark, bool dSyntax);
bool ezRoutinePart();

// Operand checks that keep a mixed int/real or string/number operation from computing garbage.
bool checkArithmeticOperands(const TypeRecord* left, const TypeRecord* right, int op);
bool checkComparisonOperands(const TypeRecord* left, const TypeRecord* right);
// The type an arithmetic result has: a string when either side of "+" is one, else the right.
TypeRecord* arithmeticResultType(TypeRecord* left, TypeRecord* right, int op);

// Index of an element: BOUND against the declared bounds, then relative to the lower bound.
void emitElementOffset(const IdRecord* array);

bool reportNotImplemented(const char* what);

// The named slot type (name "tmp_%o" style) declared as a compiler temporary.
IdRecord* declareTemporary(const char* pattern, const TypeRecord* type);

} // namespace Vantorel
