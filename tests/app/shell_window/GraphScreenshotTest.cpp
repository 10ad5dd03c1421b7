// The revision graph as the main window shows it on a fixture, read back from its frame buffer:
// the lane-0 ribbon, the green reference borders, the orange pending row, lit label text and,
// after an analysis, the red status mark. The same runs again in a child process at
// QT_SCALE_FACTOR=2 started from another working directory. Pictures stay in tests/artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "Corvane.h"
#include "GLWidget.h"
#include "GUIGraph.h"
#include "GUIRevNode.h"
#include "EntryWindow.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "GuiEvents.h"
#include "ProcessEnd.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TestPaths.h"
#include "TimeUnit.h"

namespace {

using brantel::graph::GUIGraph;
using brantel::graph::GUIRevNode;

// A widget's rectangle in the frame buffer's pixels (origin top-left), from its place in the
// graph: the graph's position and scale (labels draw at their own size whatever their scale).
QRect pixelRect(GUIGraph& graph, Vantorel::GUI& widget, int imageHeight, float inset = 0)
{
    const float s = graph.scale();
    const float own = 1.0f;
    const float left = graph.position().x + s * widget.x();
    const float bottom = graph.position().y + s * widget.y();
    const float right = left + s * own * widget.width();
    const float top = bottom + s * own * widget.height();
    return QRectF(QPointF(left + inset, imageHeight - top + inset), QPointF(right - inset, imageHeight - bottom - inset))
        .toAlignedRect();
}

int countPixels(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& wanted)
{
    int n = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (wanted(image.pixelColor(x, y)))
                ++n;
    return n;
}

bool near(const QColor& c, int r, int g, int b, int tolerance)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

template <class T> std::vector<T*> childrenOf(GUIGraph& graph)
{
    std::vector<T*> found;
    for (int i = 0; i < graph.childCount(); ++i)
        if (auto* child = dynamic_cast<T*>(graph.child(i)))
            found.push_back(child);
    return found;
}

void checkTheGraphPicture(const QString& pictureName)
{
    brantel::test::ScriptedPrompts prompts;
    brantel::test::prepareEntryWindow();

    QTemporaryDir dir;
    const QString repo = dir.filePath(QStringLiteral("graphed"));
    brantel::test::RepoBuilder builder(repo);
    builder.file("a.txt", "1\n").commitAll("First commit");
    builder.file("a.txt", "2\n").commitAll("Second commit");
    builder.file("a.txt", "3\n").commitAll("Third commit");
    builder.file("a.txt", "changed\n");

    const brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1600, 1000));
    auto* runtime = entry.runtime;
    auto* window = entry.window;
    QString error;
    ASSERT_TRUE(runtime->openProjectRoot(repo, &error)) << error.toStdString();
    brantel::test::settleRefresh();
    GLWidget* widget = brantel::graph::revisionGraphWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->objectName(), "mainview-gl");
    const std::shared_ptr<GUIGraph> shown = brantel::graph::shownGraph();
    ASSERT_NE(shown, nullptr);
    GUIGraph& graph = *shown;
    const QString head = builder.head();
    runtime->explorer()->aiAnalysis(head, QJsonObject{{"security_status", "High"}});
    const QImage image = widget->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/" + pictureName));
    const int h = image.height();

    GUIRevNode* pending = nullptr;
    GUIRevNode* newest = nullptr;
    GUIRevNode* status = nullptr;
    std::vector<GUIRevNode*> references;
    for (GUIRevNode* node : childrenOf<GUIRevNode>(graph)) {
        const std::string hash = Vantorel::orEmpty(node->commitHash);
        if (node->nodeKind == GUIRevNode::CommitLabel && hash == "00000000")
            pending = node;
        if (node->nodeKind == GUIRevNode::CommitLabel && hash == head.toStdString())
            newest = node;
        if (node->nodeKind == GUIRevNode::StatusIcon && hash == head.toStdString())
            status = node;
        if (node->nodeKind == GUIRevNode::ReferenceLabel)
            references.push_back(node);
    }
    ASSERT_TRUE(pending && newest && status);
    ASSERT_FALSE(references.empty());

    // The lane-0 ribbon between the pending row and the newest commit.
    const QRect pendingRect = pixelRect(graph, *pending, h);
    const QRect newestRect = pixelRect(graph, *newest, h);
    const QRect gap(QPoint(pendingRect.center().x() - 8, newestRect.bottom()),
                    QPoint(pendingRect.center().x() + 8, pendingRect.top()));
    EXPECT_GT(countPixels(image, gap, [](QColor c) { return near(c, 0, 178, 255, 40); }), 0)
        << "ribbon in " << gap.x() << "," << gap.y() << " " << gap.width() << "x" << gap.height();
    // The green border of the commit label that references name.
    EXPECT_GT(countPixels(image, pixelRect(graph, *newest, h),
                          [](QColor c) { return c.green() > 200 && c.red() < 90 && c.blue() < 90; }),
              0);
    // Orange text in the pending row's message.
    ASSERT_NE(pending->messageLabel, nullptr);
    EXPECT_GT(countPixels(image, pixelRect(graph, *pending->messageLabel, h),
                          [](QColor c) { return c.red() > 150 && c.red() > 1.5 * c.green() && c.green() > 60 && c.blue() < 80; }),
              0);
    // Lit text in the commit labels.
    EXPECT_GT(countPixels(image, pixelRect(graph, *newest, h),
                          [](QColor c) { return c.red() > 170 && c.green() > 170 && c.blue() > 170; }),
              0);
    // The red mark of the analysis.
    EXPECT_GT(countPixels(image, pixelRect(graph, *status, h).adjusted(-4, -4, 4, 4),
                          [](QColor c) { return c.red() > 120 && c.green() < 90 && c.blue() < 90; }),
              0);

    delete window;
    delete runtime;
    brantel::setProcessEndHook(nullptr);
}

TEST(GraphScreenshot, ShowsRibbonLabelsPendingRowAndTheAnalysisMark)
{
    if (qEnvironmentVariableIsSet("BRANTEL_GRAPH_SCREENSHOT_CHILD"))
        checkTheGraphPicture(QStringLiteral("graph-scale2.png"));
    else
        checkTheGraphPicture(QStringLiteral("graph.png"));
}

// The same picture at twice the scale, from a working directory without the program's data.
TEST(GraphScreenshot, HoldsAtScaleTwoFromAnotherWorkingDirectory)
{
    if (qEnvironmentVariableIsSet("BRANTEL_GRAPH_SCREENSHOT_CHILD"))
        GTEST_SKIP() << "runs in the parent";
    QTemporaryDir elsewhere;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QStringLiteral("BRANTEL_GRAPH_SCREENSHOT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(elsewhere.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=GraphScreenshot.ShowsRibbonLabelsPendingRowAndTheAnalysisMark")});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.right(4000).toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.right(2000).toStdString();
}

} // namespace
