/*
 * Puts a table of inputs through resolveConsoleRepository and resolveConsoleRepositories and
 * compares the paths and the error lists they give. The inputs are the `--repo` option and two
 * callbacks that may be unset, one giving the explorer's path and one the tree's paths. A usable
 * option wins in both functions. Without one, the single form looks to the explorer and never
 * takes a tree path, while the list form prefers the tree and falls back to the explorer.
 */
#include <gtest/gtest.h>

#include "QtTestPrint.h"

#include "ConsoleRepoTarget.h"

namespace brantel::console {
namespace {

const QString noSelection = QStringLiteral("No repository is selected. Select a repository or pass `--repo <path>`.");
const QString noTree = QStringLiteral("No Git tree is available. Open a tree root or pass `--repo <path>`.");
const QString emptyTree =
    QStringLiteral("No repositories are loaded in the current tree root. Open a tree root or pass `--repo <path>`.");

struct TargetCase {
    const char* name;
    const char* repoOption; // null: option absent
    // False leaves the callback unset, which is a different input from a callback that returns a
    // blank path.
    bool hasExplorer;
    QString explorerPath;
    bool hasTree;
    QStringList treePaths;
    QString single;        // resolveConsoleRepository
    QString singleError;   // empty: none
    QStringList many;      // resolveConsoleRepositories
    QString manyError;
};

TEST(ConsoleRepoTarget, ResolvesOptionSelectionAndTree)
{
    // In the first row the outer blanks go, `/./` and `//` collapse, `c/..` cancels out and the
    // last slash is dropped, giving `/w/a\b/d`; the backslash stays an ordinary character.
    const QList<TargetCase> cases{
        {"option is cleaned", "  /w/./a\\b//c/../d/ ", true, "/sel", true, {"/t1", "/t2"}, "/w/a\\b/d", "",
         {"/w/a\\b/d"}, ""},
        {"relative option stays relative", "rel/x/..", false, "", false, {}, "rel", "", {"rel"}, ""},
        {"blank option counts as absent", "   ", true, " /sel/ ", true, {"/t1", "/t2"}, "/sel", "", {"/t1", "/t2"}, ""},
        {"empty tree falls back to the explorer", nullptr, true, "/sel", true, {}, "/sel", "", {"/sel"}, ""},
        {"nothing at all", nullptr, false, "", false, {}, "", noSelection, {}, noTree},
        {"explorer without repository, empty tree", nullptr, true, "  ", true, {}, "", noSelection, {}, emptyTree},
        {"tree paths differing in case are both kept", nullptr, false, "", true, {"/r/App", "/r/app"}, "", noSelection,
         {"/r/App", "/r/app"}, ""},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleInvocation invocation;
        if (c.repoOption)
            invocation.options.insert(QStringLiteral("repo"), QString::fromUtf8(c.repoOption));
        ConsoleRepositorySources sources;
        if (c.hasExplorer)
            sources.explorerRepoPath = [&c] { return c.explorerPath; };
        if (c.hasTree)
            sources.treeRepositories = [&c] { return c.treePaths; };

        QStringList errors;
        EXPECT_EQ(resolveConsoleRepository(invocation, sources, errors), c.single);
        EXPECT_EQ(errors, c.singleError.isEmpty() ? QStringList{} : QStringList{c.singleError});
        // Both calls take the same list, so the first call's message must not reach the second
        // comparison.
        errors.clear();
        EXPECT_EQ(resolveConsoleRepositories(invocation, sources, errors), c.many);
        EXPECT_EQ(errors, c.manyError.isEmpty() ? QStringList{} : QStringList{c.manyError});
    }
}

} // namespace
} // namespace brantel::console
