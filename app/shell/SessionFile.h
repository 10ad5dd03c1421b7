#pragma once

#include <functional>

#include "DicDocument.h"
#include "Str.h"

namespace brantel {

// "session.json" in the application-data folder (the folder is created when missing).
Vantorel::Str sessionFilePath();

// The one way to change the session file. Several writers share it (the tree's root and
// selection, the main window's remote choice and guide flag, the server form's last server),
// so each change starts from the file as it is now: the process-wide sessionDocument is read
// afresh from it, change sets its keys, and the whole document replaces the file atomically.
// A file that exists but cannot be read logs "Unable to open %s" and is left alone (false);
// a missing one starts empty. GUI thread.
bool updateSessionFile(const std::function<void(Vantorel::DicDocument& session)>& change);

// A text of the session file as it is now; empty when the file or the key is missing.
Vantorel::Str sessionFileText(const char* key);

} // namespace brantel
