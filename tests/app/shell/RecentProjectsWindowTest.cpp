/*
 * Drives a RecentProjectsWindow through its tree and buttons and compares what it shows with what
 * lands in recent_projects.json. A test writes the file first and builds the window after, since
 * the window takes its rows from the file in the current folder. The file is then read back from
 * disk, as JSON where only the content matters and as bytes where the layout or an untouched file
 * matters. The sample list holds one path twice, which separates actions that look a record up by
 * path from those bound to a row.
 */
#include "RecentProjectsWindow.h"
#include "AppTestSupport.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <memory>
#include <optional>

#include <unistd.h>

using namespace brantel;

namespace {

// The window's list lives in the current folder: each test works in a folder of its own.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& path) : previous(QDir::currentPath()) { QDir::setCurrent(path); }
    // Guards nest: the last one built is destroyed first and hands back the folder of the one
    // before it.
    ~CurrentFolder() { QDir::setCurrent(previous); }

private:
    QString previous;
};

// Joins the first three columns and the tick state with '|', one string for each top-level row, so
// that a whole list compares in one check. A record with a path alone reads "/work/b||0|-". The
// window must hold a tree.
QStringList rowTexts(const QWidget& window) {
    QStringList rows;
    const auto* tree = window.findChild<QTreeWidget*>();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        rows << QStringList{item->text(0), item->text(1), item->text(2),
                            item->checkState(3) == Qt::Checked ? "pinned" : "-"}
                    .join('|');
    }
    return rows;
}

