/*
 * DiffViewer is driven as a user would drive it: a source file is loaded, a diff is loaded, the
 * diff is applied and the result saved. Source files live in a temporary folder, and
 * ScriptedPrompts both records the message boxes shown and supplies answers to file dialogs, so
 * nothing waits for a person. The tests read the outcome from the working lines, the hunks, the
 * panes and the bytes on disk. One test calls parseUnifiedDiff alone, to see hunks before they are
 * matched against a source.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>

#include "AppTestSupport.h"
#include "FileContents.h"
#include "DiffViewer.h"
#include "PatchApplier.h"
#include "ScriptedPrompts.h"

namespace {

using brantel::test::ScriptedPrompts;
using brantel::views::DiffViewer;
using brantel::views::DiffLine;

// The assertion returns from this helper only: the test is marked as failed, but its caller goes
// on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DiffViewerTest : public ::testing::Test {
protected:
    // Each call writes the same source.txt anew, so a test has one source file at a time and a
    // later call replaces the earlier content.
    QString sourceFile(const QByteArray& content) {
        const QString path = dir.filePath("source.txt");
        writeAll(path, content);
        return path;
    }
    // Looks through the boxes recorded since the list was last cleared; title and text must both
    // match exactly.
    bool failureBoxShown() const {
        for (const auto& shown : prompts.shown)
            if (shown.title == "Error" && shown.text == "Failed to apply diff.")
                return true;
        return false;
    }

    // Declared first, the application is built before the other members and destroyed after them.
    brantel::test::OffscreenApp app;
    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

// One row: the source's bytes, the diff, and what must come of them. The result is checked for
// failing rows too, since a failed apply may leave the lines changed or untouched.
struct Case {
    const char* name;
    QByteArray source;
    QString diff;
    QStringList result; // the working lines afterwards
    bool succeeded;
};

TEST_F(DiffViewerTest, AppliesTheTableOfCases) {
    const std::vector<Case> cases = {
        {"replace one line", "a\nb\nc\n", "@@ -1,3 +1,3 @@\n a\n-b\n+X\n c\n", {"a", "X", "c"}, true},
        {"two deletions", "a\nb\nc\nd\n", "@@ -1,4 +1,2 @@\n a\n-b\n-c\n d\n", {"a", "d"}, true},
        {"wrong header numbers", "a\nb\nc\n", "--- a/f\n+++ b/f\n@@ -40,3 +40,3 @@\n a\n-b\n+X\n c\n",
         {"a", "X", "c"}, true},
        {"context indentation is accepted", "  a\nb\n", "@@ -1,2 +1,2 @@\n a\n-b\n+B\n", {"  a", "B"}, true},
        {"deletion indentation is not", "a\n  b\n", "@@ -1,2 +1,2 @@\n a\n-b\n+B\n", {"a", "  b"}, false},
        {"empty diff", "a\nb\n", "", {"a", "b"}, true},
        {"equal context lines in a row", "f {\n}\n}\nend\n", "@@ -1,4 +1,5 @@\n }\n }\n+added\n end\n",
         {"f {", "}", "}", "added", "end"}, true},
        {"lines starting with -- are content", "x\n-- note\ny\n", "@@ -1,3 +1,3 @@\n x\n--- note\n+++ plus\n y\n",
         {"x", "++ plus", "y"}, true},
        {"unmatched context still applies, reported", "a\nb\nc\n", "@@ -1 +1 @@\n nothere\n+x\n",
         {"a", "b", "x", "c"}, false},
        {"an insert outside the text fails whole", "a\n", "@@ -50 +50 @@\n zzz\n+new\n", {"a"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure box left from the row before would otherwise count for this one.
        prompts.shown.clear();
        DiffViewer viewer;
        viewer.loadSourceFile(sourceFile(c.source));
        viewer.loadDiff(c.diff);
        // Applying is offered for the empty diff as well, which then succeeds and changes nothing.
        EXPECT_TRUE(viewer.applyButton()->isEnabled());
        EXPECT_EQ(viewer.applyDiff(), c.succeeded);
        EXPECT_EQ(viewer.workingLines(), c.result);
        EXPECT_EQ(failureBoxShown(), !c.succeeded);
        EXPECT_TRUE(viewer.saveButton()->isEnabled());
    }
}

TEST_F(DiffViewerTest, ParsingKeepsHeadersOfEveryFileAndDropsNoise) {
    // The first hunk keeps three lines, a deletion, an addition and a context line; the "No
    // newline" marker and the blank line after it are dropped. The malformed "@@ bad @@" starts no
    // third hunk.
    const QString diff = "diff --git a/f b/f\nindex 1..2\n--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n-a\n+b\n c\n"
                         "\\ No newline at end of file\n\n--- a/g\n+++ b/g\n@@ -3 +3 @@\n-x\n+y\n@@ bad @@\n";
    const auto hunks = brantel::views::patch::parseUnifiedDiff(diff);
    ASSERT_EQ(hunks.size(), 2);
    EXPECT_EQ(hunks[0].oldFile, "a/f");
    EXPECT_EQ(hunks[0].lines.size(), 3);
    EXPECT_EQ(hunks[1].oldFile, "a/g");
    EXPECT_EQ(hunks[1].newFile, "b/g");
    EXPECT_EQ(hunks[1].startLine, 3);
    ASSERT_EQ(hunks[1].lines.size(), 2);
    EXPECT_EQ(hunks[1].lines[0].type, DiffLine::Deletion);
    // Straight from the parser, a line has the number in the hunk's header, counted from 1; no
    // source has been searched yet.
    EXPECT_EQ(hunks[1].lines[0].sourceLine, 3);
}

TEST_F(DiffViewerTest, EveryHunkSearchesFromTheFirstLine) {
    DiffViewer viewer;
    viewer.loadSourceFile(sourceFile("x\nmid\nx\nend\n"));
    // The first hunk matches "end", the last line, and "x" stands at indexes 0 and 2. A search
    // that went on from the first hunk would never find "x" again.
    viewer.loadDiff("@@ -3 +3 @@\n end\n+after\n@@ -3 +3 @@\n x\n+first\n");
    // The second hunk's "x" is found at the file's first line, not after the first hunk.
    ASSERT_EQ(viewer.hunks().size(), 2);
    EXPECT_EQ(viewer.hunks()[1].lines[0].sourceLine, 0);
    EXPECT_EQ(viewer.hunkList()->count(), 2);
    // The diff has no file header, hence the empty name. One context line gives the old range 3,
    // and the added line stretches the new one to 3-4.
    EXPECT_EQ(viewer.hunkList()->item(0)->text(), "File: \nLines 3 changed to Lines 3-4");
}

TEST_F(DiffViewerTest, AddedLinesAreMarkedAndSavingWritesEveryLineWithALineFeed) {
    const QString path = sourceFile("a\nb"); // no final line feed
    DiffViewer viewer;
    viewer.loadSourceFile(path);
    viewer.loadDiff("@@ -1,2 +1,3 @@\n a\n+new\n b\n");
    ASSERT_TRUE(viewer.applyDiff());
    // Block 1 of the result pane is the inserted line, between "a" and "b"; its colour is read
    // from its first run of text.
    const QTextBlock added = viewer.resultPane()->document()->findBlockByNumber(1);
    ASSERT_EQ(added.text(), "new");
    EXPECT_EQ(added.begin().fragment().charFormat().foreground().color(), QColor(34, 139, 34));

    viewer.saveButton()->click();
    EXPECT_EQ(brantel::test::readWholeFile(path), "a\nnew\nb\n");
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last().title, "Success");
    EXPECT_EQ(prompts.shown.last().text, "File saved to path:\n" + path);

    const QString other = dir.filePath("other.txt");
    // The answer is set before the call, because saveFileAs asks for its path while it runs.
    prompts.answer(other);
    viewer.saveFileAs();
    EXPECT_EQ(brantel::test::readWholeFile(other), "a\nnew\nb\n");
    EXPECT_EQ(viewer.currentPath(), other);

    // An unwritable target keeps the current path.
    prompts.answer(dir.filePath("missing/x.txt"));
    // The folder "missing" does not exist, so the file cannot be created.
    viewer.saveFileAs();
    EXPECT_EQ(prompts.shown.last().text, "Could not write file:\n" + dir.filePath("missing/x.txt"));
    EXPECT_EQ(viewer.currentPath(), other);
}

TEST_F(DiffViewerTest, AnUnreadableSourceChangesNothing) {
    DiffViewer viewer;
    viewer.loadSourceFile(sourceFile("kept\n"));
    // The first load succeeded; the failed second one must leave both its lines and its path in
    // place.
    viewer.loadSourceFile(dir.filePath("absent.txt"));
    EXPECT_EQ(prompts.shown.last().text, "Could not open file!");
    EXPECT_EQ(viewer.workingLines(), QStringList{"kept"});
    EXPECT_EQ(viewer.currentPath(), dir.filePath("source.txt"));
}

} // namespace
