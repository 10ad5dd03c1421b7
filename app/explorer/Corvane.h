#pragma once

#include <QDialog>
#include <QJsonObject>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BackgroundThreads.h"
#include "ChatJobManager.h"
#include "DicDocument.h"
#include "FileTreeState.h"
#include "GameScript.h"
#include "JobManager.h"
#include "List.h"
#include "RefNode.h"
#include "RevNode.h"
#include "SidePanel.h"
#include "CloneInfo.h"
#include "NetworkStepRun.h"
#include "SkellanRepo.h"
#include "Str.h"
#include "StrPair.h"

class GLWidget;
class QComboBox;
class QFrame;
class QDiffList;
class QListWidget;
class QListWidgetItem;
class QLineEdit;
class QMainWindow;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressDialog;
class QTextEdit;
class QTimer;
class QTreeWidgetItem;
struct git_index;
struct git_repository;

namespace Vantorel {
class FileData;
}
namespace brantel {
struct Theme;
}
namespace brantel::ai {
class CommitInspectorWidget;
}
namespace brantel::collab {
class ClientManager;
}
namespace brantel::console {
class ConsoleDialog;
}
namespace brantel::explorer {
struct CorvaneForm;
class GitAddProgressDialog;
class FileInfoReader;
struct StatusSummary;
}
namespace brantel::git {
class StatusEntries;
struct UncommittedWork;
struct CheckoutOutcome;
}
namespace brantel::explorer {
enum class ReplacingStep;
}
namespace brantel::graph {
struct Stash;
}
namespace brantel::explorer {
using brantel::graph::Stash;
enum class StashStep;
}

// Sets the local branch's upstream to remote/branch: false when the branch does not exist; a
// failure to set it is logged and still counts as found (true).
bool setBranchUpstream(git_repository* repo, const char* remote, const char* branch);

// The repository explorer: one dialog that holds one repository (named by the text of its path
// field), the libgit2 handles opened on it, the file tree of its working tree and every local
// repository operation. A GUI-thread object: its worker threads touch only the fields their
// operations name.
class Corvane : public QDialog {
    Q_OBJECT
    Q_MOC_INCLUDE(<QNetworkReply>)
    Q_MOC_INCLUDE(<QTreeWidgetItem>)
public:
    explicit Corvane(QWidget* parent = nullptr, bool registerWithServer = true);
    ~Corvane() override;

    // Embedding in a main window.
    void hideButtonBox();
    void hideToolsBars();

    void setMainWindow(QMainWindow* window);
    void setCommitInspector(brantel::ai::CommitInspectorWidget* inspector);
    // window: what a main window or runtime context hands the explorer. The shared context
    // widget is class-wide: every graph window shares its OpenGL context.
    static void setSharedContextWidget(QWidget* widget);
    static QWidget* sharedContextWidget();
    void setAutomaticRemoteAccess(bool enabled);
    void setConsole(brantel::console::ConsoleDialog* console);
    // window: the revision graph of this explorer's repository in the process-wide graph widget
    // (made when there is none yet).
    void showRevisionGUI();
    brantel::ai::CommitInspectorWidget* inspector() const;
    bool isUpdateInProgress() const;
    bool isIndexRefreshRunning() const;
    bool isStatusRefreshRunning() const;
    // While updateRepoSignal is delivered at the end of a full refresh: the status counts that
    // refresh has just read for its repository (runStatusSummary's, untracked files counted), so
    // that a listener does not read the whole work tree again; null at any other time.
    const brantel::explorer::StatusSummary* refreshedStatus() const { return announcedStatus; }
    // True while lsremote's listing of the remote runs on its worker.
    bool isRemoteListingRunning() const;
    // True while a fetch started by fetch() runs on its worker (until fetchFinished).
    bool isFetchRunning() const { return fetchRun != nullptr; }
    bool getRemoteMode() const;

