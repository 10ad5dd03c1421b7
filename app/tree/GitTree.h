#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

#include "SkellanRepo.h"
#include "Str.h"
#include "TreeCachePlace.h"
#include "UpdateInfo.h"
#include "XmlDocument.h"

class Corvane;
class QCloseEvent;
class QNetworkAccessManager;
class QSvgRenderer;
class QThread;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace brantel::explorer {
struct StatusSummary;
}

namespace brantel::tree {

class DeepScanWorker;
class UpdateWorker;

// The tree of repositories below one root folder. It drives one explorer: the repository the
// user picks becomes the explorer's repository. Embedded as a panel. GUI thread only, except
// autoUpdateEnabled, primaryRemote and primaryBranch, which the main window's update thread
// calls.
class GitTree : public QDialog {
    Q_OBJECT
public:
    explicit GitTree(QWidget* parent = nullptr);
    ~GitTree() override;

    // Embedding in a main window.
    void hideButtonBox();
    void hideToolsBars();

    void setExplorer(Corvane* explorer);
    Corvane* explorer() const;

    void setSessionEnabled(bool enabled);
    void setUseRemoteReferences(bool use);
    void setLiveRemoteRefs(bool live) { setUseRemoteReferences(live); }
    bool isAutoUpdateChecked() const;
    // An atomic copy of the "Auto Update" box; any thread.
    bool autoUpdateEnabled() const;

    // Switches to another root folder; false with the reason in `error` (may be null) when
    // refused.
    bool switchRoot(const QString& root, QString* error);
    // Like switchRoot, but shows a refusal in a warning box.
    void switchRootWithWarning(const QString& path);
    void openRootPath(const QString& path);
    // Selects the remembered (else the first) repository row of the root after a scan.
    bool restoreSelection(bool updateExplorer);

    void addRepository(const QString& path);
    // Repository, submodule and bare rows, depth first in display order; cleaned '/' paths,
    // each once (exact comparison: file names are case-sensitive here).
    QStringList repositoryPaths() const;
    QString rootPathText() const;
    QString cacheFilePath() const;
    Vantorel::XmlDocument& cacheDocument();
    // Copies taken under the settings mutex; any thread.
    Vantorel::Str primaryRemote() const;
    Vantorel::Str primaryBranch() const;
    void setRepoBranch(const QString& repoPath, const QString& branch);

    void setShowStarredOnly(bool on);
    bool showStarredOnly() const { return starredOnly; }
    void applyStarredFilter();
    bool disableStarredFilterIfNoneStarred(const char* reason);
    void applyDefaultColumnLayout();

    // Rows (all on the GUI thread).
    void decorateRow(QTreeWidgetItem* row);
    void setActionCell(QTreeWidgetItem* row, const Vantorel::Str& action);
    void normalizeWatchCell(QTreeWidgetItem* row);
    QString rowKey(QTreeWidgetItem* row) const;
    void rememberRowStates(QTreeWidgetItem* row);
    bool restoreRowState(QTreeWidgetItem* row);
    void collectRepositoryPaths(QTreeWidgetItem* row, QStringList& paths) const;
    void countRepositories(QTreeWidgetItem* row, int& repositories, int& starred) const;
    void sortTree();

    // The tree file.
    void writeTreeRows(QTreeWidgetItem* row, Vantorel::Str indentation);
    // Writes the cache document to the root's cache file, kept out of git's view first.
    void saveCacheDocument();
    void saveTreeFile();
    QTreeWidgetItem* addFoundRepositoryRow(const QString& path, const QString& kind);
    QTreeWidgetItem* ensureFolderRows(const QString& folder);

    // The deep scan.
    void startDeepScan();
    void cancelDeepScan();
    void finishDeepScan();
    bool isDeepScanRunning() const { return deepScanRunning; }

    // One row's status on the GUI thread. `counted`: the explorer's counts for that path, read
    // by the refresh that has just ended, which stand for a status read of its own.
    void refreshRepoRow(QTreeWidgetItem* row, const Vantorel::Str& path, const QString& preferredRemote,
                        const brantel::explorer::StatusSummary* counted = nullptr);
    bool refreshRowByPath(const QString& path, bool makeCurrent, const QString& preferredRemote,
                          const brantel::explorer::StatusSummary* counted = nullptr);
    QTreeWidgetItem* rowForPath(const QString& path, QTreeWidgetItem* row) const;
    int countRowsWithPath(QTreeWidgetItem* row) const;

    // The background status refresh.
    void collectUpdateInfos(QTreeWidgetItem* row, QList<UpdateInfo>& records) const;
    bool isUpdateRunning() const { return updateThread != nullptr; }
    // The thread of the refresh in progress, until its finish reaches the tree; null otherwise.
    QThread* currentUpdateThread() const { return updateThread; }

    // Recent tree roots: the rows counted for a root's entry.
    int countPathRows(QTreeWidgetItem* row) const;
    void recordRecentRoot(const QString& root, const QString& repoPath);

    // The Skellan server list.
    bool connectSkellanServer(const QString& server);
    const QList<brantel::explorer::SkellanRepo>& skellanRepositories() const { return serverRepositories; }
    bool isRemoteMode() const { return remoteMode; }
    // The scheduler's import list (four columns: name, folder, remote, branch, each row checked):
    // every repository row below the top-level rows whose folder holds ".git". Marks the
    // top-level rows "Root".
    void listRepositoriesForImport(QTreeWidget* target) const;

