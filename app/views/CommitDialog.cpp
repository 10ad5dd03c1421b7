/*
 * Builds the commit dialog and keeps a checkable file tree, a diff view and the list beside it in
 * step. The whole diff stays in fullDiff; changes to the checks, the artifact paths or the diff
 * run through refreshDiffView, which picks the wanted blocks with selectedDiffText and hands them
 * to renderDiffView. While conflicted files remain, the same text view and list act as a conflict
 * editor and the commit button stays disabled. Generated messages arrive later, through a network
 * reply or a callback, and land in the message box. The dialog runs no commit itself: it is
 * accepted or rejected, and its getters hand out what was checked and typed.
 */
#include "CommitDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AICommitGenerator.h"
#include "CommitMessageStyle.h"
#include "AIProcessor.h"
#include "DiffTextView.h"
#include "DicVar.h"
#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"

namespace brantel::views {

namespace {

// Returns the widget or layout it was given, so naming can be nested inside the expression that
// creates the object and adds it to a layout.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Starts from a copy of the widget's own font, so family and style are kept. A weight of zero or
// less leaves the weight alone; the branch name passes 700 for bold.
QFont sized(QWidget* widget, int points, int weight = -1) {
    QFont font = widget->font();
    font.setPointSize(points);
    if (weight > 0)
        font.setWeight(QFont::Weight(weight));
    return font;
}

template <typename T> T* withFont(T* widget, int points, int weight = -1) {
    widget->setFont(sized(widget, points, weight));
    return widget;
}

// The diff goes alone: the request carries no account data, so plain http is not refused.
QString serverRefusal() {
    // An empty string means the request may go. Any other text is the reason, which callers show
    // to the user as it stands.
    return collaborationServerRefusal(CollaborationRequest::CarriesNoAccount);
}

// The configured base address without surrounding blanks or trailing slashes, so that a path
// starting with a slash can be appended: "host/api//" becomes "host/api". An unset value gives an
// empty string.
QString collaborationServer() {
    QString base = QString::fromUtf8(collaborationServerBaseUrl.c_str() ? collaborationServerBaseUrl.c_str() : "",
                                     collaborationServerBaseUrl.length())
                       .trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// Read from the credentials document at each call rather than cached, so a changed choice applies
// to the next request. Callers compare the name exactly, blanks and case included.
QString aiModel() {
    const Vantorel::Str& value = credentialsDocument.getVar("AI")->get("ai_model")->getValue();
    return QString::fromUtf8(value.c_str() ? value.c_str() : "", value.length());
}

// Our own status marks: a tick for a message received, a cross for a failure.
QPixmap statusMark(bool ok) {
    // The same 16 by 16 size as the spinner frames of updateIcon, so the label keeps its size when
    // a mark replaces the spinner.
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents; without the fill, the area around the strokes could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ok ? QColor(QStringLiteral("#2fb344")) : QColor(QStringLiteral("#d63939")), 2.5));
    if (ok) {
        // With y growing downwards, the tick falls from (3, 8.5) to its low point (6.5, 12) and
        // then rises to (13, 4).
        painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    } else {
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return pixmap;
}

} // namespace

// The dialog has no parent widget, so whoever creates it must also destroy it. Rows made without a
// parent, such as branchRow, get their owner only when addLayout puts them into an outer layout.
CommitDialog::CommitDialog(const QString& branch, const QString& repositoryName) : QDialog(nullptr) {
    setObjectName(QStringLiteral("CommitDialog"));
    resize(1126, 987);
    auto* layout = named(new QVBoxLayout(this), "verticalLayout_3");
    layout->setContentsMargins(20, 20, 20, 20);

    auto* branchRow = named(new QHBoxLayout, "horizontalLayout");
    branchRow->addWidget(withFont(named(new QLabel(QStringLiteral("Commit to branch:"), this), "label_6"), 16));
    // The text is a placeholder; the branch passed in replaces it further down.
    label_branch = withFont(named(new QLabel(QStringLiteral("origin"), this), "label_branch"), 16, 700);
    branchRow->addWidget(label_branch);
    branchRow->addStretch();
    layout->addLayout(branchRow);
    auto* line = named(new QFrame(this), "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* tabs = withFont(named(new QTabWidget(this), "tabWidget"), 18);
    tabWidget = tabs;
    auto* cherryTab = named(new QWidget(tabs), "tab_3");
    auto* cherryLayout = named(new QVBoxLayout(cherryTab), "verticalLayout_6");
    cherryLayout->setContentsMargins(0, 20, 0, 20);
    treeWidget_Cherry = named(new QTreeWidget(cherryTab), "treeWidget_Cherry");
    treeWidget_Cherry->setHeaderLabels(
        {QStringLiteral("Filename"), QStringLiteral("Lines Added"), QStringLiteral("Lines Removed")});
    treeWidget_Cherry->setAutoScrollMargin(14);
    treeWidget_Cherry->setSelectionMode(QAbstractItemView::ExtendedSelection);
    treeWidget_Cherry->header()->setMinimumSectionSize(45);
    treeWidget_Cherry->header()->setDefaultSectionSize(350);
    cherryLayout->addWidget(treeWidget_Cherry);
    auto* selectRow = named(new QHBoxLayout, "horizontalLayout_4");
    auto* selectAll = named(new QPushButton(QStringLiteral("Select All"), cherryTab), "pushButton_SelectAll");
    auto* clear = named(new QPushButton(QStringLiteral("Clear Selection"), cherryTab), "pushButton_ClearSelection");
    selectRow->addWidget(selectAll);
    selectRow->addWidget(clear);
    selectRow->addStretch();
    cherryLayout->addLayout(selectRow);
    tabs->addTab(cherryTab, QStringLiteral("Cherry Pick"));
    // Tabs are addressed by index, in the order of the addTab calls: 0 for the file tree, 1 for
    // the status, 2 for the diff. setConflictedFiles opens tab 2 by number, so a new or moved tab
    // must be matched there too.
    tabs->setTabToolTip(0, QStringLiteral("Select the files you want to include in this commit. Unselected files "
                                          "will not be staged"));

    auto* statusTab = named(new QWidget(tabs), "tab");
    auto* statusLayout = named(new QVBoxLayout(statusTab), "verticalLayout");
    statusLayout->setContentsMargins(0, 20, 0, 20);
    textEdit_status = named(new QTextEdit(statusTab), "textEdit_status");
    textEdit_status->setReadOnly(true);
    textEdit_status->setLineWrapMode(QTextEdit::NoWrap);
    textEdit_status->setUndoRedoEnabled(false);
    statusLayout->addWidget(textEdit_status);
    tabs->addTab(statusTab, QStringLiteral("Status Overview"));
    tabs->setTabToolTip(1, QStringLiteral("View an overview of all changes compared to the last commit (similar to "
                                          "git diff)."));

    auto* diffTab = named(new QWidget(tabs), "tab_2");
    auto* diffLayout = named(new QVBoxLayout(diffTab), "verticalLayout_5");
    diffLayout->setSpacing(0);
    diffLayout->setContentsMargins(0, 20, 0, 20);
    auto* splitter = named(new QSplitter(Qt::Horizontal, diffTab), "splitter");
    // Creating a widget with the splitter as its parent is enough to place it in the splitter. The
    // order of creation decides the side: this one is left, the one made later is right.
    auto* left = named(new QWidget(splitter), "layoutWidget");
    auto* leftLayout = named(new QVBoxLayout(left), "verticalLayout_2");
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* copyRow = new QHBoxLayout;
    copyRow->setContentsMargins(0, 0, 0, 4);
    copyRow->addStretch();
    auto* copy = named(new QPushButton(QStringLiteral("Copy Diff"), left), "pushButton_CopyDiff");
    copy->setToolTip(QStringLiteral("Copy selected diff (artifact content excluded)"));
    copy->setFixedHeight(24);
    copyRow->addWidget(copy);
    leftLayout->addLayout(copyRow);
    textEdit_diff = named(new QTextEdit(left), "textEdit_diff");
    textEdit_diff->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    textEdit_diff->setLineWrapMode(QTextEdit::NoWrap);
    leftLayout->addWidget(textEdit_diff);
    resolveButton = named(new QPushButton(QStringLiteral("Save and mark as resolved"), left), "pushButton");
    leftLayout->addWidget(resolveButton);
    auto* right = named(new QWidget(splitter), "layoutWidget1");
    auto* rightLayout = named(new QVBoxLayout(right), "verticalLayout_4");
    rightLayout->setContentsMargins(0, 0, 0, 0);
    label_2 = named(new QLabel(right), "label_2");
    listWidget = named(new QListWidget(right), "listWidget");
    listWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    label_5 = named(new QLabel(QStringLiteral("Resolved Files"), right), "label_5");
    listWidget_2 = named(new QListWidget(right), "listWidget_2");
    listWidget_2->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    rightLayout->addWidget(label_2);
    rightLayout->addWidget(listWidget);
    rightLayout->addWidget(label_5);
    rightLayout->addWidget(listWidget_2);
    diffLayout->addWidget(splitter);
    tabs->addTab(diffTab, QStringLiteral("Diff Details"));
    tabs->setTabToolTip(2, QStringLiteral("Inspect the detailed differences for each file. You can review, make "
                                          "simple edits, resolve conflicts, or mark files as resolved."));
    tabs->setCurrentIndex(0);
    layout->addWidget(tabs);

    auto* messageRow = named(new QHBoxLayout, "horizontalLayout_2");
    messageRow->setSpacing(10);
    messageRow->addWidget(withFont(named(new QLabel(QStringLiteral("Commit Message"), this), "label"), 16));
    labelIcon = withFont(named(new QLabel(this), "labelIcon"), 16);
    messageRow->addWidget(labelIcon);
    pushButton_GenerateCommit =
        withFont(named(new QPushButton(QStringLiteral("Generate Commit"), this), "pushButton_GenerateCommit"), 16);
    messageRow->addWidget(pushButton_GenerateCommit);
    labelErrorMessage = withFont(named(new QLabel(this), "labelErrorMessage"), 16);
    messageRow->addWidget(labelErrorMessage);
    messageRow->addStretch();
    layout->addLayout(messageRow);
    textEdit_message = withFont(named(new QTextEdit(this), "textEdit_message"), 14);
    // Pasted text loses its formatting, so the box shows just what getMessage returns.
    textEdit_message->setAcceptRichText(false);
    // The fixed vertical policy keeps the message box at its preferred height, leaving extra
    // dialog height to the tabs.
    textEdit_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(textEdit_message);
    auto* line2 = named(new QFrame(this), "line_2");
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line2);

    auto* identity = named(new QGridLayout, "gridLayout");
    auto* nameLabel = withFont(named(new QLabel(QStringLiteral("Commit Author Name"), this), "label_3"), 16);
    nameLabel->setToolTip(QStringLiteral("Enter your name to be recorded as the author of this commit."));
    lineEdit_name = withFont(named(new QLineEdit(this), "lineEdit_name"), 16);
    auto* mailLabel = withFont(named(new QLabel(QStringLiteral("Commit Author Email"), this), "label_4"), 16);
    mailLabel->setToolTip(QStringLiteral("Enter your email to be recorded with this commit."));
    lineEdit_mail = withFont(named(new QLineEdit(this), "lineEdit_mail"), 16);
    identity->addWidget(nameLabel, 0, 0);
    identity->addWidget(lineEdit_name, 0, 1);
    identity->addWidget(mailLabel, 0, 2);
    identity->addWidget(lineEdit_mail, 0, 3);
    layout->addLayout(identity);

    auto* buttons = named(new QHBoxLayout, "horizontalLayout_3");
    auto* cancel = withFont(named(new QPushButton(QStringLiteral("Cancel"), this), "pushButton_Cancel"), 16);
    auto* ok = withFont(named(new QPushButton(QStringLiteral("Commit Changes"), this), "pushButton_Ok"), 16);
    pushButton_Ok = ok;
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    // These act as proportions, not final pixels: the splitter scales them to its real width, so
    // the diff gets about twenty times the share of the lists, within their minimum sizes.
    splitter->setSizes({1000, 50});
    label_branch->setText(branch);
    // Passing both names in one arg call fills the places in a single pass, so a repository name
    // that itself contains "%2" is not filled in with the branch.
    setWindowTitle(repositoryName.isEmpty()
                       ? QStringLiteral("Commit Changes (%1)").arg(branch)
                       : QStringLiteral("Commit Changes - %1 (%2)").arg(repositoryName, branch));

    network = new QNetworkAccessManager(this);
    spinnerTimer = new QTimer(this);
    spinnerRenderer = new QSvgRenderer(QStringLiteral(":/views/refresh-white.svg"), this);
    labelErrorMessage->clear();

    QHeaderView* header = treeWidget_Cherry->header();
    // Eight tenths go to the file name and one tenth to each count. Multiplying before dividing
    // keeps the rounding small: a width of 105 gives 84, 10 and 10.
    const int width = treeWidget_Cherry->width();
    for (int section = 0; section < 3; ++section) {
        header->setSectionResizeMode(section, QHeaderView::Interactive);
        header->resizeSection(section, section == 0 ? width * 8 / 10 : width / 10);
    }
    label_2->setText(QStringLiteral("Files in Commit"));
    // The dialog starts as a plain commit dialog, with the resolved list and the resolve button
    // hidden; only setConflictedFiles switches them on.
    setMergeConflictMode(false);

    const QString buttonStyle = QStringLiteral(
        "QPushButton { background-color: rgba(26, 169, 255, 15); color: #b6c2cf; border-radius: 0px; "
        "border: 1px solid #1aa9ff; }"
        "QPushButton:hover { background-color: rgba(26, 169, 255, 66); color: white; }"
        "QPushButton:pressed { background-color: rgba(26, 169, 255, 76); color: white; }");
    for (QPushButton* button : {selectAll, clear, pushButton_GenerateCommit, ok, cancel})
        button->setStyleSheet(buttonStyle);
    ok->setFixedHeight(40);
    cancel->setFixedHeight(40);
    selectAll->setFixedHeight(25);
    clear->setFixedHeight(25);

    // One handler serves all replies of this manager, so a request posted through it needs no
    // connection of its own.
    connect(network, &QNetworkAccessManager::finished, this, &CommitDialog::onNetworkReply);
    connect(spinnerTimer, &QTimer::timeout, this, &CommitDialog::updateIcon);
    // Closing a visible QDialog rejects it, so Cancel ends with the same result as the window's
    // close button, while the commit button accepts.
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(selectAll, &QPushButton::clicked, this, &CommitDialog::selectAllFiles);
    connect(clear, &QPushButton::clicked, this, &CommitDialog::clearSelection);
    connect(treeWidget_Cherry, &QTreeWidget::itemChanged, this, &CommitDialog::onCherryItemChanged);
    connect(copy, &QPushButton::clicked, this, [this] { copyDiff(); });
    connect(pushButton_GenerateCommit, &QPushButton::clicked, this, [this] { onGenerateCommit(); });
    connect(resolveButton, &QPushButton::clicked, this, [this] { resolveShownFile(); });
}

// The widgets, timer, renderer and network manager sit below this dialog in Qt's parent tree, so
// the base class frees them.
CommitDialog::~CommitDialog() = default;

// Changes only the heading and what is visible. The conflict list, the resolver and the state of
// the commit button are left to the callers.
void CommitDialog::setMergeConflictMode(bool on) {
    label_2->setText(on ? QStringLiteral("Conflicted Files") : QStringLiteral("Files in Commit"));
    label_5->setVisible(on);
    listWidget_2->setVisible(on);
    resolveButton->setVisible(on);
}

// Rows of listWidget and entries of conflicted share one index from here on, and
// showConflictedFile and resolveShownFile rely on that. The resolver gets a path and the edited
// text and returns an empty string on success or the reason for a failure. An empty file list
// leaves the commit button enabled and the current tab unchanged.
void CommitDialog::setConflictedFiles(const QList<ConflictedFile>& files, ConflictResolver resolver) {
    setMergeConflictMode(true);
    conflicted = files;
    resolveConflict = std::move(resolver);
    listWidget->clear();
    for (const ConflictedFile& file : conflicted)
        listWidget->addItem(file.path);
    pushButton_Ok->setEnabled(conflicted.isEmpty());
    pushButton_Ok->setToolTip(conflicted.isEmpty() ? QString()
                                                   : QStringLiteral("Resolve the conflicted file under Diff Details "
                                                                    "first: edit it, then Save and mark as resolved."));
    if (!conflicted.isEmpty()) {
        tabWidget->setCurrentIndex(2);
        showConflictedFile(0);
    }
}

// Moves the editor to another conflicted file. The text of the file shown before is stored first,
// while shownConflict still names it; changing the index earlier would save that text under the
// wrong file. A row out of range is ignored.
void CommitDialog::showConflictedFile(int row) {
    if (row < 0 || row >= conflicted.size())
        return;
    // What was typed into the file shown so far stays with it.
    if (shownConflict >= 0 && shownConflict < conflicted.size() && conflicted[shownConflict].isText)
        conflicted[shownConflict].text = editedConflictText();
    shownConflict = row;
    listWidget->setCurrentRow(row);
    const ConflictedFile& file = conflicted.at(row);
    textEdit_diff->setStyleSheet(QStringLiteral("color: black; background-color: rgb(230, 230, 230)"));
    // Pasted formatting is dropped, since only characters can be written back to the file.
    textEdit_diff->setAcceptRichText(false);
    // A file without text shows a notice instead of its contents; read-only keeps that notice from
    // being edited as if it were the file.
    textEdit_diff->setReadOnly(!file.isText);
    if (file.isText)
        textEdit_diff->setPlainText(file.text);
    else
        textEdit_diff->setPlainText(QStringLiteral("%1 holds no text to edit here. Resolve it with another program; "
                                                   "Save and mark as resolved then marks it resolved as it stands.")
                                        .arg(file.path));
    textEdit_diff->setWindowTitle(file.path);
}

// The raw text separates paragraphs with a Unicode paragraph separator instead of a newline, so it
// is swapped back: two lines "a" and "b" come out as "a\nb".
QString CommitDialog::editedConflictText() const {
    // The document's own text: toPlainText would turn no-break spaces into plain ones.
    return textEdit_diff->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Hands the shown file to the resolver and moves it to the resolved list only on success. On
// failure nothing changes, so the typed text stays in the editor for another try.
void CommitDialog::resolveShownFile() {
    if (shownConflict < 0 || shownConflict >= conflicted.size() || !resolveConflict)
        return;
    // A copy, not a reference: the entry is removed from the list below, and its path is still
    // needed after that.
    const ConflictedFile file = conflicted.at(shownConflict);
    const QString text = file.isText ? editedConflictText() : QString();
    const QString failure = resolveConflict(file.path, text);
    if (!failure.isEmpty()) {
        prompts().warning(this, QStringLiteral("Save and mark as resolved"), failure);
        return;
    }
    Vantorel::Log::infof("Marked as resolved: %s\n", file.path.toUtf8().constData());
    // Both lists lose the same index, which keeps rows and entries aligned. takeItem hands over
    // ownership of the row, so it has to be deleted here.
    conflicted.removeAt(shownConflict);
    delete listWidget->takeItem(shownConflict);
    listWidget_2->addItem(file.path);
    // Marks that no file is shown. With A and B in conflict, resolving A moves B to index 0; if
    // the index still said 0, showConflictedFile would store A's text as B's.
    shownConflict = -1;
    if (!conflicted.isEmpty()) {
        showConflictedFile(0);
        return;
    }
    // Nothing left in conflict: the dialog is the commit dialog again, its diff back in view.
    pushButton_Ok->setEnabled(true);
    pushButton_Ok->setToolTip(QString());
    resolveButton->setEnabled(false);
    textEdit_diff->setReadOnly(false);
    label_2->setText(QStringLiteral("Files in Commit"));
    // This has an effect only now that the conflict list is empty, because renderDiffView leaves
    // the editor alone before that.
    refreshDiffView();
}

void CommitDialog::setArtifactPaths(const QStringList& paths) {
    artifacts.set(paths);
    refreshDiffView();
}

// Replaces the whole tree, with each file checked at first; earlier choices are not carried over.
// The guard silences onCherryItemChanged meanwhile, and the diff is drawn once at the end.
void CommitDialog::setTrackedFiles(const Vantorel::List<Vantorel::Str>& files) {
    itemChangeGuard = true;
    treeWidget_Cherry->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(files.getCount());
    for (int i = 0; i < files.getCount(); ++i) {
        const Vantorel::Str& file = files.get(i);
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::fromUtf8(file.c_str() ? file.c_str() : "", file.length()));
        // The flags are added to the item's defaults. Without the checkable flag the user could
        // not toggle the box.
        item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(0, Qt::Checked);
        items.append(item);
    }
    treeWidget_Cherry->addTopLevelItems(items);
    itemChangeGuard = false;
    refreshDiffView();
}

// Gives the checked paths in tree order, after emptying the caller's list. The text is passed on
// as shown, without the normalisation that selectedDiffText applies for matching.
void CommitDialog::getCheckedFiles(Vantorel::List<Vantorel::Str>& files) const {
    files.clear();
    for (int i = 0; i < treeWidget_Cherry->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = treeWidget_Cherry->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked || item->text(0).isEmpty())
            continue;
        // The UTF-8 buffer is a temporary that lives until the end of this statement, long enough
        // for the string to be built from it.
        files.append(Vantorel::Str(item->text(0).toUtf8().constData()));
    }
}

