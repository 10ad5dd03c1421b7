/*
 * Runs the commit panel: it shows a commit, a stash or the working tree, collects message and
 * identity from the user, and asks an AI provider for commit messages and diff reviews. The shown
 * diff, commit id and repository path are the shared state, replaced by the setter methods.
 * Requests outlive that state, so each run carries a mark (a pending reply, a run object or a
 * generation number) that is checked before its result lands. Some waits process GUI events,
 * during which the panel can be deleted. Commits, amendments and stash edits leave as signals; the
 * panel performs none itself.
 */
#include "CommitInspectorWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QSet>
#include <QSslError>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>
#include <functional>
#include <memory>

#include "AiNetworkErrors.h"
#include "AIProcessor.h"
#include "AiProviderMenu.h"
#include "AiProviders.h"
#include "AiRequestSettings.h"
#include "ArtifactFilter.h"
#include "ChunkedCommitMessage.h"
#include "CommitIdentity.h"
#include "CommitMessageRequest.h"
#include "CommitMessageStyle.h"
#include "DiscussionChatWidget.h"
#include "GuiEvents.h"
#include "IconFont.h"
#include "LlamaModel.h"
#include "Log.h"
#include "ProgramEntry.h"
#include "Prompts.h"
#include "QueuedCall.h"
#include "ReviewRenderer.h"
#include "ReviewRequest.h"
#include "ReviewText.h"
#include "SettingsStores.h"
#include "SharedLlamaModel.h"
#include "StoredReviews.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

// Shared by every panel. The delay of an automatic run and the typing step are read again at each
// timer start, so new values take effect from the next start; a commitMessageTimeout above 0
// replaces the stored time-out setting.
CommitInspectorWidget::Intervals inspectorIntervals;

// The most of a diff the diff view lays out. A text view lays a document out on the GUI thread in
// steps that double up to 200,000 characters, a step taking about 100 ms; the working tree's diff
// of 20,000 changed files is millions. A longer diff is shown up to the line end before this
// and a last line that says what is left out; the panel keeps and works on the whole diff.
constexpr qsizetype shownDiffCharacters = 256 * 1024;

QString shownDiffText(const QString& diff)
{
    if (diff.size() <= shownDiffCharacters)
        return diff;
    // The search runs backwards from the last index that may be shown, so the line end found is
    // inside the limit. A newline at index 262100 gives a cut of 262101, which keeps the newline.
    // Without a newline in that range, the cut falls inside a line at 262144.
    const qsizetype lineEnd = diff.lastIndexOf(QLatin1Char('\n'), shownDiffCharacters - 1);
    const qsizetype cut = lineEnd < 0 ? shownDiffCharacters : lineEnd + 1;
    // Counts lines, not newlines: a last line without a newline adds one. A rest of "a\nb" has one
    // newline and gives 2; "a\nb\n" has two and gives 2 as well.
    const qsizetype leftOut = QStringView(diff).sliced(cut).count(QLatin1Char('\n')) + (diff.endsWith(QLatin1Char('\n')) ? 0 : 1);
    return diff.left(cut) + QStringLiteral("[%1 more %2 of this diff not shown here; Copy Diff copies the whole diff.]")
                                .arg(leftOut)
                                .arg(leftOut == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
}

const char* const autoAiSettingKey = "auto_commit_ai_on_diff";

const QString flatIconStyle = QStringLiteral(
    "QPushButton { border: none; background: transparent; color: lightgrey; }"
    "QPushButton:hover { color: #1e90ff; }"
    "QPushButton:pressed { color: #0077cc; }");
// One arg() call replaces each occurrence of the same marker, so passing the class name once fills
// all three selectors.
const QString outlinedStyle = QStringLiteral(
    "%1 { background: transparent; border: 1px solid lightblue; color: white; padding: 10px; }"
    "%1:hover { background: #1e90ff; }"
    "%1:pressed { background: #0077cc; }");
const QString activeLabelStyle = QStringLiteral(
    "QLabel { color: lightgrey; font-size: 16px; } QLabel:hover { color: white; }");
const QString inactiveLabelStyle = QStringLiteral(
    "QLabel { color: grey; font-size: 16px; } QLabel:hover { color: white; }");
const QString autoAiTooltip = QStringLiteral(
    "Automatically generate a commit message and run AI security analysis when a valid diff is displayed.");
const QString messagePlaceholder = QStringLiteral("Enter your commit message here...");
const QString analysisPlaceholder = QStringLiteral("Security and optimization tips will appear here...");

QString glyph(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// The glyphs in the text need the icon font, which the whenShown callback sets together with the
// point size. flatIconStyle names no font on purpose of that: a font rule in a style sheet would
// win over setFont().
QPushButton* iconButton(QWidget* parent, const QString& text, int points, const char* objectName)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    brantel::whenShown(button, [button, points] {
        QFont font = loadFontAwesomeFont();
        font.setPointSize(points);
        button->setFont(font);
    });
    button->setStyleSheet(flatIconStyle);
    return button;
}

// Automatic AI counts as on until the setting says otherwise. With createWhenMissing the default
// is also written to the credentials document, so callers that must not write pass false.
bool readAutoAiSetting(bool createWhenMissing)
{
    Vantorel::DicVar* group = credentialsDocument.has("AI") ? credentialsDocument.getVar("AI") : nullptr;
    if (!group || !group->has(autoAiSettingKey)) {
        // A start without a window writes none of the user's files: the default holds unwritten.
        if (!createWhenMissing || brantel::windowlessStart())
            return true;
        // This branch also runs when the whole group is absent, so it relies on getVar() and get()
        // to provide an entry that can be written.
        credentialsDocument.getVar("AI")->get(autoAiSettingKey)->setString("true");
        credentialsDocument.save();
    }
    return readAiBoolSetting(autoAiSettingKey, true);
}

} // namespace

// ---- PlainTextEdit, CommitClickableLabel, ChatView -------------------------------------------

void PlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    // Pasted or dropped rich text is reduced to its plain text, so no foreign formatting enters a
    // commit message. Inserting through the cursor replaces a selection and stays one undoable
    // edit.
    if (source && source->hasText()) {
        textCursor().insertText(source->text());
        ensureCursorVisible();
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void CommitClickableLabel::mousePressEvent(QMouseEvent* event)
{
    // The signal goes out on the press, not the release; other buttons get the plain label
    // behaviour alone.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

ChatView::ChatView(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setAlignment(Qt::AlignTop);
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps the content at least as large as its bubbles need, so a long chat scrolls instead of
    // squeezing its bubbles.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setWidget(content);
}

void ChatView::addBubble(QWidget* bubble)
{
    // The list keeps the insertion order, and resizeEvent takes a bubble's side from its index: 0,
    // 2, 4 go to the right edge, the odd ones stay where the layout put them.
    content->layout()->addWidget(bubble);
    bubbles.append(bubble);
}

void ChatView::resizeEvent(QResizeEvent* event)
{
    Vantorel::Log::info("****** ChatView resizeEvent Begin\n");
    const int width = event->size().width();
    for (int i = 0; i < bubbles.size(); ++i) {
        QWidget* bubble = bubbles.at(i);
        // A bubble keeps the width it may use and sizes itself from it.
        bubble->setProperty("availableWidth", width);
        // Called by name, so the view needs no knowledge of the bubble's class. On a widget
        // without such an invokable method Qt logs a warning and the loop goes on.
        QMetaObject::invokeMethod(bubble, "setChatBubbleWidth", Q_ARG(int, width));
        bubble->sizeHint();
        // Right alignment with a gap of 10: in a content widget 400 wide, a bubble 250 wide moves
        // to x = 140.
        if (i % 2 == 0)
            bubble->move(content->width() - bubble->width() - 10, bubble->y());
    }
    QScrollArea::resizeEvent(event);
    Vantorel::Log::info("****** ****** ChatView resizeEvent container\n");
    content->adjustSize();
    Vantorel::Log::info("****** ****** ****** ChatView resizeEvent END\n");
}

// ---- CommitInspectorWidget -------------------------------------------------------------------

void CommitInspectorWidget::setIntervalsForTesting(const Intervals& intervals)
{
    inspectorIntervals = intervals;
}

CommitInspectorWidget::CommitInspectorWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CommitInspectorWidget"));
    analysisNetwork = new QNetworkAccessManager(this);
    messageNetwork = new QNetworkAccessManager(this);
    autoTimer = new QTimer(this);
    autoTimer->setSingleShot(true);
    autoTimer->setInterval(inspectorIntervals.autoAiDelay);
    typingTimer = new QTimer(this);
    typingTimer->setInterval(inspectorIntervals.typingStep);
    // The order matters. The widgets get their first values before any handler is connected, so
    // ticking the Auto AI box while building does not run autoAiToggled and store a setting.
    // connectTree needs the timers and network managers made above, and showCommitEditor needs the
    // finished widgets.
    buildTree();
    connectTree();
    showCommitEditor(false);
}

CommitInspectorWidget::~CommitInspectorWidget()
{
    // The chat window has no parent; it goes with the panel.
    delete discussionChat;
}

void CommitInspectorWidget::buildTree()
{
    auto* layout = new QVBoxLayout(this);
    QMargins margins = layout->contentsMargins();
    margins.setBottom(0);
    layout->setContentsMargins(margins);

    auto* top = new QHBoxLayout;
    titleLabel = new QLabel(QStringLiteral("Commit"), this);
    titleLabel->setObjectName(QStringLiteral("labelCommitTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-size: 16px;"));
    aiButton = iconButton(this, QStringLiteral("AI ") + glyph(0xF2DB), 20, "pushButtonAi");
    aiButton->setToolTip(
        QStringLiteral("Left-click: generate with default AI provider. Right-click: choose provider."));
    aiButton->setContextMenuPolicy(Qt::CustomContextMenu);
    top->addWidget(titleLabel);
    top->addStretch();
    top->addWidget(aiButton);
    // The chat button exists only with this feature on, and it is looked up once while the panel
    // is built. Code that uses chatButton must test it for null.
    if (settingsDocument.has("experimental_features")
        && settingsDocument.getString("experimental_features", Vantorel::Str()) == "Enable") {
        chatButton = iconButton(this, glyph(0xF086), 20, "pushButtonChat");
        top->addWidget(chatButton);
    }
    undoButton = iconButton(this, QStringLiteral("Undo ") + glyph(0xF0E2), 20, "pushButtonUndo");
    top->addWidget(undoButton);
    layout->addLayout(top);

    auto* shaRow = new QHBoxLayout;
    shaLabel = new QLabel(this);
    shaLabel->setObjectName(QStringLiteral("labelCommitHeader"));
    shaLabel->setStyleSheet(QStringLiteral("font-size: 16px;"));
    copyShaButton = iconButton(this, glyph(0xF24D), 20, "pushButtonCopySha");
    shaRow->addWidget(shaLabel);
    shaRow->addWidget(copyShaButton);
    shaRow->addStretch();
    layout->addLayout(shaRow);

    authorLabel = new QLabel(this);
    authorLabel->setObjectName(QStringLiteral("labelAuthor"));
    layout->addWidget(authorLabel);
    authorEdit = new QLineEdit(this);
    authorEdit->setObjectName(QStringLiteral("lineEditName"));
    authorEdit->setPlaceholderText(QStringLiteral("Author:"));
    authorEdit->setReadOnly(true);
    layout->addWidget(authorEdit);
    emailEdit = new QLineEdit(this);
    emailEdit->setObjectName(QStringLiteral("lineEditEmail"));
    emailEdit->setPlaceholderText(QStringLiteral("Email:"));
    // The read-only state of this field is more than looks: commit(), identityChanged() and
    // loadIdentityFromCredentials() read it to tell an editable form from a shown commit. Changing
    // it apart from showCommitEditor() changes what they do.
    emailEdit->setReadOnly(true);
    layout->addWidget(emailEdit);
    // Says so when the fields hold the identity the repository's own git configuration gives.
    identitySourceLabel = new QLabel(this);
    identitySourceLabel->setObjectName(QStringLiteral("labelIdentitySource"));
    identitySourceLabel->setWordWrap(true);
    identitySourceLabel->setStyleSheet(QStringLiteral("color: #8ed1fc;"));
    identitySourceLabel->hide();
    layout->addWidget(identitySourceLabel);
    messageEdit = new PlainTextEdit(this);
    messageEdit->setObjectName(QStringLiteral("textEditMessage"));
    messageEdit->setReadOnly(true);
    layout->addWidget(messageEdit);

    commitButton = new QToolButton(this);
    commitButton->setObjectName(QStringLiteral("toolButtonCommit"));
    commitButton->setText(QStringLiteral("Commit"));
    commitButton->setPopupMode(QToolButton::MenuButtonPopup);
    commitButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    commitButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    commitButton->setFixedHeight(50);
    commitButton->setStyleSheet(
        outlinedStyle.arg(QStringLiteral("QToolButton"))
        + QStringLiteral("QToolButton::menu-button { border-left: 1px solid rgba(173, 216, 230, 0.55); width: 42px; }"
                         "QToolButton::menu-arrow { width: 12px; height: 12px; }"));
    auto* commitMenu = new QMenu(commitButton);
    commitMenu->setObjectName(QStringLiteral("menuCommit"));
    commitMenu->setStyleSheet(QStringLiteral(
        "QMenu { background: #202532; color: white; border: 1px solid #5d6a80; padding: 4px; }"
        "QMenu::item { padding: 8px 28px 8px 18px; }"
        "QMenu::item:selected { background: #2f74c0; }"));
    QAction* stashAction = commitMenu->addAction(QStringLiteral("Stash"));
    stashAction->setObjectName(QStringLiteral("actionCommitPanelStash"));
    commitButton->setMenu(commitMenu);
    layout->addWidget(commitButton);
    connect(stashAction, &QAction::triggered, this, &CommitInspectorWidget::stashReady);

    ammendButton = new QPushButton(QStringLiteral("Ammend"), this);
    ammendButton->setObjectName(QStringLiteral("pushButtonAmmend"));
    ammendButton->setFixedHeight(50);
    ammendButton->setStyleSheet(outlinedStyle.arg(QStringLiteral("QPushButton")));
    layout->addWidget(ammendButton);

    parentsLabel = new QLabel(this);
    parentsLabel->setObjectName(QStringLiteral("labelParents"));
    layout->addWidget(parentsLabel);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);

    auto* viewRow = new QHBoxLayout;
    analysisLabel = new CommitClickableLabel(QStringLiteral("AI Analysis"), this);
    analysisLabel->setObjectName(QStringLiteral("labelAiAnalysis"));
    analysisLabel->setMouseTracking(true);
    analysisLabel->setStyleSheet(activeLabelStyle);
    diffLabel = new CommitClickableLabel(QStringLiteral("Diff"), this);
    diffLabel->setObjectName(QStringLiteral("labelDiff"));
    diffLabel->setMouseTracking(true);
    diffLabel->setStyleSheet(inactiveLabelStyle);
    autoAiBox = new QCheckBox(QStringLiteral("Auto AI"), this);
    autoAiBox->setObjectName(QStringLiteral("checkBoxAutoAi"));
    autoAiBox->setToolTip(autoAiTooltip);
    autoAiBox->setStyleSheet(QStringLiteral("QCheckBox { color: lightgrey; spacing: 6px; }"
                                            "QCheckBox:hover { color: white; }"
                                            "QCheckBox::indicator { width: 13px; height: 13px; }"));
    // isAutomaticAiEnabled() may write here: with the setting absent, it stores the default in the
    // credentials document, except in a start without a window.
    autoAiBox->setChecked(isAutomaticAiEnabled());
    copyDiffButton = iconButton(this, QStringLiteral("Copy ") + glyph(0xF0C5), 12, "pushButtonCopyDiff");
    copyDiffButton->setToolTip(QStringLiteral("Copy displayed diff to clipboard"));
    analysisButton = iconButton(this, QStringLiteral("AI ") + glyph(0xF0EB), 12, "pushButtonAnalyze");
    viewRow->addWidget(analysisLabel);
    viewRow->addWidget(diffLabel);
    viewRow->addStretch();
    viewRow->addWidget(autoAiBox);
    viewRow->addWidget(copyDiffButton);
    viewRow->addWidget(analysisButton);
    layout->addLayout(viewRow);

    analysisView = new QTextEdit(this);
    analysisView->setObjectName(QStringLiteral("textEditAnalysis"));
    analysisView->setReadOnly(true);
    analysisView->setPlaceholderText(analysisPlaceholder);
    layout->addWidget(analysisView);
    diffView = new QTextEdit(this);
    diffView->setObjectName(QStringLiteral("textEditDiff"));
    diffView->setReadOnly(true);
    diffView->setPlaceholderText(analysisPlaceholder);
    // The two views share one place, and showAnalysisView() swaps them. The starting state here
    // has to match the label styles set above, with the analysis active.
    diffView->hide();
    layout->addWidget(diffView);
    securityStatusLabel = new QLabel(QStringLiteral("Security Status: Unknown"), this);
    securityStatusLabel->setObjectName(QStringLiteral("labelSecurityStatus"));
    securityStatusLabel->hide();
    layout->addWidget(securityStatusLabel);
}

