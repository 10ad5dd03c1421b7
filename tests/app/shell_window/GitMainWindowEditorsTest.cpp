#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "Corvane.h"
#include "GitMainWindow.h"
#include "GitTree.h"
#include "GlobalSettingsAgenticPage.h"
#include "GlobalSettingsDialog.h"
#include "HttpFake.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TestPaths.h"

using brantel::test::RepoBuilder;
using brantel::test::ScriptedPrompts;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The visible editor windows whose title starts with the prefix.
std::vector<QWidget*> editorWindows(const QString& titlePrefix) {
    std::vector<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle().startsWith(titlePrefix))
            found.push_back(widget);
    return found;
}

// The one settings window among the top-level widgets, or null.
brantel::settings::GlobalSettingsDialog* openSettingsDialog() {
    brantel::settings::GlobalSettingsDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::settings::GlobalSettingsDialog*>(widget))
            dialog = found;
    return dialog;
}

QTextEdit* editorText(QWidget* window) {
    return window ? window->findChild<QTextEdit*>() : nullptr;
}

class EditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000; // never during these tests
        GitMainWindow::setIntervalsForTesting(intervals);
        brantel::loadSettingsStores();
        first = std::make_unique<RepoBuilder>(dir.filePath(QStringLiteral("first")));
        first->file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
        second = std::make_unique<RepoBuilder>(dir.filePath(QStringLiteral("second")));
        second->file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("second"));
        window = std::make_unique<GitMainWindow>();
        explorer = new Corvane(nullptr, false);
        explorer->setAutomaticRemoteAccess(false);
        tree = new brantel::tree::GitTree();
        tree->setExplorer(explorer);
        window->attachTree(tree);
        open(*first);
        prompts.shown.clear();
    }
    void TearDown() override { GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals()); }

    void open(const RepoBuilder& repo) {
        explorer->setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::unique_ptr<RepoBuilder> first;
    std::unique_ptr<RepoBuilder> second;
    std::unique_ptr<GitMainWindow> window; // owns the tree and the explorer once attached
    Corvane* explorer = nullptr;
    brantel::tree::GitTree* tree = nullptr;
};

