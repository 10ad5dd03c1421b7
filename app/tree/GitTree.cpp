/*
 * Runs the repository tree dialog: it builds the widgets and timers, opens a root folder, and
 * turns clicks on rows into orders for the explorer. switchRoot is the gate for a new root; it
 * refuses while work is pending, then scans and either restores the selection or leaves that to a
 * running deep scan. slotClicked sets remote, path and branch on the explorer before asking it to
 * update. The primary remote and branch names are shared between threads under settingsMutex,
 * while the widgets belong to the GUI thread. The suppress flag keeps changes made by code from
 * being saved as the user's.
 */
#include "GitTree.h"
#include "IconFont.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QSvgRenderer>
#include <QTimer>

#include <cstdio>
#include <mutex>

#include "Corvane.h"
#include "ExplorerBinding.h"
#include "GLWidget.h"
#include "GitTreeForm.h"
#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"
#include "TreeRows.h"
#include "ProgramEntry.h"

namespace brantel::tree {

using Vantorel::Log;
using Vantorel::Str;

namespace {

const char* const starredSetting = "git_tree_show_starred_only";

// Hands back the same pointer with its own type, so a widget can be created, named and stored in
// its Form field in one expression.
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Form only holds pointers and is freed in the destructor; the widgets belong to their Qt parents.
// The widgets come first, then the connections, then the timers, whose handlers may run as soon as
// the event loop does and need a complete form.
GitTree::GitTree(QWidget* parent) : QDialog(parent), form(new Form) {
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("GitTree"));
    resize(867, 526);
    setWindowTitle(QStringLiteral("Brantel"));

    Form& f = *form;
    f.verticalLayout = named(new QVBoxLayout(this), "verticalLayout");
    f.verticalLayout->setSpacing(0);
    f.verticalLayout->setContentsMargins(0, 0, 0, 0);

    f.horizontalLayout = named(new QHBoxLayout(), "horizontalLayout");
    f.horizontalLayout->setSpacing(0);
    f.lineEdit = named(new QLineEdit(this), "lineEdit");
    f.toolButton_2 = named(new QToolButton(this), "toolButton_2");
    f.toolButton_2->setText(QStringLiteral("..."));
    f.toolButton_2->setToolTip(QStringLiteral("Repository hierarchy root folder ..."));
    setIconWhenShown(f.toolButton_2, QStringLiteral(":/SVG-symbols/folder.svg"));
    f.horizontalLayout->addWidget(f.lineEdit);
    f.horizontalLayout->addWidget(f.toolButton_2);
    f.verticalLayout->addLayout(f.horizontalLayout);

    f.horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    f.autoUpdate = named(new QCheckBox(QStringLiteral("Auto Update"), this), "autoUpdate");
    f.autoUpdate->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    f.pushButton_Update = named(new QPushButton(QStringLiteral("Update"), this), "pushButton_Update");
    f.pushButton_Update->setToolTip(QStringLiteral("Fetch & update status for all repository"));
    setIconWhenShown(f.pushButton_Update, QStringLiteral(":/SVG-flaticons/synchronization-button-with-two-arrows.svg"));
    f.pushButton_Update->setCheckable(false);
    f.pushButton = named(new QPushButton(QStringLiteral("Deep Scan"), this), "pushButton");
    f.pushButton->setToolTip(QStringLiteral("Scan for repositories from hierarchy root folder"));
    setIconWhenShown(f.pushButton, QStringLiteral(":/SVG-flaticons/searching-magnifying-glass.svg"));
    f.horizontalLayout_2->addWidget(f.autoUpdate);
    f.horizontalLayout_2->addWidget(f.pushButton_Update);
    f.horizontalLayout_2->addWidget(f.pushButton);
    // Positions 1 and 2 are Update and Deep Scan, which share the spare width equally while the
    // check box at 0 keeps its size. Update is hidden further down, so Deep Scan then gets all of
    // it. The filter button added later has no stretch.
    f.horizontalLayout_2->setStretch(1, 1);
    f.horizontalLayout_2->setStretch(2, 1);
    f.verticalLayout->addLayout(f.horizontalLayout_2);

