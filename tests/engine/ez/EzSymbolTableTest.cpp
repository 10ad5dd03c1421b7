/*
 * Exercises the front end's symbol table without a parser: scopes, duplicate names, class and
 * structure members, slot numbers, the generated header, the dump callback and assignment checks.
 * The fixture begins a new compilation for each test, which leaves level 1 current, so the first
 * scope a test opens is level 2, where the script's globals live. Declarations and look-ups work
 * on shared front-end state: the current scanner token, the scope and class stacks, compileError
 * and the trace text. The order of calls inside a test therefore matters, and several expected
 * messages depend on the name that was looked up last.
 */
#include "EzFrontEndTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace Vantorel;
using namespace ezfront;

namespace {

class EzSymbolTableTest : public EzFrontEndTest {
protected:
    // A fatal failure here keeps the test body from running, so no test works on a table that was
    // not set up. A test that needs other source text calls beginCompilation again.
    void SetUp() override { ASSERT_TRUE(beginCompilation("X", true)); }

    // Declares name at the current level, lets it share the type record of the given identifier
    // and takes the next slot for a variable or field. Pass slot as false when the address is
    // assigned in another way, as copyMembers does for a structure variable. A refused declaration
    // gives null and uses no slot.
    IdRecord* declare(uint32_t kind, const char* name, const IdRecord* type = nullptr, bool slot = true)
    {
        // Only names at level 2 are flagged global; from level 3 on they are locals.
        IdRecord* record = declareIdNamed(kind, name, currentLevel() == 2);
        if (record && type)
            record->type = type->type;
        // Types and routines get no slot here. A test that wants one for a type calls allocAddress
        // itself.
        if (record && slot && (kind == variableKind || kind == fieldKind)) {
            EXPECT_TRUE(allocAddress(record));
        }
        return record;
    }

    // Goes through the scanner token, so each look-up replaces the current token. Error messages
    // and declareId calls that follow use that name. An unknown name gives null and fills
    // compileError.
    IdRecord* search(const char* name)
    {
        EXPECT_TRUE(setScannerToken(name));
        return searchId();
    }

    // Bound while the fixture is constructed, which is before SetUp, so it has to refer to the
    // live set of identifiers for the tests to see what beginCompilation enters.
    const PredefinedIds& p = predefinedIds();
};

// Counts nodes, not edges: an empty tree is 0, a single node is 1 and a root with one child is 1 +
// max(1, 0) = 2. The height field stored in a node uses the same scale.
int treeHeight(const IdRecord* node)
{
    return node ? 1 + std::max(treeHeight(node->left), treeHeight(node->right)) : 0;
}

// Visits the left subtree, the node and then the right subtree, so the names come out sorted
// exactly when the tree keeps its search order.
void inOrder(const IdRecord* node, std::vector<std::string>& names)
{
    if (!node)
        return;
    inOrder(node->left, names);
    names.push_back(node->name);
    inOrder(node->right, names);
}

std::string headerText(bool wrap)
{
    // The temporary file has no name to clean up; it is deleted when fclose closes it.
    FILE* file = tmpfile();
    EXPECT_TRUE(writeHeader(file, wrap));
    // The length is the position at which writeHeader left the file, so it must be taken before
    // rewind sets it back to 0.
    std::string text(static_cast<size_t>(ftell(file)), '\0');
    rewind(file);
    EXPECT_EQ(fread(text.data(), 1, text.size(), file), text.size());
    fclose(file);
    return text;
}

// A stand-in for a parser: each BEGIN opens a scope, each END closes one.
bool compileNesting()
{
    // Expects the first symbol to be in ezScanner already, so each round acts on the current
    // symbol before it reads the next one. When a scope can't be opened it stops at once and
    // leaves the scopes opened so far as they are.
    for (;;) {
        // Reaching the end of the source counts as success only if no call recorded an error on
        // the way.
        if (ezScanner.sym == eofSy)
            return compileError.failed == 0;
        if (ezScanner.sym == beginSy && openScope() < 0)
            return false;
        if (ezScanner.sym == endSy)
            closeScope();
        if (!readSymbol())
            return false;
    }
}

} // namespace

