/*
 * Builds a git panel in code and passes its button clicks on to an explorer object. The
 * constructor stacks a row of tool buttons, a splitter and the commit button; the splitter's upper
 * part, the diff text beside a file list, starts hidden and is switched by togglediff. setCorvane
 * supplies the explorer, and the slots that use it ask hasExplorer first, so a click before that
 * is logged and dropped. commit settles the identity first, then gathers the changed and deleted
 * files, and only then calls the explorer.
 */
#include "GitPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

#include "CommitIdentity.h"
#include "CommitSignature.h"
#include "Corvane.h"
#include "DiffTextView.h"
#include "GitCommands.h"
#include "Log.h"
#include "ProgramEntry.h"
#include "Prompts.h"
#include "RepoHandles.h"

namespace brantel::tree {

using Vantorel::Log;
using Vantorel::Str;

// The order of creation is the order on screen, since layouts and splitters place their items as
// they are added. Most widgets are locals that live on through their Qt parent; those the slots
// need later are kept in members.
GitPanel::GitPanel(Vantorel::GameScript* gameScript, QWidget* parent) : QWidget(parent), script(gameScript) {
    setObjectName(QStringLiteral("GitPanel"));
    setWindowTitle(QStringLiteral("GitPanel"));
    resize(543, 264);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    // The row layouts are created without a parent and are taken over by addLayout, so they need
    // no delete.
    auto* tools = new QHBoxLayout();
    tools->setObjectName(QStringLiteral("horizontalLayout_4"));
    auto* left = new QHBoxLayout();
    left->setObjectName(QStringLiteral("horizontalLayout"));
    left->setSpacing(0);
    auto* middle = new QHBoxLayout();
    middle->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto* right = new QHBoxLayout();
    right->setObjectName(QStringLiteral("horizontalLayout_3"));
    tools->addLayout(left);
    // Two equal expanding spacers share the free width, which holds the left group at the left
    // edge, the right group at the right edge and the middle group between them.
    tools->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tools->addLayout(middle);
    tools->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tools->addLayout(right);
    outer->addLayout(tools);

    const char* const arrow = ":/SVG-flaticons/keyboard-right-arrow-button.svg";
    QToolButton* remoteButton = toolButton("toolButton_remote", "origin", nullptr, arrow);
    QToolButton* branchButton = toolButton("toolButton_branch", "master", nullptr, arrow);
    for (QToolButton* button : {remoteButton, branchButton}) {
        // The reversed direction puts the arrow icon after the text instead of before it.
        button->setLayoutDirection(Qt::RightToLeft);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    branchButton->setAutoRaise(false);
    branchButton->setArrowType(Qt::NoArrow);
    left->addWidget(remoteButton);
    left->addWidget(branchButton);
    QToolButton* fetch =
        toolButton("toolButton_fetch", "Fetch", nullptr, ":/SVG-flaticons/synchronization-button-with-two-arrows.svg");
    QToolButton* pullButton = toolButton("toolButton_pull", "Pull", "Pull", ":/SVG-flaticons/download-button.svg");
    QToolButton* pushButton = toolButton("toolButton_push", "...", "Push", ":/SVG-flaticons/upload-button.svg");
    QToolButton* addButton =
        toolButton("toolButton_add", "Add", "Add local files", ":/SVG-flaticons/rounded-add-button.svg");
    for (QToolButton* button : {fetch, pullButton, pushButton, addButton})
        middle->addWidget(button);
    QToolButton* searchButton =
        toolButton("toolButton_search", "Search", nullptr, ":/SVG-flaticons/searching-magnifying-glass.svg");
    QToolButton* settingsButton =
        toolButton("toolButton_settings", "Preferences", nullptr, ":/SVG-flaticons/settings-cogwheel-button.svg");
    QToolButton* menuButton =
        toolButton("toolButton_menu", "...", nullptr, ":/SVG-flaticons/list-button-with-3-elements.svg");
    QToolButton* userButton = toolButton("toolButton_user", "sign in as a different user", nullptr,
                                         ":/SVG-flaticons/round-account-button-with-user-inside.svg");
    QToolButton* diffButton =
        toolButton("toolButton_togglediff", "...", nullptr, ":/SVG-flaticons/drop-down-round-button.svg");
    for (QToolButton* button : {searchButton, settingsButton, menuButton, userButton, diffButton})
        right->addWidget(button);
    pullButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    menuButton->setToolButtonStyle(Qt::ToolButtonIconOnly);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitterDiff = new QSplitter(Qt::Horizontal, splitter);
    splitterDiff->setObjectName(QStringLiteral("splitter_diff"));
    // The low minimum heights, here and on the two panes inside, let the user drag the diff part
    // down to a thin strip.
    splitterDiff->setMinimumSize(0, 5);
    textEditDiff = new QTextEdit(splitterDiff);
    textEditDiff->setObjectName(QStringLiteral("textEdit_diff"));
    textEditDiff->setMinimumSize(0, 5);
    listWidget = new QListWidget(splitterDiff);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setMinimumSize(0, 5);
    // A splitter takes widgets and not layouts, so the label and the message editor need this
    // container to move as one pane.
    auto* layoutWidget = new QWidget(splitter);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    auto* messageLayout = new QVBoxLayout(layoutWidget);
    messageLayout->setObjectName(QStringLiteral("verticalLayout"));
    messageLayout->setSpacing(0);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Commit Message"), layoutWidget);
    label->setObjectName(QStringLiteral("label"));
    QFont labelFont = label->font();
    labelFont.setPointSize(15);
    label->setFont(labelFont);
    label->setLineWidth(0);
    textEditMessage = new QTextEdit(layoutWidget);
    textEditMessage->setObjectName(QStringLiteral("textEdit_message"));
    textEditMessage->setMinimumHeight(40);
    // Two paragraphs, which toPlainText later gives back as two lines, "Summary" and
    // "Description". commit reads the message in that plain form, so formatting in the editor is
    // not carried over.
    textEditMessage->setHtml(QStringLiteral("<p>Summary</p><p>Description</p>"));
    messageLayout->addWidget(label);
    messageLayout->addWidget(textEditMessage);
    outer->addWidget(splitter);

    pushButtonCommit = new QPushButton(QStringLiteral("Commit"), this);
    pushButtonCommit->setObjectName(QStringLiteral("pushButton_commit"));
    brantel::setIconWhenShown(pushButtonCommit, QStringLiteral(":/SVG-flaticons/tick-inside-circle.svg"));
    pushButtonCommit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(pushButtonCommit);

    QSizePolicy diffPolicy = splitterDiff->sizePolicy();
    // A splitter reads the stretch from its children's size policies. The diff part has 2 and the
    // message container keeps 0, so extra height goes to the diff once it is shown.
    diffPolicy.setHorizontalStretch(2);
    diffPolicy.setVerticalStretch(2);
    splitterDiff->setSizePolicy(diffPolicy);
    QSizePolicy messagePolicy = textEditMessage->sizePolicy();
    messagePolicy.setHorizontalStretch(0);
    messagePolicy.setVerticalStretch(0);
    textEditMessage->setSizePolicy(messagePolicy);
    // Hidden explicitly, which togglediff depends on: its first call finds the hidden flag set and
    // shows the diff.
    splitterDiff->hide();

    // The connections come last, when all the buttons exist. The slots are connected by pointer,
    // so renaming an object does not break them.
    connect(remoteButton, &QToolButton::clicked, this, &GitPanel::remote);
    connect(branchButton, &QToolButton::clicked, this, &GitPanel::branch);
    connect(fetch, &QToolButton::clicked, this, &GitPanel::update);
    connect(pullButton, &QToolButton::clicked, this, &GitPanel::pull);
    connect(pushButton, &QToolButton::clicked, this, &GitPanel::push);
    connect(addButton, &QToolButton::clicked, this, &GitPanel::add);
    connect(searchButton, &QToolButton::clicked, this, &GitPanel::search);
    connect(settingsButton, &QToolButton::clicked, this, &GitPanel::settings);
    connect(menuButton, &QToolButton::clicked, this, &GitPanel::menu);
    connect(userButton, &QToolButton::clicked, this, &GitPanel::user);
    connect(diffButton, &QToolButton::clicked, this, &GitPanel::togglediff);
    connect(pushButtonCommit, &QPushButton::clicked, this, &GitPanel::commit);
}

// Makes a button owned by the panel; the caller still has to put it into a layout. The name, text
// and icon path must not be null, while a null tip leaves the button without a tooltip. The
// strings are read as Latin-1, so other characters would come out wrong.
QToolButton* GitPanel::toolButton(const char* name, const char* text, const char* tip, const char* icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromLatin1(text));
    if (tip)
        button->setToolTip(QString::fromLatin1(tip));
    brantel::setIconWhenShown(button, QString::fromLatin1(icon));
    return button;
}

void GitPanel::setCorvane(Corvane* owner) {
    // Passing null is allowed and takes the panel back to the state in which hasExplorer turns
    // actions down.
    explorer = owner;
}

// Without an explorer a button is ignored (logged), rather than used on nothing.
bool GitPanel::hasExplorer(const char* action) const {
    // The action name is used only for the log line, so it need not match the name of the slot:
    // settings passes "preferences".
    if (explorer)
        return true;
    Log::warningf("GitPanel: %s ignored, no explorer is set\n", action);
    return false;
}

void GitPanel::addDropPath(const QMimeData*) {}
void GitPanel::activated(const QModelIndex&) {}
void GitPanel::clicked(const QModelIndex&) {}
void GitPanel::selectAll() {}

// A file of the list: the diff view scrolls to that file's header.
void GitPanel::diffFuncPtr(QListWidgetItem* item) {
    std::printf("GitPanel::diffFuncPtr !!!!!\n");
    if (item)
        brantel::views::showDiffLine(textEditDiff, item->data(Qt::UserRole).toInt(), true);
}

void GitPanel::remote() {
    std::printf("remote\n");
}

void GitPanel::branch() {
    std::printf("branch\n");
}

void GitPanel::search() {
    std::printf("search\n");
}

void GitPanel::menu() {
    std::printf("menu\n");
}

void GitPanel::user() {
    std::printf("user\n");
}

// This name hides QWidget::update, so a plain update() on a GitPanel fills the diff and asks for
// no repaint. Write QWidget::update() where a repaint is meant.
void GitPanel::update() {
    std::printf("update\n");
    if (!hasExplorer("update"))
        return;
    explorer->commitDiff(textEditDiff, listWidget, this, nullptr);
}

void GitPanel::pull() {
    std::printf("pull\n");
    if (!hasExplorer("pull"))
        return;
    // The remote and the branch are fixed in this call. The texts on the remote and branch buttons
    // are labels only, and changing them does not change what is pulled.
    explorer->pull(Str("origin"), Str("origin/master"));
}

void GitPanel::push() {
    std::printf("push\n");
    if (!hasExplorer("push"))
        return;
    // The push names the remote alone, whereas the pull also names the tracking branch.
    explorer->push(Str("origin"));
}

void GitPanel::add() {
    std::printf("add\n");
    if (hasExplorer("add"))
        explorer->add();
}

void GitPanel::settings() {
    std::printf("preference\n");
    if (hasExplorer("preferences"))
        explorer->keys();
}

void GitPanel::togglediff() {
    std::printf("togglediff\n");
    // isHidden tells whether the part itself was hidden, while isVisible is also false when the
    // whole panel is not on screen. With isVisible, a toggle made before the panel is shown could
    // only ever show the diff, never hide it.
    splitterDiff->setVisible(splitterDiff->isHidden());
}

void GitPanel::commit() {
    std::printf("commit\n");
    if (!hasExplorer("commit"))
        return;
    // Kept in a local because argv below points into its text, which has to last until the status
    // command returns.
    const Str path = explorer->repoPath();
    // Who git would make the commit by: the repository's own identity, the program's, then the
    // user's git configuration. Without one nothing is staged and the user is told where to set one.
    std::string name, email;
    {
        brantel::git::RepositoryHandle repository(brantel::explorer::openRepository(path));
        const brantel::git::SignatureHandle who = brantel::explorer::commitSignature(repository.get());
        if (who && who->name && who->email) {
            // The name and email are copied because the signature is freed at the end of this
            // block. The signature is declared after the repository and so is released before it.
            name = who->name;
            email = who->email;
        }
    }
    // An identity needs both parts: a name with an empty email is refused just like no identity.
    // The return comes before the status run and the explorer's commit, so a refusal leaves the
    // repository untouched.
    if (name.empty() || email.empty()) {
        Log::info("Commit refused: no commit identity\n");
        brantel::prompts().warning(this, QStringLiteral("Commit"), brantel::missingCommitIdentityText());
        return;
    }
    const Str message(textEditMessage->toPlainText().toUtf8().constData());
    // The first entry takes the program name's place, as in a main function, and the 3 passed
    // below has to match the number of entries. A null path text becomes an empty string, so that
    // no entry is null.
    const char* const argv[] = {"Corvane", "--git-dir", path.c_str() ? path.c_str() : ""};
    Str changed, deleted;
    // Fills changed and deleted, which are handed to the commit as separate lists. They are
    // gathered at the click, so edits made since the diff was last filled are taken into account.
    brantel::explorer::runStatusCommand(3, argv, true, &changed, nullptr, &deleted);
    explorer->commit(changed, deleted, Str(name.c_str()), Str(email.c_str()), message);
}

} // namespace brantel::tree