    f.tabWidget = named(new QTabWidget(this), "tabWidget");
    f.tabWidget->setTabPosition(QTabWidget::West);
    f.tabWidget->setDocumentMode(true);
    f.tab = named(new QWidget(), "tab");
    f.verticalLayout_2 = named(new QVBoxLayout(f.tab), "verticalLayout_2");
    // Only the left margin is dropped, to bring the tree up against the tab bar; the other three
    // keep the style's values. Margins of 9 on each side would become 0, 9, 9, 9.
    const QMargins margins = f.verticalLayout_2->contentsMargins();
    f.verticalLayout_2->setContentsMargins(0, margins.top(), margins.right(), margins.bottom());
    f.treeWidget = named(new QTreeWidget(f.tab), "treeWidget");
    f.treeWidget->setFrameShape(QFrame::StyledPanel);
    f.treeWidget->setLineWidth(0);
    f.verticalLayout_2->addWidget(f.treeWidget);
    f.tabWidget->addTab(f.tab, QStringLiteral("Overview  "));
    f.verticalLayout->addWidget(f.tabWidget);

    f.gridLayout = named(new QGridLayout(), "gridLayout");
    f.gridLayout->setHorizontalSpacing(0);
    f.toolButton_openTree = named(new QToolButton(this), "toolButton_openTree");
    f.toolButton_openTree->setText(QStringLiteral("Open Tree Project"));
    f.toolButton_saveTree = named(new QToolButton(this), "toolButton_saveTree");
    f.toolButton_saveTree->setText(QStringLiteral("Save Tree Project"));
    f.toolButton_cloneTree = named(new QToolButton(this), "toolButton_cloneTree");
    f.toolButton_cloneTree->setText(QStringLiteral("Clone Tree Project"));
    f.gridLayout->addWidget(f.toolButton_openTree, 0, 0);
    f.gridLayout->addWidget(f.toolButton_saveTree, 0, 1);
    f.gridLayout->addWidget(f.toolButton_cloneTree, 0, 2);
    f.verticalLayout->addLayout(f.gridLayout);