void CommitInspectorWidget::connectTree()
{
    connect(aiButton, &QPushButton::clicked, this, &CommitInspectorWidget::generateCommitMessage);
    connect(aiButton, &QPushButton::customContextMenuRequested, this, &CommitInspectorWidget::showAiProviderMenu);
    connect(undoButton, &QPushButton::clicked, this, &CommitInspectorWidget::undoCommit);
    if (chatButton)
        connect(chatButton, &QPushButton::clicked, this, &CommitInspectorWidget::openDiscussionChat);
    connect(copyShaButton, &QPushButton::clicked, this, &CommitInspectorWidget::copyFullShaToClipboard);
    connect(commitButton, &QToolButton::clicked, this, &CommitInspectorWidget::commit);
    connect(ammendButton, &QPushButton::clicked, this, &CommitInspectorWidget::ammend);
    connect(authorEdit, &QLineEdit::textChanged, this, &CommitInspectorWidget::onAuthorChanged);
    connect(emailEdit, &QLineEdit::textChanged, this, &CommitInspectorWidget::onEmailChanged);
    connect(analysisLabel, &CommitClickableLabel::clicked, this, [this] { showAnalysisView(true); });
    connect(diffLabel, &CommitClickableLabel::clicked, this, [this] { showAnalysisView(false); });
    connect(autoAiBox, &QCheckBox::toggled, this, &CommitInspectorWidget::autoAiToggled);
    connect(copyDiffButton, &QPushButton::clicked, this, &CommitInspectorWidget::copyDiffToClipboard);
    connect(analysisButton, &QPushButton::clicked, this, &CommitInspectorWidget::analyzeCommitForSecurity);
    // The managers report each of their replies, including aborted and replaced ones, so both
    // handlers compare the reply with their pending one. Separate managers keep message replies
    // out of the analysis handler and the other way round.
    connect(messageNetwork, &QNetworkAccessManager::finished, this, &CommitInspectorWidget::onMessageNetworkReply);
    connect(analysisNetwork, &QNetworkAccessManager::finished, this, &CommitInspectorWidget::onAnalyweNetworkReply);
    connect(analysisNetwork, &QNetworkAccessManager::sslErrors, this,
            [this](QNetworkReply* reply, const QList<QSslError>& errors) {
                // The reply then ends as cancelled: it keeps what was wrong with the certificate.
                if (!errors.isEmpty())
                    reply->setProperty("analysisSslError", errors.first().errorString());
                // The property has to be set before this call, because the abort in it emits
                // finished at once and onAnalyweNetworkReply() reads the property there. No error
                // is ignored, so the connection does not go on.
                onAnalyweNetworkError(reply);
            });
    connect(autoTimer, &QTimer::timeout, this, &CommitInspectorWidget::runAutoAiForCurrentDiff);
    connect(typingTimer, &QTimer::timeout, this, &CommitInspectorWidget::renderNextGeneratedCommitMessageCharacter);
    // The notifier is not owned by the panel; naming the panel as receiver makes Qt drop the
    // connection when the panel is destroyed.
    connect(commitIdentityNotifier(), &CommitIdentityNotifier::changed, this, &CommitInspectorWidget::identityChanged);
    identityFiles = new QFileSystemWatcher(this);
    // git replaces a config file by renaming its lock over it: the watch is on the file gone, so
    // it is set again on each change.
    connect(identityFiles, &QFileSystemWatcher::fileChanged, this, [this] {
        watchIdentityFiles();
        identityChanged();
    });
}

// Replaces the whole watch list by the config files of the shown repository. It runs when the
// working tree of another repository is shown and after each change of a watched file.
void CommitInspectorWidget::watchIdentityFiles()
{
    // Qt warns when removePaths() or addPaths() gets an empty list, hence the two tests.
    if (!identityFiles->files().isEmpty())
        identityFiles->removePaths(identityFiles->files());
    // Recorded even if no file turns out to exist, so showPendingCommit() does not set up the
    // watch again for the same repository.
    watchedRepository = repositoryPath;
    QStringList files;
    // A path that does not exist cannot be watched. A config file created later is picked up the
    // next time the watch is set.
    for (const std::string& file : brantel::git::identityConfigFiles(repositoryPath.toStdString()))
        if (QFileInfo::exists(QString::fromStdString(file)))
            files << QString::fromStdString(file);
    if (!files.isEmpty())
        identityFiles->addPaths(files);
}

// Drops the stored draft and, in the new-commit form, the text in the editor too. Left in the
// editor, that text would be stored as the draft again by the next clear().
void CommitInspectorWidget::forgetDraft()
{
    draftMessage.clear();
    draftRepository.clear();
    if (shownEditor == Editor::NewCommit)
        messageEdit->clear();
}

// Empties the panel and ends typing, the pending network analysis and a scheduled automatic run.
// shownEditor keeps its value, so the caller picks the form afterwards, as showPendingCommit()
// does. A message request in progress is left to dropMessageOfAnotherRepository(), which ends it
// once a different repository is set.
void CommitInspectorWidget::clear()
{
    // Must come first, because the lines below erase both the text and the path the draft belongs
    // to. Text of an amend or stash form is no draft and is not kept.
    if (shownEditor == Editor::NewCommit && !repositoryPath.isEmpty()) {
        draftMessage = messageEdit->toPlainText();
        draftRepository = repositoryPath;
    }
    stopTyping();
    abortAnalysisReply();
    autoTimer->stop();
    // Without this, showing the same diff again would match the old key and start no automatic
    // run.
    autoAiKey.clear();
    diff.clear();
    staged.clear();
    fullCommitId.clear();
    repositoryPath.clear();
    stashMode = false;
    stashIndex = -1;
    ammendButton->setText(QStringLiteral("Ammend"));
    analysisView->clear();
    diffView->clear();
    messageEdit->clear();
    shaLabel->clear();
    shaLabel->setToolTip(QString());
    authorLabel->clear();
    authorEdit->clear();
    emailEdit->clear();
    shownIdentity = RepositoryCommitIdentity();
    identitySourceLabel->hide();
    parentsLabel->clear();
}

// Fills the fields with the data of one commit but does not choose the form; showCommitEditor(),
// showAmendEditor() or showStashEditor() does that. The texts are set by the program, which also
// resets the modified mark that followIdentity() looks at.
void CommitInspectorWidget::setCommitDetails(const QString& path, const QString& shortId, const QString& fullId,
                                             const QString& authorName, const QString& authorEmail,
                                             const QString& message, const QStringList& parentIds,
                                             int conflictCount)
{
    // A typing timer still running would append characters of the generated message to the message
    // set below.
    stopTyping();
    shaLabel->setText(QStringLiteral("SHA: ") + shortId);
    shaLabel->setToolTip(fullId);
    authorLabel->setText(authorName);
    authorEdit->setText(authorName);
    emailEdit->setText(authorEmail);
    // The fields now hold the author of a commit, not an identity from the configuration, so
    // neither the source label nor a comparison with an earlier identity applies.
    shownIdentity = RepositoryCommitIdentity();
    identitySourceLabel->hide();
    messageEdit->setPlainText(message);
    parentsLabel->setText(QStringLiteral("Parent Commits: ") + parentIds.join(QStringLiteral(", ")));
    fullCommitId = fullId;
    repositoryPath = path;
    conflicts = conflictCount;
    // Has to follow the assignment of repositoryPath, since it compares that path with the one the
    // running message was asked for.
    dropMessageOfAnotherRepository();
    if (discussionChat)
        discussionChat->setCommit(fullCommitId, repositoryPath);
}

void CommitInspectorWidget::showPendingCommit(const QString& path, const RepositoryCommitIdentity& identity,
                                              int conflictCount)
{
    const QString workingTree = QStringLiteral("00000000");
    // A refresh of the working tree already shown takes the short way below and leaves the typed
    // message alone. The full rebuild is for a different form, repository or commit id; the eight
    // zeros stand in for the id of changes not committed yet.
    if (shownEditor != Editor::NewCommit || repositoryPath != path || fullCommitId != workingTree) {
        clear();
        setCommitDetails(path, workingTree, workingTree, identity.identity.name, identity.identity.email, QString(),
                         QStringList(), conflictCount);
        repositoryPath = path;
        if (watchedRepository != path)
            watchIdentityFiles();
        // The form is switched after the path is set, because the draft is matched by repository,
        // and before the identity is shown, because the source label appears only in the
        // new-commit form.
        showCommitEditor(true);
        showCommitIdentity(identity);
        return;
    }
    conflicts = conflictCount;
    followIdentity(identity);
}

// Brings untouched identity fields up to date and explains where the values come from. Each field
// is judged alone: after the user typed a name, a changed email still arrives. Texts that are
// equal already are not set again, which spares the change signals.
void CommitInspectorWidget::followIdentity(const RepositoryCommitIdentity& identity)
{
    // A field the user edited says isModified until the program sets its text again.
    if (!authorEdit->isModified() && authorEdit->text() != identity.identity.name) {
        authorEdit->setText(identity.identity.name);
        authorLabel->setText(identity.identity.name);
    }
    if (!emailEdit->isModified() && emailEdit->text() != identity.identity.email)
        emailEdit->setText(identity.identity.email);
    // Also stored when a typed field was left alone: commit() later compares the fields with this
    // record to find those that still hold what was offered.
    shownIdentity = identity;
    if (identity.fromRepository()) {
        identitySourceLabel->setText(identity.nameFromRepository && identity.emailFromRepository
                                         ? tr("Name and email from this repository's git configuration")
                                     : identity.nameFromRepository ? tr("Name from this repository's git configuration")
                                                                   : tr("Email from this repository's git configuration"));
        identitySourceLabel->setToolTip(tr("Set with git config in %1; it ranks above the identity of Settings > "
                                           "Credentials... > Profile, as git ranks it.")
                                            .arg(repositoryPath));
    } else {
        // An identity from neither source also passes through here and gets a text, but the
        // visibility rule below keeps the label hidden then.
        identitySourceLabel->setText(identity.nameFromGitConfig && identity.emailFromGitConfig
                                         ? tr("Name and email from your git configuration")
                                     : identity.nameFromGitConfig ? tr("Name from your git configuration")
                                                                  : tr("Email from your git configuration"));
        identitySourceLabel->setToolTip(tr("Set with git config --global; the identity of Settings > Credentials... > "
                                           "Profile ranks above it, as git ranks it."));
    }
    // One typed field is enough to hide the label, since its text would no longer be true of what
    // is shown.
    const bool holdsIt =
        authorEdit->text() == identity.identity.name && emailEdit->text() == identity.identity.email;
    identitySourceLabel->setVisible(holdsIt && (identity.fromRepository() || identity.fromGitConfig()) &&
                                    shownEditor == Editor::NewCommit);
}