    // remotes: the remote, clone folder and Skellan repository the explorer works against.
    void setTargetRemote(Vantorel::Str remote);
    void setRemoteMode(bool enabled);
    void setClonePath(Vantorel::Str path);
    void setSkellanRepo(const brantel::explorer::SkellanRepo& repo);
    bool automaticRemoteAccessEnabled() const;
    // Posts the creation of a GitLab project; the reply goes to onfinish.
    void createRemote(Vantorel::Str url, Vantorel::Str name, Vantorel::Str token);
    // Pushes the current branch to the remote (a name or a URL).
    void push(Vantorel::Str remote);
    // fetch: the remote that fetch and pull work on: the first usable text of the visible
    // remote boxes (last first), the target remote, the form's box, any box; cut before a '/'
    // after its first character. "" when there is none.
    QString chosenRemoteName();
    // fetch: the target remote's id of refs/heads/<branch> from the last status refresh's live
    // listing when the remote's HEAD points at the same commit, else "". No network.
    Vantorel::Str remoteHead(Vantorel::Str remote, Vantorel::Str branch);
    // pull: fetches remote and merges the remote-tracking branch ("origin/main") into the
    // current branch in process; the outcome reaches only the logs.
    void pull(Vantorel::Str remote, Vantorel::Str branch);
    // clone: runs the resumable SFTP clone (started or resumed from its progress file) and
    // turns it into a work tree; true when cloned (and, when a branch was chosen, checked out).
    bool cloneResume(const brantel::remote::CloneInfo& info);
    // clone: a transferred SFTP clone at localPath made a work tree: core.bare off, the index
    // rewritten, the chosen branch set as HEAD and checked out in a progress window.
    bool finishResumedClone(const std::string& localPath);
    // clone: a plain libgit2 clone on a worker with its progress window, which Abort stops; it
    // returns at once. On success the path and URL fields show the new repository, which is
    // announced (repoClonedSignal); a failure or an abort is said in one box.
    void startPlainClone(const QString& remote, const QString& destination);
    // True from the start of a plain clone until its end has been shown.
    bool isCloneRunning() const;
    // clone: before a clone into destination, an interrupted clone there that holds nothing of
    // the user's is removed on the user's Yes; false when the clone must not start.
    bool makeRoomForClone(const QString& destination);
    // import: copies the regular files of an SFTP folder into <local>/<remote folder name> on a
    // worker, with a window whose Cancel returns at once; after a complete copy that folder
    // becomes a repository and the explorer's path (finishSftpImport). Refused while an earlier
    // import's worker into that folder has not ended.
    void startSftpImport(const QString& host, const QString& user, const QString& password,
                         const QString& remotePath, const QString& localPath);
    void finishSftpImport(const QString& destination);
    // pull: the three roads of pull() and the connection reset after the pull dialog.
    void pullFromSkellan(const QString& localPath, const QString& branch);
    void pullThroughServer();
    void pullWithDialog(const QString& path, const QString& remote, const QString& branch);
    void dropCachedConnection(const QString& remote);
    // The first "url" of the repository folder's configuration, or "".
    Vantorel::Str git_config_url(Vantorel::Str path);
    // One text variable per remote URL, named after its remote.
    void git_remotes(Vantorel::Str path, Vantorel::GameScript& out);

    // The index refresh and its drawing.
    bool updateIndex();
    bool updateIndexPost();

    // commitview: a commit (full 40-digit id) or a stash in the file tree instead of the working
    // tree, with its details and diff handed to the commit inspector. A root commit updates the
    // label and the inspector and returns false with the tree left as it was. The index listing
    // shows the commit's tree as index entries.
    bool displayChangedFilesForCommit(const char* commit);
    bool displayStash(const brantel::explorer::Stash* stash);
    bool displayIndexForCommit(const char* commit);

    // views: the working-tree diff (index against the working folder) rendered colour-coded,
    // with a file list whose entries scroll the view to each file's header (`list` may be
    // null). commitDiff fills the side panel's view and list and connects the list to the
    // receiver's diffFuncPtr slot; the callback is not called. startDiffProcessing builds the
    // diff on a thread of its own behind a progress window, cancelling a run still in
    // progress, and ends each run with diffProcessingFinished on the GUI thread.
    // preview: a file held in memory as an image, model or video in the preview's engine widget.
    void showBlobPreview(const Vantorel::FileData& file, GLWidget* glWidget);

    static void displayDiffInTextEdit(QTextEdit* edit, const QString& diff, QDiffList* list,
                                      const brantel::Theme& theme, int fontSize);
    void commitDiff(QTextEdit* edit, QListWidget* list, QWidget* receiver, void (*callback)(QListWidgetItem*));
    void startDiffProcessing();

