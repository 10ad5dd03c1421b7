// The revision graph built by the explorer's refresh on real-git fixtures, checked against git:
// rows, edges, reference labels, stash badges and the pending row; then the clicks and the
// AI marks.
#include <QCoreApplication>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../engine/LogCapture.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "GLWidget.h"
#include "GUIGraph.h"
#include "GUILabel.h"
#include "GameFont.h"
#include "GUILine.h"
#include "GUIRevNode.h"
#include "GitHome.h"
#include "HttpFake.h"
#include "SettingsStores.h"
#include "ClientManager.h"
#include "GraphHooks.h"
#include "LoadingScreen.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "ScreenSwitcher.h"
#include "TempHome.h"

using brantel::graph::CommitRecord;
using brantel::graph::GUIGraph;
using brantel::graph::GUILine;
using brantel::graph::GUIRevNode;
using brantel::test::RepoBuilder;

namespace {

[[maybe_unused]] ::testing::Environment* const gitHome =
    ::testing::AddGlobalTestEnvironment(new brantel::test::GitHomeEnvironment);

std::vector<std::string> lines(const QString& text)
{
    std::vector<std::string> result;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        result.push_back(line.toStdString());
    return result;
}

// Over 200 commits: a long linear start, then a branch merge, a second root merged in, an
// octopus, both tag kinds, a bare origin behind by one commit, and two stashes on one commit.
void buildHistory(RepoBuilder& repo, RepoBuilder& origin)
{
    repo.file("a.txt", "0\n").commitAll("start");
    for (int i = 1; i < 200; ++i)
        repo.file("a.txt", QByteArray::number(i) + "\n").commitAll(QStringLiteral("linear %1").arg(i));
    repo.branch("feature").checkout("feature");
    repo.file("f.txt", "f1\n").commitAll("feature one");
    repo.file("f.txt", "f2\n").commitAll("feature two");
    repo.checkout("main");
    repo.file("a.txt", "main\n").commitAll("main after branch");
    repo.git({"merge", "--no-ff", "--no-commit", "feature"});
    repo.commit("Merge feature");
    repo.git({"checkout", "--orphan", "other"});
    repo.git({"rm", "-rf", "-q", "."});
    repo.file("o.txt", "o1\n").commitAll("other root");
    repo.file("o.txt", "o2\n").commitAll("other two");
    repo.checkout("main");
    repo.git({"merge", "--no-ff", "--no-commit", "--allow-unrelated-histories", "other"});
    repo.commit("Merge other root");
    for (const char* name : {"x", "y", "z"}) {
        repo.git({"checkout", "-q", "-b", name, "main"});
        repo.file(QStringLiteral("%1.txt").arg(name), "x\n").commitAll(QStringLiteral("on %1").arg(name));
    }
    repo.checkout("main");
    repo.git({"merge", "--no-ff", "--no-commit", "x", "y", "z"});
    repo.commit("Octopus");
    repo.tag("v-light");
    repo.remote("origin", origin.path());
    repo.git({"push", "-q", "origin", "main"});
    repo.file("a.txt", "last\n").commitAll("after push");
    repo.git({"tag", "-a", "v-ann", "-m", "annotated", "HEAD~1"});
    repo.file("a.txt", "stash one\n");
    repo.git({"stash", "push", "-q", "-m", "first"});
    repo.file("a.txt", "stash two\n");
    repo.git({"stash", "push", "-q", "-m", "second"});
}

class GraphFixtureTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        window->resize(1200, 900);
        window->show();
    }
    void TearDown() override
    {
        if (GLWidget* widget = brantel::graph::revisionGraphWidget())
            delete widget;
        window.reset();
    }

    // A full refresh of the explorer on the repository, with the graph widget in the window.
    GUIGraph* refresh(Corvane& explorer, const QString& path)
    {
        explorer.setLocalPath(Vantorel::Str(path.toUtf8().constData()));
        explorer.setAutomaticRemoteAccess(true);
        explorer.showRevisionGUI();
        GLWidget* widget = brantel::graph::revisionGraphWidget();
        EXPECT_NE(widget, nullptr);
        if (!widget)
            return nullptr;
        if (widget->parentWidget() != window.get()) {
            window->setCentralWidget(widget);
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        EXPECT_TRUE(brantel::test::updated(explorer));
        return dynamic_cast<GUIGraph*>(widget->getGUI());
    }

    template <class T> std::vector<T*> children(GUIGraph& graph)
    {
        std::vector<T*> found;
        for (int i = 0; i < graph.childCount(); ++i)
            if (auto* child = dynamic_cast<T*>(graph.child(i)))
                found.push_back(child);
        return found;
    }

    std::map<std::string, GUIRevNode*> commitNodes(GUIGraph& graph)
    {
        std::map<std::string, GUIRevNode*> nodes;
        for (GUIRevNode* node : children<GUIRevNode>(graph))
            if (node->nodeKind == GUIRevNode::CommitLabel)
                nodes[Vantorel::orEmpty(node->commitHash)] = node;
        return nodes;
    }

    // The texts of the kind's nodes on the commit's row (reference labels and stash badges).
    std::multiset<std::string> rowTexts(GUIGraph& graph, GUIRevNode& commit, int kind, float rowOffset)
    {
        std::multiset<std::string> texts;
        for (GUIRevNode* node : children<GUIRevNode>(graph))
            if (node->nodeKind == kind && node->y() == commit.y() + rowOffset)
                texts.insert(Vantorel::orEmpty(node->text()));
        return texts;
    }

    brantel::test::TempHome home;
    std::unique_ptr<QMainWindow> window;
};

