#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QCommandLinkButton>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <cstdlib>
#include <set>

#include "AgreementRecord.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "EntryWindow.h"
#include "GraphLabels.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "GitTree.h"
#include "GLWidget.h"
#include "GUIGraph.h"
#include "GUIRevNode.h"
#include "CommitInspectorWidget.h"
#include "GitSolution.h"
#include "GuiEvents.h"
#include "ProcessEnd.h"
#include "RevisionGraph.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"
#include "TestPaths.h"
#include "ProgramEntry.h"
#include "Log.h"
#include "TimeUnit.h"

namespace {

using brantel::test::gitRefsAt;
using brantel::test::labelsOf;
using brantel::test::rowTexts;

QStringList fileTreeTexts(QTreeWidget* tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

// The graph's frame buffer as stored: Qt reads it as premultiplied, so its colours are taken
// from the bytes as they are.
QImage storedFrame(GLWidget& widget)
{
    QImage frame = widget.grabFramebuffer();
    if (frame.format() == QImage::Format_ARGB32_Premultiplied)
        frame.reinterpretAsFormat(QImage::Format_ARGB32);
    else if (frame.format() == QImage::Format_RGBA8888_Premultiplied)
        frame.reinterpretAsFormat(QImage::Format_RGBA8888);
    return frame;
}

// Qt composes an OpenGL widget with premultiplied alpha: only an opaque frame shows in the
// window with the colours the engine drew.
void expectTheGraphComposedAsDrawn(QWidget& window, const QImage& picture)
{
    GLWidget* graph = brantel::graph::revisionGraphWidget();
    ASSERT_NE(graph, nullptr);
    const QImage frame = storedFrame(*graph);
    ASSERT_FALSE(frame.isNull());
    ASSERT_EQ(frame.size(), graph->size());
    const QPoint origin = graph->mapTo(&window, QPoint(0, 0));
    int translucent = 0;
    int differing = 0;
    int compared = 0;
    for (int y = 0; y < frame.height(); y += 2)
        for (int x = 0; x < frame.width(); x += 2) {
            const QRgb drawn = frame.pixel(x, y);
            const QRgb shown = picture.pixel(origin + QPoint(x, y));
            translucent += qAlpha(drawn) != 255;
            differing += std::abs(qRed(drawn) - qRed(shown)) > 2 || std::abs(qGreen(drawn) - qGreen(shown)) > 2 ||
                         std::abs(qBlue(drawn) - qBlue(shown)) > 2;
            ++compared;
        }
    EXPECT_EQ(translucent, 0) << "of " << compared << " pixels";
    EXPECT_EQ(differing, 0) << "of " << compared << " pixels";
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
    expectTheGraphComposedAsDrawn(*window, picture);
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/main-window.png")));

    delete window;
    delete runtime;
    brantel::setProcessEndHook(nullptr);
}

// The graph widget makes no window of its own before the main window holds it: it gets its
// OpenGL context, and the engine its start, when the main window is shown.
TEST(MainWindowStart, TheGraphWidgetStartsInTheShownMainWindow)
{
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();
    delete brantel::graph::revisionGraphWidget(); // one an earlier test left

    GitRuntimeOptions options;
    options.runSettingsBootstrap = false;
    options.registerClientNow = false;
    options.automaticRemoteAccess = false;
    auto* runtime = new GitRuntimeContext(options, qApp);
    auto* window = new GitMainWindow();
    runtime->setMainWindow(window);
    window->attachTree(runtime->tree());

    GLWidget* graph = brantel::graph::revisionGraphWidget();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->window(), window);
    EXPECT_FALSE(graph->isValid());
    EXPECT_FALSE(graph->acceptDrops());

    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_TRUE(graph->isValid());
    EXPECT_TRUE(graph->acceptDrops()); // set once the engine has its fonts
    EXPECT_EQ(graph->window(), window);

    delete window;
    delete runtime;
    brantel::setProcessEndHook(nullptr);
}

// Without a sound card ("default" names a card that is not there) the window's engine starts
// without audio: no box takes the input, the error is in the log and the status bar says it.
TEST(MainWindowScreenshot, StartWithoutASoundCardShowsNoBoxAndSaysItInTheStatusBar)
{
    brantel::test::TempHome home;
    {
        QFile rc(home.path() + QStringLiteral("/.asoundrc"));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("pcm.!default {\n  type hw\n  card 57\n}\nctl.!default {\n  type hw\n  card 57\n}\n");
    }
    brantel::test::ScriptedPrompts prompts;
    brantel::installStartupMessageBoxes();
    brantel::test::prepareEntryWindow();
    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("quiet"));
    brantel::test::RepoBuilder(repo).file("a.txt", "1\n").commitAll("First commit");

