// The .d front end: brace syntax, type-first declarations, functions, imports.

#include <algorithm>
#include <cstring>

#include "EzParser.h"
#include "EzParserSupport.h"

namespace Vantorel {

namespace {

// Parse-wide state that the functions below share through dState(). beginDModuleParse puts it back
// to its starting values, so nothing carries over from one source to the next.
struct DParserState {
    // Symbols that open a type in a parameter list or a class body. Both places test further
    // symbols, such as auto, beside this set.
    SymbolSet typeStarts;
    // The scope level that module() opens for the program. Names declared at this level or above
    // it count as global, and a routine called main is the entry only when declared exactly here.
    int globalLevel = 1;
    // Filled by assignment() for module-level variables with an initial value, and read after the
    // parse through globalInitialisers().
    std::vector<EzGlobalInitialiser> initialisers;
    LabelRecord repeatExit;
};

DParserState& dState()
{
    // A function-local static gives one instance for the whole process, which is why two parses
    // must not overlap.
    static DParserState state;
    return state;
}

bool isEqualSign()
{
    // relopSy covers the relational operators as a group, so the operator has to be tested as
    // well: "=" and "!=" differ only in op.
    return ezScanner.sym == relopSy && ezScanner.op == equalOp;
}

bool isGlobalHere()
{
    return currentLevel() <= dState().globalLevel;
}

// The element type a declaration's leading symbol gives.
bool declarationType(int sym, uint32_t& code, uint32_t& size)
{
    // The pair is what a variable gets when the type's own identifier carries no type record.
    // Arrays take it directly from here through placeArray.
    switch (sym) {
    case floatSy: code = realType; size = 8; return true;
    case ident: code = classType; size = 2; return true;
    case stringSy: code = stringType; size = 8; return true;
    case voidSy: code = voidType; size = 0; return true;
    case boolSy: code = boolType; size = 1; return true;
    case intSy: code = integerType; size = 4; return true;
    case doubleSy: code = doubleType; size = 8; return true;
    case uintSy: code = unsignedType; size = 4; return true;
    case autoSy: code = autoType; size = 0; return true;
    case charSy: code = charType; size = 1; return true;
    case wcharSy: code = wcharType; size = 1; return true;
    // importStatement declares malloc's parameter with the same pair of longType and 64, so a
    // change here belongs there too.
    case longSy: code = longType; size = 64; return true;
    default: return false;
    }
}

// Declared ahead because statements and declaration lists contain each other: a list holds
// statements, and the body of an if or a for is a list again.
bool declarationList(IdRecord* routine, bool single);
bool statement(IdRecord* routine);

// Reads "import std.name;" and declares the routines of that module by hand, as no source file is
// opened for it. Entered on the import symbol and left on the symbol after the semicolon.
bool importStatement()
{
    if (!next())
        return false;
    if (ezScanner.sym != ident)
        return reportErrorNear("\nimport identifier for module or package expected.\n", 35);
    // The token is copied because the next call of next() overwrites the scanner's buffer.
    std::string first = ezScanner.token;
    if (!next())
        return false;
    if (ezScanner.sym == comma)
        return reportErrorNear("\nimport module list not implemented yet.\n", 35);
    // A name with no period after it declares nothing, and the symbol behind it is left for the
    // caller.
    if (ezScanner.sym != period)
        return true;
    if (!next())
        return false;
    if (ezScanner.sym != ident)
        return reportErrorNear("\nimport identifier for module expected.\n", 35);
    std::string second = ezScanner.token;
    if (first != "std")
        return reportErrorNear(formatText("Undefined import module %s.%s", first.c_str(), second.c_str()).c_str(), 35);
    // Declares one global function and chains a type record for each parameter onto params in
    // order. The empty list leaves params untouched and numParams unchanged. A failed declaration
    // returns false, which ends the import.
    auto declareFunction = [](const char* name, std::initializer_list<std::pair<uint32_t, uint32_t>> params,
                              TypeRecord* result) {
        IdRecord* f = declareIdNamed(functionKind, name, true);
        if (!f)
            return false;
        TypeRecord* last = nullptr;
        for (auto [code, size] : params) {
            TypeRecord* p = newTypeRecord(code, size);
            // Parameters live in the scope of the routine's body, one level below the current one.
            // parameters() stores currentLevel() without the addition because there the routine's
            // scope is already open.
            p->stackFrame = static_cast<uint32_t>(currentLevel() + 1);
            (last ? last->next : f->params) = p;
            last = p;
            ++f->numParams;
        }
        f->type = result;
        return true;
    };
    bool ok = true;
    if (second == "stdio") {
        compilerTrace("importing module std.stdio\n");
        // No parameters and no result type are needed: nameStatement picks writeln out by name and
        // hands it to outputStatement, which accepts any number of values.
        ok = declareFunction("writeln", {}, nullptr);
    } else if (second == "math") {
        compilerTrace("importing module std.math\n");
        ok = declareFunction("sqrt", {{doubleType, 8}}, newTypeRecord(doubleType, 8));
    } else if (second == "datetime") {
        compilerTrace("importing module datetime\n");
        ok = declareFunction("benchmark!", {{routineRefType, 8}, {integerType, 4}}, newTypeRecord(integerType, 4));
    } else if (second == "c") {
        // Here the scanner stands on "c", so a period and a third name must follow, as in
        // std.c.stdlib. Another third name declares nothing.
        if (!next() || !expectSymbol(period))
            return false;
        if (ezScanner.sym == ident && strcmp(ezScanner.token, "stdlib") == 0) {
            compilerTrace("importing module std.lib\n");
            // The pointer flag is what makes malloc's result a void pointer instead of the plain
            // void that free returns.
            TypeRecord* voidPointer = newTypeRecord(voidType, 0);
            voidPointer->pointer = 1;
            ok = declareFunction("malloc", {{longType, 64}}, voidPointer)
                && declareFunction("free", {{voidType, 0}}, newTypeRecord(voidType, 0));
        }
    }
    // In each branch the scanner still stands on the last part of the module name, so this step
    // brings it to the semicolon.
    if (!ok || !next())
        return false;
    compilerTrace("spelling = %s\n", lastWord());
    if (ezScanner.sym != semicolon)
        return reportErrorNear("\nExpecting semicolon after import statement\n", 35);
    if (!next())
        return false;
    compilerTrace("spelling = %s\n", lastWord());
    return true;
}

// "[" n "]" of a .d array declaration; n is the last integer constant read.
bool readDimension(int32_t& n)
{
    if (ezScanner.sym != leftBracket)
        return reportErrorNear("array left brackets expected\n", 26);
    // Clearing the type first means that an expression which sets none is caught by the null test
    // below, and is not judged by the type of an earlier expression.
    expressionType() = nullptr;
    if (!next() || !ezExpression())
        return false;
    compilerTrace("THE SIZE OF THE ARRAY IS %d ELEMENTS\n", ezScanner.intValue);
    // Zero and negative sizes are refused as well as other types. placeArray relies on this: it
    // computes the upper bound as n - 1 in an unsigned field, which would wrap for n = 0.
    if (!expressionType() || expressionType()->type != integerType || ezScanner.intValue <= 0)
        return reportErrorNear("\n Expressions within array bounds declarations \nmust return an integer value.\n", 26);
    n = ezScanner.intValue;
    return expectSymbol(rightBracket);
}

// The elements take n slots from the counter; the array gets a "length" member.
bool placeArray(IdRecord* array, int32_t n, uint32_t code, uint32_t size)
{
    // Element positions are described by the dimension record, and element accesses start from its
    // startAddress. For int a[10] with the counter at 5, low is 0, high is 9, startAddress is 5
    // and endAddress is 15.
    ArrayDimension* dim = newArrayDimension();
    dim->low = 0;
    dim->high = static_cast<uint32_t>(n - 1);
    dim->startAddress = static_cast<uint32_t>(addressCounter());
    dim->count = static_cast<uint32_t>(n);
    array->dims = dim;
    array->type = newTypeRecord(code, size);
    // An element of an array of objects takes a slot for each of its members.
    const int slots = std::max(1, objectElementSlots(array));
    // endAddress is the first slot after the elements. Four objects of three members each,
    // starting at slot 20, end at 20 + 4 * 3 = 32. The max with 1 above covers arrays whose
    // elements are not objects.
    dim->endAddress = dim->startAddress + static_cast<uint32_t>(n) * static_cast<uint32_t>(slots);
    array->isArray = 1;
    array->numParams = 1;
    array->varAddress = addressCounter();
    // Claims the elements' slots. Without this the next address handed out, starting with that of
    // "length" below, would fall on the first element.
    setAddressCounter(static_cast<int>(dim->endAddress));
    compilerTrace("the start address = %lu \n", static_cast<unsigned long>(dim->startAddress));
    compilerTrace("the end address = %lu \n", static_cast<unsigned long>(dim->endAddress));
    compilerTrace("NUM DIMENSIONS IN ARRAY %d\n", 1);
    IdRecord* length = newFieldNamed(array, "length");
    if (!length || !allocAddress(length))
        return false;
    length->type = newTypeRecord(integerType, 4);
    return true;
}

// The store of the value on top into a variable, a member of object, or a field of this.
void storeVariable(IdRecord* target, IdRecord* object)
{
    // Two generators run side by side, the stack machine and LLVM, each with its own value stack.
    // Every store has to pop both, or the two stop matching for the rest of the routine.
    emitPopVariable(target);
    // With no object given, a field of the class being parsed is reached through this, so
    // unstackMember is called with a null object. Other variables are stored directly.
    if (object || isCurrentClassField(target))
        CodeGenLLVM::unstackMember(object, target);
    else
        CodeGenLLVM::unstack(target, nullptr);
}

// The counterpart of storeVariable with the same choice between member and plain variable. It
// leaves one value on each of the two stacks.
void loadVariable(IdRecord* variable, IdRecord* object)
{
    emitPushVariable(variable);
    if (object || isCurrentClassField(variable))
        CodeGenLLVM::stackMember(object, variable);
    else
        CodeGenLLVM::stackIdent(variable, nullptr);
}

// Walks the target's member tree in order and copies each data member from the source member of
// the same name. Routines and members without a counterpart are passed over. Only machine code is
// emitted here; assignObject does the LLVM copy once for the whole object.
void copyMembersInto(IdRecord* target, IdRecord* source, IdRecord* node)
{
    if (!node)
        return;
    copyMembersInto(target, source, node->left);
    if (node->klass == variableKind || node->klass == fieldKind)
        if (IdRecord* from = searchTreeNamed(source->members, node->name)) {
            emitPushVariable(from);
            emitPopVariable(node);
        }
    copyMembersInto(target, source, node->right);
}

// An object value (a constructed temporary) into a variable of its class: member by member
// on the machine, one copy on the LLVM side.
bool assignObject(IdRecord* target)
{
    // constructedObject leaves its temporary in refId. A class value without such an object, or
    // one of a different class, has no members to copy from and is refused. Classes are compared
    // by their identifier record, not by name.
    IdRecord* source = expressionType()->refId;
    if (!source || !source->members || !target->members || source->typeIdent != target->typeIdent)
        return reportError(formatText("Type mismatch on assignment at line %d near %s\nExpecting %s but found %s",
                                      diagnosticLine(), lastWord(),
                                      source && source->typeIdent ? source->typeIdent->name : "?",
                                      target->typeIdent ? target->typeIdent->name : "?")
                               .c_str(),
                           6);
    copyMembersInto(target, source, target->members);
    // constructedObject left the temporary's pointer on the LLVM stack, so it is taken off before
    // the target's own entry is pushed and popped.
    LlvmValueRecord from = CodeGenLLVM::pop();
    CodeGenLLVM::stackIdent(target, nullptr);
    LlvmValueRecord to = CodeGenLLVM::pop();
    CodeGenLLVM::copyStruct(to, from, target);
    return true;
}

// Item 9: "=" expression ";" into target (a member of object when there is one); declaring
// records a module-level initial value.
bool assignment(IdRecord* target, bool declaring, IdRecord* object = nullptr)
{
    if (!isEqualSign())
        return reportError(formatText("Syntax error on asignment, expecting ':=' symbol line %d", diagnosticLine()).c_str(), 8);
    if (!next())
        return false;
    // Cleared so that the test for an invalid right side below sees the result of this expression
    // and not a leftover type.
    expressionType() = nullptr;
    if (!ezExpression())
        return false;
    if (!target || !target->type)
        return reportErrorNear("Type mismatch on assignment, invalid lhs type", 6);
    if (!expressionType())
        return reportErrorNear("Type mismatch on assignment, invalid rhs type", 6);
    // Equal type codes need no further check. Where they differ, checkAssignTypes decides, except
    // for pointers, which are let through with a trace line.
    if (target->type->type != expressionType()->type) {
        if (target->isPointer)
            compilerTrace("pointer assignment not checked\n");
        else if (!checkAssignTypes(target->type, expressionType()))
            return false;
    }
    // A class value has no single machine value to pop, so it goes member by member. Declarations
    // of global variables do not come this way, because they have to record a constant.
    if (target->type->type == classType && expressionType()->type == classType && !declaring) {
        if (!assignObject(target))
            return false;
    } else if (target->dims || target->isPointer) {
        // For an array element the caller has already put the element's slot into D1 and its LLVM
        // address on the stack. The value is stored through these, not into the array's own
        // address.
        emitPopDP(1);
        CodeGenLLVM::unstackAddress(target);
    } else if (declaring) {
        // The machine has no initialised data: the value is kept for whoever starts the run.
        if (!constantExpression().active)
            return reportErrorNear("Module-level initial value must be a constant", 6);
        // The address must exist before it is copied into the initialiser's slot. It is taken only
        // after the constant test, so a refused value claims nothing.
        if (!allocAddress(target))
            return false;
        EzGlobalInitialiser initialiser;
        initialiser.slot = target->varAddress;
        initialiser.scope = currentLevel();
        initialiser.type = target->type->type;
        // The text follows the type of the expression: 2.5 is kept as "2.500000" and 7 as "7". The
        // type stored beside it is the target's.
        initialiser.text = expressionType()->type == realType || expressionType()->type == doubleType
            ? formatText("%f", static_cast<double>(ezScanner.realValue))
            : formatText("%d", ezScanner.intValue);
        dState().initialisers.push_back(initialiser);
        CodeGenLLVM::alloc(target, false, true);
    } else {
        target->value = static_cast<uint32_t>(target->varAddress);
        storeVariable(target, object);
    }
    // compileError is tested too, since the results of the emit calls above are not looked at. An
    // error recorded on the way still ends the parse here.
    return expectSymbol(semicolon) && !compileError.failed;
}

// x++ and x-- (op is the operator of the first sign).
bool increment(IdRecord* variable, int op)
{
    if (!variable->type)
        return reportErrorNear("Identifier expected\n", 26);
    // The variable is read, 1 is pushed, the two are combined and the result is stored back, each
    // step on both generators. For x-- with x = 5 the machine stack holds 5 and 1, then 4, and is
    // level again after the store.
    loadVariable(variable, nullptr);
    const uint32_t code = variable->type->type;
    const bool minus = op == minusOp;
    if (code == realType || code == doubleType) {
        emitPushReal(1.0f);
        CodeGenLLVM::stackFloat(1.0f);
        TypeRecord real{};
        // The arithmetic is emitted as real for double variables too, matching the 1.0f pushed
        // just before.
        real.type = realType;
        if (!emitArithmetic(&real, minus ? minusOp : plusOp))
            return false;
        CodeGenLLVM::realArithmetic(minus ? "fsub" : "fadd", minus ? "Subtraction" : "Addition");
    } else if (code == integerType) {
        emitPushInteger(1);
        CodeGenLLVM::stackInteger(1);
        if (minus)
            emitSubI();
        else
            emitAddI();
        CodeGenLLVM::integerArithmetic(minus ? minusOp : plusOp);
    } else {
        return reportError(formatText("Error line %d in ident plus plus (++) : not implemented for basic type used by %s",
                                      diagnosticLine(), variable->name)
                               .c_str(),
                           7);
    }
    storeVariable(variable, nullptr);
    return true;
}

// Reads "(type name, ...)", declares each parameter in the routine's scope, which must already be
// open, and appends its type to routine->params for checking calls. It returns with the scanner
// still on ")", so each caller follows it with next().
bool parameters(IdRecord* routine)
{
    if (!expectSymbol(leftParen))
        return false;
    std::vector<IdRecord*> list;
    TypeRecord* last = nullptr;
    while (symbolSetHas(dState().typeStarts, ezScanner.sym) || ezScanner.sym == stringSy || ezScanner.sym == autoSy
           || ezScanner.sym == refSy || ezScanner.sym == constSy) {
        // These qualifiers are skipped and recorded nowhere, so a parameter marked ref or const is
        // declared like a plain one.
        while (ezScanner.sym == autoSy || ezScanner.sym == refSy || ezScanner.sym == constSy)
            if (!next())
                return false;
        IdRecord* type = searchId();
        if (!type || !next())
            return false;
        if (ezScanner.sym != ident)
            return reportErrorNear("Identifier expected\n", 26);
        IdRecord* parameter = declareId(variableKind, false);
        if (!parameter)
            return false;
        parameter->typeIdent = type;
        parameter->type = typeRecordOf(type);
        // A parameter of a class type is represented by its own copies of the class's members.
        // Other types take a single address.
        if (type->members) {
            if (!copyMembers(parameter, type->members))
                return false;
        } else if (!allocAddress(parameter)) {
            return false;
        }
        list.push_back(parameter);
        TypeRecord* record = typeRecordOf(type);
        if (!record)
            return reportErrorNear("Identifier expected\n", 26);
        // This record is the link in the routine's parameter list. It carries the parameter's name
        // and the level of the routine's scope.
        record->name = parameter->name;
        record->stackFrame = static_cast<uint32_t>(currentLevel());
        (last ? last->next : routine->params) = record;
        last = record;
        ++routine->numParams;
        if (!next())
            return false;
        if (ezScanner.sym == colon)
            return reportErrorNear("Function template parameter error (:)", 22);
        if (ezScanner.sym == comma && !next())
            return false;
    }
    if (!confirmSymbol(rightParen))
        return false;
    // Arguments are pushed from left to right, so the last one is on top and has to be popped
    // first: for f(a, b) that is b, then a. Counting down with the test before the decrement takes
    // effect also handles an empty list without wrapping the unsigned index.
    for (size_t i = list.size(); i-- > 0;)
        emitPopVariable(list[i]);
    return true;
}

// The inside of a routine or braced block: types, then variables, then statements and
// declarations. The closing brace is left for the caller to consume.
bool body(IdRecord* routine)
{
    // Must stay alive for the whole call, as it stands for one step of recursion. Source nested
    // too deeply fails at ok() instead of exhausting the parser's stack.
    const NestingLevel level;
    if (!level.ok())
        return false;
    return ezTypePart(true) && ezVariablePart(isGlobalHere() ? 1 : 0, true) && declarationList(routine, false);
}

// A routine of a class runs one level below its class's fields, whose base is the object's.
// The number of scopes opened, -1 after a fatal limit.
int openRoutineScopes(const IdRecord* cls)
{
    // With class fields at level 3 and the parser at level 2, the loop opens one scope and the
    // call after it another, so the routine runs at level 4 and 2 is returned. A routine outside a
    // class gets one scope.
    int opened = 0;
    while (cls && currentLevel() < classFieldLevel(cls)) {
        if (openScope() < 0)
            return -1;
        ++opened;
    }
    if (openScope() < 0)
        return -1;
    return opened + 1;
}

// Takes the count that openRoutineScopes returned. Closing fewer or more would leave the names
// after the routine at the wrong level.
void closeRoutineScopes(int opened)
{
    for (; opened > 0; --opened)
        closeScope();
}

// Called from declaration() with the scanner on "(". The name was first declared as a variable and
// becomes a function here, which definition() later uses to tell methods from fields.
bool function(IdRecord* routine, IdRecord* type)
{
    routine->klass = functionKind;
    if (type->type && type->type->type != voidType)
        routine->type = typeRecordOf(type);
    // Both this test and the frame size have to be taken before openRoutineScopes, because they
    // describe the module's level and the new scopes change the current one.
    const bool entry = strcmp(routine->name, "main") == 0 && currentLevel() == dState().globalLevel;
    const int moduleFrame = frameSize();
    const int scopes = openRoutineScopes(routine->classIdent);
    if (scopes < 0)
        return false;
    emitRoutineLabel(routine->name);
    // The run starts at main with nothing on the stack: main sets its own base past the
    // module's variables instead of popping one a caller pushed.
    if (entry)
        emitPushAA(moduleFrame, dState().globalLevel);
    // The new base lies above the arguments on the machine stack, so it must come off before
    // parameters() emits the pops for the arguments.
    emitPopScope();
    if (!parameters(routine) || !next())
        return false;
    if (ezScanner.sym == constSy) {
        compilerTrace("find function const symbol, do something withit\n");
        if (!next())
            return false;
    }
    if (type->type && type->type->type == voidType)
        routine->type = type->type;
    // The signature is written now, when the result type and the parameters are known and before
    // any statement of the body can emit IR.
    CodeGenLLVM::beginFunction(routine);
    if (compileError.failed)
        return false;
    // A prototype stops here, with its scopes closed and no endFunction or emitReturn. For an
    // extern declaration the return is emitted by declarationList.
    if (ezScanner.sym == semicolon) {
        closeRoutineScopes(scopes);
        return next();
    }
    if (!expectSymbol(leftBrace) || !body(routine) || !expectSymbol(rightBrace))
        return false;
    CodeGenLLVM::endFunction(routine);
    closeRoutineScopes(scopes);
    // Ends the machine code for a body that runs to its closing brace without a return statement.
    emitReturn();
    return true;
}

// Parses one declaration of any form; the symbol after the name decides which. owner is the class
// being defined or null. allocate is false for class members, whose storage belongs to the object
// and not to a variable of their own. declared may be null.
bool declaration(IdRecord* owner, bool allocate, IdRecord** declared)
{
    if (ezScanner.sym == constSy && !next())
        return false;
    uint32_t code = 0;
    uint32_t size = 0;
    if (!declarationType(ezScanner.sym, code, size))
        return reportErrorNear("Unexpected type", 26);
    IdRecord* type = searchId();
    if (!type || !next())
        return false;
    // Gives the variable its own type record instead of sharing the type identifier's. An object
    // is made of copies of its class's members and takes no address for itself, while any other
    // variable takes one.
    auto scalar = [&](IdRecord* v) {
        v->type = type->type ? newTypeRecord(type->type->type, type->type->size) : newTypeRecord(code, size);
        v->type->name = type->name;
        if (type->members) {
            v->typeIdent = type;
            if (!copyMembers(v, type->members))
                return false;
            if (allocate)
                CodeGenLLVM::alloc(v, false, false);
            return true;
        }
        if (!allocAddress(v))
            return false;
        if (allocate)
            CodeGenLLVM::alloc(v, false, false);
        return true;
    };
    // Declares the current name but does not step past it. declared is filled at this point, so
    // the caller gets the record whichever form follows.
    auto declareName = [&]() -> IdRecord* {
        if (ezScanner.sym != ident) {
            reportErrorNear("Identifier expected\n", 26);
            return nullptr;
        }
        IdRecord* v = declareId(variableKind, isGlobalHere());
        if (!v)
            return nullptr;
        v->typeIdent = type;
        v->classIdent = owner;
        if (declared)
            *declared = v;
        return v;
    };
    if (ezScanner.sym == leftBracket) {
        // int[10] a;  the dimension first; the name then has a slot of its own after the elements.
        int32_t n = 0;
        if (!readDimension(n))
            return false;
        IdRecord* v = declareName();
        // allocAddress comes last on purpose: placeArray has set varAddress to the first element,
        // and this replaces it with the name's own slot. Elements stay reachable because they are
        // addressed through dims->startAddress.
        if (!v || !next() || !placeArray(v, n, code, size) || !allocAddress(v))
            return false;
        if (allocate)
            CodeGenLLVM::alloc(v, false, false);
        return expectSymbol(semicolon);
    }
    bool pointer = false;
    if (ezScanner.sym == mulSy && ezScanner.op == timesOp) {
        pointer = true;
        if (!next())
            return false;
    }
    IdRecord* v = declareName();
    if (!v || !next())
        return false;
    v->isPointer = pointer ? 1 : 0;
    // A semicolon or comma means plain variables, "=" an initial value, "[" the C-style array and
    // "(" a routine.
    switch (ezScanner.sym) {
    case semicolon:
        return scalar(v) && next();
    case comma:
        if (!scalar(v))
            return false;
        // Each further name shares the type read at the start and goes through the same steps as
        // the first one.
        while (ezScanner.sym == comma) {
            if (!next())
                return false;
            IdRecord* more = declareName();
            if (!more || !scalar(more) || !next())
                return false;
        }
        return expectSymbol(semicolon);
    case relopSy:
        if (!isEqualSign())
            return true;
        // assignment() refuses a target without a type, so the type is set before the right side
        // is parsed.
        v->type = newTypeRecord(type->type ? type->type->type : code, type->type ? type->type->size : size);
        v->type->name = type->name;
        // A global takes its address and LLVM storage inside assignment(), after the value has
        // proved constant, so neither is done here.
        if (v->isGlobal)
            return assignment(v, true);
        // An object needs its members in place before the store, since assignObject copies into
        // them one by one.
        if (type->members)
            return scalar(v) && assignment(v, false);
        if (!allocAddress(v))
            return false;
        if (allocate)
            CodeGenLLVM::alloc(v, false, false);
        return assignment(v, false);
    case leftBracket: {
        int32_t n = 0;
        if (!readDimension(n) || !placeArray(v, n, code, size))
            return false;
        if (allocate)
            CodeGenLLVM::alloc(v, false, false);
        return expectSymbol(semicolon);
    }
    case leftParen:
        return function(v, type);
    default:
        return true;
    }
}

// Numbers the data members from next upwards in name order and returns the first unused number.
// moved becomes true when a field that already had an offset gets another. With b at 0, adding a
// gives a the 0 and b the 1, so b has moved.
int numberFields(IdRecord* node, int next, bool& moved)
{
    if (!node)
        return next;
    next = numberFields(node->left, next, moved);
    if (node->klass == variableKind || node->klass == fieldKind) {
        moved = moved || (node->varAddress >= 0 && node->varAddress != next);
        node->varAddress = next++;
    }
    return numberFields(node->right, next, moved);
}

// The fields' slots are offsets into an object, in name order like the members an object of
// the class gets, and take no slots of the level the class is defined at. A field whose name
// moves a field the class's routines already use is refused.
bool placeFields(IdRecord* cls, IdRecord* field, int levelCounter, bool routinesCompiled)
{
    bool moved = false;
    // Marks the new field as having no offset yet. Otherwise the address it got in declaration()
    // would count as a move.
    field->varAddress = -1;
    numberFields(cls->members, 0, moved);
    // Takes back the slot that declaring the field used up at the surrounding level, so that a
    // class definition leaves the counter where it was.
    setAddressCounter(levelCounter);
    // Code already emitted for a routine contains the old offsets. A field that sorts after the
    // existing ones moves nothing and is accepted even after routines.
    if (moved && routinesCompiled)
        return reportErrorNear(formatText("Field %s of %s must be declared before its member functions", field->name,
                                          cls->name)
                                   .c_str(),
                               33);
    return true;
}

// Parses a class or struct from its keyword to the closing brace, entering fields and compiling
// member routines as they come. Offsets are renumbered after every field.
bool definition()
{
    std::string captured;
    // The methods' IR is held back so that the struct type can be written before them.
    CodeGenLLVM::captureTo(&captured);
    // Each way out has to pass through here while the capture is on. The generator writes into a
    // local string, which is gone once this function returns.
    auto finish = [&](bool ok) {
        CodeGenLLVM::captureTo(nullptr);
        return ok;
    };
    if (!next())
        return finish(false);
    if (ezScanner.sym != ident)
        return finish(reportErrorNear("\nclass identifier expected.\n", 33));
    IdRecord* cls = declareId(typeKind, false);
    if (!cls)
        return finish(false);
    cls->type = newTypeRecord(classType, 0);
    // pushClass makes this the current class, which isCurrentClassField relies on to reach fields
    // through this. popClass must follow before any code outside the class is parsed.
    if (!next() || !expectSymbol(leftBrace) || !pushClass(cls))
        return finish(false);
    TypeRecord* lastField = nullptr;
    // The counter value that placeFields restores after each field.
    const int moduleCounter = addressCounter();
    bool routinesCompiled = false;
    while (ezScanner.sym != rightBrace && ezScanner.sym != eofSy && ezScanner.sym != caseSy
           && ezScanner.sym != otherwiseSy) {
        // A constructor has no type in front of it, so it is recognised by its name before the
        // member is treated as a declaration. It is entered under "this", the name by which
        // constructedObject finds it.
        if (ezScanner.sym == ident && strcmp(ezScanner.token, "this") == 0) {
            IdRecord* constructor = declareId(functionKind, false);
            if (!constructor || !next())
                return finish(false);
            constructor->typeIdent = cls;
            constructor->classIdent = cls;
            // The void type marks that a constructor yields no value; the object comes from
            // constructedObject.
            constructor->type = newTypeRecord(voidType, 0);
            // Set before the parameters are read, because code using the field offsets may be
            // emitted from here on.
            routinesCompiled = true;
            const int scopes = openRoutineScopes(cls);
            if (scopes < 0)
                return finish(false);
            // The same opening steps as in function(), without the case for main: a constructor is
            // called with a base on the stack.
            emitRoutineLabel("this");
            emitPopScope();
            if (!parameters(constructor) || !next())
                return finish(false);
            if (ezScanner.sym == constSy) {
                compilerTrace("find function const symbol, do something withit\n");
                if (!next())
                    return finish(false);
            }
            CodeGenLLVM::beginFunction(constructor);
            if (ezScanner.sym == semicolon) {
                closeRoutineScopes(scopes);
                if (!next())
                    return finish(false);
                continue;
            }
            if (!expectSymbol(leftBrace) || !body(constructor) || !expectSymbol(rightBrace))
                return finish(false);
            CodeGenLLVM::endFunction(constructor);
            closeRoutineScopes(scopes);
            emitReturn();
            continue;
        }
        // A member starts with a built-in type, auto or the name of a class. Anything else is
        // refused before declaration() sees it.
        if (!symbolSetHas(dState().typeStarts, ezScanner.sym) && ezScanner.sym != autoSy && ezScanner.sym != ident)
            return finish(reportErrorNear("\nClass identifier expected\n", 33));
        IdRecord* member = nullptr;
        if (!declaration(cls, false, &member))
            return finish(false);
        // declaration() has changed the kind by now if a parameter list followed the name.
        if (member && member->klass != variableKind)
            routinesCompiled = true;
        if (member && member->klass == variableKind && !placeFields(cls, member, moduleCounter, routinesCompiled))
            return finish(false);
        // The class's field list, in declaration order.
        if (member && member->klass == variableKind && member->type) {
            // A separate record is made because it is linked into the class's list through next,
            // and the member's own type record should not become part of that chain.
            TypeRecord* field = newTypeRecord(member->type->type, member->type->size);
            field->name = member->name;
            (lastField ? lastField->next : cls->params) = field;
            lastField = field;
        }
    }
    if (!expectSymbol(rightBrace))
        return finish(false);
    popClass();
    // The capture must end before the struct type is written, or that type would land in the
    // held-back text as well.
    finish(true);
    // A false result alone is not a failure; only a recorded error stops the parse.
    if (!CodeGenLLVM::declareStruct(cls) && compileError.failed)
        return false;
    if (!captured.empty()) {
        CodeGenLLVM::emitLlvm("\n");
        CodeGenLLVM::emitLlvm(captured.c_str());
    }
    return true;
}

// Evaluates and prints each value before parsing the next, so output appears in source order.
// Entered on "(", and an empty list such as writeln() emits nothing.
bool outputStatement()
{
    if (!confirmSymbol(leftParen) || !next())
        return false;
    while (ezScanner.sym != rightParen) {
        // Other statements clear the type before an expression. Here it is preset to outputType,
        // so the expression is parsed with the output marked as its context.
        expressionType() = newTypeRecord(outputType, 0);
        if (!ezExpression())
            return false;
        // This relies on the order of the type codes: those up to doubleType are taken as
        // printable, and larger ones are refused.
        if (!expressionType() || expressionType()->type > doubleType)
            return reportErrorNear("Type is not a basic type.", 13);
        if (!emitOutput(expressionType()) || !CodeGenLLVM::output(expressionType()))
            return false;
        if (ezScanner.sym != comma)
            break;
        if (!next())
            return false;
    }
    return expectSymbol(rightParen) && expectSymbol(semicolon);
}

// A call statement from the "(" after the routine's name.
bool constructedObject(IdRecord* cls);

// The object of a call of routine: object's members, or this inside the class's routines.
CallObject callObjectFor(IdRecord* routine, IdRecord* object)
{
    // A default CallObject stands for a plain routine or for a member called without naming an
    // object. The object and its field level are filled in only for a class routine with an object
    // in front.
    CallObject call;
    if (routine->classIdent && object) {
        call.object = object;
        call.fieldLevel = classFieldLevel(routine->classIdent);
    }
    return call;
}

// Parses from "(" to the semicolon and emits the call. Ordinary calls and calls on array elements
// both end up here, differing only in the CallObject.
bool callStatementOn(IdRecord* routine, const CallObject& call)
{
    compilerTrace("procedureCAll\n");
    // Done before the arguments are evaluated, and the result goes to emitCallSequence, so the two
    // calls belong together.
    const int savedFrom = saveCallerScopes(routine, &call);
    if (routine->klass != procedureKind && routine->klass != functionKind)
        return reportErrorNear("Procedure identifier expected.", 19);
    if (!expectSymbol(leftParen) || !parseCallArguments(routine) || !confirmSymbol(rightParen))
        return false;
    emitCallSequence(routine, routine->name, savedFrom, &call);
    if (routine->type && routine->type->type != voidType)
        emitPushD(0);
    return next() && expectSymbol(semicolon);
}

bool callStatement(IdRecord* routine, IdRecord* object = nullptr)
{
    return callStatementOn(routine, callObjectFor(routine, object));
}

// Class "(" arguments ")": a new object of the class, made by its constructor. Its value is
// the object itself (no machine value): an assignment copies it member by member.
bool constructedObject(IdRecord* cls)
{
    // For p = T(1, 2) a temporary of class T is declared, the constructor is run on it, and the
    // temporary is handed on as the value. A class without a constructor cannot be created this
    // way, even with empty parentheses.
    compilerTrace("parsing constructor\n");
    IdRecord* constructor = searchTreeNamed(cls->members, "this");
    if (!constructor)
        return reportErrorNear(formatText("Constructor not found for struct/class %s", cls->name).c_str(), 12);
    IdRecord* object = declareTemporary("obj_%o", nullptr, cls);
    if (!object)
        return false;
    CodeGenLLVM::allocStructTemp(cls);
    // The pointer is taken off the LLVM stack so that the arguments of the constructor are on top
    // during the call. It is passed as this and pushed back at the end as the value of the
    // expression.
    LlvmValueRecord temporary = CodeGenLLVM::pop();
    CallObject call = callObjectFor(constructor, object);
    call.thisRegister = temporary.reg;
    if (!ezCallFactor(constructor, &call))
        return false;
    TypeRecord* type = newTypeRecord(classType, 0);
    // Stands in for the missing machine value: assignObject and objectElementStatement read the
    // object to copy from here.
    type->refId = object;
    setExpressionType(type);
    CodeGenLLVM::push(temporary);
    return true;
}

// The element's first slot must be in D1. For each data member the value is pushed, D1 plus the
// member's offset goes to D2, and the value is stored through D2. With D1 = 20 and offset 2 the
// store hits slot 22. D1 is left unchanged because the next member needs it.
void copyIntoElement(IdRecord* source, IdRecord* node)
{
    if (!node)
        return;
    copyIntoElement(source, node->left);
    if (node->klass == variableKind || node->klass == fieldKind)
        if (IdRecord* field = searchTreeNamed(source->typeIdent->members, node->name)) {
            emitPushVariable(node);
            emitPushD(1);
            emitPushInteger(field->varAddress);
            emitAddI();
            emitPopD(2);
            emitPopDP(2);
        }
    copyIntoElement(source, node->right);
}

// "[" index "]" of an array of objects: the element's first slot on the machine stack, its
// LLVM pointer on top of the value stack.
bool objectElement(IdRecord* array)
{
    if (!expectSymbol(leftBracket))
        return false;
    // The base goes on the stack before the index, so that the addition after emitElementOffset
    // finds both in place. For a start at slot 20 with three slots per element, index 2 leads to
    // 20 + 6 = 26.
    emitPushAA(static_cast<int>(array->dims->startAddress), levelOf(array));
    expressionType() = nullptr;
    if (!ezExpression())
        return false;
    if (!expressionType() || expressionType()->type != integerType)
        return reportErrorNear("\nexpressions evaluated within brakets must be of integer type\n", 12);
    emitElementOffset(array);
    emitAddI();
    CodeGenLLVM::stackAddress(array);
    return expectSymbol(rightBracket);
}

// The member after "." of an element of an array of objects (searched in its class).
IdRecord* elementMember(IdRecord* array)
{
    // Null covers both a symbol that is no name and a name the class lacks. The callers report the
    // error, each with its own wording.
    if (ezScanner.sym != ident)
        return nullptr;
    return searchTreeNamed(array->typeIdent->members, ezScanner.token);
}

// A routine of the element's class, called on the element; the element's first slot is on the
// machine stack and its LLVM pointer on top. From the "(".
CallObject elementCall(IdRecord* array, IdRecord* routine)
{
    TypeRecord integer{};
    integer.type = integerType;
    integer.size = 4;
    // An element has no identifier record of its own to act as the object, so the call is built
    // from an empty one and given the element's slot and pointer instead.
    CallObject call = callObjectFor(routine, nullptr);
    call.fieldLevel = classFieldLevel(array->typeIdent);
    // The element's slot is moved from the stack into a temporary, because the arguments evaluated
    // next also use the stack. baseSlot is null if the temporary cannot be declared, and callers
    // have to test it.
    call.baseSlot = declareTemporary("adr_%o", &integer);
    if (call.baseSlot)
        emitPopVariable(call.baseSlot);
    call.thisRegister = CodeGenLLVM::pop().reg;
    return call;
}

// The slot (and LLVM address) of a data member of the element: slot in D-register reg.
void elementField(IdRecord* member, int reg)
{
    // Expects the element's first slot on top of the machine stack and consumes it. The caller
    // picks the register so that it does not collide with one still in use.
    emitPushInteger(member->varAddress);
    emitAddI();
    emitPopD(reg);
    CodeGenLLVM::stackField(member);
}

// a[i].m = v;  a[i].f(...);  a[i] = T(...);
bool objectElementStatement(IdRecord* array)
{
    if (!objectElement(array))
        return false;
    if (ezScanner.sym == period) {
        if (!next())
            return false;
        IdRecord* member = elementMember(array);
        if (!member)
            return reportErrorNear("expecting identifier for array class field", 3);
        if (!next())
            return false;
        if (member->klass == functionKind || member->klass == procedureKind) {
            compilerTrace("process member function\n");
            const CallObject call = elementCall(array, member);
            return call.baseSlot && callStatementOn(member, call);
        }
        elementField(member, 1);
        // The address is kept aside while the right side is evaluated, then passed to unstack
        // explicitly. The machine's counterpart is the slot waiting in D1.
        LlvmValueRecord address = CodeGenLLVM::pop();
        if (!isEqualSign())
            return reportErrorNear("Error expecting valid statement\n", 3);
        expressionType() = nullptr;
        if (!next() || !ezExpression() || !checkAssignTypes(member->type, expressionType()))
            return false;
        emitPopDP(1);
        CodeGenLLVM::unstack(member, address.reg >= 1 ? &address : nullptr);
        return expectSymbol(semicolon) && !compileError.failed;
    }
    if (!isEqualSign())
        return reportError(formatText("Unrecognized statement at line %d near identifier %s\n", diagnosticLine(),
                                      array->name)
                               .c_str(),
                           3);
    // The element's slot waits in D1 until copyIntoElement uses it as the base of every member.
    emitPopD(1);
    expressionType() = nullptr;
    if (!next() || !ezExpression())
        return false;
    // Only a newly constructed object of the same class is accepted, since its members are the
    // source of the copy.
    IdRecord* source = expressionType() && expressionType()->type == classType ? expressionType()->refId : nullptr;
    if (!source || source->typeIdent != array->typeIdent)
        return reportErrorNear("Type mismatch on assignment, invalid rhs type", 6);
    // Member by member into the element's slots, D1 plus the member's offset.
    copyIntoElement(source, source->members);
    // The object's pointer was pushed after the element's, so it comes off first.
    LlvmValueRecord from = CodeGenLLVM::pop();
    LlvmValueRecord to = CodeGenLLVM::pop();
    CodeGenLLVM::copyStruct(to, from, array);
    return expectSymbol(semicolon) && !compileError.failed;
}

// a[] = v;  every element gets v, through a value and an index temporary.
bool fillArray(IdRecord* array)
{
    TypeRecord integer{};
    integer.type = integerType;
    integer.size = 4;
    // The right side is evaluated once into this temporary, and the loop then reads it for each
    // element. An expression with a call in it therefore runs a single time.
    IdRecord* value = declareTemporary("val_%o", array->type);
    IdRecord* index = value ? declareTemporary("itr_%o", &integer) : nullptr;
    if (!index)
        return false;
    emitPushInteger(0);
    CodeGenLLVM::stackInteger(0);
    emitPopVariable(index);
    CodeGenLLVM::unstack(index, nullptr);
    // This also consumes the "=" and the semicolon; all that follows only emits the loop.
    if (!assignment(value, false))
        return false;
    LabelRecord top;
    LabelRecord body;
    LabelRecord exit;
    newLabel(top);
    newLabel(body);
    newLabel(exit);
    ezLabelHere(top);
    emitPushVariable(index);
    CodeGenLLVM::stackIdent(index, nullptr);
    emitPushInteger(static_cast<int32_t>(array->dims->count));
    CodeGenLLVM::stackInteger(static_cast<int32_t>(array->dims->count));
    // The comparison yields zero when index and count are equal, which leaves the loop. For count
    // 3 the stores happen at index 0, 1 and 2, and the test at 3 exits.
    integerComparison(&integer, notEqualOp);
    CodeGenLLVM::comparison(&integer, notEqualOp);
    emitBranchOn(branchOnZero, exit);
    // LLVM needs both targets named because a block must end in a terminator. The machine code
    // just falls through into the body.
    CodeGenLLVM::branchOn(branchOnZero, body, exit);
    CodeGenLLVM::label(body);
    // The element's slot in D1, then the store through it.
    emitPushAA(static_cast<int>(array->dims->startAddress), levelOf(array));
    // The index is added without scaling, since an element takes one slot here. Arrays of objects
    // are sent to objectElementStatement before this function can be reached.
    emitPushVariable(index);
    emitAddI();
    emitPopD(1);
    // The element's LLVM address goes on the stack first and the value on top of it, the order in
    // which unstackAddress finds them.
    CodeGenLLVM::stackIdent(index, nullptr);
    CodeGenLLVM::stackAddress(array);
    emitPushVariable(value);
    CodeGenLLVM::stackIdent(value, nullptr);
    emitPopDP(1);
    CodeGenLLVM::unstackAddress(array);
    ezIncrementVariable(index);
    emitBranch(top);
    CodeGenLLVM::branch(top);
    emitLabel(exit);
    CodeGenLLVM::label(exit);
    return !compileError.failed;
}

bool variableStatement(IdRecord* id, IdRecord* routine);

// A name the scopes do not know, followed by ":", is a label (for repeat); without the ":"
// it is the undeclared name it looks like.
bool labelStatement(IdRecord* routine)
{
    // Copied before next() overwrites the token, as the name is needed for either outcome.
    const std::string name = ezScanner.token;
    if (!next())
        return false;
    if (ezScanner.sym != colon)
        return reportUndeclared(name.c_str());
    IdRecord* label = declareIdNamed(labelKind, name.c_str(), false);
    if (!label)
        return false;
    ezPlaceLabel(label);
    // Steps over the colon and parses the labelled statement itself, so that label and statement
    // count as one item in a list.
    return next() && statement(routine);
}

bool nameStatement(IdRecord* routine)
{
    // findId reports nothing for an unknown name, which leaves labelStatement to decide whether it
    // is a label or an error.
    IdRecord* id = findId(ezScanner.token);
    if (!id)
        return labelStatement(routine);
    if (strcmp(id->name, "data") == 0)
        compilerTrace("gotch you\n");
    if (id->klass == functionKind || id->klass == procedureKind) {
        const bool writeln = strcmp(id->name, "writeln") == 0;
        if (!next())
            return false;
        return writeln ? outputStatement() : callStatement(id);
    }
    // Tested before next() is called, because declaration() has to start on the type's name.
    if (id->klass == typeKind)
        return declaration(nullptr, true, nullptr);
    if (!next())
        return false;
    return variableStatement(id, routine);
}

// set name ...: the statements of a variable, and the whole-array assignment with "=".
bool setStatement(IdRecord* routine)
{
    IdRecord* id = ezSetVariable();
    if (!id)
        return false;
    // Whole-array assignment is available through set only; without it, the "=" after an array's
    // name goes to assignment().
    if (id->dims && isEqualSign())
        return ezWholeArrayAssignment(id);
    return variableStatement(id, routine);
}

bool variableStatement(IdRecord* id, IdRecord* routine)
{
    if (isEqualSign())
        return assignment(id, false);
    if (ezScanner.sym == addSy) {
        // Saved now because reading the second sign replaces the scanner's operator.
        const int op = ezScanner.op;
        if (!next())
            return false;
        if (ezScanner.sym != addSy)
            return reportErrorNear("Error in statement\n", 3);
        return increment(id, op) && next() && expectSymbol(semicolon);
    }
    if (ezScanner.sym == period) {
        if (!next())
            return false;
        if (ezScanner.sym != ident)
            return reportErrorNear("Error, expecting field identifier in statement\n", 3);
        // The object's own copies of the members are searched first, as these hold its slots. The
        // class is the fallback, and that is where its routines are found.
        IdRecord* field = searchMember(id);
        if (!field && id->typeIdent)
            field = searchMember(id->typeIdent);
        if (!field)
            return reportErrorNear(formatText("Error, field '%s' not defined for identifier %s", lastWord(), id->name).c_str(), 3);
        if (!next())
            return false;
        if (ezScanner.sym == leftParen && field->klass == functionKind)
            return callStatement(field, id);
        if (isEqualSign())
            return assignment(field, false, id);
        return reportErrorNear("Error expecting valid statement\n", 3);
    }
    // Must come before the plain array case, because an array of objects has dims as well and
    // would be taken for one.
    if (ezScanner.sym == leftBracket && objectElementSlots(id) > 0)
        return objectElementStatement(id);
    if (ezScanner.sym == leftBracket && id->dims) {
        if (!next())
            return false;
        // Empty brackets mean every element, so there is no index to evaluate.
        if (ezScanner.sym == rightBracket) {
            if (!next())
                return false;
            if (!isEqualSign())
                return reportErrorNear("Expecting '=' symbol for array initialization\n", 3);
            return fillArray(id);
        }
        // Base first, index second, then offset and addition leave the element's slot in D1. For
        // int a[10] starting at slot 5, a[3] gives 5 + 3 = 8.
        emitPushAA(static_cast<int>(id->dims->startAddress), levelOf(id));
        CodeGenLLVM::emitLlvm(";<<< expression >>>\n");
        expressionType() = nullptr;
        if (!ezExpression())
            return false;
        if (!expressionType() || expressionType()->type != integerType)
            return reportErrorNear("\nexpressions evaluated within brakets must be of integer type\n", 12);
        emitElementOffset(id);
        CodeGenLLVM::emitLlvm(";<<< stackAddress >>>\n");
        CodeGenLLVM::stackAddress(id);
        if (!expectSymbol(rightBracket))
            return false;
        emitAddI();
        emitPopD(1);
        CodeGenLLVM::emitLlvm(";<<< assignmentStatement >>>\n");
        // Since id has dims, assignment() stores through D1 and the stacked LLVM address prepared
        // above.
        if (!assignment(id, false))
            return false;
        CodeGenLLVM::emitLlvm(";<<< done >>>\n");
        return true;
    }
    (void)routine;
    return reportError(formatText("Unrecognized statement at line %d near identifier %s\n", diagnosticLine(), id->name).c_str(),
                       3);
}

// Opens no scope, so names declared in the braces of a for body belong to the surrounding scope.
// The braces of an if do open one.
bool itemOrBlock(IdRecord* routine)
{
    if (ezScanner.sym != leftBrace)
        return declarationList(routine, true);
    return next() && body(routine) && expectSymbol(rightBrace);
}

bool ifStatement(IdRecord* routine)
{
    if (!next() || !expectSymbol(leftParen))
        return false;
    expressionType() = nullptr;
    if (!ezExpression())
        return false;
    LabelRecord thenLabel;
    LabelRecord elseLabel;
    // Creates both labels and emits the jump on the condition's value, so it has to come directly
    // after the expression.
    ezBranchOnCondition(thenLabel, elseLabel);
    if (!expectSymbol(rightParen))
        return false;
    if (ezScanner.sym == leftBrace) {
        // The scope holds the names declared between the braces, and is closed before the closing
        // brace is consumed.
        if (!ezOpenBlockScope() || !next() || !declarationList(routine, false))
            return false;
        closeScope();
        if (!expectSymbol(rightBrace))
            return false;
    } else if (!declarationList(routine, true)) {
        return false;
    }
    if (ezScanner.sym == elseSy) {
        LabelRecord endLabel;
        newLabel(endLabel);
        // At the end of the then part control jumps past the else part, and the else label is
        // placed behind that jump.
        ezJumpAndPlace(endLabel, elseLabel);
        if (!next() || !declarationList(routine, true))
            return false;
        ezLabelHere(endLabel);
    } else {
        // Without an else part, a false condition continues directly after the statement.
        ezLabelHere(elseLabel);
    }
    return true;
}

bool forStatement(IdRecord* routine)
{
    if (!next() || !expectSymbol(leftParen))
        return false;
    IdRecord* variable = nullptr;
    if (ezScanner.sym == ident) {
        variable = searchId();
        if (!variable || !next())
            return false;
    } else if (ezScanner.sym == intSy) {
        IdRecord* intType = searchId();
        if (!intType || !next())
            return false;
        if (ezScanner.sym != ident)
            return reportErrorNear("Identifier expected\n", 26);
        // The loop variable is declared in the current scope, so it remains known after the loop.
        variable = declareId(variableKind, isGlobalHere());
        if (!variable)
            return false;
        variable->type = newTypeRecord(integerType, 4);
        variable->type->name = intType->name;
        if (!allocAddress(variable))
            return false;
        CodeGenLLVM::alloc(variable, false, false);
        if (!next())
            return false;
    } else {
        return reportErrorNear("Identifier expected for iteration target", 18);
    }
    if (!isEqualSign())
        return reportErrorNear("Identifier expected for iteration target", 18);
    expressionType() = nullptr;
    if (!next() || !ezExpression() || !checkAssignTypes(expressionType(), variable->type))
        return false;
    emitPopVariable(variable);
    CodeGenLLVM::unstack(variable, nullptr);
    if (!expectSymbol(semicolon))
        return false;
    // The step is written before the body in the source and is emitted in that order, so labels
    // restore the running order. For (i = 0; i != 3; i++) runs start, condition, body, step at
    // top, condition again, and leaves through exit.
    LabelRecord top;
    LabelRecord condition;
    LabelRecord bodyLabel;
    LabelRecord exit;
    newLabel(top);
    emitNewLabel(condition);
    // The machine falls through into the condition. In LLVM the block before it must be ended by
    // an explicit branch.
    CodeGenLLVM::branch(condition);
    CodeGenLLVM::label(condition);
    newLabel(bodyLabel);
    newLabel(exit);
    expressionType() = nullptr;
    if (!ezExpression() || !checkAssignTypes(expressionType(), variable->type))
        return false;
    emitBranchOn(branchOnZero, exit);
    // A true condition has to jump, because the code of the step lies between here and the body.
    emitBranch(bodyLabel);
    emitLabel(top);
    CodeGenLLVM::branchOn(branchOnZero, bodyLabel, exit);
    CodeGenLLVM::label(top);
    if (!expectSymbol(semicolon))
        return false;
    // The step may be empty, in which case ")" follows at once and the code at top is only the
    // jump back to the condition.
    if (ezScanner.sym == ident) {
        IdRecord* step = searchId();
        if (!step || !next())
            return false;
        if (isEqualSign()) {
            expressionType() = nullptr;
            if (!next() || !ezExpression() || !checkAssignTypes(step->type, expressionType()))
                return false;
            emitPopVariable(step);
            CodeGenLLVM::unstack(step, nullptr);
        } else if (ezScanner.sym == addSy) {
            const int op = ezScanner.op;
            if (!next())
                return false;
            if (ezScanner.sym == addSy) {
                if (!increment(step, op) || !next())
                    return false;
            } else if (isEqualSign()) {
                emitPushVariable(step);
                CodeGenLLVM::stackIdent(step, nullptr);
                expressionType() = nullptr;
                if (!next() || !ezExpression() || !checkAssignTypes(step->type, expressionType()))
                    return false;
                emitAddI();
                CodeGenLLVM::integerArithmetic(plusOp);
                emitPopVariable(step);
                CodeGenLLVM::unstack(step, nullptr);
            } else {
                return reportErrorNear("Invalid step control in for loop", 7);
            }
        }
    }
    if (!expectSymbol(rightParen))
        return false;
    // Ends the step by jumping back to the condition, then places the body behind it.
    ezJumpAndPlace(condition, bodyLabel);
    if (!itemOrBlock(routine))
        return false;
    // Each pass through the body ends at the step, not at the condition.
    ezJumpAndPlace(top, exit);
    return !compileError.failed;
}

bool returnStatement(IdRecord* routine)
{
    if (!next())
        return false;
    if (ezScanner.sym == semicolon)
        return ezFinishReturn(false);
    expressionType() = nullptr;
    if (!ezExpression())
        return false;
    // routine is null for statements at module level, where a value cannot be returned.
    if (!routine)
        return reportErrorNear("mismatch on function return type (funtion body id is undefined)", 36);
    if (!expressionType())
        return reportErrorNear("mismatch on function return type (return type is undefined)", 36);
    // The type codes must be equal, with no conversion: an int expression in a function returning
    // double is refused.
    if (!routine->type || routine->type->type != expressionType()->type)
        return reportErrorNear("mismatch on function return type", 36);
    return ezFinishReturn(true);
}

bool statement(IdRecord* routine)
{
    const NestingLevel level;
    if (!level.ok())
        return false;
    switch (ezScanner.sym) {
    case ident:
        return nameStatement(routine);
    case forSy:
        return forStatement(routine);
    case ifSy:
        return ifStatement(routine);
    case returnSy:
        return returnStatement(routine);
    case semicolon:
        // A lone semicolon is an empty statement. It also takes up the one written after a class's
        // closing brace.
        return next();
    case exitSy:
        return ezExitStatement();
    case inputSy:
        return ezInputStatement();
    case outputSy:
        return next() && outputStatement();
    case repeatSy:
    case repentSy:
        // Both loop forms share one handler, and the flag tells which it was. The label record
        // lives in the parser state, so every call works on the same one.
        return ezRepeatStatement(ezScanner.sym == repentSy, dState().repeatExit);
    case setSy:
        return setStatement(routine);
    case selectSy:
        // The case bodies are declaration lists; each ends at the next case, otherwise or "}".
        return ezSelectStatement(true, [routine] { return declarationList(routine, false); });
    default:
        return reportErrorNear("Unrecognized statement", 3);
    }
}

// Parses items until a symbol that closes the surrounding construct, which is left for the caller
// to check. With single set it stops after one item, as the body of an if or for without braces
// needs.
bool declarationList(IdRecord* routine, bool single)
{
    while (ezScanner.sym != rightBrace && ezScanner.sym != eofSy && ezScanner.sym != caseSy
           && ezScanner.sym != otherwiseSy) {
        switch (ezScanner.sym) {
        case forSy:
        case ident:
        case ifSy:
        case returnSy:
        case semicolon:
        case exitSy:
        case inputSy:
        case outputSy:
        case repeatSy:
        case repentSy:
        case setSy:
        case selectSy:
            if (!statement(routine))
                return false;
            break;
        case structSy:
            if (!definition())
                return false;
            break;
        case floatSy:
        case voidSy:
        case boolSy:
        case intSy:
        case doubleSy:
        case constSy:
        case uintSy:
        case charSy:
        case longSy:
        case stringSy: {
            IdRecord* declared = nullptr;
            if (!declaration(nullptr, true, &declared))
                return false;
            // A function declared here is the routine of the statements in its body only.
            break;
        }
        case externSy: {
            if (!next())
                return false;
            // The section is emitted before the declaration so that the routine's code falls
            // inside it. The return after it completes a prototype, for which function() emits
            // none.
            emitExternSection();
            IdRecord* declared = nullptr;
            if (!declaration(nullptr, true, &declared))
                return false;
            if (declared)
                declared->isExtern = 1;
            emitReturn();
            break;
        }
        default:
            return reportErrorNear("\nExpecting variable or function declaration.\n", 26);
        }
        if (single)
            break;
    }
    return true;
}

// Parses a whole program in fixed order: imports, classes, types, variables, then everything else
// up to the end of the source. The first symbol must already be in the scanner, as it is tested
// without reading one.
bool module(const char* name)
{
    // Declared before the scope is opened, so the module's name lies outside the level of its own
    // variables.
    IdRecord* moduleId = declareIdNamed(programKind, name, false);
    if (!moduleId)
        return false;
    CodeGenLLVM::reset();
    CodeGenLLVM::beginModule(name);
    if (openScope() < 0)
        return false;
    // Has to be set before anything is declared, since isGlobalHere and the test for main compare
    // against it.
    dState().globalLevel = currentLevel();
    while (ezScanner.sym == importSy)
        if (!importStatement())
            return false;
    if (ezScanner.sym == classSy || ezScanner.sym == structSy)
        compilerTrace("classDefinitionPart\n");
    while (ezScanner.sym == classSy || ezScanner.sym == structSy)
        if (!definition())
            return false;
    if (!ezTypePart(true) || !ezVariablePart(1, true))
        return false;
    CodeGenLLVM::write("\n");
    // Passing no routine marks these as module-level statements, and returnStatement refuses a
    // value there.
    if (!declarationList(nullptr, false))
        return false;
    if (ezScanner.sym != eofSy)
        return reportErrorNear("\nExpecting variable or function declaration.\n", 26);
    CodeGenLLVM::write("\n");
    // Runs while the module's scope is still open, so its symbols are still there to be listed.
    dumpSymbolTable();
    closeScope();
    emitEndLabel();
    CodeGenLLVM::endModule();
    return !compileError.failed;
}

} // namespace

// True only for data members of the class being parsed. Loads and stores use it to decide that a
// bare name means a member of this. A null id or no current class gives false.
bool isCurrentClassField(const IdRecord* id)
{
    const IdRecord* cls = currentClass();
    return cls && id && id->owner == cls && (id->klass == variableKind || id->klass == fieldKind);
}

// Handles a name in an expression that is followed by "(" for a constructor, or by a period and a
// member. Entered on the name and left behind the whole factor.
bool dMemberFactor(IdRecord* id)
{
    if (!next())
        return false;
    if (ezScanner.sym == leftParen && id->klass == typeKind)
        return constructedObject(id);
    IdRecord* member = ezMemberAfterPeriod(id);
    if (!member)
        return false;
    if (member->klass == functionKind || member->klass == procedureKind) {
        const CallObject call = callObjectFor(member, id);
        // The result type is set from the routine, since the value of this factor is what the call
        // returns.
        setExpressionType(member->type);
        return next() && ezCallFactor(member, &call);
    }
    compilerTrace("rhs name = %s\n", member->name);
    // The expression gets a fresh record, so changes made to it while the expression is evaluated
    // do not reach the member's own type.
    setExpressionType(member->type ? newTypeRecord(member->type->type, member->type->size) : nullptr);
    loadVariable(member, id);
    return next();
}

// Reads a[i].m or calls a[i].f(...) within an expression. An element without a member after it is
// refused.
bool dObjectElementFactor(IdRecord* array)
{
    CodeGenLLVM::emitLlvm("; ------ arrayElement -------\n");
    if (!objectElement(array))
        return false;
    if (ezScanner.sym != period)
        return reportErrorNear("Not implemented in expression eight\n", 12);
    if (!next())
        return false;
    IdRecord* member = elementMember(array);
    if (!member)
        return reportErrorNear("Identifier Expected\n", 12);
    if (!next())
        return false;
    if (member->klass == functionKind || member->klass == procedureKind) {
        const CallObject call = elementCall(array, member);
        if (!call.baseSlot)
            return false;
        setExpressionType(member->type);
        return ezCallFactor(member, &call);
    }
    compilerTrace("rhs name = %s\n", member->name);
    // D2 is used because D1 may hold the destination of the assignment around this expression: in
    // a[0].x = a[1].y it contains the slot of a[0].x.
    elementField(member, 2);
    emitPushDP(2);
    LlvmValueRecord address = CodeGenLLVM::pop();
    CodeGenLLVM::stackIdent(member, address.reg >= 1 ? &address : nullptr);
    setExpressionType(member->type ? newTypeRecord(member->type->type, member->type->size) : nullptr);
    return true;
}

// Returns the list itself, not a copy. Its contents last until the next beginDModuleParse clears
// them.
const std::vector<EzGlobalInitialiser>& globalInitialisers()
{
    return dState().initialisers;
}

// Must run before parseDModule. Besides clearing old results it fills typeStarts, without which
// parameter lists and class bodies would not recognise the built-in types.
void beginDModuleParse()
{
    resetDiagnostics();
    resetNestingDepth();
    DParserState& s = dState();
    symbolSetClear(s.typeStarts);
    for (int code : {intSy, floatSy, doubleSy, uintSy, voidSy, boolSy, charSy, wcharSy, longSy, characterSy})
        symbolSetAdd(s.typeStarts, code);
    s.globalLevel = 1;
    s.initialisers.clear();
    s.repeatExit = LabelRecord();
    // Restarting the count makes label numbers depend on the source alone, not on what was
    // compiled earlier.
    labelCounter = 0;
}

// Runs the parse and finishes the output files.
bool parseDModule(const char* moduleName)
{
    dSyntaxMode() = true;
    // The result is held back instead of returned at once, so that the syntax mode is switched off
    // and the object file flushed and closed after a failed parse too.
    const bool ok = module(moduleName);
    dSyntaxMode() = false;
    flushObjectFile();
    closeCodeGenerator();
    return ok && !compileError.failed;
}

} // namespace Vantorel
