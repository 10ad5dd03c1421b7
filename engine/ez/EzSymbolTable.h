#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "EzSymbolRecords.h"

namespace Vantorel {

// Scope levels run from 0 (predefined types) through 1 (program level) to this.
constexpr int maxScopeLevel = 19;
constexpr int maxClassLevel = 19;

// A tree to declare into: a scope level's tree or a record's member tree.
struct IdTree {
    IdRecord** root = nullptr;
    IdRecord* owner = nullptr;
    int level = -1;
};
IdTree levelTree(int level);
IdTree memberTree(IdRecord* owner);

// The predefined records the parsers use as result types.
struct PredefinedIds {
    IdRecord* integerId = nullptr;
    IdRecord* stringId = nullptr;
    IdRecord* floatId = nullptr;
    IdRecord* boolId = nullptr;
    IdRecord* charId = nullptr;
    IdRecord* wcharId = nullptr;
    IdRecord* doubleId = nullptr;
    IdRecord* intId = nullptr;
    IdRecord* uintId = nullptr;
    IdRecord* autoId = nullptr;
    IdRecord* voidId = nullptr;
    IdRecord* longId = nullptr;
    IdRecord* nullId = nullptr;
};
const PredefinedIds& predefinedIds();

// Starts a compilation: everything of the previous one is released, the predefined type
// names are entered at level 0 and "null" at level 1, which becomes current.
void initSymbolTable();
// Releases all records without starting a compilation.
void releaseSymbolTable();

// The new level, or -1 after the fatal "Procedures nested too deeply" at the last level.
int openScope();
// Drops the current level's names and gives the enclosing level its slot counter back.
void closeScope();
int currentLevel();
// The number of slots the current level has given out (the largest count it reached).
int frameSize();
// The next free slot at the current level; array declarations move it past their elements.
int addressCounter();
void setAddressCounter(int value);

bool pushClass(IdRecord* record);
void popClass();
IdRecord* currentClass();

// Null when the name is already declared in the tree (reported).
IdRecord* newId(uint32_t kind, IdTree tree, const char* name, bool isGlobal);
bool insertId(IdRecord* record, IdTree tree);
// Declare the scanner's token (or a given name) into the current class or level.
IdRecord* declareId(uint32_t kind, bool isGlobal);
IdRecord* declareIdNamed(uint32_t kind, const char* name, bool isGlobal);
// A structure field (kind 6) in the member tree of `owner`.
IdRecord* newField(IdRecord* owner);
IdRecord* newFieldNamed(IdRecord* owner, const char* name);
// Gives the record the next slot of the current level; false after a fatal limit.
bool allocAddress(IdRecord* record);

// The scanner's token in the current class, then in the levels from the current one down;
// null when undeclared (reported).
IdRecord* searchId();
// The same look-up without a report.
IdRecord* findId(const char* name);
// Reports name as undeclared; false.
bool reportUndeclared(const char* name);
IdRecord* searchMember(IdRecord* record);
IdRecord* searchTreeNamed(IdRecord* tree, const char* name);
// The scope level the record is declared at, -1 when it is in no open scope. A member of a
// class being compiled counts one level deeper than the class.
int levelOf(const IdRecord* record);

TypeRecord* newTypeRecord(uint32_t type, uint32_t size);
// A record with the type code and size of the identifier's type; null when it has none.
TypeRecord* typeRecordOf(IdRecord* record);
bool checkAssignTypes(const TypeRecord* first, const TypeRecord* second);
const char* typeName(uint32_t type);
ArrayDimension* newArrayDimension();
// A copy of text that lives as long as the records.
const char* copySymbolText(const char* text);

// Gives destination a copy of the member tree (same shape), a slot for each variable and
// field member in name order, and the slot the counter had before.
bool copyMembers(IdRecord* destination, IdRecord* sourceTree);

using SymbolDumpCallback = void (*)(IdRecord* root, int level, void* userData);
void setDumpCallback(SymbolDumpCallback callback, void* userData);
// The callback for each level from the current one down to 0.
void dumpSymbolTable();
// The current level as a C header; false when the stream reports a write error.
bool writeHeader(FILE* file, bool wrapExternC);

std::vector<InitialValue>& initialValues();
InitialValue initialValueText(IdRecord* record, uint64_t raw);

} // namespace Vantorel
