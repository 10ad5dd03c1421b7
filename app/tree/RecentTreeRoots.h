#pragma once

#include <QList>
#include <QString>

#include "DicDocument.h"
#include "Str.h"

namespace brantel::tree {

// One usable entry of "recent_tree_roots.json" as the menu shows it.
struct RecentTreeRoot {
    QString rootPath;
    QString lastOpened;
    int repoCount = 0;
    int timesOpened = 0;
    QString selectedRepoPath;
    bool exists = false;
};

// Reads a whole JSON state file into document; false (document untouched) when the file is
// missing or unreadable.
bool readJsonStateFile(const Vantorel::Str& path, Vantorel::DicDocument& document);
// The application-data folder, made (without parents) when missing.
Vantorel::Str stateFolder();

// The file of every root the tree has opened. Each operation reads the whole file afresh and
// writes it back whole when it changes it; nothing is cached.
Vantorel::Str recentTreeRootsPath();
// Fills document with the entries under an array top level; false when the file is missing
// or unreadable (the document then holds an empty array). A top level of another shape is
// turned into an array of its entry-like members and written back.
bool loadRecentTreeRoots(Vantorel::DicDocument& document);
// Opening of a root: the entry is found by its stored root_path, or appended.
void recordRecentTreeRoot(const QString& root, const QString& repoPath, int repoCount);
// The repository last selected under a root.
void rememberRecentRootSelection(const QString& root, const QString& repoPath);
QString recentRootSelection(const QString& root);
// Usable entries, newest first.
QList<RecentTreeRoot> readRecentTreeRoots();
void clearRecentTreeRoots();

} // namespace brantel::tree