// Keeps the full text so that unchecking a file hides its part without losing it. An empty diff
// leaves the view as it was, because refreshDiffView returns at once.
void CommitDialog::setDiff(const QString& diff) {
    fullDiff = diff;
    refreshDiffView();
}

// Gives the diff blocks that selectDiffBlocks picks for the checked files. Without a stored diff
// the text in the view serves as the source. Paths that normalise to the same text count once in
// the set, and those that become empty are dropped.
QString CommitDialog::selectedDiffText() const {
    const QString source = fullDiff.isEmpty() ? textEdit_diff->toPlainText() : fullDiff;
    QSet<QString> selection;
    for (int i = 0; i < treeWidget_Cherry->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = treeWidget_Cherry->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked)
            continue;
        const QString path = normalizeCommitPath(item->text(0));
        if (!path.isEmpty())
            selection.insert(path);
    }
    return selectDiffBlocks(source, selection, artifacts);
}

// Does nothing without a stored diff, as selectedDiffText would then read the view and the view
// would be redrawn from itself.
void CommitDialog::refreshDiffView() {
    if (fullDiff.isEmpty())
        return;
    QString text = selectedDiffText();
    // An empty result has two meanings. If some file is checked but no block was picked for it,
    // the whole diff is shown; if nothing is checked, the view is left blank.
    if (text.isEmpty()) {
        for (int i = 0; i < treeWidget_Cherry->topLevelItemCount(); ++i) {
            if (treeWidget_Cherry->topLevelItem(i)->checkState(0) == Qt::Checked) {
                text = fullDiff;
                break;
            }
        }
    }
    renderDiffView(text);
}