// The predefined types sit at level 0 and null at level 1. A script's own names start at level 2,
// so they can reuse any of these without being duplicates.
TEST_F(EzSymbolTableTest, PredefinedNamesAndNullAreEntered)
{
    EXPECT_EQ(currentLevel(), 1);
    ASSERT_NE(p.integerId, nullptr);
    EXPECT_STREQ(p.integerId->name, "INTEGER");
    EXPECT_STREQ(p.stringId->name, "string") << "the later of STRING and string";
    EXPECT_STREQ(p.floatId->name, "float");
    EXPECT_EQ(p.longId->type->size, 64u);
    EXPECT_EQ(p.voidId->type->type, voidType);
    for (const char* name : {"INTEGER", "REAL", "STRING", "BOOLEAN", "string", "int", "uint", "long", "float",
                             "char", "wchar", "bool", "void", "double", "auto"}) {
        IdRecord* record = search(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->klass, typeKind);
        EXPECT_EQ(levelOf(record), 0) << name;
    }
    // null is stored as a record like the others, typed as a 4-byte integer. The pointer flag and
    // the address -1, which no allocated slot has, set it apart.
    IdRecord* null = search("null");
    ASSERT_EQ(null, p.nullId);
    EXPECT_EQ(levelOf(null), 1);
    EXPECT_EQ(null->isPointer, 1);
    EXPECT_EQ(null->varAddress, -1);
    EXPECT_EQ(null->type->type, integerType);
    EXPECT_EQ(null->type->size, 4u);
    EXPECT_EQ(null->type->stackFrame, 1u);
    EXPECT_EQ(null->type->refId, p.intId);
}

TEST_F(EzSymbolTableTest, InnerNamesHideOuterOnesUntilTheirScopeCloses)
{
    ASSERT_EQ(openScope(), 2);
    IdRecord* global = declare(variableKind, "X", p.integerId);
    EXPECT_EQ(global->isGlobal, 1u);
    // A global named like a predefined type hides it and collides with nothing.
    IdRecord* integer = declare(variableKind, "INTEGER", p.integerId);
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(search("INTEGER"), integer);
    ASSERT_EQ(openScope(), 3);
    IdRecord* local = declare(variableKind, "X", p.floatId);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(search("X"), local);
    EXPECT_EQ(levelOf(local), 3);
    // After this, levelOf finds local in no open level and answers -1, while the global X, hidden
    // until now, is what a search reaches again.
    closeScope();
    EXPECT_EQ(search("X"), global) << "the global is found again";
    EXPECT_EQ(levelOf(local), -1) << "its scope has closed";
    EXPECT_EQ(levelOf(global), 2);
    EXPECT_EQ(compileError.failed, 0);

    // Drops earlier output, so that the text found below can only come from the failed look-up.
    trace.clear();
    EXPECT_EQ(search("Q"), nullptr);
    EXPECT_STREQ(compileError.message, "Undeclared identifier Q line 1 (searchId failed)");
    EXPECT_EQ(compileError.code, undeclaredCode);
    EXPECT_EQ(compileError.line, 1);
    EXPECT_NE(trace.text().find("Undeclared identifier Q line 1 (searchId failed)\ncurent symbol: 28, <ident>\n"
                                "Press <RETURN> to access OUTPUT code\n"),
              std::string::npos)
        << trace.text();
}

TEST_F(EzSymbolTableTest, ANameDeclaredTwiceInOneScopeIsReported)
{
    ASSERT_EQ(openScope(), 2);
    IdRecord* klass = declare(typeKind, "C");
    ASSERT_NE(declare(variableKind, "A", p.integerId), nullptr);
    // While a class is pushed, a declared variable goes into the class's member tree and not into
    // the tree of level 2. Duplicates are looked for in one tree only, so the second A meets no
    // first one.
    ASSERT_TRUE(pushClass(klass));
    EXPECT_NE(declare(variableKind, "A", p.integerId), nullptr) << "a member may share an outer name";
    popClass();
    ASSERT_EQ(openScope(), 3);
    // declareId takes its name from the scanner token. Two calls without a new token in between
    // therefore declare B twice.
    ASSERT_TRUE(setScannerToken("B"));
    ASSERT_NE(declareId(variableKind, false), nullptr);
    trace.clear();
    EXPECT_EQ(declareId(variableKind, false), nullptr);
    EXPECT_STREQ(compileError.message, "Indentifier declared twice line 1 at B");
    EXPECT_EQ(compileError.code, declaredTwiceCode);
    EXPECT_EQ(compileError.failed, 1);
    EXPECT_EQ(trace.text(), "Indentifier declared twice line 1 at B\ncurent symbol: 28, <ident>\n"
                            "Press <RETURN> to access OUTPUT code\n");
    // The refused declaration leaves the first B in the tree, where it can still be found.
    EXPECT_EQ(search("B")->klass, variableKind);
}

