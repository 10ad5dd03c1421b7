/*
 * Compiles a script, builds a machine from the resulting assembly and keeps a readable mirror of
 * the script's global variables. During a compile the compiler calls back with its symbol records,
 * which are dumped to a JSON file and gathered into symbolTree and stateVars. Initialising
 * registers the session's hook instructions before it assembles, because they run inside the
 * machine's code just ahead of the instruction they watch. The store hook only parks values in
 * pendingStores; flushStores turns them into text later, so it has to run before either tree is
 * read. The order of calls is compile (or an existing assembly), initialize, then start.
 */
#include "EzSession.h"

#include <cstdlib>
#include <cstring>

#include "EzCompiler.h"
#include "EzSymbolTable.h"
#include "EzStateFiles.h"
#include "File.h"
#include "Log.h"
#include "NumberLocale.h"

namespace Vantorel {

namespace {

// Stores beyond this address are not mirrored into the state variables: one element per
// address up to it is kept in memory.
constexpr int32_t maxStateAddress = 65535;

Str withExtension(const Str& path, const char* extension) {
    Str result(path);
    result.setExtension(Str(extension));
    return result;
}

// The last dot decides: "level.d" and "level.D" match, while "level.dd" does not, because the
// character after the d has to end the text. The tests run left to right, so dot[2] is read only
// once dot[1] is known to be a letter.
bool isDSource(const Str& path) {
    const char* text = orEmpty(path);
    const char* dot = std::strrchr(text, '.');
    return dot && (dot[1] == 'd' || dot[1] == 'D') && dot[2] == '\0';
}

// The GameVar type of a value of an EzValue kind (0 float, 1 str, 2 int, anything else undef).
int typeOfKind(EzValue::Kind kind) {
    switch (kind) {
    case EzValue::Real:
        return GameVar::TypeFloat;
    case EzValue::String:
        return GameVar::TypeStr;
    case EzValue::Int:
        return GameVar::TypeInt;
    default:
        return GameVar::TypeUndef;
    }
}

int variableTypeOf(const IdRecord* record) {
    // The klass is tested before the type name, so a function whose typeIdent is INTEGER still
    // comes out as TypeFunction.
    if (record->klass == procedureKind || record->klass == functionKind)
        return GameVar::TypeFunction;
    if (!record->typeIdent || !record->typeIdent->name)
        return GameVar::TypeUndef;
    const char* name = record->typeIdent->name;
    // Names are compared exactly, in upper-case and lower-case spellings that are listed one by
    // one. "Integer" matches neither and falls through to the logged undefined case.
    if (!std::strcmp(name, "INTEGER") || !std::strcmp(name, "int"))
        return GameVar::TypeInt;
    if (!std::strcmp(name, "REAL") || !std::strcmp(name, "float"))
        return GameVar::TypeFloat;
    if (!std::strcmp(name, "double"))
        return GameVar::TypeDouble;
    if (!std::strcmp(name, "BOOLEAN") || !std::strcmp(name, "bool"))
        return GameVar::TypeBool;
    if (!std::strcmp(name, "STRING"))
        return GameVar::TypeStr;
    // "void" also yields TypeUndef, but without a log line, since it is a known name and not a
    // missing mapping.
    if (std::strcmp(name, "void"))
        Log::infof("Undefined type '%s' for var '%s' in script\n", name, orEmpty(record->name));
    return GameVar::TypeUndef;
}

DicVar valueNode(const char* name, const Str& value, int type) {
    DicVar node;
    node.setName(Str(name));
    node.setValueAndType(value, type);
    return node;
}

Str numberText(long long value) {
    Str text;
    text.format("%lld", value);
    return text;
}

} // namespace

// Reports the value the following output instruction consumes, in the very text it prints.
class EzSession::EzOutputHook : public EzCODE {
public:
    EzOutputHook(EzSession& owner, int opcode) : session(owner), kind(opcode) {}
    void execute(VM& vm) override {
        // The value is only looked at, never popped: the real output instruction that follows
        // still has to find it on the stack. Without a callback nothing is formatted at all.
        if (!session.output || vm.stack.empty())
            return;
        std::string text;
        if (!ezOutputText(kind, vm.stack.back(), text))
            return;
        vm.noteWork(text.size());
        Str piece;
        piece.assign(text.data(), static_cast<int>(text.size()));
        session.output(piece, session.outputData);
    }
    int opcodeKind() const override { return kind; }
    // Marks the hook as an addition of the session, which keeps it out of the opcode listing and
    // of the label positions written to the state files.
    bool isSessionOpcode() const override { return true; }

private:
    EzSession& session;
    int kind;
};

// Mirrors a store into a global into the state variables and the symbols.
class EzSession::EzPOPADR : public EzCODE {
public:
    explicit EzPOPADR(EzSession& owner) : session(owner) {}
    void execute(VM& vm) override { session.recordStore(vm, vm.instructionCounter); }
    // The same number as the store instruction being watched. Code that looks for a real store
    // must therefore test isSessionOpcode as well, as recordStore does.
    int opcodeKind() const override { return 10; }
    bool isSessionOpcode() const override { return true; }

private:
    EzSession& session;
};

EzSession::EzSession(const Str& scriptPath) : script(scriptPath) {
    symbolTree.setKind(DicVar::KindArray);
    stateVars.setKind(DicVar::KindArray);
}

EzSession::~EzSession() {
    reset(false);
}

void EzSession::addCallback(EzCODE* instruction) {
    // The pointer is kept without ownership and survives reset, so the same instruction is
    // registered again with each machine that initialize builds. One added after initialize takes
    // effect only at the next one.
    if (instruction)
        hostInstructions.push_back(instruction);
}

void EzSession::setOutputCallback(OutputCallback callback, void* data) {
    output = callback;
    outputData = data;
}

void EzSession::reset(bool keepCompiled) {
    if (symbolFile) {
        std::fclose(symbolFile);
        symbolFile = nullptr;
    }
    // The machine goes before sessionInstructions because it was given raw pointers to those
    // objects.
    machine.reset();
    sessionInstructions.clear();
    mainEntry = startEntry = updateEntry = nullptr;
    initialisersStored = false;
    // Parked values are written out before they are dropped: when the compiled data is kept, the
    // trees outlive the machine and should show its last stores. This also needs symbolIndex,
    // which is therefore cleared further down.
    flushStores();
    pendingStores.clear();
    // The cached targets are indexed by code position and mean nothing for the next machine's
    // code.
    storeTargets.clear();
    stateTextValue.clear();
    error.clear();
    if (keepCompiled)
        return;
    compiledHere = false;
    variableList.clear();
    variableNames.clear();
    symbolTree = DicVar();
    symbolTree.setKind(DicVar::KindArray);
    symbolIndex.clear();
    stateVars = DicVar();
    stateVars.setKind(DicVar::KindArray);
    program.clear();
    initialisers.clear();
}

bool EzSession::compile() {
    return compileFiles(withExtension(script, "ezo"), withExtension(script, "ll"), withExtension(script, "h"));
}

bool EzSession::compileFiles(const Str& objectPath, const Str& llvmPath, const Str& headerPath) {
    if (script.isEmpty())
        return false;
    // A compile discards the current machine and its labels too, so initialize has to follow
    // before the script can be started again.
    reset(false);
    const Str symbolPath = withExtension(script, "json");
    // The file must be open before the compiler runs: symbolTableCallback returns at once without
    // it, and then neither the dump nor the trees would be filled.
    symbolFile = File::create(symbolPath);
    if (!symbolFile) {
        error.format("Unable to create symtab file %s\n", orEmpty(symbolPath));
        Log::error(error);
        return false;
    }
    diagnostic = CompileError();
    // The callback fires inside this call with the session as its data, so symbolTree and
    // stateVars are already complete when it returns.
    const bool parsed =
        compileEzScript(script, objectPath, llvmPath, headerPath, &EzSession::symbolTableCallback, this, diagnostic);
    std::fclose(symbolFile);
    symbolFile = nullptr;
    if (!parsed) {
        const std::string lexer = "Unable to initialize the Ez lexer for ";
        // Only the beginning of the message is compared, so whatever follows the prefix does not
        // matter. This case gets its own error text and log entry; other failures get the general
        // text, with the details left in the diagnostic.
        if (std::strncmp(diagnostic.message, lexer.c_str(), lexer.size()) == 0) {
            error.format("Unable to initialize the Ez lexer for %s\n", orEmpty(script));
            Log::error(error);
        } else {
            error.format("Compilation failed for %s\n", orEmpty(script));
        }
        return false;
    }
    if (isDSource(script))
        initialisers = globalInitialisers();
    writeStateVars(withExtension(script, "stateVars.json"));
    saveEzSymbolsFile(withExtension(script, "symbols.json"), symbolTree);
    compiledHere = true;
    return true;
}

bool EzSession::initialize(bool compileFirst, bool force) {
    // A compile of this session is kept when the existing assembly is loaded without one.
    reset(!compileFirst && !force && compiledHere);
    if (script.isEmpty()) {
        error = "EzSession cannot initialize without a script file.\n";
        return false;
    }
    const Str objectPath = withExtension(script, "ezo");
    if (compileFirst || force) {
        // The script is opened merely to learn whether it can be read, and closed at once. With
        // force the probe is skipped and a missing script shows up as a failed compile instead.
        FILE* probe = force ? nullptr : File::openRead(script);
        if (probe)
            std::fclose(probe);
        if (!force && !probe) {
            error.format("file '%s' does not exist\n", orEmpty(script));
            return false;
        }
        if (!compile())
            return false;
    }
    machine = std::make_unique<EzVM>();
    machine->setOutputCapture(false);
    machine->setOutputEcho(true);
    // One hook is made for each output opcode, because the hook needs the number to format the
    // value the way that instruction prints it. The vector may grow while pointers are handed out:
    // it holds unique_ptrs, so the instructions themselves do not move.
    for (const auto& [name, opcode] : {std::pair{"OUTS", 59}, {"OUTI", 56}, {"OUTR", 57}, {"OUTB", 58}}) {
        sessionInstructions.push_back(std::make_unique<EzOutputHook>(*this, opcode));
        machine->registerCallback(Str(name), sessionInstructions.back().get());
    }
    sessionInstructions.push_back(std::make_unique<EzPOPADR>(*this));
    machine->registerCallback(Str("POPA"), sessionInstructions.back().get());
    for (EzCODE* instruction : hostInstructions) {
        // The routine name exists only on EzJMP, so an instruction of another class is registered
        // under an empty name.
        const auto* call = dynamic_cast<const EzJMP*>(instruction);
        machine->registerCallback(call ? call->routineName : Str(), instruction);
    }
    if (!machine->assemble(objectPath)) {
        // The message is copied before the machine that holds it is destroyed.
        error = machine->errorText();
        machine.reset();
        sessionInstructions.clear();
        return false;
    }
    machine->symbols.copyFrom(symbolTree);
    const DicVar header = nameHeader();
    // The state text is made only when the file could be saved. A failed save does not fail
    // initialize; it leaves stateText empty, as reset set it.
    if (machine->saveState(withExtension(script, "opcode.json"), &symbolTree, &header, &stateVars)) {
        stateTextValue.clear();
        machine->writeStateText(stateTextValue, &symbolTree, &header, &stateVars);
    }
    // Absent labels do not make initialize fail. The matching entry stays null, and start refuses
    // a null label, so the host can find out which entry points a script has.
    mainEntry = machine->findLabel(Str("MAIN"));
    startEntry = machine->findLabel(Str("START"));
    if (!startEntry)
        startEntry = machine->findLabel(Str("Start"));
    updateEntry = machine->findLabel(Str("UPDATE"));
    if (!updateEntry)
        updateEntry = machine->findLabel(Str("Update"));
    return true;
}

DicVar EzSession::nameHeader() const {
    DicVar header;
    header.setKind(DicVar::KindObject);
    // The name is the one collected from a program record during a compile. It is empty when an
    // existing assembly is loaded without such a compile.
    header.getChildren().appendEmpty() = valueNode("name", program, GameVar::TypeStr);
    return header;
}

bool EzSession::start(const EzLabel* label) {
    if (!machine || !label)
        return false;
    error.clear();
    if (!machine->start(label, userData))
        return false;
    // Constants are written only after the machine accepted the start, so a refused start leaves
    // them pending for the next attempt.
    storeInitialisers();
    return true;
}

// The machine has no initialised data: a .d source's module-level constants go into their
// cells before the program first runs.
void EzSession::storeInitialisers() {
    // The flag is cleared only by reset, so a second start on the same machine does not write the
    // constants again.
    if (initialisersStored || !machine)
        return;
    initialisersStored = true;
    VM& state = machine->machine();
    for (const EzGlobalInitialiser& initialiser : initialisers) {
        if (initialiser.scope < 0 || initialiser.scope >= VM::scopeCount || initialiser.slot < 0)
            continue;
        // The sum is made in 64 bits so that it cannot wrap before the range test below. A scope
        // base of 100 and slot 5 give cell 105; anything outside 0 to maxCells - 1 is skipped.
        const int64_t address = int64_t(state.scopeBases[initialiser.scope]) + initialiser.slot;
        if (address < 0 || address >= VM::maxCells)
            continue;
        EzValue& cell = state.cellForWrite(static_cast<int32_t>(address));
        // Both real and double constants end up as a float in the cell; the remaining types are
        // read as decimal integers.
        if (initialiser.type == realType || initialiser.type == doubleType)
            cell.setReal(static_cast<float>(Vantorel::parseNumber(initialiser.text.c_str())));
        else
            cell.setInt(static_cast<int32_t>(std::strtol(initialiser.text.c_str(), nullptr, 10)));
    }
}

void EzSession::halt() {
    if (machine)
        machine->halt();
}

bool EzSession::finish() {
    if (!machine)
        return false;
    if (machine->finish())
        return true;
    error = machine->errorText();
    return false;
}

bool EzSession::saveState(const Str& path, const DicVar* header) {
    if (!machine || path.isEmpty())
        return false;
    // Declared outside the if because header points to it until the end of the method.
    DicVar named;
    if (!header) {
        named = nameHeader();
        header = &named;
    }
    // The trees are passed to the machine directly and not through the accessors that flush, so
    // parked stores have to be written out here.
    flushStores();
    if (!machine->saveState(path, &symbolTree, header, &stateVars))
        return false;
    stateTextValue.clear();
    machine->writeStateText(stateTextValue, &symbolTree, header, &stateVars);
    return true;
}

void EzSession::recordStore(const VM& state, int32_t position) {
    // The hook runs before the store itself, so the value about to be stored is still on top of
    // the stack.
    if (!machine || state.stack.empty() || position < 0)
        return;
    const size_t at = static_cast<size_t>(position);
    // The cache is sized on the first store, when the code length is known, with -2 meaning not
    // yet examined.
    if (at >= storeTargets.size())
        storeTargets.resize(machine->code().size(), -2);
    if (at >= storeTargets.size())
        return;
    int32_t target = storeTargets[at];
    if (target == -2) {
        const std::vector<EzCODE*>& code = machine->code();
        // The instruction right behind the hook is decoded once per position and the answer
        // cached, which spares later passes the dynamic_cast. It has to be a regular opcode 10,
        // not another hook carrying the same number.
        const EzPOPA* store = at + 1 < code.size() && code[at + 1]->opcodeKind() == 10 && !code[at + 1]->isSessionOpcode()
                                  ? dynamic_cast<const EzPOPA*>(code[at + 1])
                                  : nullptr;
        target = store && store->scopeIndex <= 2 && store->offset >= 0 && store->offset <= maxStateAddress
                     ? store->offset
                     : -1;
        storeTargets[at] = target;
    }
    if (target < 0)
        return;
    // Grown only as far as the highest address stored so far; the limit on target keeps it at
    // 65536 elements or fewer.
    if (static_cast<size_t>(target) >= pendingStores.size())
        pendingStores.resize(static_cast<size_t>(target) + 1);
    // A later store replaces an earlier one. A loop that writes address 12 a thousand times before
    // a flush leaves one value there and costs one conversion to text.
    pendingStores[static_cast<size_t>(target)] = state.stack.back();
    storesPending = true;
}

void EzSession::flushStores() const {
    if (!storesPending)
        return;
    storesPending = false;
    for (size_t offset = 0; offset < pendingStores.size(); ++offset) {
        EzValue& value = pendingStores[offset];
        // A null entry means that nothing is waiting for this address, so its state variable keeps
        // the text it has.
        if (value.isNull())
            continue;
        // Text and kind are taken before clear, which empties the slot for the next round.
        const Str text = value.toString();
        const int type = typeOfKind(value.kind());
        value.clear();
        DicVar* element = stateVars.getElement(static_cast<int>(offset));
        element->setValue(text);
        element->setType(type);
        // The state variable's name leads to its symbol. The stored index stays valid because
        // symbols are only appended between resets, and reset clears both containers together.
        const auto found =
            symbolIndex.find(std::string(orEmpty(element->getName()), size_t(element->getName().length())));
        if (found == symbolIndex.end())
            continue;
        // The text replaces the symbol's member called "value", which held the compiler's number
        // until the first store. The value of the symbol node itself is left alone.
        for (DicVar& member : symbolTree.getChildren().at(found->second).getChildren()) {
            if (member.getName() == "value") {
                member.setValue(text);
                member.setType(type);
                break;
            }
        }
    }
}

void EzSession::symbolTableCallback(IdRecord* root, int level, void* data) {
    auto* session = static_cast<EzSession*>(data);
    if (!session || !root || level > 2 || !session->symbolFile)
        return;
    std::fputs("[\n", session->symbolFile);
    session->dumpIdentifiers(root, level);
    std::fputs("]\n", session->symbolFile);
}

void EzSession::dumpIdentifiers(IdRecord* record, int level) {
    if (!record)
        return;
    // Left subtree, record, right subtree: the dump and the collected lists follow the order of
    // the tree. A record named "null" is left out, but its subtrees are still visited.
    dumpIdentifiers(record->left, level);
    FILE* out = symbolFile;
    const char* name = record->name ? record->name : "";
    if (!std::strcmp(name, "null")) {
        Log::warningf("found 'null' var in script %s, skipping...\n", orEmpty(script));
    } else {
        if (record->type)
            std::fprintf(out,
                         "   {\"name\":\"%s\", \"type\":%d, \"size\":%d, \"klass\":%d, \"value\":%ld, "
                         "\"varAddress\":%d, \"numParams\":%u",
                         name, int(record->type->type), int(record->type->size), int(record->klass),
                         long(record->value), record->varAddress, record->numParams);
        else
            std::fprintf(out, "   {\"name\":\"%s\", \"klass\":%d", name, int(record->klass));
        if (record->typeIdent)
            std::fprintf(out, ", \"baseClass\":\"%s\"", record->typeIdent->name ? record->typeIdent->name : "");
        if (record->classIdent)
            std::fprintf(out, ", \"classIdent\":\"%s\"", record->classIdent->name ? record->classIdent->name : "");
        if (record->members || record->params || record->numParams) {
            std::fputs(",\n", out);
            dumpMembers(out, record->members);
            // Parameters come in two forms. With a count of zero the list is walked to its end and
            // written with names; otherwise the count drives the loop below and the entries are
            // numbered.
            if (record->numParams == 0 && record->params) {
                std::fputs("\t\t  \"Parameters\":[\n", out);
                for (const TypeRecord* param = record->params; param; param = param->next)
                    std::fprintf(out, "\t\t\t  {\"Param_name\":\"%s\", \"etype\":%d}%s", param->name ? param->name : "",
                                 int(param->type), param->next ? ",\n" : "\n");
                std::fputs("\t\t  ]\n", out);
            }
            const TypeRecord* param = record->params;
            for (uint32_t k = 0; k < record->numParams; ++k) {
                // The list may be shorter than the count. With numParams 3 and two records,
                // entries 0 and 1 carry size and type, and entry 2 only its number.
                if (param) {
                    std::fprintf(out, "\t\t  {\"Param_Pm\":%u, \"size\":%li, \"type\":%d}\n", k, long(param->size),
                                 int(param->type));
                    param = param->next;
                } else {
                    std::fprintf(out, "\t\t  {\"Param_Pm\":%u}\n", k);
                }
            }
            std::fputs("   },\n", out);
        } else {
            std::fputs("}\n", out);
        }
        // Records of level 0 are written to the file but do not become variables or symbols.
        if (level == 1 || level == 2)
            collectVariable(record);
    }
    dumpIdentifiers(record->right, level);
}

void EzSession::dumpMembers(FILE* out, const IdRecord* member) {
    if (!member)
        return;
    dumpMembers(out, member->left);
    std::fprintf(out,
                 "      {\"Field_name\":\"%s\", \"type\":%d, \"size\":%d, \"klass\":%d, \"value\":%ld, "
                 "\"varAddress\":%d, \"numParams\":%u}\n",
                 member->name ? member->name : "", member->type ? int(member->type->type) : -1,
                 member->type ? int(member->type->size) : -1, int(member->klass), long(member->value),
                 member->varAddress, member->numParams);
    dumpMembers(out, member->right);
}

void EzSession::collectVariable(IdRecord* record) {
    const std::string name = record->name ? record->name : "";
    // The first record with a name wins, across both levels. A duplicate is dropped before
    // anything is appended, so variableList and symbolTree stay parallel: the same index means the
    // same name in both.
    if (!variableNames.insert(name).second)
        return;
    GameVar variable;
    variable.setName(Str(name.c_str()));
    variable.setType(variableTypeOf(record));
    // The loop does not stop at a match, so the last initial value recorded for the name is the
    // one kept.
    for (const InitialValue& initial : initialValues())
        if (initial.record && initial.record->name && name == initial.record->name)
            variable.setValue(Str(initial.text.c_str()));
    if (record->klass == programKind)
        program = variable.getName();
    variableList.push_back(variable);

    DicVar symbol;
    symbol.setName(variable.getName());
    symbol.setValueAndType(variable.getValue(), variable.getType());
    symbol.setKind(DicVar::KindObject);
    List<DicVar>& members = symbol.getChildren();
    if (record->type) {
        members.appendEmpty() = valueNode("type", numberText(record->type->type), GameVar::TypeInt);
        members.appendEmpty() = valueNode("size", numberText(record->type->size), GameVar::TypeLong);
    }
    members.appendEmpty() = valueNode("klass", numberText(record->klass), GameVar::TypeInt);
    members.appendEmpty() = valueNode("value", numberText(record->value), GameVar::TypeLong);
    members.appendEmpty() = valueNode("varAddress", numberText(record->varAddress), GameVar::TypeLong);
    members.appendEmpty() = valueNode("numParams", numberText(record->numParams), GameVar::TypeInt);
    if (record->typeIdent)
        members.appendEmpty() =
            valueNode("baseClass", Str(record->typeIdent->name ? record->typeIdent->name : ""), GameVar::TypeStr);
    if (record->classIdent)
        members.appendEmpty() =
            valueNode("classIdent", Str(record->classIdent->name ? record->classIdent->name : ""), GameVar::TypeStr);
    if (record->params && record->numParams == 0) {
        DicVar& parameters = members.appendEmpty();
        parameters.setName(Str("Parameters"));
        parameters.setKind(DicVar::KindArray);
        for (const TypeRecord* param = record->params; param; param = param->next) {
            DicVar& entry = parameters.getChildren().appendEmpty();
            entry.setKind(DicVar::KindObject);
            entry.getChildren().appendEmpty() =
                valueNode("name", Str(param->name ? param->name : ""), GameVar::TypeStr);
            entry.getChildren().appendEmpty() = valueNode("etype", numberText(param->type), GameVar::TypeInt);
        }
    }
    // The count is taken before the append and is therefore the index of the new child: with four
    // symbols present, this one gets index 4.
    symbolIndex.emplace(name, symbolTree.getChildCount());
    symbolTree.getChildren().appendEmpty() = std::move(symbol);

    // Only variables get a state element, and their address is its index. The element carries the
    // variable's name, which flushStores needs to find the symbol again.
    if (record->klass == variableKind && record->varAddress >= 0 && record->varAddress <= maxStateAddress) {
        DicVar* element = stateVars.getElement(record->varAddress);
        *element = valueNode(orEmpty(variable.getName()), variable.getValue(), variable.getType());
    }
}

bool EzSession::writeStateVars(const Str& path) const {
    flushStores();
    std::string out = "{\n";
    // Counts down the remaining elements so that the last one gets no comma. With no state
    // variables the result is just an opening and a closing brace.
    int left = stateVars.getChildCount();
    for (const DicVar& element : stateVars.getChildren()) {
        const Str name = element.getName().trimmed();
        out += "\t\"";
        appendEzJsonEscaped(out, name);
        out += "\": \"";
        appendEzJsonEscaped(out, element.getValue());
        out += --left > 0 ? "\",\n" : "\"\n";
    }
    out += "}\n";
    return writeEzStateFile(path, out);
}

} // namespace Vantorel
