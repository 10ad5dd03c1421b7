// The file tree's menus: the item menu with every per-file command, the header menu that
// switches the tree's view, and the background menu with the new-file entries.
#include "Corvane.h"

#include <QAction>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdio>
#include <memory>

#include "AiFileActions.h"
#include "ChildProcess.h"
#include "ArtifactRules.h"
#include "BackgroundCall.h"
#include "CorvaneForm.h"
#include "FileBlame.h"
#include "FileTreeCommands.h"
#include "FileWindows.h"
#include "GitCommands.h"
#include "Log.h"
#include "NewFileDialog.h"
#include "GitLockFiles.h"
#include "Prompts.h"
#include "QuickEditWidget.h"
#include "RepoPaths.h"
#include "TextResultWindow.h"
#include "StrText.h"

using brantel::toQString;
using brantel::toStr;

using Vantorel::Log;

namespace {

// What the menu commands need to know about a row, copied out of it. The handlers capture this by
// value, since a refresh may delete the row itself while a handler still runs.
struct ItemFacts {
    QString treePath;
    QString fullPath;
    bool folder = false;
    // True only for a row of the local working tree, not for a remote one or one of a shown
    // commit.
    bool local = false;
    bool stagedForAddition = false;
};

} // namespace

static ItemFacts describeItem(Corvane& explorer, QTreeWidgetItem* item) {
    ItemFacts facts;
    QString path = item->text(0);
    // Each ancestor's name goes in front, so a row main.cpp under src under app becomes
    // app/src/main.cpp. A top-level row keeps its text, which in a flat list may already be a
    // whole path.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        path.prepend(parent->text(0) + QLatin1Char('/'));
    facts.treePath = path;
    facts.fullPath = explorer.ui->lineEditPath->text() + QLatin1Char('/') + path;
    // Either sign is enough: children identify a folder that a commit holds but the disk does not,
    // and the disk check identifies a folder whose row has no children.
    facts.folder = item->childCount() > 0 || QFileInfo(facts.fullPath).isDir();
    facts.local = !explorer.isRemoteMode && explorer.fileTreeState.workingTreeShown;
    // The state is read back from the text of column 6, so a change to that wording or to the
    // column order has to be made here as well.
    facts.stagedForAddition = item->text(6).trimmed() == QLatin1String("staged for addition");
    return facts;
}

void Corvane::onHeaderContextMenuRequested(const QPoint& position) {
    std::printf("hi\n");
    QTreeWidget* tree = ui->treeWidget;
    showHeaderContextMenu(tree->itemAt(position), tree->header()->viewport()->mapToGlobal(position));
}

void Corvane::onItemContextMenuRequested(const QPoint& position) {
    std::printf("hi custom item\n");
    QTreeWidget* tree = ui->treeWidget;
    const QPoint global = tree->viewport()->mapToGlobal(position);
    // A row under the pointer gets the item menu; empty space falls through to the background
    // menu.
    if (QTreeWidgetItem* item = tree->itemAt(position)) {
        showItemContextMenu(item, global);
        return;
    }
    // The menu is a child of the explorer and would otherwise stay until the explorer goes; exec
    // returns once it is closed, and the pointer then deletes it.
    std::unique_ptr<QMenu> menu(createBackgroundContextMenu());
    menu->exec(global);
}

