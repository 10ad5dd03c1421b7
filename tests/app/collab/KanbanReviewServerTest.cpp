// The kanban card review against the setup's real llama-server on a generated model: its grammar
// makes the answer a JSON object of known texts, so the dialog's fields can be checked.

#include "KanbanAIReviewDialog.h"
#include "SettingsStores.h"

#include "AppTestSupport.h"
#include "DicVar.h"
#include "HttpFake.h"
#include "LlamaServer.h"
#include "TempHome.h"
#include "TinyGguf.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace kanban_review_server_test {

// The weights are generated, so any sensible answer has to be forced. The grammar's only rule is
// one literal string, which leaves the server no other text to produce. The rest of the path is
// real: dialog, HTTP, server, then parsing back into the fields.
TEST(KanbanReviewServer, TheFieldsTakeTheModelsAnswer) {
    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::loadSettingsStores();
    QTemporaryDir models;
    const QString modelPath = models.filePath("tiny.gguf");
    std::string written;
    ASSERT_TRUE(brantel::tools::writeTinyGguf(modelPath.toStdString(), brantel::tools::TinyGgufOptions{}, &written))
        << written;
    const QString answer = R"({"cleaned_title": "Fix the login", "cleaned_description": "Users with special )"
                           R"(characters cannot log in.", "explanation": "Clearer words."})";
    // The answer goes inside a quoted grammar literal, so its own quotes need escaping.
    // Backslashes are doubled first; done second, that step would also double the ones just put
    // before the quotes.
    QString escaped = answer;
    escaped.replace("\\", "\\\\").replace("\"", "\\\"");
    brantel::test::LlamaServer server;
    QString error;
    ASSERT_TRUE(server.start(modelPath, {"--grammar", "root ::= \"" + escaped + "\"", "--seed", "7", "--no-jinja"},
                             &error))
        << error.toStdString();
    // A pass-through records what goes to the server.
    brantel::test::HttpFake proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.routePassThrough("/", server.baseUrl());
    // These settings must be in place before the dialog is built, because building it is enough to
    // start the request. The address names the proxy, not the server.
    auto* ai = brantel::credentialsDocument.getVar("AI");
    ai->get("ai_model")->setString("Llama Server");
    ai->get("local_llm_address")->setString((proxy.baseUrl() + "/v1/chat/completions").toUtf8().constData());
    ai->get("model_name")->setString("tiny");

    // The raw texts differ from the forced answer, so a match below can only come from the reply.
    brantel::collab::KanbanTask task;
    task.title = "fix login";
    task.description = "cant login with special chars";
    brantel::collab::KanbanAIReviewDialog dialog(task);
    auto* title = dialog.findChild<QLineEdit*>("newTitleEdit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->text() == "Fix the login"; }, 120000)) << title->text().toStdString();
    EXPECT_EQ(dialog.findChild<QTextEdit*>("newDescriptionEdit")->toPlainText(),
              "Users with special characters cannot log in.");
    EXPECT_EQ(dialog.findChild<QTextEdit*>("explanationView")->toPlainText(), "Clearer words.");

    // Exactly one exchange also makes the index on the next line valid.
    ASSERT_EQ(proxy.exchanges().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(proxy.exchanges()[0].request.body).object();
    EXPECT_EQ(body.value("model"), "tiny");
    EXPECT_EQ(body.value("temperature").toDouble(), 0.7);
    EXPECT_EQ(body.value("max_tokens"), 1000);
    EXPECT_EQ(body.value("messages").toArray().size(), 2);
}

} // namespace kanban_review_server_test
