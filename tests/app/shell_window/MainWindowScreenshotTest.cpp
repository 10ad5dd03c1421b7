#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "AgreementRecord.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "EntryWindow.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "GitTree.h"
#include "GUIGraph.h"
#include "GuiEvents.h"
#include "ProcessEnd.h"
#include "RevisionGraph.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TestPaths.h"
#include "TimeUnit.h"

namespace {

QStringList fileTreeTexts(QTreeWidget* tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

// Builds the window as the program entry does, opens a repository with one modified and one
// untracked file, and keeps a picture of the window in the build folder.
TEST(MainWindowScreenshot, ShowsTheOpenedRepository)
{
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();

    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("demo"));
    brantel::test::RepoBuilder(repo)
        .file(QStringLiteral("README.md"), "# Demo\n")
        .file(QStringLiteral("src/main.cpp"), "int main() { return 0; }\n")
        .commitAll(QStringLiteral("First commit"))
        .file(QStringLiteral("src/main.cpp"), "int main() { return 1; }\n")
        .file(QStringLiteral("notes.txt"), "todo\n");

    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1400, 900), true);
    auto* runtime = entry.runtime;
    auto* window = entry.window;

    QString error;
    ASSERT_TRUE(runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();

    const QStringList files = fileTreeTexts(runtime->explorer()->ui->treeWidget);
    EXPECT_TRUE(files.join('\n').contains(QStringLiteral("main.cpp"))) << files.join(',').toStdString();
    // The diff list shows changes of tracked files; the graph's pending row the status summary.
    ASSERT_NE(Corvane::revisionGraphWidget(), nullptr);
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_FALSE(graph->commits.empty());
    EXPECT_NE(graph->commits.back().message.find("1 modified"), std::string::npos) << graph->commits.back().message;

    const QImage picture = window->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/main-window.png")));

    delete window;
    delete runtime;
    brantel::setProcessEndHook(nullptr);
}

} // namespace