// Switches between the new-commit form and the read-only view of a commit. It resets what the
// amend and stash forms leave behind, so it can be called from any form. repositoryPath must be
// set already, because the draft and the running message are checked against it.
void CommitInspectorWidget::showCommitEditor(bool editable)
{
    titleLabel->setVisible(editable);
    titleLabel->setText(QStringLiteral("Commit"));
    aiButton->setVisible(editable);
    shaLabel->setVisible(!editable);
    copyShaButton->setVisible(!editable);
    authorLabel->setVisible(!editable);
    authorEdit->setVisible(editable);
    emailEdit->setVisible(editable);
    identitySourceLabel->setVisible(editable && shownIdentity.fromRepository());
    authorEdit->setReadOnly(!editable);
    emailEdit->setReadOnly(!editable);
    messageEdit->setReadOnly(!editable);
    messageEdit->setPlaceholderText(editable ? messagePlaceholder : QString());
    parentsLabel->setVisible(!editable);
    commitButton->setVisible(editable);
    shownEditor = editable ? Editor::NewCommit : Editor::ReadOnly;
    dropMessageOfAnotherRepository();
    // One draft is kept, for one repository. Entering the form for another repository discards it;
    // for the same repository it comes back, but only into an empty editor, so text that is
    // already there wins. With a draft "fix" for A, opening A again restores "fix", while opening
    // B first loses it.
    if (editable && draftRepository != repositoryPath) {
        draftMessage.clear();
        draftRepository.clear();
    } else if (editable && messageEdit->toPlainText().isEmpty() && !draftMessage.isEmpty()) {
        messageEdit->setPlainText(draftMessage);
    }
    // A merge in progress is logged; the switch still completes so that no control of the
    // previous form (Ammend, Undo, stash mode) stays usable in the new-commit form.
    if (editable && QFile::exists(repositoryPath + QStringLiteral("/.git/MERGE_MSG")))
        Vantorel::Log::infof("Attempting to commit repo in merge state with %d conflicts.\n", conflicts);
    undoButton->setVisible(false);
    ammendButton->setVisible(false);
    ammendButton->setText(QStringLiteral("Ammend"));
    // ammend() branches on this flag; left on, its next use would take the message for a stash
    // text.
    stashMode = false;
    stashIndex = -1;
}

// Arranges the controls for editing an existing commit and leaves the texts as setCommitDetails()
// filled them. The identity label stays hidden, since the fields hold the commit's own author.
void CommitInspectorWidget::showAmendEditor()
{
    titleLabel->setVisible(true);
    titleLabel->setText(QStringLiteral("Commit"));
    aiButton->setVisible(true);
    undoButton->setVisible(true);
    shaLabel->setVisible(true);
    copyShaButton->setVisible(true);
    authorLabel->setVisible(false);
    authorEdit->setVisible(true);
    emailEdit->setVisible(true);
    identitySourceLabel->hide();
    authorEdit->setReadOnly(false);
    emailEdit->setReadOnly(false);
    messageEdit->setReadOnly(false);
    parentsLabel->setVisible(true);
    commitButton->setVisible(false);
    ammendButton->setVisible(true);
    ammendButton->setText(QStringLiteral("Ammend"));
    stashMode = false;
    stashIndex = -1;
    shownEditor = Editor::Amend;
}

// A variation of the amend form. showAmendEditor() has to run first, because it resets the title,
// the button text, the stash index and shownEditor, which are then set for the stash.
void CommitInspectorWidget::showStashEditor(int index)
{
    showAmendEditor();
    titleLabel->setText(QString::asprintf("Stash %d", index));
    undoButton->setVisible(false);
    ammendButton->setText(QStringLiteral("Update Stash Message"));
    stashMode = true;
    stashIndex = index;
    shownEditor = Editor::Stash;
}

void CommitInspectorWidget::setDiffText(const QString& diffText, const QString& path)
{
    const QString filtered = filterArtifactSections(diffText, path);
    // The filtered texts are compared, so a change confined to left-out sections does nothing. An
    // unchanged diff thus keeps its analysis on screen and its running request alive; going on
    // would clear the one and abort the other.
    if (filtered == diff)
        return;
    repositoryPath = path;
    dropMessageOfAnotherRepository();
    diff = filtered;
    analysisView->clear();
    diffView->setPlainText(shownDiffText(diff));
    diffShown();
}

// Does the slow part of showing a diff, filtering and filling a document, without touching a
// widget, so it can run on a worker thread. That is why the font comes in as a parameter: the
// caller takes it from diffFont() on the GUI thread. setPreparedDiff() then puts the result on
// show.
CommitInspectorWidget::PreparedDiff CommitInspectorWidget::prepareDiff(const QString& diffText, const QString& path,
                                                                       const QFont& font)
{
    PreparedDiff prepared;
    prepared.filtered = filterArtifactSections(diffText, path);
    prepared.document = std::make_unique<QTextDocument>();
    // With undo off, filling the document records no undo step holding the text a second time.
    prepared.document->setUndoRedoEnabled(false);
    prepared.document->setDefaultFont(font);
    prepared.document->setPlainText(shownDiffText(prepared.filtered));
    prepared.document->setUndoRedoEnabled(true);
    // An object can be handed over only by the thread it lives in, so this has to happen here,
    // before the document reaches the GUI thread. It has no parent yet, which moveToThread() also
    // requires.
    if (QCoreApplication* application = QCoreApplication::instance())
        prepared.document->moveToThread(application->thread());
    return prepared;
}

QFont CommitInspectorWidget::diffFont() const
{
    return diffView->font();
}

// Takes over a document from prepareDiff() and must run on the GUI thread. An empty preparation or
// an unchanged diff is ignored, and the document is then freed with the parameter.
void CommitInspectorWidget::setPreparedDiff(PreparedDiff prepared, const QString& path)
{
    if (!prepared.document || prepared.filtered == diff)
        return;
    repositoryPath = path;
    diff = std::move(prepared.filtered);
    analysisView->clear();
    // Ownership passes from the unique_ptr to the panel as Qt parent. The view does not own the
    // document, so the panel has to delete it when the next one arrives.
    QTextDocument* document = prepared.document.release();
    document->setParent(this);
    // The font may have changed since the preparation began. It is set only when it differs,
    // because setting it makes the document lay itself out again.
    if (document->defaultFont() != diffView->font())
        document->setDefaultFont(diffView->font());
    // The old document is deleted after the view has switched, so the view does not point to a
    // freed one. The first time there is none, and deleting null does nothing.
    const QPointer<QTextDocument> previous = preparedDocument;
    diffView->setDocument(document);
    preparedDocument = document;
    delete previous.data();
    diffShown();
}

// The common end of setDiffText() and setPreparedDiff(), to be called once diff and repositoryPath
// hold the new values. It schedules the automatic run and looks for a stored review of the commit.
void CommitInspectorWidget::diffShown()
{
    // Starting a running timer begins its delay anew, so of several diffs shown in quick
    // succession only the last one leads to requests.
    if (isAutomaticAiEnabled() && hasValidDiff())
        autoTimer->start(inspectorIntervals.autoAiDelay);
    if (diff.isEmpty())
        return;
    // A review still under way was asked for the previous diff and would otherwise be drawn beside
    // this one.
    abortAnalysisReply();
    if (automaticAiAllowed)
        fetchStoredAnalysis(fullCommitId, toQString(accountSettings.getString("email", Vantorel::Str())));
}

void CommitInspectorWidget::setStagedFiles(const QStringList& files)
{
    // The staged list counts in hasValidDiff(), goes into the message source and is part of the
    // key of an automatic run, so a new list can justify a new run.
    staged = files;
    restartAutoTimerIfValid();
}

bool CommitInspectorWidget::hasValidDiff() const
{
    const QString trimmed = diff.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Diff headers or a hunk after a first line are proof enough. Other text counts only with
    // staged files: a lone "@@ -1 +1 @@" has no newline before it, so the staged list decides.
    // Empty or blank text is refused above, whatever is staged.
    if (trimmed.contains(QLatin1String("diff --git ")) || trimmed.contains(QLatin1String("\n@@"))
        || trimmed.startsWith(QLatin1String("diff ")))
        return true;
    return !staged.isEmpty();
}

bool CommitInspectorWidget::isAutomaticAiEnabled()
{
    // The host's permission is tested first, so with automatic AI disallowed the setting is
    // neither read nor created.
    return automaticAiAllowed && readAutoAiSetting(true);
}

void CommitInspectorWidget::restartAutoTimerIfValid()
{
    if (isAutomaticAiEnabled() && hasValidDiff())
        autoTimer->start(inspectorIntervals.autoAiDelay);
}

bool CommitInspectorWidget::automaticRunPending() const
{
    return autoTimer && autoTimer->isActive();
}

bool CommitInspectorWidget::typingMessage() const
{
    return typingTimer && typingTimer->isActive();
}