void CommitDialog::renderDiffView(const QString& text) {
    // While a file waits to be resolved the view is its editor.
    if (!textEdit_diff || !listWidget || !conflicted.isEmpty())
        return;
    // Text and list are cleared together because the list rows carry positions in the text, which
    // diffClicked uses to jump; old rows would point into the new diff.
    textEdit_diff->clear();
    listWidget->clear();
    textEdit_diff->setStyleSheet(QStringLiteral("color: black; background-color: rgb(200, 200, 200)"));
    textEdit_diff->setWindowTitle(QStringLiteral("Git diff"));
    // The palette is a local copy, so the two settings below affect this rendering alone.
    DiffPalette palette = DiffPalette::light();
    palette.strictHeaders = true;
    palette.keepFinalEmptyLine = true;
    renderDiffLines(textEdit_diff, text, listWidget, palette, &diffFileLabel);
    textEdit_diff->verticalScrollBar()->setValue(0);
}

// Tries three sources in turn: the blocks of the checked files, then the full diff, then the text
// in the view. So with every file unchecked the full diff is copied, although the view is blank.
void CommitDialog::copyDiff() {
    QString text = treeWidget_Cherry->topLevelItemCount() > 0 ? selectedDiffText() : QString();
    if (text.isEmpty())
        text = fullDiff.isEmpty() ? textEdit_diff->toPlainText() : fullDiff;
    QApplication::clipboard()->setText(text);
}

