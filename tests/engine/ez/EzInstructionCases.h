#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace eztest {

// One program run from MAIN and what it must leave. errorText "" means no error; a leading
// '~' makes it a part that the error text must contain. The stack shows the int 0 that every
// start pushes, bottom first.
struct InstructionCase {
    const char* name;
    std::string program;
    std::string output;
    std::vector<std::string> stack;
    bool finished;
    std::string errorText;
    int errorLine;
};

const std::vector<InstructionCase>& instructionCases();

inline void PrintTo(const InstructionCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace eztest
