#pragma once

#include <QString>

class Corvane;

namespace brantel::explorer {

// The entries of the file menu's "AI Tools" and "AI Code Translation" submenus, in menu order.
extern const char* const aiToolEntries[10];
extern const char* const aiTranslationEntries[2];

// Runs one of those entries on a file of the working tree (GUI thread; blocks while the model
// answers) and shows the result: a text window, or for the three code rewrites a diff viewer
// over the file. An error text never goes into the diff viewer: it is shown as text.
void runAiFileAction(Corvane& explorer, const QString& entry, const QString& fullPath, const QString& treePath);

} // namespace brantel::explorer
