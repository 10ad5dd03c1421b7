#pragma once

#include <QString>

namespace brantel::tree {

// Keeps the tree's cache file out of git's view when it lies in a work tree (the tree's root is
// usually a repository's top): adds its path, relative to the work tree's top, to that
// repository's info/exclude unless git already ignores it. A tracked .gitignore is never edited.
// True when there is nothing to do; false with why when the exclude file cannot be written.
bool excludeTreeCacheFile(const QString& cacheFile, QString* why = nullptr);

} // namespace brantel::tree
