/*
 * Runs a GitRuntimeContext against real repositories built in a temporary directory, covering root
 * validation, path normalizing, opening and switching roots, and object lifetime. The fixture
 * gives each test its own directory with a one-commit repository, a subfolder in it and a plain
 * file beside it. Checks on an opened root look at both the context's current root and the path
 * its explorer holds, since a refused or repeated open must leave them alone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "CommitInspectorWidget.h"
#include "Corvane.h"
#include "GitRuntimeContext.h"
#include "GitTree.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"

using brantel::GitRuntimeContext;
using brantel::GitRuntimeOptions;
using brantel::test::RepoBuilder;

namespace {

GitRuntimeOptions testOptions()
{
    GitRuntimeOptions options;
    options.runSettingsBootstrap = false;
    options.registerClientNow = false;
    options.automaticRemoteAccess = false;
    return options;
}

// Reads the explorer's own path instead of currentRoot(), so a test can see the two differ. The
// explorer is dereferenced unchecked and must still be alive.
QString explorerPath(const GitRuntimeContext& context)
{
    return QString::fromUtf8(context.explorer()->repoPath().c_str());
}

class GitRuntimeContextTest : public ::testing::Test {
protected:
    brantel::test::ScriptedPrompts prompts;
    QTemporaryDir dir;
    // Not necessarily canonical, as the temporary directory may itself lie behind a link;
    // comparisons with an opened root therefore go through canonicalFilePath().
    QString repoPath() const { return dir.filePath(QStringLiteral("repo")); }

    // A failed ASSERT here is fatal, so the test body is skipped instead of running on half a
    // fixture.
    void SetUp() override
    {
        RepoBuilder(repoPath()).file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
        QDir(repoPath()).mkpath(QStringLiteral("sub"));
        QFile file(dir.filePath(QStringLiteral("plain.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
};

TEST_F(GitRuntimeContextTest, ValidationNamesTheFirstProblem)
{
    const QString sub = repoPath() + QStringLiteral("/sub");
    const QString file = dir.filePath(QStringLiteral("plain.txt"));
    struct Case {
        QString path;
        QString expectedStart; // empty: the root is valid
    };
    // Messages quote the path as it was given, blanks included, although the last case shows that
    // surrounding blanks and a trailing slash do not make a root invalid. Expected texts are
    // prefixes: the one for the subfolder stops at the opening bracket, leaving the detail after
    // it unchecked.
    const std::vector<Case> cases = {
        {QStringLiteral("   "), QStringLiteral("Project root is empty.")},
        {QStringLiteral("  relative/dir "), QStringLiteral("Project root must be an absolute path:   relative/dir ")},
        {file, QStringLiteral("Project root is not an existing directory: ") + file},
        {dir.filePath(QStringLiteral("missing")),
         QStringLiteral("Project root is not an existing directory: ") + dir.filePath(QStringLiteral("missing"))},
        // Parent folders are not searched: a folder inside a repository is no project root.
        {sub, QStringLiteral("Project root is not a Git repository: ") + sub + QStringLiteral(" (")},
        {QStringLiteral("  ") + repoPath() + QStringLiteral("/ "), QString()},
    };
    for (const Case& c : cases) {
        // A failure that forgot to write its message would leave "stale" here and miss the
        // expected prefix.
        QString error = QStringLiteral("stale");
        const bool ok = GitRuntimeContext::validateProjectRoot(c.path, &error);
        // Empty needs its own branch, because startsWith() with an empty string is true for every
        // message.
        if (c.expectedStart.isEmpty()) {
            EXPECT_TRUE(ok) << c.path.toStdString() << ": " << error.toStdString();
        } else {
            EXPECT_FALSE(ok) << c.path.toStdString();
            EXPECT_TRUE(error.startsWith(c.expectedStart))
                << c.path.toStdString() << " gave " << error.toStdString();
        }
    }
}

TEST_F(GitRuntimeContextTest, NormalizingResolvesLinksAndCleans)
{
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(repoPath(), link));
    const QString canonical = QFileInfo(repoPath()).canonicalFilePath();
    EXPECT_EQ(brantel::normalizeProjectRoot(QStringLiteral(" ") + link + QStringLiteral("/./ ")), canonical);
    // Nothing exists at this path, so there is no canonical form to find and only the text is
    // cleaned: "gone/../gone2" becomes "gone2".
    EXPECT_EQ(brantel::normalizeProjectRoot(dir.filePath(QStringLiteral("gone/../gone2"))),
              QDir::cleanPath(dir.filePath(QStringLiteral("gone2"))));
}

TEST_F(GitRuntimeContextTest, OpensARootOnceAndKeepsItOnFailure)
{
    GitRuntimeContext context(testOptions());
    ASSERT_NE(context.tree(), nullptr);
    ASSERT_NE(context.explorer(), nullptr);
    // The tree must work on the context's explorer, not on a second one.
    EXPECT_EQ(context.tree()->explorer(), context.explorer());

    const QString root = QFileInfo(repoPath()).canonicalFilePath();
    QString error;
    ASSERT_TRUE(context.openProjectRoot(repoPath(), &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(context.currentRoot(), root);
    EXPECT_EQ(explorerPath(context), root);
    // Opening a root is quiet: no box asks or warns on the way.
    for (const auto& shown : prompts.shown)
        ADD_FAILURE() << "shown: " << shown.title.toStdString() << ": " << shown.text.toStdString();

    // The same root again touches nothing: the explorer keeps whatever it shows now.
    context.explorer()->setLocalPath("/elsewhere");
    // The added slash makes the text differ from the first call, so a plain string comparison
    // would take this for a new root and overwrite the "/elsewhere" marker.
    EXPECT_TRUE(context.openProjectRoot(repoPath() + QStringLiteral("/"), &error));
    EXPECT_EQ(explorerPath(context), QStringLiteral("/elsewhere"));

    // A bad root leaves everything as it was.
    EXPECT_FALSE(context.openProjectRoot(QStringLiteral("relative"), &error));
    EXPECT_EQ(error, QStringLiteral("Project root must be an absolute path: relative"));
    EXPECT_EQ(context.currentRoot(), root);
}

TEST_F(GitRuntimeContextTest, RefusesToSwitchWhileTheExplorerUpdates)
{
    const QString other = dir.filePath(QStringLiteral("other"));
    RepoBuilder(other).file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("first"));

    GitRuntimeContext context(testOptions());
    QString error;
    ASSERT_TRUE(context.openProjectRoot(repoPath(), &error)) << error.toStdString();
    // Set by hand, the flag holds the busy state steady, so the refusal does not depend on timing.
    context.explorer()->updateInProgress = true;
    EXPECT_FALSE(context.openProjectRoot(other, &error));
    EXPECT_EQ(error, QStringLiteral("The current repository still has an update in progress."));
    EXPECT_EQ(context.currentRoot(), QFileInfo(repoPath()).canonicalFilePath());
    context.explorer()->updateInProgress = false;

    // The tree's status refresh of the first root refuses a switch of its own while it runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context.tree()->isUpdateRunning(); }, 20000));
    ASSERT_TRUE(context.openProjectRoot(other, &error)) << error.toStdString();
    EXPECT_EQ(explorerPath(context), QFileInfo(other).canonicalFilePath());
}

TEST_F(GitRuntimeContextTest, OwnsItsObjectsAndMakesOneInspector)
{
    // QPointer turns null when its object is deleted, which lets the checks after the inner block
    // run without touching freed memory.
    QPointer<Corvane> explorer;
    QPointer<brantel::tree::GitTree> tree;
    QPointer<brantel::ai::CommitInspectorWidget> inspector;
    {
        GitRuntimeContext context(testOptions());
        explorer = context.explorer();
        tree = context.tree();
        inspector = context.commitInspector();
        ASSERT_NE(inspector, nullptr);
        EXPECT_EQ(context.commitInspector(), inspector.data());
        EXPECT_EQ(explorer->inspector(), inspector.data());

        // A deleted explorer makes the context report that it is not initialized.
        delete explorer.data();
        QString error;
        // The path itself is a valid repository, so only the missing explorer can cause this
        // failure.
        EXPECT_FALSE(context.openProjectRoot(repoPath(), &error));
        EXPECT_EQ(error, QStringLiteral("Git runtime is not initialized."));
    }
    // The context has been destroyed by now, after its explorer was already gone, and must still
    // have taken the tree and the inspector with it.
    EXPECT_TRUE(tree.isNull());
    EXPECT_TRUE(inspector.isNull());
}

} // namespace