void CommitInspectorWidget::runAutoAiForCurrentDiff()
{
    // Tested again because the setting, the permission or the diff may have changed while the
    // timer ran.
    if (!isAutomaticAiEnabled() || !hasValidDiff())
        return;
    // Repository, diff and staged files together identify the work. The same three again start
    // nothing until clear() empties the key; staging one more file gives a new key and a new run.
    const QString key = repositoryPath + QLatin1Char('\n') + diff + QLatin1Char('\n') + staged.join(QLatin1Char('\n'));
    if (key == autoAiKey)
        return;
    // Set before the requests start: generating a message can process GUI events, and a timer
    // firing then would otherwise begin the same run again.
    autoAiKey = key;
    // Marks the message request as automatic until this function ends. requestCommitMessage() then
    // only logs an absent server address instead of raising a box.
    const QScopedValueRollback automatic(automaticMessageRun, true);
    Vantorel::Log::info("Auto AI: running commit-message generation and security analysis for current diff.\n");
    generateCommitMessage();
    automaticReview = true;
    requestSecurityAnalysis();
    automaticReview = false;
}

// The embedding host's switch for automatic requests. Turning it off cancels a scheduled run but
// not a request already sent, and leaves the stored setting as the user chose it, so turning it on
// again brings that choice back.
void CommitInspectorWidget::setAutomaticAiAllowed(bool allowed)
{
    automaticAiAllowed = allowed;
    if (!allowed)
        autoTimer->stop();
    // With signals open, setChecked() would reach autoAiToggled(), which would store the host's
    // restriction as the user's choice. The earlier blocking state is put back at the end.
    const bool blocked = autoAiBox->blockSignals(true);
    autoAiBox->setChecked(allowed && readAutoAiSetting(false));
    autoAiBox->setEnabled(allowed);
    autoAiBox->setToolTip(allowed ? tr("Automatically generate a commit message and run AI security analysis when "
                                       "a valid diff is displayed.")
                                  : tr("Automatic AI requests are disabled by the embedding host. "
                                       "Manual analysis actions remain available."));
    autoAiBox->blockSignals(blocked);
}

void CommitInspectorWidget::autoAiToggled(bool on)
{
    // Saved at once, because the setting is read from the document at each check. Switching off
    // leaves a scheduled timer running, which does no harm: runAutoAiForCurrentDiff() asks the
    // setting again and returns.
    credentialsDocument.getVar("AI")->get(autoAiSettingKey)->setString(on ? "true" : "false");
    credentialsDocument.save();
    if (on)
        restartAutoTimerIfValid();
}

void CommitInspectorWidget::loadIdentityFromCredentials()
{
    // A read-only field shows the author of an existing commit, which the configured identity must
    // not replace.
    if (emailEdit->isReadOnly())
        return;
    showCommitIdentity(commitIdentityFor(repositoryPath));
}

void CommitInspectorWidget::showCommitIdentity(const RepositoryCommitIdentity& ranked)
{
    // setText() clears the modified mark, so this overwrites typed values too, and
    // followIdentity() then finds both fields untouched. Updates that must respect typing call
    // followIdentity() directly.
    emailEdit->setText(ranked.identity.email);
    authorEdit->setText(ranked.identity.name);
    followIdentity(ranked);
}

void CommitInspectorWidget::identityChanged()
{
    // Fields the user typed into keep what was typed.
    if (shownEditor == Editor::NewCommit && !emailEdit->isReadOnly())
        followIdentity(commitIdentityFor(repositoryPath));
}

void CommitInspectorWidget::setGeneratedCommitMessage(const QString& text, bool animate)
{
    // Text that is blank after trimming is ignored entirely: the editor and a message being typed
    // stay as they are.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    typingTimer->stop();
    typingPosition = 0;
    if (!animate) {
        pendingGeneratedMessage.clear();
        messageEdit->setPlainText(trimmed);
        return;
    }
    // The editor is emptied and the timer then types the text, one character per step. Until the
    // last step the editor holds only part of the message, which is why commit() and ammend() call
    // finishTyping().
    pendingGeneratedMessage = trimmed;
    messageEdit->clear();
    typingTimer->start(inspectorIntervals.typingStep);
}

void CommitInspectorWidget::renderNextGeneratedCommitMessageCharacter()
{
    // Typing ends on the step after the last character: a message of 3 characters takes three
    // inserting steps and a fourth that stops the timer. typingMessage() stays true until then.
    if (pendingGeneratedMessage.isEmpty() || typingPosition >= pendingGeneratedMessage.size()) {
        stopTyping();
        return;
    }
    QTextCursor cursor = messageEdit->textCursor();
    // Moves to the end at each step, so a click elsewhere in the editor does not scatter the
    // message.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(pendingGeneratedMessage.at(typingPosition));
    messageEdit->setTextCursor(cursor);
    messageEdit->ensureCursorVisible();
    ++typingPosition;
}

// Gives up the characters not typed yet and leaves the editor's content alone. finishTyping() is
// the variant that completes the message.
void CommitInspectorWidget::stopTyping()
{
    typingTimer->stop();
    pendingGeneratedMessage.clear();
    typingPosition = 0;
}

void CommitInspectorWidget::finishTyping()
{
    const bool typing = typingTimer->isActive() && !pendingGeneratedMessage.isEmpty();
    // Copied first, since stopTyping() empties the pending text.
    const QString whole = pendingGeneratedMessage;
    stopTyping();
    if (typing)
        messageEdit->setPlainText(whole);
}

// Checks and completes the input, then emits commitMessageReady(); the commit itself is up to the
// receiver. With an empty name or email it warns and emits nothing. An empty message is passed on
// unchecked here.
void CommitInspectorWidget::commit()
{
    // A click during the typing animation would otherwise commit a message cut off in the middle.
    finishTyping();
    // The identity as it is now: the configuration may have changed since the fields were set,
    // and a field that still holds what was shown there takes the current value.
    if (shownEditor == Editor::NewCommit && !emailEdit->isReadOnly()) {
        const RepositoryCommitIdentity now = commitIdentityFor(repositoryPath);
        // Example: the name shown was "A" and the configuration now says "B". A field still
        // reading "A" becomes "B", while a field the user changed to "C" keeps "C".
        if (authorEdit->text() == shownIdentity.identity.name)
            authorEdit->setText(now.identity.name);
        if (emailEdit->text() == shownIdentity.identity.email)
            emailEdit->setText(now.identity.email);
        shownIdentity = now;
    }
    const QString message = messageEdit->toPlainText();
    const QString author = authorEdit->text();
    const QString email = emailEdit->text();
    if (author.isEmpty() || email.isEmpty()) {
        prompts().warning(nullptr, QStringLiteral("Invalid Input"),
                          QStringLiteral("Both name and email are required to proceed with the commit.") +
                              QStringLiteral(" Type them above, or add a profile with your Author Name and Email under "
                                             "Settings > Credentials... > Profile."));
        return;
    }
    // When the program has no complete identity yet, the one entered here is stored as its own,
    // field by field. With the name from the repository's configuration and a typed email, only
    // the email is written.
    if (!commitIdentity().isComplete()) {
        // What git's configuration gave (the repository's or the user's) stays git's: it does not
        // become the program's identity of every other repository.
        const bool nameOwn = (shownIdentity.nameFromRepository || shownIdentity.nameFromGitConfig) &&
                             author == shownIdentity.identity.name;
        const bool emailOwn = (shownIdentity.emailFromRepository || shownIdentity.emailFromGitConfig) &&
                              email == shownIdentity.identity.email;
        Vantorel::DicVar* group = credentialsDocument.getVar("Credentials");
        if (!nameOwn)
            group->get("name")->setString(author.toUtf8().constData());
        if (!emailOwn)
            group->get("email")->setString(email.toUtf8().constData());
        if (!nameOwn || !emailOwn) {
            credentialsDocument.save();
            // After the save, so that the snapshot is taken from the values just stored.
            refreshCommitIdentitySnapshot();
        }
    }
    emit commitMessageReady(message, author, email);
}

// Serves both the amend form and the stash form, told apart by stashMode. Like commit(), it
// validates and then emits a signal.
void CommitInspectorWidget::ammend()
{
    finishTyping();
    const QString message = messageEdit->toPlainText();
    const QString author = authorEdit->text();
    const QString email = emailEdit->text();
    // Handled before the identity check, because a stash message goes out without name and email.
    if (stashMode) {
        if (message.trimmed().isEmpty()) {
            prompts().warning(nullptr, QStringLiteral("Invalid Input"), QStringLiteral("A stash message is required."));
            return;
        }
        // The index is -1 while no stash is being edited; 0 is a valid stash.
        if (stashIndex < 0) {
            prompts().warning(nullptr, QStringLiteral("Invalid Stash"),
                              QStringLiteral("No stash is selected for message update."));
            return;
        }
        emit stashMessageReady(stashIndex, message);
        return;
    }
    if (author.isEmpty() || email.isEmpty()) {
        prompts().warning(nullptr, QStringLiteral("Invalid Input"),
                          QStringLiteral("Both name and email are required to proceed with the commit ammend."));
        return;
    }
    emit ammendMessageReady(message, author, email);
}

void CommitInspectorWidget::undoCommit()
{
    emit undoCommitReady();
}

void CommitInspectorWidget::copyFullShaToClipboard()
{
    QApplication::clipboard()->setText(fullCommitId);
}

void CommitInspectorWidget::copyDiffToClipboard()
{
    // The stored diff when the view shows only its start.
    QApplication::clipboard()->setText(diffView && diff.size() <= shownDiffCharacters ? diffView->toPlainText() : diff);
}

