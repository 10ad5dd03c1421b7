#pragma once

#include "Str.h"

namespace Vantorel {

// The folder the running program was started from, with a trailing "/": the engine's own
// data ("data/…") lives beside the program, whatever the working folder is. Tests point it
// at a folder of their own.
Str programFolder();
// An empty text returns to the executable's folder.
void setProgramFolder(const Str& folder);
// programFolder() + "data/".
Str programDataFolder();
// True when path, made absolute and with symbolic links followed, lies inside folder.
bool pathIsInside(const Str& path, const Str& folder);

// The program need not start in its own folder: a relative "data/..." path missing in the
// working folder is taken from beside the program when it exists there. Any other path, or
// one found nowhere, comes back unchanged.
Str resolveDataPath(const Str& path);

} // namespace Vantorel
