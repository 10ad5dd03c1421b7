/*
 * Builds the chat panel and keeps its input in step with the work going on. The constructor
 * creates the server client and wires its signals to the handlers, then builds the widgets, styles
 * them and shows the scope; this order matters because the later steps use labels and buttons made
 * by the earlier ones. A question leaves through the Ask button or a starter button, and both end
 * in submitPrompt. Whether another may be asked is decided in setRunActive, which combines its
 * argument with the repository path and the holds reported by inputHeld. Scrolling is done in
 * delayed passes that check that their widgets still exist.
 */
#include "AgentChatWidget.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "AgentLabels.h"
#include "AgentPathRules.h"
#include "AgentRunDisplay.h"
#include "AgentServerClient.h"
#include "AgentSettings.h"
#include "RoundedScrollBar.h"

namespace Agentic {

namespace {

// One ready-made question: the button text, the prompt it sends, and the colour of its left edge.
// The pointers refer to string literals, so nothing has to be freed.
struct Starter {
    const char* label;
    const char* prompt;
    const char* accent;
};

// buildTree walks this table with a fixed count of 4 and lays it out in two columns, so adding or
// removing an entry means changing that loop as well.
const Starter starters[] = {{"Repo health", "Is this repository healthy?", "#7EE787"},
                            {"Recent changes", "What changed recently?", "#8ED1FC"},
                            {"Next steps", "What should I do next?", "#D2A8FF"},
                            {"Sync status", "Is this branch behind remote?", "#FFD166"}};

// One sheet for the whole panel, matched by object name: a widget whose setObjectName text changes
// loses its look without any error. The pieces are joined into a single literal and read as
// Latin-1, so the text should stay plain ASCII.
const char* const panelStyle =
    "QWidget#AgentChatWidget { background: #24272F; color: #DCE2EA; font-size: 13px; }"
    "QFrame#AgentHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #243049, stop:1 #17333A); "
    "border: 1px solid #3E5472; border-radius: 11px; }"
    "QFrame#PromptFrame, QFrame#ConversationFrame { background: #282D37; border: 1px solid #3A4352; border-radius: 10px; }"
    "QSplitter#AgentContentSplitter::handle:vertical { background: transparent; height: 10px; }"
    "QSplitter#AgentContentSplitter::handle:vertical:hover { background: rgba(142, 209, 252, 0.12); }"
    "QSplitter#AgentContentSplitter::handle:vertical:pressed { background: rgba(142, 209, 252, 0.20); }"
    "QLabel#AgentHeaderIcon { color: #8ED1FC; background: rgba(22, 116, 137, 0.28); border: 1px solid rgba(142, 209, "
    "252, 0.38); border-radius: 12px; font-weight: 900; font-size: 15px; }"
    "QLabel#AgentEyebrow { background: transparent; border: none; color: #8ED1FC; font-size: 10px; font-weight: 900; "
    "letter-spacing: 0px; }"
    "QLabel#AgentTitle { background: transparent; border: none; color: #FFFFFF; font-size: 17px; font-weight: 900; }"
    "QLabel#AgentScope { background: transparent; border: none; color: #B7C1CF; font-size: 12px; }"
    "QLabel#AgentStatus { color: #8792A3; padding-left: 2px; }"
    "QScrollArea#ConversationScroll, QWidget#ConversationContainer { background: transparent; border: none; }"
    "QFrame#AssistantCard { background: #252B35; border: 1px solid #3D485A; border-left: 3px solid #8ED1FC; "
    "border-radius: 10px; }"
    "QFrame#LiveToolFrame { background: rgba(27, 32, 41, 0.64); border: 1px solid #3A4352; border-radius: 8px; }"
    "QFrame#ApprovalCard { background: #2B2835; border: 1px solid #5A486F; border-left: 3px solid #D2A8FF; "
    "border-radius: 10px; }"
    "QFrame#QuestionCard { background: #202737; border: 1px solid #3B4A63; border-right: 3px solid #2F81F7; "
    "border-radius: 10px; }"
    "QLabel#QuestionMeta { color: #8D99AA; font-size: 11px; font-weight: 800; }"
    "QLabel#QuestionText { color: #F0F6FC; font-size: 13px; font-weight: 600; }"
    "QLabel#AssistantTitle { color: #F0F3F7; font-size: 14px; font-weight: 900; }"
    "QLabel#AssistantMeta { color: #94A0B2; font-size: 11px; font-weight: 700; }"
    "QLabel#LiveRunSummary { color: #C8D2E0; font-size: 12px; font-weight: 700; }"
    "QLabel#LiveToolLabel { color: #9EABBD; font-size: 11px; font-weight: 700; }"
    "QLabel#ApprovalStatus { color: #D2A8FF; font-size: 12px; font-weight: 800; }"
    "QPushButton#AskButton { background: #2F81F7; color: white; border: 1px solid #4A93F8; border-radius: 8px; "
    "padding: 8px 12px; font-weight: 800; }"
    "QPushButton#AskButton:hover { background: #3D8BFF; }"
    "QPushButton#AskButton:disabled, QPushButton#StarterPrompt:disabled { color: #687284; background: #252932; "
    "border-color: #303744; }"
    "QPushButton#DetailsButton { background: rgba(142, 209, 252, 0.06); color: #8ED1FC; border: 1px solid #405771; "
    "border-radius: 7px; padding: 4px 9px; font-weight: 700; }"
    "QPushButton#DetailsButton:hover { background: #273244; border-color: #4E617A; }"
    "QPushButton#ApprovalButton { background: rgba(210,168,255,0.08); color: #D2A8FF; border: 1px solid #5A486F; "
    "border-radius: 7px; padding: 5px 9px; font-weight: 800; }"
    "QPushButton#ApprovalButton:hover { background: rgba(210,168,255,0.15); }"
    "QPushButton#ApprovalButton:disabled { color: #7C6E8D; background: #292B34; border-color: #3A3546; }"
    "QPlainTextEdit#ApprovalCommitMessage { background: #1D222B; color: #F0F6FC; border: 1px solid #4E4562; "
    "border-radius: 8px; padding: 7px; selection-background-color: #2F81F7; font-family: Menlo, Consolas, monospace; "
    "font-size: 12px; }"
    "QPlainTextEdit#PromptEdit { background: #1B2029; color: #E6EDF3; border: 1px solid #3A4352; border-radius: 8px; "
    "padding: 8px; selection-background-color: #2F81F7; }";

// The colour differs from pill to pill while the object name is shared, so each label carries its
// own small sheet instead of a rule in panelStyle.
QLabel* makeAgentPill(const QString& text, const QString& colour, QWidget* parent)
{
    QLabel* pill = plainLabel(text, QStringLiteral("AgentPill"), parent);
    pill->setStyleSheet(QStringLiteral("QLabel#AgentPill { color: %1; background: rgba(255,255,255,0.045); border: 1px "
                                       "solid rgba(255,255,255,0.08); border-radius: 7px; padding: 3px 8px; font-size: "
                                       "11px;}")
                            .arg(colour));
    return pill;
}

// The accent stands in three places, for the normal, hover and disabled looks, and a single arg
// call fills them all because QString replaces every occurrence of the same placeholder. The
// coloured edge therefore stays visible when the button is disabled.
QString starterStyle(const QString& accent)
{
    return QStringLiteral("QPushButton#StarterPrompt { background: #272D38; color: #D7DEE8; border: 1px solid #3A4352; "
                          "border-left: 3px solid %1; border-radius: 8px; padding: 3px 7px; font-size: 11px; "
                          "font-weight: 700; }"
                          "QPushButton#StarterPrompt:hover { background: #303847; border-color: #4D596D; border-left: "
                          "3px solid %1; }"
                          "QPushButton#StarterPrompt:disabled { color: #687284; background: #252932; border-color: "
                          "#303744; border-left: 3px solid %1; }")
        .arg(accent);
}

} // namespace

AgentChatWidget::AgentChatWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AgentChatWidget"));
    setMinimumSize(320, 420);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The client is a child of the panel and is destroyed with it. Its address and token are set
    // here once and again at the start of each server run.
    serverClient = new AgentServerClient(this);
    serverClient->setBaseUrl(QUrl(agentServerUrl()));
    serverClient->setToken(agentServerToken());
    // Each connection names the panel as receiver. The handlers compare run, artifact or approval
    // ids themselves, because one client serves successive runs and late replies come through the
    // same signals.
    connect(serverClient, &AgentServerClient::runCreatedFor, this, &AgentChatWidget::handleServerRunCreated);
    connect(serverClient, &AgentServerClient::eventReceived, this, &AgentChatWidget::handleServerEvent);
    connect(serverClient, &AgentServerClient::runFetched, this, &AgentChatWidget::handleServerRunFetched);
    connect(serverClient, &AgentServerClient::artifactsFetched, this, &AgentChatWidget::handleServerArtifactsFetched);
    connect(serverClient, &AgentServerClient::artifactFetched, this, &AgentChatWidget::handleServerArtifactFetched);
    connect(serverClient, &AgentServerClient::approvalSubmitted, this, &AgentChatWidget::handleServerApprovalSubmitted);
    connect(serverClient, &AgentServerClient::requestFailedFor, this, &AgentChatWidget::handleServerRequestFailed);
    connect(serverClient, &AgentServerClient::eventStreamFailed, this, &AgentChatWidget::handleServerStreamFailed);
    connect(serverClient, &AgentServerClient::eventStreamDisconnected, this, &AgentChatWidget::handleServerStreamEnded);

