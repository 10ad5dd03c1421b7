#pragma once

#include <QString>

#include "Str.h"

namespace brantel {

using Vantorel::Str;

// The per-user application-data folder (UTF-8) with a trailing '/', created when missing.
// When it cannot be created the text is still returned; later saves into it fail.
Str appDataFolder();

// The folder the program's own files (the shipped git, resources) are looked for in: the
// executable's folder unless another was set. Tests set one of their own, so that what they place
// there is never seen by another test of the same program running at the same time.
QString programFolder();
void setProgramFolder(const QString& folder); // "" returns to the executable's folder

// The program's folder, "/" and relative.
QString appRelativePath(const QString& relative);

// Where an engine resource is found: under $APPDIR when that is set, else the path itself
// when it exists, else under the program's folder. An unresolved path is returned unchanged
// and reported once.
Str resolveResourcePath(const Str& relative);

// Creates the folder and its missing parents.
void ensureDirectory(const QString& path);

// The stored AI analysis of one commit: <app data>/ai_analysis/<repository>/<commit>.json. The
// folder is not created. Empty (with a warning) when either name would leave its folder.
QString aiAnalysisFilePath(const QString& repository, const QString& commit);

} // namespace brantel
