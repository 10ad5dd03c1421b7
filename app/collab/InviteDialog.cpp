/*
 * Builds one of two invitation forms and posts what the user entered to the collaboration server.
 * Each constructor creates the fields of its form and connects the send button to the matching
 * slot, for a chat session or for a kanban project. The slot reads the widgets, waits for the
 * reply and hands it to handleReply, which both forms share. The kanban form leaves three field
 * pointers null, so generateInviteLink must run only on the discussion form.
 */
#include "InviteDialog.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ChatReplies.h"
#include "CollabLog.h"
#include "CollaborationRequests.h"
#include "Log.h"
#include "Prompts.h"
#include "ServerClient.h"
#include "StrText.h"

namespace brantel::collab {

namespace {

// Bare declarations without selector or braces, so that sendStyle can add its radius rule inside
// the same block.
const char* const buttonRules = "background: rgba(26, 169, 255, 15); color: #b6c2cf; border: 1px solid #1aa9ff; "
                                "font-size: 24px; height: 40px; padding: 5px;";
// Complete rules, appended after the base block. While the mouse button is down over the push
// button, both states match with equal weight and the later rule wins, so pressed has to stay
// behind hover.
const char* const buttonStates = "QPushButton:hover { background: rgba(26, 169, 255, 66); color: white; "
                                 "border: 1px solid #1aa9ff; }"
                                 "QPushButton:pressed { background: #1aa9ff; color: white; border: 1px solid #1aa9ff; }";

QString sendStyle() {
    return QStringLiteral("QPushButton { %1 border-radius: none; }").arg(QLatin1String(buttonRules)) +
           QLatin1String(buttonStates);
}

QString closeStyle() {
    return QStringLiteral("QPushButton { %1 }").arg(QLatin1String(buttonRules)) + QLatin1String(buttonStates);
}

// Both numbers are pixels, and arg() fills the lowest marker first: fieldStyle(1, 20) gives a 1px
// border and 20px text, fieldStyle(0, 10) no border and 10px text.
QString fieldStyle(int border, int fontSize) {
    return QStringLiteral("QLineEdit, QComboBox { background-color: transparent; color: #e0e0e0; border: %1px solid "
                          "#3e3e3e; padding: 5px; font-size: %2px; height: 40px; }")
        .arg(border)
        .arg(fontSize);
}

// The size grows from the label's own font instead of being fixed, so a 10 point default gives a
// 12 point heading. The parent owns the label.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(font.pointSize() + 2);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

} // namespace

// The discussion form. The session and the context are kept for the request; projectUuid stays
// empty, as generateInviteLink does not use it.
InviteDialog::InviteDialog(QWidget* parent, const QString& session, const QString& context)
    : QDialog(parent), sessionUuid(session), contextId(context) {
    setObjectName(QStringLiteral("InviteDialog"));
    setWindowTitle(QStringLiteral("Generate Invite Link"));
    setMinimumSize(400, 300);
    // Added to the flags QDialog has already set, which a plain assignment would drop. It comes
    // before the dialog is shown because setWindowFlags hides a visible window.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);

    accessCombo = new QComboBox(this);
    // The first entry is the initial choice. generateInviteLink sends the text exactly as shown,
    // "Write" for instance, so rewording an entry changes the request.
    accessCombo->addItems({QStringLiteral("Write"), QStringLiteral("Read"), QStringLiteral("Manager"), QStringLiteral("Admin")});
    emailEdit = new QLineEdit(this);
    emailEdit->setPlaceholderText(QStringLiteral("Enter email or user name..."));
    channelTagEdit = new QLineEdit(this);
    channelTagEdit->setPlaceholderText(QStringLiteral("Enter channel name tag (optional)..."));
    // Only shows the context: the request takes contextId, not this text.
    contextEdit = new QLineEdit(context, this);
    contextEdit->setReadOnly(true);
    contextEdit->setPlaceholderText(QStringLiteral("SHA, tag name, or repository access name"));
    roleCombo = new QComboBox(this);
    // Sent in lower case, unlike the access level: "Maintainer" goes out as "maintainer".
    roleCombo->addItems({QStringLiteral("Developer"), QStringLiteral("Manager"), QStringLiteral("Reviewer"),
                         QStringLiteral("Maintainer"), QStringLiteral("Stakeholder")});
    sendButton = new QPushButton(QStringLiteral("Send Invite Link"), this);
    sendButton->setStyleSheet(sendStyle());
    linkEdit = new QLineEdit(this);
    linkEdit->setReadOnly(true);
    linkEdit->setPlaceholderText(QStringLiteral("Invite link will appear here..."));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setStyleSheet(closeStyle());
    closeButton->setFixedHeight(40);
    // handleReply shows it after a success. Until then the user leaves by Escape or the window
    // frame.
    closeButton->hide();

    layout->addWidget(heading(QStringLiteral("Invite User to Discussion"), this));
    layout->addWidget(new QLabel(QStringLiteral("Email or User Name:"), this));
    layout->addWidget(emailEdit);
    layout->addWidget(new QLabel(QStringLiteral("Optional Channel Name Tag:"), this));
    layout->addWidget(channelTagEdit);
    layout->addWidget(new QLabel(QStringLiteral("Access Context:"), this));
    layout->addWidget(accessCombo);
    layout->addWidget(contextEdit);
    layout->addWidget(new QLabel(QStringLiteral("Role:"), this));
    layout->addWidget(roleCombo);
    layout->addWidget(sendButton);
    layout->addWidget(linkEdit);
    layout->addSpacing(10);
    layout->addWidget(closeButton);

    connect(sendButton, &QPushButton::clicked, this, &InviteDialog::generateInviteLink);
    // Ends the dialog with the Accepted result, while Escape and the window frame give Rejected.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// The kanban form. accessCombo, channelTagEdit and contextEdit are not created, so code shared by
// both forms must not touch them.
InviteDialog::InviteDialog(QWidget* parent, const QString& project) : QDialog(parent), projectUuid(project) {
    setObjectName(QStringLiteral("InviteDialog"));
    setWindowTitle(QStringLiteral("Generate Invite Link"));
    setMinimumSize(400, 350);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);

    emailEdit = new QLineEdit(this);
    emailEdit->setPlaceholderText(QStringLiteral("Enter email or user name..."));
    emailEdit->setStyleSheet(fieldStyle(1, 20));
    roleCombo = new QComboBox(this);
    // These are access levels, yet they sit in roleCombo and go out under "role", in lower case;
    // this form sends no "access_control" key.
    roleCombo->addItems({QStringLiteral("Admin"), QStringLiteral("Write"), QStringLiteral("Read")});
    roleCombo->setStyleSheet(fieldStyle(1, 20));
    sendButton = new QPushButton(QStringLiteral("Send Invite Link"), this);
    sendButton->setStyleSheet(sendStyle());
    sendButton->setFixedHeight(40);
    linkEdit = new QLineEdit(this);
    linkEdit->setReadOnly(true);
    linkEdit->setPlaceholderText(QStringLiteral("Invite link will appear here..."));
    linkEdit->setStyleSheet(fieldStyle(0, 10));
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setStyleSheet(closeStyle());
    closeButton->setFixedHeight(40);
    closeButton->hide();

    layout->addWidget(heading(QStringLiteral("Invite User to Kanban"), this));
    layout->addWidget(new QLabel(QStringLiteral("Email or User Name:"), this));
    layout->addWidget(emailEdit);
    layout->addWidget(new QLabel(QStringLiteral("Access Context:"), this));
    layout->addWidget(roleCombo);
    layout->addWidget(sendButton);
    layout->addWidget(new QLabel(QStringLiteral("Invite Link:"), this));
    layout->addWidget(linkEdit);
    layout->addSpacing(10);
    layout->addWidget(closeButton);

    connect(sendButton, &QPushButton::clicked, this, &InviteDialog::generateKanbanInviteLink);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Every field is read before the post, because the dialog may be gone once the wait returns.
void InviteDialog::generateInviteLink() {
    const QString invitee = emailEdit->text();
    const QString tag = channelTagEdit->text();
    const QString context = contextEdit->text().trimmed();
    const QString role = roleCombo->currentText().toLower();
    const QString access = accessCombo->currentText();
    logLine(QStringLiteral("Email: ") + invitee);
    logLine(QStringLiteral("Channel Name: ") + tag);
    logLine(QStringLiteral("context: ") + accessCombo->currentData().toString());
    logLine(QStringLiteral("Id: ") + context);
    logLine(QStringLiteral("Role: ") + role);
    // insert() replaces a key that is already there, so the values of the form win over an
    // identity key of the same name.
    QJsonObject body = accountIdentity();
    body.insert(QStringLiteral("invite_email"), invitee);
    body.insert(QStringLiteral("session_uuid"), sessionUuid);
    body.insert(QStringLiteral("access_control"), access);
    body.insert(QStringLiteral("role"), role);
    body.insert(QStringLiteral("channel_name"), contextId);
    // A local client rather than a child of the dialog, so deleting the dialog during the wait
    // does not destroy the object that is waiting.
    ServerClient client;
    const QPointer<InviteDialog> self(this);
    const QJsonObject reply = client.post(collaborationUrl(QStringLiteral("/api/chat/invite")), body);
    // The wait handles every event: the dialog may have been closed and deleted meanwhile.
    if (self)
        handleReply(reply);
}

// Follows the same steps as generateInviteLink, with the project in place of the session and
// channel.
void InviteDialog::generateKanbanInviteLink() {
    const QString invitee = emailEdit->text();
    const QString role = roleCombo->currentText().toLower();
    logLine(QStringLiteral("Email: ") + invitee);
    logLine(QStringLiteral("Project Name: ") + projectUuid);
    logLine(QStringLiteral("Role: ") + role);
    // The account code too: a server may check who invites, and ignores keys it does not name.
    QJsonObject body = accountIdentity();
    body.insert(QStringLiteral("invite_email"), invitee);
    body.insert(QStringLiteral("project_uuid"), projectUuid);
    body.insert(QStringLiteral("role"), role);
    ServerClient client;
    // Must be taken before the post: QPointer turns null when the dialog is deleted, which a plain
    // this cannot tell.
    const QPointer<InviteDialog> self(this);
    const QJsonObject reply = client.post(collaborationUrl(QStringLiteral("/api/kanban/invite")), body);
    // The wait handles every event: the dialog may have been closed and deleted meanwhile.
    if (self)
        handleReply(reply);
}

// Runs only while the dialog still exists, which both callers check first. On failure it returns
// before touching a widget, so the entries and any earlier link stay and the send button can be
// used again.
void InviteDialog::handleReply(const QJsonObject& reply) {
    if (!replySucceeded(reply)) {
        prompts().critical(this, QStringLiteral("Error"), collaborationFailureText(QStringLiteral("Failed to send invitation.")));
        return;
    }
    logLine(reply.value(QLatin1String("message")).toString());
    // A missing or non-string value reads as an empty string, which clears the field.
    linkEdit->setText(reply.value(QLatin1String("invite_link")).toString());
    // The link and the new button text are set before the prompt, so they are already in place
    // while it is open. The button keeps its connection: another click posts the current entries
    // again.
    sendButton->setText(QStringLiteral("Resend Invitation Link"));
    prompts().information(this, QStringLiteral("Success"), QStringLiteral("Invitation sent successfully!"));
    closeButton->show();
}

} // namespace brantel::collab