    // index: the file tree's per-item status, and the files it shows with a status word.
    unsigned int updateFileStatus(QTreeWidgetItem* item, Vantorel::Str path, Vantorel::Str id, git_repository* repo);
    // The tree's items from the status list of repo, detached and touching no widget, so that
    // the index refresh builds them on its worker; showFileTreeItems puts them into the tree.
    // beforeRows runs once the status list is read, before the rows are made. With workingData,
    // what the rows were made from is handed over instead of freed, for the caller to free later.
    // trackedPaths: the index's paths, sorted by byte, each once, without submodules; with them
    // the modes that list every file read only the changed entries from the status and show the
    // other tracked paths as current. With changedRows, the rows get no line counts yet: the ones
    // that can have some are listed there with their paths, for the counts that come later.
    // Static: the worker that calls it may outlive the explorer. state gives the status words'
    // conflict stages and, without changedRows, the line counts; a set cancel makes no rows.
    static QList<QTreeWidgetItem*> buildFileTreeItems(
        git_repository* repo, int mode, const QString& repositoryPath, const brantel::explorer::FileTreeState& state,
        const std::function<void(const brantel::git::StatusEntries&, brantel::explorer::FileInfoReader&)>& beforeRows =
            {},
        std::shared_ptr<void>* workingData = nullptr, const std::vector<std::string>* trackedPaths = nullptr,
        std::vector<std::pair<QTreeWidgetItem*, QString>>* changedRows = nullptr,
        const std::atomic<bool>* cancel = nullptr);
    void showFileTreeItems(const QList<QTreeWidgetItem*>& items, bool fitColumns = true);
    QStringList collectFilesByStatus(const QString& status);
    void collectFilesByStatusRecursive(QTreeWidgetItem* item, const QString& status, const QString& parentPath,
                                       QSet<QString>& paths);

    // cycle: handle stack, path and identity. Every operation that needs the repository calls
    // openRepo first, gives up when it fails, and calls closeRepo once before it returns; nested
    // operations share the one handle through the depth counter.
    bool openRepo();
    bool closeRepo();
    bool openThreadRepo();
    bool closeThreadRepo();
    void setLocalPath(const Vantorel::Str& path);
    Vantorel::Str repoPath() const;
    Vantorel::Str getRepoName() const;
    Vantorel::Str& getLog();
    void clear();
    // cycle: the revision graph's loading screen around a refresh.
    void startLaoading();
    void doneLoading();
    // The graph's seams into the explorer: the walk, the stash listing and the clicks.
    static void installGraphHooks();
    static QWidget* revisionGraphWidget();

    // branches: references for the side panels, branch switching, checkouts, the target branch,
    // and the explorer's state in the debug log.
    Vantorel::List<brantel::explorer::RefNode>& ls_branches();
    void createBranch();
    void checkoutFile(Vantorel::Str path);
    // Asks for a branch and switches to it as switchBranchThen does, reporting the outcome in a
    // box; the chosen name (also when the switch failed), empty when nothing was chosen.
    QString switchBranch();
    // On this thread, a branch only origin has fetched here too (for callers off the window).
    // reason, when given, receives why a refused switch was refused (the files in the way).
    bool switchBranch(QString name, QString* reason = nullptr);
    // The window's switch: a branch only origin has is fetched on a worker first (progress
    // window, Cancel, the network bounds); then(switched, cancelled, reason) on the GUI thread
    // once it is done, at once when nothing is fetched, never when the explorer went.
    void switchBranchThen(const QString& name, std::function<void(bool, bool, const QString&)> then);
    Vantorel::Str targetBranch();
    void setTargetBranch(Vantorel::Str branch);
    void guessTargetBranch(char* path);
    void printInfo();

    // safety: before a step that replaces uncommitted work (work: what it would replace; kind:
    // how), with nothing to lose it goes on at once; else it asks (default Cancel) and on Yes
    // keeps a safety snapshot first, on the open repository handle. A repository of its own in
    // the way stops the step. False: the step must not run (the user said no, or no snapshot
    // could be kept; each is said). keptText: what reportKept says once the step ran, naming the
    // snapshot and its bring-back command (empty when none was taken); path: the path of a
    // one-path step.
    bool keepWorkBefore(const QString& step, const brantel::git::UncommittedWork& work, const QString& replacedBy,
                        brantel::explorer::ReplacingStep kind, QString& keptText, const QString& path = QString());
    // For a step the user has already asked for: keeps the staged versions only the index holds
    // at or below relativePath (Unstage, Ignore) in a safety snapshot, with no question of its
    // own. With nothing to lose none is taken. False (said): the step must not run.
    bool keepStagedOnly(const QString& step, const QString& relativePath, QString& keptText);
    // The file menu's Delete question, naming what goes that no commit holds (default No then),
    // and the snapshot of it on Yes. A repository of its own at or below the path stops it,
    // said. False: the delete must not run.
    bool askAndKeepBeforeDelete(const QString& treePath, bool folder, const QString& relativePath,
                                QString& keptText);
    void reportKept(const QString& text);