    f.buttonBox =
        named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this),
              "buttonBox");
    f.verticalLayout->addWidget(f.buttonBox);
    connect(f.buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(f.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f.tabWidget->setCurrentIndex(0);

    f.toolButton_recentRoots = named(new QToolButton(this), "toolButton_recentRoots");
    f.toolButton_recentRoots->setToolTip(QStringLiteral("Recent tree roots"));
    setIconWhenShown(f.toolButton_recentRoots, QStringLiteral(":/SVG-flaticons/menu-button.svg"));
    f.toolButton_recentRoots->setAutoRaise(true);
    // Goes in between the path field at 0 and the folder button, which moves from 1 to 2.
    f.horizontalLayout->insertWidget(1, f.toolButton_recentRoots);

    f.toolButton_columnFilter = named(new QToolButton(this), "toolButton_columnFilter");
    f.toolButton_columnFilter->setToolTip(QStringLiteral("Tree view options"));
    f.toolButton_columnFilter->setAutoRaise(true);
    // The icon font is loaded when the button is shown, not while the dialog is being built. The
    // lambda captures the button pointer itself, so it does not depend on the local reference f.
    whenShown(f.toolButton_columnFilter, [button = f.toolButton_columnFilter] {
        QFont filterFont = loadFontAwesomeFont();
        filterFont.setPointSize(13);
        button->setFont(filterFont);
    });
    // A code point from Unicode's private use area, which has a shape only in a font that defines
    // one. The button therefore relies on the font set above.
    f.toolButton_columnFilter->setText(QString(QChar(0xF0B0)));
    f.toolButton_columnFilter->setCursor(Qt::PointingHandCursor);
    f.toolButton_columnFilter->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; background: transparent; color: rgba(255, 255, 255, 78%); "
        "border-radius: 6px; "
        "padding: 6px 8px; }"
        "QToolButton:hover { background: rgba(255, 255, 255, 8%); color: rgba(255, 255, 255, 95%); }"
        "QToolButton:pressed { background: rgba(255, 255, 255, 16%); }"));
    f.horizontalLayout_2->addWidget(f.toolButton_columnFilter);

    // Raises the column count and never lowers it. The columns have to exist before the labels and
    // the default layout are applied.
    if (f.treeWidget->columnCount() < ColumnCount)
        f.treeWidget->setColumnCount(ColumnCount);
    // The position of a label is its column number, so this order must match the Column constants
    // used to read cells, such as ColumnPath. One label too many does not compile, but one too few
    // leaves a null pointer at the end without an error.
    static const char* const headers[ColumnCount] = {"Repo Name",
                                                     "Action",
                                                     "Status",
                                                     "Branches",
                                                     "Remote Url",
                                                     "Path",
                                                     "Size",
                                                     "Type",
                                                     "Branch",
                                                     "Latest Update",
                                                     "Update Count",
                                                     "Connection Count",
                                                     "Failed Connection Count",
                                                     "Retries",
                                                     "Successfully Connected",
                                                     "Connection DateTime",
                                                     "Rate Limit",
                                                     "Cache Hit Count",
                                                     "Cache Miss Count",
                                                     "Reconnection Time",
                                                     "Last Updated Human Readable",
                                                     "Remote",
                                                     "Watch"};
    QStringList labels;
    for (const char* header : headers)
        labels << QString::fromLatin1(header);
    f.treeWidget->setHeaderLabels(labels);

    connect(f.toolButton_2, &QToolButton::clicked, this, &GitTree::selectPath);
    connect(f.toolButton_recentRoots, &QToolButton::clicked, this, &GitTree::showRecentRootsMenu);
    connect(f.toolButton_columnFilter, &QToolButton::clicked, this, &GitTree::showColumnVisibilityMenu);
    connect(f.pushButton, &QPushButton::clicked, this, &GitTree::scanTree);

    // Kept without surrounding spaces, and with a fallback, so that the stored label is never
    // empty.
    deepScanButtonText = f.pushButton->text().trimmed();
    if (deepScanButtonText.isEmpty())
        deepScanButtonText = QStringLiteral("Deep Scan");
    f.pushButton->setFlat(true);
    f.pushButton->setCursor(Qt::PointingHandCursor);
    f.pushButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: rgba(255, 255, 255, "
                       "88%); border-radius: 6px; "
                       "padding: 6px 10px; }"
                       "QPushButton:hover { background: rgba(255, 255, 255, 8%); }"
                       "QPushButton:pressed { background: rgba(255, 255, 255, 16%); }"));

    connect(f.pushButton_Update, &QPushButton::clicked, this, &GitTree::update);
    f.pushButton_Update->hide();
    connect(f.toolButton_openTree, &QToolButton::clicked, this, &GitTree::openTreeProject);
    connect(f.toolButton_saveTree, &QToolButton::clicked, this, &GitTree::saveTreeProject);
    connect(f.toolButton_cloneTree, &QToolButton::clicked, this, &GitTree::cloneTreeProject);

    connect(f.treeWidget, &QTreeWidget::itemDoubleClicked, this, &GitTree::slotDoubleClicked);
    connect(f.treeWidget, &QTreeWidget::itemClicked, this, &GitTree::slotClicked);
    connect(f.treeWidget, &QTreeWidget::currentItemChanged, this, &GitTree::onCurrentItemChanged);
    connect(f.treeWidget, &QTreeWidget::itemExpanded, this, &GitTree::onTreeItemExpansionChanged);
    connect(f.treeWidget, &QTreeWidget::itemCollapsed, this, &GitTree::onTreeItemExpansionChanged);
    f.treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(f.treeWidget, &QTreeWidget::customContextMenuRequested, this,
            &GitTree::onTreeContextMenuRequested);

    applyDefaultColumnLayout();

    starredOnly = brantel::settingsDocument.getVar(starredSetting)->toBool();
    // Hides the tab bar while there are fewer than two tabs, as is the case with the single one
    // added above.
    f.tabWidget->setTabBarAutoHide(true);

    // The main window's update thread reads the box through this copy.
    autoUpdate = f.autoUpdate->isChecked();
    // The copy is set once by hand above because toggled reports only later changes. Both are
    // needed to keep it equal to the box.
    connect(f.autoUpdate, &QCheckBox::toggled, this, [this](bool checked) { autoUpdate = checked; });

    displayTimer = new QTimer(this);
    connect(displayTimer, &QTimer::timeout, this, &GitTree::updateStatusDisplay);
    // Every 40 ms, so the status display is refreshed up to 25 times a second for as long as the
    // dialog lives. The two icon timers are only created here and are not yet running.
    displayTimer->start(40);
    rowIconTimer = new QTimer(this);
    connect(rowIconTimer, &QTimer::timeout, this, &GitTree::animateRowIcon);
    iconTimer = new QTimer(this);
    connect(iconTimer, &QTimer::timeout, this, &GitTree::animateUpdateIcon);
    rowIconRenderer = new QSvgRenderer(QStringLiteral(":/refresh.svg"), this);
    refreshIconRenderer = new QSvgRenderer(QStringLiteral(":/refresh-white.svg"), this);
    incrementalScanTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has nothing else waiting. The deep scan thus
    // proceeds in steps between user events, and each step must be short to keep the window
    // responsive.
    incrementalScanTimer->setInterval(0);
    connect(incrementalScanTimer, &QTimer::timeout, this, &GitTree::processIncrementalDeepScan);
}

