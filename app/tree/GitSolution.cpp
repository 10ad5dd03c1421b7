/*
 * Builds a column of six sections, each a checkable button over a tree, and fills the local,
 * remote, tag and stash trees from the explorer's repository when they open. A button click
 * reaches the section's slot, which either hides the tree or reads the data again and shows it.
 * updateRefs calls the same slots with the present state, so a refresh and a click share one path.
 * Stash rows hold positions in stashRecords, so rows and records must be refilled and emptied
 * together. Without an explorer these trees open empty.
 */
#include "GitSolution.h"

#include <QCommandLinkButton>
#include <QMenu>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

#include "Corvane.h"
#include "List.h"
#include "Log.h"
#include "RefNode.h"
#include "SidePanel.h"
#include "ProgramEntry.h"

namespace brantel::tree {

using Vantorel::Log;
using Vantorel::Str;

namespace {

// Item data slot holding the row's position in stashRecords. It is not the stash's own number,
// which is Stash::index and is what the explorer is given for a stash step.
constexpr int stashIndexRole = Qt::UserRole;

// Compares only as many characters as the prefix has: "refs/tags/v1" matches "refs/tags" on its
// first 9. A name without text matches no prefix, and the check for it must come first because
// strncmp may not be given a null pointer.
bool startsWith(const Str& name, const char* prefix) {
    return name.c_str() && std::strncmp(name.c_str(), prefix, std::strlen(prefix)) == 0;
}

} // namespace

GitSolution::GitSolution(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GitSolution"));
    setWindowTitle(QStringLiteral("GitSolution"));
    resize(560, 670);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the scroll area size the contents widget to its own width, so the sections follow the
    // panel when it is resized and the geometry set below is only a starting size.
    scrollArea->setWidgetResizable(true);
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 560, 682);
    auto* layout = new QVBoxLayout(contents);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea->setWidget(contents);
    outer->addWidget(scrollArea);

