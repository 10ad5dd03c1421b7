/*
 * Checks how a document saves, loads and resets the graph it is attached to, and which signals,
 * path and modified flag each step leaves behind. The fixture attaches the document to a graph and
 * a scene, then makes a temporary folder the current one, so that relative names resolve there.
 * Tests change the graph directly and learn through the document's signal log whether it noticed.
 * The failure cases compare the exact error text and then check that the state from before is
 * intact.
 */
#include "DataFlowGraphModel.h"
#include "DataFlowGraphicsScene.h"
#include "EzFlowDocument.h"
#include "GraphTestModels.h"

#include "AppTestSupport.h"
#include "FileSizeLimit.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace brantel;
using namespace brantel::automation;
using namespace brantel::nodegraph;

namespace {

void writeSceneText(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of stopping the test.
QByteArray readSceneText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class EzFlowDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without this call the document refuses to load, save or reset, as the last test shows.
        document.attach(&graph, &scene);
        QDir::setCurrent(home.folder("work"));
    }
    // The process leaves the temporary folder here, before the fixture's members, and with them
    // the temporary home, are destroyed.
    void TearDown() override { QDir::setCurrent(QDir::rootPath()); }

    // Records every signal of the document, in order.
    QStringList watch() {
        // The lambdas capture the plain pointer, while `logs` owns the list. Logs from earlier
        // calls stay connected and go on recording, so they must live on; holding them by
        // unique_ptr keeps their addresses fixed when the vector grows.
        auto* log = new QStringList();
        logs.emplace_back(log);
        // Only the file name is logged, which keeps the temporary folder out of the expectations.
        // A cleared path appears as "path " with nothing after it.
        QObject::connect(&document, &EzFlowDocument::currentFilePathChanged, &document,
                         [log](const QString& p) { *log << "path " + QFileInfo(p).fileName(); });
        QObject::connect(&document, &EzFlowDocument::modifiedChanged, &document,
                         [log](bool m) { *log << (m ? "modified" : "unmodified"); });
        QObject::connect(&document, &EzFlowDocument::documentReset, &document, [log] { *log << "reset"; });
        QObject::connect(&document, &EzFlowDocument::documentLoaded, &document, [log] { *log << "loaded"; });
        QObject::connect(&document, &EzFlowDocument::documentSaved, &document, [log] { *log << "saved"; });
        return {};
    }
    // Returns the log of the latest watch() call, so watch() must have run at least once; back()
    // on an empty vector is undefined.
    const QStringList& log() const { return *logs.back(); }

    test::OffscreenApp app;
    test::TempHome home;
    // The scene is built on the graph, so the graph is declared before it and destroyed after it.
    DataFlowGraphModel graph{nodegraph::testing::testRegistry()};
    DataFlowGraphicsScene scene{graph};
    EzFlowDocument document{nullptr};
    std::vector<std::unique_ptr<QStringList>> logs;
};

TEST_F(EzFlowDocumentTest, SavesToTheAbsolutePathWithTheSuffixAdded) {
    // A name without a suffix gets ".flow" added, and so does one that ends in a bare dot, which
    // gives "demo..flow". A suffix that is already there is kept, even a different one such as
    // ".json".
    struct Row {
        QString given;
        QString written;
    } rows[] = {
        {"flows/demo", "flows/demo.flow"},
        {"demo.", "demo..flow"},
        {"demo.json", "demo.json"},
        {"deep/er/scene.flow", "deep/er/scene.flow"},
    };
    for (const Row& row : rows) {
        // The new node marks the document as modified in each round, so the check for a cleared
        // flag below tests the save and not a leftover state.
        graph.addNode("Source");
        QString error;
        ASSERT_TRUE(document.saveAs(row.given, &error)) << error.toStdString();
        const QString expected = QDir::current().absoluteFilePath(row.written);
        EXPECT_EQ(document.currentFilePath(), expected) << row.given.toStdString();
        EXPECT_TRUE(QFile::exists(expected));
        EXPECT_FALSE(document.isModified());
        // Both sides are compared as parsed objects, so layout plays no part here; the text form
        // is checked once after the loop.
        EXPECT_EQ(QJsonDocument::fromJson(readSceneText(expected)).object(), graph.save());
    }
    EXPECT_EQ(document.displayName(), "scene.flow");
    // Indented, keys in order, as Qt writes JSON.
    EXPECT_TRUE(readSceneText(document.currentFilePath()).startsWith("{\n    \"connections\": [\n"));
}