// The scan and the update thread are ended first, while the members and widgets they may work with
// still exist. Keep new cleanup that needs the form above its deletion.
GitTree::~GitTree() {
    cancelDeepScan();
    stopUpdateThread();
    // The timers are children of the dialog and are deleted only by the base class, after this
    // body, so they are stopped before the form their handlers use goes away.
    for (QTimer* timer : {displayTimer, rowIconTimer, iconTimer})
        if (timer && timer->isActive())
            timer->stop();
    delete form;
    // The widgets outlive the form until the base class deletes them. Clearing the pointer lets
    // treeWidget() answer null in that time instead of reading freed memory.
    form = nullptr;
}

void GitTree::hideButtonBox() {
    std::printf("hide button box\n");
    form->buttonBox->hide();
}

// A layout cannot be hidden, so the buttons are hidden one by one; disabling the layout stops it
// from arranging them.
void GitTree::hideToolsBars() {
    form->gridLayout->setEnabled(false);
    form->toolButton_openTree->hide();
    form->toolButton_saveTree->hide();
    form->toolButton_cloneTree->hide();
}

// Stores the explorer, without owning it, and hands it the current primary remote and branch. Null
// just detaches. Call it once for each explorer: Qt does not merge equal connections, so after a
// second call each signal would run its slot twice.
void GitTree::setExplorer(Corvane* explorer) {
    explorerPointer = explorer;
    if (!explorer)
        return;
    {
        // Held for the two names only and released before the connections are made.
        std::lock_guard<std::mutex> lock(settingsMutex);
        setExplorerTargetRemote(*explorer, primaryRemoteName);
        explorer->setTargetBranch(primaryBranchName);
    }
    // Text-based connections are matched at run time. If a signature here no longer agrees with
    // the declaration, the code still compiles and Qt only prints a warning.
    connect(explorer, SIGNAL(updateRepoSignal(char*)), this, SLOT(updateRepo(char*)));
    connect(explorer, SIGNAL(repoClonedSignal(char*)), this, SLOT(repoCloned(char*)));
}

Corvane* GitTree::explorer() const {
    return explorerPointer;
}

void GitTree::setSessionEnabled(bool enabled) {
    sessionEnabled = enabled;
}

void GitTree::setUseRemoteReferences(bool use) {
    useRemoteReferences = use;
}

// Reads the widget itself, so it is for the GUI thread; other threads use autoUpdateEnabled, which
// reads the copy kept by the toggled handler.
bool GitTree::isAutoUpdateChecked() const {
    return form->autoUpdate->isChecked();
}

bool GitTree::autoUpdateEnabled() const {
    return autoUpdate;
}

QString GitTree::rootPathText() const {
    return form->lineEdit->text();
}

