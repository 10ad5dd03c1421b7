#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AppTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <git2.h>

#include "ClientManager.h"
#include "Corvane.h"
#include "ExplorerRefresh.h"
#include "GitSolution.h"
#include "GitTestSupport.h"
#include "RepoBuilder.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "TempHome.h"

namespace {

using brantel::explorer::FileTreeState;
using brantel::explorer::test::LogCapture;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

[[maybe_unused]] ::testing::Environment* const applicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new brantel::test::QApplicationEnvironment("brantel_app_explorer_tests", true));

// Plays the collaboration server on loopback: records each HTTP request and answers every one
// with the scripted status and JSON body.
class FakeCollaborationServer : public QObject {
public:
    struct Request {
        QByteArray method, path, contentType, body;
    };

    FakeCollaborationServer()
    {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0)) << server.errorString().toStdString();
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
    }

    QString baseUrl(const QString& userInfo = QString()) const
    {
        const QString authority = userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@');
        return QStringLiteral("http://") + authority + QStringLiteral("127.0.0.1:") + QString::number(server.serverPort());
    }

    bool waitForRequests(size_t count, int milliseconds = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (requests.size() < count && clock.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return requests.size() >= count;
    }

    int status = 200;
    QByteArray reply = R"({"status": "success", "client_instance_uuid": "client-42"})";
    std::vector<Request> requests;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = pending[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        qsizetype length = 0;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (const QByteArray& line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            else if (name == "content-type")
                request.contentType = value;
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        pending.erase(socket);
        requests.push_back(request);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nContent-Type: application/json\r\n"
                      "Content-Length: " + QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    std::map<QTcpSocket*, QByteArray> pending;
};

class CorvaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { brantel::tree::installGitSolutionSidePanel(); }

    void SetUp() override
    {
        savedBaseUrl = QString::fromUtf8(brantel::collaborationServerBaseUrl.c_str());
        // Every explorer registers with the server unless told not to: never the real one.
        brantel::collaborationServerBaseUrl = Vantorel::Str(server.baseUrl().toUtf8().constData());
        brantel::accountSettings.setString("email", "dev@example.com");
        brantel::accountSettings.setString("activation_code", "CODE-7");
    }
    void TearDown() override
    {
        brantel::collaborationServerBaseUrl = Vantorel::Str(savedBaseUrl.toUtf8().constData());
        brantel::accountSettings.clear();
    }

    template <typename T>
    static T* child(const Corvane& explorer, const char* name)
    {
        T* widget = explorer.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    brantel::test::TempHome home;
    FakeCollaborationServer server;
    QString savedBaseUrl;
};

TEST_F(CorvaneTest, NewExplorerStartsAsDescribed)
{
    Corvane explorer(nullptr, false);

    int major = 0, minor = 0, revision = 0;
    git_libgit2_version(&major, &minor, &revision);
    EXPECT_EQ(explorer.windowTitle(),
              QStringLiteral("Vantorel::Corvane 2016 (using libgit2 %1.%2.%3)").arg(major).arg(minor).arg(revision));
    EXPECT_EQ(explorer.objectName(), QStringLiteral("Corvane"));
    EXPECT_EQ(explorer.size(), QSize(726, 749));

    EXPECT_EQ(explorer.fileTreeState.viewMode, FileTreeState::DiffList);
    EXPECT_EQ(child<QComboBox>(explorer, "comboBoxFileViewMode")->currentText(), QStringLiteral("Diff List"));
    EXPECT_EQ(child<QComboBox>(explorer, "comboBoxPreviewMode")->currentText(), QStringLiteral("Content"));
    EXPECT_TRUE(explorer.fileTreeState.shownCommit.isEmpty());
    EXPECT_TRUE(explorer.fileTreeState.shortId.isEmpty());
    EXPECT_FALSE(explorer.showSha);
    EXPECT_TRUE(explorer.hierarchic);
    EXPECT_EQ(explorer.targetRemote, "origin");
    EXPECT_EQ(explorer.repoDepth, 0);
    EXPECT_EQ(explorer.repository, nullptr);
    EXPECT_EQ(explorer.threadRepository, nullptr);
    EXPECT_FALSE(explorer.isUpdateInProgress());
    EXPECT_FALSE(explorer.getRemoteMode());
    EXPECT_TRUE(explorer.remoteUnavailable);
    EXPECT_TRUE(explorer.automaticRemoteAccess);

    auto* tree = child<QTreeWidget>(explorer, "treeWidget");
    ASSERT_EQ(tree->columnCount(), 10);
    const QStringList headers = {"File Path", "Size (Bytes)", "Created on", "Modified on", "SHA",
                                 "SHA",       "Status",       "Added",      "Removed",     "Tag"};
    for (int column = 0; column < 10; ++column)
        EXPECT_EQ(tree->headerItem()->text(column), headers[column]) << column;
    EXPECT_TRUE(tree->isColumnHidden(4));
    EXPECT_EQ(tree->columnWidth(7), 56);
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(child<QListWidget>(explorer, "listWidget")->isHidden());
    EXPECT_TRUE(child<QTableWidget>(explorer, "tableWidget")->isHidden());
    EXPECT_TRUE(child<QFrame>(explorer, "previewFrame")->isHidden());

    ASSERT_EQ(explorer.comboRemotes.getCount(), 1);
    EXPECT_EQ(explorer.comboRemotes.get(0), child<QComboBox>(explorer, "comboRemotes"));
    EXPECT_EQ(child<QComboBox>(explorer, "comboRemotes")->itemText(0), QStringLiteral("Add Remote ..."));

    // The side panel comes first in the splitter, ahead of the file area and the preview.
    auto* splitter = child<QSplitter>(explorer, "splitter");
    ASSERT_EQ(splitter->count(), 3);
    EXPECT_NE(qobject_cast<brantel::tree::GitSolution*>(splitter->widget(0)), nullptr);
    EXPECT_EQ(splitter->widget(0), explorer.sidePanel.widget);
    EXPECT_EQ(splitter->widget(1)->objectName(), QStringLiteral("layoutWidget"));
}

TEST_F(CorvaneTest, ToolButtonsCarryTheirTexts)
{
    Corvane explorer(nullptr, false);
    struct Button {
        const char* name;
        const char* text;
        const char* toolTip;
    };
    const std::vector<Button> buttons = {
        {"toolButtonUpdate", "Update", "Reload Repository"},
        {"toolButtonKeys", "...", "Select remote security key ..."},
        {"toolButtonSelectPath", "...", "Select repository folder ..."},
        {"toolButtonConfig", "...", "Open console at repository ..."},
        {"toolButtonPull", "Pull", ""},
        {"toolButtonPush", "Push", ""},
        {"toolButtonAdd", "Add", "Add local files to repository index ..."},
        {"toolButtonCommit", "Commit", "Commit ..."},
        {"toolButtonLog", "History", "History ..."},
        {"toolButtonStatus", "Status", "Status ..."},
        {"toolButtonFetch", "Fetch", "Fetch & Update from remote"},
        {"toolButtonCheckout", "Checkout", "Merge & checkout feched head ..."},
        {"toolButtonRevert", "Revert ", "Revert to prior commit ..."},
        {"toolButtonResetHard", "Reset", "Rest (--hard)"},
        {"toolButtonDiff", "Diff", "Diff ..."},
        {"toolButtonBranch", "Branch", "Branch ..."},
    };
    for (const Button& expected : buttons) {
        SCOPED_TRACE(expected.name);
        auto* button = child<QToolButton>(explorer, expected.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(expected.text));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(expected.toolTip));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    EXPECT_FALSE(child<QToolButton>(explorer, "toolButtonResetHard")->autoRaise());
}

TEST_F(CorvaneTest, ViewModeChangeRunsTheModeHandlerBeforeTheRefreshingOne)
{
    std::vector<std::string> constructionLines;
    {
        LogCapture capture;
        Corvane explorer(nullptr, false);
        constructionLines = capture.info();

        LogCapture change;
        child<QComboBox>(explorer, "comboBoxFileViewMode")->setCurrentIndex(2);
        EXPECT_EQ(explorer.fileTreeState.viewMode, FileTreeState::FileTree);
        std::vector<std::string> modeLines;
        for (const std::string& line : change.info())
            if (line.find("View mode") != std::string::npos)
                modeLines.push_back(line);
        EXPECT_EQ(modeLines, (std::vector<std::string>{"onComboBoxFilesChanged View mode File Tree\n",
                                                       "onFilesViewModeChanged View mode File Tree\n"}));
    }
    // At construction only the first handler is connected when "Diff List" is chosen.
    EXPECT_THAT(constructionLines, Contains("onComboBoxFilesChanged View mode Diff List\n"));
    EXPECT_THAT(constructionLines, Not(Contains(HasSubstr("onFilesViewModeChanged"))));
}

TEST_F(CorvaneTest, RegistersWithTheCollaborationServerOnlyWhenAsked)
{
    LogCapture capture;
    Corvane silent(nullptr, false);
    // The registering explorer's request marks the moment by which the silent one's would
    // have arrived too.
    Corvane registering(nullptr, true);
    ASSERT_TRUE(server.waitForRequests(1));
    server.waitForRequests(2, 200);
    ASSERT_EQ(server.requests.size(), 1u);

    const auto& request = server.requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/client/register");
    EXPECT_EQ(request.contentType, "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body, (QJsonObject{{"email", "dev@example.com"}, {"activation_code", "CODE-7"}}));

    QElapsedTimer clock;
    clock.start();
    const std::string registered = "Client registered successfully. Client UUID: client-42\n";
    while (!capture.hasInfo(registered) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_THAT(capture.info(), Contains(registered));
}

TEST_F(CorvaneTest, RegistrationErrorsKeepTheAddressUserInfoOutOfTheLog)
{
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { messages << message; });

    server.status = 500;
    server.reply = R"({"status": "error"})";
    brantel::collaborationServerBaseUrl =
        Vantorel::Str(server.baseUrl(QStringLiteral("alice:s3cret")).toUtf8().constData());
    brantel::collab::ClientManager manager(nullptr, true);
    ASSERT_TRUE(server.waitForRequests(1));
    QElapsedTimer clock;
    clock.start();
    while (!messages.join('\n').contains("Error registering client:") && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    qInstallMessageHandler(previous);

    const QString all = messages.join('\n');
    EXPECT_THAT(all.toStdString(), HasSubstr("Error registering client:"));
    EXPECT_THAT(all.toStdString(), Not(HasSubstr("s3cret")));
    EXPECT_THAT(all.toStdString(), Not(HasSubstr("alice")));
}

TEST_F(CorvaneTest, EmbeddingHidesButtonBoxAndToolBarsAndRevertDoesNothing)
{
    Corvane explorer(nullptr, false);
    explorer.show();
    explorer.hideButtonBox();
    explorer.hideToolsBars();
    EXPECT_TRUE(child<QDialogButtonBox>(explorer, "buttonBox")->isHidden());
    EXPECT_TRUE(child<QFrame>(explorer, "frame_git_urls")->isHidden());
    EXPECT_TRUE(child<QFrame>(explorer, "frame_git_tools")->isHidden());

    child<QFrame>(explorer, "frame_git_tools")->show();
    const QString title = explorer.windowTitle();
    QTest::mouseClick(child<QToolButton>(explorer, "toolButtonRevert"), Qt::LeftButton);
    EXPECT_EQ(explorer.windowTitle(), title);
    EXPECT_EQ(explorer.fileTreeState.viewMode, FileTreeState::DiffList);
    EXPECT_EQ(explorer.repoDepth, 0);
    EXPECT_TRUE(explorer.isVisible());
}

TEST_F(CorvaneTest, ARunningDiffThreadIsJoinedWhenItFinishesAndOnDestruction)
{
    std::atomic<bool> finished{false};
    auto slowDiff = [&finished] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    };

    auto explorer = std::make_unique<Corvane>(nullptr, false);
    // A run joins its own thread on the GUI thread before it says it finished.
    QSignalSpy done(explorer.get(), &Corvane::diffProcessingFinished);
    explorer->startDiffProcessing();
    ASSERT_TRUE(done.count() > 0 || done.wait(20000));
    EXPECT_EQ(explorer->diffThread, nullptr);

    finished = false;
    explorer->diffThread = std::make_unique<std::thread>(slowDiff);
    explorer.reset();
    EXPECT_TRUE(finished);
}

struct RefreshCase {
    const char* name;
    bool registerWithServer;
    const char* securityAnalysis;
};

// The status refresh reports the walked commits as discussion channels: one pull per commit,
// newest first, then the client state; an explorer that does not register sends nothing.
TEST_F(CorvaneTest, StatusRefreshReportsCommitChannelsOnlyWhenRegistering)
{
    brantel::test::RepoBuilder repo(home.folder("work-repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    const QString oldest = repo.head().trimmed();
    repo.file("b.txt", "b\n").commitAll("second");
    const QString newest = repo.head().trimmed();
    server.reply = R"({"status": "success", "client_instance_uuid": "client-42",
                       "channels": [{"commit_sha": "abc", "new_count": 3, "has_new_messages": true}]})";

    const std::vector<RefreshCase> cases = {
        {"register, analysis on", true, "Enable"},
        {"register, analysis off", true, "Disable"},
        {"no registration", false, "Enable"},
    };
    for (const RefreshCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        brantel::settingsDocument.setString("ai_security_analysis", c.securityAnalysis);
        LogCapture capture;
        Corvane explorer(nullptr, c.registerWithServer);
        explorer.setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
        explorer.automaticRemoteAccess = false;
        size_t registration = 0;
        if (c.registerWithServer) {
            // The client state carries the id only once the registration reply is in.
            const std::string registered = "Client registered successfully. Client UUID: client-42\n";
            QElapsedTimer clock;
            clock.start();
            while (!capture.hasInfo(registered) && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_THAT(capture.info(), Contains(registered));
            registration = 1;
        }
        QSignalSpy updates(&explorer.chatJobManager, &brantel::collab::ChatJobManager::channelUpdated);
        ASSERT_TRUE(brantel::test::statusShown(explorer));

        if (!c.registerWithServer) {
            EXPECT_FALSE(server.waitForRequests(1, 300));
            EXPECT_TRUE(server.requests.empty());
            continue;
        }
        const bool analysis = std::string(c.securityAnalysis) == "Enable";
        const QStringList channels = analysis ? QStringList{newest, oldest} : QStringList{};
        const size_t expected = registration + size_t(channels.size()) + 1;
        ASSERT_TRUE(server.waitForRequests(expected));
        server.waitForRequests(expected + 1, 200);
        ASSERT_EQ(server.requests.size(), expected);

        // Each request has a connection of its own, so they may arrive in any order.
        std::vector<QJsonObject> pulls, states;
        for (const auto& request : server.requests) {
            EXPECT_EQ(request.contentType, "application/json");
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (request.path == "/api/chat/updates")
                pulls.push_back(body);
            else if (request.path == "/api/client/update")
                states.push_back(body);
            else
                EXPECT_EQ(request.path, "/api/client/register");
        }
        ASSERT_EQ(pulls.size(), size_t(channels.size()));
        for (const QString& id : channels) {
            const QJsonObject pull{{"email", "dev@example.com"},
                                   {"activation_code", "CODE-7"},
                                   {"repository_name", "work-repo"},
                                   {"channels", QJsonArray{QJsonObject{{id, -1}}}}};
            EXPECT_THAT(pulls, Contains(pull)) << id.toStdString();
        }
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(states.front(),
                  (QJsonObject{{"client_instance_uuid", "client-42"},
                               {"email", "dev@example.com"},
                               {"activation_code", "CODE-7"},
                               {"state", QJsonObject{{"commit_channels", QJsonArray::fromStringList(channels)}}},
                               {"repository_name", "work-repo"}}));

        const std::string updated = "Client updated successfully.\n";
        QElapsedTimer clock;
        clock.start();
        while ((!capture.hasInfo(updated) || updates.size() < channels.size()) &&
               clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_THAT(capture.info(), Contains(updated));
        // Each pull's reply is announced; a missing "is_shared" reads as false.
        ASSERT_EQ(updates.size(), channels.size());
        for (const QList<QVariant>& arguments : updates)
            EXPECT_EQ(arguments, (QList<QVariant>{QStringLiteral("abc"), true, 3, false}));
    }
    brantel::settingsDocument.setString("ai_security_analysis", "");
}

} // namespace

TEST_F(CorvaneTest, ReviewRunsThePostCommitReviewModally)
{
    brantel::test::ScriptedPrompts prompts;
    Corvane explorer(nullptr, false);
    explorer.review();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.first().kind, "exec");
    EXPECT_EQ(prompts.shown.first().title, "Post-commit review");
    EXPECT_EQ(prompts.shown.first().text, "ReviewDialog");
}