// Builds the menu for one row without showing it; the caller deletes it. Most commands run from
// handlers connected here, with the row's facts and the repository path fixed at building time,
// while Checkout is left to showItemContextMenu.
QMenu* Corvane::createItemContextMenu(QTreeWidgetItem* item) {
    const ItemFacts facts = describeItem(*this, item);
    const QString repositoryPath = ui->lineEditPath->text();
    auto* menu = new QMenu(this);

    QMenu* ai = menu->addMenu(QStringLiteral("AI Tools"));
    for (const char* entry : brantel::explorer::aiToolEntries) {
        const QString text = QString::fromLatin1(entry);
        connect(ai->addAction(text), &QAction::triggered, this,
                [this, text, facts] { brantel::explorer::runAiFileAction(*this, text, facts.fullPath, facts.treePath); });
    }
    // The comparison is case-sensitive: Main.hs gets the translation menu, Main.HS does not.
    if (facts.fullPath.endsWith(QLatin1String(".hs"))) {
        QMenu* translation = menu->addMenu(QStringLiteral("AI Code Translation"));
        for (const char* entry : brantel::explorer::aiTranslationEntries) {
            const QString text = QString::fromLatin1(entry);
            connect(translation->addAction(text), &QAction::triggered, this, [this, text, facts] {
                brantel::explorer::runAiFileAction(*this, text, facts.fullPath, facts.treePath);
            });
        }
    }

    QAction* copy = menu->addAction(QStringLiteral("Copy File Path"));
    copy->setEnabled(!facts.treePath.isEmpty());
    connect(copy, &QAction::triggered, this, [facts] {
        // absoluteFilePath does not ask whether the file exists, so the path of a file present
        // only in a shown commit can be copied too.
        const QString absolute = QDir::toNativeSeparators(QFileInfo(facts.fullPath).absoluteFilePath());
        QGuiApplication::clipboard()->setText(absolute);
        Log::infof("Copied file path to clipboard: %s", absolute.toUtf8().constData());
    });

    QAction* code = menu->addAction(QStringLiteral("Open With Code"));
    code->setEnabled(!isRemoteMode);
    connect(code, &QAction::triggered, this, [facts] { brantel::views::openWithCode(facts.fullPath); });

    QAction* unstage = menu->addAction(QStringLiteral("Unstage"));
    // All three must hold: a local row, marked as a staged addition, and not a folder.
    unstage->setEnabled(facts.local && facts.stagedForAddition && !facts.folder);
    connect(unstage, &QAction::triggered, this,
            [this, facts] { unstageTreeItem(facts.treePath, facts.local, facts.folder); });

    connect(
        menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, facts, repositoryPath] {
            // Delete stays enabled for every row and explains itself here, instead of being greyed
            // out like most other commands.
            if (!facts.local) {
                brantel::prompts().information(
                    this, QStringLiteral("Delete unavailable"),
                    QStringLiteral("Delete is only available for local working tree items."));
                return;
            }
            // The index is written once the path is gone from disk: a lock would stop it half way.
            if (!brantel::settleGitLocks(this, repositoryPath, QStringLiteral("Delete")))
                return;
            // What goes that no commit holds is named, and kept in a safety snapshot first.
            QString error;
            const QString relative =
                brantel::explorer::repositoryRelativePath(repositoryPath, facts.treePath, "delete", error);
            QString kept;
            // False ends the deletion before anything on disk or in the index has changed. `kept`
            // receives the text about the snapshot that the reports below use.
            if (!askAndKeepBeforeDelete(facts.treePath, facts.folder, relative, kept))
                return;
            // Tells a failure that left the disk alone from one that came after files had gone;
            // only the second needs the longer message and the refresh below.
            bool removedFromDisk = false;
            const bool deleted = brantel::explorer::deletePathAndStageRemoval(repositoryPath, facts.treePath,
                                                                              facts.folder, error, &removedFromDisk);
            if (deleted)
                updateIndex();
            // Reported on success and failure alike, because the snapshot has been made either
            // way.
            reportKept(kept);
            if (deleted)
                return;
            if (removedFromDisk) {
                // Half way: say what was done, and where the work is.
                const QFileInfo left(facts.fullPath);
                // exists() follows a link, so a link whose target is missing counts as absent;
                // isSymLink() catches that case, and the message then rightly says that only part
                // was deleted.
                const QString done = left.exists() || left.isSymLink()
                                         ? QStringLiteral("Part of %1 was deleted from disk, and its removal is not "
                                                          "staged: %2\n\n%3")
                                         : QStringLiteral("%1 was deleted from disk, but its removal is not staged: "
                                                          "%2\n\n%3");
                // The three texts go in with a single arg call, which replaces all markers in one
                // pass. With chained calls, a path containing %2 would itself be taken for a
                // marker.
                error = done.arg(facts.treePath, error,
                                 kept.isEmpty()
                                     ? QStringLiteral("The index still holds it: git restore -- %1 brings it back.")
                                           .arg(brantel::shellSingleQuoted(relative))
                                     : kept + QLatin1Char('.'));
                // The deletion failed as a whole, but the disk has changed, so the tree is
                // refreshed before the message appears.
                updateIndex();
            }
            Log::warning(brantel::toStr(QStringLiteral("Delete failed: ") + error + QLatin1Char('\n')));
            brantel::prompts().message(this, QMessageBox::Critical, QStringLiteral("Delete failed"), error,
                                       QMessageBox::Ok);
        });

    QAction* view = menu->addAction(QStringLiteral("View"));
    view->setEnabled(!facts.folder && !isRemoteMode);
    connect(view, &QAction::triggered, this,
            [this, facts] { brantel::views::viewFileWindow(this, facts.fullPath, facts.treePath); });

    QAction* history = menu->addAction(QStringLiteral("History"));
    // Folders are allowed here, unlike for View, Quick Edit and Blame, which need a single file.
    history->setEnabled(!isRemoteMode);
    connect(history, &QAction::triggered, this, [this, facts, repositoryPath] {
        const Vantorel::Str text =
            brantel::explorer::runFileLogCommand(toStr(repositoryPath), toStr(facts.treePath));
        brantel::views::showFileHistoryWindow(this, facts.treePath, toQString(text));
    });

    QAction* quickEdit = menu->addAction(QStringLiteral("Quick Edit..."));
    quickEdit->setEnabled(!facts.folder && facts.local);
    connect(quickEdit, &QAction::triggered, this, [facts] {
        // The editor has no parent and no pointer to it is kept, so the delete-on-close attribute
        // is what frees it.
        auto* editor = new brantel::views::QuickEditWidget(nullptr);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->openFile(facts.fullPath);
        editor->show();
    });

    QAction* blame = menu->addAction(QStringLiteral("Blame"));
    blame->setEnabled(!facts.folder && !isRemoteMode);
    connect(blame, &QAction::triggered, this, [this, facts, repositoryPath] {
        // The file as the tree shows it: at the shown commit, when that is not the working tree.
        const QByteArray revision = fileTreeState.workingTreeShown ? QByteArray() : fileTreeState.shownCommit;
        // Carries the worker's result to the GUI thread. The error travels beside the text, so a
        // failed blame also ends in the window.
        struct Blamed {
            QString text, error, title;
        };
        // A long history takes a second or more: the window opens once the worker is done.
        const bool started = brantel::runInBackground<Blamed>(
            this,
            [repositoryPath, treePath = facts.treePath, revision] {
                // This part runs on the worker thread and uses only the copies it captured. It
                // must not touch the explorer, its widgets or fileTreeState, which belong to the
                // GUI thread; that is why the revision was read before the start.
                Blamed blamed;
                blamed.text = brantel::explorer::blameFile(repositoryPath, treePath, blamed.error, revision);
                blamed.title = brantel::explorer::blameTitle(
                    treePath, revision, brantel::explorer::isHeadCommit(repositoryPath, revision));
                return blamed;
            },
            [this, treePath = facts.treePath](Blamed blamed) {
                brantel::views::showFileBlameWindow(this, treePath, blamed.text, blamed.error, blamed.title);
            });
        if (!started)
            brantel::prompts().warning(this, QStringLiteral("Blame failed"),
                                       QStringLiteral("No thread could be started for the blame."));
    });

    // Carried out by showItemContextMenu once the menu has closed.
    menu->addAction(QStringLiteral("Checkout"))->setEnabled(facts.local);

    if (facts.local) {
        // A folder's rule ends in a slash, so build/out is looked up and written as build/out/,
        // while a file's path stays as it is. Without the same form in both places a marked folder
        // would not be recognised.
        QString rulePath = brantel::explorer::normalizeRelativePath(facts.treePath);
        if (facts.folder && !rulePath.isEmpty() && !rulePath.endsWith(QLatin1Char('/')))
            rulePath += QLatin1Char('/');
        const bool marked =
            !rulePath.isEmpty() && brantel::explorer::readArtifactRules(repositoryPath).contains(rulePath);
        QAction* artifact = menu->addAction(marked ? QStringLiteral("Unmark Build Artifact")
                                                   : QStringLiteral("Mark as Build Artifact"));
        // `marked` is captured together with the label it chose, so the click does what the entry
        // says even if the rules have changed while the menu was open.
        connect(artifact, &QAction::triggered, this, [this, facts, repositoryPath, rulePath, marked] {
            QString error;
            if (brantel::explorer::setArtifactRule(repositoryPath, rulePath, facts.folder, !marked, &error))
                updateIndex();
            else
                brantel::prompts().message(this, QMessageBox::Critical,
                                           QStringLiteral("Artifact rule failed"), error, QMessageBox::Ok);
        });

        connect(menu->addAction(QStringLiteral("Ignore (rm --cached)")), &QAction::triggered, this,
                [this, facts, repositoryPath] {
                    // On Windows this turns backslashes into the forward slashes that git paths
                    // use; elsewhere it changes nothing.
                    const QString path = QDir::fromNativeSeparators(facts.treePath);
                    // A staged version only the index holds goes into a safety snapshot first.
                    QString error;
                    const QString relative =
                        brantel::explorer::repositoryRelativePath(repositoryPath, path, "ignore", error);
                    QString kept;
                    // With no usable relative path there is nothing to look up for a snapshot, so
                    // the step is skipped and ignorePath decides the outcome. If keeping the
                    // staged version fails or is declined, the index is left untouched.
                    if (!relative.isEmpty() && !keepStagedOnly(QStringLiteral("Ignore"), relative, kept))
                        return;
                    if (brantel::explorer::ignorePath(repositoryPath, path, facts.folder, error)) {
                        Log::infof("Ignored path and removed from index: %s", path.toUtf8().constData());
                        updateIndex();
                        reportKept(kept);
                    } else {
                        brantel::prompts().message(this, QMessageBox::Critical,
                                                   QStringLiteral("Ignore failed"), error, QMessageBox::Ok);
                    }
                });
    }
    return menu;
}