TEST_F(GraphFixtureTest, RowsEdgesLabelsAndBadgesFollowGit)
{
    RepoBuilder origin(home.folder("origin.git"), true);
    RepoBuilder repo(home.folder("work"));
    buildHistory(repo, origin);
    Corvane explorer(nullptr, false);
    GUIGraph* graph = refresh(explorer, repo.path());
    ASSERT_NE(graph, nullptr);

    // Rows: the pending node at row 0, then git's own order of the 200 newest commits.
    const std::vector<std::string> log = lines(repo.git({"log", "--format=%H", "-200"}));
    ASSERT_EQ(log.size(), 200u);
    ASSERT_EQ(graph->commits.size(), 201u);
    EXPECT_EQ(graph->commits.back().hash, "00000000");
    EXPECT_EQ(graph->commits.back().y, 0.0f);
    for (size_t i = 0; i < log.size(); ++i) {
        const CommitRecord& record = graph->commits[graph->commits.size() - 2 - i];
        EXPECT_EQ(record.hash, log[i]) << i;
        EXPECT_EQ(record.y, 50.0f * float(i + 1)) << i;
    }

    // Edges: exactly the parent links inside the window, each ending at its parent's lane and row.
    std::set<std::string> window(log.begin(), log.end());
    window.insert("00000000");
    std::vector<std::pair<std::string, std::string>> links;
    links.push_back({"00000000", log[0]});
    for (const std::string& line : lines(repo.git({"log", "--format=%H %P", "-200"}))) {
        const QStringList fields = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        for (int k = 1; k < fields.size(); ++k)
            if (window.count(fields[k].toStdString()))
                links.push_back({fields[0].toStdString(), fields[k].toStdString()});
    }
    const std::vector<GUILine*> edges = children<GUILine>(*graph);
    ASSERT_EQ(edges.size(), links.size());
    const auto nodes = commitNodes(*graph);
    std::map<std::string, const CommitRecord*> records;
    for (const CommitRecord& record : graph->commits)
        records[record.hash] = &record;
    std::multiset<std::tuple<float, float, float, float, float>> expected, actual;
    for (const auto& [child, parent] : links) {
        GUIRevNode* node = nodes.at(child);
        const CommitRecord* p = records.at(parent);
        expected.insert({node->x() + node->width() * 0.5f, node->y() + node->height() + 3.5f,
                         node->width() * 0.5f + 2 * p->x, 2 * p->y - 3.5f, float(p->lane * 50 + 10)});
    }
    for (const GUILine* edge : edges)
        actual.insert({edge->start.x, edge->start.y, edge->end.x, edge->end.y, edge->end.z});
    EXPECT_EQ(actual, expected);

    // Labels: the local refs git peels to each commit, the remote ones of ls-remote.
    std::map<std::string, std::multiset<std::string>> wanted;
    for (const std::string& line :
         lines(repo.git({"for-each-ref", "--format=%(objectname) %(*objectname) %(refname)"}))) {
        const QStringList f = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        const std::string target = (f.size() == 3 ? f[1] : f[0]).toStdString();
        const std::string name = f.back().toStdString();
        if (name.rfind("refs/stash", 0) == 0)
            continue;
        wanted[target].insert(name.substr(5));
    }
    for (const std::string& line : lines(repo.git({"ls-remote", "origin"}))) {
        const QStringList f = QString::fromStdString(line).split('\t');
        std::string name = f[1].toStdString();
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "^{}") == 0)
            continue;
        if (name.rfind("refs/", 0) == 0)
            name = name.substr(5);
        wanted[f[0].toStdString()].insert(name);
    }
    for (const auto& [hash, node] : nodes) {
        const auto labels = rowTexts(*graph, *node, GUIRevNode::ReferenceLabel, 0);
        const auto want = wanted.count(hash) ? wanted.at(hash) : std::multiset<std::string>();
        EXPECT_EQ(labels, want) << hash;
    }

    // Badges: both stashes sit on their base commit.
    const std::string base = repo.git({"rev-parse", "stash@{0}^1"}).toStdString();
    EXPECT_EQ(base, repo.git({"rev-parse", "stash@{1}^1"}).toStdString());
    EXPECT_EQ(rowTexts(*graph, *nodes.at(base), GUIRevNode::StashBadge, -45),
              (std::multiset<std::string>{"Stash 0", "Stash 1"}));
    EXPECT_EQ(children<GUIRevNode>(*graph).size() > 0, true);
}

