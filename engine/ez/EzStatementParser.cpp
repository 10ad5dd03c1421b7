// The .ez front end, lower half: blocks, statements, expressions and calls.

#include <cstdio>
#include <cstring>
#include <functional>

#include "EzParserSupport.h"
#include "Log.h"

namespace Vantorel {

namespace {

// One counter serves the whole front end. It lives in a function-local static, and every live
// NestingLevel object holds exactly one count of it.
int& nestingDepth()
{
    static int depth = 0;
    return depth;
}

} // namespace

// The count goes up before it is compared, and it goes up for a refused level too. With a limit of
// 100, the hundredth nested level is allowed and the 101st is refused and reports. A caller must
// ask ok() straight after construction and return false when it is refused.
NestingLevel::NestingLevel() : allowed(++nestingDepth() <= maxNestingDepth)
{
    // Reported once, by the level that crosses the limit; the levels above it only unwind.
    if (nestingDepth() == maxNestingDepth + 1)
        reportErrorNear(formatText("Expressions, statements and blocks nest deeper than %d levels.", maxNestingDepth)
                            .c_str(),
                        fatalLimitCode);
}

// Runs for refused levels as well, matching the unconditional increment in the constructor, so an
// early return on error still leaves the counter balanced.
NestingLevel::~NestingLevel()
{
    --nestingDepth();
}

// Call this while no NestingLevel is alive. A level that outlived the reset would take the counter
// below zero in its destructor and so raise the real limit.
void resetNestingDepth()
{
    nestingDepth() = 0;
}

namespace {

// The record is static so that it lasts from one statement to the next: REPEAT places a new label
// in it, and REPENT emits its branch to it. Both go through ezRepeatStatement with this same
// record.
LabelRecord& repeatExitLabel()
{
    static LabelRecord label;
    return label;
}

// Builds a fresh record from the type and size, so that the expression slot does not share the
// record that belongs to the identifier. An identifier without a type gives null.
TypeRecord* typeOf(const IdRecord* record)
{
    return record && record->type ? newTypeRecord(record->type->type, record->type->size) : nullptr;
}

// A null type counts as not integer. Index parsing relies on this: it clears the slot first, so
// empty brackets, which set no type, are refused here.
bool isIntegerExpression()
{
    return expressionType() && expressionType()->type == integerType;
}

} // namespace

// Also drops the constant mark, so that an operand or result which is not a literal cannot inherit
// it from something parsed earlier. The integer and real literal cases in primary() write the slot
// directly because they need the mark set.
void setExpressionType(TypeRecord* type)
{
    expressionType() = type;
    constantExpression().active = false;
}

namespace {

// The start type is what the caller finds when the expression sets none, since an empty primary
// leaves the slot untouched. Most callers pass null to detect that; OUTPUT passes outputType.
// Calling ezExpression() directly keeps the previous type instead.
bool expressionAt(TypeRecord* start)
{
    expressionType() = start;
    return ezExpression();
}

} // namespace

// Off by default and handed out by reference, so the .d front end can switch it. While it is on,
// this parser accepts casts, null, doubled equals signs and array lengths, and passes an object
// along with method calls.
bool& dSyntaxMode()
{
    static bool mode = false;
    return mode;
}

// The arguments of a call; the caller has pushed its base already.
bool parseCallArguments(IdRecord* routine)
{
    // The declared parameters drive the loop, not the commas. With three parameters it demands two
    // commas and stops right after the third argument, so a surplus argument is caught by the
    // caller, which then does not find its closing parenthesis. A routine without parameters
    // parses nothing here.
    for (TypeRecord* parameter = routine->params; parameter; parameter = parameter->next) {
        if (!ezExpression() || !checkAssignTypes(parameter, expressionType()))
            return false;
        if (!parameter->next)
            break;
        if (ezScanner.sym != comma)
            return reportErrorNear("Too few arguments used in function call, expecting variable parameter <> type <>", 12);
        if (!next())
            return false;
    }
    return true;
}

// The order is fixed by the stack: the caller's scope bases go down first, then the arguments,
// then the call sequence. The closing parenthesis is merely checked before the call and is stepped
// over by the last line, after the code is emitted.
bool ezCallFactor(IdRecord* routine, const CallObject* object)
{
    if (!expectSymbol(leftParen))
        return false;
    const int savedFrom = saveCallerScopes(routine, object);
    if (!parseCallArguments(routine) || !confirmSymbol(rightParen))
        return false;
    emitCallSequence(routine, routine->name, savedFrom, object);
    // The result comes back in D0, where ezFinishReturn put it, and is pushed to become an operand
    // of the surrounding expression. A void routine pushes nothing; a routine with no type record
    // at all is treated as having a result.
    if (!routine->type || routine->type->type != voidType)
        emitPushD(0);
    setExpressionType(routine->type);
    return next();
}

// A class without an owner and with scopeLevel 1 gives 2. A null class gives -1, which
// switchesObject() reads as "no object to switch to".
int classFieldLevel(const IdRecord* cls)
{
    // Classes are defined where their scope is not open yet: their fields count one deeper.
    return cls ? (cls->owner ? levelOf(cls) : cls->scopeLevel) + 1 : -1;
}

namespace {

// Both saveCallerScopes and emitCallSequence ask this question, and they must get the same answer
// for the same call: one pushes the object level's base and the other pops it.
bool switchesObject(const CallObject* object)
{
    return object && (object->object || object->baseSlot) && object->fieldLevel >= 0;
}

// Walks the whole member tree, counting variables and fields and passing over other kinds such as
// routines. A class with two fields and one function gives 2, whatever the shape of the tree.
int countDataMembers(const IdRecord* node)
{
    if (!node)
        return 0;
    const int own = node->klass == variableKind || node->klass == fieldKind ? 1 : 0;
    return own + countDataMembers(node->left) + countDataMembers(node->right);
}

} // namespace

// Pushes the scope bases that the call may overwrite and returns the lowest level saved. Hand that
// number unchanged to emitCallSequence, which pops down to it; a different number would unbalance
// the stack.
int saveCallerScopes(const IdRecord* routine, const CallObject* object)
{
    // Pushed before the other levels, so it lies deepest and has to be the last one popped at the
    // end of emitCallSequence.
    if (switchesObject(object))
        emitPushScopeOf(object->fieldLevel);
    const int current = currentLevel();
    const int declared = routine ? levelOf(routine) : -1;
    // From level 3, calling a routine declared at level 1 gives 2, so levels 2 and 3 are saved.
    // Calling one declared at level 3 saves just level 3, because 4 is not below the current
    // level. An unknown routine has -1 and also saves just the current level.
    const int lowest = declared >= 0 && declared + 1 < current ? declared + 1 : current;
    for (int level = lowest; level <= current; ++level)
        emitPushScopeOf(level);
    return lowest;
}

// Emits everything from the new frame's base to the restoring of the caller's scopes. It expects
// the stack as saveCallerScopes and the argument code left it. The label is separate from the
// routine because a method is called under a combined name.
void emitCallSequence(IdRecord* routine, const char* label, int savedFrom, const CallObject* object)
{
    // The new base is the current scope's base plus the size of its frame, so the callee's storage
    // starts beyond the caller's. The sum is still on the stack when the jump is emitted.
    emitPushScope();
    emitPushInteger(frameSize());
    emitAddI();
    // Points the level of the class's fields at this object, so that field accesses in the method
    // reach its storage. With a base slot the address is the value held in that variable;
    // otherwise it is the address of the object itself.
    if (switchesObject(object)) {
        if (object->baseSlot)
            emitPushVariable(object->baseSlot);
        else
            emitPushAA(object->object->varAddress, levelOf(object->object));
        emitPopScopeOf(object->fieldLevel);
    }
    emitJump(label);
    if (routine && routine->classIdent && dSyntaxMode()) {
        // The LLVM this goes last: the call takes it from the top, above the arguments.
        if (object && object->thisRegister > 0) {
            // The object is already in an LLVM register, so that register is handed over and
            // nothing is stacked for it.
            CodeGenLLVM::call(routine, object->thisRegister);
        } else {
            // A named object is stacked by its identifier. Without one, the method was called from
            // inside its class, and the current object is passed on.
            if (object && object->object)
                CodeGenLLVM::stackIdent(object->object, nullptr);
            else
                CodeGenLLVM::stackThis(routine->classIdent);
            CodeGenLLVM::call(routine, 0);
        }
    } else {
        CodeGenLLVM::call(routine, -1);
    }
    // Pops in the reverse of the order in which saveCallerScopes pushed: after saving 2 and 3,
    // level 3 comes off first.
    for (int level = currentLevel(); level >= savedFrom; --level)
        emitPopScopeOf(level);
    if (switchesObject(object))
        emitPopScopeOf(object->fieldLevel);
}

namespace {

// ---------------------------------------------------------------- expressions

bool primary();

// From the "[" after the array's name.
bool elementReadFrom(IdRecord* array)
{
    compilerTrace("rhs->numParams = %d\n", static_cast<int>(array->numParams));
    bool first = true;
    for (const ArrayDimension* dim = array->dims; dim; dim = dim->next) {
        // On the first round the scanner already stands on the opening bracket. On later rounds it
        // still stands on the previous closing bracket, which was checked but not consumed, so
        // next() has to come first.
        if ((!first && !next()) || !expectSymbol(leftBracket))
            return false;
        if (first)
            emitPushAA(static_cast<int>(dim->startAddress), levelOf(array));
        else
            emitPushDP(2);
        // The type is set aside and cleared so that the index is judged on its own: an index that
        // sets no type stays null and fails the integer check below.
        TypeRecord* saved = expressionType();
        expressionType() = nullptr;
        if (!ezExpression())
            return false;
        if (!isIntegerExpression())
            return reportErrorNear("\nexpressions evaluated within brakets must be of integer type\n", 12);
        if (first)
            emitElementOffset(array);
        emitAddI();
        emitPopD(2);
        expressionType() = saved;
        if (!confirmSymbol(rightBracket))
            return false;
        CodeGenLLVM::stackAddress(array);
        first = false;
        if (!dim->next)
            break;
    }
    // Replaces the type left by the index and also clears the constant mark. Without that, an
    // element read with a literal index, such as a[1], would itself pass for a constant.
    setExpressionType(typeOf(array));
    emitPushDP(2);
    return next();
}

// For callers still standing on the array's name. Where the symbol after the name has already been
// read, elementReadFrom is called directly.
bool elementRead(IdRecord* array)
{
    return next() && elementReadFrom(array);
}

// Sorts a name by kind, and the order of the tests matters. Routines go first; then arrays,
// because a .d array needs a look at the next symbol to tell a length, an object element and a
// plain element apart; then names with members; and last the plain variable.
bool nameFactor()
{
    IdRecord* id = searchId();
    if (!id)
        return false;
    if (id->klass == functionKind) {
        setExpressionType(id->type ? id->type : nullptr);
        return next() && ezCallFactor(id, nullptr);
    }
    if (id->klass == procedureKind)
        return reportErrorNear("Procedure identifier expected.", 19);
    if (id->dims && dSyntaxMode()) {
        if (!next())
            return false;
        if (ezScanner.sym == period) {
            if (!next() || ezScanner.sym != lengthSy)
                return reportErrorNear("Length field only implemented for arrays\n", 12);
            // The length is known while compiling, so it is pushed as a number and the array
            // itself is not touched: an array whose first dimension has 10 elements pushes 10.
            emitPushInteger(static_cast<int32_t>(id->dims->count));
            CodeGenLLVM::stackInteger(static_cast<int32_t>(id->dims->count));
            setExpressionType(newTypeRecord(integerType, 4));
            return next();
        }
        // Zero means the elements are not class objects with data members, and the element is then
        // read as a single value.
        if (objectElementSlots(id) > 0)
            return dObjectElementFactor(id);
        return elementReadFrom(id);
    }
    if (id->dims)
        return elementRead(id);
    if (id->members && dSyntaxMode())
        return dMemberFactor(id);
    if (id->members) {
        if (!next())
            return false;
        IdRecord* member = ezMemberAfterPeriod(id);
        if (!member)
            return false;
        compilerTrace("rhs name = %s\n", member->name);
        setExpressionType(typeOf(member));
        emitPushVariable(member);
        return next();
    }
    if (!id->type)
        return reportErrorNear("Identifier Expected\n", 12);
    setExpressionType(typeOf(id));
    emitPushVariable(id);
    // A field of the class being compiled has no storage under its own name, so it is reached
    // through the current object, given here as null.
    if (dSyntaxMode() && isCurrentClassField(id))
        CodeGenLLVM::stackMember(nullptr, id);
    else
        CodeGenLLVM::stackIdent(id, nullptr);
    return next();
}

// Parses a parenthesised argument for the conversion keywords. The emitter must run after the
// argument, whose value it converts on top of the stack. Just the machine code is emitted here;
// factor() adds the LLVM step for FIX and FLOAT.
bool conversion(void (*emitter)(), uint32_t resultType, uint32_t size)
{
    if (!next() || !expectSymbol(leftParen) || !ezExpression() || !expectSymbol(rightParen))
        return false;
    emitter();
    setExpressionType(newTypeRecord(resultType, size));
    return true;
}

bool term();

// Bool is listed although cast() refuses it: that way the source gets the message about the cast
// instead of a less apt one from the expression parser.
bool isCastType(int sym)
{
    return sym == floatSy || sym == doubleSy || sym == intSy || sym == longSy || sym == boolSy;
}

// "(" type ")" factor in a .d source; the "(" has been read.
bool cast()
{
    // Casts can follow one another, as in (int)(long)x, through term() and primary() without
    // passing ezExpression(), so the recursion has to be counted here as well.
    const NestingLevel level;
    if (!level.ok())
        return false;
    const int target = ezScanner.sym;
    if (target == boolSy) {
        Log::errorf("Error in cast to bool not implemented or invalid\n");
        return reportErrorNear("Error in cast to bool not implemented or invalid\n", 12);
    }
    if (!next() || !expectSymbol(rightParen) || !term())
        return false;
    // Read before the slot is overwritten below, since the LLVM conversion needs both types. An
    // operand that set no type is taken as an integer.
    const uint32_t from = expressionType() ? expressionType()->type : integerType;
    uint32_t code = integerType;
    uint32_t size = 4;
    switch (target) {
    case floatSy: emitFloat(); code = realType; size = 8; break;
    case doubleSy: emitFloat(); code = doubleType; size = 8; break;
    case intSy: emitFix(); break;
    // Just longSy arrives here, because bool was refused above. No machine instruction is emitted
    // for it; the recorded type and the LLVM value change.
    default: code = longType; size = 64; break;
    }
    CodeGenLLVM::convert(from, code);
    setExpressionType(newTypeRecord(code, size));
    return true;
}

bool primary()
{
    switch (ezScanner.sym) {
    case intConst: {
        emitPushInteger(ezScanner.intValue);
        CodeGenLLVM::stackInteger(ezScanner.intValue);
        // Assigned directly because setExpressionType would clear the constant mark. The sign
        // recorded below comes from the scanner's folded value, so -1 is marked as a negative
        // constant, which a FOR step depends on.
        expressionType() = newTypeRecord(integerType, 4);
        constantExpression().active = true;
        constantExpression().negative = ezScanner.intValue < 0;
        return next();
    }
    case realConst: {
        emitPushReal(ezScanner.realValue);
        CodeGenLLVM::stackFloat(ezScanner.realValue);
        expressionType() = newTypeRecord(realType, 8);
        constantExpression().active = true;
        constantExpression().negative = ezScanner.realValue < 0;
        return next();
    }
    case trueConst:
    case falseConst: {
        const int16_t value = ezScanner.sym == trueConst ? 1 : 0;
        emitPushBool(value);
        CodeGenLLVM::stackBool(value);
        setExpressionType(newTypeRecord(boolType, 1));
        return next();
    }
    case stringConst:
        emitPushString(ezScanner.token);
        CodeGenLLVM::stackString(ezScanner.token);
        // The size of a string type is the length of this literal: "abc" gives 3.
        setExpressionType(newTypeRecord(stringType, static_cast<uint32_t>(strlen(ezScanner.token))));
        return next();
    case charConst:
        emitPushInteger(ezScanner.intValue);
        CodeGenLLVM::stackInteger(ezScanner.intValue);
        setExpressionType(newTypeRecord(charType, 1));
        return next();
    case leftParen: {
        if (!next())
            return false;
        if (dSyntaxMode() && isCastType(ezScanner.sym))
            return cast();
        if (!ezExpression())
            return false;
        if (ezScanner.sym != rightParen)
            return reportErrorNear("')' expected.", 12);
        // A value in parentheses no longer counts as a literal, even when nothing but a number
        // stood inside.
        constantExpression().active = false;
        return next();
    }
    case ident:
        // Tested before the identifier lookup, so null needs no declaration in a .d source. In an
        // .ez source it is an ordinary name.
        if (dSyntaxMode() && strcmp(ezScanner.token, "null") == 0) {
            emitPushInteger(0);
            CodeGenLLVM::stackInteger(0);
            setExpressionType(newTypeRecord(integerType, 4));
            return next();
        }
        return nameFactor();
    default:
        // An empty primary: nothing is generated and the parse goes on.
        return true;
    }
}

bool factor()
{
    switch (ezScanner.sym) {
    case characterSy:
        return conversion(emitCha, stringType, 1);
    case fixSy:
        if (!conversion(emitFix, integerType, 4))
            return false;
        CodeGenLLVM::realToInteger();
        return true;
    case floatSy:
        if (!conversion(emitFloat, realType, 8))
            return false;
        CodeGenLLVM::integerToReal();
        return true;
    case floorSy:
    case lengthSy:
    case numberSy:
        return reportNotImplemented(lastWord());
    default:
        return primary();
    }
}

// Call this once the right operand has been parsed: its type is then in the slot, and the left
// type has to come from the caller, who saved it earlier.
bool arithmetic(TypeRecord* left, int op)
{
    TypeRecord* right = expressionType();
    if (!checkArithmeticOperands(left, right, op))
        return false;
    TypeRecord* result = arithmeticResultType(left, right, op);
    compilerTrace("codegen arithmetic\n");
    if (!emitArithmetic(result, op))
        return false;
    CodeGenLLVM::arithmetic(result, op);
    setExpressionType(result);
    // The emitters can record an error without returning one, so the shared error state is asked
    // before going on.
    return !compileError.failed;
}

bool term()
{
    if (!factor())
        return false;
    // Operator and left type are copied before next() and factor() overwrite them. The result type
    // goes back into the slot, so a * b * c is built as (a * b) * c.
    while (ezScanner.sym == mulSy) {
        const int op = ezScanner.op;
        TypeRecord* left = expressionType();
        if (!next() || !factor() || !arithmetic(left, op))
            return false;
    }
    return true;
}

// Handles the sign in front of a whole term: -x * y multiplies first and then negates the product.
// A leading plus is read and has no effect.
bool signedTerm()
{
    if (ezScanner.sym != addSy)
        return term();
    const bool minus = ezScanner.op == minusOp;
    if (!next())
        return false;
    if (!minus)
        return term();
    // The scanner has folded the minus into a constant that follows it.
    if (ezScanner.sym == intConst || ezScanner.sym == realConst)
        return term();
    if (!term())
        return false;
    if (!emitNegate(expressionType(), minusOp))
        return false;
    CodeGenLLVM::negate(expressionType(), minusOp);
    constantExpression().active = false;
    return true;
}

bool simpleExpression()
{
    if (!signedTerm())
        return false;
    while (ezScanner.sym == addSy) {
        const int op = ezScanner.op;
        TypeRecord* left = expressionType();
        ezScanner.op = noOp;
        compilerTrace("parse add term\n");
        if (!next() || !term() || !arithmetic(left, op))
            return false;
    }
    return true;
}

// Operators the machine has no instruction for are refused where they stand.
bool refuseOperator(int sym, const char* name)
{
    // True means the operator is not there and parsing may go on. Callers chain it with && after
    // an operand, so a refused operator ends the parse where it is met.
    return ezScanner.sym != sym || reportNotImplemented(name);
}

bool sumOr()
{
    return simpleExpression() && refuseOperator(orSy, "||");
}

bool relation()
{
    if (!sumOr())
        return false;
    while (ezScanner.sym == relopSy) {
        const int op = ezScanner.op;
        TypeRecord* left = expressionType();
        if (!next())
            return false;
        // The scanner delivers the .d comparison == as two equals symbols in a row. The second one
        // is demanded and skipped here, and a single = inside an expression is refused as an
        // assignment.
        if (dSyntaxMode() && op == equalOp) {
            if (ezScanner.sym != relopSy || ezScanner.op != equalOp)
                return reportErrorNear("Assignment expression in relExpression not implemented yet\n", 39);
            if (!next())
                return false;
        }
        if (!simpleExpression() || !refuseOperator(orSy, "||"))
            return false;
        TypeRecord* right = expressionType();
        if (!checkComparisonOperands(left, right))
            return false;
        if (!integerComparison(right, op))
            return false;
        CodeGenLLVM::comparison(right, op);
        // The slot keeps the operands' type: the emitters choose instructions by it.
        setExpressionType(right);
        if (compileError.failed)
            return false;
    }
    return true;
}

bool negation()
{
    // A leading NOT gets here too: it starts no primary, so the empty primary leaves it unread and
    // it is still the current symbol when the operand returns.
    return relation() && refuseOperator(notSy, "NOT");
}

// ---------------------------------------------------------------- statements

bool statement();

// Reached for a symbol that starts no statement, so a mistyped keyword is read as a label and
// usually fails at the colon. The label is placed before its statement is parsed, which lets a
// later REPEAT jump back to it.
bool labelStatement()
{
    bool declared = false;
    if (ezScanner.sym != ident) {
        reportError("Label identifier expected.\n", 6);
    } else if (IdRecord* label = declareId(labelKind, false)) {
        ezPlaceLabel(label);
        declared = true;
    }
    if (!declared) {
        reportError(formatText("Syntax error line %d near %s, expecting statment or label symbol", diagnosticLine(),
                               lastWord())
                        .c_str(),
                    6);
        // Set after both reports, so that this code is the one that stands.
        compileError.code = syntaxErrorCode;
        return false;
    }
    if (!next() || !expectSymbol(colon))
        return false;
    // Goes back through statement(), so one statement may carry several labels, and each adds a
    // nesting level.
    return statement();
}

// Stores the initial value first and then lays out one of two loops: BY with optional TO and
// WHILE, or TO alone. Both leave "top" on the code that advances the variable and "exit" behind
// the loop, so the ending is shared.
bool forStatement()
{
    if (!next())
        return false;
    if (ezScanner.sym != ident)
        return reportErrorNear("Identifier expected for iteration target", 18);
    IdRecord* variable = searchId();
    if (!variable || !next())
        return false;
    while (ezScanner.sym == leftBracket) {
        if (!next() || !expressionAt(nullptr))
            return false;
        if (!isIntegerExpression())
            return reportErrorNear("expressions evaluated within brackets must be of integer type", 21);
        if (!expectSymbol(rightBracket))
            return false;
    }
    if (!expectSymbol(becomes) || !expressionAt(nullptr) || !checkAssignTypes(expressionType(), variable->type))
        return false;
    emitPopVariable(variable);
    CodeGenLLVM::unstack(variable, nullptr);
    LabelRecord top;
    LabelRecord exit;
    if (ezScanner.sym == bySy) {
        LabelRecord test;
        newLabel(top);
        newLabel(test);
        newLabel(exit);
        // The step comes before the limit in the source and is compiled in that order. This jump
        // skips it on the first pass, so the initial value is tested before anything is added to
        // it.
        emitBranch(test);
        CodeGenLLVM::branch(test);
        emitLabel(top);
        CodeGenLLVM::label(top);
        // The variable goes on the stack before the step is parsed, so that the addition further
        // down finds both operands.
        emitPushVariable(variable);
        CodeGenLLVM::stackIdent(variable, nullptr);
        if (!next() || !expressionAt(nullptr) || !checkAssignTypes(expressionType(), variable->type))
            return false;
        // A step written as a negative constant counts down, so the limit is a lower one.
        const bool countsDown = constantExpression().active && constantExpression().negative;
        if (expressionType()->type == realType) {
            emitAddR();
            CodeGenLLVM::realArithmetic("fadd", "Addition");
        } else if (expressionType()->type == integerType) {
            emitAddI();
            CodeGenLLVM::integerArithmetic(plusOp);
        } else {
            return reportError(formatText("Error FOR loop line %d near %s\nexpecting real or integer as result for BY increment",
                                          diagnosticLine(), lastWord())
                                   .c_str(),
                               7);
        }
        emitPopVariable(variable);
        CodeGenLLVM::unstack(variable, nullptr);
        ezLabelHere(test);
        // TO and WHILE can both follow BY, and each adds its own test that leaves the loop. With
        // neither, the loop has no test of its own. The limit is compiled inside the loop and so
        // is evaluated again on every pass.
        if (ezScanner.sym == toSy) {
            emitPushVariable(variable);
            CodeGenLLVM::stackIdent(variable, nullptr);
            if (!next() || !expressionAt(nullptr) || !checkAssignTypes(expressionType(), variable->type))
                return false;
            // Starting at 5 with "by -1 to 1", the test is >=, so the body runs for 5, 4, 3, 2 and
            // 1, and 0 leaves. The direction was worked out before the limit was parsed because
            // parsing the limit resets the constant state.
            const int op = countsDown ? greaterEqualOp : lessEqualOp;
            if (!integerComparison(expressionType(), op))
                return false;
            CodeGenLLVM::comparison(expressionType(), op);
            emitBranchOn(branchOnZero, exit);
            // An LLVM conditional branch names both of its targets, so the path that continues
            // needs a label. The machine code simply falls through.
            LabelRecord go;
            newLabel(go);
            CodeGenLLVM::branchOn(branchOnZero, go, exit);
            CodeGenLLVM::label(go);
        }
        if (ezScanner.sym == whileSy) {
            if (!next() || !expressionAt(nullptr))
                return false;
            emitBranchOn(branchOnZero, exit);
            LabelRecord go;
            newLabel(go);
            CodeGenLLVM::branchOn(branchOnZero, go, exit);
            CodeGenLLVM::label(go);
        }
    } else if (ezScanner.sym == toSy) {
        // The layout is condition, increment, body. The condition jumps over the increment into
        // the body, and the body's end jumps back to the increment, which goes on to the
        // condition. For 1 to 3 the body runs with 1, 2 and 3, and 4 fails the test.
        LabelRecord condition;
        LabelRecord body;
        newLabel(top);
        newLabel(exit);
        emitNewLabel(condition);
        CodeGenLLVM::branch(condition);
        CodeGenLLVM::label(condition);
        emitPushVariable(variable);
        CodeGenLLVM::stackIdent(variable, nullptr);
        if (!next() || !expressionAt(nullptr) || !checkAssignTypes(expressionType(), variable->type))
            return false;
        if (!integerComparison(expressionType(), lessEqualOp))
            return false;
        CodeGenLLVM::comparison(expressionType(), lessEqualOp);
        newLabel(body);
        emitBranchOn(branchOnZero, exit);
        emitBranch(body);
        emitLabel(top);
        CodeGenLLVM::branchOn(branchOnZero, body, exit);
        CodeGenLLVM::label(top);
        ezIncrementVariable(variable);
        ezJumpAndPlace(condition, body);
    } else {
        return reportError(formatText("Error FOR loop line %d near %s\n<step> or/and <limit> expected after <initial value>",
                                      diagnosticLine(), lastWord())
                               .c_str(),
                           7);
    }
    if (!expectSymbol(doSy) || !ezBlock() || !expectSymbol(endSy) || !expectSymbol(forSy))
        return false;
    // A label name may follow END FOR. It has to be a known label, but it is not compared with one
    // in front of the loop. The semicolon stays unread and is later taken as an empty statement.
    if (ezScanner.sym != semicolon) {
        if (ezScanner.sym != ident)
            return reportErrorNear("Label identifier expected for iteration end.", 17);
        IdRecord* label = searchId();
        if (!label || label->klass != labelKind)
            return reportErrorNear("Label identifier expected for iteration end.", 17);
        if (!next())
            return false;
    }
    // "top" is the step in the BY form and the increment in the TO form, so this jump advances the
    // variable before the next test.
    ezJumpAndPlace(top, exit);
    return !compileError.failed;
}

bool ifStatement()
{
    if (!next() || !expressionAt(nullptr))
        return false;
    LabelRecord thenLabel;
    LabelRecord elseLabel;
    ezBranchOnCondition(thenLabel, elseLabel);
    if (!expectSymbol(thenSy))
        return false;
    // The THEN block gets a scope of its own, opened after the condition so that the condition is
    // evaluated in the outer one.
    if (!ezOpenBlockScope() || !ezBlock())
        return false;
    closeScope();
    if (ezScanner.sym == elseSy) {
        LabelRecord endLabel;
        newLabel(endLabel);
        // The jump past the ELSE part has to be emitted before the else label is placed; otherwise
        // a finished THEN block would run on into it.
        ezJumpAndPlace(endLabel, elseLabel);
        if (!next() || !ezBlock())
            return false;
        ezLabelHere(endLabel);
    } else {
        ezLabelHere(elseLabel);
    }
    return expectSymbol(fiSy) && expectSymbol(semicolon);
}

bool outputStatement()
{
    // The same next() steps over the OUTPUT keyword on the first round and over the comma on later
    // ones.
    do {
        if (!next() || !expressionAt(newTypeRecord(outputType, 0)))
            return false;
        // Relies on the numeric order of the type codes: what counts as basic must not be numbered
        // above doubleType. An item that sets no type keeps the outputType it started with.
        if (!expressionType() || expressionType()->type > doubleType)
            return reportErrorNear("Type is not a basic type.", 13);
        if (!emitOutput(expressionType()))
            return false;
        CodeGenLLVM::output(expressionType());
    } while (ezScanner.sym == comma);
    return expectSymbol(semicolon);
}

bool returnStatement()
{
    if (!next())
        return false;
    if (ezScanner.sym == semicolon)
        return ezFinishReturn(false);
    return expressionAt(nullptr) && ezFinishReturn(true);
}

// The element's slot ends up in D1; the caller stores through it.
bool elementTarget(IdRecord* array)
{
    if (!confirmSymbol(leftBracket) || !next())
        return false;
    // The start address goes down first and stays beneath the offset while the indices are
    // computed; the last addition joins the two.
    emitPushAA(static_cast<int>(array->dims->startAddress), levelOf(array));
    if (!expressionAt(nullptr))
        return false;
    if (!isIntegerExpression())
        return reportErrorNear("expressions evaluated within brackets must be of integer type for array variable", 20);
    emitElementOffset(array);
    CodeGenLLVM::stackAddress(array);
    if (!expectSymbol(rightBracket))
        return false;
    // Further dimensions: row-major over the extents of the following dimensions.
    for (const ArrayDimension* dim = array->dims->next; dim && ezScanner.sym == leftBracket; dim = dim->next) {
        // Multiplies the offset so far by this dimension's extent and adds its index. For a[2][3]
        // with a second dimension of 0 to 4, the extent is 5 and the offset is 2 * 5 + 3 = 13.
        if (!next())
            return false;
        emitPushInteger(static_cast<int32_t>(dim->high - dim->low + 1));
        emitMulI();
        if (!expressionAt(nullptr))
            return false;
        emitAddI();
        if (!isIntegerExpression())
            return reportErrorNear("expressions evaluated within brackets must be of integer type for array variable", 20);
        if (!expectSymbol(rightBracket))
            return false;
    }
    emitAddI();
    // D1 has to survive the right-hand side, which is compiled after this. Element reads go
    // through D2, so a[i] := b[j] keeps its target.
    emitPopD(1);
    return true;
}

} // namespace

bool ezWholeArrayAssignment(IdRecord* array)
{
    if (!next())
        return false;
    if (ezScanner.sym == ident) {
        IdRecord* source = searchId();
        if (!source || !checkAssignTypes(array->type, source->type))
            return false;
        return next() && expectSymbol(semicolon);
    }
    if (ezScanner.sym != leftBrace)
        return reportErrorNear("Expecting array identifier of array value assignment in braces {..}", 9);
    // The list must hold exactly as many values as the first dimension has elements. For three,
    // {4, 5, 6} is stored at offsets 0, 1 and 2, counted from the start address whatever the lower
    // bound is.
    const uint32_t count = array->dims->count;
    for (uint32_t i = 0; i < count; ++i) {
        // Steps over the opening brace on the first round and over the comma on later ones; the
        // comma was checked but left unread for this.
        if (!next())
            return false;
        emitPushAA(static_cast<int>(array->dims->startAddress), levelOf(array));
        emitPushInteger(static_cast<int32_t>(i));
        emitAddI();
        emitPopD(1);
        if (!expressionAt(nullptr))
            return false;
        emitPopDP(1);
        if (!checkAssignTypes(array->type, expressionType()))
            return false;
        if (i + 1 < count && !confirmSymbol(comma))
            return false;
    }
    return expectSymbol(rightBrace) && expectSymbol(semicolon);
}

namespace {

// Finds the target before the value is compiled, and "element" remembers how to store: through D1
// for an array element, by address for a variable or member.
bool setStatement()
{
    IdRecord* variable = ezSetVariable();
    if (!variable)
        return false;
    IdRecord* target = variable;
    bool element = false;
    if (variable->dims) {
        // An assignment sign directly after an array's name means the whole array; anything else
        // has to be an index.
        if (ezScanner.sym == becomes)
            return ezWholeArrayAssignment(variable);
        if (!elementTarget(variable))
            return false;
        element = true;
    } else if (variable->members) {
        if (!confirmSymbol(period) || !next())
            return false;
        // If no name follows the period, the target stays the whole variable and the test for the
        // assignment sign below reports the error.
        if (ezScanner.sym == ident) {
            compilerTrace("structLhs name = %s\n", variable->name);
            compilerTrace("spelling =%s\n", lastWord());
            target = searchMember(variable);
            if (!target)
                return reportErrorNear("Identifier Expected\n", 12);
            compilerTrace("lhs name = %s\n", target->name);
            if (!next())
                return false;
        }
    }
    if (ezScanner.sym != becomes)
        return reportError(formatText("Syntax error on asignment, expecting ':=' symbol line %d", diagnosticLine()).c_str(), 8);
    if (!next() || !expressionAt(nullptr) || !checkAssignTypes(target->type, expressionType()))
        return false;
    if (element) {
        emitPopDP(1);
        CodeGenLLVM::unstackAddress(target);
    } else {
        target->value = static_cast<uint32_t>(target->varAddress);
        emitPopVariable(target);
        CodeGenLLVM::unstack(target, nullptr);
    }
    return expectSymbol(semicolon) && !compileError.failed;
}

bool callStatement()
{
    compilerTrace("procedureCAll\n");
    if (!next() || !confirmSymbol(ident))
        return false;
    IdRecord* routine = searchId();
    if (!routine || !next())
        return false;
    const bool object = routine->klass == variableKind || routine->klass == typeKind;
    // An object call saves just the current scope, pushed by the next statement, and so reports
    // the current level, which makes emitCallSequence pop exactly one. A plain call saves whatever
    // its routine's level requires.
    const int savedFrom = object ? currentLevel() : saveCallerScopes(routine);
    if (object)
        emitPushScope();
    std::string label;
    if (routine->klass == variableKind || routine->klass == typeKind) {
        IdRecord* object = routine;
        if (!object->members)
            return reportErrorNear("Class or structire has no function to call.", 19);
        if (!confirmSymbol(period) || !next())
            return false;
        routine = searchMember(object);
        if (!routine)
            return reportError(formatText("Class %s or has no function named %s", object->name, lastWord()).c_str(), 19);
        emitPushAA(object->varAddress, levelOf(object));
        emitPopInnerScope();
        if (!next())
            return false;
        // Methods are labelled by class, not by variable: for a variable s of class Stack, calling
        // push gives "Stack.push". When a class is named directly and has no type identifier, its
        // own name is used.
        label = formatText("%s.%s", object->typeIdent ? object->typeIdent->name : object->name, routine->name);
    }
    // Checked after the member lookup, so it covers plain names and members alike.
    if (routine->klass != procedureKind && routine->klass != functionKind)
        return reportErrorNear("Procedure identifier expected.", 19);
    if (label.empty())
        label = routine->name;
    if (!expectSymbol(leftParen) || !parseCallArguments(routine) || !expectSymbol(rightParen))
        return false;
    emitCallSequence(routine, label.c_str(), savedFrom);
    return !compileError.failed;
}

bool statement()
{
    const NestingLevel level;
    if (!level.ok())
        return false;
    const int sym = ezScanner.sym;
    // Whatever is not in the set of statement starts is tried as a label.
    if (!symbolSetHas(ezStatementStarts(), sym))
        return labelStatement();
    switch (sym) {
    case beginSy:
        if (!next() || !ezBlock() || !expectSymbol(endSy))
            return false;
        return confirmSymbol(semicolon);
    case callSy:
        return callStatement();
    case exitSy:
        return ezExitStatement();
    case forSy:
        return forStatement();
    case ifSy:
        return ifStatement();
    case inputSy:
        return ezInputStatement();
    case outputSy:
        return outputStatement();
    case repeatSy:
        return ezRepeatStatement(false, repeatExitLabel());
    case repentSy:
        return ezRepeatStatement(true, repeatExitLabel());
    case returnSy:
        return returnStatement();
    case selectSy:
        return ezSelectStatement(false, ezBlock);
    case setSy:
        return setStatement();
    // The empty statement. It also consumes the semicolon that BEGIN, CALL, FOR and SELECT leave
    // as the current symbol.
    case semicolon:
        return next();
    default:
        return reportErrorNear("Unrecognized statement", 3);
    }
}

bool endsStatementList(int sym)
{
    // Symbols that belong to an enclosing construct; the list leaves them unread for it. End of
    // file is included so that an unclosed block stops here and the construct waiting for its
    // closing word reports it.
    return sym == endSy || sym == caseSy || sym == elseSy || sym == fiSy || sym == otherwiseSy || sym == eofSy;
}

} // namespace

// Expects the condition's value on the stack. Zero goes to the else label, and anything else
// continues in the code that follows. The caller has to place the else label later.
void ezBranchOnCondition(LabelRecord& thenLabel, LabelRecord& elseLabel)
{
    newLabel(thenLabel);
    newLabel(elseLabel);
    emitBranchOn(branchOnZero, elseLabel);
    CodeGenLLVM::branchOn(branchOnZero, thenLabel, elseLabel);
    CodeGenLLVM::label(thenLabel);
}

// The jump closes the code before it, so "at" is reached through its label alone and not by
// falling into it. Mind the argument order: the first label is the jump's target, the second is
// placed here.
void ezJumpAndPlace(LabelRecord& to, LabelRecord& at)
{
    emitBranch(to);
    emitLabel(at);
    CodeGenLLVM::branch(to);
    CodeGenLLVM::label(at);
}

void ezLabelHere(LabelRecord& label)
{
    // LLVM blocks end in a branch: the fall-through into the label is written out.
    emitLabel(label);
    CodeGenLLVM::branch(label);
    CodeGenLLVM::label(label);
}

// The offset is taken from the outer scope's frame size and level, so it has to be computed before
// openScope() makes the new scope current: size 12 at level 2 gives 14. The sum becomes a scope
// base after the new scope is open.
bool ezOpenBlockScope()
{
    emitPushScope();
    emitPushInteger(frameSize() + currentLevel());
    emitAddI();
    if (openScope() < 0)
        return false;
    emitPopScope();
    return true;
}

// Each machine step is paired with its LLVM counterpart, in the same order, because the two
// generators keep separate stacks.
void ezIncrementVariable(IdRecord* variable)
{
    emitPushVariable(variable);
    CodeGenLLVM::stackIdent(variable, nullptr);
    emitPushInteger(1);
    CodeGenLLVM::stackInteger(1);
    emitAddI();
    CodeGenLLVM::integerArithmetic(plusOp);
    emitPopVariable(variable);
    CodeGenLLVM::unstack(variable, nullptr);
}

// On success the scanner stands on the symbol after the name, which setStatement inspects to
// choose the kind of target. Null means that parsing cannot go on.
IdRecord* ezSetVariable()
{
    if (!next())
        return nullptr;
    if (ezScanner.sym != ident) {
        reportError(formatText("SET statement variable identifier expected line %d near %s\n", diagnosticLine(), lastWord())
                        .c_str(),
                    3);
        return nullptr;
    }
    IdRecord* variable = searchId();
    return variable && next() ? variable : nullptr;
}

void ezPlaceLabel(IdRecord* label)
{
    LabelRecord record;
    emitNewLabel(record);
    // The code before the label falls into it, and LLVM wants that written as a branch.
    CodeGenLLVM::branch(record);
    CodeGenLLVM::label(record);
    // Kept in the identifier because REPEAT rebuilds its branch target from this number.
    label->labelNumber = static_cast<uint32_t>(record.number);
}

// Expects the scanner on the period and leaves it on the member's name, so the caller still has to
// step past it.
IdRecord* ezMemberAfterPeriod(IdRecord* id)
{
    if (ezScanner.sym != period) {
        reportErrorNear("Not implemented in expression eight\n", 12);
        return nullptr;
    }
    if (!next())
        return nullptr;
    if (ezScanner.sym != ident) {
        reportErrorNear("Identifier Expected\n", 12);
        return nullptr;
    }
    // The variable's own members are tried first, then those of its class.
    IdRecord* member = searchMember(id);
    if (!member && id->typeIdent)
        member = searchMember(id->typeIdent);
    if (!member)
        reportErrorNear("Identifier Expected\n", 12);
    return member;
}

bool ezFinishReturn(bool withValue)
{
    if (withValue) {
        // A function's result travels in D0.
        if (!confirmSymbol(semicolon) || !next())
            return false;
        CodeGenLLVM::returnValue(expressionType());
        // Takes the value off the stack into D0, from where ezCallFactor pushes it again in the
        // caller.
        emitPopD(0);
    } else {
        // RTS alone: the caller's saved base is still below and its own POP restores it.
        if (!next())
            return false;
        CodeGenLLVM::returnValue(nullptr);
    }
    emitReturn();
    return !compileError.failed;
}

bool ezExitStatement()
{
    if (!next() || !expectSymbol(semicolon))
        return false;
    emitBranchToEnd();
    return true;
}

bool ezInputStatement()
{
    compilerTrace("inside input\n");
    do {
        if (!next() || !confirmSymbol(ident))
            return false;
        IdRecord* variable = searchId();
        if (!variable)
            return false;
        emitInput(variable);
        if (!next())
            return false;
    } while (ezScanner.sym == comma);
    return expectSymbol(semicolon);
}

bool ezRepeatStatement(bool isRepent, LabelRecord& exitLabel)
{
    if (!next())
        return false;
    if (ezScanner.sym != ident)
        return reportErrorNear("Indentifier expected", 11);
    IdRecord* label = searchId();
    if (!label)
        return false;
    // The name has to be a label in both forms, but just REPEAT jumps to it; REPENT branches to
    // the shared exit label.
    if (label->klass != labelKind)
        return isRepent ? reportErrorNear("Label identifier expected.", 16)
                        : reportErrorNear("Label identifier expected for reapeat statement.", 15);
    // The LLVM twins keep the module's control flow the machine's: code after a branch
    // starts a block of its own.
    if (isRepent) {
        emitBranch(exitLabel);
        CodeGenLLVM::branch(exitLabel);
        LabelRecord after;
        newLabel(after);
        CodeGenLLVM::label(after);
        return next();
    }
    LabelRecord target;
    // Rebuilds a label record from the number ezPlaceLabel stored: a label placed as number 7
    // gives a branch back to 7.
    target.number = static_cast<int32_t>(label->labelNumber);
    emitBranch(target);
    CodeGenLLVM::branch(target);
    if (!next())
        return false;
    // Placed right behind the backward jump, so it marks where the code goes on after the
    // repetition and also starts the block LLVM needs after a branch.
    emitNewLabel(exitLabel);
    CodeGenLLVM::label(exitLabel);
    return true;
}

// One routine serves both syntaxes: dForm selects braces instead of OF and END SELECT, and the
// body callback parses what belongs to a case. Cases are tested in source order and the first
// match wins.
bool ezSelectStatement(bool dForm, const std::function<bool()>& body)
{
    if (!next() || !expressionAt(nullptr))
        return false;
    LabelRecord endLabel;
    newLabel(endLabel);
    TypeRecord* selectorType = expressionType();
    // The selector is stored in a temporary, so it is evaluated once and can be loaded again for
    // each comparison.
    IdRecord* selector = declareTemporary("tmp_%o", selectorType);
    if (!selector)
        return false;
    emitPopVariable(selector);
    CodeGenLLVM::unstack(selector, nullptr);
    if (!expectSymbol(dForm ? leftBrace : ofSy))
        return false;
    while (ezScanner.sym == caseSy) {
        LabelRecord caseLabel;
        LabelRecord nextLabel;
        newLabel(caseLabel);
        emitPushVariable(selector);
        CodeGenLLVM::stackIdent(selector, nullptr);
        if (!expectSymbol(caseSy))
            return false;
        newLabel(nextLabel);
        if (!expectSymbol(leftParen) || !expressionAt(nullptr) || !expectSymbol(rightParen) || !expectSymbol(colon))
            return false;
        if (!checkComparisonOperands(selectorType, expressionType()))
            return false;
        if (!integerComparison(expressionType(), equalOp))
            return false;
        // A mismatch goes to the next case. After the last case that label falls into OTHERWISE,
        // if there is one, or to the end.
        emitBranchOn(branchOnZero, nextLabel);
        const auto* topValue = CodeGenLLVM::top();
        if (topValue && topValue->kind == 1) {
            LabelRecord a;
            LabelRecord b;
            newLabel(a);
            newLabel(b);
            CodeGenLLVM::branchOn(branchOnZero, a, b);
            CodeGenLLVM::label(a);
            CodeGenLLVM::stackInteger(1);
            CodeGenLLVM::stackIdent(selector, nullptr);
            CodeGenLLVM::comparison(expressionType(), equalOp);
            CodeGenLLVM::branchOn(branchOnZero, caseLabel, nextLabel);
            CodeGenLLVM::label(b);
            CodeGenLLVM::stackInteger(0);
            CodeGenLLVM::stackIdent(selector, nullptr);
        }
        CodeGenLLVM::comparison(expressionType(), equalOp);
        CodeGenLLVM::branchOn(branchOnZero, caseLabel, nextLabel);
        CodeGenLLVM::label(caseLabel);
        if (!body())
            return false;
        // Every case ends with a jump to the common end, so control does not run from one case
        // into the next.
        ezJumpAndPlace(endLabel, nextLabel);
    }
    if (ezScanner.sym == otherwiseSy) {
        if (!next() || !expectSymbol(colon) || !body())
            return false;
    }
    if (dForm ? !expectSymbol(rightBrace)
              : !expectSymbol(endSy) || !expectSymbol(selectSy) || !confirmSymbol(semicolon))
        return false;
    ezLabelHere(endLabel);
    return !compileError.failed;
}

// The single slot that holds the type of the expression parsed last. Parsing another expression
// overwrites it, so code that needs the left operand's type has to copy the pointer first.
TypeRecord*& expressionType()
{
    static TypeRecord* type = nullptr;
    return type;
}

// Describes the expression parsed last, and is reset by setExpressionType and at the start of
// ezExpression. Read it before parsing anything further.
ConstantExpression& constantExpression()
{
    static ConstantExpression state;
    return state;
}

// Clears the constant mark but leaves the type slot alone, so a caller that has to notice an empty
// expression should set the slot first, as expressionAt does.
bool ezExpression()
{
    const NestingLevel level;
    if (!level.ok())
        return false;
    constantExpression().active = false;
    return negation() && refuseOperator(xOrSy, "XOR");
}

bool ezStatementList()
{
    // At least one statement is required, though a lone semicolon is enough. With nothing before
    // END, statement() is asked to parse the END and reports an error.
    do {
        if (!statement())
            return false;
    } while (!endsStatementList(ezScanner.sym));
    return true;
}

bool ezBlock()
{
    const NestingLevel level;
    if (!level.ok())
        return false;
    // Declarations have to come in this order: types, variables, routines, then statements.
    return ezTypePart(false) && ezVariablePart(0, false) && ezRoutinePart() && ezStatementList();
}

// Refuses two things: strings with an operator other than plus, and integer mixed with real. So 1
// + 2.0 needs an explicit FLOAT or FIX. Missing types and an outputType on the left pass
// unchecked.
bool checkArithmeticOperands(const TypeRecord* left, const TypeRecord* right, int op)
{
    if (!left || !right || left->type == outputType)
        return true;
    const uint32_t l = left->type;
    const uint32_t r = right->type;
    if ((l == stringType || r == stringType) && op != plusOp)
        return reportErrorNear("Error in arithmatic, type not implemented", 32);
    const bool mixed = (l == integerType && r == realType) || (l == realType && r == integerType);
    if (!mixed)
        return true;
    return reportError(formatText("Type mismatch in expression at line %d near %s\nExpecting %s but found %s", diagnosticLine(),
                                  lastWord(), typeName(l), typeName(r))
                           .c_str(),
                       6);
}

bool checkComparisonOperands(const TypeRecord* left, const TypeRecord* right)
{
    if (!left || !right || left->type == outputType)
        return true;
    const uint32_t l = left->type;
    const uint32_t r = right->type;
    // Compared with arithmetic, a string against a number is refused here too. Other pairs pass,
    // such as a character against an integer.
    auto number = [](uint32_t t) { return t == integerType || t == realType; };
    const bool mixed = (l == integerType && r == realType) || (l == realType && r == integerType)
        || (l == stringType && number(r)) || (number(l) && r == stringType);
    if (!mixed)
        return true;
    return reportError(formatText("Type mismatch in expression at line %d near %s\nExpecting %s but found %s", diagnosticLine(),
                                  lastWord(), typeName(l), typeName(r))
                           .c_str(),
                       6);
}

// The right operand decides, except that a string on the left of a plus keeps the result a string:
// "a" + 1 is a string. With no right type, the left one is used.
TypeRecord* arithmeticResultType(TypeRecord* left, TypeRecord* right, int op)
{
    if (op == plusOp && left && left->type == stringType)
        return left;
    return right ? right : left;
}

// Turns the index on top of the stack into a slot offset. The bound check sees the index as
// written, so it has to come before the lower bound is taken off. With lower bound 1 and objects
// of 4 slots, index 3 becomes (3 - 1) * 4 = 8.
void emitElementOffset(const IdRecord* array)
{
    emitBound(array);
    if (array->dims && array->dims->low != 0) {
        emitPushInteger(static_cast<int32_t>(array->dims->low));
        emitSubI();
    }
    if (const int slots = objectElementSlots(array); slots > 1) {
        emitPushInteger(slots);
        emitMulI();
    }
}

// Zero covers everything that is not an array of class objects, and also a class without data
// members, so callers can test for a positive result.
int objectElementSlots(const IdRecord* array)
{
    if (!array || !array->dims || !array->type || array->type->type != classType || !array->typeIdent)
        return 0;
    return countDataMembers(array->typeIdent->members);
}

bool reportNotImplemented(const char* what)
{
    return reportErrorNear(formatText("%s is not implemented", what).c_str(), syntaxErrorCode);
}

IdRecord* declareTemporary(const char* pattern, const TypeRecord* type, IdRecord* cls)
{
    char name[32];
    // The name comes from the address counter: with "tmp_%o" and a counter of 10 it is tmp_12, in
    // octal. The pattern must take exactly one unsigned value, and names are cut at 31 characters.
    snprintf(name, sizeof name, pattern, static_cast<unsigned>(addressCounter()));
    // declareId takes the name from the scanner, so the current token's text is replaced. Use this
    // helper when that text is no longer needed.
    if (!setScannerToken(name)) {
        reportErrorNear("Out of memory", 14);
        return nullptr;
    }
    IdRecord* temporary = declareId(variableKind, false);
    if (!temporary)
        return nullptr;
    if (cls) {
        // An object: slots for the class's members; the LLVM side allocates its own temporary.
        temporary->type = newTypeRecord(classType, 0);
        temporary->typeIdent = cls;
        return copyMembers(temporary, cls->members) ? temporary : nullptr;
    }
    // The type is copied into a record of the temporary's own, because the caller's usually sits
    // in the expression slot.
    temporary->type = type ? newTypeRecord(type->type, type->size) : nullptr;
    if (!allocAddress(temporary))
        return nullptr;
    CodeGenLLVM::alloc(temporary, false, false);
    return temporary;
}

} // namespace Vantorel