// One window, showing the file of the repository current when it was last opened; the save
// goes to that file even after the user switched repositories.
TEST_F(EditorsTest, ConfigEditorSavesToTheFileItLastOpened) {
    window->editConfig();
    open(*second);
    window->editConfig();
    const QString secondConfig = second->path() + QStringLiteral("/.git/config");
    const std::vector<QWidget*> editors = editorWindows(QStringLiteral("Edit Config "));
    ASSERT_EQ(editors.size(), 1u);
    EXPECT_EQ(editors[0]->windowTitle(), QStringLiteral("Edit Config ") + secondConfig);
    EXPECT_EQ(editors[0]->size(), QSize(960, 540));
    QTextEdit* text = editorText(editors[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(text->toPlainText().toUtf8(), readAll(secondConfig));

    const QByteArray firstBefore = readAll(first->path() + QStringLiteral("/.git/config"));
    open(*first);
    text->setPlainText(QStringLiteral("[core]\n\tbare = false\n[brantel]\n\tnote = \u00e9t\u00e9 \u20ac\n"));
    QPushButton* save = editors[0]->findChild<QPushButton*>();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), QStringLiteral("Save (to .git/config)"));
    save->click();
    EXPECT_EQ(readAll(secondConfig),
              QByteArray("[core]\n\tbare = false\n[brantel]\n\tnote = \xc3\xa9t\xc3\xa9 \xe2\x82\xac\n"));
    EXPECT_EQ(readAll(first->path() + QStringLiteral("/.git/config")), firstBefore);
    EXPECT_EQ(second->git({QStringLiteral("config"), QStringLiteral("brantel.note")}),
              QStringLiteral("\u00e9t\u00e9 \u20ac"));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// Every byte is loaded, so an unchanged save leaves the file as it was.
TEST_F(EditorsTest, IgnoreEditorRoundTripsEveryByte) {
    const QString ignore = first->path() + QStringLiteral("/.gitignore");
    for (const QByteArray& content :
         {QByteArray("x"), QByteArray("*.o\n"), QByteArray("build/\n\xc3\xa4rger-\xe2\x82\xac\n")}) {
        SCOPED_TRACE(content.toStdString());
        writeAll(ignore, content);
        window->editIgnored();
        const std::vector<QWidget*> editors = editorWindows(QStringLiteral("Edit Ignore File "));
        ASSERT_EQ(editors.size(), 1u);
        EXPECT_EQ(editors[0]->windowTitle(), QStringLiteral("Edit Ignore File ") + ignore);
        EXPECT_EQ(editorText(editors[0])->toPlainText(), QString::fromUtf8(content));
        window->saveIgnored();
        EXPECT_EQ(readAll(ignore), content);
    }
    EXPECT_TRUE(prompts.shown.isEmpty());
}

// A repository without the file opens nothing, and an editor still showing another
// repository's file keeps saving to that file.
TEST_F(EditorsTest, MissingIgnoreFileOpensNothing) {
    window->editIgnored();
    EXPECT_TRUE(editorWindows(QStringLiteral("Edit Ignore File ")).empty());
    window->saveIgnored(); // nothing was opened: nothing to write
    EXPECT_FALSE(QFile::exists(first->path() + QStringLiteral("/.gitignore")));

    const QString secondIgnore = second->path() + QStringLiteral("/.gitignore");
    writeAll(secondIgnore, "*.log\n");
    open(*second);
    window->editIgnored();
    open(*first);
    window->editIgnored();
    window->saveIgnored();
    EXPECT_FALSE(QFile::exists(first->path() + QStringLiteral("/.gitignore")));
    EXPECT_EQ(readAll(secondIgnore), QByteArray("*.log\n"));
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST_F(EditorsTest, FailedSaveIsReported) {
    const QString ignore = first->path() + QStringLiteral("/.gitignore");
    writeAll(ignore, "*.tmp\n");
    window->editIgnored();
    ASSERT_TRUE(QFile::remove(ignore));
    ASSERT_TRUE(QDir().mkdir(ignore)); // the path can no longer be written as a file
    window->saveIgnored();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Save Failed"));
    EXPECT_TRUE(prompts.shown[0].text.contains(ignore));
}

// The configuration can hold tokens: the log gets the path and the size, never the text.
TEST_F(EditorsTest, SaveLogsThePathAndSizeNotTheText) {
    window->editConfig();
    const std::vector<QWidget*> editors = editorWindows(QStringLiteral("Edit Config "));
    ASSERT_EQ(editors.size(), 1u);
    const QString text =
        QStringLiteral("[remote \"origin\"]\n\turl = https://user:s3cr3t-token@example.invalid/r.git\n");
    editorText(editors[0])->setPlainText(text);
    brantel::test::InfoLogCapture log;
    window->saveConfig();
    const QString joined = log.lines().join(QLatin1Char('\n'));
    EXPECT_FALSE(joined.contains(QStringLiteral("s3cr3t"))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("config path to save ") + first->path() +
                                QStringLiteral("/.git/config")))
        << joined.toStdString();
    EXPECT_TRUE(joined.contains(QString::number(text.toUtf8().size()))) << joined.toStdString();
}

TEST_F(EditorsTest, SettingsBringsTheOneDialogBackFromMinimised) {
    window->editSettings();
    brantel::settings::GlobalSettingsDialog* dialog = openSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setWindowState(dialog->windowState() | Qt::WindowMinimized);
    window->editSettings();
    int dialogs = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        dialogs += qobject_cast<brantel::settings::GlobalSettingsDialog*>(widget) ? 1 : 0;
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(dialog->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(prompts.shown.isEmpty());
    dialog->hide();
}

// The settings window opened from the main window tests the agent server on its "Agentic AI" page.
TEST_F(EditorsTest, SettingsTestsTheAgentServerFromItsPage) {
    brantel::test::HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("GET", "/health", brantel::test::HttpResponse(200, "application/json", R"({"model":"road-model"})"));
    window->editSettings();
    brantel::settings::GlobalSettingsDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<brantel::settings::GlobalSettingsDialog*>(widget))
            dialog = found;
    ASSERT_NE(dialog, nullptr);
    dialog->pageList()->setCurrentRow(5);
    auto* page = qobject_cast<brantel::settings::AgenticAiPage*>(dialog->pageStack()->currentWidget());
    ASSERT_NE(page, nullptr);
    page->serverUrlField()->setText(fake.baseUrl());
    page->testServerButton()->click();
    EXPECT_TRUE(page->serverStatusLabel()->text().endsWith(" ms, HTTP 200) - road-model"))
        << page->serverStatusLabel()->text().toStdString();
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].path, "/health");
    dialog->hide();
}

