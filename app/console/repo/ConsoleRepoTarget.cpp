/*
 * Decides which repository or repositories a command works on. A --repo option wins over anything
 * the window offers; otherwise the explorer's selection or the tree's list is used. Both functions
 * return an empty result exactly when they add an error, and neither checks that the path is a
 * repository.
 */
#include "ConsoleRepoTarget.h"

#include "RepoStatusSnapshot.h"

namespace brantel::console {

namespace {

QString repoOption(const ConsoleInvocation& invocation)
{
    return cleanConsolePath(invocation.optionValue(QStringLiteral("repo"), QString()));
}

QString explorerPath(const ConsoleRepositorySources& sources)
{
    // An unset callback counts as no selection.
    return sources.explorerRepoPath ? cleanConsolePath(sources.explorerRepoPath()) : QString();
}

} // namespace

QString resolveConsoleRepository(const ConsoleInvocation& invocation, const ConsoleRepositorySources& sources,
                                 QStringList& errors)
{
    const QString option = repoOption(invocation);
    if (!option.isEmpty())
        return option;
    const QString selected = explorerPath(sources);
    if (selected.isEmpty())
        errors.append(QStringLiteral("No repository is selected. Select a repository or pass `--repo <path>`."));
    return selected;
}

QStringList resolveConsoleRepositories(const ConsoleInvocation& invocation, const ConsoleRepositorySources& sources,
                                       QStringList& errors)
{
    const QString option = repoOption(invocation);
    if (!option.isEmpty())
        return {option};
    // Without a tree the explorer's selection is not tried; it stands in only for a tree that
    // lists no repositories.
    if (!sources.treeRepositories) {
        errors.append(QStringLiteral("No Git tree is available. Open a tree root or pass `--repo <path>`."));
        return {};
    }
    const QStringList paths = sources.treeRepositories();
    if (!paths.isEmpty())
        return paths;
    const QString selected = explorerPath(sources);
    if (!selected.isEmpty())
        return {selected};
    errors.append(QStringLiteral(
        "No repositories are loaded in the current tree root. Open a tree root or pass `--repo <path>`."));
    return {};
}

} // namespace brantel::console