    QStringList statusLines;
    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1000, 700), true);
    const QString atStart = entry.window->statusBar()->currentMessage();
    QObject::connect(entry.window->statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& text) { statusLines << text; });
    QString error;
    ASSERT_TRUE(entry.runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();
    brantel::processGuiEvents();

    QStringList sound;
    for (const brantel::test::ScriptedPrompts::Shown& shown : prompts.shown)
        for (const char* word : {"ALSA", "PCM", "card", "wave mapper", "audio"})
            if (shown.text.contains(QLatin1String(word))) {
                sound << shown.title + ": " + shown.text;
                break;
            }
    EXPECT_EQ(sound, QStringList());
    statusLines.prepend(atStart);
    EXPECT_TRUE(statusLines.contains("Sound is off: unable to open wave mapper device"))
        << statusLines.join(" | ").toStdString();
    Vantorel::Log::disableMessageBoxes();
    delete entry.window;
    delete entry.runtime;
    Vantorel::Log::setMessageBoxHandler(nullptr);
    brantel::setProcessEndHook(nullptr);
}

// The window as the entry builds it carries the explorer's branch, tag and stash panel; a
// commit made in the window moves the graph's labels with the references.
TEST(MainWindowScreenshot, SidePanelListsTheRepositoryAndTheGraphFollowsACommit)
{
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();

    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("panels"));
    brantel::test::RepoBuilder builder(repo);
    builder.file("a.txt", "1\n").commitAll("First commit").branch("feature").tag("v1");
    builder.file("a.txt", "2\n").commitAll("Second commit");
    brantel::test::RepoBuilder(dir.filePath("origin.git"), true);
    builder.remote("origin", dir.filePath("origin.git"));
    builder.git({"push", "-q", "origin", "main"});
    builder.git({"fetch", "-q", "origin"});
    builder.file("a.txt", "stashed\n");
    builder.git({"stash", "push", "-q", "-m", "kept for later"});

    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1400, 900), true);
    auto* runtime = entry.runtime;
    QString error;
    ASSERT_TRUE(runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();

    auto* panel = runtime->explorer()->findChild<brantel::tree::GitSolution*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisibleTo(entry.window));
    for (const char* button : {"commandLinkButton_local", "commandLinkButton_remote", "commandLinkButton_tags",
                               "commandLinkButton_stashes"})
        panel->findChild<QCommandLinkButton*>(button)->click();
    QStringList local = rowTexts(panel->findChild<QTreeWidget*>("treeWidget_local"));
    local.sort();
    EXPECT_EQ(local, QStringList({"refs/heads/feature", "refs/heads/main", "refs/stash"}));
    EXPECT_EQ(rowTexts(panel->findChild<QTreeWidget*>("treeWidget_remote")), QStringList({"refs/remotes/origin/main"}));
    EXPECT_EQ(rowTexts(panel->findChild<QTreeWidget*>("treeWidget_tags")), QStringList({"refs/tags/v1"}));
    EXPECT_EQ(rowTexts(panel->findChild<QTreeWidget*>("treeWidget_stashes")), QStringList({"On main: kept for later"}));

    const QString before = builder.head();
    EXPECT_EQ(labelsOf(before).count("heads/main"), 1u);
    builder.file("b.txt", "new\n").stage({"b.txt"});
    brantel::ai::CommitInspectorWidget* inspector = runtime->commitInspector();
    ASSERT_NE(inspector, nullptr);
    inspector->findChild<QTextEdit*>("textEditMessage")->setPlainText("Third commit");
    inspector->findChild<QLineEdit*>("lineEditName")->setText("Window User");
    inspector->findChild<QLineEdit*>("lineEditEmail")->setText("window@example.com");
    inspector->showCommitEditor(true);
    QTest::mouseClick(inspector->findChild<QToolButton*>("toolButtonCommit"), Qt::LeftButton);
    brantel::test::settleRefresh();

    const QString after = builder.head();
    ASSERT_NE(after, before);
    // The window lists no remote here: the labels are the local references, as git has them now.
    EXPECT_EQ(labelsOf(after), gitRefsAt(repo, after));
    EXPECT_EQ(labelsOf(before), gitRefsAt(repo, before));
    EXPECT_EQ(labelsOf(after).count("heads/main"), 1u);
    EXPECT_EQ(rowTexts(panel->findChild<QTreeWidget*>("treeWidget_stashes")), QStringList({"On main: kept for later"}));

    delete entry.window;
    delete runtime;
    brantel::setProcessEndHook(nullptr);
}

} // namespace