void CommitInspectorWidget::showAnalysisView(bool analysis)
{
    qDebug().noquote() << (analysis ? "AI Analysis label clicked" : "Diff label clicked");
    analysisLabel->setStyleSheet(analysis ? activeLabelStyle : inactiveLabelStyle);
    diffLabel->setStyleSheet(analysis ? inactiveLabelStyle : activeLabelStyle);
    analysisView->setVisible(analysis);
    diffView->setVisible(!analysis);
}

void CommitInspectorWidget::openDiscussionChat()
{
    qDebug() << "Chat clicked";
    // Made on first use, without a parent, so it is a window of its own, and reused afterwards.
    // setCommitDetails() keeps an existing chat on the shown commit.
    if (!discussionChat)
        discussionChat = new collab::DiscussionChatWidget(nullptr, fullCommitId, repositoryPath);
    discussionChat->show();
}

void CommitInspectorWidget::onAuthorChanged(const QString& text)
{
    qDebug() << "Author name changed to:" << text;
}

void CommitInspectorWidget::onEmailChanged(const QString& text)
{
    qDebug() << "Email changed to:" << text;
}

void CommitInspectorWidget::onCommitNetworkReply(QNetworkReply* reply)
{
    Q_UNUSED(reply);
    // Nothing connects this; the editor's text is read and left as it is.
    (void)messageEdit->toPlainText();
}

// Ends the pending analysis without a trace in the panel. Does nothing when none is pending.
void CommitInspectorWidget::abortAnalysisReply()
{
    if (!pendingAnalysisReply)
        return;
    QNetworkReply* reply = pendingAnalysisReply.data();
    // Cleared before the abort: abort() emits finished at once, and onAnalyweNetworkReply() must
    // then find that this reply is no longer the pending one. It deletes the reply and shows no
    // error.
    pendingAnalysisReply.clear();
    pendingAnalysisProvider.clear();
    reply->abort();
}

void CommitInspectorWidget::showAiProviderMenu(const QPoint& position)
{
    // The position is relative to the button and has to be turned into a global one. The choice
    // holds for this one request; the stored provider stays.
    const QString provider = chooseAiProvider(this, aiButton->mapToGlobal(position));
    if (!provider.isEmpty())
        requestCommitMessage(provider);
}

void CommitInspectorWidget::generateCommitMessage()
{
    requestCommitMessage(readAiSetting("ai_model"));
}

void CommitInspectorWidget::analyzeCommitForSecurity()
{
    requestSecurityAnalysis();
}

int CommitInspectorWidget::messageTimeoutMs() const
{
    return inspectorIntervals.commitMessageTimeout > 0 ? inspectorIntervals.commitMessageTimeout : commitMessageTimeoutMs();
}

// Starts one commit-message run with the given provider. The local model is run to its end in
// here; other providers get a network request whose reply arrives in onMessageNetworkReply().
void CommitInspectorWidget::requestCommitMessage(const QString& provider)
{
    // Set during a local run and a chunked fallback, both of which process GUI events while they
    // wait, so a click can lead back here. A plain network request does not set it and is
    // superseded instead.
    if (messageJobRunning) {
        Vantorel::Log::info("A commit message is already being generated; this request starts nothing.\n");
        return;
    }
    currentProvider = normalizeAiProvider(provider);
    pendingMessageProvider.clear();
    pendingMessageSource.clear();
    // A new request supersedes the one in flight, whose reply is then dropped unseen.
    if (QNetworkReply* older = pendingMessageReply.data()) {
        // The pointer is cleared first, so that the finished signal sent during the abort is taken
        // for a superseded reply.
        pendingMessageReply.clear();
        abortAiReply(older);
    }
    const QString source = commitMessageSource(diff, staged);
    const QString label = aiProviderLabel(currentProvider);
    Vantorel::Log::info(toStr(QStringLiteral("AI generative commit message provider ") + label + QLatin1Char('\n')));
    Vantorel::Log::info(toStr(QStringLiteral("AI commit message source buffer:\n(%1 characters)\n").arg(source.size())));
    if (currentProvider == QLatin1String(localLlamaProvider)) {
        runLocalCommitMessage(source);
        return;
    }
    const AiHttpRequest built = buildCommitMessageRequest(currentProvider, source, messageTimeoutMs());
    if (built.refused()) {
        // An absent server address is logged, and raises a box only when the user asked. Any other
        // refusal raises its box in automatic runs too.
        if (built.missingAddress)
            Vantorel::Log::info(toStr(built.refusalText.endsWith(QLatin1Char('\n')) ? built.refusalText
                                                                                    : built.refusalText + QLatin1Char('\n')));
        if (!(built.missingAddress && automaticMessageRun))
            prompts().warning(this, built.refusalTitle, built.refusalText.trimmed());
        return;
    }
    const bool llamaServer = currentProvider == QLatin1String(llamaServerProvider);
    if (llamaServer) {
        // The address may contain a user name and password; they are cut out before it reaches the
        // log.
        Vantorel::Log::info(toStr(QStringLiteral("Llama Server Address: ") +
                                  built.request.url().toString(QUrl::RemoveUserInfo) + QLatin1Char('\n')));
        qDebug().noquote() << "Sending request to Llama server with JSON:" << built.body.size() << "bytes";
        Vantorel::Log::info("Sending request to Llama server\n");
    } else if (currentProvider == QLatin1String(openAiProvider)) {
        Vantorel::Log::info(toStr(QStringLiteral("Sending request to OpenAI model ") + openAiModelName() + QLatin1Char('\n')));
    } else if (currentProvider == QLatin1String(claudeProvider)) {
        Vantorel::Log::info(toStr(QStringLiteral("Sending request to Claude model ") + claudeModelName() + QLatin1Char('\n')));
    }
    // Every request keeps its own provider, the collaboration server's too: a review request
    // changing the current provider meanwhile does not change how this reply is read.
    pendingMessageProvider = currentProvider;
    pendingMessageSource = source;
    beginMessageRun();
    // Qt reports the end of a request from the event loop, so the pointer is set before
    // onMessageNetworkReply() can compare with it.
    pendingMessageReply = messageNetwork->post(built.request, built.body);
    // Stays the last step: the panel may be deleted while events are processed, so no member may
    // be used after it.
    if (llamaServer)
        processGuiEvents();
}

