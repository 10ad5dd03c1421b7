#pragma once

#include <cstdint>
#include <string>

namespace Vantorel {

struct IdRecord;
// The LLVM emitter's value record; only that emitter looks inside.
struct LlvmValueRecord;

// Kinds of identifiers (IdRecord::klass).
enum IdKind : uint32_t {
    variableKind = 0,
    procedureKind = 1,
    functionKind = 2,
    typeKind = 3,
    programKind = 4,
    labelKind = 5,
    fieldKind = 6,
};

// Type codes (TypeRecord::type).
enum EzTypeCode : uint32_t {
    integerType = 0,
    longType = 1,
    realType = 2,
    charType = 3,
    wcharType = 4,
    stringType = 5,
    boolType = 6,
    unsignedType = 7,
    doubleType = 8,
    arrayType = 9,
    structureType = 10,
    classType = 11,
    voidType = 12,
    routineRefType = 13,
    autoType = 14,
    outputType = 16,
};

struct TypeRecord {
    uint32_t size = 0;
    uint32_t stackFrame = 0;
    uint32_t type = 0;
    // A parameter's name in a parameter list, or a type name; null when none.
    const char* name = nullptr;
    TypeRecord* next = nullptr;
    IdRecord* refId = nullptr;
    int16_t pointer = 0;
    uint8_t reference = 0;
    LlvmValueRecord* value = nullptr;
};

struct ArrayDimension {
    uint32_t high = 0;
    uint32_t low = 0;
    uint32_t startAddress = 0;
    uint32_t endAddress = 0;
    // Elements covered by this and the following dimensions.
    uint32_t count = 0;
    ArrayDimension* next = nullptr;
};

// One declared name. Records, their names, type records and dimensions belong to the
// symbol table and live until the next compilation starts: records of a closed scope can
// no longer be found, but references to them held elsewhere stay valid.
struct IdRecord {
    const char* name = nullptr;
    const char* defaultText = nullptr;
    // Children in the name-ordered (balanced) tree.
    IdRecord* left = nullptr;
    IdRecord* right = nullptr;
    IdRecord* next = nullptr;
    IdRecord* typeIdent = nullptr;
    IdRecord* classIdent = nullptr;
    TypeRecord* type = nullptr;
    TypeRecord* params = nullptr;
    uint32_t klass = variableKind;
    ArrayDimension* dims = nullptr;
    // Root of the member tree.
    IdRecord* members = nullptr;
    uint32_t labelNumber = 0;
    uint32_t numParams = 0;
    uint32_t value = 0;
    int varAddress = -1;
    uint8_t isArray = 0;
    uint32_t isGlobal = 0;
    uint8_t isPointer = 0;
    uint8_t isExtern = 0;

    // Where the record sits, kept by the symbol table: the scope level whose tree holds it
    // (-1 when none, or once that scope has closed), or the record whose member tree holds it.
    int scopeLevel = -1;
    IdRecord* owner = nullptr;
    // Height of the subtree rooted here, for balancing.
    int8_t height = 1;
};

// Names declared together, linked through IdRecord::next.
struct IdList {
    IdRecord* head = nullptr;
    IdRecord* tail = nullptr;

    void append(IdRecord* record)
    {
        record->next = nullptr;
        if (tail)
            tail->next = record;
        else
            head = record;
        tail = record;
    }
};

// A global variable's initial value as the LLVM emitter recorded it.
struct InitialValue {
    IdRecord* record = nullptr;
    uint64_t raw = 0;
    std::string text;
};

} // namespace Vantorel
