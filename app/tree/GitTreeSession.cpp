#include "GitTree.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

#include "AppData.h"
#include "Corvane.h"
#include "DicDocument.h"
#include "ExplorerBinding.h"
#include "FileData.h"
#include "Folder.h"
#include "GitTreeForm.h"
#include "Log.h"
#include "SessionFile.h"
#include "SettingsStores.h"
#include "RecentTreeRoots.h"
#include "TreeRows.h"

namespace brantel::tree {

using Vantorel::DicDocument;
using Vantorel::DicVar;
using Vantorel::FileData;
using Vantorel::GameVar;
using Vantorel::Log;
using Vantorel::Str;

namespace {

using brantel::sessionFilePath;

bool readJsonFile(const Str& path, DicDocument& document) {
    return readJsonStateFile(path, document);
}

bool readSessionFile(DicDocument& document) {
    return readJsonFile(sessionFilePath(), document);
}

void setBoolean(DicVar* node, bool value) {
    node->reset();
    node->setValueAndType(Str(value ? "true" : "false"), GameVar::TypeBool);
}

bool isTrue(const DicDocument& document, const char* name) {
    return document.getString(name, Str("")) == "true";
}

Str nowText() {
    return toStr(QDateTime::currentDateTime().toString(Qt::ISODate));
}

void rememberSelectedRepository(const Str& root, const Str& repoPath) {
    if (root.isEmpty() || repoPath.isEmpty())
        return;
    const QString cleanRoot = cleanedPath(fromStr(root));
    const QString cleanRepo = cleanedPath(fromStr(repoPath));
    if (cleanRoot.isEmpty() || cleanRepo.isEmpty())
        return;
    brantel::updateSessionFile([&](DicDocument& document) {
        document.getVar("root")->setString(toStr(cleanRoot).c_str());
        document.getVar("repoPath")->setString(toStr(cleanRepo).c_str());
        setBoolean(document.getVar("is_remote"), false);
    });
    rememberRecentRootSelection(cleanRoot, cleanRepo);
}

} // namespace

void GitTree::saveSession(Str root, Str repoPath) {
    if (!sessionEnabled)
        return;
    bool isRemote = false;
    const bool read = brantel::updateSessionFile([&](DicDocument& document) {
        if (remoteMode) {
            setBoolean(document.getVar("is_remote"), true);
            document.getVar("remote")->setString(root.c_str() ? root.c_str() : "");
        } else {
            document.getVar("root")->setString(root.c_str() ? root.c_str() : "");
            document.getVar("repoPath")->setString(repoPath.c_str() ? repoPath.c_str() : "");
            if (QTreeWidgetItem* row = findRowByPath(repoPath, treeWidget())) {
                document.getVar("remoteName")->setString(toStr(row->text(ColumnRemote)).c_str());
                document.getVar("remoteUrl")->setString(toStr(row->text(ColumnRemoteUrl)).c_str());
            }
            if (document.has("is_remote"))
                setBoolean(document.getVar("is_remote"), false);
        }
        isRemote = isTrue(document, "is_remote");
    });
    // An unreadable session file (reported) is left alone, and so are the recent paths.
    if (!read)
        return;
    const Str path = sessionFilePath();
    // Read again, change, replace: another instance may have added entries since start-up. A
    // file that exists but cannot be read is left alone.
    DicDocument& recent = brantel::recentPathsDocument;
    const bool recentExisted = !recent.getPath().isEmpty() && Vantorel::fileExists(recent.getPath());
    if (!recent.reload() && recentExisted) {
        Log::errorf("Unable to read %s; the recent paths are left as they are\n", recent.getPath().c_str());
        return;
    }
    DicVar& entries = recent.getRoot();
    DicVar* match = nullptr;
    for (DicVar& entry : entries.getChildren()) {
        if (entry.get("repo_path")->getValue() == repoPath) {
            match = &entry;
            break;
        }
    }
    if (match) {
        match->get("repo_path")->setString(repoPath.c_str() ? repoPath.c_str() : "");
        match->get("root")->setString(root.c_str() ? root.c_str() : "");
        setBoolean(match->get("is_remote"), isRemote);
        match->get("last_opened")->setString(nowText().c_str());
        DicVar* times = match->get("times_opened");
        const int count = times->getInt() + 1;
        times->reset();
        times->setValueAndType(Str::number(count), GameVar::TypeInt);
    } else {
        if (entries.getKind() != DicVar::KindArray)
            entries.setKind(DicVar::KindArray);
        DicVar entry;
        entry.get("repo_path")->setString(repoPath.c_str() ? repoPath.c_str() : "");
        entry.get("root")->setString(root.c_str() ? root.c_str() : "");
        setBoolean(entry.get("is_remote"), isRemote);
        const Str now = nowText();
        entry.get("first_opened")->setString(now.c_str());
        entry.get("last_opened")->setString(now.c_str());
        entry.get("times_opened")->setValueAndType(Str::number(1), GameVar::TypeInt);
        entries.append(entry);
    }
    brantel::recentPathsDocument.save();
    Log::infof("saved session %s\n", path.c_str());
}

void GitTree::loadSession() {
    if (!sessionEnabled)
        return;
    QCoreApplication::processEvents();
    const Str path = sessionFilePath();
    if (!Vantorel::fileExists(path))
        return;
    DicDocument document;
    {
        std::unique_ptr<FileData> data(FileData::open(path));
        if (!data) {
            Log::errorf("Unable to open %s", path.c_str());
            return;
        }
        document.parse(data.get());
    }
    if (isTrue(document, "is_remote")) {
        remoteMode = true;
        connectSkellanServer(fromStr(document.getString("remote", Str(""))));
    } else {
        const Str root = document.getString("root", Str(""));
        if (!root.isEmpty()) {
            form->lineEdit->setText(fromStr(root));
            scanRoot();
            QCoreApplication::processEvents();
            if (deepScanRunning) {
                if (explorerPointer && !explorerPointer->isUpdateInProgress()) {
                    explorerPointer->clear();
                    setExplorerRemoteMode(*explorerPointer, false);
                }
                saveSession(root, Str(""));
                recordRecentRoot(fromStr(root), QString());
            } else if (!remoteMode) {
                restoreSelection(true);
            }
        }
    }

    QCoreApplication::processEvents();
    const Str clone = document.getString("current_clone", Str(""));
    if (clone.isEmpty())
        return;
    const Str progressPath = clone + Str("/.clone_progress.json");
    DicDocument progress;
    if (!readJsonFile(progressPath, progress)) {
        Log::errorf("Unable to open %s", progressPath.c_str());
        return;
    }
    const Str state = progress.getString("clone_in_progress", Str(""));
    Log::infof("Found clone in progress %s\n", state.c_str() ? state.c_str() : "");
    if (state == "true") {
        const QString clonePath = fromStr(clone);
        QTimer::singleShot(3000, this, [this, clonePath]() {
            if (explorerPointer)
                explorerPointer->askToResumeClone(this, clonePath);
        });
    }
}

// The repository remembered for this root when its row is shown, else the first shown row with a path.
QTreeWidgetItem* GitTree::rowToRestore() const {
    QTreeWidget* tree = treeWidget();
    if (!tree)
        return nullptr;
    const QString remembered = rememberedRepository(fromStr(rootPath));
    if (!remembered.isEmpty()) {
        QTreeWidgetItem* row = findRowByPath(toStr(remembered), tree);
        if (row && !row->isHidden())
            return row;
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = firstVisibleRowWithPath(tree->topLevelItem(i)))
            return row;
    return nullptr;
}

// Makes the row current without the selection handlers running, and scrolls to it only when it
// is visible (every ancestor expanded), so restoring never unfolds the tree.
void GitTree::selectRowQuietly(QTreeWidgetItem* row) {
    QTreeWidget* tree = treeWidget();
    suppress = true;
    tree->setCurrentItem(row);
    bool ancestorsExpanded = true;
    for (QTreeWidgetItem* parent = row->parent(); parent; parent = parent->parent())
        ancestorsExpanded = ancestorsExpanded && parent->isExpanded();
    if (ancestorsExpanded)
        tree->scrollToItem(row);
    suppress = false;
}

bool GitTree::restoreSelection(bool updateExplorer) {
    QTreeWidget* tree = treeWidget();
    if (remoteMode || rootPath.isEmpty() || !tree)
        return false;
    QTreeWidgetItem* chosen = rowToRestore();
    // The end of a scan can arrive while the explorer's own update processes events; clearing
    // or updating it then would cut into that update, so a busy explorer is left alone.
    Corvane* idleExplorer =
        explorerPointer && !explorerPointer->isUpdateInProgress() ? explorerPointer : nullptr;
    if (idleExplorer) {
        idleExplorer->clear();
        setExplorerRemoteMode(*idleExplorer, false);
    }
    if (!chosen) {
        saveSession(rootPath, Str(""));
        recordRecentRoot(fromStr(rootPath), QString());
        return false;
    }
    const Str path = toStr(chosen->text(ColumnPath));
    selectRowQuietly(chosen);
    saveSession(rootPath, path);
    recordRecentRoot(fromStr(rootPath), fromStr(path));
    rememberSelectedRepository(rootPath, path);
    if (idleExplorer) {
        setExplorerTargetRemote(*idleExplorer, toStr(chosen->text(ColumnRemote)));
        // A path from the tree file opens only when it is a local folder.
        if (QFileInfo(chosen->text(ColumnPath)).isDir()) {
            idleExplorer->setLocalPath(path);
            if (updateExplorer)
                idleExplorer->update();
        }
    }
    return true;
}

QString GitTree::rememberedRepository(const QString& root) const {
    const QString remembered = recentRootSelection(root);
    if (!remembered.isEmpty())
        return remembered;
    DicDocument document;
    if (!readSessionFile(document) || isTrue(document, "is_remote"))
        return QString();
    if (document.getString("root", Str("")) != toStr(root))
        return QString();
    return fromStr(document.getString("repoPath", Str("")));
}

} // namespace brantel::tree
