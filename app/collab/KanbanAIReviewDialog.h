#pragma once

#include <QDialog>
#include <QJsonObject>

#include "KanbanRecords.h"
#include "ServerClient.h"

class QLineEdit;
class QTextEdit;

namespace brantel::collab {

// The AI review of a kanban card: the card's title and description beside a rewrite of both that
// the local model server proposes, with its explanation. The request goes out when the dialog is
// made and fills the three suggestion fields when the answer comes; accepting only emits the
// suggested texts (the card stores them). Released with the dialog, the client takes its request
// with it, so no answer reaches a dialog that has gone.
class KanbanAIReviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit KanbanAIReviewDialog(const KanbanTask& task, QWidget* parent = nullptr);

    // Reads one chat-completions reply into the suggestion fields (the last valid choice wins).
    void onKanbanCardReviewReply(const QJsonObject& reply);

signals:
    void aiReviewAccepted(const QString& newTitle, const QString& newDescription);
    void aiReviewRejected();

public slots:
    void acceptReview();
    void rejectReview();

private:
    void requestKanbanCardReview();
    // A failure is logged and, so that the user sees why nothing came, shown as the explanation.
    void showFailure(const QString& text);

    QLineEdit* newTitleEdit = nullptr;
    QTextEdit* newDescriptionEdit = nullptr;
    QTextEdit* explanationView = nullptr;
    KanbanTask task;
    ServerClient client{this}; // a child, so that its requests are found among the owner's
};

// The review request's body for a task: the model (from "model_name" when the AI group has it),
// temperature, token limit and the system and user messages.
QJsonObject kanbanCardReviewBody(const KanbanTask& task);

} // namespace brantel::collab