    // The widgets must exist before updateScope runs, since it writes to the title, scope and
    // status labels and switches the buttons without testing the pointers.
    buildTree();
    setStyleSheet(QLatin1String(panelStyle));
    updateScope();
    showEmptyState();
}

// Qt destroys child objects in the base class destructor, when the members of this class are
// already gone. A signal sent by the client at that point would reach a handler working on
// destroyed members, so all connections from the client to the panel are cut first.
AgentChatWidget::~AgentChatWidget()
{
    // The client closes its stream as it goes; the panel is no longer there to hear it.
    disconnect(serverClient, nullptr, this, nullptr);
}

// Builds the panel from top to bottom: header, starter buttons, and a splitter with the
// conversation above the composer. It only creates and arranges; the texts that depend on the
// repository are filled in by updateScope, and the first conversation content comes from
// showEmptyState.
void AgentChatWidget::buildTree()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    headerFrame = new QFrame(this);
    headerFrame->setObjectName(QStringLiteral("AgentHeader"));
    auto* header = new QVBoxLayout(headerFrame);
    header->setContentsMargins(12, 12, 12, 11);
    header->setSpacing(8);
    auto* headerRow = new QHBoxLayout();
    headerRow->setSpacing(10);
    QLabel* icon = plainLabel(QStringLiteral("AI"), QStringLiteral("AgentHeaderIcon"), headerFrame);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(44, 44);
    headerRow->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(plainLabel(QStringLiteral("BRANTEL AGENT"), QStringLiteral("AgentEyebrow"), headerFrame));
    titleLabel = plainLabel(QString(), QStringLiteral("AgentTitle"), headerFrame);
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    titleLabel->setWordWrap(true);
    // With the Ignored policy the width of the text is not asked for, so a long repository name
    // wraps inside the panel instead of forcing it wider. The scope label with the full path is
    // handled the same way.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(titleLabel);
    scopeLabel = plainLabel(QString(), QStringLiteral("AgentScope"), headerFrame);
    scopeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scopeLabel->setWordWrap(true);
    scopeLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(scopeLabel);
    headerRow->addLayout(column, 1);
    header->addLayout(headerRow);
    auto* pills = new QHBoxLayout();
    pills->setSpacing(6);
    pills->addWidget(makeAgentPill(QStringLiteral("read-only"), QStringLiteral("#7EE787"), headerFrame));
    pills->addWidget(makeAgentPill(QStringLiteral("local evidence"), QStringLiteral("#8ED1FC"), headerFrame));
    pills->addWidget(makeAgentPill(QStringLiteral("approval gated"), QStringLiteral("#D2A8FF"), headerFrame));
    pills->addStretch();
    header->addLayout(pills);
    layout->addWidget(headerFrame);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // The index gives the cell: 0 and 1 fill the first row, 2 and 3 the second, so entry 2 lands
    // in row 1, column 0.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(starters[i].label), this);
        button->setObjectName(QStringLiteral("StarterPrompt"));
        const QString prompt = QString::fromLatin1(starters[i].prompt);
        // The prompt travels with the button as a property. One slot can then serve all the
        // starters, and useStarterPrompt needs no index into the table.
        button->setProperty("starterPrompt", prompt);
        button->setToolTip(plainToolTip(prompt));
        // No minimum width and an ignored size hint let both columns shrink with a narrow panel,
        // even if a label no longer fits.
        button->setMinimumWidth(0);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setStyleSheet(starterStyle(QString::fromLatin1(starters[i].accent)));
        connect(button, &QPushButton::clicked, this, &AgentChatWidget::useStarterPrompt);
        grid->addWidget(button, i / 2, i % 2);
        starterButtons.append(button);
    }
    layout->addLayout(grid);

    contentSplitter = new QSplitter(Qt::Vertical, this);
    contentSplitter->setObjectName(QStringLiteral("AgentContentSplitter"));
    // Neither part can be dragged down to nothing, so the conversation and the prompt both stay
    // reachable.
    contentSplitter->setChildrenCollapsible(false);
    contentSplitter->setHandleWidth(10);
    contentSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Creating a widget with the splitter as parent also inserts it there. The conversation comes
    // first and gets index 0, the composer gets index 1, and the stretch factors further down rely
    // on that order.
    auto* conversationFrame = new QFrame(contentSplitter);
    conversationFrame->setObjectName(QStringLiteral("ConversationFrame"));
    conversationFrame->setAttribute(Qt::WA_StyledBackground);
    conversationFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* frameLayout = new QVBoxLayout(conversationFrame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->setSpacing(0);
    conversationScroll = new QScrollArea(conversationFrame);
    conversationScroll->setObjectName(QStringLiteral("ConversationScroll"));
    // The container follows the width of the viewport, so cards wrap their text instead of running
    // out sideways. This goes together with the horizontal bar being switched off.
    conversationScroll->setWidgetResizable(true);
    conversationScroll->setFrameShape(QFrame::NoFrame);
    conversationScroll->setAttribute(Qt::WA_TranslucentBackground);
    conversationScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    conversationScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* bar = new RoundedScrollBar(Qt::Vertical, conversationScroll);
    bar->setFixedWidth(10);
    bar->setAttribute(Qt::WA_TranslucentBackground);
    bar->setAttribute(Qt::WA_NoSystemBackground);
    bar->setAutoFillBackground(false);
    bar->setStyleSheet(QStringLiteral("QScrollBar { background: #282D37; border: none; margin: 0px; }QScrollBar::add-page, "
                                      "QScrollBar::sub-page, QScrollBar::add-line, QScrollBar::sub-line { background: "
                                      "#282D37; border: none;}"));
    // The scroll area takes ownership of the bar and deletes the one it had. Later code should get
    // the bar from verticalScrollBar() each time, as scheduleScrollToBottom does.
    conversationScroll->setVerticalScrollBar(bar);
    // The viewport is a widget of its own between the scroll area and the container. It has to be
    // made transparent too, or it would paint over the background of the frame.
    conversationScroll->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    conversationScroll->viewport()->setAutoFillBackground(false);
    conversationScroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    // Made without a parent because setWidget below hands it to the scroll area, which owns it
    // from then on.
    conversationContainer = new QWidget();
    conversationContainer->setObjectName(QStringLiteral("ConversationContainer"));
    conversationContainer->setAttribute(Qt::WA_TranslucentBackground);
    conversationLayout = new QVBoxLayout(conversationContainer);
    conversationLayout->setContentsMargins(12, 12, 12, 12);
    conversationLayout->setSpacing(10);
    // Cards gather at the top. Without the alignment a short conversation would be stretched over
    // the whole height of the viewport.
    conversationLayout->setAlignment(Qt::AlignTop);
    conversationScroll->setWidget(conversationContainer);
    frameLayout->addWidget(conversationScroll);

    auto* composer = new QWidget(contentSplitter);
    composer->setObjectName(QStringLiteral("AgentComposerSection"));
    composer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* composerLayout = new QVBoxLayout(composer);
    composerLayout->setContentsMargins(0, 0, 0, 0);
    composerLayout->setSpacing(8);
    // The status line belongs to the composer, not to the conversation, so it stays in view
    // however far the cards are scrolled.
    statusLabel = plainLabel(QString(), QStringLiteral("AgentStatus"), composer);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    composerLayout->addWidget(statusLabel);
    promptFrame = new QFrame(composer);
    promptFrame->setObjectName(QStringLiteral("PromptFrame"));
    promptFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* promptLayout = new QHBoxLayout(promptFrame);
    promptLayout->setContentsMargins(8, 8, 8, 8);
    promptLayout->setSpacing(8);
    promptLayout->setAlignment(Qt::AlignBottom);
    promptEdit = new QPlainTextEdit(promptFrame);
    promptEdit->setObjectName(QStringLiteral("PromptEdit"));
    promptEdit->setPlaceholderText(QStringLiteral("Ask about the current repository..."));
    promptEdit->setMinimumHeight(78);
    promptEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    promptLayout->addWidget(promptEdit, 1);
    askButton = new QPushButton(QStringLiteral("Ask"), promptFrame);
    askButton->setObjectName(QStringLiteral("AskButton"));
    askButton->setMinimumWidth(58);
    connect(askButton, &QPushButton::clicked, this, &AgentChatWidget::submitPrompt);
    // Aligned to the bottom, the button keeps its height and its place at the lower edge while the
    // text field grows with the splitter.
    promptLayout->addWidget(askButton, 0, Qt::AlignBottom);
    composerLayout->addWidget(promptFrame);

    // When the panel grows, the conversation is favoured over the composer by 5 to 2. The sizes
    // that follow set only the starting proportion, since the splitter fits them to the height it
    // really has.
    contentSplitter->setStretchFactor(0, 5);
    contentSplitter->setStretchFactor(1, 2);
    contentSplitter->setSizes({560, 200});
    layout->addWidget(contentSplitter, 1);
}