QByteArray readList() {
    QFile file(QStringLiteral("recent_projects.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole file. ASSERT_TRUE needs a function returning void, and a failure leaves only
// this helper. The QFile closes on return, which flushes it before a window reads the list.
void writeList(const QByteArray& content) {
    QFile file(QStringLiteral("recent_projects.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Rows 0 and 2 share a path but differ in timesOpened (2 and 7) and stars (3 and 1), so the tests
// can tell which of them an action touched. Row 1 has the path alone, to exercise the fallbacks
// for missing fields.
const QByteArray threeProjects = R"([
  {"repoPath": "/work/a", "lastOpened": "2026-01-02T03:04:05", "timesOpened": 2, "starLevel": 3, "isPinned": true},
  {"repoPath": "/work/b"},
  {"repoPath": "/work/a", "timesOpened": 7, "starLevel": 1}
])";

// Member order matters: the application exists before a test builds its window, and folder is
// built after dir, whose path it takes. Destruction runs in reverse, so the old current folder is
// restored before dir deletes its directory.
class RecentProjectsWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    test::OffscreenApp app;
    test::ScriptedPrompts prompts;
    QTemporaryDir dir;
    CurrentFolder folder{dir.path()};
};

TEST_F(RecentProjectsWindowTest, ListsTheRecordsOfTheCurrentFolder) {
    writeList(threeProjects);
    RecentProjectsWindow window;

    const auto* tree = window.findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    QStringList headers;
    for (int column = 0; column < tree->columnCount(); ++column)
        headers << tree->headerItem()->text(column);
    EXPECT_EQ(headers, QStringList({"Repository Path", "Last Opened", "Stars", "Pinned"}));
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::SingleSelection);
    // Missing fields show as an empty date, 0 stars and no tick; duplicate paths stay separate
    // rows, in file order.
    EXPECT_EQ(rowTexts(window),
              QStringList({"/work/a|2026-01-02T03:04:05|3|pinned", "/work/b||0|-", "/work/a||1|-"}));

    QStringList order;
    const auto* buttons = window.findChild<QHBoxLayout*>();
    ASSERT_NE(buttons, nullptr);
    for (int i = 0; i < buttons->count(); ++i)
        order << qobject_cast<QPushButton*>(buttons->itemAt(i)->widget())->text();
    EXPECT_EQ(order, QStringList({"Open", "Remove", "Pin", "Sort by Stars", "Clear All"}));

    // Another current folder holds another list.
    QTemporaryDir other;
    CurrentFolder elsewhere(other.path());
    RecentProjectsWindow empty;
    EXPECT_TRUE(rowTexts(empty).isEmpty());
}

TEST_F(RecentProjectsWindowTest, ActionsChangeTheFirstMatchingRecordAndRewriteTheFile) {
    // The file to start from, the row to choose, the buttons to click in turn, and the file and
    // rows that must result. Choosing row 2 in a remove or pin case shows that the action searches
    // by path, as row 0 is the one that changes.
    struct Case {
        const char* name;
        QByteArray file;
        int row; // chosen before each click; -1: no current row
        QStringList clicks;
        std::optional<QByteArray> expectedFile; // compared as JSON; nullopt: bytes unchanged
        QStringList expectedRows;
    };
    const std::vector<Case> cases = {
        {"remove takes the first duplicate only",
         threeProjects,
         2,
         {"Remove"},
         R"([{"repoPath": "/work/b"},{"repoPath": "/work/a", "timesOpened": 7, "starLevel": 1}])",
         {"/work/b||0|-", "/work/a||1|-"}},
        {"pin flips the first duplicate and a missing flag becomes true",
         threeProjects,
         2,
         {"Pin"},
         R"([{"repoPath": "/work/a", "lastOpened": "2026-01-02T03:04:05", "timesOpened": 2, "starLevel": 3,
              "isPinned": false}, {"repoPath": "/work/b"}, {"repoPath": "/work/a", "timesOpened": 7, "starLevel": 1}])",
         {"/work/a|2026-01-02T03:04:05|3|-", "/work/b||0|-", "/work/a||1|-"}},
        {"pinning twice restores the state",
         threeProjects,
         1,
         {"Pin", "Pin"},
         R"([{"repoPath": "/work/a", "lastOpened": "2026-01-02T03:04:05", "timesOpened": 2, "starLevel": 3,
              "isPinned": true}, {"repoPath": "/work/b", "isPinned": false},
             {"repoPath": "/work/a", "timesOpened": 7, "starLevel": 1}])",
         {"/work/a|2026-01-02T03:04:05|3|pinned", "/work/b||0|-", "/work/a||1|-"}},
        {"clear all empties the list", threeProjects, -1, {"Clear All"}, "[]", {}},
        {"an object instead of an array lists nothing and is replaced on save",
         R"({"repoPath": "/work/a"})",
         -1,
         {"Clear All"},
         "[]",
         {}},
        {"without a current row nothing happens",
         threeProjects,
         -1,
         {"Open", "Remove", "Pin"},
         std::nullopt,
         {"/work/a|2026-01-02T03:04:05|3|pinned", "/work/b||0|-", "/work/a||1|-"}},
        {"sort by stars does nothing",
         threeProjects,
         0,
         {"Sort by Stars"},
         std::nullopt,
         {"/work/a|2026-01-02T03:04:05|3|pinned", "/work/b||0|-", "/work/a||1|-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeList(c.file);
        RecentProjectsWindow window;
        auto* tree = window.findChild<QTreeWidget*>();
        for (const QString& click : c.clicks) {
            // Every action rebuilds the rows, which drops the current one: choose it again.
            if (c.row >= 0)
                tree->setCurrentItem(tree->topLevelItem(c.row));
            QPushButton* pressed = test::buttonWithText(window, click);
            ASSERT_NE(pressed, nullptr) << click.toStdString();
            pressed->click();
        }
        // Parsing both sides ignores key order and spacing. Without an expected file the raw bytes
        // must match, so even a save of equal records would show: the sample is not laid out the
        // way the window writes it.
        if (c.expectedFile)
            EXPECT_EQ(QJsonDocument::fromJson(readList()), QJsonDocument::fromJson(*c.expectedFile));
        else
            EXPECT_EQ(readList(), c.file);
        EXPECT_EQ(rowTexts(window), c.expectedRows);
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
}

TEST_F(RecentProjectsWindowTest, PinnedCheckBoxIsSavedWithItsOwnRecord) {
    writeList(threeProjects);
    auto window = std::make_unique<RecentProjectsWindow>();
    auto* tree = window->findChild<QTreeWidget*>();
    // Ticked on the second "/work/a": the row's own record takes it, not the first match.
    tree->topLevelItem(2)->setCheckState(3, Qt::Checked);
    tree->topLevelItem(0)->setCheckState(3, Qt::Unchecked);
    const QJsonArray saved = QJsonDocument::fromJson(readList()).array();
    ASSERT_EQ(saved.size(), 3);
    EXPECT_FALSE(saved.at(0).toObject().value("isPinned").toBool());
    EXPECT_FALSE(saved.at(1).toObject().contains("isPinned"));
    EXPECT_TRUE(saved.at(2).toObject().value("isPinned").toBool());
    EXPECT_EQ(saved.at(2).toObject().value("timesOpened").toInt(), 7);

    // The next window shows what was ticked.
    window.reset();
    RecentProjectsWindow again;
    EXPECT_EQ(rowTexts(again), QStringList({"/work/a|2026-01-02T03:04:05|3|-", "/work/b||0|-", "/work/a||1|pinned"}));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(RecentProjectsWindowTest, OpenMarksTheFirstRecordAndSaysSo) {
    writeList(threeProjects);
    RecentProjectsWindow window;
    auto* tree = window.findChild<QTreeWidget*>();
    tree->setCurrentItem(tree->topLevelItem(2)); // the second "/work/a"
    // One second of slack, because a time stored in whole seconds is cut down: an opening at
    // 12:00:05.7 becomes 12:00:05, which is earlier than the moment just before the click.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    test::buttonWithText(window, "Open")->click();

    const QJsonArray saved = QJsonDocument::fromJson(readList()).array();
    ASSERT_EQ(saved.size(), 3);
    const QJsonObject first = saved.at(0).toObject();
    // Row 2 was chosen, yet the count rises from 2 to 3 in record 0, the first with that path.
    EXPECT_EQ(first.value("timesOpened").toInt(), 3);
    const QDateTime opened = QDateTime::fromString(first.value("lastOpened").toString(), Qt::ISODate);
    EXPECT_TRUE(opened >= before && opened <= QDateTime::currentDateTime())
        << first.value("lastOpened").toString().toStdString();
    EXPECT_EQ(saved.at(2).toObject().value("timesOpened").toInt(), 7);
    EXPECT_FALSE(saved.at(2).toObject().contains("lastOpened"));
    // A record never opened counts from nothing.
    tree->setCurrentItem(tree->topLevelItem(1));
    test::buttonWithText(window, "Open")->click();
    EXPECT_EQ(QJsonDocument::fromJson(readList()).array().at(1).toObject().value("timesOpened").toInt(), 1);
    // Written indented, and the list keeps its old times until it is built again.
    EXPECT_TRUE(readList().startsWith("[\n    {\n        \""));
    EXPECT_EQ(tree->topLevelItem(0)->text(1), QStringLiteral("2026-01-02T03:04:05"));

    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Open Project"));
    EXPECT_EQ(prompts.shown[0].text, QStringLiteral("Opening project: /work/a"));
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(prompts.shown[1].text, QStringLiteral("Opening project: /work/b"));
}

// The list is replaced, never rewritten in place: a second name for the old file keeps it.
TEST_F(RecentProjectsWindowTest, SavingReplacesTheListFile) {
    writeList(threeProjects);
    // A hard link gives the same file a second name. Truncating the list in place would change
    // previous.json as well; putting a new file under the old name leaves it alone.
    ASSERT_EQ(::link("recent_projects.json", "previous.json"), 0);
    RecentProjectsWindow window;
    test::buttonWithText(window, "Clear All")->click();
    EXPECT_EQ(QJsonDocument::fromJson(readList()).array().size(), 0);
    QFile previous(QStringLiteral("previous.json"));
    ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
    EXPECT_EQ(previous.readAll(), threeProjects) << "replaced, not rewritten";
    // The full listing also shows that no temporary file stays behind after the save. entryList
    // sorts by name, which fixes the order.
    EXPECT_EQ(QDir().entryList(QDir::Files), QStringList({"previous.json", "recent_projects.json"}));
}

} // namespace