// Each setCheckState call that changes a box emits itemChanged. The guard holds those back, so
// switching 200 files redraws the diff once instead of 200 times.
void CommitDialog::setAllChecked(bool checked) {
    itemChangeGuard = true;
    for (int i = 0; i < treeWidget_Cherry->topLevelItemCount(); ++i)
        treeWidget_Cherry->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    itemChangeGuard = false;
    refreshDiffView();
}

void CommitDialog::selectAllFiles() {
    setAllChecked(true);
}

void CommitDialog::clearSelection() {
    setAllChecked(false);
}

// The check box lives in column 0, so changes in other columns cannot alter the selection. The
// guard is set while code, not the user, changes the rows.
void CommitDialog::onCherryItemChanged(QTreeWidgetItem*, int column) {
    if (!itemChangeGuard && column == 0)
        refreshDiffView();
}

// What a row means depends on the mode: with conflicts left it is an index into conflicted,
// otherwise it carries a position in the diff text under UserRole.
void CommitDialog::diffClicked(QListWidgetItem* item) {
    if (item && !conflicted.isEmpty())
        showConflictedFile(listWidget->row(item));
    else if (item)
        showDiffLine(textEdit_diff, item->data(Qt::UserRole).toInt(), false);
}

void CommitDialog::setMessage(const QString& message) {
    textEdit_message->setPlainText(message);
}