TEST_F(EzFlowDocumentTest, SignalsFollowTheTransitions) {
    watch();
    graph.addNode("Source");
    graph.addNode("Sum");
    EXPECT_EQ(log(), QStringList({"modified"})) << "once per stretch of edits";
    ASSERT_TRUE(document.saveAs("a.flow"));
    // The order is part of the expectation: new path, then cleared flag, then the saved signal.
    EXPECT_EQ(log(), QStringList({"modified", "path a.flow", "unmodified", "saved"}));

    watch();
    ASSERT_TRUE(document.save());
    EXPECT_EQ(log(), QStringList({"saved"})) << "an unchanged document is written all the same";

    watch();
    // The path is the one already set and the document is unmodified, so neither of those signals
    // may fire.
    ASSERT_TRUE(document.load("a.flow"));
    EXPECT_EQ(log(), QStringList({"loaded"})) << "loading creates nodes without marking the document";
    EXPECT_EQ(graph.nodeCount(), 2u);

    watch();
    // Moving a node counts as an edit too, so the reset that follows has both a flag and a path to
    // clear.
    graph.setNodePosition(graph.allNodeIds().front(), {5, 5});
    ASSERT_TRUE(document.reset());
    EXPECT_EQ(log(), QStringList({"modified", "path ", "unmodified", "reset"}));
    EXPECT_EQ(graph.nodeCount(), 0u);
    EXPECT_EQ(document.displayName(), "Untitled");

    watch();
    // A second reset finds nothing to clear, yet still announces itself.
    ASSERT_TRUE(document.reset());
    EXPECT_EQ(log(), QStringList({"reset"}));

    QString error;
    // Resetting dropped the path, so a plain save has no target. It must fail without a signal.
    EXPECT_FALSE(document.save(&error));
    EXPECT_EQ(error, "No scene file path is set.");
    EXPECT_EQ(log(), QStringList({"reset"}));
}

TEST_F(EzFlowDocumentTest, AFailedLoadKeepsTheSceneThePathAndTheFlag) {
    const QString work = QDir::currentPath();
    writeSceneText("good.flow", R"({"nodes":[{"id":0,"internal-data":{"model-name":"Source"}}],"connections":[]})");
    ASSERT_TRUE(document.load("good.flow"));
    // The extra node makes the current state differ from good.flow: two nodes and a set flag. A
    // failed load that had emptied the graph or gone back to the file would show up in the checks
    // below.
    graph.addNode("Sum");
    ASSERT_TRUE(document.isModified());
    // A null content means that the file is never written, which is how the first row gets its
    // missing file.
    struct Row {
        const char* file;
        QByteArray content;
        QString error;
    } rows[] = {
        {"missing.flow", {}, "Unable to open scene file:\n" + work + "/missing.flow"},
        {"array.flow", "[1, 2]", "Scene file is not a valid JSON object:\n" + work + "/array.flow"},
        {"broken.flow", "{\"nodes\": [", "Scene file is not a valid JSON object:\n" + work + "/broken.flow"},
        {"unknown.flow", R"({"nodes":[{"id":1,"internal-data":{"model-name":"Nope"}}]})",
         "Unable to load scene JSON: node 0 names an unknown model \"Nope\""},
        // An id at the top of the range would leave the next node the invalid id.
        {"top.flow", R"({"nodes":[{"id":4294967294,"internal-data":{"model-name":"Source"}}]})",
         "Unable to load scene JSON: node 0 (\"Source\") has the id 4294967294, above the largest node id 2147483647"},
        {"link.flow",
         R"({"nodes":[{"id":1,"internal-data":{"model-name":"Source"}}],
             "connections":[{"outNodeId":1,"outPortIndex":0,"intNodeId":2,"inPortIndex":0}]})",
         "Unable to load scene JSON: connection 0 joins a node that does not exist"},
    };
    for (const Row& row : rows) {
        if (!row.content.isNull())
            writeSceneText(row.file, row.content);
        watch();
        QString error;
        EXPECT_FALSE(document.load(row.file, &error)) << row.file;
        EXPECT_EQ(error, row.error) << row.file;
        // Loading must find the fault before it announces anything, even when, as in the last row,
        // the nodes are fine and only a connection is bad.
        EXPECT_TRUE(log().isEmpty()) << row.file;
        EXPECT_EQ(document.currentFilePath(), work + "/good.flow");
        EXPECT_TRUE(document.isModified());
        EXPECT_EQ(graph.nodeCount(), 2u) << row.file;
    }
}

