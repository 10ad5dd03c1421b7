#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vantorel {

// The front ends for ".ez" sources (keyword syntax, folded to upper case) and ".d" sources
// (brace syntax). Each runs once per compilation after the scanner, the symbol table and the
// code generator are set up, and closes the code generator on every path.
void beginEzProgramParse();
bool parseEzProgram();

void beginDModuleParse();
bool parseDModule(const char* moduleName);

// A module-level variable of a .d source given a constant value in its declaration. The
// machine has no initialised data, so whoever starts the program stores these first.
struct EzGlobalInitialiser {
    int slot = 0;
    int scope = 0;
    uint32_t type = 0;
    std::string text;
};
const std::vector<EzGlobalInitialiser>& globalInitialisers();

} // namespace Vantorel
