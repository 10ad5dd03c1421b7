/*
 * Builds the review window and keeps it in step with what is running. The constructor creates the
 * widgets through buildLayout, which also connects the buttons to their slots, and leaves the
 * first history load to the event loop. The flags busy and auditRunning drive which widgets
 * setBusy enables; together with the rewrite's flag and thread they also drive mayClose, which
 * closeEvent and reject both ask. A close requested during an audit is remembered while the audit
 * is cancelled; during a rewrite it is refused.
 */
#include "HistoryPublishingReviewDialog.h"

#include "GitExecutable.h"
#include "HistoryLog.h"
#include "LlamaClient.h"
#include "PrivacyAuditJob.h"
#include "Log.h"
#include "Prompts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace brantel::publish {
namespace {

// The #names are the object names given to the widgets below, so renaming one on either side drops
// its styling without an error. The first rule needs the dialog's own object name, which the
// constructor sets just before it applies the sheet. Being set on the dialog, the sheet also
// reaches its child widgets.
const char* const kReviewStyle = R"(
QDialog#HistoryPublishingReviewDialog { background: #24272F; color: #DCE2EA; font-size: 13px; }
QFrame#ReviewHeader { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #243049, stop:1 #17363A); border: 1px solid #405B78; border-radius: 12px; }
QLabel#HeaderIcon { color: #8ED1FC; background: rgba(22,116,137,0.30); border: 1px solid rgba(142,209,252,0.42); border-radius: 12px; font-size: 20px; font-weight: 900; }
QLabel#Eyebrow { color: #8ED1FC; background: transparent; font-size: 10px; font-weight: 900; }
QLabel#DialogTitle { color: #FFFFFF; background: transparent; font-size: 22px; font-weight: 900; }
QLabel#DialogSubtitle { color: #B7C1CF; background: transparent; font-size: 12px; }
QLabel#LocalBadge { color: #7EE787; background: rgba(46,160,67,0.12); border: 1px solid rgba(126,231,135,0.38); border-radius: 9px; padding: 7px 10px; font-size: 10px; font-weight: 900; }
QLabel#SafetyBanner { color: #D9C58B; background: rgba(187,128,9,0.10); border: 1px solid rgba(210,153,34,0.38); border-radius: 9px; padding: 9px 12px; }
QFrame#MetricCard, QFrame#ContentCard { background: #20252E; border: 1px solid #3A4352; border-radius: 10px; }
QLabel#MetricCaption { color: #7F8A9B; font-size: 9px; font-weight: 900; }
QLabel#MetricValue { color: #E6EDF3; font-size: 12px; font-weight: 800; }
QLabel#SectionTitle { color: #F0F6FC; font-size: 15px; font-weight: 900; }
QLabel#CommitMeta, QLabel#MutedLabel, QLabel#StatusLabel { color: #94A0B2; }
QLabel#SecurityNote { color: #D9C58B; background: rgba(187,128,9,0.08); border: 1px solid rgba(210,153,34,0.28); border-radius: 7px; padding: 7px; }
QLineEdit, QSpinBox, QComboBox, QPlainTextEdit { background: #191E27; color: #E6EDF3; border: 1px solid #3A4352; border-radius: 7px; selection-background-color: #2F81F7; }
QLineEdit, QSpinBox, QComboBox { min-height: 30px; padding: 2px 8px; }
QPlainTextEdit { padding: 7px; }
QPlainTextEdit#CodePreview, QPlainTextEdit#CodeEditor, QPlainTextEdit#PlanPreview, QPlainTextEdit#ActivityLog, QPlainTextEdit#PrivacyReport { font-family: Menlo, Consolas, monospace; font-size: 11px; }
QTableWidget#CommitTable, QTableWidget#PrivacyFindingTable { background: #191E27; alternate-background-color: #1D222B; border: 1px solid #343D4C; border-radius: 7px; color: #DCE2EA; }
QTableWidget#CommitTable::item, QTableWidget#PrivacyFindingTable::item { padding: 5px; border: none; }
QTableWidget#CommitTable::item:selected, QTableWidget#PrivacyFindingTable::item:selected { background: #285AA3; color: white; }
QHeaderView::section { background: #282D37; color: #AAB4C3; border: none; border-right: 1px solid #343D4C; padding: 7px; font-weight: 800; }
QTabWidget#DetailTabs::pane { background: #20252E; border: 1px solid #3A4352; border-radius: 8px; top: -1px; }
QTabWidget#DetailTabs QTabBar::tab { background: #252A33; color: #9BA7B8; border: 1px solid #3A4352; border-bottom: none; border-top-left-radius: 7px; border-top-right-radius: 7px; padding: 7px 11px; margin-right: 3px; }
QTabWidget#DetailTabs QTabBar::tab:selected { color: #FFFFFF; background: #20252E; border-top: 3px solid #8ED1FC; padding-top: 5px; }
QPushButton { min-height: 30px; border-radius: 7px; padding: 3px 12px; font-weight: 800; }
QPushButton#PrimaryButton, QPushButton#RewriteButton { background: #2F81F7; color: white; border: 1px solid #4A93F8; }
QPushButton#PrimaryButton:hover, QPushButton#RewriteButton:hover { background: #3D8BFF; }
QPushButton#SecondaryButton { background: #282D37; color: #DCE2EA; border: 1px solid #465166; }
QPushButton#SecondaryButton:hover { background: #303744; border-color: #5A6A83; }
QPushButton#DangerButton { background: rgba(218,54,51,0.10); color: #FF9A96; border: 1px solid #7D3B42; }
QPushButton#DangerButton:hover { background: rgba(218,54,51,0.20); }
QPushButton:disabled, QPushButton#PrimaryButton:disabled, QPushButton#RewriteButton:disabled, QPushButton#SecondaryButton:disabled, QPushButton#DangerButton:disabled { color: #687284; background: #252932; border-color: #303744; }
QProgressBar#RewriteProgress { background: #191E27; border: 1px solid #3A4352; border-radius: 5px; text-align: center; }
QProgressBar#RewriteProgress::chunk { background: #2F81F7; border-radius: 4px; }
QSplitter#ReviewSplitter::handle { background: transparent; width: 10px; }
QSplitter#ReviewSplitter::handle:hover { background: rgba(142,209,252,0.10); }
)";

// Repository texts (names, messages, paths) are shown as they are, never as markup.
QLabel* plainLabel(const QString& text, const char* objectName, QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    // QLabel's default, Qt::AutoText, guesses from the content: a commit subject such as
    // "<b>x</b>" would lose its tags and turn bold.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// The object name is a style role, not an identity. Several buttons share "SecondaryButton" or
// "DangerButton", so looking one up by name is ambiguous; use the member pointers.
QPushButton* styledButton(const QString& text, const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

QPlainTextEdit* textView(const char* objectName, bool readOnly, bool wrap, QWidget* parent) {
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QLatin1String(objectName));
    view->setReadOnly(readOnly);
    // Patches and source code keep their lines whole and scroll sideways; messages and the
    // activity log are asked for with wrap and fold at the edge.
    if (!wrap)
        view->setLineWrapMode(QPlainTextEdit::NoWrap);
    return view;
}

// A read-only table of whole rows, one column stretched and the others sized to their contents.
QTableWidget* reviewTable(const char* objectName, const QStringList& headers, int stretched,
                          QAbstractItemView::SelectionMode selection, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(QLatin1String(objectName));
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(selection);
    // Cells only display state. Without this a double click would let the user type over a commit
    // id or a risk, and the table would no longer match the data behind it.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
    table->verticalHeader()->hide();
    // The last section must not stretch as well, or it would compete with the chosen column for
    // the spare width.
    table->horizontalHeader()->setStretchLastSection(false);
    // stretched is a zero-based index into headers. The commit table passes 6, its Description
    // column, and the findings table passes 3, its File column; inserting a header before those
    // means changing the number too.
    for (int column = 0; column < headers.size(); ++column)
        table->horizontalHeader()->setSectionResizeMode(
            column, column == stretched ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    return table;
}

} // namespace

HistoryPublishingReviewDialog::HistoryPublishingReviewDialog(const QString& path, QWidget* parent)
    : QDialog(parent), repository(normalizedReviewPath(path)), gitExecutable(resolveGitExecutable()) {
    // A queued signal between threads can carry only argument types the meta-object system knows.
    // Registering here, before an audit thread can exist, covers the findings and the summary.
    qRegisterMetaType<ai::PrivacyAuditFinding>("PrivacyAuditFinding");
    qRegisterMetaType<ai::PrivacyAuditSummary>("PrivacyAuditSummary");
    setWindowTitle(tr("History Publishing Review"));
    // The dialog deletes itself once it has closed, so it must be created with new, and a pointer
    // kept outside dangles unless it is guarded, for example by QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setModal(false);
    setMinimumSize(1180, 720);
    resize(1480, 880);
    // This has to come before anything that touches a widget: the member pointers used by
    // updateActionState and the other methods are filled in here.
    buildLayout();
    updateActionState();
    setObjectName(QStringLiteral("HistoryPublishingReviewDialog"));
    setStyleSheet(QLatin1String(kReviewStyle));
    // Runs once control is back in the event loop, so the constructor does not wait for git and
    // the window can come up with its loading text. With this as the context, the call is dropped
    // if the dialog is destroyed first.
    QTimer::singleShot(0, this, &HistoryPublishingReviewDialog::reloadHistory);
}

HistoryPublishingReviewDialog::~HistoryPublishingReviewDialog() {
    // No thread means no audit was set up and there is nothing to stop or free.
    if (!auditThread)
        return;
    // The audit worker lives until its thread has ended (runPrivacyAuditWorker).
    if (auditThread->isRunning()) {
        // The order matters. The cancel request is a direct call, since a queued one would wait
        // for the worker to return to its event loop. quit() then ends that loop, and wait()
        // blocks this thread until the worker's code has really finished; destroying a QThread
        // that is still running aborts the program.
        auditWorker->requestCancel();
        auditThread->quit();
        auditThread->wait();
    }
    // Only now is it certain that no other thread is executing the worker's code, so deleting it
    // from here cannot pull it away under a running call.
    delete auditWorker;
}

// The label that will hold the value is handed back through value, which must not be null. The
// card owns it as its parent, so the caller keeps the pointer for updates but never deletes it. It
// shows "-" until real data arrives.
QWidget* HistoryPublishingReviewDialog::buildMetricCard(const QString& caption, QWidget* parent, QLabel** value) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("MetricCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(3);
    layout->addWidget(plainLabel(caption, "MetricCaption", card));
    *value = plainLabel(QStringLiteral("-"), "MetricValue", card);
    (*value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (*value)->setMinimumWidth(150);
    layout->addWidget(*value);
    return card;
}

// Creates the rows from top to bottom and stores the widgets that other methods need in members.
// Must run exactly once: a second run would overwrite those pointers, and a widget cannot take a
// second top-level layout.
void HistoryPublishingReviewDialog::buildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 16);
    layout->setSpacing(12);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("ReviewHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(18, 14, 18, 14);
    headerLayout->setSpacing(14);
    QLabel* icon = plainLabel(QStringLiteral("H/"), "HeaderIcon", header);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(54, 54);
    headerLayout->addWidget(icon);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(plainLabel(tr("OPEN SOURCE READINESS"), "Eyebrow", header));
    titles->addWidget(plainLabel(tr("History Publishing Review"), "DialogTitle", header));
    titles->addWidget(plainLabel(tr("Review local history, moderate commit messages, remove commits, and queue targeted "
                                    "security edits before publishing."),
                                 "DialogSubtitle", header, true));
    headerLayout->addLayout(titles, 1);
    QLabel* badge = plainLabel(tr("LOCAL ONLY"), "LocalBadge", header);
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(96);
    badge->setToolTip(tr("This tool never pushes or modifies a remote reference."));
    headerLayout->addWidget(badge, 0, Qt::AlignTop);
    layout->addWidget(header);

    layout->addWidget(plainLabel(tr("Review first, rewrite once. Brantel creates a backup branch before changing local "
                                    "history, aborts on conflicts, and never force-pushes. Merge commits are preserved "
                                    "but cannot be directly dropped or edited in this release."),
                                 "SafetyBanner", this, true));

    auto* cards = new QHBoxLayout();
    cards->setSpacing(8);
    // The last argument is the stretch factor, 2:1:1:1. With 1000 free pixels the repository card
    // gets about 400 and the others about 200 each, as a repository name tends to be the longest
    // value.
    cards->addWidget(buildMetricCard(tr("REPOSITORY"), this, &repositoryValue), 2);
    cards->addWidget(buildMetricCard(tr("BRANCH"), this, &branchValue), 1);
    cards->addWidget(buildMetricCard(tr("PREFLIGHT"), this, &preflightValue), 1);
    cards->addWidget(buildMetricCard(tr("REWRITE PLAN"), this, &planValue), 1);
    layout->addLayout(cards);
    // This label has a style sheet of its own because kReviewStyle has no rule for its object
    // name. It stays hidden, and so takes no room in the layout, until updateReadinessCards has
    // blockers to list.
    preflightReasons = plainLabel(QString(), "PreflightReasons", this, true);
    preflightReasons->setStyleSheet(QStringLiteral("color: #FF9A96;"));
    preflightReasons->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preflightReasons->hide();
    layout->addWidget(preflightReasons);

    auto* historyControls = new QHBoxLayout();
    historyControls->setSpacing(8);
    searchEdit = new QLineEdit(this);
    searchEdit->setObjectName(QStringLiteral("SearchEdit"));
    searchEdit->setPlaceholderText(tr("Filter by commit, author, message, or date..."));
    historyControls->addWidget(searchEdit, 1);
    historyControls->addWidget(plainLabel(tr("Max commits"), "MutedLabel", this));
    maxCommits = new QSpinBox(this);
    // The range must be set before the value. A QSpinBox starts with 0 to 99, so setValue(1000)
    // ahead of this line would be cut down to 99. No signal of the box is connected below, so
    // changing the number does not start a reload by itself.
    maxCommits->setRange(50, 100000);
    maxCommits->setSingleStep(250);
    maxCommits->setValue(1000);
    maxCommits->setToolTip(tr("Increase this limit to review older history."));
    historyControls->addWidget(maxCommits);
    refreshButton = styledButton(tr("Refresh History"), "SecondaryButton", this);
    historyControls->addWidget(refreshButton);
    layout->addLayout(historyControls);

    auto* preflightControls = new QHBoxLayout();
    preflightControls->setSpacing(8);
    preflightControls->addWidget(plainLabel(tr("Security preflight reuses the privacy audit to map findings to exact "
                                               "commit/file pairs before any rewrite."),
                                            "MutedLabel", this, true),
                                 1);
    preflightButton = styledButton(tr("Run Security Preflight"), "PrimaryButton", this);
    preflightButton->setToolTip(tr("Analyze historical file patches with the configured local Llama model."));
    preflightControls->addWidget(preflightButton);
    cancelAuditButton = styledButton(tr("Cancel Audit"), "DangerButton", this);
    cancelAuditButton->hide();
    preflightControls->addWidget(cancelAuditButton);
    layout->addLayout(preflightControls);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("ReviewSplitter"));
    // Keeps both panes visible: a handle dragged to the edge stops at a pane's minimum size
    // instead of folding it away.
    splitter->setChildrenCollapsible(false);
    auto* left = new QFrame(splitter);
    left->setObjectName(QStringLiteral("ContentCard"));
    left->setAttribute(Qt::WA_StyledBackground);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(10, 10, 10, 10);
    leftLayout->setSpacing(8);
    leftLayout->addWidget(plainLabel(tr("Commit history"), "SectionTitle", left));
    // Extended selection lets the user mark several commits with Shift or Ctrl for one action. The
    // findings table further down takes a single row, as its report pane shows one finding at a
    // time.
    commitTable = reviewTable("CommitTable",
                              {tr("Plan"), tr("Security"), tr("Issues"), tr("Commit"), tr("Date"), tr("Author"),
                               tr("Description"), tr("Parents")},
                              6, QAbstractItemView::ExtendedSelection, left);
    leftLayout->addWidget(commitTable, 1);
    auto* rowButtons = new QHBoxLayout();
    keepButton = styledButton(tr("Keep / Clear Action"), "SecondaryButton", left);
    dropButton = styledButton(tr("Drop Selected"), "DangerButton", left);
    rowButtons->addWidget(keepButton);
    rowButtons->addWidget(dropButton);
    rowButtons->addStretch(1);
    leftLayout->addLayout(rowButtons);

    auto* right = new QFrame(splitter);
    right->setObjectName(QStringLiteral("ContentCard"));
    right->setAttribute(Qt::WA_StyledBackground);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(10, 10, 10, 10);
    rightLayout->setSpacing(8);
    commitTitle = plainLabel(tr("Select a commit to review"), "SectionTitle", right, true);
    rightLayout->addWidget(commitTitle);
    commitMeta = plainLabel(QString(), "CommitMeta", right, true);
    commitMeta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rightLayout->addWidget(commitMeta);
    detailTabs = new QTabWidget(right);
    detailTabs->setObjectName(QStringLiteral("DetailTabs"));
    // Adds a tab and returns its layout with the index addTab gave it. The order of the calls is
    // the order of the tabs: Review 0, Commit Message 1, Security Preflight 2, Security Edit 3,
    // Rewrite Plan 4. Widgets made with right as parent move to the page when they are added to
    // its layout.
    auto page = [this](const QString& title) {
        auto* widget = new QWidget(detailTabs);
        auto* pageLayout = new QVBoxLayout(widget);
        pageLayout->setContentsMargins(8, 8, 8, 8);
        const int index = detailTabs->addTab(widget, title);
        return std::make_pair(pageLayout, index);
    };

    auto [review, reviewIndex] = page(tr("Review"));
    Q_UNUSED(reviewIndex);
    review->addWidget(plainLabel(tr("Patch and metadata for the selected historical commit."), "MutedLabel", right));
    patchView = textView("CodePreview", true, false, right);
    review->addWidget(patchView, 1);

    auto [message, messageIndex] = page(tr("Commit Message"));
    Q_UNUSED(messageIndex);
    message->addWidget(plainLabel(tr("Edit the complete commit message. The first line remains the public summary; "
                                     "subsequent lines form the body."),
                                  "MutedLabel", right, true));
    messageEditor = textView("MessageEditor", false, true, right);
    message->addWidget(messageEditor, 1);
    auto* messageButtons = new QHBoxLayout();
    queueMessageButton = styledButton(tr("Queue Message Edit"), "PrimaryButton", right);
    restoreMessageButton = styledButton(tr("Restore Original"), "SecondaryButton", right);
    messageButtons->addWidget(queueMessageButton);
    messageButtons->addWidget(restoreMessageButton);
    messageButtons->addStretch(1);
    message->addLayout(messageButtons);

    auto [findings, findingsIndex] = page(tr("Security Preflight"));
    // Kept from addTab rather than written as a number, so a page inserted earlier cannot make it
    // point to the wrong tab. The Security Edit index below is kept for the same reason.
    securityPreflightTab = findingsIndex;
    findings->setSpacing(7);
    findings->addWidget(plainLabel(tr("Stored and newly generated findings for the selected commit. Results are keyed by "
                                      "repository, commit, and file so one file cannot overwrite another."),
                                   "SecurityNote", right, true));
    storedFindingsLabel = plainLabel(tr("Stored findings will load after history is available."), "MutedLabel", right, true);
    findings->addWidget(storedFindingsLabel);
    findingTable = reviewTable("PrivacyFindingTable", {tr("Risk"), tr("Score"), tr("Issues"), tr("File"), tr("Source")}, 3,
                               QAbstractItemView::SingleSelection, right);
    findings->addWidget(findingTable, 1);
    findingReport = textView("PrivacyReport", true, false, right);
    findingReport->setPlaceholderText(tr("Select a finding to inspect its report and historical patch."));
    findings->addWidget(findingReport, 1);
    auto* findingButtons = new QHBoxLayout();
    openFindingButton = styledButton(tr("Open File in Security Editor"), "PrimaryButton", right);
    findingButtons->addWidget(openFindingButton);
    findingButtons->addStretch(1);
    findings->addLayout(findingButtons);

    auto [securityEdit, securityIndex] = page(tr("Security Edit"));
    securityEditTab = securityIndex;
    securityEdit->addWidget(plainLabel(tr("Replace a text file in this historical commit. Git will replay later commits "
                                          "normally; inspect later edits to ensure sensitive content is not reintroduced."),
                                       "SecurityNote", right, true));
    auto* fileRow = new QHBoxLayout();
    securityFileCombo = new QComboBox(right);
    // Must come first: a combo box has a line edit only while it is editable, and lineEdit() two
    // lines down would otherwise return null.
    securityFileCombo->setEditable(true);
    // Pressing Enter on a typed path must not add it to the list, which would then mix typed text
    // with the entries the program put there.
    securityFileCombo->setInsertPolicy(QComboBox::NoInsert);
    securityFileCombo->lineEdit()->setPlaceholderText(tr("Repository-relative file path"));
    fileRow->addWidget(securityFileCombo, 1);
    loadSecurityButton = styledButton(tr("Load at Commit"), "SecondaryButton", right);
    fileRow->addWidget(loadSecurityButton);
    securityEdit->addLayout(fileRow);
    securityEditor = textView("CodeEditor", false, false, right);
    securityEditor->setPlaceholderText(tr("Load a text file from the selected commit before editing."));
    securityEdit->addWidget(securityEditor, 1);
    securityStatus = plainLabel(QString(), "MutedLabel", right, true);
    securityEdit->addWidget(securityStatus);
    auto* securityButtons = new QHBoxLayout();
    queueSecurityButton = styledButton(tr("Queue Security Edit"), "PrimaryButton", right);
    removeSecurityButton = styledButton(tr("Remove File Edit"), "SecondaryButton", right);
    securityButtons->addWidget(queueSecurityButton);
    securityButtons->addWidget(removeSecurityButton);
    securityButtons->addStretch(1);
    securityEdit->addLayout(securityButtons);

    auto [planPage, planIndex] = page(tr("Rewrite Plan"));
    Q_UNUSED(planIndex);
    planPage->addWidget(plainLabel(tr("Exact queued actions. Replacement file contents remain in memory and are never "
                                      "included in exported plan metadata."),
                                   "MutedLabel", right, true));
    planPreview = textView("PlanPreview", true, false, right);
    planPage->addWidget(planPreview, 1);
    rightLayout->addWidget(detailTabs, 1);

    // Both panes already belong to the splitter through their parent; adding them again fixes the
    // order, left at 0 and right at 1, which the stretch factors below refer to.
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Stretch decides how later resizing is shared, about 60 and 40 of 100 extra pixels. setSizes
    // gives the first split, and the splitter scales 850 and 560 to the width it really has.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({850, 560});
    layout->addWidget(splitter, 1);

    activityLog = textView("ActivityLog", true, true, this);
    activityLog->setMaximumHeight(88);
    activityLog->setPlaceholderText(tr("Preflight and rewrite activity will appear here."));
    layout->addWidget(activityLog);

    auto* footer = new QHBoxLayout();
    footer->setSpacing(8);
    statusLabel = plainLabel(tr("Loading repository history..."), "StatusLabel", this, true);
    footer->addWidget(statusLabel, 1);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("RewriteProgress"));
    // Minimum and maximum both 0 make the bar a moving busy indicator without a percentage, as the
    // number of steps is not known here.
    progressBar->setRange(0, 0);
    progressBar->setFixedWidth(150);
    progressBar->hide();
    footer->addWidget(progressBar);
    stopRestoreButton = styledButton(tr("Stop and Restore"), "DangerButton", this);
    stopRestoreButton->setToolTip(tr("Put the branch back where it was before the interrupted rewrite."));
    // Hidden from the start; updateReadinessCards shows it when the readiness data reports an
    // interrupted rewrite.
    stopRestoreButton->hide();
    footer->addWidget(stopRestoreButton);
    resetButton = styledButton(tr("Reset Plan"), "SecondaryButton", this);
    exportButton = styledButton(tr("Export Plan"), "SecondaryButton", this);
    // "&&" shows one "&" where a single one would mark a keyboard shortcut.
    rewriteButton = styledButton(tr("Create Backup && Rewrite"), "RewriteButton", this);
    footer->addWidget(resetButton);
    footer->addWidget(exportButton);
    footer->addWidget(rewriteButton);
    layout->addLayout(footer);

    // The connections come last so that the setup above, such as giving the spin box its value or
    // the tables their columns, cannot call a slot while some member pointers are still null.
    connect(refreshButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::reloadHistory);
    connect(searchEdit, &QLineEdit::textChanged, this, &HistoryPublishingReviewDialog::filterHistory);
    connect(commitTable, &QTableWidget::itemSelectionChanged, this, &HistoryPublishingReviewDialog::commitSelectionChanged);
    connect(keepButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::keepSelectedCommits);
    connect(dropButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::dropSelectedCommits);
    connect(queueMessageButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::queueMessageEdit);
    connect(restoreMessageButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::restoreOriginalMessage);
    connect(loadSecurityButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::loadSecurityFile);
    connect(queueSecurityButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::queueSecurityEdit);
    connect(removeSecurityButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::removeSecurityEdit);
    connect(resetButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::resetPlan);
    connect(exportButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::exportPlan);
    connect(rewriteButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::executePlan);
    connect(cancelAuditButton, &QPushButton::clicked, this, &HistoryPublishingReviewDialog::cancelPrivacyAudit);
    connect(findingTable, &QTableWidget::itemSelectionChanged, this,
            &HistoryPublishingReviewDialog::privacyFindingSelectionChanged);
    connect(openFindingButton, &QPushButton::clicked, this,
            &HistoryPublishingReviewDialog::openPrivacyFindingInSecurityEditor);
    connect(preflightButton, &QPushButton::clicked, this, [this] { promptSecurityPreflight(); });
    connect(stopRestoreButton, &QPushButton::clicked, this, [this] { stopAndRestoreInterruptedRewrite(); });
}

QString HistoryPublishingReviewDialog::statusText() const {
    return statusLabel->text();
}

// Reads the log back from the widget. An entry whose text contains line feeds comes out as several
// lines, of which only the first has the time stamp, and empty lines are dropped.
QStringList HistoryPublishingReviewDialog::activityLines() const {
    return activityLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Sets the flags alone: no thread is started and no widget is updated, so the enabled states stay
// as they were. busy follows the rewrite flag, which is enough to steer mayClose through its
// branches.
void HistoryPublishingReviewDialog::setOperationStateForTesting(bool preflight, bool rewrite) {
    auditRunning = preflight;
    rewriteRunning = rewrite;
    busy = rewrite;
    // Without an audit there is nothing for a postponed close to wait for, so the request is
    // forgotten with it.
    if (!preflight)
        closeAfterAudit = false;
}

// Applies busy together with auditRunning, which is not changed here: a caller that starts or ends
// an audit must set that flag first. With an audit alone the commit table is locked, but the
// detail tabs stay usable and the cursor stays an arrow. With busy set, the table and the tabs are
// both locked.
void HistoryPublishingReviewDialog::setBusy(bool on, const QString& status) {
    busy = on;
    commitTable->setEnabled(!busy && !auditRunning);
    detailTabs->setEnabled(!busy);
    progressBar->setVisible(busy || auditRunning);
    // An empty status means "leave the text alone", so a caller can release the window without
    // wiping the last message.
    if (!status.isEmpty())
        statusLabel->setText(status);
    setCursor(busy ? Qt::BusyCursor : Qt::ArrowCursor);
    // Comes last so that the buttons are set from the new value of busy, not the old one.
    updateActionState();
}

void HistoryPublishingReviewDialog::appendActivity(const QString& text) {
    // The two-argument form of arg() fills both places in one pass. With chained calls, a "%2"
    // inside the first value would be taken for a place to fill.
    const QString line = QStringLiteral("[%1] %2").arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")), text);
    activityLog->appendPlainText(line);
    // Setting a cursor at the end scrolls the newest entry into view, even if the user had
    // scrolled up, and it also clears a selection in the log.
    QTextCursor cursor = activityLog->textCursor();
    cursor.movePosition(QTextCursor::End);
    activityLog->setTextCursor(cursor);
    // The text goes in as an argument and not as the format, so a percent sign in a path or a git
    // message is printed as it is. The temporary byte array lives until the call ends, which keeps
    // constData() valid.
    Vantorel::Log::infof("History Publishing Review: %s\n", line.toUtf8().constData());
}

// Copies the readiness member into the cards and does not compute it, so call this after readiness
// has changed.
void HistoryPublishingReviewDialog::updateReadinessCards() {
    // The constructor cleaned the path, so it has no trailing slash: "/work/demo" gives "demo". A
    // root such as "/" has no last part, and the full path is shown instead.
    const QString name = QFileInfo(repository).fileName();
    repositoryValue->setText(name.isEmpty() ? repository : name);
    repositoryValue->setToolTip(repository);
    branchValue->setText(readiness.branch.isEmpty() ? tr("Unavailable") : readiness.branch);
    if (readiness.ready) {
        preflightValue->setText(tr("Ready"));
        preflightValue->setStyleSheet(QStringLiteral("color: #7EE787;"));
        preflightValue->setToolTip(readiness.notes.join(QLatin1Char('\n')));
    } else {
        // The card has room for the number alone, for example "Blocked (3)"; the reasons go into
        // the tooltip and the red line under the cards.
        preflightValue->setText(tr("Blocked (%1)").arg(readiness.blockers.size()));
        preflightValue->setStyleSheet(QStringLiteral("color: #FF9A96;"));
        preflightValue->setToolTip(readiness.blockers.join(QLatin1Char('\n')));
    }
    // The text is cleared when ready so that no old reason is left behind, and the label is shown
    // only if there is something to read, or it would leave an empty row.
    preflightReasons->setText(readiness.ready ? QString() : readiness.blockers.join(QLatin1Char('\n')));
    preflightReasons->setVisible(!readiness.ready && !readiness.blockers.isEmpty());
    stopRestoreButton->setVisible(readiness.interruptedRewrite);
    refreshPlanSummary();
}

// The order counts: the commit and its findings are brought up to date first, and
// updateActionState then judges the buttons by the new state.
void HistoryPublishingReviewDialog::commitSelectionChanged() {
    showSelectedCommit();
    refreshSecurityFindings();
    updateActionState();
}

// More than a query: during an audit it also requests the cancel and notes that the window should
// close later. The audit is tested first because it can be stopped, whereas a rewrite has to reach
// its end, so that case only informs the user and refuses. Asking again while the audit winds down
// repeats the request and gives the same answer.
bool HistoryPublishingReviewDialog::mayClose() {
    if (auditRunning) {
        // The preflight stops at its next check point; the window closes once it has.
        closeAfterAudit = true;
        cancelPrivacyAudit();
        statusLabel->setText(tr("Cancelling the security preflight before closing..."));
        return false;
    }
    // Three signs are tested, and any one of them is enough: busy also covers operations that only
    // called setBusy, and a rewrite thread that still exists blocks closing even if the flags are
    // already down.
    if (busy || rewriteThread || rewriteRunning) {
        prompts().information(this, tr("Rewrite in progress"),
                              tr("The history rewrite is still running. This window will remain open until Git "
                                 "finishes or the operation is safely aborted."));
        return false;
    }
    return true;
}

// An ignored event keeps the window open. Passing it on lets the dialog close and, because of
// WA_DeleteOnClose, be deleted, so nothing here may use a member after that call.
void HistoryPublishingReviewDialog::closeEvent(QCloseEvent* event) {
    if (mayClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// QDialog::closeEvent calls reject() while the dialog is visible, so the close button reaches
// mayClose twice: once in closeEvent and once here. Its answer therefore has to stay the same when
// nothing has changed in between, and it must not ask the user a question on the way to "yes".
void HistoryPublishingReviewDialog::reject() {
    // Escape obeys the same rules as the window's close button.
    if (mayClose())
        QDialog::reject();
}

} // namespace brantel::publish