// Runs the local model on a worker thread and waits for it while GUI events go on, so it returns
// only when the model has finished, even if the panel was closed or the result is no longer
// wanted.
void CommitInspectorWidget::runLocalCommitMessage(const QString& source)
{
    messageJobRunning = true;
    // Shared by the worker and this function through a shared_ptr. The worker writes failed and
    // text before it sets the atomic done, so once the loop below sees done, both are complete and
    // can be read without a lock.
    struct LocalRun {
        std::atomic<bool> done{false};
        bool failed = false;
        QString text;
    };
    const auto run = std::make_shared<LocalRun>();
    const QString style = resolveCommitMessageStyle();
    // Workers use the model only once the GUI thread has loaded it.
    loadSharedLlamaModel();
    // Thread and worker have no parent, so closing the panel does not destroy a running thread.
    // They delete themselves after the thread has finished.
    auto* thread = new QThread;
    auto* worker = new QObject;
    worker->moveToThread(thread);
    // The thread emits started from within itself, so the direct connection runs the model there
    // and not on the GUI thread.
    connect(
        thread, &QThread::started, worker,
        [run, source, style, thread] {
            // The style the GUI thread resolved: a worker reads no settings document.
            const QString answer = AIProcessor::generateCommitMessage(source, style);
            run->failed = AIProcessor::isErrorReply(answer);
            run->text = run->failed ? answer.trimmed() : cleanGeneratedCommitMessage(answer, style);
            run->done = true;
            thread->quit();
        },
        Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    const QPointer<CommitInspectorWidget> self(this);
    // Two separate questions: self tells whether the panel still exists, wanted whether this run
    // still counts. dropMessageOfAnotherRepository() ends the run while the panel lives on.
    const QPointer<QObject> wanted(beginMessageRun());
    thread->start(QThread::InheritPriority);
    emit animationStartRequested();
    while (!run->done) {
        // Events are handled about every 40 ms, which keeps the window responsive without spinning
        // the processor.
        QThread::msleep(40);
        processGuiEvents();
    }
    // The panel may have been deleted in the loop, so this test has to precede any use of a
    // member, signals included.
    if (!self)
        return;
    emit animationStopRequested();
    messageJobRunning = false;
    // The run object is gone if another repository was shown in between, even when the first one
    // is shown again by now. The animation and the running flag are reset above in either case, so
    // a dropped run does not block the next.
    const bool lands = wanted && messageLandsHere();
    delete wanted.data();
    if (!lands) {
        Vantorel::Log::info("Dropped the local model's commit message: its repository is no longer shown\n");
        return;
    }
    // The back-end's failures are no message: the editor keeps what the user wrote and shows the
    // failure where the message would come, as its placeholder, so that it is never committed.
    // No box: the back-end has logged it, and an automatic run would raise one at every start.
    if (run->failed || run->text.isEmpty()) {
        const QString failure = run->failed ? run->text
                                            : QStringLiteral("AI could not generate a clean commit message. The model "
                                                             "returned reasoning text instead of the final commit "
                                                             "message.");
        if (!run->failed)
            Vantorel::Log::info(toStr(failure + QLatin1Char('\n')));
        // A placeholder shows only in an empty editor and is not part of toPlainText(), which is
        // what commit() reads.
        messageEdit->setPlaceholderText(failure);
    } else {
        setGeneratedCommitMessage(run->text, true);
    }
}

void CommitInspectorWidget::onMessageNetworkReply(QNetworkReply* reply)
{
    if (!reply)
        return;
    // Deletion waits for the event loop, so the reply can still be read below, and each return is
    // covered.
    reply->deleteLater();
    if (reply != pendingMessageReply.data()) {
        Vantorel::Log::info("Dropped the reply of a superseded commit-message request\n");
        return;
    }
    pendingMessageReply.clear();
    const QString provider =
        normalizeAiProvider(pendingMessageProvider.isEmpty() ? currentProvider : pendingMessageProvider);
    const QString source = pendingMessageSource;
    pendingMessageProvider.clear();
    pendingMessageSource.clear();
    // Worked out before the run object is deleted, since that deletion sets messageRun to null.
    const bool lands = messageRun && messageLandsHere();
    delete messageRun.data();
    if (!lands) {
        Vantorel::Log::info("Dropped the reply of a commit-message request for a repository no longer shown\n");
        return;
    }
    // The provider remembered with the request decides how the body is read. The false says that
    // no timer of this panel ended the reply; a transfer time-out is recognized from the reply
    // itself.
    const CommitMessageReplyOutcome outcome = readCommitMessageReply(provider, recordFinishedReply(reply, false),
                                                                     resolveCommitMessageStyle(), messageTimeoutMs());
    writeAiLog(outcome.log);
    switch (outcome.kind) {
    case CommitMessageReplyOutcome::Message:
        setGeneratedCommitMessage(outcome.message, true);
        break;
    case CommitMessageReplyOutcome::Failure:
        prompts().warning(this, outcome.title, outcome.text);
        break;
    case CommitMessageReplyOutcome::ContextLength:
        handleContextLengthError(provider, source, outcome.text);
        break;
    }
}

// Handles a diff too long for the model. With the split setting on, it hands over to the chunked
// fallback; otherwise it shows the error in the editor, replacing its content, and in a box.
void CommitInspectorWidget::handleContextLengthError(const QString& providerText, const QString& source,
                                                     const QString& message)
{
    const QString provider = normalizeAiProvider(providerText);
    const QString label = aiProviderLabel(provider);
    QString text = message.trimmed();
    if (text.isEmpty())
        text = label + QStringLiteral(" reported that the AI request exceeded the model context length.");
    Vantorel::Log::warning(toStr(text + QLatin1Char('\n')));
    if (readAiBoolSetting("split_commit_message_on_context_error", false)) {
        // From the event loop, not inside the reply's signal: the panel may go during the waits.
        // Its waits process user input, and the editor shows progress text meanwhile: nothing
        // can be committed until the fallback has ended.
        messageJobRunning = true;
        commitButton->setEnabled(false);
        ammendButton->setEnabled(false);
        // Begun here and not in the delayed call, so that a change of repository before the timer
        // fires already ends this run. With the panel as context, the timer's call is dropped if
        // the panel is gone.
        const QPointer<QObject> run(beginMessageRun());
        QTimer::singleShot(0, this, [this, run, provider, source, text] { runChunkedCommitMessage(run, provider, source, text); });
        return;
    }
    text += QStringLiteral("\n\nEnable Settings -> AI -> Context Limit to split large diffs and synthesize a commit "
                           "message after this error.");
    stopTyping();
    messageEdit->setPlainText(text);
    prompts().warning(this, label, text);
}

void CommitInspectorWidget::runChunkedCommitMessage(const QPointer<QObject>& run, const QString& provider,
                                                    const QString& source, const QString& message)
{
    const QPointer<CommitInspectorWidget> self(this);
    // The run may have ended before this call; then nothing is generated and only the cleanup
    // below runs. The run object is also the fallback's owner, so both a closed panel and a change
    // of repository stop the fallback. That is what lets the callbacks capture this: the run is a
    // child of the panel and goes with it.
    if (run) {
        ChunkedFallbackHost host;
        host.owner = run.data();
        host.setEditorText = [this](const QString& text) {
            stopTyping();
            messageEdit->setPlainText(text);
        };
        host.typeMessage = [this](const QString& text) {
            if (messageLandsHere())
                setGeneratedCommitMessage(text, true);
        };
        host.warn = [this](const QString& title, const QString& text) { prompts().warning(this, title, text); };
        host.animationStart = [this] { emit animationStartRequested(); };
        host.animationStop = [this] { emit animationStopRequested(); };
        host.timeoutMs = messageTimeoutMs();
        generateChunkedCommitMessage(host, provider, source, message);
    }
    if (!self)
        return;
    // Stopped midway, the fallback stopped no animation of its own.
    if (!run)
        emit animationStopRequested();
    // Past the test of self, the locks set in handleContextLengthError() are undone on each path;
    // left in place, they would block committing and new messages.
    delete run.data();
    messageJobRunning = false;
    commitButton->setEnabled(true);
    ammendButton->setEnabled(true);
}

// Makes the object that stands for one message run and notes the repository it is for. Deleting
// the older one turns the QPointers held by its waiting code to null, which tells that code to
// stop. As a child of the panel, the run ends with it.
QObject* CommitInspectorWidget::beginMessageRun()
{
    delete messageRun.data();
    messageRun = new QObject(this);
    messageRepository = repositoryPath;
    return messageRun.data();
}

bool CommitInspectorWidget::messageLandsHere() const
{
    return repositoryPath == messageRepository;
}

// Ends a message run when the shown repository is no longer the one it was started for. It belongs
// after a change of repositoryPath and does nothing without a run or with the same path.
void CommitInspectorWidget::dropMessageOfAnotherRepository()
{
    if (!messageRun || messageLandsHere())
        return;
    Vantorel::Log::info("Another repository is shown: its commit message in progress ends unseen\n");
    pendingMessageProvider.clear();
    pendingMessageSource.clear();
    if (QNetworkReply* older = pendingMessageReply.data()) {
        pendingMessageReply.clear();
        abortAiReply(older);
    }
    // This also ends a chunked fallback: its request loop quits when the object is destroyed. A
    // local run notices after the model has finished.
    delete messageRun.data();
}

void CommitInspectorWidget::requestSecurityAnalysis()
{
    // Both kinds of earlier review lose their right to write: a network reply is aborted, and
    // pieces queued by a local review carry an old number. After 4 becomes 5, anything posted for
    // 4 is dropped.
    abortAnalysisReply();
    ++localReviewGeneration;
    analysisView->clear();
    currentProvider = normalizeAiProvider(readAiSetting("ai_model"));
    if (currentProvider == QLatin1String(localLlamaProvider)) {
        startLocalReview();
        return;
    }
    const ReviewRequestPlan plan = planReviewRequest(currentProvider, diff, automaticReview);
    const bool llamaServer = currentProvider == QLatin1String(llamaServerProvider);
    // The plan says why nothing is sent through a log line, a text for the view and a box; each
    // may be empty and is then skipped.
    if (!plan.send) {
        if (!plan.infoLine.isEmpty())
            Vantorel::Log::info(toStr(plan.infoLine));
        if (!plan.viewText.isEmpty())
            analysisView->setPlainText(plan.viewText);
        if (!plan.boxTitle.isEmpty())
            prompts().warning(nullptr, plan.boxTitle, plan.boxText);
        return;
    }
    if (llamaServer) {
        Vantorel::Log::info(toStr(plan.infoLine));
        Vantorel::Log::info("Sending request to Llama server\n");
        qDebug().noquote() << "Sending request to Llama server with JSON:" << plan.body.size() << "bytes, diff"
                           << diff.size() << "characters";
    }
    pendingAnalysisReply = analysisNetwork->post(plan.request, plan.body);
    // Kept beside the reply because a commit-message request can change currentProvider before
    // this reply arrives.
    pendingAnalysisProvider = currentProvider;
    if (llamaServer)
        Vantorel::Log::info("Sending request to Llama server\n");
    else if (!plan.infoLine.isEmpty())
        Vantorel::Log::info(toStr(plan.infoLine));
}

void CommitInspectorWidget::startLocalReview()
{
    // Loaded on the GUI thread, before the worker starts, as for commit messages.
    if (!loadSharedLlamaModel()) {
        Vantorel::Log::info(toStr(AIProcessor::notLoadedText()));
        analysisView->setPlainText(AIProcessor::notLoadedText());
        return;
    }
    // The worker gets its own copy of the text, so a diff shown later does not affect the running
    // review.
    const QString prompt = securityReviewInstruction() + QStringLiteral("Now, analyze the following diff:\n\n") + diff;
    const quint64 generation = localReviewGeneration;
    const QPointer<CommitInspectorWidget> panel(this);
    // The turn runs on a worker under the model lock; its pieces and its end come back to the GUI
    // thread in order, and only while this review is the panel's latest.
    const auto post = [panel, generation](std::function<void(CommitInspectorWidget*)> apply) {
        // Posted to the application object, which outlives the panel; the QPointer and the
        // generation are tested on the GUI thread, where the panel is deleted, so neither can
        // change between test and use.
        brantel::invokeQueued(
            QCoreApplication::instance(),
            [panel, generation, apply = std::move(apply)] {
                if (panel && panel->localReviewGeneration == generation)
                    apply(panel.data());
            });
    };
    QThread* worker = QThread::create([prompt, post] {
        ModelRequest request{prompt, ModelSession::Fresh, [post](const QString& piece) {
                                 post([piece](CommitInspectorWidget* target) {
                                     qDebug().noquote() << "Generated response: " << piece.size() << "characters";
                                     QTextCursor cursor = target->analysisView->textCursor();
                                     // The pieces are appended as they come, so the answer grows
                                     // in the view. The final result below may replace it.
                                     cursor.movePosition(QTextCursor::End);
                                     cursor.insertText(piece);
                                     target->analysisView->setTextCursor(cursor);
                                 });
                             }};
        const ModelAnswer answer = AIProcessor::ask(request);
        post([answer](CommitInspectorWidget* target) {
            if (answer.status == ModelAnswer::Answered) {
                target->showLocalAnalysisResult(answer.text);
                return;
            }
            // The failure is chosen in order: an unloaded model, then a failed turn without a text
            // of its own, then the text the model layer gave.
            const QString failure = answer.status == ModelAnswer::NotLoaded ? AIProcessor::notLoadedText()
                                    : answer.text.isEmpty()                 ? LlamaModel::turnFailedText()
                                                                            : answer.text;
            Vantorel::Log::info(toStr(failure.endsWith(QLatin1Char('\n')) ? failure : failure + QLatin1Char('\n')));
            target->analysisView->setPlainText(failure);
        });
    });
    // The thread owns itself and is not tied to the panel. A replaced review still runs to its
    // end; only its output is dropped.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Replaces the streamed answer by its code blocks. Each usable block clears the view, so the last
// one stays: a cpp block followed by a valid json block leaves only the rendered review. An answer
// without blocks leaves the streamed text as it is. Unlike finishAnalysis(), this neither saves
// nor uploads the review.
void CommitInspectorWidget::showLocalAnalysisResult(const QString& text)
{
    const auto blocks = LlamaModel::extractCodeBlocks(text);
    for (const auto& block : blocks) {
        qDebug().noquote() << "Attachment Type: " << block.first;
        qDebug().noquote() << "Attachment Data: " << block.second.size() << "characters";
        if (block.first == QLatin1String("json")) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(block.second.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError) {
                Vantorel::Log::info(toStr(QStringLiteral("JSON Parsing Error:") + error.errorString() + QLatin1Char('\n')));
                // A json block that does not parse is passed over before the view is cleared, so
                // what is already shown stays.
                continue;
            }
            analysisView->clear();
            renderAnalysisHtml(document.object());
        } else {
            analysisView->clear();
            analysisView->setPlainText(block.second);
        }
    }
}

void CommitInspectorWidget::onAnalyweNetworkReply(QNetworkReply* reply)
{
    if (!reply)
        return;
    if (reply != pendingAnalysisReply.data()) {
        // A late reply of an aborted or replaced request changes nothing.
        reply->deleteLater();
        return;
    }
    pendingAnalysisReply.clear();
    const QString provider = normalizeAiProvider(pendingAnalysisProvider.isEmpty() ? currentProvider
                                                                                   : pendingAnalysisProvider);
    pendingAnalysisProvider.clear();

    // The reply is copied into plain data, which readAnalysisReply() turns into a list of things
    // to show; this function then only carries them out.
    AnalysisReplyInput input;
    input.provider = provider;
    input.reply.networkError = reply->error() != QNetworkReply::NoError;
    input.reply.timedOut = input.reply.networkError && isTimeoutReply(reply);
    const QVariant sslError = reply->property("analysisSslError");
    // An aborted reply would say just that it was cancelled; the certificate error stored by the
    // sslErrors handler gives the real reason.
    input.reply.errorString = sslError.isValid() ? sslError.toString() : reply->errorString();
    input.reply.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    input.reply.body = reply->readAll();
    input.timeoutMs = analysisTimeoutMs();
    reply->deleteLater();

    const AnalysisReplyOutcome outcome = readAnalysisReply(input);
    for (const QString& line : outcome.infoLines)
        Vantorel::Log::info(toStr(line));
    for (const QString& line : outcome.warningLines)
        Vantorel::Log::warning(toStr(line));
    for (const QString& line : outcome.errorLines)
        Vantorel::Log::error(toStr(line));
    // Each status overwrites the one before, so the last in the list is the one that remains
    // visible.
    for (const QString& status : outcome.statuses)
        setSecurityStatus(status);
    if (outcome.setView)
        analysisView->setPlainText(outcome.viewText);
    if (!outcome.boxTitle.isEmpty())
        prompts().warning(nullptr, outcome.boxTitle, outcome.boxText);
    // A review text goes on to be parsed, saved, shown and uploaded; an empty one means the
    // outcome is complete with what was shown above.
    if (!outcome.finishText.isEmpty())
        finishAnalysis(outcome.finishText, outcome.finishProvider, 0);
}

void CommitInspectorWidget::onAnalyweNetworkError(QNetworkReply* reply)
{
    // The pending pointer is left set, unlike in abortAnalysisReply(): the abort emits finished at
    // once, and onAnalyweNetworkReply() has to accept this reply in order to report the failure.
    if (!reply || reply != pendingAnalysisReply.data())
        return;
    Vantorel::Log::info("A network error occured, invalid ssl\n");
    // Ended on purpose, so that the reply reads as the certificate failure, not as a time-out.
    abortAiReply(reply);
}

// The end of a successful network review. Text that cannot be parsed is reported in the view and a
// box, and then nothing is saved or uploaded.
void CommitInspectorWidget::finishAnalysis(const QString& text, const QString& provider, int tokens)
{
    const AnalysisPayload payload = parseAnalysisPayload(text, provider);
    if (!payload.ok) {
        analysisView->setPlainText(payload.failure);
        prompts().warning(nullptr, provider + QStringLiteral(" Error"), payload.failure);
        return;
    }
    analysisView->clear();
    saveAnalysisFile(fullCommitId, payload.review);
    renderAnalysisHtml(payload.review);
    uploadAnalysis(fullCommitId, payload.review, reviewSender(), tokens);
}

// Inserts at the view's cursor and clears nothing, so callers that want to replace the content
// clear it first. onStoredAnalysisReply() uses this to place several reviews in one view.
void CommitInspectorWidget::renderAnalysisHtml(const QJsonObject& review)
{
    QTextCursor cursor = analysisView->textCursor();
    insertReview(cursor, review, loadFontAwesomeFont());
    analysisView->setTextCursor(cursor);
}

void CommitInspectorWidget::setSecurityStatus(const QString& text)
{
    // The qualified name is needed: inside this class, the plain name means the label member,
    // which hides the function.
    const SecurityStatusLabel label = brantel::ai::securityStatusLabel(text);
    securityStatusLabel->setText(label.text);
    // A status without a style of its own keeps the style of the status before it.
    if (label.setsStyle)
        securityStatusLabel->setStyleSheet(label.styleSheet);
    securityStatusLabel->show();
}

void CommitInspectorWidget::saveAnalysisFile(const QString& commitId, const QJsonObject& review)
{
    saveReviewFile(repositoryPath, commitId, review);
}

void CommitInspectorWidget::uploadAnalysis(const QString& commitId, const QJsonObject& review, const QString& sender,
                                           int tokens)
{
    uploadReview(commitId, review, sender, tokens);
}

void CommitInspectorWidget::fetchStoredAnalysis(const QString& commitId, const QString& sender)
{
    // Each fetch has its own manager, so its reply does not pass through onAnalyweNetworkReply(),
    // which would delete it as not pending. Without a reply nothing was started, and the manager
    // is freed at once.
    auto* network = new QNetworkAccessManager(this);
    QNetworkReply* reply = postStoredReviewFetch(network, commitId, sender);
    if (!reply) {
        delete network;
        return;
    }
    // Copied now, to be compared with what is shown when the answer arrives.
    const QString path = repositoryPath;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, network, commitId, path] { onStoredAnalysisReply(reply, network, commitId, path); });
}