    // stash: the toolbar's Unstash and the side panel's stash menu take this one road, with one
    // text for each outcome, and refresh after it. index and stashId: the stash as the road shows
    // it (a stash no longer at that place is refused); title: the road's name.
    void runStashStep(brantel::explorer::StashStep step, int index, const std::string& stashId, const QString& title);
    // Checkout and Reset make the work tree and the index match HEAD, on the open repository.
    // libgit2 writes the work tree first and the index last, so a lock on the index stops it half
    // way: readyToReplaceWork settles the locks before the question (ask: there is work to lose)
    // and again after it, as a program may have started meanwhile; false: the step must not run.
    // Once it ran (and the repository is closed), replacedWork refreshes and names the kept work
    // (keptText, from keepWorkBefore), or says the failure (code, error: libgit2's) in a box with
    // where the work is kept.
    bool readyToReplaceWork(const QString& step, bool ask, brantel::explorer::ReplacingStep kind, QString& keptText);
    // A failed step that wrote no path and removed no link did not run, and says so.
    void replacedWork(const QString& step, const brantel::git::CheckoutOutcome& outcome, const QString& keptText);
    // After a step's libgit2 checkout, with the repository open: git writes again the files it
    // wrote that name a filter driver (FilterDriverCheckout.h); a box says so when it cannot.
    void runFilterDrivers(const QString& step, const brantel::git::CheckoutOutcome& outcome);
    // The same without the refresh (the file menu's Checkout: its menu refreshes).
    void reportStepEnd(const QString& step, const brantel::git::CheckoutOutcome& outcome, const QString& keptText);
    // The links keepWorkBefore removed before its step (each held by the snapshot).
    std::size_t linksRemovedForStep = 0;

    // commit: the inspector's and the side panel's commits, the HEAD summary and the inspector's
    // staged list. The Str path lists are ';'-separated (their outside form); inside the program
    // paths travel as lists.
    void commit(Vantorel::Str stageFiles, Vantorel::Str removeFiles, Vantorel::Str name, Vantorel::Str email,
                Vantorel::Str message);
    bool commit(git_repository* repo, Vantorel::Str stageFiles, Vantorel::Str removeFiles, Vantorel::Str name,
                Vantorel::Str email, Vantorel::Str message);
    bool commit(git_repository* repo, const QStringList& stageFiles, const QStringList& removeFiles,
                const QString& name, const QString& email, const QString& message, QString* error = nullptr);
    static Vantorel::Str commitHead(git_repository* repo, RevNode* node);
    Vantorel::Str commitHead(RevNode* node);
    void syncCommitInspectorStagedAddedFiles();
    void clearCommitInspectorStagedAddedFiles();

    // amendstash: amend of HEAD with a message box for the outcome, and the tree's unstage action
    // for an item (its tree path, whether it belongs to the local working tree, whether a folder).
    bool amendCommit(const Vantorel::Str& author, const Vantorel::Str& email, const Vantorel::Str& message);
    void unstageTreeItem(const QString& treePath, bool localWorkingTree, bool folder);

    // add: staging by repository-relative path, into the explorer's repository or an open index
    // (the window, when given, gets a line per file), and the Skellan server's add.
    bool addFile(Vantorel::Str path);
    bool addFile(git_index* index, Vantorel::Str path, brantel::explorer::GitAddProgressDialog* window);
    int addFolder(git_index* index, Vantorel::Str root, Vantorel::Str folder,
                  brantel::explorer::GitAddProgressDialog* window);
    bool add_file_remote(const QString& path, QString& message);

    // skellan: requests to the bound Skellan server (each waits for its reply but the commit,
    // whose reply handler reports). pull_remote appends the outcome to message.
    bool pull_remote(const QString& serverUrl, const QString& repoPath, QString& message);
    void commit_remote(const QString& message, const QString& name, const QString& email);
    void diff_remote(const QString& commit);
    QNetworkAccessManager* skellanNetwork();
    QString skellanKey() const;

