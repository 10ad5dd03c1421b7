/*
 * Drives the agentic AI page inside a real settings dialog and checks what it shows, stores and
 * sends. A test that needs stored values puts them in place before it builds the dialog, because
 * the page has read them by the time the constructor returns. Input goes in through the widgets;
 * the effect is read back from labels, from settings.json and credentials.json, or from the
 * requests a local HTTP fake has recorded. The route is set before the test button is clicked,
 * since the assertions directly after the click expect the result to be there.
 */
#include "GlobalSettingsAgenticPage.h"
#include "GlobalSettingsDialog.h"

#include "HttpFake.h"
#include "ProviderConnection.h"
#include "SettingsFiles.h"
#include "SettingsWriter.h"
#include "TestPaths.h"

#include <QComboBox>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QStackedWidget>

using namespace brantel;
using brantel::settings::AgenticAiPage;
using brantel::settings::GlobalSettingsDialog;
using brantel::test::HttpFake;
using brantel::test::HttpResponse;

namespace {

class AgenticTest : public SettingsFilesTest {
protected:
    // The page is found by position: stack index 5, the same row the page list uses. Another
    // widget at that index makes the cast return null, so a change of page order shows up here
    // first.
    static AgenticAiPage* pageOf(GlobalSettingsDialog& dialog) {
        return qobject_cast<AgenticAiPage*>(dialog.pageStack()->widget(5));
    }
    QString agentic(const char* key) const { return fileValue("settings.json", {"agentic_ai", key}); }
};

// No document is stored beforehand, so the three values found in settings.json after construction
// were written by the dialog itself.
TEST_F(AgenticTest, FirstUseWritesTheDefaultsAndTheControlsSaveAtOnce) {
    GlobalSettingsDialog dialog;
    AgenticAiPage* page = pageOf(dialog);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(agentic("runtime"), "agent_server");
    EXPECT_EQ(agentic("server_url"), "http://127.0.0.1:8765");
    EXPECT_EQ(agentic("commit_message_style"), "balanced");
    EXPECT_TRUE(page->agentServerRuntimeButton()->isChecked());
    EXPECT_TRUE(page->runtimeDescription()->text().startsWith("Ask Repository will use AgentServer first."));
    EXPECT_EQ(page->serverStatusLabel()->text(), "Not tested yet.");
    EXPECT_EQ(page->serverTokenField()->echoMode(), QLineEdit::PasswordEchoOnEdit);

    page->nativeDirectRuntimeButton()->click();
    EXPECT_EQ(agentic("runtime"), "native_direct");
    EXPECT_TRUE(page->runtimeDescription()->text().startsWith("Ask Repository will bypass AgentServer"));
    page->messageStyleCombo()->setCurrentIndex(2);
    EXPECT_EQ(agentic("commit_message_style"), "detailed");
    EXPECT_EQ(page->styleDescription()->text(),
              "Ask Repository will prefer a subject plus a more detailed body when the diff deserves it.");

    // An emptied address shows and stores the default again.
    page->serverUrlField()->setText("   ");
    // setText() does not emit editingFinished, so the end of the edit is signalled by hand; it is
    // what puts the default back in place of the three spaces.
    emit page->serverUrlField()->editingFinished();
    EXPECT_EQ(page->serverUrlField()->text(), "http://127.0.0.1:8765");
    EXPECT_EQ(agentic("server_url"), "http://127.0.0.1:8765");

    // A token of spaces is stored empty; a real one never lies in the file in the clear.
    page->serverTokenField()->setText("   ");
    // No editingFinished is emitted for the token: it is stored on each text change, unlike the
    // address above. Surrounding spaces are cut, so " tok-secret-5 " is kept as "tok-secret-5".
    EXPECT_EQ(fileValue("credentials.json", {"AgenticAI", "server_token"}), "");
    page->serverTokenField()->setText(" tok-secret-5 ");
    EXPECT_EQ(fileValue("credentials.json", {"AgenticAI", "server_token"}), "tok-secret-5");
    EXPECT_FALSE(fileBytes("credentials.json").contains("tok-secret-5"));

    // A picture of the page, kept in the build folder.
    const QString artifacts = test::binaryDir() + QStringLiteral("/tests/artifacts");
    // Saving a picture does not create missing folders, so the path has to exist first.
    QDir().mkpath(artifacts);
    dialog.show();
    // The grab shows whichever page is current, so row 5 is selected and pending layout events are
    // run before it.
    dialog.pageList()->setCurrentRow(5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(artifacts + QStringLiteral("/settings-agentic-page.png")));
}

TEST_F(AgenticTest, StoredValuesAreReadBackNormalised) {
    // Each value takes its own way: the runtime matches only in its exact case, the address loses
    // its spaces but keeps its final slash, and "One_Liner" falls back to "balanced".
    startWith("settings.json", R"({"agentic_ai":{"runtime":"Native_Direct","server_url":" https://agent.example/ ","commit_message_style":"One_Liner"}})");
    GlobalSettingsDialog dialog;
    AgenticAiPage* page = pageOf(dialog);
    EXPECT_TRUE(page->agentServerRuntimeButton()->isChecked()) << "another case counts as the server";
    EXPECT_EQ(page->serverUrlField()->text(), "https://agent.example/");
    EXPECT_EQ(page->messageStyleCombo()->currentData().toString(), "balanced");
    EXPECT_EQ(agentic("runtime"), "Native_Direct") << "present keys are not rewritten";
}

// One dialog goes through four answers in turn: 204 without a body, 200 with a model, 401, and
// none at all. Routing "/health" again replaces the answer before it.
TEST_F(AgenticTest, TheHealthTestReadsStatusAndModel) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    fake.route("GET", "/health", HttpResponse(204, "application/json", ""));
    GlobalSettingsDialog dialog;
    AgenticAiPage* page = pageOf(dialog);
    // Spaces and slashes are cut before "/health" is appended. With one slash left over, the
    // requested path would be "//health".
    page->serverUrlField()->setText("  " + fake.baseUrl() + "///  ");
    page->serverTokenField()->setText("   ");
    page->testServerButton()->click();
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].path, "/health") << "every trailing slash goes";
    EXPECT_FALSE(fake.requests()[0].headers.contains("authorization")) << "a blank token is no token";
    EXPECT_EQ(fake.requests()[0].headers.value("accept"), "application/json");
    const QString text = page->serverStatusLabel()->text();
    EXPECT_TRUE(text.startsWith("AgentServer reachable (") && text.endsWith(" ms, HTTP 204)")) << text.toStdString();
    EXPECT_EQ(page->serverStatusLabel()->styleSheet(), "color: #7EE787;");
    EXPECT_EQ(page->testServerButton()->text(), "Test Server");
    EXPECT_TRUE(page->testServerButton()->isEnabled());

    // The model comes from the JSON body and is appended to the status text; the empty 204 answer
    // above had none to show.
    fake.route("GET", "/health", HttpResponse(200, "application/json", R"({"status":"ok","model":"agent-model"})"));
    page->serverTokenField()->setText(" tok-9 ");
    page->testServerButton()->click();
    EXPECT_EQ(fake.requests().last().headers.value("authorization"), "Bearer tok-9");
    EXPECT_TRUE(page->serverStatusLabel()->text().endsWith(" ms, HTTP 200) - agent-model"));

    fake.route("GET", "/health", HttpResponse(401, "application/json", R"({"error":"token"})"));
    page->testServerButton()->click();
    EXPECT_TRUE(page->serverStatusLabel()->text().startsWith("AgentServer test failed ("));
    EXPECT_TRUE(page->serverStatusLabel()->text().endsWith(", HTTP 401).")) << page->serverStatusLabel()->text().toStdString();
    EXPECT_EQ(page->serverStatusLabel()->styleSheet(), "color: #ff6b6b;");

    HttpResponse hang;
    hang.neverAnswer = true;
    fake.route("GET", "/health", hang);
    // The fake never answers, so only the time limit ends this request. It has to be shortened
    // before the click, and as no status ever arrives the label says "n/a".
    settings::setConnectionTimeLimitsForTesting(0, 300);
    page->testServerButton()->click();
    EXPECT_EQ(page->serverStatusLabel()->text(), "AgentServer test failed (timed out, HTTP n/a).");
    // The token went out in the headers of the requests above; the captured log must not repeat
    // it.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("tok-9")) << line.toStdString();
}