TEST_F(EzSymbolTableTest, AVeryLongNameIsCutTo255CharactersInTheRecord)
{
    std::string name(300, 'N');
    ASSERT_EQ(openScope(), 2);
    ASSERT_TRUE(setScannerToken(name.c_str()));
    IdRecord* first = declareId(variableKind, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->name), name) << "the name itself stays whole";
    EXPECT_EQ(declareId(variableKind, true), nullptr);
    // The text before the name has 37 characters, so the full message has 337. compileError keeps
    // the first 255 of them, which is the prefix and 218 of the 300 N's, while the trace gets the
    // whole text.
    std::string full = "Indentifier declared twice line 1 at " + name;
    EXPECT_EQ(std::string(compileError.message), full.substr(0, 255));
    EXPECT_NE(trace.text().find(full + "\n"), std::string::npos) << "the printed text is whole";
}

TEST_F(EzSymbolTableTest, StructureMembersTakeSlotsInNameOrder)
{
    ASSERT_EQ(openScope(), 2);
    // TYPE t IS STRUCTURE FIELD b IS INTEGER, FIELD a IS REAL END STRUCTURE;
    IdRecord* type = declare(typeKind, "T");
    // The type takes slot 0, then its fields take slots in the order of their declaration: B gets
    // 1 and A gets 2. That is why K below lands on 3.
    ASSERT_TRUE(allocAddress(type));
    type->type = newTypeRecord(structureType, 0);
    for (const char* field : {"B", "A"}) {
        IdRecord* record = newFieldNamed(type, field);
        ASSERT_NE(record, nullptr);
        record->type = p.integerId->type;
        ASSERT_TRUE(allocAddress(record));
    }
    IdRecord* before = declare(variableKind, "K", p.integerId);
    EXPECT_EQ(before->varAddress, 3);
    // Declared without a slot, because copyMembers assigns the addresses of the variable and its
    // members together.
    IdRecord* variable = declare(variableKind, "V", type, false);
    variable->typeIdent = type;
    // Members are copied in name order, not in declaration order. A comes first and shares slot 4
    // with the variable itself, B gets 5, and the next free slot is 6, which the frame size and
    // the counter both show below.
    ASSERT_TRUE(copyMembers(variable, type->members));
    EXPECT_EQ(variable->varAddress, 4);
    // searchMember looks for the current scanner token among the variable's members, so the token
    // has to be set before each call.
    setScannerToken("A");
    IdRecord* a = searchMember(variable);
    setScannerToken("B");
    IdRecord* b = searchMember(variable);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->varAddress, 4) << "A has the variable's slot";
    EXPECT_EQ(b->varAddress, 5);
    EXPECT_NE(a->type, p.integerId->type) << "each type record is copied";
    EXPECT_EQ(a->type->type, integerType);
    // This compares two pointers, not two texts, so it passes only if copy and original use the
    // very same string.
    EXPECT_EQ(a->name, searchTreeNamed(type->members, "A")->name) << "names are shared";
    EXPECT_EQ(searchTreeNamed(type->members, "A")->varAddress, 2) << "the type's own fields are untouched";
    EXPECT_EQ(levelOf(a), 2);
    EXPECT_EQ(frameSize(), 6);
    EXPECT_EQ(addressCounter(), 6);
}

TEST_F(EzSymbolTableTest, ClassMembersAndTheLevelOfAField)
{
    ASSERT_EQ(openScope(), 2);
    IdRecord* klass = declare(typeKind, "C");
    klass->type = newTypeRecord(classType, 0);
    // From here until popClass, variables and procedures declared at any depth become members of
    // C. Pushing a class does not raise the scope level, so the next openScope still returns 3.
    ASSERT_TRUE(pushClass(klass));
    EXPECT_EQ(currentClass(), klass);
    IdRecord* field = declare(variableKind, "F", p.integerId);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(searchTreeNamed(klass->members, "F"), field);
    EXPECT_EQ(levelOf(field), 3) << "one more than the class while it is compiled";
    ASSERT_EQ(openScope(), 3);
    IdRecord* method = declare(procedureKind, "P");
    // Unlike the procedure, the function is entered in the tree of the open scope. It is lost to
    // levelOf when that scope closes, while members stay reachable through the class.
    IdRecord* function = declare(functionKind, "G");
    EXPECT_EQ(searchTreeNamed(klass->members, "P"), method) << "a PROCEDURE becomes a member";
    EXPECT_EQ(searchTreeNamed(klass->members, "G"), nullptr) << "a FUNCTION does not";
    EXPECT_EQ(levelOf(function), 3);
    EXPECT_EQ(search("F"), field) << "members are searched first";
    closeScope();
    popClass();
    EXPECT_EQ(currentClass(), nullptr);
    // With no class being compiled, the field reports the level of its class, 2. Opening another
    // scope below does not change that.
    EXPECT_EQ(levelOf(field), 2);
    EXPECT_EQ(levelOf(function), -1);
    ASSERT_EQ(openScope(), 3);
    EXPECT_EQ(levelOf(field), 2);
}

