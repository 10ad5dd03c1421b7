/*
 * Checks how a JSON audit report becomes formatted text and how the analysis widget shows a picked
 * finding. The fixture renders into one text view and then looks up words in it to read their
 * colour and weight, so render has to run before colourAt or boldAt. The last test fills the
 * widget with rows and calls its selection handler directly, with a JSON report, a plain-text one
 * and items that match nothing.
 */
#include "PrivacyAnalysisWidget.h"
#include "PrivacyAuditReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "GameVar.h"

using namespace brantel;
using brantel::ai::PrivacyAnalysisWidget;
using brantel::ai::renderPrivacyAuditReport;

namespace {

class PrivacyAuditReportTest : public ::testing::Test {
protected:
    // The plain text of the rendered report.
    QString render(const char* json) {
        // The view is reused for each report, so old text must go first or the comparison would
        // include it.
        view.clear();
        renderPrivacyAuditReport(&view, QJsonDocument::fromJson(json).object());
        return view.toPlainText();
    }
    // The colour of the character that starts `text` in the view.
    QString colourAt(const QString& text) {
        // Takes the last hit. "No issues detected" stands both in a heading and in the status line
        // below it, and the status line is the one meant.
        const qsizetype at = view.toPlainText().lastIndexOf(text);
        EXPECT_GE(at, 0) << text.toStdString();
        QTextCursor cursor(view.document());
        // QTextCursor::charFormat describes the character before the cursor, so the position is
        // one past the start: text found at 3 is read from position 4.
        cursor.setPosition(int(at) + 1);
        // QColor::name() gives lower-case hex digits, while the expected colours are written in
        // upper case.
        return cursor.charFormat().foreground().color().name().toUpper();
    }
    bool boldAt(const QString& text) {
        QTextCursor cursor(view.document());
        // Takes the first hit, where the heading stands, and steps one past its start as colourAt
        // does.
        cursor.setPosition(int(view.toPlainText().indexOf(text)) + 1);
        return cursor.charFormat().fontWeight() == QFont::Bold;
    }

    // Declared before the view because a widget needs the application to exist when it is built
    // and until it is destroyed.
    test::OffscreenApp app;
    QTextEdit view;
};

TEST_F(PrivacyAuditReportTest, TheHeadingFollowsRiskAndStatusTogether) {
    // Case does not matter here, and the graver of the two fields decides: a low risk with the
    // status "Critical" still gets the critical heading. Without a risk level the status alone
    // chooses it, as the last row shows.
    const struct {
        const char* report;
        QChar glyph;
        const char* title;
        const char* colour;
        const char* statusLine; // null: none
    } rows[] = {
        {R"({"risk_level":"HIGH","security_status":"fine"})", QChar(0xF071), "Critical security issues found", "#D9534F", "fine"},
        {R"({"risk_level":"low","security_status":"Critical"})", QChar(0xF071), "Critical security issues found", "#D9534F",
         "Critical"},
        {R"({"risk_level":"Medium"})", QChar(0xF071), "Security warnings detected", "#FFD700", ""},
        {R"({"risk_level":"x","security_status":"LOW"})", QChar(0xF06D), "Low Security Risk", "#FFDD57", "LOW"},
        {R"({"risk_level":"none","security_status":"No issues detected"})", QChar(0xF00C),
         "Security Risk: No issues detected", "#32CD32", "No issues detected"},
        {R"({"security_status":"Warning"})", QChar(0xF071), "Security warnings detected", "#FFD700", nullptr},
    };
    for (const auto& row : rows) {
        const QString text = render(row.report);
        // An empty status line is not the same as none. A risk without a status gives the title
        // and four newlines, while a status without a risk gives the title and two.
        const QString expected = QString(row.glyph) + "  " + row.title + "\n" +
                                 (row.statusLine ? QStringLiteral("\n%1\n\n").arg(row.statusLine) : QStringLiteral("\n"));
        EXPECT_EQ(text, expected) << row.report;
        EXPECT_EQ(colourAt(QString::fromUtf8(row.title)), row.colour) << row.report;
        EXPECT_TRUE(boldAt(QString::fromUtf8(row.title)));
        // An absent or empty status line has no character whose colour could be read.
        if (row.statusLine && *row.statusLine) {
            EXPECT_EQ(colourAt(QString::fromUtf8(row.statusLine)), "#A9A9A9") << row.report;
        }
    }
    // A report with neither field gets no heading, even though it is valid JSON with other
    // content.
    EXPECT_EQ(render(R"({"score":3})"), "") << "no heading without risk or status";
}

TEST_F(PrivacyAuditReportTest, SectionsLabelAndColourEachItem) {
    // The items leave out fields on purpose. The keyword 5 is no string and shows as empty, a
    // missing severity is replaced by the section's name, and a missing issue by "Unknown Issue".
    // Without a description or suggestion the item ends after one newline, with no blank line.
    const QString text = render(R"({
        "flagged_keywords": ["acme", 5],
        "security": [{"issue":"Token in code","description":"A key.","severity":"High"},
                     {"issue":"Weak hash"},
                     {"issue":"Odd","severity":"high"},
                     {"description":"no issue named","severity":"Low"}],
        "optimization": [{"issue":"Loop","suggestion":"Hoist it.","severity":"Medium"}, {"issue":"Names"}],
        "recommended_action": "<b>x</b> rewrite history"})");
    const QString cross(QChar(0xF00D));
    const QString gear(QChar(0xF013));
    EXPECT_EQ(text, cross + "  Keyword:  acme\n\n" + cross + "  Keyword:  \n\n" +
                        cross + "  High: Token in code\nA key.\n\n" + cross + "  security: Weak hash\n" + cross +
                        "  high: Odd\n" + cross + "  Low: Unknown Issue\nno issue named\n\n" + gear +
                        "  Medium: Loop\nHoist it.\n\n" + gear + "  optimization: Names\n\n<b>x</b> rewrite history");
    // A known severity brings its own colour, such as the one for Medium in the optimization
    // section; an item without one takes the colour of its section.
    EXPECT_EQ(colourAt("Keyword:  acme"), "#D9534F");
    EXPECT_EQ(colourAt("High: Token"), "#D9534F");
    EXPECT_EQ(colourAt("security: Weak"), "#D9534F");
    EXPECT_EQ(colourAt("high: Odd"), "#D9534F") << "severity matching is exact: the section's colour";
    EXPECT_EQ(colourAt("Low: Unknown"), "#FFDD57");
    EXPECT_EQ(colourAt("Medium: Loop"), "#FFA500");
    EXPECT_EQ(colourAt("optimization: Names"), "#4682B4");
    // The action is its own paragraph of plain text: its markup shows literally.
    EXPECT_EQ(view.document()->lastBlock().text(), "<b>x</b> rewrite history");
    EXPECT_EQ(colourAt("rewrite history"), "#000000");

