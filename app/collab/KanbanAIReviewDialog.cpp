/*
 * Shows a kanban card together with a language model's rewrite of it and lets the user accept or
 * reject that rewrite. The constructor builds the form and then starts the request, which checks
 * the stored AI settings and posts the body made by kanbanCardReviewBody. The reply handler
 * unpacks the JSON the model wrote as text and fills the suggested fields. Problems appear in the
 * explanation pane while the dialog stays open. The result leaves through two signals; the card
 * itself is not changed here.
 */
#include "KanbanAIReviewDialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "AiProviderRequest.h"
#include "CollabLog.h"
#include "FencedCode.h"
#include "Log.h"
#include "StrText.h"
#include "UrlText.h"

namespace brantel::collab {

namespace {

const char* const reviewButtonStyle =
    "QPushButton { font-size: 16px; background: rgba(26, 169, 255, 0.05); color: #b6c2cf; border-radius: 0px;"
    " border: 1px solid #1aa9ff; }"
    "QPushButton:hover { background: rgba(26, 169, 255, 0.2); color: white; border: 1px solid #1aa9ff; }"
    "QPushButton:pressed { background: rgba(26, 169, 255, 0.30); color: white; border: 1px solid #1aa9ff; }";

// The style goes through QLatin1String, so it has to stay within Latin-1. The parent owns the
// label.
QLabel* reviewLabel(const QString& text, const char* style, QWidget* parent) {
    auto* made = new QLabel(text, parent);
    made->setStyleSheet(QLatin1String(style));
    return made;
}

// The text a choice's content means: inside its one Markdown code fence when it is fenced.
QString unfenced(const QString& content) {
    // Text without a fence gives an empty code part and is passed on as it came, so a model may
    // answer either way.
    const QString code = ai::splitFencedCode(content).second;
    return code.isEmpty() ? content : code.trimmed();
}

} // namespace

// Builds a chat-completion request of one system and one user message. The three keys named in the
// system text are the ones onKanbanCardReviewReply looks up, so a key renamed here must be renamed
// there too.
QJsonObject kanbanCardReviewBody(const KanbanTask& task) {
    bool hasModel = false;
    // The flag decides, not the text: the built-in model name is used when hasModel stays false.
    const QString model = ai::storedAiText("model_name", &hasModel);
    const QString system = QStringLiteral(
        "You are an expert technical writer and project manager. Your task is to review and improve the following "
        "Kanban card. Return the response in JSON format: {'cleaned_title': '<improved title>', "
        "'cleaned_description': '<improved description>', 'explanation': '<why these improvements were made>' }");
    // Title and description go in unescaped, as QJsonObject takes care of quotes and line feeds
    // when the body is serialized. A card titled "Fix login" gives the line "- **Title**: Fix
    // login", indented by three spaces.
    const QString user = QStringLiteral("Original Card: \n") + QStringLiteral("   - **Title**: ") + task.title +
                         QLatin1Char('\n') + QStringLiteral("   - **Description**: ") + task.description +
                         QLatin1Char('\n') + QLatin1Char('\n') +
                         QStringLiteral("     **Rewrite this Kanban card for clarity, grammar, and readability while "
                                        "preserving the original meaning.**\n") +
                         QStringLiteral("     **Ensure the description is easy to understand and actionable.**\n") +
                         QStringLiteral("     **Return the response in JSON format:**");
    // max_tokens bounds the answer: JSON cut off at that limit no longer parses and ends as
    // "Invalid JSON format!" in the reply handler.
    return QJsonObject{
        {QStringLiteral("model"), hasModel ? model : QStringLiteral("qwen2.5-coder-7b-instruct")},
        {QStringLiteral("temperature"), 0.7},
        {QStringLiteral("max_tokens"), 1000},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), user}}}}};
}