    QTreeWidget* treeWidget() const;

public slots:
    void selectPath();
    void showRecentRootsMenu();
    void showColumnVisibilityMenu();
    void slectRemote();
    void updateRepo(char* path);
    void updateRepo(int count);
    void refreshRepoStatusByPath(const QString& repoPath);
    // False when the path is blank or no row has it.
    bool refreshRepoStatusByPathForRemote(const QString& repoPath, const QString& preferredRemote);
    void repoCloned(char* path);
    void setPrimaryRemote();
    void setPrimaryBranch();
    void saveSession(Vantorel::Str root, Vantorel::Str repoPath);
    void loadSession();
    void scanTree();
    void scanRoot();
    void update();
    void scanXML(QTreeWidgetItem* parent, int& index);
    void onTreeItemExpansionChanged(QTreeWidgetItem* item);
    void onCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onTreeContextMenuRequested(QPoint position);
    void openTreeProject();
    void saveTreeProject();
    void cloneTreeProject();
    void slotDoubleClicked(QTreeWidgetItem* item, int column);
    void slotClicked(QTreeWidgetItem* item, int column);

private slots:
    void processIncrementalDeepScan();
    void onDeepScanRepoFound(qulonglong generation, QString repoPath, QString type);
    void onDeepScanProgress(qulonglong generation, int processedFolders, int repoCount, int bareRepoCount,
                            QString currentPath);
    void onDeepScanFinished(qulonglong generation);
    void onItemProcessed(const brantel::tree::UpdateInfo& info);
    void onUpdateFinished();
    void updateStatusDisplay();
    void animateUpdateIcon();
    void animateRowIcon();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Form;

    QString rememberedRepository(const QString& root) const;
    QTreeWidgetItem* rowToRestore() const;
    void selectRowQuietly(QTreeWidgetItem* row);
    void collectNewRepositoryPaths(QTreeWidgetItem* row, QStringList& paths, QSet<QString>& listed) const;
    void resizeColumnsKeepingRootName();
    void restoreDeepScanButton();
    void stopUpdateThread();
    void resetRowsForRebuild();
    bool fetchServerRepositories(const QString& serverName, const QString& apiKey);

    Form* form = nullptr;               // owned; the widgets are the dialog's children
    Corvane* explorerPointer = nullptr; // not owned
    Vantorel::XmlDocument treeDocument;
    Vantorel::Str rootPath;
    // The cache file last kept out of git's view (info/exclude), so that each save asks once.
    QString excludedCacheFile;
    // Where the cache goes (the root's ".gitree" unless git tracks it or it is no plain file),
    // and the place last said in the log.
    mutable TreeCachePlace cachePlace;
    mutable QString loggedCachePlace;

    mutable std::mutex settingsMutex; // guards the two names below
    Vantorel::Str primaryRemoteName{"origin"};
    Vantorel::Str primaryBranchName{"master"};
    std::atomic<bool> autoUpdate{false};

    bool sessionEnabled = true;
    bool useRemoteReferences = true;
    bool opening = false;
    bool remoteMode = false;
    bool suppress = false;
    bool starredOnly = false;
    bool expandedStatesRead = false;

    // Row state remembered across a rebuild, by row key, and the path index of the scan.
    QHash<QString, bool> rememberedExpanded;
    QHash<QString, QString> rememberedWatch;
    QSet<QString> starredKeys;
    QHash<QString, QTreeWidgetItem*> pathIndex;

    // Deep scan.
    QString deepScanButtonText;
    bool deepScanRunning = false;
    bool refreshingAfterDeepScan = false;
    qulonglong scanGeneration = 0;
    QThread* scanThread = nullptr;
    DeepScanWorker* scanWorker = nullptr;           // deletes itself once finished: never dereferenced here
    QList<QMetaObject::Connection> scanConnections; // worker to tree, dropped on a cancel
    int processedFolderCount = 0;
    int repositoryCount = 0;
    int bareCount = 0;
    int refreshedCount = 0;
    int refreshTotal = 0;

    // Background status refresh and its timers; the timers and renderers are the dialog's
    // children.
    QThread* updateThread = nullptr;
    UpdateWorker* updateWorker = nullptr; // deletes itself once finished: never dereferenced here
    QList<QMetaObject::Connection> updateConnections; // worker and thread to tree
    QTimer* displayTimer = nullptr;
    QTimer* iconTimer = nullptr;
    QTimer* rowIconTimer = nullptr;
    QTimer* incrementalScanTimer = nullptr;
    QSvgRenderer* refreshIconRenderer = nullptr;
    QSvgRenderer* rowIconRenderer = nullptr;
    int iconAngle = 0;
    int rowIconAngle = 0;
    QTreeWidgetItem* rowBeingRefreshed = nullptr;

    // Skellan server list.
    QString remoteServerUrl;
    QString connectedServerName; // the saved server the rows came from; a rescan reconnects it
    QList<brantel::explorer::SkellanRepo> serverRepositories;
};

} // namespace brantel::tree
