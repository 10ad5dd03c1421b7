/*
 * Tests the small editor window by driving it as a user would (open, type, click save) and
 * checking the file on disk, the window and the error boxes, then tests two syntax highlighters by
 * reading back the formats they leave in a document's layout. The fixture holds an application
 * object, a temporary folder and a recorder of prompts for the length of each editor test. The
 * highlighter tests use no fixture, so each makes its own application object before any document.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <memory>

#include "AppTestSupport.h"
#include "FileContents.h"
#include "QuickEditWidget.h"
#include "ScriptedPrompts.h"
#include "SyntaxHighlighters.h"

namespace {

using brantel::test::InfoLogCapture;
using brantel::test::ScriptedPrompts;
using brantel::views::HaskellSyntaxHighlighter;
using brantel::views::PythonSyntaxHighlighter;
using brantel::views::QuickEditWidget;

class QuickEditTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the other members and destroyed after them; the
    // widgets a test makes as locals are gone before it as well.
    brantel::test::OffscreenApp app;
    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

TEST_F(QuickEditTest, AMissingFileIsCreatedAndSavingClosesTheWindow) {
    const QString path = dir.filePath("new.txt");
    auto editor = std::make_unique<QuickEditWidget>();
    EXPECT_EQ(editor->windowTitle(), "Quick Edit");
    EXPECT_EQ(editor->size(), QSize(600, 400));
    EXPECT_EQ(editor->minimumSize(), editor->maximumSize());
    EXPECT_TRUE(editor->windowFlags() & Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(editor->openFile(path));
    // Shown before the save, because a window that was never shown would pass the isVisible check
    // below without having been closed.
    editor->show();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(editor->windowTitle(), "Quick Edit: new.txt");
    EXPECT_TRUE(editor->editor()->toPlainText().isEmpty());

    // Made after the open, so the count below covers the save alone.
    InfoLogCapture log;
    editor->editor()->setPlainText("first\nsecond");
    editor->saveButton()->click();
    EXPECT_EQ(brantel::test::readWholeFile(path), "first\nsecond");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(log.count("File saved " + path + "\n"), 1);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(QuickEditTest, AnExistingFileIsShownAsPlainText) {
    const QString path = dir.filePath("notes.md");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written as bytes, so the carriage return reaches the disk. The document keeps line breaks as
    // block ends, so the text comes back with \n alone, and the tags must come back as typed.
    file.write("<b>not rich</b>\r\nline\n");
    file.close();
    QuickEditWidget editor;
    ASSERT_TRUE(editor.openFile(path));
    EXPECT_EQ(editor.editor()->toPlainText(), "<b>not rich</b>\nline\n");
}

TEST_F(QuickEditTest, FailuresShowTheErrorBoxAndKeepTheWindow) {
    QuickEditWidget editor;
    // The parent folder is never made, so the file can be neither opened nor created.
    const QString unreachable = dir.filePath("missing/x.txt");
    EXPECT_FALSE(editor.openFile(unreachable));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Error");
    EXPECT_EQ(prompts.shown[0].text, "Failed to open file: " + unreachable);
    EXPECT_TRUE(editor.editor()->toPlainText().isEmpty());

    // The path stays: Save writes there, and fails here because the folder does not exist.
    editor.show();
    editor.editor()->setPlainText("unsaved");
    editor.saveFile();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].text, "Failed to save file: " + unreachable);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.editor()->toPlainText(), "unsaved");
}

// The colour and weight of one character of a highlighted one-line document.
struct Shown {
    QString colour; // empty: no format
    bool bold = false;
};
// Reads the layout's format ranges, because a highlighter puts its colours there and not into the
// document's own character formats. A range covers start up to, but not including, start + length:
// start 0 with length 3 covers columns 0 to 2. The first range over the column that has a
// foreground wins; with none the result is an empty colour and not bold.
Shown formatAt(const QTextDocument& document, int column) {
    const QTextBlock block = document.firstBlock();
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (column >= range.start && column < range.start + range.length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush))
            return {range.format.foreground().color().name(), range.format.fontWeight() == 700};
    return {};
}

struct HighlightCase {
    const char* name;
    bool python;
    QString line;
    QString at; // the character looked at: the first occurrence of this text
    QString colour;
    bool bold;
};

// In several cases two rules claim the same character, and the expected colour tells which one
// wins. In "# if x" the "if" at column 2 must take the comment colour and also lose the keyword's
// bold.
TEST(SyntaxHighlighterTest, RulesApplyInOrderOnEachLine) {
    brantel::test::OffscreenApp app;
    const std::vector<HighlightCase> cases = {
        {"python keyword", true, "def f(x):", "def", "#569cd6", true},
        {"python constants end unbold", true, "x = None", "None", "#b5cea8", false},
        {"python keyword in a comment", true, "# if x", "if", "#608b4e", false},
        {"python keyword in a string", true, "s = 'for'", "for", "#d69d85", false},
        {"python # inside a string starts a comment", true, "s = \"a # b\"", "b", "#608b4e", false},
        {"python hex number", true, "n = 0x1F", "0x1F", "#b5cea8", false},
        {"python decorator", true, "@cache", "cache", "#c586c0", false},
        {"python operator", true, "a + b", "+", "#d4d4d4", false},
        {"haskell keyword", false, "if x then y else z", "then", "#569cd6", true},
        {"haskell type", false, "f :: Int -> Bool", "Int", "#4ec9b0", true},
        {"haskell numbers have no rule", false, "x = 42", "4", "", false},
        {"haskell -- inside a string", false, "s = \"a -- b\"", "b", "#608b4e", false},
        {"haskell constructor", false, "Just x", "Just", "#b5cea8", false},
        {"haskell no block comments", false, "{- block -}", "block", "", false},
    };
    for (const HighlightCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setPlainText(c.line);
        std::unique_ptr<QSyntaxHighlighter> highlighter;
        if (c.python)
            highlighter = std::make_unique<PythonSyntaxHighlighter>(&document);
        else
            highlighter = std::make_unique<HaskellSyntaxHighlighter>(&document);
        highlighter->rehighlight(); // construction only schedules it
        // The text must occur in the line: indexOf gives -1 otherwise, which no range covers, so a
        // case that expects no colour would pass without testing anything. For "b" in the python
        // string with a # the column is 9.
        const Shown shown = formatAt(document, static_cast<int>(c.line.indexOf(c.at)));
        EXPECT_EQ(shown.colour, c.colour);
        EXPECT_EQ(shown.bold, c.bold);
        highlighter.reset();
    }
}

TEST(SyntaxHighlighterTest, ADocstringIsAStringOnlyWhereItOpensAndCloses) {
    brantel::test::OffscreenApp app;
    QTextDocument document;
    // Block 0 opens and closes its quotes on one line; blocks 1 and 3 hold only quotes, with block
    // 2 between them.
    document.setPlainText("x = \"\"\"one line\"\"\"\n\"\"\"\nif inside\n\"\"\"");
    PythonSyntaxHighlighter highlighter(&document);
    highlighter.rehighlight();
    const auto colourOf = [&](int blockNumber, int column) {
        for (const auto& range : document.findBlockByNumber(blockNumber).layout()->formats())
            if (column >= range.start && column < range.start + range.length)
                return range.format.foreground().color().name();
        return QString();
    };
    // The opening quotes fill columns 4 to 6, so column 8 is the n of "one".
    EXPECT_EQ(colourOf(0, 8), "#d69d85");
    EXPECT_EQ(colourOf(2, 0), "#569cd6"); // "if" on a line between the quotes stays a keyword
}

} // namespace