// Each level has a slot counter of its own. Level 2 hands out 0 and 1, levels 3 and 4 each start
// again at 0, and closing a scope resumes the outer counter where it stood. A restart at 0 would
// put P2 on top of P1.
TEST_F(EzSymbolTableTest, ALevelGetsItsSlotCounterBackWhenAScopeCloses)
{
    ASSERT_EQ(openScope(), 2);
    EXPECT_EQ(declare(variableKind, "A", p.integerId)->varAddress, 0);
    EXPECT_EQ(declare(variableKind, "B", p.integerId)->varAddress, 1);
    ASSERT_EQ(openScope(), 3);
    EXPECT_EQ(declare(variableKind, "P1", p.integerId)->varAddress, 0);
    ASSERT_EQ(openScope(), 4);
    EXPECT_EQ(declare(variableKind, "Q", p.integerId)->varAddress, 0);
    closeScope();
    EXPECT_EQ(declare(variableKind, "P2", p.integerId)->varAddress, 1) << "no overlap with P1";
    // The frame size belongs to the current level: P1 and P2 make 2 here, and after the next
    // closeScope level 2 counts A, B and TMP_2.
    EXPECT_EQ(frameSize(), 2);
    closeScope();
    EXPECT_EQ(declare(variableKind, "TMP_2", p.integerId)->varAddress, 2) << "a fresh slot after the closed scope";
    EXPECT_EQ(frameSize(), 3);
    // An array declaration moves the counter past its elements; the frame follows the largest count.
    setAddressCounter(13);
    // The slots skipped by the jump still count, so one variable at address 13 makes a frame of 13
    // + 1 = 14.
    EXPECT_EQ(declare(variableKind, "ARR", p.integerId)->varAddress, 13);
    EXPECT_EQ(frameSize(), 14);
}

TEST_F(EzSymbolTableTest, TwentyNestedScopesFailAndTheNextCompilationStartsClean)
{
    std::string source;
    for (int i = 0; i < 20; ++i)
        source += "BEGIN ";
    // Replaces the compilation begun in SetUp with a source that opens more scopes than the limit
    // allows and closes none.
    ASSERT_TRUE(beginCompilation(source, true));
    trace.clear();
    EXPECT_FALSE(compileNesting());
    // The refused openScope does not move the level, which stays at the maximum.
    EXPECT_EQ(currentLevel(), maxScopeLevel);
    EXPECT_STREQ(compileError.message, "Procedures nested too deeply");
    EXPECT_EQ(compileError.code, fatalLimitCode);
    EXPECT_EQ(compileError.failed, 1);
    EXPECT_EQ(compileError.line, 1);
    EXPECT_EQ(trace.text(), "Procedures nested too deeply\ncurent symbol: 4, <beginSy>\n"
                            "Press <RETURN> to access OUTPUT code\n");

    // Starting from level 1, this walks through levels 2, 3, 2, 3, 2 and back to 1.
    std::string nested = "BEGIN BEGIN END BEGIN END END";
    // The failed run left its scopes open and its error set. A new compilation has to drop both,
    // or the nesting below would start at the limit.
    ASSERT_TRUE(beginCompilation(nested, true));
    EXPECT_EQ(compileError.failed, 0);
    EXPECT_EQ(compileError.line, -1);
    EXPECT_EQ(currentLevel(), 1);
    EXPECT_EQ(searchTreeNamed(*levelTree(2).root, "X"), nullptr);
    EXPECT_TRUE(compileNesting());
    EXPECT_EQ(currentLevel(), 1);
    EXPECT_NE(search("INTEGER"), nullptr);

    // The class stack has its own limit, apart from the scope limit. Pushing the same record again
    // and again is accepted, so one identifier is enough to fill it.
    for (int i = 0; i < maxClassLevel; ++i)
        ASSERT_TRUE(pushClass(p.integerId));
    EXPECT_FALSE(pushClass(p.integerId));
    EXPECT_STREQ(compileError.message, "Class nested too deeply");
    initSymbolTable();
    EXPECT_EQ(currentClass(), nullptr);
}

