#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "EzProgram.h"
#include "EzValue.h"
#include "EzValueStack.h"
#include "Str.h"

namespace Vantorel {

class EzCODE;

// Where INP reads its lines: false (or no source) reads as an empty line.
using EzInputSource = std::function<bool(std::string& line)>;
// Where echoed program output goes; by default the engine log's print channel and standard
// output.
using EzTraceSink = std::function<void(std::string_view text)>;

// The state that instructions see. Values sit inline in contiguous stacks and cells; every
// limit below ends the run with a runtime error instead of growing without bound.
class VM {
public:
    static constexpr int scopeCount = 10;
    static constexpr int registerCount = 10;
    static constexpr int64_t maxCells = 16LL * 1024 * 1024;
    static constexpr size_t maxStackValues = 16u * 1024 * 1024;
    static constexpr size_t maxCalls = 1024u * 1024;
    // INP reads at most this many characters of a line.
    static constexpr size_t inputLineLength = 255;

    explicit VM(const EzProgram& program);
    VM(const VM&) = delete;
    VM& operator=(const VM&) = delete;

    int32_t scopeBases[scopeCount] = {};
    EzValue dataRegisters[registerCount];
    // None marks an uninitialised cell.
    std::vector<EzValue> memory;
    EzValueStack stack{maxStackValues};
    std::vector<int32_t> callStack;
    const EzProgram& program;
    int32_t instructionCounter = 0;
    // 64-bit: at this speed a 32-bit counter wraps within seconds.
    int64_t executedCounter = 0;
    int32_t errorPosition = -1;
    int64_t errorCounter = -1;
    Str errorText;
    int32_t errorLine = -1;
    bool captureOutput = true;
    bool echoOutput = true;
    // Built in a std::string: a Str would copy the whole text at every append.
    std::string outputText;
    void* userData = nullptr;
    // Bytes of text the instructions of the current slice handled (appends, copies, comparisons,
    // output). With a limit above 0 the slice ends once it is reached, so that a host reads its
    // clock after any instruction whose work grows with its operands.
    int64_t sliceWork = 0;
    int64_t sliceWorkLimit = 0;
    [[gnu::always_inline]] void noteWork(size_t bytes) { sliceWork += static_cast<int64_t>(bytes); }
    EzInputSource inputSource;
    EzTraceSink traceSink;

    // The value in the cell (null when uninitialised or past the memory; reading does not
    // grow the memory). Negative addresses give null.
    [[gnu::always_inline]] EzValue* cellAt(int64_t address) {
        if (address < 0 || address >= static_cast<int64_t>(memory.size()))
            return nullptr;
        EzValue& cell = memory[static_cast<size_t>(address)];
        return cell.isNull() ? nullptr : &cell;
    }
    // The cell at a checked address, appending uninitialised cells up to it.
    [[gnu::always_inline]] EzValue& cellForWrite(int32_t address) {
        if (static_cast<size_t>(address) >= memory.size())
            growMemory(address);
        return memory[static_cast<size_t>(address)];
    }

    void runtimeError(const Str& instructionText, const Str& message, const Str& mnemonic);
    // The number after the first word "line" of a text, or -1.
    static int32_t lineFromText(const Str& text);
    // Steps 2 to 5 of a runtime error with a text of the instruction's own.
    void stopWithError(const Str& text, const Str& instructionText);

    // Checks shared by the instructions; each false has already raised the runtime error.
    // The common path is inline: a step costs a few nanoseconds.
    [[gnu::always_inline]] bool require(const EzCODE& code, size_t count, const char* mnemonic) {
        return stack.size() >= count || underflow(code, count, mnemonic);
    }
    [[gnu::always_inline]] bool push(const EzCODE& code, const EzValue& value, const char* mnemonic) {
        return stack.push_back(value) || overflow(code, mnemonic);
    }
    [[gnu::always_inline]] bool pushInt(const EzCODE& code, int32_t value, const char* mnemonic) {
        return stack.pushInt(value) || overflow(code, mnemonic);
    }
    [[gnu::always_inline]] bool pushReal(const EzCODE& code, float value, const char* mnemonic) {
        return stack.pushReal(value) || overflow(code, mnemonic);
    }
    // scope base + offset in 64 bits, within 0 and the cell cap.
    [[gnu::always_inline]] bool address(const EzCODE& code, int64_t value, const char* mnemonic,
                                        int32_t& out) {
        if (value >= 0 && value < maxCells) {
            out = static_cast<int32_t>(value);
            return true;
        }
        return badAddress(code, value, mnemonic);
    }
    [[gnu::always_inline]] bool integerOperand(const EzCODE& code, const EzValue& value, const char* mnemonic,
                                               int32_t& out) {
        if (value.kind() == EzValue::Int) {
            out = value.intValue();
            return true;
        }
        if (value.isNumber()) {
            out = value.asInt();
            return true;
        }
        return notANumber(code, value, mnemonic);
    }
    [[gnu::always_inline]] bool realOperand(const EzCODE& code, const EzValue& value, const char* mnemonic,
                                            float& out) {
        if (value.isNumber()) {
            out = value.asReal();
            return true;
        }
        return notANumber(code, value, mnemonic);
    }
    bool appendText(const EzCODE& code, EzValue& target, std::string_view piece, const char* mnemonic);

    // Capture and echo of an output instruction's text.
    void output(std::string_view text);
    // Reads one input line for INP (empty without a source).
    std::string readInputLine();

    // POPA names: interned once per distinct name, keyed from 1 in the values.
    uint32_t internName(const Str& name);
    Str nameOf(const EzValue& value) const;

    int32_t codeLength() const { return program.codeLength(); }
    void endRun() { instructionCounter = program.codeLength(); }

private:
    // The error paths stay out of line so that the instructions' common paths need no frame.
    [[gnu::noinline]] void growMemory(int32_t address);
    [[gnu::cold, gnu::noinline]] bool underflow(const EzCODE& code, size_t count, const char* mnemonic);
    [[gnu::cold, gnu::noinline]] bool overflow(const EzCODE& code, const char* mnemonic);
    [[gnu::cold, gnu::noinline]] bool badAddress(const EzCODE& code, int64_t value, const char* mnemonic);
    [[gnu::cold, gnu::noinline]] bool notANumber(const EzCODE& code, const EzValue& value,
                                                 const char* mnemonic);

    std::vector<Str> names;
    std::unordered_map<std::string, uint32_t> nameKeys;
};

} // namespace Vantorel
