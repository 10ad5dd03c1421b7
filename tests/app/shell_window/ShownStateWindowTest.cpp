// What the main window shows is what is so: the commit panel shows the identity a commit takes
// the moment Settings changes it (and so do the program's worker threads), a restart with an
// empty active profile beside one that has an identity asks for no first-run setup, the graph's
// pending row says a status that cannot be read is unknown and why, and an automatic AI run on
// a local model that is not there leaves no box in the way.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <mutex>
#include <thread>

#include "AppData.h"
#include "CommitIdentity.h"
#include "CommitInspectorWidget.h"
#include "CommitRecord.h"
#include "DicVar.h"
#include "EntryWindow.h"
#include "FirstLoginDialog.h"
#include "GitCredentials.h"
#include "GlobalSettingsDialog.h"
#include "GUIGraph.h"
#include "Log.h"
#include "MainWindowForm.h"
#include "RepoBuilder.h"
#include "RevisionGraph.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

// Named, not anonymous: the test sources of one program compile in shared batches.
namespace shown_state_window_test {

using brantel::settings::GlobalSettingsDialog;
using brantel::test::RepoBuilder;

const QByteArray kHomeOnly = R"({
	"Credentials":{"profile":"home","name":"Hana Home","email":"hana@home.test"},
	"CurrentProfile":"home",
	"Profiles":[{"profile":"home","name":"Hana Home","email":"hana@home.test"}],
	"AI":{"auto_commit_ai_on_diff":"false"}
}
)";

// The name and e-mail a worker thread of the program reads now.
QString identityOnAWorker()
{
    QString read;
    std::thread([&read] {
        const brantel::CommitIdentity identity = brantel::commitIdentity();
        read = identity.name + QLatin1Char('|') + identity.email;
    }).join();
    return read;
}

class ShownStateWindow : public ::testing::Test {
protected:
    void SetUp() override { brantel::test::prepareEntryWindow(); }
    void TearDown() override
    {
        delete settingsWindow();
        delete entry.window;
        delete entry.runtime;
        brantel::credentialsDocument.clear();
        brantel::refreshCommitIdentitySnapshot();
        brantel::setProcessEndHook(nullptr);
    }

    void writeCredentials(const QByteArray& bytes)
    {
        const QString path = QString::fromUtf8(brantel::appDataFolder().c_str()) + "credentials.json";
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        brantel::loadSettingsStores();
    }
    void open(const QString& path)
    {
        entry = brantel::test::showEntryWindow(QSize(1400, 900), true);
        QString error;
        ASSERT_TRUE(entry.runtime->openProjectRoot(path, &error)) << error.toStdString();
        brantel::test::settleRefresh();
    }
    static GlobalSettingsDialog* settingsWindow()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<GlobalSettingsDialog*>(widget))
                return found;
        return nullptr;
    }
    // The Profile page of the settings window, as the Settings menu opens it.
    GlobalSettingsDialog* profilePage()
    {
        entry.window->form()->actionCredentials->trigger();
        QApplication::processEvents();
        GlobalSettingsDialog* dialog = settingsWindow();
        if (dialog) {
            dialog->pageList()->setCurrentRow(static_cast<int>(GlobalSettingsDialog::pageNames().indexOf("Profile")));
            QApplication::processEvents();
        }
        return dialog;
    }
    // "name|email" in the commit panel's fields.
    QString panelIdentity() const
    {
        auto* panel = entry.window->findChild<brantel::ai::CommitInspectorWidget*>();
        if (!panel)
            return QStringLiteral("<no panel>");
        return panel->findChild<QLineEdit*>(QStringLiteral("lineEditName"))->text() + QLatin1Char('|') +
               panel->findChild<QLineEdit*>(QStringLiteral("lineEditEmail"))->text();
    }
    // The panel shows it without a refresh of the repository: from the event loop, soon.
    bool panelShows(const QString& identity) const
    {
        return QTest::qWaitFor([&] { return panelIdentity() == identity; }, 10000);
    }

    brantel::test::TempHome home;
    brantel::test::ScriptedPrompts prompts;
    brantel::test::EntryWindow entry;
};