// Each settings slot runs its dialog modally (through the prompts layer); GitGuardian has none.
TEST_F(EditorsTest, SettingsSlotsRunTheirDialogsModally) {
    struct Case {
        void (GitMainWindow::*slot)();
        int modalRuns;
    };
    const std::vector<Case> cases = {
        {&GitMainWindow::editCredentialsManager, 1}, {&GitMainWindow::editGitOptions, 1},
        {&GitMainWindow::editGitSelect, 1},          {&GitMainWindow::editGitHubSetting, 1},
        {&GitMainWindow::editGitLabSetting, 1},      {&GitMainWindow::editBitbucketSetting, 1},
        {&GitMainWindow::editSkellanSetting, 1},     {&GitMainWindow::editGitGuardianSetting, 0},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        (window.get()->*c.slot)();
        int runs = 0;
        for (const ScriptedPrompts::Shown& shown : prompts.shown)
            runs += shown.kind == QStringLiteral("exec") ? 1 : 0;
        EXPECT_EQ(runs, c.modalRuns);
    }
}

} // namespace

// The menu's settings entry opens the window; each page is reached from its list entry.
TEST_F(EditorsTest, TheSettingsMenuReachesEachEditingPage) {
    QAction* action = window->findChild<QAction*>(QStringLiteral("actionCredentials"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    brantel::settings::GlobalSettingsDialog* dialog = openSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char* entry;
        const char* page;
        const char* field;
    } pages[] = {{"Account", "AccountPage", "Account_name"},
                 {"Profile", "ProfilesPage", "ProfileCombo"},
                 {"Teams", "TeamsPage", "QLineEdit"},
                 {"Organisations", "OrganisationsPage", "QLineEdit"},
                 {"Blockchain", "BlockchainPage", "Blockchain_server"},
                 {"Skellan", "SkellanPage", "SkellanServers"},
                 {"Productivity", "ProductivityPage", "Feature_scheduler"}};
    for (const auto& page : pages) {
        const int row = static_cast<int>(brantel::settings::GlobalSettingsDialog::pageNames().indexOf(page.entry));
        ASSERT_GE(row, 0) << page.entry;
        dialog->pageList()->setCurrentRow(row);
        QWidget* shown = dialog->pageStack()->currentWidget();
        EXPECT_EQ(shown->objectName(), page.page);
        const QString field = QString::fromLatin1(page.field);
        EXPECT_NE(field == "QLineEdit" ? shown->findChild<QLineEdit*>() : shown->findChild<QWidget*>(field), nullptr)
            << page.field;
        // Each page's picture, kept as tests/artifacts/settings-<entry>.png.
        const QString folder = brantel::test::binaryDir() + QStringLiteral("/tests/artifacts");
        QDir().mkpath(folder);
        dialog->grab().save(folder + QStringLiteral("/settings-%1.png").arg(QString::fromLatin1(page.entry).toLower()));
    }
    dialog->hide();
}