TEST_F(EzSymbolTableTest, WriteHeaderOfAScriptGroupsNamesByKind)
{
    // SCRIPT s: DECLARE x INTEGER; FUNCTION f REAL: ... PROCEDURE p: ...
    ASSERT_EQ(openScope(), 2);
    // Declared in the reverse of the expected order, which shows that the groups come as
    // variables, functions, procedures, whatever the order of declaration. INTEGER is written as
    // int and REAL as float.
    declare(procedureKind, "P");
    declare(functionKind, "F", search("REAL"));
    declare(variableKind, "X", p.integerId);
    EXPECT_EQ(headerText(true), "extern \"C\"\n{\n"
                                "\n//\n// vars\n//\n\nextern int X;\n"
                                "\n//\n// funcs\n//\n\nfloat F();\n"
                                "\n//\n// procs\n//\n\nvoid P();\n"
                                "}\n");
    // A script without routines: variables in name order, and every group comment.
    ASSERT_EQ(openScope(), 3);
    // Only the current level is written: X, F and P from level 2 do not appear again. S is
    // declared before B but printed after it.
    declare(variableKind, "S", search("STRING"));
    declare(variableKind, "B", search("BOOLEAN"));
    declare(variableKind, "U");
    EXPECT_EQ(headerText(true), "extern \"C\"\n{\n"
                                "\n//\n// vars\n//\n\nextern bool B;\nextern char* S;\nvoid U();\n"
                                "\n//\n// funcs\n//\n\n"
                                "\n//\n// procs\n//\n\n"
                                "}\n");
}

TEST_F(EzSymbolTableTest, DumpHandsEveryLevelToTheCallbackFromTheCurrentOneDown)
{
    // The callback fills both vectors together, so an entry in levels belongs to the root at the
    // same index.
    struct Seen {
        std::vector<int> levels;
        std::vector<const IdRecord*> roots;
    } seen;
    ASSERT_EQ(openScope(), 2);
    IdRecord* x = declare(variableKind, "X", p.integerId);
    // The lambda captures nothing and reaches the test's variables only through the data pointer
    // passed along with it.
    setDumpCallback(
        [](IdRecord* root, int level, void* data) {
            static_cast<Seen*>(data)->levels.push_back(level);
            static_cast<Seen*>(data)->roots.push_back(root);
        },
        &seen);
    dumpSymbolTable();
    EXPECT_EQ(seen.levels, (std::vector<int>{2, 1, 0}));
    // A level with a single name has that name as its root: X at level 2 and null at level 1.
    EXPECT_EQ(seen.roots[0], x);
    EXPECT_EQ(seen.roots[1], p.nullId);
    EXPECT_NE(seen.roots[2], nullptr);
    // Clearing the callback also drops the pointer to the local seen, which must not be used once
    // this test returns.
    initSymbolTable();
    seen.levels.clear();
    dumpSymbolTable();
    EXPECT_TRUE(seen.levels.empty()) << "a new compilation clears the callback";
}

TEST_F(EzSymbolTableTest, AssignmentTypesCompareByTypeCode)
{
    TypeRecord* integer = typeRecordOf(p.integerId);
    // This look-up leaves REAL as the current token, which is the name that each mismatch message
    // below reports as its place.
    TypeRecord* real = typeRecordOf(search("REAL"));
    EXPECT_EQ(integer->stackFrame, 1u);
    EXPECT_EQ(integer->refId, p.integerId);
    EXPECT_EQ(typeRecordOf(p.nullId)->type, integerType);
    // INTEGER and int are different identifiers with the same type code, and the code is what
    // decides.
    EXPECT_TRUE(checkAssignTypes(integer, typeRecordOf(p.intId)));
    trace.clear();
    EXPECT_FALSE(checkAssignTypes(integer, real));
    EXPECT_STREQ(compileError.message, "Type mismatch on assignment at line 1 near REAL\nExpecting REAL but found INTEGER");
    EXPECT_EQ(compileError.code, 6);
    // Position 0 means that the type codes and sizes of both sides are printed ahead of the
    // message. This holds only because the trace was cleared just before the call.
    EXPECT_EQ(trace.text().find("\n\n lhs type= 0\t lhs size= 4\n\n\nrhs type= 2\t rhs size= 8\nType mismatch"), 0u);
    EXPECT_FALSE(checkAssignTypes(nullptr, real));
    EXPECT_STREQ(compileError.message, "Type mismatch on assignment, invalid lhs type near line 1 at symbol REAL");
    EXPECT_FALSE(checkAssignTypes(real, nullptr));
    EXPECT_STREQ(compileError.message, "Type mismatch on assignment, invalid rhs type near line 1 at symbol REAL");
    EXPECT_STREQ(typeName(arrayType), "ARRAY");
    EXPECT_STREQ(typeName(classType), "UNDEFINED");
}