void CommitInspectorWidget::onStoredAnalysisReply(QNetworkReply* reply, QNetworkAccessManager* network,
                                                  const QString& commitId, const QString& path)
{
    // Both are compared because the id alone is not enough: the working tree has the id "00000000"
    // in each repository. An answer for something no longer shown is dropped without a log line.
    if (commitId == fullCommitId && path == repositoryPath) {
        if (reply->error() != QNetworkReply::NoError) {
            Vantorel::Log::error(toStr(QStringLiteral("Error fetching AI analysis: ") + reply->errorString() +
                                       QLatin1Char('\n')));
        } else {
            const StoredReviews stored = readStoredReviews(reply->readAll());
            for (const QJsonObject& analysis : stored.analyses) {
                renderAnalysisHtml(analysis);
                if (!chatButton)
                    continue;
                // With the chat feature on, a stored review opens the chat window by itself the
                // first time; a chat that exists already is just given the review.
                if (!discussionChat) {
                    discussionChat = new collab::DiscussionChatWidget(nullptr, fullCommitId, repositoryPath);
                    discussionChat->show();
                }
                discussionChat->addAIReview(analysis);
            }
        }
    }
    // Reached for dropped and failed answers too, so neither object piles up. Deletion is deferred
    // because this runs inside a signal of the reply.
    reply->deleteLater();
    network->deleteLater();
}

} // namespace brantel::ai