QString CommitDialog::getMessage() const {
    return textEdit_message->toPlainText();
}

// setText lets Qt detect HTML, so a status with markup is shown formatted, whereas setMessage
// inserts its text literally.
void CommitDialog::setStatus(const QString& status) {
    textEdit_status->setText(status);
}

void CommitDialog::setName(const QString& name) {
    lineEdit_name->setText(name);
}

void CommitDialog::setEmail(const QString& email) {
    lineEdit_mail->setText(email);
}

QString CommitDialog::getName() const {
    return lineEdit_name->text();
}

QString CommitDialog::getEmail() const {
    return lineEdit_mail->text();
}

// Uses the same label as the spinner, so a mark lasts only if the timer is stopped before its next
// tick.
void CommitDialog::showStatusIcon(bool ok) {
    labelIcon->setPixmap(statusMark(ok));
}

// Leaves the message box untouched, so a failure never costs the user what is written there.
void CommitDialog::showFailure(const QString& text) {
    labelErrorMessage->setText(text);
    showStatusIcon(false);
}

// Posts the diff as JSON to the collaboration server and returns at once; onNetworkReply handles
// the answer. The spinner runs in between.
void CommitDialog::generateRemoteCommitMessage(const QString& diff) {
    const QString server = collaborationServer();
    const QString refusal = serverRefusal();
    if (!refusal.isEmpty()) {
        // No invented address: nothing is sent, and the dialog says why no message comes.
        labelErrorMessage->setText(refusal);
        // Only a model that needs the server gets the reason as the button's tool tip. With the
        // two Llama choices onGenerateCommit does not ask for this refusal, so the button stays
        // usable.
        if (aiModel() != QLatin1String("Local Llama") && aiModel() != QLatin1String("Llama Server"))
            pushButton_GenerateCommit->setToolTip(refusal);
        Vantorel::Log::info("No collaboration server is configured: no commit message was requested\n");
        return;
    }
    spinnerAngle = 0;
    // Draws the first frame right away; the timer would show it only after 40 ms.
    updateIcon();
    spinnerTimer->start(40);
    Vantorel::Log::infof("Requesting a commit message for a diff of %d characters\n", int(diff.size()));
    QNetworkRequest request{QUrl(server + QStringLiteral("/generate_commit_message"))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The JSON writer escapes quotes and line breaks in the diff, so the text can go in as it is.
    network->post(request, QJsonDocument(QJsonObject{{QStringLiteral("diff"), diff}}).toJson());
}

// Draws one frame of the spinner and advances the angle for the next.
void CommitDialog::updateIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QTransform transform;
    // Qt applies the step added last first: the centre (8, 8) moves to the origin, the turn
    // happens there, and the picture moves back. Without the shifts it would swing around the top
    // left corner.
    transform.translate(pixmap.width() / 2.0, pixmap.height() / 2.0);
    transform.rotate(spinnerAngle, Qt::ZAxis);
    transform.translate(-pixmap.width() / 2.0, -pixmap.height() / 2.0);
    painter.setTransform(transform);
    spinnerRenderer->render(&painter, QRectF(pixmap.rect()));
    // Painting must be finished before the pixmap is handed to the label.
    painter.end();
    labelIcon->setPixmap(pixmap);
    // Ten degrees per tick make 36 frames a turn, about 1.4 seconds at 40 ms each. After 350 the
    // angle wraps to 0.
    spinnerAngle = (spinnerAngle + 10) % 360;
}