KanbanAIReviewDialog::KanbanAIReviewDialog(const KanbanTask& reviewed, QWidget* parent)
    : QDialog(parent), task(reviewed) {
    setWindowTitle(tr("AI Review Suggestions"));
    setStyleSheet(QStringLiteral("font-size: 16px;"));
    const char* const original = "font-weight: bold; color: #b6c2cf;";
    const char* const suggested = "font-weight: bold; color: lightblue;";

    auto* outer = new QHBoxLayout(this);
    auto* content = new QVBoxLayout();
    outer->addSpacing(10);
    outer->addLayout(content);
    outer->addSpacing(10);

    content->addSpacing(10);
    content->addWidget(reviewLabel(tr("Original Title:"), original, this));
    // The original fields need no member, since only the suggested ones are read again, by
    // acceptReview.
    auto* originalTitle = new QLineEdit(task.title, this);
    originalTitle->setObjectName(QStringLiteral("originalTitleEdit"));
    content->addWidget(originalTitle);
    content->addSpacing(20);
    content->addWidget(reviewLabel(tr("Original Description:"), original, this));
    auto* originalDescription = new QTextEdit(this);
    originalDescription->setObjectName(QStringLiteral("originalDescriptionEdit"));
    originalDescription->setText(task.description);
    content->addWidget(originalDescription);
    content->addSpacing(20);
    content->addWidget(reviewLabel(tr("AI Suggested Title:"), suggested, this));
    // Starts with the suggestion the card already carries. It stays until a usable reply replaces
    // it, so after a failed request Accept passes on this text.
    newTitleEdit = new QLineEdit(task.cleanedTitle, this);
    newTitleEdit->setObjectName(QStringLiteral("newTitleEdit"));
    content->addWidget(newTitleEdit);
    content->addSpacing(20);
    content->addWidget(reviewLabel(tr("AI Suggested Description:"), suggested, this));
    newDescriptionEdit = new QTextEdit(this);
    newDescriptionEdit->setObjectName(QStringLiteral("newDescriptionEdit"));
    newDescriptionEdit->setText(task.cleanedDescription);
    content->addWidget(newDescriptionEdit);
    content->addSpacing(20);
    content->addWidget(reviewLabel(tr("AI Explanation:"), original, this));
    explanationView = new QTextEdit(this);
    explanationView->setObjectName(QStringLiteral("explanationView"));
    explanationView->setReadOnly(true);
    explanationView->setText(task.cleanedDescription);
    content->addWidget(explanationView);
    content->addSpacing(40);

    auto* buttons = new QHBoxLayout();
    auto* acceptButton = new QPushButton(tr("Accept AI Suggestion"), this);
    auto* rejectButton = new QPushButton(tr("Reject AI Suggestion"), this);
    for (QPushButton* button : {acceptButton, rejectButton}) {
        button->setFixedHeight(40);
        button->setStyleSheet(QLatin1String(reviewButtonStyle));
        // Push buttons in a QDialog are auto-default, so without this Enter in a title field would
        // press one of them and end the review.
        button->setAutoDefault(false);
    }
    buttons->addWidget(acceptButton);
    buttons->addSpacing(20);
    buttons->addWidget(rejectButton);
    content->addLayout(buttons);
    content->addSpacing(10);
    connect(acceptButton, &QPushButton::clicked, this, &KanbanAIReviewDialog::acceptReview);
    connect(rejectButton, &QPushButton::clicked, this, &KanbanAIReviewDialog::rejectReview);

    // Has to follow the creation of explanationView: with unsuitable settings the call writes its
    // message there at once, before the dialog is shown.
    requestKanbanCardReview();
    resize(700, 800);
}

// Sends nothing unless both settings fit. Either refusal leaves the dialog usable, with the reason
// in the explanation pane.
void KanbanAIReviewDialog::requestKanbanCardReview() {
    const QString backEnd = ai::storedAiText("ai_model");
    logLine(backEnd);
    // An exact, case-sensitive match, so the stored name has to be spelled this way.
    if (backEnd != QLatin1String("Llama Server")) {
        explanationView->setPlainText(
            QStringLiteral("The AI review runs on the \"Llama Server\" back-end of Settings->Credentials->AI."));
        return;
    }
    const QString address = ai::storedAiText("local_llm_address");
    if (address.isEmpty()) {
        showFailure(QStringLiteral("Llama server address not defined, please set at Settings->Credentials->AI"));
        return;
    }
    // Only the log line takes the address through withoutUrlUserInfo; the request below uses it as
    // stored.
    logLine(QStringLiteral("Llama Server Address: ") + withoutUrlUserInfo(address));
    const QJsonObject body = kanbanCardReviewBody(task);
    qDebug() << "Sending request to Llama server with JSON:" << body;
    logLine(QStringLiteral("Sending request to Llama server"));
    // The client is the dialog's: released with it, its reply never comes back here.
    client.postAsync(address, body, [this](const QJsonObject& reply) { onKanbanCardReviewReply(reply); });
}