    // contextmenu: the file tree's menus. The builders return a menu owned by the caller; the
    // show functions run one modally at a point in screen coordinates.
    void showItemContextMenu(QTreeWidgetItem* item, const QPoint& position);
    void showHeaderContextMenu(QTreeWidgetItem* item, const QPoint& position);
    QMenu* createItemContextMenu(QTreeWidgetItem* item);
    QMenu* createHeaderContextMenu();
    QMenu* createBackgroundContextMenu();
    void newFileAction(const QString& entryText);
    // contextmenu: a Markdown result (of the AI file actions) in a window of its own; with a save
    // path it can be saved back and staged.
    void showInTextEdit(QString title, QString text, QString savePath);

signals:
    void updateRepoSignal(char* path);
    void repoClonedSignal(char* path);
    void signedTransaction();
    void diffProcessingFinished();
    // The refreshes run on workers and end on the GUI thread with these: the full refresh once
    // all it read is shown (not for a refused one), an index refresh once its rows and their line
    // counts are in the tree, a status refresh once its graph and reference lists are in place.
    void updateFinished();
    void indexRefreshFinished();
    void statusFinished();
    // A fetch that fetch() or the in-process pull started on its worker has ended (after Fetch's
    // box, if any, was shown; after the pull's merge).
    void fetchFinished(bool fetched);

protected:
    // Set into a window (the main window's bottom panel) the explorer is a panel, not a dialog:
    // Escape does not hide it and Return presses none of its buttons; the keys go on to the window.
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

public slots:
    bool update();
    void askToResumeClone(QWidget* parent, const QString& path);
    void handleNewFile(const QString& fileName, bool enableTracking, bool openInQuickEdit);
    void selectPath();
    QString selectAdd();
    void selectConfig();
    void clone();
    void push();
    void pull();
    void add();
    void addFromFTP();
    void review();
    void commit();
    void merge();
    void log();
    void status();
    void status(bool graphOnly);
    void stash();
    void updateStashMessage(int index, const QString& message);
    void popStash();
    void lsremote();
    void fetch();
    void checkout();
    void revert();
    void resetHard();
    void branch();
    void diff();
    void keys();
    void addRemote();
    void veritome(Vantorel::Str remote);
    void remoteSelected(const QString& text);
    void onComboBoxFilesChanged(int index);
    void onFileViewModeChanged(int index);
    void onPreviewModeChanged(int index);
    void onCheckBoxConflictStagesToggled(bool checked);
    void branchChanged(int index);
    void commitMessage(const QString& message, const QString& author, const QString& email);
    void ammendMessage(const QString& message, const QString& author, const QString& email);
    void aiAnalysis(QString sha, QJsonObject analysis);
    void aiPrivacyAnalysis();
    void aiCodeCheck();
    void chatUpdated(const QString& commitSha, bool hasNewMessages, int newCount, bool shared);
    void showBlob(QTreeWidgetItem* item, int column);
    void onHeaderContextMenuRequested(const QPoint& position);
    void onItemContextMenuRequested(const QPoint& position);
    void handleExpanded(QTreeWidgetItem* item);
    void flatView();
    void hierarchicView();
    void shaView();
    void expandView();
    void collapseView();
    void selectionChanged(const QModelIndex& current, const QModelIndex& previous);
    void onfinish(QNetworkReply* reply);
    void publishTransaction();
    // window: the graph and statistics windows (not built yet: each logs so) and the integrity
    // checker.
    void newGraphWindow();
    void devStats();
    void gitFsck();
    // amendstash: the inspector's undo request.
    void undoCommit();
    // remotes: the URL field and the remote and branch boxes that update refills.
    void remoteUrl(Vantorel::Str branch);
    void updateRemotes(Vantorel::Str path, Vantorel::Str branch);

public:
    // The fields below are shared with the operations of the explorer that other subsystems
    // build (views, remote operations, revision graph, publishing); pointers to other objects
    // are not owned unless said so.

    brantel::explorer::CorvaneForm* ui = nullptr; // owned; the widgets are the dialog's children

    // Handle stack: the one open repository and the depth of nested opens on it.
    git_repository* repository = nullptr;
    int repoDepth = 0;
    // The second handle and the index of the index refresh.
    git_repository* threadRepository = nullptr;
    git_index* indexHandle = nullptr;

