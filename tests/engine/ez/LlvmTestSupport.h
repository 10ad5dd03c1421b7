#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "CodeGenLLVM.h"
#include "EzTestSupport.h"

namespace ezllvm {

// What LLVM 14's own tools make of a module.
struct LlvmCheck {
    bool assembled = false;
    std::string assemblerMessages;
    int runStatus = -1;
    std::string output;
};

// Writes the module text into folder and runs llvm-as-14 on it and, when it assembles, lli-14.
LlvmCheck checkWithLlvm(const eztest::TempFolder& folder, const std::string& name,
    const std::string& module);

// A module that holds one of the emitter's error lines, or a routine defined inside another,
// is not valid IR by design.
bool hasErrorLine(const std::string& module);
bool hasNestedRoutine(const std::string& module);

std::string goldenPath(const std::string& name);

// Symbol records for driving the emitter without a parser; they live as long as the fixture.
class SymbolFactory {
public:
    Vantorel::TypeRecord* type(uint32_t code);
    Vantorel::IdRecord* variable(const char* name, uint32_t code, bool global);
    Vantorel::IdRecord* array(const char* name, uint32_t code, bool global, uint32_t low,
        uint32_t high);
    // A routine with parameters of the given types named P0, P1, ...
    Vantorel::IdRecord* routine(const char* name, uint32_t result,
        const std::vector<uint32_t>& parameterTypes, const std::vector<const char*>& names = {});

private:
    std::deque<Vantorel::TypeRecord> types;
    std::deque<Vantorel::IdRecord> ids;
    std::deque<Vantorel::ArrayDimension> dims;
    std::deque<std::string> texts;
};

// Every emitter test starts a fresh module whose text is captured in `ir`.
class LlvmEmitterTest : public ::testing::Test {
protected:
    LlvmEmitterTest();
    ~LlvmEmitterTest() override;

    // The warnings the emitter logged since the test began.
    static std::vector<std::string>& warnings();

    std::string ir;
    SymbolFactory symbols;
    eztest::TempFolder folder;
};

// A type record of the given type code.
inline Vantorel::TypeRecord typeRecord(uint32_t code)
{
    Vantorel::TypeRecord type;
    type.type = code;
    return type;
}

} // namespace ezllvm
