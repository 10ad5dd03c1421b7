/*
 * Sends invitations through a real dialog to a fake server and checks what was sent, what the form
 * shows and which box came up. Each test registers the reply first, then builds the dialog, fills
 * its fields, clicks the send button and reads the recorded request and the captured prompt. A
 * dialog built with a channel name posts to the chat endpoint; without one it posts to the kanban
 * endpoint with a project id and a shorter body.
 */
#include "InviteDialog.h"

#include "AppTestSupport.h"
#include "CollabServerFixture.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

namespace invite_dialog_test {

using brantel::collab::InviteDialog;
using brantel::test::CollabServer;

class InviteDialogTest : public ::testing::Test {
protected:
    // Matches the visible label, so the lookup doubles as a check of what the button says now;
    // null means that no button carries this text.
    QPushButton* button(InviteDialog& dialog, const char* text) {
        for (QPushButton* candidate : dialog.findChildren<QPushButton*>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    QLineEdit* linkEdit(InviteDialog& dialog) {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            if (edit->placeholderText() == "Invite link will appear here...")
                return edit;
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the application object exists
    // before the server and the prompts and outlives them.
    brantel::test::OffscreenApp app;
    CollabServer server;
    brantel::test::ScriptedPrompts prompts;
};

TEST_F(InviteDialogTest, TheDiscussionFormSendsTheRoleInLowerCaseAndTheAccessAsShown) {
    ASSERT_TRUE(server.valid());
    server.fake->route("POST", "/api/chat/invite",
                       CollabServer::json(R"({"status": "success", "message": "sent", "invite_link": "https://c/i/7"})"));
    InviteDialog dialog(nullptr, "s-1", "engine");
    EXPECT_EQ(dialog.windowTitle(), "Generate Invite Link");
    // The indexes follow the dialog's child order, so a new combo box or line edit placed earlier
    // shifts them.
    const QList<QComboBox*> combos = dialog.findChildren<QComboBox*>();
    ASSERT_EQ(combos.size(), 2);
    combos[0]->setCurrentText("Manager"); // access
    combos[1]->setCurrentText("Stakeholder"); // role
    const QList<QLineEdit*> edits = dialog.findChildren<QLineEdit*>();
    edits[0]->setText("bob@example.com");
    edits[1]->setText("only logged");
    EXPECT_EQ(edits[2]->text(), "engine");
    QPushButton* close = button(dialog, "Close");
    ASSERT_NE(close, nullptr);
    // The dialog is not shown here, so isVisible() would be false for any child; isHidden()
    // reports the button's own flag.
    EXPECT_TRUE(close->isHidden());
    button(dialog, "Send Invite Link")->click();

    ASSERT_EQ(server.fake->requests().size(), 1);
    EXPECT_EQ(server.fake->requests()[0].path, "/api/chat/invite");
    // Whole objects are compared, so an extra key fails too: the text typed into edits[1] must not
    // be sent. "Stakeholder" leaves as "stakeholder", while "Manager" keeps its capital.
    EXPECT_EQ(CollabServer::bodyOf(server.fake->requests()[0]),
              (QJsonObject{{"email", "dev@example.com"},
                           {"activation_code", "CODE-7"},
                           {"invite_email", "bob@example.com"},
                           {"session_uuid", "s-1"},
                           {"access_control", "Manager"},
                           {"role", "stakeholder"},
                           {"channel_name", "engine"}}));
    EXPECT_EQ(linkEdit(dialog)->text(), "https://c/i/7");
    EXPECT_NE(button(dialog, "Resend Invitation Link"), nullptr);
    EXPECT_FALSE(close->isHidden());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(prompts.shown[0].title, "Success");
    EXPECT_EQ(prompts.shown[0].text, "Invitation sent successfully!");
    close->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(InviteDialogTest, TheKanbanFormCarriesTheAccountCodeAndASuccessWithoutLinkStillSucceeds) {
    ASSERT_TRUE(server.valid());
    server.fake->route("POST", "/api/kanban/invite", CollabServer::json(R"({"status": "success"})"));
    InviteDialog dialog(nullptr, "p-3");
    dialog.findChildren<QComboBox*>()[0]->setCurrentText("Read");
    dialog.findChildren<QLineEdit*>()[0]->setText("carol");
    // Plants a link so that the empty text checked below proves that a reply without invite_link
    // clears the field.
    linkEdit(dialog)->setText("old link");
    button(dialog, "Send Invite Link")->click();
    ASSERT_EQ(server.fake->requests().size(), 1);
    EXPECT_EQ(CollabServer::bodyOf(server.fake->requests()[0]),
              (QJsonObject{{"email", "dev@example.com"},
                           {"activation_code", "CODE-7"},
                           {"invite_email", "carol"},
                           {"project_uuid", "p-3"},
                           {"role", "read"}}));
    EXPECT_EQ(linkEdit(dialog)->text(), "");
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].title, "Success");
    EXPECT_FALSE(button(dialog, "Close")->isHidden());
}

TEST_F(InviteDialogTest, EveryFailureShowsTheErrorBoxAndKeepsTheFields) {
    ASSERT_TRUE(server.valid());
    // Listening briefly yields a free local port; after close() nothing listens there, so a
    // connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    // The first two rows reach the server and fail on the reply: the status match is
    // case-sensitive, and HTML is not JSON. The third has a good reply but an address that leads
    // elsewhere.
    const struct {
        const char* name;
        brantel::test::HttpResponse reply;
        QString address;
    } rows[] = {
        {"capital S", CollabServer::json(R"({"status": "Success", "invite_link": "x"})"), server.fake->baseUrl()},
        {"not JSON", brantel::test::HttpResponse(200, "text/html", "<html>ok</html>"), server.fake->baseUrl()},
        {"refused port", CollabServer::json(R"({"status": "success"})"), refused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.fake->route("POST", "/api/kanban/invite", row.reply);
        CollabServer::useAddress(row.address);
        // The rows share one prompt recorder, so without this the count of one would fail from the
        // second row on.
        prompts.shown.clear();
        InviteDialog dialog(nullptr, "p-3");
        dialog.findChildren<QLineEdit*>()[0]->setText("carol");
        button(dialog, "Send Invite Link")->click();
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(prompts.shown[0].title, "Error");
        EXPECT_EQ(prompts.shown[0].text, "Failed to send invitation.");
        EXPECT_EQ(dialog.findChildren<QLineEdit*>()[0]->text(), "carol");
        EXPECT_NE(button(dialog, "Send Invite Link"), nullptr);
        EXPECT_TRUE(button(dialog, "Close")->isHidden());
        EXPECT_TRUE(linkEdit(dialog)->text().isEmpty());
    }
}

} // namespace invite_dialog_test