    // The views' background diff, owned: the thread of the last run, its progress (percent,
    // written by the worker, read by the progress timer), the flag that stops it, the run count.
    std::unique_ptr<std::thread> diffThread;
    std::atomic<float> diffProgress{0.0f};
    std::atomic<bool> diffCancel{false};
    int diffRun = 0;

    QMainWindow* mainWindow = nullptr;
    brantel::ai::CommitInspectorWidget* commitInspector = nullptr;
    // No console exists yet when an explorer is built; the runtime context hands it in later.
    brantel::console::ConsoleDialog* consoleWindow = nullptr;
    brantel::explorer::SidePanel sidePanel; // its widget is owned through the splitter
    QTextEdit* textView = nullptr;
    // The preview pane beside the file tree, built on the first preview: a text view for diffs
    // and text, and the media widget below it. Owned through the splitter.
    QFrame* previewPane = nullptr;
    QTextEdit* previewTextEdit = nullptr;
    GLWidget* previewGLWidget = nullptr;

    bool hierarchic = true;
    bool showSha = false;
    bool updateInProgress = false;
    // The repository whose leftover git lock files were last looked for, when it opened.
    QString lockCheckedPath;
    // At the opening of a clone a kill interrupted: offers to finish its checkout.
    void offerToFinishInterruptedClone(const QString& path);
    void nameKillLeftovers(const QString& path);
    // The repository whose leftovers are named once its opening's refresh has ended.
    QString leftoversToName;
    // Why git cannot walk the history, as the last status refresh found it ("path\nreason"), and
    // the last one told in a box: each is told once.
    QString historyProblemFound;
    QString historyProblemTold;
    // The open repository's folder, deleted or moved away while it is shown: says so in a box
    // (asked by the step named, for the refresh once until the folder is back) and returns true.
    bool sayFolderGone(const QString& step);
    QString goneFolderTold;
    bool automaticRemoteAccess = true;
    bool registerWithServer = true;
    bool isRemoteMode = false;
    bool remoteUnavailable = true;
    // Set while updateRemotes refills the boxes, so that remoteSelected ignores the refill.
    bool remoteSelectionSuppressed = false;
    // The requests to a bound Skellan server; a child of the explorer, made on first use.
    QNetworkAccessManager* remoteNetwork = nullptr;

    Vantorel::Str targetRemote{"origin"};
    Vantorel::Str targetTreeBranch{""};
    Vantorel::Str currentRemoteUrl{""};
    Vantorel::Str clonePath{""};
    // The remote of the last accepted clone dialog, proposed by the next one.
    Vantorel::Str cloneUrl{""};
    struct CloneJob;
    std::shared_ptr<CloneJob> cloneJob; // the plain clone that runs, if any
    void finishPlainClone(const std::shared_ptr<CloneJob>& job);
    void announceClone(const QString& destination);
    // A clone still running stops at its next report; its worker owns all it uses.
    void abandonClone();
    brantel::explorer::SkellanRepo currentRepo;

    // Changes of the bound Skellan repository.
    Vantorel::List<Vantorel::Str> skellanNewFiles;
    Vantorel::List<Vantorel::Str> skellanModifiedFiles;
    Vantorel::List<Vantorel::Str> skellanRenamedFiles;
    Vantorel::List<Vantorel::Str> skellanDeletedFiles;
    Vantorel::List<Vantorel::Str> skellanUntrackedFiles;

    // Reference name and target, filled by the status refresh's worker.
    Vantorel::List<Vantorel::StrPair> remoteReferences;
    Vantorel::List<Vantorel::StrPair> localReferences;

    // Every box and field that shows the same remote, branch, URL or path; the form's remote box
    // first, the others registered by the main window.
    Vantorel::List<QComboBox*> comboRemotes;
    Vantorel::List<QComboBox*> comboBranches;
    Vantorel::List<QLineEdit*> lineEditUrls;
    Vantorel::List<QLineEdit*> lineEditPaths;

    brantel::explorer::FileTreeState fileTreeState;
    // The last signed transaction of the publishing service.
    Vantorel::DicDocument transactionDocument;