// Asks cachePlace where the cache for the current root belongs. When a reason is given for another
// place, it is logged only if the place differs from the one returned last, so repeated calls for
// one root write a single line.
QString GitTree::cacheFilePath() const {
    const QString root = fromStr(rootPath);
    const QString file = cachePlace.fileFor(root);
    if (file != loggedCachePlace && !cachePlace.reason().isEmpty())
        Log::infof("The tree leaves %s as it is (%s) and keeps its cache in %s\n",
                   (root + QStringLiteral("/.gitree")).toUtf8().constData(),
                   cachePlace.reason().toUtf8().constData(), file.toUtf8().constData());
    loggedCachePlace = file;
    return file;
}

Vantorel::XmlDocument& GitTree::cacheDocument() {
    return treeDocument;
}

// Returned by value, so the caller holds no reference to the shared name after the lock is
// released. Must not be called with settingsMutex held, since std::mutex cannot be locked twice by
// one thread.
Str GitTree::primaryRemote() const {
    std::lock_guard<std::mutex> lock(settingsMutex);
    return primaryRemoteName;
}

Str GitTree::primaryBranch() const {
    std::lock_guard<std::mutex> lock(settingsMutex);
    return primaryBranchName;
}

QTreeWidget* GitTree::treeWidget() const {
    return form ? form->treeWidget : nullptr;
}

// Checks everything that can refuse the switch before it changes anything, so on false the old
// root, tree and explorer are as they were and the reason is filled in. A caller that passes no
// error string gets the same checks. Success leaves the reason empty.
bool GitTree::switchRoot(const QString& root, QString* error) {
    QString ignored;
    QString& reason = error ? *error : ignored;
    reason.clear();
    if (!explorerPointer) {
        reason = QStringLiteral("Corvane is not initialized.");
        return false;
    }
    if (explorerPointer->isUpdateInProgress()) {
        reason = QStringLiteral("A pending action is in progress in the currently opened repository.\n"
                                "Please wait until it completes before proceeding.");
        return false;
    }
    const QString path = cleanedPath(root);
    if (path.isEmpty()) {
        reason = QStringLiteral("Repository path is empty.");
        return false;
    }
    // Both sides are cleaned alike before they are compared. Opening the current root again is
    // allowed during a status refresh and simply rescans; only a different root has to wait for
    // the thread and cancels a deep scan still running for the old one.
    if (path != cleanedPath(fromStr(rootPath))) {
        if (updateThread) {
            reason = QStringLiteral("Repository status refresh is still running. Please retry the repository "
                                    "switch when it completes.");
            return false;
        }
        cancelDeepScan();
    }

    // Stays set through the scan and the restored selection. Nothing may return between here and
    // the line that clears it, or the dialog would remain in the opening state.
    opening = true;
    // The explorer's mode and remoteMode change together, because slotClicked goes by remoteMode
    // to decide whether a row means a server repository or a local folder.
    setExplorerRemoteMode(*explorerPointer, false);
    remoteMode = false;
    const Str pathText = toStr(path);
    Log::infof("selected root dir '%s'\n", pathText.c_str());
    form->lineEdit->setText(path);
    scanRoot();
    // A deep scan that is still running has not delivered its rows, so there is no repository to
    // select yet. The explorer is emptied, and the session and the recent roots record the root
    // with no repository.
    if (deepScanRunning) {
        explorerPointer->clear();
        setExplorerRemoteMode(*explorerPointer, false);
        saveSession(pathText, Str(""));
        recordRecentRoot(path, QString());
    } else {
        restoreSelection(true);
    }
    opening = false;
    return true;
}

// Each refusal in switchRoot sets a reason, so a failed switch is always shown to the user.
// Callers that want to handle it themselves use switchRoot directly.
void GitTree::switchRootWithWarning(const QString& path) {
    QString error;
    if (!switchRoot(path, &error) && !error.isEmpty())
        brantel::prompts().warning(this, QStringLiteral("Pending Action"), error);
}

void GitTree::openRootPath(const QString& path) {
    switchRootWithWarning(path);
}

void GitTree::selectPath() {
    std::printf("select path\n");
    const QString folder =
        brantel::prompts().existingFolder(this, QStringLiteral("Open Directory"), form->lineEdit->text());
    switchRootWithWarning(folder);
}