TEST_F(GraphFixtureTest, DetachedHeadAndAMergeInProgressShowInTheLabelsAndThePendingRow)
{
    RepoBuilder repo(home.folder("small"));
    repo.file("a.txt", "1\n").commitAll("one");
    repo.file("a.txt", "2\n").commitAll("two");
    repo.branch("side").checkout("side");
    repo.file("a.txt", "side\n").commitAll("side change");
    repo.checkout("main");
    repo.file("a.txt", "main\n").commitAll("main change");
    const QString head = repo.head();
    repo.git({"checkout", "-q", "--detach", "HEAD~1"});
    Corvane explorer(nullptr, false);
    GUIGraph* graph = refresh(explorer, repo.path());
    ASSERT_NE(graph, nullptr);
    auto nodes = commitNodes(*graph);
    // for-each-ref lists no HEAD, detached or not: no ref names the detached commit.
    const std::string detached = repo.head().toStdString();
    EXPECT_EQ(graph->commits[graph->commits.size() - 2].hash, detached);
    EXPECT_TRUE(rowTexts(*graph, *nodes.at(detached), GUIRevNode::ReferenceLabel, 0).empty());

    repo.git({"checkout", "-q", "main"});
    brantel::test::runGit(repo.path(), {"merge", "side"}); // conflicts: the merge stays in progress
    graph = refresh(explorer, repo.path());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->commits.back().hash, "00000000");
    EXPECT_EQ(graph->commits.back().message, "The repository is in a merge state.");
    nodes = commitNodes(*graph);
    EXPECT_TRUE(rowTexts(*graph, *nodes.at(head.toStdString()), GUIRevNode::ReferenceLabel, 0).count("heads/main"));
}

