#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace brantel::collab {

// Asks the collaboration server to invite someone and shows the link it returns: to a chat
// session (the discussion chat's share button) or to a kanban project (the board and the team
// view). A failure leaves the fields for a retry.
class InviteDialog : public QDialog {
    Q_OBJECT
public:
    // The discussion form, for the chat session with its repository name as the context.
    InviteDialog(QWidget* parent, const QString& sessionUuid, const QString& context);
    // The kanban form, for the project.
    InviteDialog(QWidget* parent, const QString& projectUuid);

public slots:
    void generateInviteLink();
    void generateKanbanInviteLink();

private:
    void handleReply(const QJsonObject& reply);

    QComboBox* accessCombo = nullptr;
    QLineEdit* emailEdit = nullptr;
    QLineEdit* channelTagEdit = nullptr;
    QLineEdit* contextEdit = nullptr;
    QComboBox* roleCombo = nullptr;
    QPushButton* sendButton = nullptr;
    QPushButton* closeButton = nullptr;
    QLineEdit* linkEdit = nullptr;
    QString sessionUuid;
    QString contextId;
    QString projectUuid;
};

} // namespace brantel::collab
