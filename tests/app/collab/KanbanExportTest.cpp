#include "KanbanExports.h"
#include "KanbanView.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"
#include "KanbanBoardFake.h"
#include "ScriptedPrompts.h"
#include "TempHome.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kanban_export_test {

using brantel::collab::KanbanView;
using brantel::collab::latexEscaped;
using brantel::test::CollabServer;
using brantel::test::KanbanBoardFake;

QString golden(const char* name) {
    QFile file(brantel::test::sourceDir() + QStringLiteral("/tests/app/collab/golden/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QString text = QString::fromUtf8(file.readAll());
    const QDate today = QDate::currentDate();
    text.replace("@TODAY@", QLocale::c().toString(today, "yyyy-MM-dd"));
    text.replace("@LONG_TODAY@", QLocale::c().toString(today, "MMMM d, yyyy"));
    return text;
}

// A shared project whose name holds "/" and "..", texts with quotes, commas, line breaks, LaTeX's
// specials and a formula, an empty column, and a second project of many tasks.
class KanbanExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.valid());
        const QString project = board.addProject("Ops/../Plan", true);
        const QString todo = board.addColumn(project, "To Do");
        board.addColumn(project, "Empty");
        const QString done = board.addColumn(project, "Done \"now\"");
        board.addTask(todo, "Say \"hi\", then leave", "line one\nline two");
        board.addTask(todo, "R&D_plan \\input{x}", "100% #1 ~ ^ $ {}");
        board.addTask(todo, "=1+1", "-2");
        board.addTask(done, "Ship", "");
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        ASSERT_TRUE(downloads.startsWith(home.path()));
        QDir().mkpath(downloads);
    }

    // The one file of the download folder with that extension.
    QString exported(const char* extension) const {
        const QStringList files = QDir(downloads).entryList({QStringLiteral("*.") + extension}, QDir::Files);
        EXPECT_EQ(files.size(), 1) << files.join(", ").toStdString();
        return files.isEmpty() ? QString() : downloads + '/' + files[0];
    }
    static QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void runMenu(KanbanView& view, const char* entry) {
        prompts.answer(QString(entry));
        view.findChild<QPushButton*>("settingsButton")->click();
    }

    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    CollabServer server;
    KanbanBoardFake board{*server.fake};
    brantel::test::ScriptedPrompts prompts;
    QString downloads;
};

TEST_F(KanbanExportTest, CsvAndLatexEqualTheirGoldenFilesInTheDownloadFolder) {
    KanbanView view;
    prompts.shown.clear();
    runMenu(view, "Export to CSV");
    const QString csv = exported("csv");
    EXPECT_TRUE(QFileInfo(csv).fileName().startsWith("Ops_.._Plan (Shared)_Kanban_")) << csv.toStdString();
    EXPECT_EQ(read(csv), golden("kanban-board.csv"));
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[1].title, "Export Success");
    EXPECT_EQ(prompts.shown[1].text, "Kanban board exported to CSV at: " + csv);

    runMenu(view, "Export to LaTeX");
    const QString tex = exported("tex");
    EXPECT_EQ(read(tex), golden("kanban-board.tex"));
    EXPECT_EQ(prompts.shown.last().title, "Export Success");
    EXPECT_TRUE(prompts.shown.last().text.endsWith(tex));
    // Nothing landed outside the download folder.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files).size(), 2);
}

TEST_F(KanbanExportTest, EveryLatexSpecialCharacterBecomesText) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\", "\\textbackslash{}"}, {"{", "\\{"},  {"}", "\\}"},  {"$", "\\$"},
        {"&", "\\&"},                {"#", "\\#"},  {"^", "\\textasciicircum{}"},
        {"_", "\\_"},                {"~", "\\textasciitilde{}"}, {"%", "\\%"},
        {"\\input{x}", "\\textbackslash{}input\\{x\\}"}, {"plain é", "plain é"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(latexEscaped(QString::fromUtf8(text)), QString::fromUtf8(escaped)) << text;
}