TEST_F(GraphFixtureTest, ClicksReachTheExplorerAndAnalysesMarkTheStatusIcon)
{
    RepoBuilder repo(home.folder("clicks"));
    repo.file("a.txt", "1\n").commitAll("one");
    repo.file("a.txt", "2\n").commitAll("two");
    repo.file("a.txt", "stashed\n");
    repo.git({"stash", "push", "-q"});
    repo.file("a.txt", "pending\n");
    Corvane explorer(nullptr, false);
    GUIGraph* graph = refresh(explorer, repo.path());
    ASSERT_NE(graph, nullptr);
    EXPECT_NE(graph->commits.back().message.find("Uncommitted ("), std::string::npos);

    brantel::graph::ExplorerHooks& hooks = brantel::graph::explorerHooks();
    const brantel::graph::ExplorerHooks saved = hooks;
    std::vector<std::string> clicks;
    hooks.updateIndex = [&] { clicks.push_back("index"); };
    hooks.openCommit = [&](const std::string& hash) { clicks.push_back("commit " + hash); };
    hooks.openStash = [&](const brantel::graph::Stash* stash) { clicks.push_back("stash " + stash->message); };
    auto nodes = commitNodes(*graph);
    Vantorel::GUIMouseInput press(1, 1, 1, 0, 0, 0, 0, 0);
    nodes.at("00000000")->mousePressed(press);
    const std::string head = repo.head().toStdString();
    nodes.at(head)->mousePressed(press);
    EXPECT_EQ(GUIRevNode::selected(), nodes.at(head));
    for (GUIRevNode* node : children<GUIRevNode>(*graph))
        if (node->nodeKind == GUIRevNode::StashBadge)
            node->mousePressed(press);
    hooks = saved;
    ASSERT_EQ(clicks.size(), 3u);
    EXPECT_EQ(clicks[0], "index");
    EXPECT_EQ(clicks[1], "commit " + head);
    EXPECT_EQ(clicks[2].rfind("stash ", 0), 0u);

    // The status icon of the commit takes the analysis's mark; other commits keep none.
    explorer.aiAnalysis(QString::fromStdString(head), QJsonObject{{"security_status", "High"}});
    int marked = 0;
    for (GUIRevNode* node : children<GUIRevNode>(*graph))
        if (node->nodeKind == GUIRevNode::StatusIcon && node->statusGlyph != 0) {
            ++marked;
            EXPECT_EQ(node->statusGlyph, 0xF057);
            EXPECT_EQ(std::string(Vantorel::orEmpty(node->statusText)), "High");
            EXPECT_FLOAT_EQ(node->statusColor.r, 0.913f);
        }
    EXPECT_EQ(marked, 1);
    explorer.chatUpdated(QString::fromStdString(head), false, 3, true);
    for (GUIRevNode* node : children<GUIRevNode>(*graph))
        if (node->nodeKind == GUIRevNode::ChatIcon && std::string(Vantorel::orEmpty(node->commitHash)) == head) {
            EXPECT_FLOAT_EQ(node->statusColor.r, 0.7725f);
        }
}

// The loading screen's progress timer ticks on the screen: when the graph widget goes, the
// screens go with it and the timer must not tick on. Its ticks are watched (and, once the
// widget is gone, swallowed, since a tick would read the freed screen).
class LoadingTimerTicks : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* timer = event->type() == QEvent::Timer ? qobject_cast<QTimer*>(object) : nullptr;
        if (!timer || timer->parent() || timer->interval() != 100)
            return false;
        if (std::find(timers.begin(), timers.end(), timer) == timers.end())
            timers.emplace_back(timer);
        ++ticks;
        return swallow;
    }
    std::vector<QPointer<QTimer>> timers;
    int ticks = 0;
    bool swallow = false;
};

TEST_F(GraphFixtureTest, DestroyingTheGraphWidgetStopsTheLoadingTimer)
{
    RepoBuilder repo(home.folder("loading"));
    repo.file("a.txt", "1\n").commitAll("one");
    Corvane explorer(nullptr, false);
    ASSERT_NE(refresh(explorer, repo.path()), nullptr);
    LoadingTimerTicks ticks;
    QCoreApplication::instance()->installEventFilter(&ticks);
    brantel::graph::startLoading(repo.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ticks.timers.empty(); }, 10000));
    delete brantel::graph::revisionGraphWidget();
    ticks.swallow = true;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QTimer>& timer : ticks.timers)
        EXPECT_TRUE(!timer || !timer->isActive()) << "a loading timer ticks on after its screen";
    QCoreApplication::instance()->removeEventFilter(&ticks);
    for (const QPointer<QTimer>& timer : ticks.timers)
        if (timer)
            timer->stop();
}

