#pragma once

#include <QByteArray>
#include <QString>

namespace brantel {

// The info/exclude line that names exactly this path below the work tree's top: anchored with
// "/", git's pattern characters (\ * ? [) and trailing blanks escaped, so that a folder named
// "sub[1]" is not read as a pattern. Empty for a path that no line can name (a line break in it).
QByteArray excludeLine(const QString& relativePath);

// Adds the path's line to the git folder's info/exclude unless a line already names it, so that
// "add all" in the work tree never commits the file. False with why when it cannot be written.
bool excludeFromWorkTree(const QString& gitDir, const QString& relativePath, QString* why = nullptr);

// Keeps a file the program writes out of git's view when it lies in a work tree: adds its path,
// relative to the work tree's top, to that repository's info/exclude (the common one of a linked
// work tree) unless git already ignores it. A tracked .gitignore is never edited. True when there
// is nothing to do; false with why when the exclude file cannot be written.
bool excludeFromGit(const QString& file, QString* why = nullptr);

} // namespace brantel