// Brings the header and the input in line with repositoryPath. It must be called after the path
// changes, as the labels do not follow the member by themselves.
void AgentChatWidget::updateScope()
{
    titleLabel->setText(repositoryDisplayName(repositoryPath));
    const bool scoped = !repositoryPath.trimmed().isEmpty();
    scopeLabel->setText(scoped ? repositoryPath : QStringLiteral("No local repository scope is active."));
    // False only says that the caller starts nothing. The input still stays disabled if there is
    // no repository or if inputHeld finds work in progress for it.
    setRunActive(false);
    // The status line is touched only when no repository is set. Otherwise the message already
    // there is left standing.
    if (!scoped)
        statusLabel->setText(QStringLiteral("Open or select a local repository before asking."));
}

// Tells whether something other than the caller keeps the input closed. A server run and the
// loading of history hold it for any repository, while live actions, stage inspections and local
// runs hold it only for the repository they work on, so switching to another one can free the
// prompt.
bool AgentChatWidget::inputHeld() const
{
    // The test for an empty path guards the two comparisons: with no repository open, an empty
    // liveActionRepository would otherwise equal the empty path and count as a hold.
    if (serverRunHoldsInput || historyLoading || (!repositoryPath.isEmpty() && (liveActionRepository == repositoryPath ||
                                                             stageInspectionRepository == repositoryPath)))
        return true;
    for (const LocalRunInFlight& run : localRunsInFlight)
        if (cleanPathText(run.repository) == repositoryPath)
            return true;
    return false;
}