TEST_F(AgenticTest, AnEmptyAddressTestsTheDefaultServer) {
    HttpFake fake; // the default address's port; the program holds its lock
    ASSERT_TRUE(fake.listen(8765));
    fake.route("GET", "/health", HttpResponse(200, "application/json", R"({"model":"local"})"));
    GlobalSettingsDialog dialog;
    AgenticAiPage* page = pageOf(dialog);
    // clear() emits no editingFinished, so the field is still empty at the click and the test
    // request itself has to fall back to the default address.
    page->serverUrlField()->clear();
    page->testServerButton()->click();
    ASSERT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(fake.requests()[0].path, "/health");
    EXPECT_TRUE(page->serverStatusLabel()->text().endsWith(" - local"));
}

TEST_F(AgenticTest, ATokenGoesOnlyOverHttpsOrToThisMachine) {
    HttpFake fake;
    ASSERT_TRUE(fake.listen());
    // The empty prefix matches any path, so a request sent by mistake would be answered and
    // recorded instead of failing unnoticed.
    fake.routePrefix("", [](const test::HttpRequest&) { return HttpResponse(200, "application/json", "{}"); });
    // Requests to other hosts go through the fake as a proxy, so one sent is seen.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", fake.port()));
    GlobalSettingsDialog dialog;
    AgenticAiPage* page = pageOf(dialog);
    const struct {
        const char* url;
        const char* status;
    } refused[] = {{"not a url", "Invalid server URL."},
                   {"http://agent.example:8765", "The token is sent only over https or to this machine."}};
    page->serverTokenField()->setText("tok-far");
    for (const auto& row : refused) {
        SCOPED_TRACE(row.url);
        page->serverUrlField()->setText(row.url);
        page->testServerButton()->click();
        EXPECT_EQ(page->serverStatusLabel()->text(), row.status);
        EXPECT_EQ(page->serverStatusLabel()->styleSheet(), "color: #ff6b6b;");
    }
    // The streamed message is evaluated only when the expectation fails, so first() is not called
    // on an empty list.
    EXPECT_TRUE(fake.requests().isEmpty()) << fake.requests().first().path.toStdString();
    // The address is still the plain http one from the last row. Only the token changes, which
    // shows that the token alone caused the refusal.
    page->serverTokenField()->clear();
    page->testServerButton()->click();
    ASSERT_EQ(fake.requests().size(), 1) << "without a token the request goes";
    // A request to an HTTP proxy names the full address in its request line, so the recorded path
    // includes scheme and host.
    EXPECT_EQ(fake.requests()[0].path, "http://agent.example:8765/health");
    EXPECT_FALSE(fake.requests()[0].headers.contains("authorization"));
}

} // namespace