// The sync poll of the collaboration server marks the discussed commit's chat icon with the
// colour of its count and shared flag.
TEST_F(GraphFixtureTest, ASyncReplyColoursTheDiscussedCommitsChatIcon)
{
    RepoBuilder repo(home.folder("chat"));
    repo.file("a.txt", "1\n").commitAll("one");
    repo.file("a.txt", "2\n").commitAll("two");
    const std::string head = repo.head().toStdString();
    const std::string first = repo.git({"rev-parse", "HEAD~1"}).trimmed().toStdString();
    Corvane explorer(nullptr, false);
    GUIGraph* graph = refresh(explorer, repo.path());
    ASSERT_NE(graph, nullptr);

    brantel::test::HttpFake server;
    ASSERT_TRUE(server.listen());
    server.route("POST", "/api/client/sync",
                 brantel::test::HttpResponse(200, "application/json",
                                             QStringLiteral(R"({"status": "success", "channels": [
                                                 {"commit_sha": "%1", "message_count": 4, "is_shared": false},
                                                 {"commit_sha": "%2", "message_count": 2, "is_shared": true}]})")
                                                 .arg(QString::fromStdString(head), QString::fromStdString(first))
                                                 .toUtf8()));
    const Vantorel::Str savedBase = brantel::collaborationServerBaseUrl;
    brantel::collaborationServerBaseUrl = Vantorel::Str(server.baseUrl().toUtf8().constData());
    explorer.clientManager->syncUpdates();
    const auto chatColour = [&](const std::string& commit) {
        for (GUIRevNode* node : children<GUIRevNode>(*graph))
            if (node->nodeKind == GUIRevNode::ChatIcon && std::string(Vantorel::orEmpty(node->commitHash)) == commit)
                return node->statusColor.r;
        return -1.0f;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return chatColour(head) == 0.597f && chatColour(first) == 0.7725f; }, 20000))
        << chatColour(head) << " " << chatColour(first);
    brantel::collaborationServerBaseUrl = savedBase;
}

} // namespace

// Author names and messages are UTF-8: their letters are drawn as code points, and the
// status bar and log get no line per glyph.
TEST_F(GraphFixtureTest, NonAsciiAuthorsAndMessagesDrawWithoutMissingGlyphs)
{
    RepoBuilder repo(home.folder("letters"));
    repo.file("a.txt", "1\n").commitAll(QString::fromUtf8("Café für Łódź"));
    repo.git({"commit", "-q", "--amend", "--no-edit", "--author", QString::fromUtf8("Zoë Łukasz <z@example.org>")});
    Corvane explorer(nullptr, false);
    Vantorel::Testing::LogCapture log({Vantorel::Log::Warning, Vantorel::Log::Error});
    GUIGraph* graph = refresh(explorer, repo.path());
    ASSERT_NE(graph, nullptr);
    brantel::graph::revisionGraphWidget()->grabFramebuffer();
    QCoreApplication::processEvents();
    EXPECT_FALSE(log.contains("missing glyph -")) << "no byte above 127 becomes a negative code";
    for (const char* code : {"missing glyph 233 ", "missing glyph 321 ", "missing glyph 243 ", "missing glyph 235 "})
        EXPECT_FALSE(log.contains(code)) << code;
    EXPECT_FALSE(log.contains("FontMap::print"));
}