TEST_F(EzSymbolTableTest, InitialValuesPrintByTheRecordsType)
{
    float half = 0.5f;
    uint32_t halfBits;
    // Copies the bit pattern of the float, which a cast would turn into the number 0.
    memcpy(&halfBits, &half, sizeof halfBits);
    struct Case {
        IdRecord* type;
        uint64_t raw;
        const char* text;
    };
    // The same 64 raw bits are read according to the type. An INTEGER takes the low 32 bits as
    // signed, so 0xffffffff is -1. A double is read as a float from the low 32 bits, so the 0xabcd
    // above them is ignored. A bool ignores bit 16, a wchar prints its number, and string and long
    // give no text.
    const std::vector<Case> cases = {
        {p.integerId, 0xffffffffull, "-1"},
        {p.floatId, halfBits, "0.500000"},
        {p.doubleId, 0xabcd00000000ull | halfBits, "0.500000"},
        {p.charId, 'q', "q"},
        {p.boolId, 0x10000, "false"},
        {p.boolId, 1, "true"},
        {p.wcharId, 65, "65"},
        {p.stringId, 1, ""},
        {p.longId, 5, ""},
    };
    ASSERT_EQ(openScope(), 2);
    for (const Case& c : cases) {
        // The index comes from the element's address, so c must stay a reference into cases. The
        // names V0 to V8 differ, since a repeated one would be refused as a duplicate.
        std::string name = "V" + std::to_string(&c - cases.data());
        IdRecord* record = declare(variableKind, name.c_str(), c.type);
        InitialValue value = initialValueText(record, c.raw);
        EXPECT_EQ(value.text, c.text) << c.type->name;
        EXPECT_EQ(value.record, record);
        initialValues().push_back(value);
    }
    // The stored values point at records of the old compilation, so the list has to be emptied
    // together with the table.
    initSymbolTable();
    EXPECT_TRUE(initialValues().empty());
}

// Sorted declarations are the worst case of a plain search tree (one long chain); the work of
// every declaration and look-up is the depth it walks, so the tree's height is what must scale.
TEST_F(EzSymbolTableTest, NamesDeclaredInSortedOrderKeepTheTreeBalanced)
{
    auto declareSorted = [&](int count) {
        // Each run starts with an empty table, so the smaller set does not add to the height of
        // the larger one.
        initSymbolTable();
        EXPECT_EQ(openScope(), 2);
        char name[16];
        for (int i = 0; i < count; ++i) {
            // The zero padding makes text order equal to number order; without it N10 would sort
            // before N9 and the input would not be sorted.
            snprintf(name, sizeof name, "N%07d", i);
            EXPECT_NE(declareIdNamed(variableKind, name, true), nullptr);
        }
        for (int i = 0; i < count; ++i) {
            snprintf(name, sizeof name, "N%07d", i);
            if (!searchTreeNamed(*levelTree(2).root, name))
                ADD_FAILURE() << name;
        }
        return treeHeight(*levelTree(2).root);
    };
    // The larger run must come last, because the checks after it read the tree that the last call
    // left in level 2.
    int small = declareSorted(25000);
    int large = declareSorted(100000);
    // A height-balanced tree stays below about 1.44 times log2 of its size. For 100000 names log2
    // is 16.6, so the limit works out as 24 + 2 = 26.
    EXPECT_LE(large, static_cast<int>(1.45 * std::log2(100000.0)) + 2);
    EXPECT_LE(large - small, 3) << "4x the names may add about two levels";
    EXPECT_EQ((*levelTree(2).root)->height, large);
    std::vector<std::string> names;
    inOrder(*levelTree(2).root, names);
    ASSERT_EQ(names.size(), 100000u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}
