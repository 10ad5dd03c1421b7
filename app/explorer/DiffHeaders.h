#pragma once

#include <QString>

#include "List.h"
#include "Str.h"

namespace brantel::explorer {

// Splits a "diff --git" line into its old and new path (both cleared first; tokens either
// double-quoted or runs of non-space characters, each normalised like a diff path). True when
// at least one path is not empty.
bool parseDiffGitHeader(const QString& line, QString& oldPath, QString& newPath);

// The file paths a patch names in its "diff --git " lines (the new path, else the old one),
// each once, in order of first appearance, as UTF-8.
Vantorel::List<Vantorel::Str> diffFilePaths(const QString& patch);

} // namespace brantel::explorer