// Goes from the transport to the choices list, then to each message and the JSON inside its
// content. Each level is checked, because QJsonValue turns a wrong type into an empty value
// without an error.
void KanbanAIReviewDialog::onKanbanCardReviewReply(const QJsonObject& reply) {
    // The transport's outcome is kept in the client, not in the reply, so it is asked before the
    // body is looked at.
    if (client.hasError()) {
        const QString text = QStringLiteral("Error from Llama server: ") + client.lastError();
        Vantorel::Log::error(toStr(text + QLatin1Char('\n')));
        explanationView->setPlainText(text);
        return;
    }
    qDebug() << "Received response from LLaMA server:" << reply;
    const QJsonValue choices = reply.value(QLatin1String("choices"));
    if (!choices.isArray()) {
        showFailure(QStringLiteral("'choices' array is missing or invalid in the LLaMA response"));
        return;
    }
    const QJsonArray list = choices.toArray();
    // Each usable choice overwrites the fields, so the last one stays. Choices without a message
    // or content are skipped: if the second of three lacks its message, the pane names choice 1,
    // counted from zero, and the third is still tried. An empty list changes nothing.
    for (qsizetype i = 0; i < list.size(); ++i) {
        // An entry that is not an object becomes an empty one here and is caught by the check
        // below.
        const QJsonValue message = list.at(i).toObject().value(QLatin1String("message"));
        if (!message.isObject()) {
            showFailure(QStringLiteral("'message' object is missing or invalid in choice ") + QString::number(i));
            continue;
        }
        const QJsonValue content = message.toObject().value(QLatin1String("content"));
        if (!content.isString()) {
            showFailure(QStringLiteral("'content' is missing or invalid in the message"));
            continue;
        }
        const QString text = content.toString().trimmed();
        qDebug() << text;
        logLine(text);
        const QJsonDocument document = QJsonDocument::fromJson(unfenced(text).toUtf8());
        // Also true for a top-level array and for text that does not parse, such as keys in single
        // quotes. Unlike the skips above, this ends the loop, so later choices are not tried.
        if (!document.isObject()) {
            qDebug() << "Invalid JSON format!";
            explanationView->setPlainText(QStringLiteral("Invalid JSON format!"));
            return;
        }
        const QJsonObject answer = document.object();
        // A key that is absent or not a string gives an empty text, which then replaces what the
        // field held.
        const QString title = answer.value(QLatin1String("cleaned_title")).toString();
        const QString description = answer.value(QLatin1String("cleaned_description")).toString();
        const QString explanation = answer.value(QLatin1String("explanation")).toString();
        logLine(QStringLiteral("Cleaned Title:") + title);
        logLine(QStringLiteral("Cleaned Description:") + description);
        logLine(QStringLiteral("Explanation:") + explanation);
        newTitleEdit->setText(title);
        newDescriptionEdit->setText(description);
        explanationView->setText(explanation);
    }
}

// Uses setPlainText so that characters such as "<" in a message are shown and not taken for
// markup.
void KanbanAIReviewDialog::showFailure(const QString& text) {
    logLine(text);
    explanationView->setPlainText(text);
}

// Reads the fields at the moment of the click, so the user's own edits of the suggestion are
// included.
void KanbanAIReviewDialog::acceptReview() {
    // Plain text even when setText took the suggestion for rich text, so no markup reaches the
    // receiver.
    const QString description = newDescriptionEdit->toPlainText();
    const QString title = newTitleEdit->text();
    emit aiReviewAccepted(title, description);
    // QDialog treats close() as a rejection, here as in rejectReview. The result code is therefore
    // the same for both buttons, and a caller has to go by the signals.
    close();
}

void KanbanAIReviewDialog::rejectReview() {
    // Emitted before close(), so receivers run while the dialog is still open.
    emit aiReviewRejected();
    close();
}

} // namespace brantel::collab