// The loading text fits the graph pane: scaled down in a small one, at its full size in a
// large one, and still inside after a step's text grows.
TEST_F(GraphFixtureTest, LoadingScreenTextFitsThePane)
{
    RepoBuilder repo(home.folder("loading"));
    repo.file("a.txt", "1\n").commitAll("one");
    Corvane explorer(nullptr, false);
    ASSERT_NE(refresh(explorer, repo.path()), nullptr); // the engine core and its fonts

    struct Pane {
        float width, height;
        bool fullSize;
    };
    for (const Pane pane : {Pane{380, 300, false}, Pane{996 - 520, 656 - 120, false}, Pane{1600, 1000, true}}) {
        brantel::graph::LoadingScreen screen(1.0f, 1.0f);
        screen.build(pane.width, pane.height);
        ASSERT_NE(screen.title, nullptr);
        screen.updateStep(2, "Process count: 1234 / 56789 (0.217322)", false);
        screen.updateStep(1, "", true);
        std::vector<Vantorel::GUILabel*> labels = screen.steps;
        labels.push_back(screen.title);
        for (Vantorel::GUILabel* label : labels) {
            const std::string text = Vantorel::orEmpty(label->text());
            const float left = label->x() + 20;
            const float right = left + label->font()->textWidth(label->text()) * label->textScale();
            const float top = label->y() + label->font()->lineHeight() * label->textScale();
            EXPECT_GE(left, 0) << text << " in " << pane.width;
            EXPECT_LE(right, pane.width) << text << " in " << pane.width;
            EXPECT_GE(label->y(), 0) << text << " in " << pane.height;
            EXPECT_LE(top, pane.height) << text << " in " << pane.height;
        }
        EXPECT_EQ(screen.title->textScale() == 1.5f, pane.fullSize) << pane.width;
    }
}

// git counts the commits of a large history for as long as it takes: the loading screen's ticks
// go on meanwhile, and the window answers before and while it shows.
TEST_F(GraphFixtureTest, TheLoadingScreenNeverWaitsForTheCommitCount)
{
    RepoBuilder repo(home.folder("counting"));
    repo.file("a.txt", "1\n").commitAll("one");
    Corvane explorer(nullptr, false);
    ASSERT_NE(refresh(explorer, repo.path()), nullptr);
    brantel::graph::ExplorerHooks& hooks = brantel::graph::explorerHooks();
    const brantel::graph::ExplorerHooks saved = hooks;
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto counted = std::make_shared<std::atomic<bool>>(false);
    // A count that lasts until the test lets it end (or, bounded, 3 s).
    hooks.countCommits = [released, counted](const QString&) {
        released.wait_for(std::chrono::seconds(3));
        counted->store(true);
        return 42;
    };
    LoadingTimerTicks loadingTicks;
    QCoreApplication::instance()->installEventFilter(&loadingTicks);
    brantel::graph::startLoading(repo.path());
    // Several loading ticks (100 ms each), and the window's events between them, pass while git
    // still counts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadingTicks.ticks >= 5; }, 2500));
    EXPECT_FALSE(counted->load()) << "a tick waited for the count";
    release->set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return counted->load(); }, 5000));
    QCoreApplication::instance()->removeEventFilter(&loadingTicks);
    EXPECT_TRUE(brantel::test::updated(explorer)); // the graph replaces the loading screen
    hooks = saved;
}

// The loading screen's text and fills are drawn without samples, the graph that replaces it
// with them.
TEST_F(GraphFixtureTest, TheLoadingScreenIsDrawnWithoutSamplesAndTheGraphWithThem)
{
    RepoBuilder repo(home.folder("sampled"));
    repo.file("a.txt", "1\n").commitAll("one");
    Corvane explorer(nullptr, false);
    ASSERT_NE(refresh(explorer, repo.path()), nullptr);
    GLWidget* widget = brantel::graph::revisionGraphWidget();
    EXPECT_TRUE(widget->isMultisampled());
    brantel::graph::startLoading(repo.path());
    EXPECT_FALSE(widget->isMultisampled());
    brantel::graph::doneLoading();
    EXPECT_TRUE(widget->isMultisampled());
}

// Drawing each kind of element once (what the first graph widget of a process does before its
// window maps) draws a loading screen and a graph into the widget's frame buffer and leaves the
// widget showing and drawing what it did.
TEST_F(GraphFixtureTest, DrawingEachKindOnceLeavesTheWidgetAsItWas)
{
    RepoBuilder repo(home.folder("once"));
    repo.file("a.txt", "1\n").commitAll("one");
    Corvane explorer(nullptr, false);
    GUIGraph* graph = refresh(explorer, repo.path());
    ASSERT_NE(graph, nullptr);
    GLWidget* widget = brantel::graph::revisionGraphWidget();
    const QImage before = widget->grabFramebuffer();
    const std::shared_ptr<GUIGraph> shown = brantel::graph::shownGraph();
    int frames = 0;
    const QMetaObject::Connection counted = QObject::connect(widget, &GLWidget::frameSwapped, [&] { ++frames; });
    brantel::graph::drawEachKindOnce();
    QObject::disconnect(counted);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(widget->getGUI(), graph);
    EXPECT_EQ(brantel::graph::shownGraph(), shown);
    EXPECT_TRUE(widget->isMultisampled());
    EXPECT_EQ(widget->grabFramebuffer(), before);
}