// Settings' Profile page changes the identity: Add empties it, the fields fill it again; the
// panel and the workers have each state at once, with no Refresh between.
TEST_F(ShownStateWindow, TheIdentitySettingsGivesIsShownAndUsedAtOnce)
{
    writeCredentials(kHomeOnly);
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first").file("a.txt", "changed\n");
    open(repo.path());
    ASSERT_EQ(panelIdentity(), "Hana Home|hana@home.test");

    GlobalSettingsDialog* settings = profilePage();
    ASSERT_NE(settings, nullptr);
    prompts.answer(QStringLiteral("second"));
    QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("AddProfile")), Qt::LeftButton);
    EXPECT_TRUE(panelShows("|")) << panelIdentity().toStdString();
    EXPECT_EQ(identityOnAWorker(), "|");

    QTest::keyClicks(settings->findChild<QLineEdit*>(QStringLiteral("Profile_name")), "Nia New");
    QTest::keyClicks(settings->findChild<QLineEdit*>(QStringLiteral("Profile_email")), "nia@new.test");
    EXPECT_TRUE(panelShows("Nia New|nia@new.test")) << panelIdentity().toStdString();
    EXPECT_EQ(identityOnAWorker(), "Nia New|nia@new.test");
}

// The first-run setup skipped, the identity is typed in Settings later: the panel, empty until
// then, shows it at once.
TEST_F(ShownStateWindow, AnIdentitySetInSettingsAfterTheSetupWasSkippedIsShownAtOnce)
{
    writeCredentials(R"({"AI":{"auto_commit_ai_on_diff":"false"}})");
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first").file("a.txt", "changed\n");
    open(repo.path());
    prompts.answer(int(QDialog::Rejected)); // "Skip"
    entry.window->updateConfig();
    ASSERT_EQ(prompts.shown.size(), 1);
    ASSERT_EQ(prompts.shown[0].kind, "exec");
    ASSERT_EQ(panelIdentity(), "|");

    // As the refusals say: a profile with the Author Name and Email.
    GlobalSettingsDialog* settings = profilePage();
    ASSERT_NE(settings, nullptr);
    prompts.answer(QStringLiteral("me"));
    QTest::mouseClick(settings->findChild<QPushButton*>(QStringLiteral("AddProfile")), Qt::LeftButton);
    QTest::keyClicks(settings->findChild<QLineEdit*>(QStringLiteral("Profile_name")), "Sam Later");
    QTest::keyClicks(settings->findChild<QLineEdit*>(QStringLiteral("Profile_email")), "sam@later.test");
    EXPECT_TRUE(panelShows("Sam Later|sam@later.test")) << panelIdentity().toStdString();
    EXPECT_EQ(identityOnAWorker(), "Sam Later|sam@later.test");
}

// A start whose active profile has no identity while another profile has one is no first start:
// no "Set up Brantel" dialog, and nothing is filled into the empty profile behind the user's back.
TEST_F(ShownStateWindow, AnEmptyActiveProfileBesideAFilledOneAsksForNoFirstRunSetup)
{
    const struct {
        const char* name;
        QByteArray credentials;
        bool setup;
    } rows[] = {
        {"another profile has an identity",
         R"({"Credentials":{"profile":"blank","name":"","email":""},"CurrentProfile":"blank",
             "Profiles":[{"profile":"work","name":"Walt Work","email":"walt@work.test"},
                         {"profile":"blank","name":"","email":""}]})",
         false},
        {"no profile has one",
         R"({"Credentials":{"profile":"blank","name":"","email":""},"CurrentProfile":"blank",
             "Profiles":[{"profile":"blank","name":"","email":""}]})",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeCredentials(row.credentials);
        brantel::accountSettings.setString("email", Vantorel::Str("account@example.test"));
        prompts.shown.clear();
        prompts.answer(int(QDialog::Rejected));
        entry = brantel::test::showEntryWindow(QSize(1400, 900), true);
        entry.window->updateConfig();
        bool asked = false;
        for (const auto& shown : prompts.shown)
            asked = asked || shown.kind == QLatin1String("exec");
        EXPECT_EQ(asked, row.setup);
        if (!row.setup) {
            EXPECT_EQ(brantel::credentialText("email"), QString());
        }
        delete entry.window;
        delete entry.runtime;
        entry = {};
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<brantel::FirstLoginDialog*>(widget)) {
                delete widget;
                break;
            }
    }
}

