/*
 * Diff text is rendered into a real QTextEdit and a QDiffList on an offscreen application, and the
 * outcome is read back from the widgets. The first test looks up the formats of chosen blocks
 * through lookOf and checks the entries listed for the file headers, including the block number
 * stored with an entry. The second builds a diff longer than the view and clicks entries, which
 * needs the list's textEdit set and the document laid out beforehand.
 */
#include "DiffTextView.h"

#include "AppTestSupport.h"
#include "Themes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

using brantel::views::DiffPalette;
using brantel::views::renderDiffLines;

namespace {

class DiffTextViewTest : public ::testing::Test {
protected:
    brantel::test::OffscreenApp app;
};

struct Look {
    QString background;
    QString colour;
    bool bold;
};

// Reads back what the renderer left in one block, counted from 0: the background comes from the
// block's format, the colour and weight from its first run of text.
Look lookOf(const QTextEdit& edit, int line) {
    const QTextBlock block = edit.document()->findBlockByNumber(line);
    // A block without text has no fragment to ask, so its own character format stands in.
    const QTextCharFormat character = block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
    return {block.blockFormat().background().color().name(), character.foreground().color().name(),
            character.fontWeight() >= QFont::DemiBold};
}

TEST_F(DiffTextViewTest, LinesAreColouredByKindAndHeadersListed) {
    // Blocks are numbered from 0, so the second "diff --git" line is block 9. The blank line,
    // block 7, has no row in the table below.
    const QString diff = "diff --git a/lib/util.c b/lib/util.c\n"
                         "index 1..2 100644\n"
                         "--- a/lib/util.c\n"
                         "+++ b/lib/util.c\n"
                         "@@ -1,3 +1,3 @@\n"
                         "-\n"
                         "+added\n"
                         "\n"
                         " context\n"
                         "diff --git a/old.txt b/new.txt\n";
    QTextEdit edit;
    QDiffList list;
    renderDiffLines(&edit, diff, &list, DiffPalette::fromTheme(brantel::defaultDiffTheme), &brantel::views::diffHeaderLabel);
    // Both sides go through QColor::name(), so named colours compare as hex: "green" becomes
    // "#008000".
    const auto name = [](const char* colour) { return QColor(colour).name(); };
    const struct {
        int line;
        Look look;
    } rows[] = {
        {0, {name("darkGray"), name("white"), true}},
        {1, {name("darkGray"), name("white"), true}},
        {2, {name("darkGray"), name("red"), false}},
        {3, {name("darkGray"), name("green"), false}},
        {4, {name("gray"), name("cyan"), true}},
        {5, {name("black"), name("red"), false}},
        {6, {name("black"), name("green"), false}},
        {8, {name("black"), name("white"), false}},
    };
    for (const auto& row : rows) {
        const Look look = lookOf(edit, row.line);
        EXPECT_EQ(look.background, row.look.background) << row.line;
        EXPECT_EQ(look.colour, row.look.colour) << row.line;
        EXPECT_EQ(look.bold, row.look.bold) << row.line;
    }
    // The final line feed adds no line; the document ends with the empty block after the last.
    EXPECT_EQ(edit.document()->blockCount(), 11);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), "lib/util.c");
    EXPECT_EQ(list.item(1)->text(), "old.txt -> new.txt");
    // The entry carries the block number of its header line, counted over the whole text and not
    // within its file.
    EXPECT_EQ(list.item(1)->data(Qt::UserRole).toInt(), 9);
}

TEST_F(DiffTextViewTest, ClickingAnEntryPutsItsHeaderAtTheTop) {
    QString diff;
    // The first five files take 62 lines each, two of header and 60 added, so the header of f3 is
    // block 186. The last file has only five lines.
    for (int file = 0; file < 6; ++file) {
        diff += QStringLiteral("diff --git a/f%1.txt b/f%1.txt\n@@ -1 +1 @@\n").arg(file);
        for (int line = 0; line < (file == 5 ? 3 : 60); ++line)
            diff += QStringLiteral("+line %1\n").arg(line);
    }
    QTextEdit edit;
    // Without wrapping, a diff line takes one row on the screen whatever the width of the view.
    edit.setLineWrapMode(QTextEdit::NoWrap);
    edit.resize(400, 300);
    edit.show();
    QDiffList list;
    // The list scrolls the editor it is given here; the click handler is called directly below,
    // with no mouse event.
    list.textEdit = &edit;
    renderDiffLines(&edit, diff, &list, DiffPalette::fromTheme(brantel::defaultDiffTheme), &brantel::views::diffHeaderLabel);
    ASSERT_EQ(list.count(), 6);
    QCoreApplication::processEvents(); // lays the document out

    list.Clicked(list.item(3));
    EXPECT_EQ(edit.textCursor().block().text(), "diff --git a/f3.txt b/f3.txt");
    EXPECT_LE(edit.cursorRect().top(), 10) << "the header stands at the top";
    // The last file has fewer lines than fill the view below it: the end of the document shows.
    list.Clicked(list.item(5));
    EXPECT_EQ(edit.verticalScrollBar()->value(), edit.verticalScrollBar()->maximum());
}

} // namespace
