#include "EzSymbolTable.h"

#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "EzDiagnostics.h"
#include "NumberLocale.h"
#include "EzScanner.h"

namespace Vantorel {

namespace {

struct SymbolTableState {
    int level = 0;
    IdRecord* roots[maxScopeLevel + 1] = {};
    int counter = 0;
    // The counter each enclosing level had when a scope was opened above it.
    int savedCounters[maxScopeLevel + 1] = {};
    int slotCounts[maxScopeLevel + 1] = {};
    int classLevel = 0;
    IdRecord* classStack[maxClassLevel + 1] = {};
    SymbolDumpCallback dumpCallback = nullptr;
    void* dumpUserData = nullptr;
    PredefinedIds predefined;
    std::vector<InitialValue> initialValues;

    // Everything of one compilation; deques keep the addresses stable.
    std::deque<IdRecord> records;
    std::deque<TypeRecord> types;
    std::deque<ArrayDimension> dimensions;
    std::deque<std::string> texts;
};

SymbolTableState& state()
{
    static SymbolTableState table;
    return table;
}

int heightOf(const IdRecord* node)
{
    return node ? node->height : 0;
}

void updateHeight(IdRecord* node)
{
    int left = heightOf(node->left);
    int right = heightOf(node->right);
    node->height = static_cast<int8_t>(1 + (left > right ? left : right));
}

IdRecord* rotateRight(IdRecord* node)
{
    IdRecord* pivot = node->left;
    node->left = pivot->right;
    pivot->right = node;
    updateHeight(node);
    updateHeight(pivot);
    return pivot;
}

IdRecord* rotateLeft(IdRecord* node)
{
    IdRecord* pivot = node->right;
    node->right = pivot->left;
    pivot->left = node;
    updateHeight(node);
    updateHeight(pivot);
    return pivot;
}

// AVL balancing: rotations keep the name order, so every walk still sees names sorted.
IdRecord* rebalance(IdRecord* node)
{
    updateHeight(node);
    int balance = heightOf(node->left) - heightOf(node->right);
    if (balance > 1) {
        if (heightOf(node->left->left) < heightOf(node->left->right))
            node->left = rotateLeft(node->left);
        return rotateRight(node);
    }
    if (balance < -1) {
        if (heightOf(node->right->right) < heightOf(node->right->left))
            node->right = rotateRight(node->right);
        return rotateLeft(node);
    }
    return node;
}

// Byte order, as the trees have always been sorted.
int compareNames(const char* a, const char* b)
{
    return strcmp(a, b);
}

bool insertNode(IdRecord*& root, IdRecord* record)
{
    if (!root) {
        root = record;
        return true;
    }
    int order = compareNames(record->name, root->name);
    if (order == 0)
        return false;
    if (!insertNode(order < 0 ? root->left : root->right, record))
        return false;
    root = rebalance(root);
    return true;
}

void markClosed(IdRecord* node)
{
    for (; node; node = node->right) {
        node->scopeLevel = -1;
        markClosed(node->left);
    }
}

bool onClassStack(const IdRecord* record)
{
    const SymbolTableState& s = state();
    for (int i = 1; i <= s.classLevel; ++i)
        if (s.classStack[i] == record)
            return true;
    return false;
}

IdRecord* allocateRecord()
{
    return &state().records.emplace_back();
}

IdRecord* enterPredefined(const char* name, uint32_t type, uint32_t size)
{
    IdRecord* record = newId(typeKind, levelTree(0), name, false);
    record->type = newTypeRecord(type, size);
    record->type->refId = record;
    return record;
}

IdRecord* copyTree(const IdRecord* node, IdRecord* owner)
{
    if (!node)
        return nullptr;
    IdRecord* copy = allocateRecord();
    *copy = *node;
    copy->next = nullptr;
    copy->owner = owner;
    copy->scopeLevel = -1;
    if (node->type) {
        copy->type = &state().types.emplace_back(*node->type);
    }
    copy->left = copyTree(node->left, owner);
    copy->right = copyTree(node->right, owner);
    return copy;
}

bool allocateMemberSlots(IdRecord* node)
{
    if (!node)
        return true;
    if (!allocateMemberSlots(node->left))
        return false;
    if ((node->klass == variableKind || node->klass == fieldKind) && !allocAddress(node))
        return false;
    return allocateMemberSlots(node->right);
}

void writeGroup(FILE* file, const IdRecord* node, uint32_t kind)
{
    if (!node)
        return;
    writeGroup(file, node->left, kind);
    if (node->klass == kind) {
        if (!node->type) {
            fprintf(file, "void %s();\n", node->name);
        } else {
            if (kind == variableKind)
                fputs("extern ", file);
            const char* form;
            switch (node->type->type) {
            case integerType: form = "int %s"; break;
            case realType: form = "float %s"; break;
            case stringType: form = "char* %s"; break;
            case boolType: form = "bool %s"; break;
            case arrayType: form = "ARRAY %s"; break;
            case structureType: form = "STRUCTURE %s"; break;
            default: form = "UNDEFINED %s"; break;
            }
            fprintf(file, form, node->name);
            fputs(kind == functionKind ? "();\n" : ";\n", file);
        }
    }
    writeGroup(file, node->right, kind);
}

} // namespace

IdTree levelTree(int level)
{
    if (level < 0 || level > maxScopeLevel)
        return IdTree();
    return IdTree{&state().roots[level], nullptr, level};
}

IdTree memberTree(IdRecord* owner)
{
    if (!owner)
        return IdTree();
    return IdTree{&owner->members, owner, -1};
}

const PredefinedIds& predefinedIds()
{
    return state().predefined;
}

void releaseSymbolTable()
{
    SymbolTableState& s = state();
    SymbolDumpCallback callback = s.dumpCallback;
    void* userData = s.dumpUserData;
    s.records.clear();
    s.types.clear();
    s.dimensions.clear();
    s.texts.clear();
    s.initialValues.clear();
    s.level = 0;
    s.counter = 0;
    s.classLevel = 0;
    s.predefined = PredefinedIds();
    for (int i = 0; i <= maxScopeLevel; ++i) {
        s.roots[i] = nullptr;
        s.savedCounters[i] = 0;
        s.slotCounts[i] = 0;
        s.classStack[i] = nullptr;
    }
    s.dumpCallback = callback;
    s.dumpUserData = userData;
}

void initSymbolTable()
{
    releaseSymbolTable();
    SymbolTableState& s = state();
    s.dumpCallback = nullptr;
    s.dumpUserData = nullptr;
    PredefinedIds& p = s.predefined;
    p.integerId = enterPredefined("INTEGER", integerType, 4);
    enterPredefined("REAL", realType, 8);
    enterPredefined("STRING", stringType, 8);
    enterPredefined("BOOLEAN", boolType, 1);
    p.stringId = enterPredefined("string", stringType, 8);
    p.intId = enterPredefined("int", integerType, 4);
    p.uintId = enterPredefined("uint", integerType, 4);
    p.longId = enterPredefined("long", longType, 64);
    p.floatId = enterPredefined("float", realType, 8);
    p.charId = enterPredefined("char", charType, 8);
    p.wcharId = enterPredefined("wchar", wcharType, 8);
    p.boolId = enterPredefined("bool", boolType, 1);
    p.voidId = enterPredefined("void", voidType, 0);
    p.doubleId = enterPredefined("double", doubleType, 8);
    p.autoId = enterPredefined("auto", autoType, 0);
    s.level = 1;
    IdRecord* null = newId(variableKind, levelTree(1), "null", false);
    null->isPointer = 1;
    null->type = newTypeRecord(integerType, 4);
    null->type->refId = p.intId;
    p.nullId = null;
}

int openScope()
{
    SymbolTableState& s = state();
    if (s.level >= maxScopeLevel) {
        reportFatal("Procedures nested too deeply");
        return -1;
    }
    s.savedCounters[s.level] = s.counter;
    ++s.level;
    s.counter = 0;
    s.slotCounts[s.level] = 0;
    s.roots[s.level] = nullptr;
    return s.level;
}

void closeScope()
{
    SymbolTableState& s = state();
    if (s.level <= 0)
        return;
    markClosed(s.roots[s.level]);
    s.roots[s.level] = nullptr;
    s.slotCounts[s.level] = 0;
    --s.level;
    s.counter = s.savedCounters[s.level];
}

int currentLevel()
{
    return state().level;
}

int frameSize()
{
    return state().slotCounts[state().level];
}

int addressCounter()
{
    return state().counter;
}

void setAddressCounter(int value)
{
    state().counter = value;
}

bool pushClass(IdRecord* record)
{
    SymbolTableState& s = state();
    if (s.classLevel >= maxClassLevel)
        return reportFatal("Class nested too deeply");
    s.classStack[++s.classLevel] = record;
    return true;
}

void popClass()
{
    SymbolTableState& s = state();
    if (s.classLevel > 0)
        s.classStack[s.classLevel--] = nullptr;
}

IdRecord* currentClass()
{
    const SymbolTableState& s = state();
    return s.classLevel > 0 ? s.classStack[s.classLevel] : nullptr;
}

IdRecord* newId(uint32_t kind, IdTree tree, const char* name, bool isGlobal)
{
    if (!tree.root || !name)
        return nullptr;
    IdRecord* record = allocateRecord();
    record->name = copySymbolText(name);
    record->klass = kind;
    record->isGlobal = isGlobal ? 1 : 0;
    return insertId(record, tree) ? record : nullptr;
}

bool insertId(IdRecord* record, IdTree tree)
{
    if (!record || !tree.root)
        return false;
    record->left = record->right = nullptr;
    record->height = 1;
    if (!insertNode(*tree.root, record)) {
        std::string message = "Indentifier declared twice line " + std::to_string(diagnosticLine())
            + " at " + lastWord();
        reportError(message.c_str(), 6);
        compileError.code = declaredTwiceCode;
        return false;
    }
    record->owner = tree.owner;
    record->scopeLevel = tree.owner ? -1 : tree.level;
    return true;
}

IdRecord* declareIdNamed(uint32_t kind, const char* name, bool isGlobal)
{
    const SymbolTableState& s = state();
    IdRecord* owner = currentClass();
    if (owner) {
        int classLevel = levelOf(owner);
        if (classLevel == s.level || (kind == procedureKind && classLevel == s.level - 1))
            return newId(kind, memberTree(owner), name, isGlobal);
    }
    return newId(kind, levelTree(s.level), name, isGlobal);
}

IdRecord* declareId(uint32_t kind, bool isGlobal)
{
    return declareIdNamed(kind, lastWord(), isGlobal);
}

IdRecord* newFieldNamed(IdRecord* owner, const char* name)
{
    return newId(fieldKind, memberTree(owner), name, false);
}

IdRecord* newField(IdRecord* owner)
{
    return newFieldNamed(owner, lastWord());
}

bool allocAddress(IdRecord* record)
{
    SymbolTableState& s = state();
    if (s.level > maxScopeLevel || s.counter < 0 || s.counter == INT_MAX)
        return reportFatal("internal value of maxAddArray needs to be increased");
    record->varAddress = s.counter++;
    if (s.counter > s.slotCounts[s.level])
        s.slotCounts[s.level] = s.counter;
    return true;
}

IdRecord* searchTreeNamed(IdRecord* tree, const char* name)
{
    while (tree) {
        int order = compareNames(name, tree->name);
        if (order == 0)
            return tree;
        tree = order < 0 ? tree->left : tree->right;
    }
    return nullptr;
}

IdRecord* searchMember(IdRecord* record)
{
    return record ? searchTreeNamed(record->members, lastWord()) : nullptr;
}

IdRecord* findId(const char* name)
{
    const SymbolTableState& s = state();
    if (IdRecord* owner = currentClass())
        if (IdRecord* found = searchTreeNamed(owner->members, name))
            return found;
    for (int level = s.level; level >= 0; --level)
        if (IdRecord* found = searchTreeNamed(s.roots[level], name))
            return found;
    return nullptr;
}

bool reportUndeclared(const char* name)
{
    std::string message = std::string("Undeclared identifier ") + name + " line "
        + std::to_string(diagnosticLine()) + " (searchId failed)";
    reportError(message.c_str(), 6);
    compileError.code = undeclaredCode;
    return false;
}

IdRecord* searchId()
{
    const char* name = lastWord();
    if (IdRecord* found = findId(name))
        return found;
    reportUndeclared(name);
    return nullptr;
}

int levelOf(const IdRecord* record)
{
    if (!record)
        return -1;
    if (!record->owner)
        return record->scopeLevel;
    int ownerLevel = levelOf(record->owner);
    if (ownerLevel < 0)
        return -1;
    return onClassStack(record->owner) ? ownerLevel + 1 : ownerLevel;
}

TypeRecord* newTypeRecord(uint32_t type, uint32_t size)
{
    TypeRecord* record = &state().types.emplace_back();
    record->type = type;
    record->size = size;
    record->stackFrame = static_cast<uint32_t>(state().level);
    return record;
}

TypeRecord* typeRecordOf(IdRecord* record)
{
    if (!record || !record->type)
        return nullptr;
    TypeRecord* type = newTypeRecord(record->type->type, record->type->size);
    type->refId = record;
    return type;
}

const char* typeName(uint32_t type)
{
    switch (type) {
    case integerType: return "INTEGER";
    case realType: return "REAL";
    case stringType: return "STRING";
    case boolType: return "BOOLEAN";
    case arrayType: return "ARRAY";
    case structureType: return "STRUCTURE";
    default: return "UNDEFINED";
    }
}

bool checkAssignTypes(const TypeRecord* first, const TypeRecord* second)
{
    if (!first)
        return reportErrorNear("Type mismatch on assignment, invalid lhs type", 6);
    if (!second)
        return reportErrorNear("Type mismatch on assignment, invalid rhs type", 6);
    if (first->type == second->type)
        return true;
    compilerTrace("\n\n lhs type= %d\t lhs size= %ld\n", static_cast<int>(first->type),
                  static_cast<long>(first->size));
    compilerTrace("\n\nrhs type= %d\t rhs size= %ld\n", static_cast<int>(second->type),
                  static_cast<long>(second->size));
    std::string message = "Type mismatch on assignment at line " + std::to_string(diagnosticLine())
        + " near " + lastWord() + "\nExpecting " + typeName(second->type) + " but found "
        + typeName(first->type);
    return reportError(message.c_str(), 6);
}

ArrayDimension* newArrayDimension()
{
    return &state().dimensions.emplace_back();
}

const char* copySymbolText(const char* text)
{
    return text ? state().texts.emplace_back(text).c_str() : nullptr;
}

bool copyMembers(IdRecord* destination, IdRecord* sourceTree)
{
    if (!destination)
        return false;
    destination->varAddress = state().counter;
    destination->members = copyTree(sourceTree, destination);
    return allocateMemberSlots(destination->members);
}

void setDumpCallback(SymbolDumpCallback callback, void* userData)
{
    state().dumpCallback = callback;
    state().dumpUserData = userData;
}

void dumpSymbolTable()
{
    const SymbolTableState& s = state();
    if (!s.dumpCallback)
        return;
    for (int level = s.level; level >= 0; --level)
        s.dumpCallback(s.roots[level], level, s.dumpUserData);
}

bool writeHeader(FILE* file, bool wrapExternC)
{
    if (!file)
        return false;
    IdRecord* root = state().roots[state().level];
    if (wrapExternC)
        fputs("extern \"C\"\n{\n", file);
    fputs("\n//\n// vars\n//\n\n", file);
    writeGroup(file, root, variableKind);
    fputs("\n//\n// funcs\n//\n\n", file);
    writeGroup(file, root, functionKind);
    fputs("\n//\n// procs\n//\n\n", file);
    writeGroup(file, root, procedureKind);
    if (wrapExternC)
        fputs("}\n", file);
    return ferror(file) == 0;
}

std::vector<InitialValue>& initialValues()
{
    return state().initialValues;
}

InitialValue initialValueText(IdRecord* record, uint64_t raw)
{
    InitialValue entry;
    entry.record = record;
    entry.raw = raw;
    uint32_t low = static_cast<uint32_t>(raw);
    char text[64] = {};
    switch (record && record->type ? record->type->type : UINT32_MAX) {
    case integerType:
    case wcharType:
        snprintf(text, sizeof text, "%d", static_cast<int32_t>(low));
        break;
    case realType:
    case doubleType: {
        float value;
        memcpy(&value, &low, sizeof value);
        const Vantorel::CNumberScope numbers;
        snprintf(text, sizeof text, "%f", static_cast<double>(value));
        break;
    }
    case charType:
        snprintf(text, sizeof text, "%c", static_cast<char>(low));
        break;
    case boolType:
        snprintf(text, sizeof text, "%s", (raw & 0xffff) ? "true" : "false");
        break;
    default:
        break;
    }
    entry.text = text;
    return entry;
}

} // namespace Vantorel
