/*
 * Holds the out-of-line half of the VM: failed checks, text output and input, and name interning.
 * A failed inline check lands in a helper here that words the message and hands it to
 * runtimeError, which logs it and adds the position; stopWithError then fills the error fields and
 * ends the run. The check helpers return false, so an instruction can pass their result straight
 * on.
 */
#include "VM.h"

#include <cstdio>

#include "EzInstructionSet.h"
#include "List.h"
#include "Log.h"

namespace Vantorel {

namespace {

// The length goes along explicitly because a view need not end in a zero byte.
Str fromView(std::string_view text) {
    Str s;
    s.assign(text.data(), static_cast<int>(text.size()));
    return s;
}

void defaultTrace(std::string_view text) {
    Log::print(fromView(text));
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

// The program is held by reference, so it has to outlive the VM.
VM::VM(const EzProgram& program) : program(program), traceSink(defaultTrace) {}

// cellForWrite calls this only for an address past the end, so it never shrinks the memory:
// address 5 gives 6 cells.
void VM::growMemory(int32_t address) {
    memory.resize(static_cast<size_t>(address) + 1);
}

// The counters are copied first, since endRun overwrites instructionCounter with the program
// length.
void VM::stopWithError(const Str& text, const Str& instructionText) {
    errorPosition = instructionCounter;
    errorCounter = executedCounter;
    errorText = text;
    errorLine = lineFromText(instructionText);
    endRun();
}

void VM::runtimeError(const Str& instructionText, const Str& message, const Str& mnemonic) {
    Log::errorf("%s\n", orEmpty(message));
    Str text;
    text.format("%s\n%s\nASM: %s at vic %d, counter %lld", orEmpty(instructionText), orEmpty(message),
                orEmpty(mnemonic), instructionCounter, static_cast<long long>(executedCounter));
    stopWithError(text, instructionText);
}

int32_t VM::lineFromText(const Str& text) {
    List<Str> words;
    if (!text.splitWords(words))
        return -1;
    bool afterLine = false;
    for (auto it = words.begin(); it != words.end(); ++it) {
        if (afterLine)
            return (*it).toInt();
        if (*it == "line")
            afterLine = true;
    }
    return -1;
}

bool VM::underflow(const EzCODE& code, size_t count, const char* mnemonic) {
    Str message;
    message.format("%s: value stack underflow (needs %zu, holds %zu)", mnemonic, count, stack.size());
    runtimeError(code.instructionText, message, mnemonic);
    return false;
}

bool VM::overflow(const EzCODE& code, const char* mnemonic) {
    Str message;
    message.format("value stack overflow: more than %zu values", maxStackValues);
    runtimeError(code.instructionText, message, mnemonic);
    return false;
}

bool VM::badAddress(const EzCODE& code, int64_t value, const char* mnemonic) {
    Str message;
    message.format("address %lld outside the memory (0 to %lld)", static_cast<long long>(value),
                   static_cast<long long>(maxCells - 1));
    runtimeError(code.instructionText, message, mnemonic);
    return false;
}

bool VM::notANumber(const EzCODE& code, const EzValue& value, const char* mnemonic) {
    Str message;
    message.format("%s expects a number, found %s", mnemonic, value.isString() ? "a string" : "no value");
    runtimeError(code.instructionText, message, mnemonic);
    return false;
}

// Work is noted before the attempt, so a failed append counts too: 3 bytes onto a 10 byte text
// count as 13.
bool VM::appendText(const EzCODE& code, EzValue& target, std::string_view piece, const char* mnemonic) {
    // An append may copy the whole text when another value shares its buffer.
    noteWork(piece.size() + static_cast<size_t>(target.isString() ? target.text().size() : 0));
    if (target.appendText(piece))
        return true;
    Str message;
    message.format("%s: text longer than %lld bytes or text memory exhausted", mnemonic,
                   static_cast<long long>(EzValue::maxTextLength));
    runtimeError(code.instructionText, message, mnemonic);
    return false;
}

// Text counts as work even when it is neither captured nor echoed.
void VM::output(std::string_view text) {
    noteWork(text.size());
    if (captureOutput)
        outputText.append(text.data(), text.size());
    if (echoOutput && traceSink)
        traceSink(text);
}

// A source that reports false may have left a partial line, which is dropped here.
std::string VM::readInputLine() {
    std::string line;
    if (!inputSource || !inputSource(line))
        line.clear();
    if (line.size() > inputLineLength)
        line.resize(inputLineLength);
    return line;
}

// The key is the list size after the append, so the first name gets 1 and nameOf subtracts one to
// find it. Key 0 means no name and is also the answer once the table is full.
uint32_t VM::internName(const Str& name) {
    const std::string key(orEmpty(name), static_cast<size_t>(name.length()));
    const auto found = nameKeys.find(key);
    if (found != nameKeys.end())
        return found->second;
    if (names.size() >= EzValue::maxNameKey)
        return 0;
    names.push_back(name);
    const auto nameKey = static_cast<uint32_t>(names.size());
    nameKeys.emplace(key, nameKey);
    return nameKey;
}

Str VM::nameOf(const EzValue& value) const {
    const uint32_t key = value.nameKey();
    if (key == 0 || key > names.size())
        return Str("");
    return names[key - 1];
}

} // namespace Vantorel
