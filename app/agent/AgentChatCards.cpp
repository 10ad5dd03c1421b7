// The conversation's cards: answers, the empty state, the live run card and questions.
#include "AgentChatWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "AgentLabels.h"
#include "AgentMarkdownView.h"
#include "AgentRunDialogs.h"
#include "AgentRunDisplay.h"
#include "AgentRuntimeService.h"

namespace Agentic {

namespace {

// Removes every item of the layout, its nested layouts too; widgets are deleted later, since a
// card's own button may be the one whose click got here.
void clearLayoutItems(QLayout* layout)
{
    // takeAt(0) removes the first item and hands it to the caller, so the loop ends with a null
    // item once the layout is empty, and an empty layout is left as it is.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide(); // gone from the conversation at once, not at the deferred delete
            widget->deleteLater();
        }
        // A nested layout is its own layout item, so it must be emptied before the delete below
        // destroys it. Deleting a layout does not delete the widgets it arranged: those belong to
        // their parent widget and would stay on screen.
        if (QLayout* nested = item->layout())
            clearLayoutItems(nested);
        // For a widget this frees just the wrapper item, which does not own the widget; for a
        // nested layout it frees the layout itself.
        delete item;
    }
}

} // namespace

// Adds an answer at the end of the conversation. With savedInBundle the result comes from the
// listing of saved runs, and Details reads the run again from its directory; otherwise the result
// passed in is shown as it is.
void AgentChatWidget::appendAssistantCard(const AgentRunResult& result, qsizetype toolCount, bool savedInBundle)
{
    auto* card = new QFrame(conversationContainer);
    card->setObjectName(QStringLiteral("AssistantCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(13, 12, 13, 12);
    layout->setSpacing(9);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    QLabel* title = plainLabel(QStringLiteral("Repository Analyst"), QStringLiteral("AssistantTitle"), card);
    // With an Ignored width the title's text does not set how narrow the card can get, so a slim
    // panel can still shrink it. The meta line below uses the same policy.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(title);
    header->addStretch();
    auto* details = new QPushButton(QStringLiteral("Details"), card);
    details->setObjectName(QStringLiteral("DetailsButton"));
    details->setToolTip(QStringLiteral("Show tool timings, command evidence, prompt artifacts, and saved run metadata."));
    // The result is captured by value because the caller's reference may be gone by the time of a
    // click. Passing this as context drops the connection when the panel is destroyed.
    connect(details, &QPushButton::clicked, this, [this, result, savedInBundle] {
        if (!savedInBundle) {
            showAgentRunDetailsDialog(this, result);
            return;
        }
        AgentRunResult whole;
        QString problem;
        if (!AgentRuntimeService::readSavedRun(result.run_directory, whole, problem)) {
            // Replaces whatever a failed read left in the object with the listed result, so the
            // dialog still opens; the reason goes first among its warnings.
            whole = result;
            whole.warnings.prepend(QStringLiteral("The saved run could not be read again: its result.json is %1.").arg(problem));
        }
        showAgentRunDetailsDialog(this, whole);
    });
    header->addWidget(details);
    layout->addLayout(header);

    // Both texts go into one arg call, which fills the two places in a single pass: a percent sign
    // followed by a digit inside the first text is not taken for a place to fill.
    QLabel* meta = plainLabel(QStringLiteral("%1  |  %2").arg(formatAgentTimestamp(result.run.finished_at_utc),
                                                                agentRunMetaText(result, toolCount)),
                              QStringLiteral("AssistantMeta"), card);
    meta->setWordWrap(true);
    meta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(meta);

    // A run that ended without an answer shows its error message as the body, so a failed run
    // still explains itself on the card.
    layout->addWidget(
        createAnswerMarkdownView(result.answer_markdown.isEmpty() ? result.error_message : result.answer_markdown, card));

    if (!result.warnings.isEmpty()) {
        // The card gives the number and leaves the texts to the dialog: 1 gives "1 warning
        // available in Details", 3 gives "3 warnings available in Details".
        const qsizetype count = result.warnings.size();
        layout->addWidget(plainLabel(QStringLiteral("%1 warning%2 available in Details")
                                         .arg(count)
                                         .arg(count == 1 ? QString() : QStringLiteral("s")),
                                     QStringLiteral("AssistantMeta"), card));
    }
    conversationLayout->addWidget(card);
    scheduleScrollToBottom(card);
}

void AgentChatWidget::showEmptyState()
{
    clearEmptyState();
    // Must follow clearEmptyState, which sets the property to false. startRun reads it to remove
    // this card before the first question is added.
    conversationContainer->setProperty("emptyState", true);
    auto* card = new QFrame(conversationContainer);
    card->setObjectName(QStringLiteral("AssistantCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    // The path is trimmed first, so one made of blanks counts as no repository chosen.
    layout->addWidget(plainLabel(repositoryPath.trimmed().isEmpty() ? QStringLiteral("Select a repository to start")
                                                                    : QStringLiteral("Ask a repository question"),
                                 QStringLiteral("AssistantTitle"), card));
    QLabel* meta = plainLabel(QStringLiteral("Answers will be grounded in local Git evidence. Run details, tool "
                                             "timings, and evidence paths stay hidden until you open Details."),
                              QStringLiteral("AssistantMeta"), card);
    meta->setWordWrap(true);
    layout->addWidget(meta);
    conversationLayout->addWidget(card);
}

// Adds the card of a server run with waiting texts in place, and keeps its changeable parts in
// liveRunCard so that they can be filled in later.
void AgentChatWidget::appendLiveRunCard()
{
    auto* card = new QFrame(conversationContainer);
    card->setObjectName(QStringLiteral("AssistantCard"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(13, 12, 13, 12);
    layout->setSpacing(9);
    auto* header = new QHBoxLayout();
    header->addWidget(plainLabel(QStringLiteral("Repository Analyst"), QStringLiteral("AssistantTitle"), card));
    header->addStretch();
    layout->addLayout(header);
    QLabel* meta = plainLabel(QStringLiteral("AgentServer  |  waiting for run"), QStringLiteral("AssistantMeta"), card);
    meta->setWordWrap(true);
    layout->addWidget(meta);
    QLabel* summary =
        plainLabel(QStringLiteral("Connecting to local AgentServer..."), QStringLiteral("LiveRunSummary"), card);
    summary->setWordWrap(true);
    layout->addWidget(summary);
    auto* toolFrame = new QFrame(card);
    toolFrame->setObjectName(QStringLiteral("LiveToolFrame"));
    auto* toolLayout = new QVBoxLayout(toolFrame);
    toolLayout->setContentsMargins(9, 8, 9, 8);
    toolLayout->setSpacing(5);
    QLabel* placeholder =
        plainLabel(QStringLiteral("Waiting for repository tool events..."), QStringLiteral("LiveToolLabel"), toolFrame);
    placeholder->setProperty("placeholder", true);
    toolLayout->addWidget(placeholder);
    layout->addWidget(toolFrame);
    // These parts live inside the card and go when it is deleted, which is why setRepositoryPath
    // resets liveRunCard before the conversation is cleared. A second live card takes over the
    // handles of the first.
    liveRunCard = {card, meta, summary, toolLayout};
    conversationLayout->addWidget(card);
    scheduleScrollToBottom(card);
}

// Adds a question at the right edge: the row spans the conversation and its stretch pushes the
// card over. A blank timeText means the question was just asked or is still being answered; saved
// questions pass their creation time.
void AgentChatWidget::appendQuestionCard(const QString& prompt, const QString& timeText)
{
    auto* row = new QWidget(conversationContainer);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 0, 4, 0);
    rowLayout->setSpacing(0);

    auto* card = new QFrame(row);
    card->setObjectName(QStringLiteral("QuestionCard"));
    // Without a scroll area there is no width to measure, and -1 is passed on instead.
    const QWidget* viewport = conversationScroll ? conversationScroll->viewport() : nullptr;
    const int width = questionCardWidth(viewport ? viewport->width() : -1);
    card->setMaximumWidth(width);
    // The minimum never exceeds the maximum: a width of 400 gives a minimum of 220, while a width
    // of 180 gives 180 for both.
    card->setMinimumWidth(std::min(width, 220));
    card->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 10, 12, 10);
    cardLayout->setSpacing(5);

    QLabel* meta = plainLabel(timeText.trimmed().isEmpty()
                                  ? QStringLiteral("You asked just now")
                                  : QStringLiteral("You asked  |  %1").arg(formatAgentTimestamp(timeText)),
                              QStringLiteral("QuestionMeta"), card);
    meta->setAlignment(Qt::AlignRight);
    meta->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QLabel* text = plainLabel(prompt, QStringLiteral("QuestionText"), card);
    text->setToolTip(plainToolTip(prompt));
    text->setAlignment(Qt::AlignRight);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    // Measures the wrapped prompt so that the label can reserve its full height. The 24 is the
    // card's left and right margins of 12 each, and 160 is the least width used: a card of 400
    // wraps at 376, one of 150 at 160. The 10000 leaves room for long prompts, and 4 more pixels
    // are added to the height found.
    const QRect bounds = text->fontMetrics().boundingRect(QRect(0, 0, std::max(width - 24, 160), 10000),
                                                          Qt::TextWordWrap | Qt::AlignRight, prompt);
    text->setMinimumHeight(bounds.height() + 4);
    cardLayout->addWidget(meta);
    cardLayout->addWidget(text);
    rowLayout->addStretch(1);
    rowLayout->addWidget(card, 0, Qt::AlignRight);
    conversationLayout->addWidget(row);
    scheduleScrollToBottom(row);
}

// Empties the whole conversation, question and answer cards included, not just the empty card. The
// history loaders rely on that to rebuild from nothing, so call it elsewhere only when every card
// may go.
void AgentChatWidget::clearEmptyState()
{
    clearLayoutItems(conversationLayout);
    conversationContainer->setProperty("emptyState", false);
}

} // namespace Agentic