void CommitDialog::onNetworkReply(QNetworkReply* reply) {
    // A failed or empty reply never replaces what the box holds (a merge message, the user's
    // own words): the failure goes to the status label instead.
    if (reply->error() != QNetworkReply::NoError) {
        Vantorel::Log::infof("Network Error:%s\n", reply->errorString().toUtf8().constData());
        showFailure(QStringLiteral("Network Error:") + reply->errorString());
    } else {
        // A body that is not a JSON object gives an empty object here, so it ends in the same
        // failure branch as a missing message.
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const QString message =
            ai::AICommitGenerator::cleanGeneratedMessage(answer.value(QStringLiteral("commit_message")).toString());
        // Trimming serves the test alone: a message of blanks counts as missing, while a real one
        // is inserted with its spacing intact.
        if (!message.trimmed().isEmpty()) {
            textEdit_message->setPlainText(message);
            labelErrorMessage->clear();
            showStatusIcon(true);
        } else {
            const QString error = answer.value(QStringLiteral("error")).toString();
            showFailure(QStringLiteral("Error in response:") +
                        (error.isEmpty() ? QStringLiteral("no commit message in the reply") : error));
        }
    }
    // Stopping here still protects the mark set above, since no timer tick can run until this
    // handler returns to the event loop.
    spinnerTimer->stop();
    // The reply's signal is still being handled, so its deletion waits for the event loop.
    reply->deleteLater();
}

