#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "ConsoleInput.h"

namespace brantel::console {

// What the main window lends for finding target repositories. An empty function stands for
// a part the window does not have: no explorer, no repository tree.
struct ConsoleRepositorySources {
    std::function<QString()> explorerRepoPath;    // the selected repository (Corvane::repoPath)
    std::function<QStringList()> treeRepositories; // the tree's repository rows, in tree order
};

// The "--repo" value cleaned, else the explorer's repository cleaned. Appends "No repository
// is selected. ..." and returns "" when neither gives a path. The path is not checked.
QString resolveConsoleRepository(const ConsoleInvocation& invocation, const ConsoleRepositorySources& sources,
                                 QStringList& errors);

// The cleaned "--repo" value alone, else the tree's repositories, else the explorer's
// repository; appends one error and returns an empty list when none applies.
QStringList resolveConsoleRepositories(const ConsoleInvocation& invocation, const ConsoleRepositorySources& sources,
                                       QStringList& errors);

} // namespace brantel::console