// Opens a text in a window of its own and gives that window a callback for staging the file it
// saves.
void Corvane::showInTextEdit(QString title, QString text, QString savePath) {
    // Staging needs the path inside the work tree; the window hands over the path it saved.
    auto addToGit = [explorer = QPointer<Corvane>(this)](const QString& path) {
        // The window is not made a child of the explorer and may outlive it; the guarded pointer
        // is then null and the callback does nothing.
        if (!explorer)
            return;
        // With the work tree at /work/repo, a file saved as /work/repo/docs/a.txt is added as
        // docs/a.txt.
        const QString relative = QDir(explorer->ui->lineEditPath->text()).relativeFilePath(path);
        if (explorer->addFile(toStr(relative))) {
            qDebug() << "Added file to repo:" << path;
            explorer->updateIndex();
        } else {
            qDebug() << "Failed to add file to repo:" << path;
        }
    };
    auto* window = new brantel::views::TextResultWindow(title, text, savePath, addToGit);
    window->show();
}

// Shows the item menu and carries out Checkout, the one command without a handler of its own.
void Corvane::showItemContextMenu(QTreeWidgetItem* item, const QPoint& position) {
    if (!item)
        return;
    // Read before the menu opens: a command such as Delete refreshes the tree from within the menu
    // call, and `item` must not be used after that.
    const QString treePath = describeItem(*this, item).treePath;
    std::unique_ptr<QMenu> menu(createItemContextMenu(item));
    QAction* chosen = brantel::prompts().menu(menu.get(), position);
    // Null means the menu was closed without a choice.
    if (!chosen)
        return;
    std::printf("triggered action %s\n", chosen->text().toUtf8().constData());
    // The entry is recognised by its label, so renaming it in createItemContextMenu without
    // changing this text would leave it doing nothing. `chosen` belongs to the menu, which
    // therefore has to live until the end of this method.
    if (chosen->text() == QLatin1String("Checkout")) {
        checkoutFile(toStr(treePath));
        update();
    }
}