// Chooses one of three routes by the model setting: the local processor, a Llama server, or the
// configured server for other models. The diff covers the checked files only, without the fallback
// to the full diff that the view has.
void CommitDialog::onGenerateCommit() {
    labelErrorMessage->clear();
    const QString diff = selectedDiffText();
    Vantorel::Log::infof("diff: %d characters\n", int(diff.size()));
    const QString model = aiModel();
    if (model == QLatin1String("Local Llama")) {
        // The local processor is given the message box itself, so the box is emptied first. If the
        // call reports failure, the earlier text is put back.
        const QString before = textEdit_message->toPlainText();
        textEdit_message->clear();
        QString failure;
        if (!ai::AIProcessor::generateCommitMessageAsync(diff, textEdit_message, &failure)) {
            textEdit_message->setPlainText(before);
            showFailure(failure.trimmed());
        }
        return;
    }
    // The refusal concerns the collaboration server, so a Llama server is exempt and has its own
    // address check below.
    if (model != QLatin1String("Llama Server") && !serverRefusal().isEmpty()) {
        showFailure(serverRefusal());
        return;
    }
    if (model == QLatin1String("Llama Server") && ai::readAiSetting("local_llm_address").isEmpty()) {
        // The generator sends nothing then; say why no message comes.
        showFailure(QStringLiteral("Llama server address not set!"));
        return;
    }
    auto* generator = new ai::AICommitGenerator(this);
    // The callback may run after the dialog is gone. The QPointer turns null when the dialog is
    // destroyed, and the callback then leaves without touching a widget.
    QPointer<CommitDialog> self(this);
    generator->requestRemoteCommitMessage(diff, [self](const QString& text, bool ok) {
        if (!self)
            return;
        // The text has two roles: the reason when ok is false, the generated message when it is
        // true. Only the second may replace the contents of the box.
        if (!ok) {
            self->showFailure(text);
            return;
        }
        self->textEdit_message->setPlainText(text);
        Vantorel::Log::infof("Generated Commit Message in CommitDialog: %d characters\n", int(text.size()));
    });
}

} // namespace brantel::views