    // The action may also be a list. Its items are then drawn like the optimization ones, with the
    // gear and a severity colour, instead of as one plain paragraph.
    const QString listed = render(R"({"recommended_action":[{"issue":"Rotate the key","severity":"None"}]})");
    EXPECT_EQ(listed, gear + "  None: Rotate the key\n");
    EXPECT_EQ(colourAt("None: Rotate"), "#A9A9A9");
}

// Builds one finding as the widget receives it. A null id leaves the variable out altogether; risk
// level, file name and diff are the same in each row.
Vantorel::GameScript findingRow(const char* id, const char* hash, const char* report, const char* issues) {
    Vantorel::GameScript row;
    if (id)
        row.addVar(Vantorel::GameVar::TypeStr, Vantorel::Str("id"), Vantorel::Str(id), false);
    row.addString(Vantorel::Str("commit_hash"), hash);
    row.addString(Vantorel::Str("risk_level"), "High");
    row.addString(Vantorel::Str("issues_count"), issues);
    row.addString(Vantorel::Str("filename"), "src/key.txt");
    row.addString(Vantorel::Str("diff"), "+<b>token</b>");
    row.addString(Vantorel::Str("json_report"), report);
    return row;
}

TEST_F(PrivacyAuditReportTest, PickingARowShowsItsFieldsAndReport) {
    PrivacyAnalysisWidget widget;
    Vantorel::List<Vantorel::GameScript> rows;
    // The row without an id comes first and still gets a tree item, so the rows with ids sit at 1
    // and 2.
    rows.append(findingRow(nullptr, "0000", "{}", "1"));
    rows.append(findingRow("7", "abc123", R"({"risk_level":"high","recommended_action":"Rotate"})", "3 issues"));
    rows.append(findingRow("8", "def456", "Not JSON: the model said no", "x"));
    widget.setRows(rows);
    QTreeWidget* tree = widget.findingsTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);

    // The second argument is the column. It is 2 here and 0 below, and the fields are filled
    // either way.
    widget.onCommitSelected(tree->topLevelItem(1), 2);
    EXPECT_EQ(widget.commitHashField()->text(), "abc123");
    EXPECT_EQ(widget.riskLevelField()->text(), "High");
    // The count is the number at the start of the text: "3 issues" shows 3, and "x", which has
    // none, shows 0 further down.
    EXPECT_EQ(widget.issuesCountField()->text(), "3");
    EXPECT_EQ(widget.fileNameField()->text(), "src/key.txt");
    // The diff is shown as plain text, so markup inside it stays visible and is not interpreted.
    EXPECT_EQ(widget.patchView()->toPlainText(), "+<b>token</b>");
    EXPECT_TRUE(widget.reportView()->toPlainText().contains("Critical security issues found"));
    EXPECT_TRUE(widget.reportView()->toPlainText().endsWith("\nRotate"));

    widget.onCommitSelected(tree->topLevelItem(2), 0);
    EXPECT_EQ(widget.issuesCountField()->text(), "0");
    // A report that is not JSON is shown as it stands, without a heading.
    EXPECT_EQ(widget.reportView()->toPlainText(), "Not JSON: the model said no");

    // A row without an id never matches, and an unknown id leaves every field as it was.
    widget.onCommitSelected(tree->topLevelItem(0), 0);
    // An item outside the tree whose first column, where the id is looked up, holds a number that
    // no row has.
    QTreeWidgetItem stray;
    stray.setText(0, "99");
    widget.onCommitSelected(&stray, 0);
    widget.onCommitSelected(nullptr, 0);
    // One check covers the three calls above: the hash is still that of row 8, the last selection
    // that matched.
    EXPECT_EQ(widget.commitHashField()->text(), "def456");
}

} // namespace
