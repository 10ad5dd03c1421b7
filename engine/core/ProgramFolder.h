#pragma once

#include "Str.h"

namespace Vantorel {

// The folder of the running executable, without a trailing '/'; empty when it cannot be told.
Str programFolder();
// Replaces the executable's folder for this process (tests); an empty text restores it.
void setProgramFolder(const Str& folder);
// The program need not start in its own folder: a relative "data/..." path missing in the
// working folder is taken from beside the program when it exists there. Any other path, or
// one found nowhere, comes back unchanged.
Str resolveDataPath(const Str& path);
// The engine's data beside the program: programFolder() + "/data/".
Str programDataFolder();
// True when path, made absolute and with symbolic links followed, lies inside folder (or is
// that folder). A path that does not exist yet is judged by its existing parent folders.
bool pathIsInside(const Str& path, const Str& folder);

} // namespace Vantorel