// The check marks are taken from the explorer's flags while building, so the menu is made anew for
// each request instead of being kept.
QMenu* Corvane::createHeaderContextMenu() {
    auto* menu = new QMenu(this);
    auto entry = [this, menu](const char* text, bool checkable, bool checked, void (Corvane::*slot)()) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setCheckable(checkable);
        action->setChecked(checked);
        // A null slot marks an entry without a handler; the test keeps a null member pointer out
        // of connect.
        if (slot)
            connect(action, &QAction::triggered, this, slot);
    };
    // Both entries come from the one flag `hierarchic`, so exactly one of them is checked when the
    // menu opens.
    entry("Flat view", true, !hierarchic, &Corvane::flatView);
    entry("Hierarchic View", true, hierarchic, &Corvane::hierarchicView);
    entry("Expand all", false, false, &Corvane::expandView);
    entry("Collapse all", false, false, &Corvane::collapseView);
    entry("Size", true, true, nullptr);
    entry("Created on", true, true, nullptr);
    entry("Modified on", true, true, nullptr);
    entry("SHA", true, showSha, &Corvane::shaView);
    entry("Author", true, false, nullptr);
    entry("Key words", true, false, nullptr);
    entry("Title", true, false, nullptr);
    return menu;
}

// The item is not used: the header menu acts on the whole view, whichever row the caller found.
void Corvane::showHeaderContextMenu(QTreeWidgetItem*, const QPoint& position) {
    std::unique_ptr<QMenu> menu(createHeaderContextMenu());
    menu->exec(position);
}

QMenu* Corvane::createBackgroundContextMenu() {
    auto* menu = new QMenu(this);
    QMenu* newFile = menu->addMenu(QStringLiteral("New File"));
    for (const char* entry :
         {"Text File (.txt)", "Markdown File (.md)", "JSON File (.json)", "Config File (.conf)"}) {
        const QString text = QString::fromLatin1(entry);
        // The label is captured as a copy of its own, so the handler does not depend on the loop's
        // variables.
        connect(newFile->addAction(text), &QAction::triggered, this, [this, text] { newFileAction(text); });
    }
    menu->addAction(QStringLiteral("Stach Workspace"));
    return menu;
}

void Corvane::newFileAction(const QString& entryText) {
    // The kind's extension in the entry's parentheses is not passed on: the dialog is the same
    // for every kind.
    (void)entryText;
    // The dialog lives on the stack and exec blocks, so handleNewFile gets the name by signal
    // while the dialog still exists. The connection ends with the dialog, and a cancelled one
    // needs no handling here.
    brantel::views::NewFileDialog dialog(nullptr);
    connect(&dialog, &brantel::views::NewFileDialog::newFileName, this, &Corvane::handleNewFile);
    brantel::prompts().exec(&dialog);
}