    JobManager jobManager;
    brantel::collab::ClientManager* clientManager = nullptr; // owned through its Qt parent, the explorer
    brantel::collab::ChatJobManager chatJobManager;

private:
    // push: the two roads of a Skellan server.
    void pushThroughServer();
    void pushToSkellan();
    // The key check and the API address of the brantel:// URL field for the staged transfers;
    // false, after the user was told, when either is missing.
    bool skellanTransferTarget(const QString& errorTitle, QString& apiAddress, QString& repoPath);

    // Shows the files of what is shown again: the working tree or the shown commit.
    void refreshShownFiles();

    // index: hands the commit inspector the pending commit after an index refresh, with the
    // diff the refresh prepared for it.
    struct IndexRun;
    void handInspectorPendingCommit(IndexRun& run);

    // A refresh asked for while one of its kind runs: it runs once more when that one ends,
    // then calls what its callers asked for.
    struct PendingRefresh {
        bool wanted = false;
        bool quiet = true;
        Vantorel::Str branch;
        std::vector<std::function<void()>> then;
    };

    // index: the running index refresh (null when none), its worker and the timer that follows
    // it. The worker is waited for, within a bound, before the next one starts and when the
    // explorer goes; past it the worker ends on its own.
    std::shared_ptr<IndexRun> indexRun;
    Vantorel::BackgroundThreads::Handle indexWorker;
    QTimer* indexPoll = nullptr;
    PendingRefresh pendingIndexRefresh;
    // Counts every removal of rows from the file tree, so that rows shown by a refresh are known
    // to be still there when their line counts arrive.
    quint64 treeRowRemovals = 0;
    bool treeRowsWatched = false;
    // Starts an index refresh that calls then once it ended; false, without calling it, when it
    // cannot start (no thread handle, no HEAD, an empty working folder).
    bool refreshIndex(std::function<void()> then);
    void followIndexRefresh();
    void endIndexRefresh();
    void stopIndexRefresh();

    // cycle: the status refresh that update, the Status button and the graph run; then is called
    // once it ended.
    void status(bool quiet, Vantorel::Str branch);
    void runStatus(bool quiet, Vantorel::Str branch, std::function<void()> then);
    struct StatusRun;
    std::shared_ptr<StatusRun> statusRun;
    QTimer* statusPoll = nullptr;
    PendingRefresh pendingStatus;
    void followStatusRefresh();
    void endStatusRefresh();
    void stopStatusRefresh();
    // The full refresh after its index refresh, and its end.
    void updateAfterIndex(std::chrono::steady_clock::time_point started);
    bool updateAgain = false; // asked for while one ran
    // The counts of the last status refresh, for its path; handed to updateRepoSignal's listeners.
    std::shared_ptr<brantel::explorer::StatusSummary> lastStatusSummary;
    Vantorel::Str lastStatusSummaryPath;
    const brantel::explorer::StatusSummary* announcedStatus = nullptr;
    void endUpdate(std::chrono::steady_clock::time_point started);
    // remotes: the fetch running on its worker (Fetch's, or the in-process pull's), and its
    // progress window with Cancel. fetchOnWorker starts one and calls then on the GUI thread
    // when it has ended, unless the explorer went; false (then never called) when none started.
    brantel::remote::NetworkStepRun* fetchRun = nullptr;
    QPointer<QProgressDialog> fetchProgress;
    // fetcher, when given, fetches on the worker in place of do_fetch of the remote (its failure
    // text, empty on success).
    using WorkerFetch = std::function<QString(git_repository*, brantel::remote::StepCallbacks*)>;
    bool fetchOnWorker(const QString& remote, std::function<void(const brantel::remote::NetworkStepRun::Outcome&)> then,
                       WorkerFetch fetcher = {});
    void fetchEnded(const brantel::remote::NetworkStepRun::Outcome& outcome, const QString& remote);
    void mergeFetched(const QString& remote, const std::string& branchName);
    // remotes: set while lsremote's listing runs on its worker; shared with that worker.
    std::shared_ptr<std::atomic<bool>> remoteListingRunning = std::make_shared<std::atomic<bool>>(false);

    // stash: a failed stash save or pop, named in a box and the log.
    void stashFailed(const QString& reason);
    void unstashFailed(const QString& title, const QString& reason);

    // veritome: builds the contract of the commit and sends it to the signing client.
    void veritome(const QString& id, const QString& message, const QString& author, const QString& email,
                  const QString& branch, const QString& remote, const QString& url);
};
