/*
 * Builds the explorer dialog's widgets and layouts in code and gives them their texts. setupUi
 * works from top to bottom: the row of remotes, branches and paths, the row of git commands, a
 * splitter with the file views beside the preview frame, and the Close button. It creates combo
 * entries and table header items empty, then calls retranslateUi, which fills them by index, so
 * the counts in the two methods have to agree. Small helpers create, name and style the repeated
 * widgets.
 */
#include "CorvaneForm.h"
#include "ProgramEntry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace brantel::explorer {

namespace {

// Looks the text up in the context "Corvane" and returns the source text itself when no installed
// translator has an entry for it.
QString translate(const char* text)
{
    return QCoreApplication::translate("Corvane", text);
}

// Sets the Qt object name and hands back the same pointer with its own type, so a widget can be
// created, named and stored in one expression. The name is what findChild and "#name" style sheet
// selectors match.
template <typename T>
T* named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Gives the buttons of both rows one look: flat until hovered, with the text below the icon. A
// null icon is allowed and leaves the icon unset, as for toolButtonConfig. The text comes later
// from retranslateUi.
QToolButton* toolButton(QWidget* parent, const char* name, const char* icon)
{
    auto* button = named(new QToolButton(parent), name);
    if (icon)
        brantel::setIconWhenShown(button, QString::fromLatin1(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    return button;
}

// Makes a container without a visible border; it serves only to group the widgets of one row.
QFrame* toolBarFrame(QWidget* parent, const char* name)
{
    auto* frame = named(new QFrame(parent), name);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

} // namespace

// Has to run once per dialog, before any member of the form is used. A second run would create
// another set of widgets, and Qt refuses a second top-level layout on a dialog that already has
// one.
void CorvaneForm::setupUi(QDialog* dialog)
{
    // A name the caller has already given the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("Corvane"));
    dialog->resize(726, 749);
    // Passing the dialog as parent makes this its top-level layout. The order of the addWidget
    // calls on it further down is the order of the rows on screen.
    verticalLayout = named(new QVBoxLayout(dialog), "verticalLayout");

    frame_git_urls = toolBarFrame(dialog, "frame_git_urls");
    horizontalLayout_4 = named(new QHBoxLayout(frame_git_urls), "horizontalLayout_4");
    comboRemotes = named(new QComboBox(frame_git_urls), "comboRemotes");
    // The empty entry reserves index 0 for retranslateUi. Without it setItemText(0, ...) would do
    // nothing and the command entry would be missing.
    comboRemotes->addItem(QString());
    horizontalLayout_4->addWidget(comboRemotes);
    comboBranches = named(new QComboBox(frame_git_urls), "comboBranches");
    // Reserves index 0 for the "branches" caption in the same way.
    comboBranches->addItem(QString());
    horizontalLayout_4->addWidget(comboBranches);
    // This box starts without entries, and retranslateUi sets no text on it.
    comboBox_trackingBranch = named(new QComboBox(frame_git_urls), "comboBox_trackingBranch");
    horizontalLayout_4->addWidget(comboBox_trackingBranch);
    toolButtonUpdate =
        toolButton(frame_git_urls, "toolButtonUpdate", ":/SVG-flaticons/synchronization-button-with-two-arrows.svg");
    horizontalLayout_4->addWidget(toolButtonUpdate);
    lineEditUrl = named(new QLineEdit(frame_git_urls), "lineEditUrl");
    horizontalLayout_4->addWidget(lineEditUrl);
    toolButtonKeys = toolButton(frame_git_urls, "toolButtonKeys", ":/SVG-flaticons/house-door-key.svg");
    horizontalLayout_4->addWidget(toolButtonKeys);
    lineEditPath = named(new QLineEdit(frame_git_urls), "lineEditPath");
    horizontalLayout_4->addWidget(lineEditPath);
    toolButtonSelectPath = toolButton(frame_git_urls, "toolButtonSelectPath", ":/SVG-symbols/folder.svg");
    horizontalLayout_4->addWidget(toolButtonSelectPath);
    toolButtonConfig = toolButton(frame_git_urls, "toolButtonConfig", nullptr);
    horizontalLayout_4->addWidget(toolButtonConfig);
    verticalLayout->addWidget(frame_git_urls);

    frame_git_tools = toolBarFrame(dialog, "frame_git_tools");
    horizontalLayout_5 = named(new QHBoxLayout(frame_git_tools), "horizontalLayout_5");
    // Created without a parent because it is nested: horizontalLayout_5 adopts it in addLayout
    // below. The widgets in it are children of the frame, since a layout is never a widget's
    // parent.
    horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    toolButtonPull = toolButton(frame_git_tools, "toolButtonPull", ":/SVG-flaticons/download-button.svg");
    horizontalLayout_2->addWidget(toolButtonPull);
    toolButtonPush = toolButton(frame_git_tools, "toolButtonPush", ":/SVG-flaticons/upload-button.svg");
    horizontalLayout_2->addWidget(toolButtonPush);
    toolButtonAdd = toolButton(frame_git_tools, "toolButtonAdd", ":/SVG-flaticons/add-button-inside-black-circle.svg");
    horizontalLayout_2->addWidget(toolButtonAdd);
    toolButtonCommit = toolButton(frame_git_tools, "toolButtonCommit", ":/SVG-flaticons/tick-inside-circle.svg");
    horizontalLayout_2->addWidget(toolButtonCommit);
    toolButtonLog = toolButton(frame_git_tools, "toolButtonLog", ":/SVG-flaticons/history-clock-button.svg");
    horizontalLayout_2->addWidget(toolButtonLog);
    toolButtonStatus = toolButton(frame_git_tools, "toolButtonStatus",
                                  ":/SVG-flaticons/help-button-speech-bubble-with-question-mark.svg");
    horizontalLayout_2->addWidget(toolButtonStatus);
    horizontalLayout_5->addLayout(horizontalLayout_2);
    // A spacer is not a QObject, so it takes no object name and has no parent; the layout owns it
    // from addItem on. This one and horizontalSpacer_2 both expand, which keeps the first group of
    // buttons at the left and centers the second group in the space that remains.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer);
    horizontalLayout = named(new QHBoxLayout(), "horizontalLayout");
    toolButtonFetch = toolButton(frame_git_tools, "toolButtonFetch", ":/SVG-flaticons/forward-arrow.svg");
    horizontalLayout->addWidget(toolButtonFetch);
    toolButtonCheckout = toolButton(frame_git_tools, "toolButtonCheckout", ":/SVG-flaticons/merge-calls-arrow.svg");
    horizontalLayout->addWidget(toolButtonCheckout);
    toolButtonRevert = toolButton(frame_git_tools, "toolButtonRevert", ":/SVG-flaticons/back-arrow.svg");
    horizontalLayout->addWidget(toolButtonRevert);
    toolButtonResetHard =
        toolButton(frame_git_tools, "toolButtonResetHard", ":/SVG-flaticons/do-not-disturb-rounded-sign.svg");
    // Undoes the flat look set by toolButton, so the frame of the hard reset button is drawn all
    // the time and sets it apart from its neighbours.
    toolButtonResetHard->setAutoRaise(false);
    horizontalLayout->addWidget(toolButtonResetHard);
    toolButtonDiff = toolButton(frame_git_tools, "toolButtonDiff", ":/SVG-flaticons/black-bubble-speech.svg");
    horizontalLayout->addWidget(toolButtonDiff);
    toolButtonBranch = toolButton(frame_git_tools, "toolButtonBranch", ":/SVG-flaticons/split-call-arrows.svg");
    horizontalLayout->addWidget(toolButtonBranch);
    horizontalLayout_5->addLayout(horizontalLayout);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer_2);
    verticalLayout->addWidget(frame_git_tools);

    splitter = named(new QSplitter(dialog), "splitter");
    splitter->setOrientation(Qt::Horizontal);
    // The left pane of the splitter: a plain widget that carries a layout, because a splitter
    // takes widgets and not layouts.
    layoutWidget = named(new QWidget(splitter), "layoutWidget");
    verticalLayout_2 = named(new QVBoxLayout(layoutWidget), "verticalLayout_2");
    // Drops the style's default margins, so the views reach the edges of the pane.
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    listWidget = named(new QListWidget(layoutWidget), "listWidget");
    verticalLayout_2->addWidget(listWidget);
    tableWidget = named(new QTableWidget(layoutWidget), "tableWidget");
    tableWidget->setColumnCount(3);
    // Header items do not exist until they are set, and horizontalHeaderItem returns null for a
    // missing one. retranslateUi dereferences all three, so they are created here; the table owns
    // them.
    for (int column = 0; column < 3; ++column)
        tableWidget->setHorizontalHeaderItem(column, new QTableWidgetItem());
    verticalLayout_2->addWidget(tableWidget);
    treeWidget = named(new QTreeWidget(layoutWidget), "treeWidget");
    // The column numbers are shared with CorvaneFileTree.cpp: 0 holds the name, 4 the id that
    // shaView shows or hides, and 6 the status word. Moving a column means changing both files and
    // the header texts in retranslateUi.
    treeWidget->setColumnCount(7);
    verticalLayout_2->addWidget(treeWidget);
    horizontalLayout_3 = named(new QHBoxLayout(), "horizontalLayout_3");
    labelCommit = named(new QLabel(layoutWidget), "labelCommit");
    horizontalLayout_3->addWidget(labelCommit);
    labelFiles = named(new QLabel(layoutWidget), "labelFiles");
    horizontalLayout_3->addWidget(labelFiles);
    labelFolders = named(new QLabel(layoutWidget), "labelFolders");
    horizontalLayout_3->addWidget(labelFolders);
    labelBytes = named(new QLabel(layoutWidget), "labelBytes");
    horizontalLayout_3->addWidget(labelBytes);
    checkBoxConflictStages = named(new QCheckBox(layoutWidget), "checkBoxConflictStages");
    horizontalLayout_3->addWidget(checkBoxConflictStages);
    comboBoxFileViewMode = named(new QComboBox(layoutWidget), "comboBoxFileViewMode");
    // One empty entry for each text in the viewModes array of retranslateUi. A new mode needs both
    // a higher count here and a new text there.
    for (int item = 0; item < 4; ++item)
        comboBoxFileViewMode->addItem(QString());
    horizontalLayout_3->addWidget(comboBoxFileViewMode);
    comboBoxPreviewMode = named(new QComboBox(layoutWidget), "comboBoxPreviewMode");
    // Two entries, filled as "Content" and "Diff".
    for (int item = 0; item < 2; ++item)
        comboBoxPreviewMode->addItem(QString());
    horizontalLayout_3->addWidget(comboBoxPreviewMode);
    verticalLayout_2->addLayout(horizontalLayout_3);
    splitter->addWidget(layoutWidget);
    // The right pane is left empty here; it gets no layout and no child widgets in this method.
    previewFrame = named(new QFrame(splitter), "previewFrame");
    previewFrame->setFrameShape(QFrame::StyledPanel);
    previewFrame->setFrameShadow(QFrame::Sunken);
    splitter->addWidget(previewFrame);
    verticalLayout->addWidget(splitter);

    buttonBox = named(new QDialogButtonBox(dialog), "buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    // The Close button has the reject role, so pressing it emits rejected, which the connection at
    // the end of this method turns into QDialog::reject.
    buttonBox->setStandardButtons(QDialogButtonBox::Close);
    verticalLayout->addWidget(buttonBox);

    // Comes after the last widget has been created, because retranslateUi uses the members without
    // null checks.
    retranslateUi(dialog);

    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

// Sets only texts and tool tips, so it can run again after a change of language without creating
// anything. It writes combo entries by index: whatever stands at index 0 of comboRemotes and
// comboBranches at that time is overwritten.
void CorvaneForm::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(translate("Vantorel::Corvane 2016"));
    // usableRemoteText in CorvaneFetch.cpp recognizes this entry by its beginning, "Add Remote",
    // and so keeps it from being taken as a remote's name. Rewording the text here needs the same
    // change there.
    comboRemotes->setItemText(0, translate("Add Remote ..."));
    comboRemotes->setToolTip(translate("Select active remote"));
    comboBranches->setItemText(0, translate("branches"));
    comboBranches->setToolTip(translate("Select current branch"));
    toolButtonUpdate->setText(translate("Update"));
    toolButtonUpdate->setToolTip(translate("Reload Repository"));
    lineEditUrl->setToolTip(translate("Remote repository path"));
    toolButtonKeys->setText(translate("..."));
    toolButtonKeys->setToolTip(translate("Select remote security key ..."));
    lineEditPath->setToolTip(translate("Local repository path"));
    toolButtonSelectPath->setText(translate("..."));
    toolButtonSelectPath->setToolTip(translate("Select repository folder ..."));
    toolButtonConfig->setText(translate("..."));
    toolButtonConfig->setToolTip(translate("Open console at repository ..."));
    toolButtonPull->setText(translate("Pull"));
    toolButtonPush->setText(translate("Push"));
    toolButtonAdd->setText(translate("Add"));
    toolButtonAdd->setToolTip(translate("Add local files to repository index ..."));
    toolButtonCommit->setText(translate("Commit"));
    toolButtonCommit->setToolTip(translate("Commit ..."));
    toolButtonLog->setText(translate("History"));
    toolButtonLog->setToolTip(translate("History ..."));
    toolButtonStatus->setText(translate("Status"));
    toolButtonStatus->setToolTip(translate("Status ..."));
    toolButtonFetch->setText(translate("Fetch"));
    toolButtonFetch->setToolTip(translate("Fetch & Update from remote"));
    toolButtonCheckout->setText(translate("Checkout"));
    toolButtonCheckout->setToolTip(translate("Merge & checkout feched head ..."));
    toolButtonRevert->setText(translate("Revert "));
    toolButtonRevert->setToolTip(translate("Revert to prior commit ..."));
    toolButtonResetHard->setText(translate("Reset"));
    toolButtonResetHard->setToolTip(translate("Rest (--hard)"));
    toolButtonDiff->setText(translate("Diff"));
    toolButtonDiff->setToolTip(translate("Diff ..."));
    toolButtonBranch->setText(translate("Branch"));
    toolButtonBranch->setToolTip(translate("Branch ..."));

    // The position in the array is the column number, and the length has to match the three header
    // items made in setupUi.
    const char* const tableHeaders[] = {"File Path", "Size", "SHA"};
    for (int column = 0; column < 3; ++column)
        tableWidget->horizontalHeaderItem(column)->setText(translate(tableHeaders[column]));
    // Seven texts for the seven columns of the tree, in column order; index 6, "Status", heads the
    // column that updateFileStatus writes.
    const char* const treeHeaders[] = {"File Path", "Size (Bytes)", "Created on", "Modified on", "SHA", "SHA", "Status"};
    QTreeWidgetItem* header = treeWidget->headerItem();
    for (int column = 0; column < 7; ++column)
        header->setText(column, translate(treeHeaders[column]));

    labelCommit->setText(translate("commit"));
    labelFiles->setText(translate("files"));
    labelFolders->setText(translate("folders"));
    labelBytes->setText(translate("bytes"));
    checkBoxConflictStages->setText(translate("Conflict Stages"));
    // The order fixes which index stands for which mode, so code that reads the current index
    // depends on it.
    const char* const viewModes[] = {"Diff Tree", "Diff List", "File Tree", "File List"};
    for (int item = 0; item < 4; ++item)
        comboBoxFileViewMode->setItemText(item, translate(viewModes[item]));
    comboBoxPreviewMode->setItemText(0, translate("Content"));
    comboBoxPreviewMode->setItemText(1, translate("Diff"));
}

} // namespace brantel::explorer