    local = addSection("commandLinkButton_local", "LOCAL", ":/SVG-flaticons/laptop-outline.svg", "treeWidget_local");
    remote = addSection("commandLinkButton_remote", "REMOTE", ":/SVG-flaticons/filled-cloud.svg", "treeWidget_remote");
    stashes = addSection("commandLinkButton_stashes", "STASHES", ":/SVG-flaticons/history-clock-button.svg",
                         "treeWidget_stashes");
    tags = addSection("commandLinkButton_tags", "TAGS", ":/SVG-symbols/tag.svg", "treeWidget_tags");
    subRepositories = addSection("commandLinkButton_sub_repositories", "SUB REPOSITORIES",
                                 ":/SVG-symbols/file-tree.svg", "treeWidget_sub_repositories");
    subModules = addSection("commandLinkButton_sub_modules", "SUB MODULES", ":/SVG-symbols/family-tree.svg",
                            "treeWidget_sub_modules");
    // addSection creates the buttons and trees as children of the panel. Adding them to this
    // layout moves them under the scroll area's contents, and the order of this list is the order
    // on screen, with each tree directly below its button.
    for (Section* section : {&local, &remote, &stashes, &tags, &subRepositories, &subModules}) {
        layout->addWidget(section->button);
        layout->addWidget(section->tree);
    }
    // Takes up the height the sections leave free, so they stay packed at the top, and keeps a gap
    // of 64 pixels below the last one.
    layout->addItem(new QSpacerItem(0, 64, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Replaces the policy given by addSection. Its vertical Minimum treats the size hint as a
    // lower limit, while Preferred also lets a long stash list be squeezed below its hint.
    stashes.tree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    connect(local.button, &QCommandLinkButton::clicked, this, &GitSolution::local_clicked);
    connect(remote.button, &QCommandLinkButton::clicked, this, &GitSolution::remote_clicked);
    connect(stashes.button, &QCommandLinkButton::clicked, this, &GitSolution::staches_clicked);
    connect(tags.button, &QCommandLinkButton::clicked, this, &GitSolution::tags_clicked);
    connect(subRepositories.button, &QCommandLinkButton::clicked, this, &GitSolution::sub_repositories_clicked);
    connect(subModules.button, &QCommandLinkButton::clicked, this, &GitSolution::sub_modules_clicked);

    // One click handler and one menu handler for the stash list, connected once.
    stashes.tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(stashes.tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { onStashClicked(item); });
    connect(stashes.tree, &QTreeWidget::customContextMenuRequested, this, &GitSolution::onStashMenu);
}

// Creates one button and its hidden tree and returns the two pointers; Qt parents own both
// widgets, so Section can be copied freely. Placing them in the layout and connecting the button
// are left to the constructor.
GitSolution::Section GitSolution::addSection(const char* name, const char* text, const char* icon,
                                             const char* treeName) {
    Section section;
    section.button = new QCommandLinkButton(QString::fromLatin1(text), this);
    section.button->setObjectName(QString::fromLatin1(name));
    // Being checkable makes clicked carry the new state: the first click sends true and opens the
    // section, the next sends false and closes it. With exclusivity off, several sections can be
    // open at once.
    section.button->setCheckable(true);
    section.button->setAutoExclusive(false);
    brantel::setIconWhenShown(section.button, QString::fromLatin1(icon));
    section.button->setIconSize(QSize(18, 18));
    section.tree = new QTreeWidget(this);
    section.tree->setObjectName(QString::fromLatin1(treeName));
    section.tree->setColumnCount(1);
    section.tree->setHeaderHidden(true);
    // The tree's size hint follows its rows, so a section grows as it is filled instead of keeping
    // a fixed height.
    section.tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    section.tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Starts closed, in step with the unchecked button. The explicit hide is also what makes
    // isHidden report the section as closed in updateRefs.
    section.tree->hide();
    return section;
}

void GitSolution::setExplorer(Corvane* owner) {
    explorer = owner;
}

// The records go with the rows, since a stash row left behind would index into an empty vector.
void GitSolution::clear() {
    for (Section* section : {&local, &remote, &stashes, &tags, &subRepositories, &subModules})
        section->tree->clear();
    stashRecords.clear();
}

// Feeds each slot the state its tree already has, so an open section is read again and a closed
// one is merely hidden once more. isHidden tells whether the tree itself was hidden; isVisible
// would also be false for an open section while the whole panel is off screen, and a refresh would
// then close it.
void GitSolution::updateRefs() {
    local_clicked(!local.tree->isHidden());
    remote_clicked(!remote.tree->isHidden());
    tags_clicked(!tags.tree->isHidden());
    std::printf("sub_repositories clicked : checked %d\n", subRepositories.tree->isHidden() ? 0 : 1);
    std::printf("sub_modules clicked : checked %d\n", subModules.tree->isHidden() ? 0 : 1);
    staches_clicked(!stashes.tree->isHidden());
}

// Replaces the tree's rows with the matching names from ls_branches. The old rows go first, so
// without an explorer the tree ends up empty instead of stale.
void GitSolution::fillReferences(QTreeWidget* tree, const char* prefix) {
    tree->clear();
    if (!explorer)
        return;
    for (const brantel::explorer::RefNode& node : explorer->ls_branches()) {
        const bool tag = startsWith(node.name, "refs/tags");
        const bool remoteRef = startsWith(node.name, "refs/remotes");
        // With a prefix, the names under it are wanted; with null, whatever is neither tag nor
        // remote. So "refs/heads/main" goes to the local tree, "refs/remotes/origin/main" to the
        // remote one and "refs/tags/v1" to the tags, and no name lands in two trees.
        const bool wanted = prefix ? startsWith(node.name, prefix) : !tag && !remoteRef;
        if (wanted)
            new QTreeWidgetItem(tree, QStringList(QString::fromUtf8(node.name.c_str())));
    }
}

// Opening always reads the references again, so reopening a section is enough to see new branches.
// Closing keeps the old rows in the hidden tree until the next opening or clear.
void GitSolution::local_clicked(bool checked) {
    std::printf("local clicked : checked %d\n", checked ? 1 : 0);
    if (!checked) {
        local.tree->hide();
        return;
    }
    fillReferences(local.tree, nullptr);
    local.tree->show();
}

void GitSolution::remote_clicked(bool checked) {
    std::printf("remote clicked : checked %d\n", checked ? 1 : 0);
    if (!checked) {
        remote.tree->hide();
        return;
    }
    remote.tree->show();
    fillReferences(remote.tree, "refs/remotes");
}

void GitSolution::tags_clicked(bool checked) {
    std::printf("tags clicked : checked %d\n", checked ? 1 : 0);
    if (!checked) {
        tags.tree->hide();
        return;
    }
    tags.tree->show();
    fillReferences(tags.tree, "refs/tags");
}

void GitSolution::sub_repositories_clicked(bool checked) {
    std::printf("sub_repositories clicked : checked %d\n", checked ? 1 : 0);
    subRepositories.tree->setVisible(checked);
}

void GitSolution::sub_modules_clicked(bool checked) {
    std::printf("sub_modules clicked : checked %d\n", checked ? 1 : 0);
    subModules.tree->setVisible(checked);
}

// Opening rebuilds both the rows and stashRecords from the repository. They are emptied before the
// explorer is checked, so a panel without one shows no stashes from an earlier repository.
void GitSolution::staches_clicked(bool checked) {
    std::printf("stashes clicked : checked %d\n", checked ? 1 : 0);
    if (!checked) {
        stashes.tree->hide();
        return;
    }
    stashes.tree->show();
    stashes.tree->clear();
    stashRecords.clear();
    if (!explorer)
        return;
    // Replacing the vector ends the life of the earlier records, so a pointer handed out by
    // onStashClicked is good only until this point.
    stashRecords = brantel::explorer::readStashList(explorer->repoPath());
    for (size_t i = 0; i < stashRecords.size(); ++i) {
        const brantel::explorer::Stash& stash = stashRecords[i];
        std::printf("Stash Index: %d\n", stash.index);
        std::printf("Message: %s\n", stash.message.c_str());
        std::printf("Stash ID: %s\n", stash.stashId.c_str());
        std::printf("Commit ID: %s\n", stash.commitId.c_str());
        std::printf("Commit Message: %s\n", stash.commitMessage.c_str());
        std::printf("Committer Name: %s\n", stash.committerName.c_str());
        std::printf("Committer Email: %s\n", stash.committerEmail.c_str());
        std::printf("-----------------------------\n");
        auto* row = new QTreeWidgetItem(stashes.tree, QStringList(QString::fromStdString(stash.message)));
        // Ties the row to its record by position: the third row stores 2 and later reads
        // stashRecords[2]. The message could not serve as a key, because two stashes may have the
        // same one.
        row->setData(0, stashIndexRole, static_cast<int>(i));
    }
}

void GitSolution::onStashClicked(QTreeWidgetItem* item) {
    if (!item)
        return;
    Log::debugf("Item clicked: %s\n", item->text(0).toUtf8().constData());
    // A negative number becomes a huge size_t in this cast, so the single comparison with size()
    // below rejects it as well as one past the end.
    const size_t record = static_cast<size_t>(item->data(0, stashIndexRole).toInt());
    if (explorer && record < stashRecords.size())
        explorer->displayStash(&stashRecords[record]);
}

// The position arrives in viewport coordinates, which is what itemAt expects and why it is mapped
// through the viewport for the menu. A click on empty space finds no item and opens nothing.
void GitSolution::onStashMenu(const QPoint& position) {
    QTreeWidgetItem* item = stashes.tree->itemAt(position);
    if (!item || !explorer)
        return;
    const size_t record = static_cast<size_t>(item->data(0, stashIndexRole).toInt());
    if (record >= stashRecords.size())
        return;
    // The row's stash by its place and its commit: a stash made or dropped elsewhere since the
    // list was read moves the places, and the step then refuses.
    const int index = stashRecords[record].index;
    // Copied, like the index and the text, before the menu opens. exec runs an event loop of its
    // own, and a refresh during it can delete the item and replace stashRecords, so neither may be
    // touched after it.
    const std::string stashId = stashRecords[record].stashId;
    const QByteArray text = item->text(0).toUtf8();
    struct Choice {
        const char* action;
        const char* log;
        brantel::explorer::StashStep step;
    };
    // Static, so the pointer kept in chosen refers to an entry that stays in place. A further
    // stash step needs only a new entry here.
    static const Choice choices[] = {{"Apply Stash", "Applying stash:", brantel::explorer::StashStep::Apply},
                                     {"Pop Stash", "Popping stash:", brantel::explorer::StashStep::Pop},
                                     {"Delete Stash", "Deleting stash:", brantel::explorer::StashStep::Drop}};
    QMenu menu(this);
    const Choice* chosen = nullptr;
    for (const Choice& choice : choices)
        connect(menu.addAction(QString::fromLatin1(choice.action)), &QAction::triggered, this,
                [&chosen, &choice] { chosen = &choice; });
    // Returns when the menu closes. The handlers run before that, so the reference to chosen they
    // captured is still alive, and chosen stays null if the menu was closed without a choice.
    menu.exec(stashes.tree->viewport()->mapToGlobal(position));
    if (!chosen)
        return;
    Log::infof("%s%s\n", chosen->log, text.constData());
    // The explorer's road for every stash step: its texts, and the refresh that reads this list again.
    explorer->runStashStep(chosen->step, index, stashId, QString::fromLatin1(chosen->action));
}

void installGitSolutionSidePanel() {
    // The factory runs once for each side panel asked for and builds a new GitSolution each time.
    // The widget has no parent at first, so its lifetime is up to whoever receives the SidePanel.
    explorer::setSidePanelFactory([] {
        auto* panel = new GitSolution();
        explorer::SidePanel side;
        side.widget = panel;
        // The three callbacks hold a plain pointer to the panel and must not be called once it has
        // been deleted.
        side.setExplorer = [panel](Corvane* owner) { panel->setExplorer(owner); };
        side.clear = [panel] { panel->clear(); };
        side.updateRefs = [panel] { panel->updateRefs(); };
        return side;
    });
}

} // namespace brantel::tree
