#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DicVar.h"
#include "EzInstructionSet.h"
#include "EzProgram.h"
#include "Str.h"
#include "VM.h"

namespace Vantorel {

// A variable that a program shares with its host (a BIND line).
struct EzExtern {
    int32_t offset = 0;
    int32_t scope = 0;
    Str name;
};

// An instruction a host splices in front of every line of a mnemonic (or, for a JMP-derived
// host instruction, in front of every JMP to its routine). Not owned.
struct EzCallback {
    EzCODE* instruction = nullptr;
    Str name;
};

// One assembled program and its machine, driven one instruction at a time from one thread.
class EzVM {
public:
    EzVM();
    EzVM(const EzVM&) = delete;
    EzVM& operator=(const EzVM&) = delete;
    ~EzVM();

    bool registerCallback(const Str& name, EzCODE* instruction);
    // Reads an Ez assembly file and appends its labels, instructions and externs. A failure
    // leaves the message followed by "file:line" in errorText.
    bool assemble(const Str& path);

    const EzLabel* findLabel(const Str& name) const { return program.findLabel(name); }
    int32_t resolveLabel(const Str& name, int32_t number) const { return program.resolveLabel(name, number); }
    int32_t findExtern(const Str& name) const;
    // The live cell of an extern (a host writes an int, long or text into it), or null for
    // an index outside the list and for a cell that is negative, missing or uninitialised.
    EzValue* externStorage(int32_t index);

    void setOutputCapture(bool on) { vm.captureOutput = on; }
    void setOutputEcho(bool on) { vm.echoOutput = on; }
    void setInputSource(EzInputSource source) { vm.inputSource = std::move(source); }
    void setTraceSink(EzTraceSink sink) { vm.traceSink = std::move(sink); }

    bool start(const EzLabel* label, void* userData);
    // Executes one instruction and returns it; null once the run is over.
    EzCODE* step() {
        const int32_t ic = vm.instructionCounter;
        if (static_cast<uint32_t>(ic) >= static_cast<uint32_t>(program.codeLength()))
            return nullptr;
        EzCODE* instruction = program.code()[static_cast<size_t>(ic)];
        run(1);
        return instruction;
    }
    // Executes up to maxSteps instructions exactly as that many calls of step would, and
    // returns how many ran: fewer only when the run is over or, with a slice work limit, once
    // the instructions handled that many bytes of text. A host that checks its clock or its
    // events every so many steps spends no call per instruction this way.
    int64_t run(int64_t maxSteps);
    // 0 (the default): slices end only by their count.
    void setSliceWorkLimit(int64_t bytes) { vm.sliceWorkLimit = bytes; }
    // False once the run is over (ended, halted or stopped by an error).
    bool running() const {
        return static_cast<uint32_t>(vm.instructionCounter) < static_cast<uint32_t>(program.codeLength());
    }
    void halt() { vm.endRun(); }
    bool finish();

    // The machine state file: header, state variables and symbols (each may be null), labels
    // and the listing of the regular instructions, as one JSON object; false when the file
    // cannot be created. writeStateText appends the same content, laid out as text.
    bool saveState(const Str& path, const DicVar* symbolTree, const DicVar* header, const DicVar* stateVars) const;
    void writeStateText(Str& text, const DicVar* symbolTree, const DicVar* header, const DicVar* stateVars) const;

    const Str& errorText() const { return error; }
    int32_t errorLine() const { return errorLineNumber; }

    const std::vector<EzLabel>& labels() const { return program.labels(); }
    const std::vector<EzCODE*>& code() const { return program.code(); }
    const std::vector<EzExtern>& externs() const { return externList; }
    const std::vector<EzCallback>& callbacks() const { return callbackList; }
    VM& machine() { return vm; }
    const VM& machine() const { return vm; }
    const Str& sourcePath() const { return source; }
    DicVar symbols;

private:
    bool assembleLine(const Str& line);
    void insertCallback(const Str& firstWord, const Str& operands);
    bool fail(const char* message);

    EzProgram program;
    VM vm;
    std::vector<std::unique_ptr<EzCODE>> ownedCode;
    std::vector<EzCallback> callbackList;
    std::vector<EzExtern> externList;
    Str source;
    Str error;
    int32_t errorLineNumber = -1;
    // The line being assembled, 1-based, for the place of an error.
    int assemblyLine = 0;
};

} // namespace Vantorel