// The largest id a scene may hold loads, and nodes added after it save a scene that loads again.
TEST_F(EzFlowDocumentTest, NodesAddedAfterTheLargestIdSaveASceneThatLoads) {
    // The id is 2147483647, the largest a scene may hold, so the nodes added next cannot simply
    // take the number above it and still be loadable.
    writeSceneText("high.flow", R"({"nodes":[{"id":2147483647,"internal-data":{"model-name":"Source"}}],"connections":[]})");
    ASSERT_TRUE(document.load("high.flow"));
    const NodeId first = graph.addNode("Source");
    const NodeId second = graph.addNode("Sum");
    EXPECT_NE(first, InvalidNodeId);
    EXPECT_NE(second, InvalidNodeId);
    EXPECT_NE(first, second);
    ASSERT_TRUE(document.saveAs("again.flow"));
    QString error;
    EXPECT_TRUE(document.load("again.flow", &error)) << error.toStdString();
    EXPECT_EQ(graph.nodeCount(), 3u);
}

// A child process under a file-size limit: the save that the limit cuts short fails and the file
// it would replace stays whole.
TEST_F(EzFlowDocumentTest, ASaveCutShortFailsAndLeavesTheOldFileWhole) {
    writeSceneText("scene.flow", "old");
    // Forty nodes make the scene much longer than the 512 bytes allowed below, so the write has to
    // break off.
    for (int i = 0; i < 40; ++i)
        graph.addNode("Source");
    EXPECT_TRUE(test::succeedsUnderFileSizeLimit(512, [&] {
        QString error;
        return !document.saveAs("scene.flow", &error) && error.startsWith("Unable to save scene file:\n");
    })) << "the save reported success";
    // The parent process reads the file after the child has failed in its attempt to replace it.
    EXPECT_EQ(readSceneText("scene.flow"), "old");
    // Hidden files are listed as well, so a temporary file left behind by the broken save would be
    // noticed.
    EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList({"scene.flow"}));
}

TEST_F(EzFlowDocumentTest, AFailedSaveReportsAndKeepsState) {
    // A regular file stands where the path needs a folder, so the save fails whatever rights the
    // user running the tests has.
    writeSceneText("blocker", "a file where a folder should be");
    graph.addNode("Source");
    QString error;
    EXPECT_FALSE(document.saveAs("blocker/scene.flow", &error));
    EXPECT_EQ(error, "Unable to save scene file:\n" + QDir::current().absoluteFilePath("blocker/scene.flow"));
    // The path is taken over only when a save succeeds, and the edit stays marked as unsaved.
    EXPECT_TRUE(document.currentFilePath().isEmpty());
    EXPECT_TRUE(document.isModified());

    // This document is never attached. The four operations must refuse with the same message,
    // whether or not they would touch a file.
    EzFlowDocument loose(nullptr);
    for (const auto& failing : std::vector<std::function<bool(QString*)>>{
             [&](QString* e) { return loose.load("x.flow", e); },
             [&](QString* e) { return loose.saveAs("x.flow", e); },
             [&](QString* e) { return loose.reset(e); },
             [&](QString* e) { return loose.loadSceneObject({}, e); }}) {
        // Clearing the text keeps the message of the previous round from satisfying the check.
        error.clear();
        EXPECT_FALSE(failing(&error));
        EXPECT_EQ(error, "EzFlow document is not attached to a graph model.");
    }
}

} // namespace
