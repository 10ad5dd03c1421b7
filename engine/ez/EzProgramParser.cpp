// The .ez front end, upper half: compilation units, classes, types, variables and routines.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "EzParser.h"
#include "EzParserSupport.h"
#include "NumberLocale.h"
#include "Str.h"

namespace Vantorel {

namespace {

// Lives in a function so that it is constructed on first use. beginEzProgramParse fills it, so it
// must run before a statement is parsed.
SymbolSet& statementStarts()
{
    static SymbolSet set;
    return set;
}

// STRING is scanned as a keyword symbol of its own, not as an identifier, so both symbols have to
// be accepted where a type may stand.
bool isTypeName()
{
    return ezScanner.sym == ident || ezScanner.sym == stringSy;
}

// A type name after IS or after declared names: looked up and read past.
IdRecord* typeName()
{
    // The lookup has to come before next(), which replaces the scanner's current word. Null covers
    // both an unknown name and a lexical error.
    IdRecord* type = searchId();
    if (!type || !next())
        return nullptr;
    return type;
}

// Starts with "(" as the current symbol. Each turn reads past "(" or a comma and then expects a
// name and its type, as in "(A INTEGER, B STRING)". The routine's scope must already be open,
// since the parameters are declared in the current one.
bool parameterList(IdRecord* routine)
{
    TypeRecord* last = nullptr;
    do {
        if (!next())
            return false;
        // In a do-while loop, continue jumps to the condition. For "()" the symbol is now ")", not
        // a comma, so the loop ends with no parameter added.
        if (ezScanner.sym != ident)
            continue;
        IdRecord* parameter = declareId(variableKind, false);
        if (!parameter || !next())
            return false;
        IdRecord* type = nullptr;
        if (isTypeName()) {
            type = typeName();
            if (!type)
                return false;
        } else if (ezScanner.sym != arraySy) {
            // Reports without returning: type is still null, so the check below ends the parse. An
            // ARRAY parameter skips this report and fails in that same check.
            reportErrorNear("\n identifier expected.\n", 30);
        }
        if (!type || !type->type)
            return reportError(formatText("Type identifier not found for %s line %d\n", lastWord(), diagnosticLine()).c_str(),
                               syntaxErrorCode);
        parameter->type = type->type;
        parameter->typeIdent = type;
        // Each parameter needs a record of its own because the records are chained through next;
        // linking the type's shared record would tie the parameter lists of different routines
        // together.
        TypeRecord* record = newTypeRecord(type->type->type, type->type->size);
        record->name = parameter->name;
        record->stackFrame = static_cast<uint32_t>(currentLevel());
        // Appending at the tail keeps params in source order, so the first record belongs to the
        // first parameter.
        if (last)
            last->next = record;
        else
            routine->params = record;
        last = record;
        ++routine->numParams;
        if (!allocAddress(parameter))
            return false;
        // A NAME keyword after the type is optional and is read past without effect on the
        // parameter.
        if (ezScanner.sym == nameSy && !next())
            return false;
    } while (ezScanner.sym == comma);
    return expectSymbol(rightParen);
}

// Declares the routine, opens its scope and writes its label, scope pop, parameter pops and
// the LLVM definition. The routine's scope stays open.
bool routineHeading(IdRecord*& routine, bool& isFunction)
{
    isFunction = ezScanner.sym == funcSy;
    if (!next())
        return false;
    std::string label;
    if (isFunction) {
        if (ezScanner.sym != ident)
            return reportErrorNear("Function identifier expected.", 23);
        // Declared before openScope, so the name belongs to the enclosing scope: it can still be
        // found after the routine's own scope is closed.
        routine = declareId(functionKind, false);
        if (routine)
            label = routine->name;
    } else {
        compilerTrace("proced found\n");
        if (ezScanner.sym != ident)
            return reportErrorNear("Procedure identifier expected.\n", 23);
        routine = declareId(procedureKind, false);
        if (routine) {
            IdRecord* owner = currentClass();
            // A procedure P of class C is labelled "C.P"; outside a class the label is just "P".
            label = owner ? formatText("%s.%s", owner->name, routine->name) : std::string(routine->name);
        }
    }
    // Also catches a failed declareId from either branch above, before routine is used.
    if (!routine || openScope() < 0)
        return false;
    emitRoutineLabel(label.c_str());
    emitPopScope();
    if (!next())
        return false;
    if (ezScanner.sym == leftParen && !parameterList(routine))
        return false;
    // The result type is optional here: without one, routine->type stays as declareId left it.
    if (isFunction && isTypeName()) {
        IdRecord* type = typeName();
        if (!type)
            return false;
        if (type->type)
            routine->type = type->type;
    }
    // Has to follow the parameter list and the result type, since both this call and beginFunction
    // work from the finished routine record.
    emitParameterPops(routine);
    CodeGenLLVM::beginFunction(routine);
    // The emitter calls above return no status, so an error they recorded is picked up from the
    // shared flag.
    return !compileError.failed;
}

bool externPart()
{
    // Extern routines are declared one level further out: the scope open on entry is closed first
    // and a fresh one is opened at the end, so the depth is unchanged on success. A failure in
    // between returns without reopening it.
    closeScope();
    while (ezScanner.sym == externSy) {
        if (!next())
            return false;
        if (ezScanner.sym != funcSy && ezScanner.sym != procSy)
            break;
        emitExternSection();
        IdRecord* routine = nullptr;
        bool isFunction = false;
        if (!routineHeading(routine, isFunction))
            return false;
        routine->isExtern = 1;
        if (!expectSymbol(semicolon))
            return false;
        CodeGenLLVM::endFunction(routine);
        // Closes the scope that routineHeading left open. An extern routine has no body, so its
        // LLVM definition is ended right after the heading.
        closeScope();
        if (!isFunction)
            emitReturn();
    }
    return openScope() >= 0;
}

// Parses zero or more units of the form CLASS name: variables, routines, END CLASS name; and
// succeeds at once when no class follows.
bool classPart()
{
    if (ezScanner.sym != classSy)
        return true;
    compilerTrace("classDefinitionPart\n");
    printSymbol();
    while (ezScanner.sym == classSy) {
        if (!next())
            return false;
        if (ezScanner.sym != ident)
            return reportErrorNear("\nclass identifier expected.\n", 33);
        IdRecord* cls = declareId(typeKind, false);
        if (!cls)
            return false;
        // The class gets its type before pushClass makes it the current class, whose name
        // routineHeading then uses for procedure labels.
        cls->type = newTypeRecord(classType, 0);
        if (!next())
            return false;
        printSymbol();
        if (!expectSymbol(colon) || !pushClass(cls))
            return false;
        if (!ezVariablePart(0, false))
            return false;
        // The fields were declared at the class's own level; the routines get a further scope
        // here, which is closed after the closing name has been read.
        if (openScope() < 0 || !ezRoutinePart())
            return false;
        if (!expectSymbol(endSy) || !expectSymbol(classSy))
            return false;
        if (ezScanner.sym != ident)
            return reportErrorNear("\nclass identifier expected.\n", 33);
        // Looked up while the class is still open, so this must stay ahead of popClass and
        // closeScope.
        if (!searchId())
            return false;
        popClass();
        closeScope();
        if (!next() || !expectSymbol(semicolon))
            return false;
    }
    return true;
}

// The unit's name and ":", with its module begun and its scope open.
bool unitHead(int code)
{
    // The parameter code is just the error number to report: 29 for a program, 34 for a script.
    if (ezScanner.sym != ident)
        return reportErrorNear("\n Identifier expected\n", code);
    // The unit's name is declared before openScope, in the outer scope. unitEnd looks the name up
    // after the unit's scope is closed, which works only because of this order.
    IdRecord* unit = declareId(programKind, false);
    if (!unit || !next())
        return false;
    CodeGenLLVM::reset();
    CodeGenLLVM::beginModule(unit->name);
    return expectSymbol(colon) && openScope() >= 0;
}

bool unitDeclarations()
{
    // The order of the sections is fixed: classes, types, variables, then routines. Passing 1
    // marks the variables as global; classes and routines pass 0 for theirs.
    if (!classPart() || !ezTypePart(false) || !ezVariablePart(1, false))
        return false;
    CodeGenLLVM::write("\n");
    return ezRoutinePart();
}

// END keyword name ";"
bool unitEnd(int keyword, const char* missingName, int code)
{
    if (!expectSymbol(endSy) || !expectSymbol(keyword))
        return false;
    if (ezScanner.sym != ident)
        return reportErrorNear(missingName, code);
    // searchId uses the current word, so it must run before next() moves on to the semicolon.
    return searchId() && next() && expectSymbol(semicolon);
}

bool programUnit()
{
    if (!next() || !unitHead(29))
        return false;
    // An EXTERN section may also stand after the program's heading; externPart then swaps the
    // scope that unitHead opened for a new one.
    if (ezScanner.sym == externSy && !externPart())
        return false;
    if (!unitDeclarations())
        return false;
    // The routines have been parsed and emitted by now, so the main code comes after theirs in the
    // output.
    emitRoutineLabel("MAIN");
    CodeGenLLVM::write("\n");
    CodeGenLLVM::beginMain("main");
    emitPushScope();
    if (!ezStatementList())
        return false;
    // Runs ahead of closeScope so that the unit's own names are still in the table.
    dumpSymbolTable();
    closeScope();
    if (!unitEnd(progSy, "\nProgram identifier expected\n", 29))
        return false;
    emitEndLabel();
    CodeGenLLVM::endMain();
    CodeGenLLVM::endModule();
    return !compileError.failed;
}

// A script holds declarations and no statement list, so no MAIN label and no LLVM main are written
// for it.
bool scriptUnit()
{
    if (!next())
        return false;
    // next() has just read the symbol after SCRIPT, so lastWord() is the script's name.
    compilerTrace("found script module %s\n", lastWord());
    if (!unitHead(34) || !unitDeclarations())
        return false;
    // Written while the unit's scope is still open, as the header is about the declarations in it.
    writeHeader(headerFile(), true);
    closeScope();
    if (!unitEnd(scriptSy, "\nScript identifier expected\n", 34))
        return false;
    emitEndLabel();
    CodeGenLLVM::endModule();
    return !compileError.failed;
}

bool compilationUnit()
{
    // EXTERN routines may come ahead of the PROGRAM or SCRIPT keyword; after them one of the two
    // keywords must follow.
    if (ezScanner.sym == externSy && !externPart())
        return false;
    if (ezScanner.sym == progSy)
        return programUnit();
    if (ezScanner.sym == scriptSy)
        return scriptUnit();
    return reportError(formatText("PROGRAM, SCRIPT or EXTERN keyword expected line %d\n", diagnosticLine()).c_str(), 6);
}

// One bound of an array declaration; the value is the last integer constant read.
bool arrayBound(int code, int32_t& value)
{
    // Cleared so that a type left by an earlier expression cannot pass the integer check below.
    expressionType() = nullptr;
    if (!ezExpression())
        return false;
    compilerTrace("THE SIZE OF THE ARRAY IS %d ELEMENTS\n", ezScanner.intValue);
    if (!expressionType() || expressionType()->type != integerType)
        return reportErrorNear("\n Expressions within array bounds declarations \nmust return an integer value.\n", code);
    value = ezScanner.intValue;
    return true;
}

// "[" bound [":" bound] "]" with the bounds ordered; one bound n gives oneBased ? 1..n : 0..n-1.
bool boundPair(int code, bool oneBased, int32_t& low, int32_t& high)
{
    if (!expectSymbol(leftBracket))
        return false;
    int32_t first = 0;
    if (!arrayBound(code, first))
        return false;
    if (ezScanner.sym == colon) {
        if (!next())
            return false;
        int32_t second = 0;
        if (!arrayBound(code, second))
            return false;
        // The bounds may be written in either order: "[7:3]" and "[3:7]" both give 3..7.
        low = std::min(first, second);
        high = std::max(first, second);
    } else if (oneBased) {
        // With "[10]" this gives 1..10, and the branch below gives 0..9; both have ten elements.
        low = 1;
        high = first;
    } else {
        low = 0;
        high = first - 1;
    }
    // A negative extent would give the array no slots and its elements someone else's.
    if (high < low)
        return reportErrorNear("\n Expressions within array bounds declarations \nmust return an integer value.\n", code);
    return expectSymbol(rightBracket);
}

// The element type of an array declaration, after OF; ARRAY adds a dimension.
bool elementType(IdRecord* array)
{
    // A turn either ends the loop at a type name or adds one dimension for a further "ARRAY [..]
    // OF". The array must already have its first dimension, because the search for the last one
    // starts at dims.
    for (;;) {
        if (isTypeName()) {
            IdRecord* type = typeName();
            if (!type)
                return false;
            if (!type->type)
                return reportErrorNear("\n identifier expected.\n", 30);
            // A new record, so the array does not share the named type's own.
            array->type = newTypeRecord(type->type->type, type->type->size);
            return true;
        }
        if (ezScanner.sym != arraySy)
            return reportErrorNear("\n identifier expected.\n", 30);
        ArrayDimension* previous = array->dims;
        while (previous->next) {
            compilerTrace("hello 2\n");
            previous = previous->next;
        }
        compilerTrace("hello 2\n");
        ArrayDimension* dim = newArrayDimension();
        dim->startAddress = previous->endAddress + 1;
        compilerTrace("new start address = %lu\n", static_cast<unsigned long>(dim->startAddress));
        if (!next())
            return false;
        int32_t low = 0;
        int32_t high = 0;
        if (!boundPair(30, true, low, high))
            return false;
        compilerTrace("array bound are from %lu to %lu\n", static_cast<unsigned long>(low), static_cast<unsigned long>(high));
        dim->low = static_cast<uint32_t>(low);
        dim->high = static_cast<uint32_t>(high);
        compilerTrace("(*arrayTracer)->startAddress %lu\n", static_cast<unsigned long>(dim->startAddress));
        // The count is cumulative, the product of this extent and the dimensions before it. For
        // "[10] OF ARRAY [5]" at slot 0 the first dimension has count 10 and endAddress 10; this
        // one has bounds 1..5, startAddress 11, count 5 * 10 = 50 and endAddress 60, and the slot
        // counter moves to 61.
        dim->count = static_cast<uint32_t>(high - low + 1) * previous->count;
        dim->endAddress = dim->startAddress + dim->count - 1;
        previous->next = dim;
        ++array->numParams;
        if (!expectSymbol(ofSy))
            return false;
        setAddressCounter(static_cast<int>(dim->endAddress) + 1);
        compilerTrace(" priorArray->startAddress %lu\n", static_cast<unsigned long>(previous->startAddress));
        compilerTrace(" priorArray->endAddress %lu\n", static_cast<unsigned long>(previous->endAddress));
    }
}

// Handles DECLARE names ARRAY [..] OF type. The list must not be empty, because its tail is
// dereferenced at once; ezVariablePart appends at least one name before it calls this.
bool arrayDeclaration(const IdList& names, bool external)
{
    if (!next())
        return false;
    IdRecord* array = names.tail;
    array->isArray = 1;
    ArrayDimension* dim = newArrayDimension();
    array->dims = dim;
    int32_t low = 0;
    int32_t high = 0;
    if (!boundPair(26, false, low, high))
        return false;
    dim->low = static_cast<uint32_t>(low);
    dim->high = static_cast<uint32_t>(high);
    dim->startAddress = static_cast<uint32_t>(addressCounter());
    array->varAddress = addressCounter();
    // endAddress of the first dimension is one past its last slot. "[3:7]" at slot 20 gives 7 + 1
    // + 20 - 3 = 25, so the count below is 5 and the elements take slots 20 to 24.
    dim->endAddress = static_cast<uint32_t>(high + 1) + dim->startAddress - static_cast<uint32_t>(low);
    dim->count = dim->endAddress - dim->startAddress;
    compilerTrace("the start address = %lu \n", static_cast<unsigned long>(dim->startAddress));
    compilerTrace("the end address = %lu \n", static_cast<unsigned long>(dim->endAddress));
    setAddressCounter(static_cast<int>(dim->endAddress) + 1);
    if (!expectSymbol(ofSy))
        return false;
    array->numParams = 1;
    if (!elementType(array))
        return false;
    // The counter was set to endAddress + 1, one beyond the first free slot. For a single
    // dimension this takes the extra step back: in the example with endAddress 25 the counter goes
    // from 26 to 25. With more dimensions elementType has already moved it on.
    if (array->numParams == 1)
        setAddressCounter(addressCounter() - 1);
    compilerTrace("NUM DIMENSIONS IN ARRAY %d\n", static_cast<int>(array->numParams));
    // This loop writes trace output and changes nothing.
    for (ArrayDimension* d = array->dims; d; d = d->next) {
        compilerTrace("[%lu:", static_cast<unsigned long>(d->low));
        compilerTrace("%lu]\n", static_cast<unsigned long>(d->high));
        compilerTrace("start add %lu ", static_cast<unsigned long>(d->startAddress));
        compilerTrace("end add %lu \n", static_cast<unsigned long>(d->endAddress));
        compilerTrace("num elements %lu \n", static_cast<unsigned long>(d->count));
    }
    // Runs after the element type is known, since allocation and the LLVM declaration receive the
    // record with its type set. External names are bound as well.
    for (IdRecord* name = names.head; name; name = name->next) {
        name->type = array->type;
        if (!allocAddress(name))
            return false;
        CodeGenLLVM::alloc(name, external, false);
        if (external)
            emitBind(name);
    }
    return true;
}

// A variable of a TYPE ... IS ARRAY type gets elements of its own at the slot counter.
bool placeArrayOfType(IdRecord* variable, const IdRecord* type)
{
    const ArrayDimension* source = type->dims;
    ArrayDimension* dim = newArrayDimension();
    dim->low = source->low;
    dim->high = source->high;
    dim->count = source->high - source->low + 1;
    dim->startAddress = static_cast<uint32_t>(addressCounter());
    // Here endAddress is the last slot itself, unlike the first dimension in arrayDeclaration. A
    // 1..10 type placed at slot 30 takes 30 to 39 and moves the counter to 40.
    dim->endAddress = dim->startAddress + dim->count - 1;
    variable->dims = dim;
    variable->isArray = 1;
    variable->numParams = 1;
    setAddressCounter(static_cast<int>(dim->startAddress + dim->count));
    return true;
}

// Reads "FIELD name IS type" entries separated by commas, with FIELD repeated for each. The first
// symbol other than a comma ends the list, and the caller checks for END STRUCTURE.
bool fieldList(IdRecord* structure)
{
    for (;;) {
        if (ezScanner.sym != fieldSy)
            return reportErrorNear("FIELD symbol expected\n", 28);
        if (!next())
            return false;
        if (ezScanner.sym != ident)
            return reportErrorNear("FIELD <identifier> expected\n", 28);
        IdRecord* field = newField(structure);
        if (!field || !next() || !expectSymbol(isSy) || !allocAddress(field))
            return false;
        if (isTypeName()) {
            IdRecord* type = typeName();
            if (!type)
                return false;
            // Each field gets its own type record, copied from the named type's kind and size.
            if (type->type)
                field->type = newTypeRecord(type->type->type, type->type->size);
        }
        if (ezScanner.sym != comma)
            return true;
        if (!next())
            return false;
    }
}

bool typeArray(IdRecord* type)
{
    if (!next())
        return false;
    int32_t low = 0;
    int32_t high = 0;
    // One-based, unlike a direct declaration: "TYPE T IS ARRAY [10]" has elements 1..10, while
    // "DECLARE X ARRAY [10]" has 0..9.
    if (!boundPair(26, true, low, high) || !expectSymbol(ofSy))
        return false;
    ArrayDimension* dim = newArrayDimension();
    dim->low = static_cast<uint32_t>(low);
    dim->high = static_cast<uint32_t>(high);
    // Relies on ezTypePart having called allocAddress for the type before it gets here.
    dim->startAddress = static_cast<uint32_t>(type->varAddress);
    // The last slot, inclusive: with bounds 3..7 and start 20 this is 20 - 3 + 7 = 24, and the
    // count is 24 - 20 + 1 = 5.
    dim->endAddress = dim->startAddress - dim->low + dim->high;
    dim->count = dim->endAddress - dim->startAddress + 1;
    type->dims = dim;
    type->isArray = 1;
    type->numParams = 1;
    setAddressCounter(addressCounter() + static_cast<int>(dim->endAddress) + 1);
    if (!isTypeName())
        return reportErrorNear("\n identifier expected.\n", 30);
    IdRecord* element = typeName();
    if (!element)
        return false;
    // An element name without a type leaves type->type as it was; ezTypePart tests it for null
    // afterwards.
    if (element->type)
        type->type = newTypeRecord(element->type->type, element->type->size);
    return true;
}

int32_t typeNameCode(bool dSyntax)
{
    return dSyntax ? ident : -1;
}

} // namespace

const SymbolSet& ezStatementStarts()
{
    return statementStarts();
}

// Parses a run of TYPE declarations, which name another type, a STRUCTURE or an ARRAY. Returns
// true without reading further when the current symbol is not TYPE.
bool ezTypePart(bool dSyntax)
{
    while (ezScanner.sym == typeSy) {
        if (!next())
            return false;
        if (ezScanner.sym != ident)
            return reportErrorNear("\n identifier expected.\n", 27);
        IdRecord* type = declareId(typeKind, false);
        if (!type || !next() || !expectSymbol(isSy) || !allocAddress(type))
            return false;
        // In .d syntax a type name is an identifier; in .ez syntax the STRING keyword counts too.
        const bool named = dSyntax ? ezScanner.sym == typeNameCode(true) : isTypeName();
        if (named) {
            IdRecord* base = typeName();
            if (!base)
                return false;
            if (base->type) {
                type->type = newTypeRecord(base->type->type, base->type->size);
                type->members = nullptr;
            }
        } else if (ezScanner.sym == structureSy) {
            type->type = newTypeRecord(structureType, 0);
            if (!next() || !fieldList(type) || !expectSymbol(endSy) || !expectSymbol(structureSy))
                return false;
        } else if (ezScanner.sym == arraySy) {
            if (!typeArray(type))
                return false;
        }
        // One check for the ways a declaration can end without a type: an unexpected symbol after
        // IS, a base name that has no type, or an array whose element name has none.
        if (!type->type)
            return reportErrorNear("\n identifier expected.\n", 27);
        if (!expectSymbol(semicolon))
            return false;
    }
    return true;
}

// Parses "DECLARE X INTEGER;" or "DECLARE (A, B) INTEGER;", with EXTERN allowed in place of
// DECLARE. The names are collected first because their type comes after them, and are then
// completed in one pass.
bool ezVariablePart(int globalMark, bool dSyntax)
{
    while (ezScanner.sym == declareSy || ezScanner.sym == externSy) {
        const bool external = ezScanner.sym == externSy;
        if (!next())
            return false;
        IdList names;
        // Declares the current identifier, adds it to the list and reads past it, so both the
        // single and the bracketed form go on from the symbol after the name.
        auto declareName = [&]() {
            if (ezScanner.sym != ident)
                return reportErrorNear("Identifier expected\n", 26);
            IdRecord* name = declareId(variableKind, globalMark != 0);
            if (!name)
                return false;
            names.append(name);
            return next();
        };
        if (ezScanner.sym == leftParen) {
            do {
                // The next() here reads past "(" on the first turn and past a comma on later ones.
                if (!next() || !declareName())
                    return false;
            } while (ezScanner.sym == comma);
            if (!expectSymbol(rightParen))
                return false;
        } else if (!declareName()) {
            return false;
        }
        const bool named = dSyntax ? ezScanner.sym == ident : isTypeName();
        IdRecord* type = nullptr;
        if (named) {
            type = typeName();
            if (!type)
                return false;
        }
        // Separates three cases: a name that is known but has no type is an error, no type name at
        // all goes to the array form, and a typed name completes the variables below.
        if (!type || !type->type) {
            if (type)
                return reportError(formatText("Type identifier not found for %s line %d\n", lastWord(), diagnosticLine()).c_str(),
                                   syntaxErrorCode);
            if (!arrayDeclaration(names, external))
                return false;
        } else {
            for (IdRecord* name = names.head; name; name = name->next) {
                name->type = type->type;
                name->typeIdent = type;
                // A type with members gives each variable its own copy of them; this path skips
                // the allocAddress and LLVM alloc calls of the other branch.
                if (type->members) {
                    if (!copyMembers(name, type->members))
                        return false;
                } else {
                    // Comes ahead of allocAddress and the LLVM alloc, so both receive a record
                    // whose isArray and dims are already set.
                    if (type->dims && !placeArrayOfType(name, type))
                        return false;
                    if (!allocAddress(name))
                        return false;
                    CodeGenLLVM::alloc(name, external, false);
                }
                if (external)
                    emitBind(name);
            }
        }
        if (!expectSymbol(semicolon))
            return false;
    }
    return true;
}

namespace {

// Parses one PROCEDURE or FUNCTION with its body. It and ezRoutinePart call each other, so a
// routine may declare routines of its own inside its scope.
bool routine()
{
    IdRecord* routineId = nullptr;
    bool isFunction = false;
    if (!routineHeading(routineId, isFunction))
        return false;
    if (!expectSymbol(colon) || !ezTypePart(false) || !ezVariablePart(0, false) || !ezRoutinePart())
        return false;
    if (!ezStatementList())
        return false;
    if (!expectSymbol(endSy) || !expectSymbol(isFunction ? funcSy : procSy))
        return false;
    if (ezScanner.sym != ident)
        return isFunction ? reportErrorNear("Function identifier expected.\n", 25)
                          : reportErrorNear("Procedure identifier expected.\n", 24);
    // Must run while the routine's scope is still open and before next() replaces the word.
    IdRecord* closing = searchId();
    if (!closing)
        return false;
    // Compares records, not spelling, so the name after END has to resolve to the very declaration
    // in the heading.
    if (closing != routineId)
        return isFunction ? reportErrorNear("Wrong function identifier.\n", 25)
                          : reportErrorNear("Wrong procedure identifier.\n", 24);
    // Procedures close their LLVM definition too, so that the module stays valid.
    CodeGenLLVM::endFunction(routineId);
    closeScope();
    if (!next() || !expectSymbol(semicolon))
        return false;
    // A procedure can reach its end without a RETURN statement, so a return is emitted after it;
    // nothing is added for a function.
    if (!isFunction)
        emitReturn();
    return true;
}

} // namespace

bool ezRoutinePart()
{
    while (ezScanner.sym == procSy || ezScanner.sym == funcSy) {
        if (!routine()) {
            // A failed routine stopping at the next PROCEDURE: that one is parsed too, so
            // that its errors are reported as well.
            if (ezScanner.sym == procSy)
                routine();
            // Fails whatever the extra routine returned, since that call serves just to report
            // more errors.
            return false;
        }
    }
    return true;
}

// Must run before parseEzProgram: it clears diagnostics and nesting left from an earlier
// compilation and fills the statement-start set.
void beginEzProgramParse()
{
    resetDiagnostics();
    resetNestingDepth();
    SymbolSet& set = statementStarts();
    // The set is static and outlives a compilation, so it is emptied before it is filled again.
    symbolSetClear(set);
    for (int code : {setSy, callSy, returnSy, exitSy, ifSy, fiSy, elseSy, beginSy, endSy, forSy, selectSy, repeatSy,
                     repentSy, inputSy, outputSy, caseSy, semicolon, floatSy, stringSy})
        symbolSetAdd(set, code);
}

bool parseEzProgram()
{
    // The result is kept, not returned at once, so that the object file is flushed and the code
    // generator closed after a failed parse too.
    const bool ok = compilationUnit();
    flushObjectFile();
    closeCodeGenerator();
    // Both tests count: an error can be recorded in compileError without a parsing routine having
    // returned false.
    return ok && !compileError.failed;
}

// Formats in two passes: the first measures the text, the second writes it into a string of that
// size, so no fixed limit applies to the length.
std::string formatText(const char* format, ...)
{
    const Vantorel::CNumberScope numbers;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // A vsnprintf call uses up its argument list, so the measuring pass works on a copy and leaves
    // the original for the writing pass.
    va_copy(copy, arguments);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // vsnprintf returns a negative value on an encoding error; that gives an empty string, as does
    // a length of 0. For "%s.%s" with "C" and "P" the length is 3, and the second pass is given 4
    // bytes to leave room for the terminating zero.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    return text;
}

} // namespace Vantorel