// Writes the branch into the row found by its path, saves the tree and has the explorer update to
// that branch. An unknown path is reported and leaves everything unchanged.
void GitTree::setRepoBranch(const QString& repoPath, const QString& branch) {
    const Str path = toStr(repoPath);
    QTreeWidgetItem* row = findRowByPath(path, form->treeWidget);
    if (!row) {
        brantel::prompts().warning(this, QStringLiteral("Error"),
                                   QStringLiteral("Failed to find repositories: \n") + repoPath);
        return;
    }
    row->setText(ColumnBranches, branch);
    // In remote mode the rows describe the server's repositories, so the local cache is left
    // alone. Otherwise the document is emptied and written again from the first top-level row
    // down, so it holds no leftovers.
    if (!remoteMode && form->treeWidget->topLevelItemCount() > 0) {
        treeDocument.clear();
        writeTreeRows(form->treeWidget->topLevelItem(0), Str(""));
        saveCacheDocument();
    }
    if (explorerPointer) {
        explorerPointer->setTargetBranch(toStr(branch));
        explorerPointer->update();
    }
}

// Decides by column, mode and row type what a click means: toggling the watch mark, showing a
// server repository, choosing a clone folder or opening a local repository. Each case returns on
// its own, so the order of the tests matters.
void GitTree::slotClicked(QTreeWidgetItem* item, int column) {
    if (!item)
        return;
    // A click in the Watch column of a repository row ends here, so marking a repository does not
    // also open it.
    if (column == ColumnWatch && isRepositoryRow(item)) {
        normalizeWatchCell(item);
        // The watched mark turns into the unwatched one and any other text into the watched one.
        // The filter runs after saving because the row may now have to disappear from a
        // starred-only view.
        item->setText(ColumnWatch, item->text(ColumnWatch) == watchedMark ? unwatchedMark : watchedMark);
        normalizeWatchCell(item);
        saveTreeFile();
        applyStarredFilter();
        return;
    }
    const Str path = toStr(item->text(ColumnPath));
    const QString kind = item->text(ColumnType);
    const Str cell = toStr(item->text(column));
    // A Str may hold a null pointer, and printing null with %s is undefined, hence the empty
    // string in its place.
    std::printf("click Your data is : %s -> path:%s\n", cell.c_str() ? cell.c_str() : "",
                path.c_str() ? path.c_str() : "");
    Log::debugf("click Your data is : %s -> path:%s\n", cell.c_str() ? cell.c_str() : "",
                path.c_str() ? path.c_str() : "");
    if (!explorerPointer)
        return;
    if (remoteMode) {
        // A click during a running update is dropped in this mode, unlike a click on a local
        // repository, which is handled even then.
        if (explorerPointer->isUpdateInProgress())
            return;
        // The row's path is matched against localPath, and the first hit supplies the repository.
        // Mode and repository are both set before update, so that it works with the new choice.
        for (const brantel::explorer::SkellanRepo& repo : std::as_const(serverRepositories)) {
            if (repo.localPath == path) {
                setExplorerRemoteMode(*explorerPointer, true);
                setExplorerSkellanRepo(*explorerPointer, repo);
                break;
            }
        }
        explorerPointer->update();
        return;
    }
    // These rows have no working folder to open. The click only tells the explorer where a clone
    // should go, and the repository on display stays.
    if (kind == QLatin1String("Dir") || kind == QLatin1String("Bare")) {
        setExplorerClonePath(*explorerPointer, path);
        return;
    }
    // Left before clear(), so a row without a path does not empty the repository now on display.
    if (path.isEmpty())
        return;
    // Paths come from the tree file, which anyone may have written: only a local folder opens.
    if (!QFileInfo(item->text(ColumnPath)).isDir()) {
        Log::warningf("Not a local folder, not opened: %s\n", path.c_str());
        return;
    }
    // The window takes clicks while a refresh runs: the explorer's update then follows that one
    // and shows the repository chosen here.
    explorerPointer->clear();
    // Clearing comes first so that it cannot wipe the new choice. Remote, path and branch are then
    // all in place before update starts; setting one later would let the update begin with the
    // previous repository's value.
    setExplorerTargetRemote(*explorerPointer, toStr(item->text(ColumnRemote)));
    explorerPointer->setLocalPath(path);
    explorerPointer->setTargetBranch(toStr(item->text(ColumnBranches)));
    explorerPointer->update();
    // A new frame of the engine's picture, which QWidget's repaint would not draw.
    if (auto* graph = qobject_cast<GLWidget*>(Corvane::revisionGraphWidget()))
        graph->update();
}

