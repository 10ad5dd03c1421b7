#pragma once

#include <string>

#include "DicVar.h"
#include "Str.h"

namespace Vantorel {

// The state files next to a compiled script, laid out as the engine's tree writers lay out a
// variable tree, with every name, value and operand JSON-escaped so that each file parses.

// A text as the inside of a JSON string.
void appendEzJsonEscaped(std::string& out, const Str& text);
void appendEzJsonEscaped(std::string& out, const char* text, size_t length);
// Creates the file (replacing one) with that content; false when it cannot be written.
bool writeEzStateFile(const Str& path, const std::string& text);
// The children of a node at depth tab characters of indent (the file form).
void writeEzTreeChildren(std::string& out, const DicVar& node, int depth);
// The same children in the compact text form.
void appendEzTreeChildren(std::string& out, const DicVar& node);
// "symbols.json": {"symbols": {name: {members}, ...}}.
bool saveEzSymbolsFile(const Str& path, const DicVar& symbols);

} // namespace Vantorel