// An index cut short: the status cannot be read. The graph's pending row says so, with the
// reason, where it said "Nothing to commit" in green.
TEST_F(ShownStateWindow, ThePendingRowOfAStatusThatCannotBeReadSaysUnknownAndWhy)
{
    writeCredentials(kHomeOnly);
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    QFile index(repo.path() + "/.git/index");
    ASSERT_TRUE(index.open(QIODevice::ReadWrite));
    ASSERT_TRUE(index.resize(20));
    index.close();
    open(repo.path());
    const std::shared_ptr<brantel::graph::GUIGraph> graph = brantel::graph::shownGraph();
    ASSERT_NE(graph, nullptr);
    std::string pending = "<no pending row>";
    for (const brantel::graph::CommitRecord& record : graph->commits)
        if (record.hash == "00000000")
            pending = record.message;
    const std::string unknown = std::string(brantel::graph::unknownStatusText) + ": ";
    EXPECT_EQ(pending.rfind(unknown, 0), 0u) << pending;
    EXPECT_GT(pending.size(), unknown.size() + 3) << "no reason: " << pending;
    EXPECT_EQ(pending.find("Nothing to commit"), std::string::npos) << pending;
}

// The lines the program logs at info level while it is alive.
class InfoLines {
public:
    InfoLines()
    {
        lines().clear();
        Vantorel::Log::registerCallback(&InfoLines::take, Vantorel::Log::Info);
    }
    ~InfoLines() { Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Info); }
    bool has(const QString& line) const
    {
        std::lock_guard<std::mutex> guard(mutex());
        return lines().contains(line);
    }

private:
    static void take(Vantorel::Str line)
    {
        std::lock_guard<std::mutex> guard(mutex());
        lines() << QString::fromUtf8(line.c_str() ? line.c_str() : "");
    }
    static QStringList& lines()
    {
        static QStringList taken;
        return taken;
    }
    static std::mutex& mutex()
    {
        static std::mutex guard;
        return guard;
    }
};

// Automatic AI on (its default) with the local model chosen and no model on disk: a repository
// with a change is opened, the automatic run finds no model and says so in the log, and no box
// comes up in front of the window (nor behind the guide).
TEST_F(ShownStateWindow, AnAutomaticRunWithoutALocalModelLogsItAndShowsNoBox)
{
    writeCredentials(R"({"Credentials":{"name":"Hana Home","email":"hana@home.test"},
                         "AI":{"ai_model":"Local Llama","auto_commit_ai_on_diff":"true"}})");
    brantel::credentialsDocument.getVar("AI")->get("guff_file")->setString(
        (home.path() + "/no-such-model.gguf").toUtf8().constData());
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first").file("a.txt", "changed\n");
    InfoLines log;
    open(repo.path());
    const QString notLoaded = QStringLiteral("Local Llama not loaded, please load model at Settings->Credentials->AI\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.has(notLoaded); }, 60000));
    // The message request of the run has ended: its failure is in the editor, or in a box.
    auto* panel = entry.window->findChild<brantel::ai::CommitInspectorWidget*>();
    ASSERT_NE(panel, nullptr);
    auto* editor = panel->findChild<QTextEdit*>(QStringLiteral("textEditMessage"));
    const auto boxes = [&] { return prompts.messages(); };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor->placeholderText() == notLoaded.trimmed() || !boxes().isEmpty(); }, 60000));
    EXPECT_EQ(boxes(), QStringList());
    EXPECT_EQ(editor->toPlainText(), QString());
}

} // namespace shown_state_window_test