// Counts its frames; the graph decides from its place whether it is drawn.
class CountedElement : public Vantorel::GUI {
public:
    CountedElement() : GUI("counted", 0) {}
    void render() override { ++frames; }
    int frames = 0;
};
class CountedLine : public GUILine {
public:
    void render() override { ++frames; }
    int frames = 0;
};

// The graph draws only the elements on its pane or near it (a quarter of the pane around), and
// every edge (one may cross the pane between two commits outside it); what it leaves out stays
// visible and is drawn once the graph is moved to it.
TEST_F(GraphFixtureTest, TheGraphDrawsWhatLiesOnOrNearThePaneAndEveryEdge)
{
    RepoBuilder repo(home.folder("reach"));
    repo.file("a.txt", "1\n").commitAll("one");
    Corvane explorer(nullptr, false);
    ASSERT_NE(refresh(explorer, repo.path()), nullptr);
    GLWidget* widget = brantel::graph::revisionGraphWidget();
    Vantorel::GUI* shown = widget->getGUI();
    GUIGraph graph(1.0f, 1.0f);
    graph.setScale(1.0f);
    auto* near = new CountedElement;
    auto* far = new CountedElement;
    auto* farLine = new CountedLine;
    for (Vantorel::GUI* element : {static_cast<Vantorel::GUI*>(near), static_cast<Vantorel::GUI*>(far),
                                   static_cast<Vantorel::GUI*>(farLine)}) {
        element->setSize(100, 40);
        graph.addChild(element);
    }
    widget->setGUI(&graph);
    const float height = graph.height();
    auto* edge = new CountedElement;
    edge->setSize(100, 40);
    graph.addChild(edge);
    near->setPosition(10, height / 2);
    // Just below the pane, within the quarter around it.
    edge->setPosition(10, -height / 8 - 40);
    far->setPosition(10, -2 * height);
    farLine->setPosition(10, -2 * height);
    widget->grabFramebuffer();
    EXPECT_EQ(near->frames, 1);
    EXPECT_EQ(edge->frames, 1);
    EXPECT_EQ(far->frames, 0);
    EXPECT_EQ(farLine->frames, 1);
    EXPECT_TRUE(far->isVisible());

    graph.setPosition(0, 2 * height);
    widget->grabFramebuffer();
    EXPECT_EQ(far->frames, 1);
    EXPECT_EQ(near->frames, 1) << "now far below the pane";
    widget->setGUI(shown);
}

// A refresh's loading screen takes the size of the pane as it is now, not the size of the
// engine's first frame, so that its text fits a pane made small since.
TEST_F(GraphFixtureTest, ALoadingScreenTakesThePanesCurrentSize)
{
    RepoBuilder repo(home.folder("small"));
    repo.file("a.txt", "1\n").commitAll("one");
    Corvane explorer(nullptr, false);
    ASSERT_NE(refresh(explorer, repo.path()), nullptr);
    GLWidget* widget = brantel::graph::revisionGraphWidget();
    window->resize(380, 180);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget->height() < 200; }, 5000));
    brantel::graph::LoadingScreen* screen = brantel::graph::createLoadingScreen(Vantorel::Str(repo.path().toUtf8().constData()));
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->title, nullptr);
    const float ratio = float(widget->devicePixelRatioF());
    EXPECT_FLOAT_EQ(screen->width(), float(widget->width()) * ratio);
    EXPECT_FLOAT_EQ(screen->height(), float(widget->height()) * ratio);
    const float top = screen->title->y() + screen->title->font()->lineHeight() * screen->title->textScale();
    EXPECT_LE(top, screen->height());
    EXPECT_TRUE(brantel::test::updated(explorer)); // the graph replaces the loading screen
}