// Only logs. Qt has already sent itemClicked for the first press of the double click, so
// slotClicked has done the opening.
void GitTree::slotDoubleClicked(QTreeWidgetItem* item, int column) {
    if (!item)
        return;
    const Str cell = toStr(item->text(column));
    const Str path = toStr(item->text(ColumnPath));
    std::printf("click click Your data is : %s -> path:%s\n", cell.c_str() ? cell.c_str() : "",
                path.c_str() ? path.c_str() : "");
    Log::debugf("click click Your data is : %s -> path:%s\n", cell.c_str() ? cell.c_str() : "",
                path.c_str() ? path.c_str() : "");
}

// Remembers the selected repository for the next session and the recent list; opening it is left
// to slotClicked. The signal also comes from the keyboard and from code, and with a null item when
// the tree is emptied, hence the guards. Folder rows and server rows are not recorded.
void GitTree::onCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*) {
    if (!current || suppress || remoteMode || rootPath.isEmpty() || !isRepositoryRow(current) ||
        current->text(ColumnPath).isEmpty())
        return;
    saveSession(rootPath, toStr(current->text(ColumnPath)));
    recordRecentRoot(fromStr(rootPath), current->text(ColumnPath));
}

// Saves after each fold or unfold by the user. While suppress is set, rows expanded by code do not
// write the file once per row.
void GitTree::onTreeItemExpansionChanged(QTreeWidgetItem*) {
    if (!suppress)
        saveTreeFile();
}

// Last chance to save while the rows still exist. The base handler must still run, since it
// completes the closing of the dialog.
void GitTree::closeEvent(QCloseEvent* event) {
    if (!suppress)
        saveTreeFile();
    QDialog::closeEvent(event);
}

// Cancelling and an empty answer both keep the old name. The new one is stored and passed to the
// explorer under a single lock, so a thread that takes the same lock finds the two in agreement.
void GitTree::setPrimaryRemote() {
    bool ok = false;
    const QString answer = brantel::prompts().text(nullptr, QStringLiteral("QInputDialog::getText()"),
                                                   QStringLiteral("Primary remote sync server (eg origin)"),
                                                   QLineEdit::Normal, fromStr(primaryRemote()), &ok);
    if (!ok || answer.isEmpty())
        return;
    // Taken only after the prompt has closed. Holding it earlier would block the primaryRemote()
    // call that fills in the prompt, and would make other threads wait for the user.
    std::lock_guard<std::mutex> lock(settingsMutex);
    primaryRemoteName = toStr(answer);
    if (explorerPointer)
        setExplorerTargetRemote(*explorerPointer, primaryRemoteName);
}

// Works like setPrimaryRemote, with the same rule that the lock is taken after the prompt. It does
// not ask for an update itself, and the branch cells in the tree keep their text.
void GitTree::setPrimaryBranch() {
    bool ok = false;
    const QString answer =
        brantel::prompts().text(nullptr, QStringLiteral("Set Primary Branch (deprecated)"),
                                QStringLiteral("Primary branch to sync from server (eg master or main)"),
                                QLineEdit::Normal, fromStr(primaryBranch()), &ok);
    if (!ok || answer.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(settingsMutex);
    primaryBranchName = toStr(answer);
    if (explorerPointer)
        explorerPointer->setTargetBranch(primaryBranchName);
}

// The tree-project buttons have no behaviour yet; the embedding hides them.
void GitTree::openTreeProject() {
    Log::info("Open Tree Project is not available yet\n");
}
void GitTree::saveTreeProject() {
    Log::info("Save Tree Project is not available yet\n");
}
void GitTree::cloneTreeProject() {
    Log::info("Clone Tree Project is not available yet\n");
}

} // namespace brantel::tree