TEST_F(KanbanExportTest, FileNamesAreOneComponentOfTheDownloadFolder) {
    const QDateTime at(QDate(2026, 12, 14), QTime(9, 5, 7));
    const std::pair<const char*, const char*> cases[] = {
        {"Alpha", "Alpha_Kanban_20261214_090507.csv"},
        {"a/b\\c", "a_b_c_Kanban_20261214_090507.csv"},
        {"../up", "_._up_Kanban_20261214_090507.csv"},
        {".hidden %2", "_hidden %2_Kanban_20261214_090507.csv"},
        {"tab\there", "tab_here_Kanban_20261214_090507.csv"},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(brantel::collab::kanbanExportPath(name, at, "csv"), downloads + '/' + file) << name;
}

TEST_F(KanbanExportTest, ThePdfPagesFollowTheTasksAndAFailedQueryLeavesNoFile) {
    const QString many = board.addProject("Many");
    const QString column = board.addColumn(many, "Backlog");
    board.addTask(column, "only one");
    KanbanView view;
    auto* selector = view.findChild<QComboBox*>("projectSelector");
    selector->setCurrentText("Many");
    runMenu(view, "Export to PDF");
    QPdfDocument one;
    ASSERT_EQ(one.load(exported("pdf")), QPdfDocument::Error::None);
    EXPECT_EQ(one.pageCount(), 1);
    const QString firstPage = one.getAllText(0).text().remove(QRegularExpression("\\s"));
    EXPECT_TRUE(firstPage.contains("KanbanBoard:Many"));
    EXPECT_TRUE(firstPage.contains("onlyone"));
    one.close();
    QFile::remove(exported("pdf"));

    // 300 one-line rows, all of the height the writer's font gives a line (at least 20 pixels):
    // the rows follow the column's header at 140 on the first page and at 60 on each further page,
    // and a page ends after the row whose bottom passes 100 pixels above the page's end (971).
    for (int i = 2; i <= 300; ++i)
        board.addTask(column, QStringLiteral("task %1").arg(i));
    runMenu(view, "Export to PDF");
    QPdfDocument full;
    ASSERT_EQ(full.load(exported("pdf")), QPdfDocument::Error::None);
    struct Row {
        int task;
        int page;
        qreal top; // of the row's "t", in points
    };
    QList<Row> rows;
    for (int page = 0; page < full.pageCount(); ++page) {
        // Qt PDF may give the text a character a line: find the rows in the text without spaces.
        const QString text = full.getAllText(page).text();
        QString stripped;
        QList<int> at;
        for (int i = 0; i < text.size(); ++i)
            if (!text[i].isSpace()) {
                stripped += text[i];
                at << i;
            }
        if (page > 0) {
            EXPECT_TRUE(stripped.startsWith("BacklogTaskDescriptionPriority")) << page << stripped.left(60).toStdString();
        }
        EXPECT_EQ(stripped.count("onlyone"), page == 0 ? 1 : 0) << page;
        static const QRegularExpression task(QStringLiteral("task(\\d+)Medium"));
        for (auto match = task.globalMatch(stripped); match.hasNext();) {
            const auto found = match.next();
            const QRectF t = full.getSelectionAtIndex(page, at[found.capturedStart()], 1).boundingRectangle();
            rows.append({found.captured(1).toInt(), page, t.top()});
        }
    }
    ASSERT_EQ(rows.size(), 299);
    for (int i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i].task, i + 2) << "every task once, in order";
    // The writer's row height, in pixels of 96 to the inch: the step from one row to the next.
    const qreal step = (rows[1].top - rows[0].top) * 96 / 72;
    const int height = qRound(step);
    EXPECT_NEAR(step, height, 0.05);
    EXPECT_GE(height, 20);
    for (int i = 1; i < rows.size(); ++i)
        if (rows[i].page == rows[i - 1].page) {
            EXPECT_NEAR((rows[i].top - rows[i - 1].top) * 96 / 72, height, 0.05) << rows[i].task;
        }
    // "only one" is the first row; task n is the n-th. (The writer starts a page after any row
    // that passes the mark, the column's last too, but with 300 rows of 20 to 39 pixels the last
    // row never does.)
    int page = 0;
    for (int task = 1, bottom = 140; task <= 300; ++task) {
        bottom += height;
        if (task >= 2) {
            EXPECT_EQ(rows[task - 2].page, page) << "task " << task << " with rows of " << height << " pixels";
        }
        if (bottom > 971 - 100) {
            ++page;
            bottom = 60;
        }
    }
    EXPECT_EQ(full.pageCount(), page + 1);
    EXPECT_EQ(rows.last().page, full.pageCount() - 1) << "the last page holds the last task";
    full.close();
    QFile::remove(exported("pdf"));

    // The server refuses the column's query: the two boxes, and no file.
    board.refuseNext("/api/tasks/query");
    prompts.shown.clear();
    runMenu(view, "Export to PDF");
    EXPECT_TRUE(QDir(downloads).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_EQ(prompts.shown.size(), 3);
    EXPECT_EQ(prompts.shown[1].title, "Task query Failed");
    EXPECT_EQ(prompts.shown[2].title, "Export Error");
    EXPECT_EQ(prompts.shown[2].text, "Error loading tasks for column: Backlog");
}

TEST_F(KanbanExportTest, WithoutAProjectOrAWritableFolderEveryExportSaysSo) {
    KanbanView view;
    // A project created in this window is in no export.
    prompts.answer(QString("Fresh"));
    view.findChild<QPushButton*>("addProjectButton")->click();
    for (const char* entry : {"Export to CSV", "Export to LaTeX", "Export to PDF"}) {
        prompts.shown.clear();
        runMenu(view, entry);
        ASSERT_EQ(prompts.shown.size(), 2) << entry;
        EXPECT_EQ(prompts.shown[1].title, "Export Error");
        EXPECT_EQ(prompts.shown[1].text, "No project selected or project not found.");
    }
    view.findChild<QComboBox*>("projectSelector")->setCurrentIndex(0);
    QDir(downloads).removeRecursively();
    for (const char* entry : {"Export to CSV", "Export to LaTeX", "Export to PDF"}) {
        prompts.shown.clear();
        runMenu(view, entry);
        ASSERT_EQ(prompts.shown.size(), 2) << entry;
        EXPECT_TRUE(prompts.shown[1].text.startsWith("Cannot open file for writing: " + downloads + "/Ops_.._Plan"))
            << prompts.shown[1].text.toStdString();
    }
    EXPECT_FALSE(QDir(downloads).exists());
}

} // namespace kanban_export_test