// Switches the Ask button, the prompt field and the starters together. The argument can only close
// the input, not force it open: with active false but a server run holding the input, everything
// stays disabled. Code that ends a run must therefore clear its own hold before calling this.
void AgentChatWidget::setRunActive(bool active)
{
    const bool enabled = !active && !repositoryPath.trimmed().isEmpty() && !inputHeld();
    askButton->setEnabled(enabled);
    promptEdit->setEnabled(enabled);
    for (QPushButton* button : starterButtons)
        button->setEnabled(enabled);
}

void AgentChatWidget::useStarterPrompt()
{
    // sender() is set only while the slot runs in answer to a signal. A direct call gives null
    // here and does nothing.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    // The prompt is put into the field before submitting, replacing any draft, and then goes the
    // same way as a typed question.
    promptEdit->setPlainText(button->property("starterPrompt").toString());
    submitPrompt();
}

// Plans several passes instead of one, because a card just added gets its final height only after
// the layout has run, and a single early pass could stop short of the end. Calls may overlap
// without harm, since each pass reads the range of the bar afresh.
void AgentChatWidget::scheduleScrollToBottom(QWidget* target)
{
    if (!conversationScroll)
        return;
    // Whether a target was given is remembered apart from the pointer. Once the target is
    // destroyed the QPointer reads null, which would otherwise look the same as a call without a
    // target.
    const bool guarded = target != nullptr;
    QPointer<QWidget> watched(target);
    for (int delay : scrollPassDelaysMs)
        QTimer::singleShot(delay, this, [this, guarded, watched] {
            if (!conversationScroll)
                return;
            if (guarded) {
                // The card may have been removed between planning and running. The pass is then
                // given up, so the view does not jump on behalf of a card that no longer exists.
                if (!watched)
                    return;
                conversationScroll->ensureWidgetVisible(watched, 0, 14);
            }
            QScrollBar* bar = conversationScroll->verticalScrollBar();
            bar->setValue(bar->maximum());
        });
}

// Without a target the passes depend on no particular card and go to the end of the conversation
// as it stands when each one runs.
void AgentChatWidget::scrollToLatest()
{
    scheduleScrollToBottom();
}

} // namespace Agentic
