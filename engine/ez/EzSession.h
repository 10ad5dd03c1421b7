#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CompileError.h"
#include "DicVar.h"
#include "EzInstructionSet.h"
#include "EzParser.h"
#include "EzVM.h"
#include "GameVar.h"
#include "Str.h"

namespace Vantorel {

struct IdRecord;

// The facade through which a host runs one Ez script: compiles it, collects its symbols and
// global state while the compiler runs, assembles it into an EzVM with the session's output and
// store instructions and the host's own spliced in, and starts, steps, halts and finishes runs.
// One thread; one compilation at a time in the process.
class EzSession {
public:
    // Receives the text of every output instruction at the moment it runs.
    using OutputCallback = void (*)(const Str& text, void* data);

    explicit EzSession(const Str& scriptPath);
    EzSession(const EzSession&) = delete;
    EzSession& operator=(const EzSession&) = delete;
    // Host instructions are not deleted: their creator deletes them after the session.
    ~EzSession();

    // A host instruction, EzJMP-derived (its routine name is its callback name); before initialize.
    void addCallback(EzCODE* instruction);
    // Compiles into the script path with the extensions "ezo", "ll" and "h".
    bool compile();
    bool compileFiles(const Str& objectPath, const Str& llvmPath, const Str& headerPath);
    // Builds the machine. With neither flag the existing ".ezo" is assembled; after a compile of
    // this same session its symbols, state variables and program name are kept.
    bool initialize(bool compile, bool force);

    void setOutputCallback(OutputCallback callback, void* data);
    void setUserData(void* data) { userData = data; }
    EzVM* vm() { return machine.get(); }
    const EzVM* vm() const { return machine.get(); }

    bool start(const EzLabel* label);
    EzCODE* step() { return machine ? machine->step() : nullptr; }
    // Up to maxSteps instructions as that many step calls would run them; how many ran.
    int64_t run(int64_t maxSteps) { return machine ? machine->run(maxSteps) : 0; }
    void halt();
    bool finish();

    // Writes a machine state file with the session's symbols and state variables; a null header
    // becomes one with "name" holding the program name.
    bool saveState(const Str& path, const DicVar* header);
    bool writeStateVars(const Str& path) const;

    const Str& stateText() const { return stateTextValue; }
    const Str& errorText() const { return error; }
    // The compiler's diagnostic of the last failed compile of this session (message and 1-based
    // line); empty, line -1, after a successful one.
    const CompileError& compileDiagnostic() const { return diagnostic; }
    const Str& programName() const { return program; }
    const Str& scriptPath() const { return script; }
    const DicVar& symbols() const {
        flushStores();
        return symbolTree;
    }
    const DicVar& stateVariables() const {
        flushStores();
        return stateVars;
    }
    const std::vector<GameVar>& variables() const { return variableList; }
    const EzLabel* mainLabel() const { return mainEntry; }
    const EzLabel* startLabel() const { return startEntry; }
    const EzLabel* updateLabel() const { return updateEntry; }

    // The compiler's symbol dump: writes the symbol file and collects the trees.
    static void symbolTableCallback(IdRecord* root, int level, void* data);

private:
    class EzOutputHook;
    class EzPOPADR;

    void reset(bool keepCompiled);
    void dumpIdentifiers(IdRecord* record, int level);
    static void dumpMembers(FILE* out, const IdRecord* member);
    void collectVariable(IdRecord* record);
    void recordStore(const VM& state, int32_t position);
    // Writes the values stored since the last flush into the state variables and symbols.
    void flushStores() const;
    void storeInitialisers();
    DicVar nameHeader() const;

    Str script;
    std::unique_ptr<EzVM> machine;
    const EzLabel* mainEntry = nullptr;
    const EzLabel* startEntry = nullptr;
    const EzLabel* updateEntry = nullptr;
    std::vector<EzCODE*> hostInstructions;
    std::vector<std::unique_ptr<EzCODE>> sessionInstructions;
    std::vector<GameVar> variableList;
    std::unordered_set<std::string> variableNames;
    mutable DicVar symbolTree;
    // Child index of each symbol by name, for the store hook.
    std::unordered_map<std::string, int> symbolIndex;
    mutable DicVar stateVars;
    // The last value stored into each global address since the last flush: a store costs a
    // copy of the value, and the texts are made once when the trees are read or saved.
    mutable std::vector<EzValue> pendingStores;
    mutable bool storesPending = false;
    // Per code position: the global address the following POPA stores into, -1 for none,
    // -2 before the position was looked at.
    std::vector<int32_t> storeTargets;
    OutputCallback output = nullptr;
    void* outputData = nullptr;
    void* userData = nullptr;
    Str stateTextValue;
    Str program;
    Str error;
    CompileError diagnostic;
    FILE* symbolFile = nullptr;
    // The module-level initialisers of a .d source, stored before the first start.
    std::vector<EzGlobalInitialiser> initialisers;
    bool initialisersStored = false;
    // True between a successful compile and the next reset that does not keep it.
    bool compiledHere = false;
};

} // namespace Vantorel
