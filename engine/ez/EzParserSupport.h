#pragma once

// Shared by the .ez and .d front ends; not part of the compiler's public face.

#include <functional>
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

// How deep expressions, statements and blocks may nest. The parser descends once per level on
// the machine stack, so a source of many thousands of "(" would run off it; past this depth the
// compilation fails with an error naming the line instead.
constexpr int maxNestingDepth = 200;

// One level of nesting while it lives. The first level past maxNestingDepth reports the error:
// test ok() at once and return false when it is not.
class NestingLevel {
public:
    NestingLevel();
    ~NestingLevel();
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    bool ok() const { return allowed; }

private:
    bool allowed;
};
// Forgets any nesting left from an earlier compilation; each front end's start-up calls it.
void resetNestingDepth();

// Reads the next symbol; false after a lexical error.
inline bool next()
{
    return readSymbol();
}

// The statement-start set of the .ez front end.
const SymbolSet& ezStatementStarts();

// Puts type into the expression's slot; the expression is no longer a single constant.
void setExpressionType(TypeRecord* type);
// A .d name with members in an expression, from the name: a member read, a routine of the
// object called on it, or a constructed object (a class name and "(").
bool dMemberFactor(IdRecord* id);
// A data member of the class whose routine is being compiled.
bool isCurrentClassField(const IdRecord* id);

// True while a .d source is parsed: "==" compares, casts, character constants and "null".
bool& dSyntaxMode();

// Before a call: pushes the bases of every level from the callee's own up to the current one
// (usually just the current one), since the callee and its blocks set those levels' bases.
// Returns the lowest level saved, for emitCallSequence to restore from.
// A call of a routine of a class on an object: for the call the level of the class's fields
// has the object's slots as its base, so that the routine reads and writes the object's members.
struct CallObject {
    // The variable whose members the routine works on; null: this, as it is.
    IdRecord* object = nullptr;
    // The level of the class's fields; -1 leaves the bases alone.
    int fieldLevel = -1;
    // LLVM this, when it is a temporary of its own (a constructed object); 0 otherwise.
    int32_t thisRegister = 0;
    // The slot that holds the object's address instead (an element of an array of objects).
    IdRecord* baseSlot = nullptr;
};
int saveCallerScopes(const IdRecord* routine, const CallObject* object = nullptr);
// The arguments of a call (checked against the parameters) and the call sequence after them.
bool parseCallArguments(IdRecord* routine);
void emitCallSequence(IdRecord* routine, const char* label, int savedFrom, const CallObject* object = nullptr);
// A call in an expression, from its "(": arguments, call, the result pushed.
bool ezCallFactor(IdRecord* routine, const CallObject* object);
// The level whose base a routine of the class takes its fields from.
int classFieldLevel(const IdRecord* cls);

// .ez productions used across the two halves of the front end.
bool ezBlock();
bool ezStatementList();
bool ezExpression();
bool ezTypePart(bool dSyntax);
bool ezVariablePart(int globalMark, bool dSyntax);
bool ezRoutinePart();

// Statements both front ends write alike. The repeat-exit label is each front end's own; a
// .d selection has its cases in braces, and each front end parses its own case bodies.
bool ezInputStatement();
bool ezExitStatement();
// The end of RETURN from its ";" (bare) or after its value's expression.
bool ezFinishReturn(bool withValue);
// From the symbol after a name with members: "." and a member of it (or of its class).
IdRecord* ezMemberAfterPeriod(IdRecord* id);
// Writes a new label here (both emitters) and makes it the label name's target.
void ezPlaceLabel(IdRecord* label);
// Both emitters: a jump to `to`, then the label `at`; or a label that control falls into.
void ezJumpAndPlace(LabelRecord& to, LabelRecord& at);
void ezLabelHere(LabelRecord& label);
// After a condition: new labels; control goes on at then when it holds, else at else.
void ezBranchOnCondition(LabelRecord& thenLabel, LabelRecord& elseLabel);
// A block with a scope of its own: its base is the enclosing one's plus that one's frame.
bool ezOpenBlockScope();
// variable := variable + 1, both emitters.
void ezIncrementVariable(IdRecord* variable);
// From SET: the variable named after it, read past; null after a reported error.
IdRecord* ezSetVariable();
bool ezRepeatStatement(bool isRepent, LabelRecord& exitLabel);
bool ezSelectStatement(bool dForm, const std::function<bool()>& body);
// From the assignment sign after an array's name: another array's name or "{" values "}".
bool ezWholeArrayAssignment(IdRecord* array);

// Operand checks that keep a mixed int/real or string/number operation from computing garbage.
bool checkArithmeticOperands(const TypeRecord* left, const TypeRecord* right, int op);
bool checkComparisonOperands(const TypeRecord* left, const TypeRecord* right);
// The type an arithmetic result has: a string when either side of "+" is one, else the right.
TypeRecord* arithmeticResultType(TypeRecord* left, TypeRecord* right, int op);

// Index of an element: BOUND against the declared bounds, then relative to the lower bound,
// in slots (an element of an array of objects takes one per data member).
void emitElementOffset(const IdRecord* array);
// The data members of the class of an array of objects; 0 for other arrays.
int objectElementSlots(const IdRecord* array);
// From the name of an array of objects in a .d expression: the element's member or routine.
bool dObjectElementFactor(IdRecord* array);

bool reportNotImplemented(const char* what);

// The named slot type (name "tmp_%o" style) declared as a compiler temporary; with cls, an
// object of that class.
IdRecord* declareTemporary(const char* pattern, const TypeRecord* type, IdRecord* cls = nullptr);

} // namespace Vantorel
