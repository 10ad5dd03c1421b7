/*
 * Builds and owns the tree, explorer and commit inspector as one unit that can be embedded outside
 * the main window. GitRuntimeContext creates and links the widgets according to its options, and
 * openProjectRoot validates a directory before it switches the tree and then the explorer to it.
 * GitWorkspaceWidget holds such a context and arranges its widgets, together with the process-wide
 * revision graph, in nested splitters.
 */
#include "GitRuntimeContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMetaType>
#include <QSplitter>
#include <QVBoxLayout>

#include <git2.h>

#include "CommitInspectorWidget.h"
#include "ConsoleDialog.h"
#include "Corvane.h"
#include "GitRefusals.h"
#include "GitSolution.h"
#include "GitTree.h"
#include "Libgit2Support.h"
#include "SettingsStores.h"

namespace brantel {

namespace {

// Only tidies the text. Unlike normalizeProjectRoot it does not resolve symbolic links.
QString cleanedExplorerPath(const Corvane& explorer)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(QString::fromUtf8(explorer.repoPath().c_str())));
}

} // namespace

// Differs from GitWorkspaceWidget::defaultOptions in three settings: the caller decides on session
// restore, the settings bootstrap is off, and the explorer's tool bars are hidden.
GitRuntimeOptions programEntryRuntimeOptions(bool restoreSession)
{
    GitRuntimeOptions options;
    options.restoreSession = restoreSession;
    options.runSettingsBootstrap = false; // the entry has just run it
    options.hideTreeButtonBox = true;
    options.hideTreeToolBars = true;
    options.hideExplorerButtonBox = true;
    options.hideExplorerToolBars = true;
    options.automaticRemoteAccess = true;
    options.liveRemoteRefs = true;
    options.automaticAiAllowed = true;
    options.registerClientNow = true;
    return options;
}

// Gives one spelling per directory, so roots can be compared as strings: a link "/home/app" to
// "/data/app" becomes "/data/app".
QString normalizeProjectRoot(const QString& path)
{
    const QString trimmed = QDir::fromNativeSeparators(path.trimmed());
    const QFileInfo info(trimmed);
    QString resolved = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist. The absolute path then stands in,
    // which lets validateProjectRoot name it in its message.
    if (resolved.isEmpty())
        resolved = info.absoluteFilePath();
    return QDir::cleanPath(resolved);
}

// The order matters: settings are loaded before any widget is built, and both widgets exist and
// have their options before setExplorer links them. In this body, options means the parameter; the
// member of the same name is the copy that later calls read.
GitRuntimeContext::GitRuntimeContext(const GitRuntimeOptions& options, QObject* parent)
    : QObject(parent), options(options)
{
    if (options.runSettingsBootstrap)
        loadSettingsStores();
    Corvane::setSharedContextWidget(options.sharedContextWidget);

    treePointer = new tree::GitTree();
    // The explorer builds its branch, tag and stash panel from the factory installed here.
    tree::installGitSolutionSidePanel();
    explorerPointer = new Corvane(nullptr, options.registerClientNow);

    explorerPointer->setAutomaticRemoteAccess(options.automaticRemoteAccess);
    treePointer->setSessionEnabled(options.restoreSession);
    treePointer->setLiveRemoteRefs(options.liveRemoteRefs);

    if (options.hideTreeButtonBox)
        treePointer->hideButtonBox();
    if (options.hideTreeToolBars)
        treePointer->hideToolsBars();
    if (options.hideExplorerButtonBox)
        explorerPointer->hideButtonBox();
    if (options.hideExplorerToolBars)
        explorerPointer->hideToolsBars();

    treePointer->setExplorer(explorerPointer);

    if (options.mainWindow)
        setMainWindow(options.mainWindow);
    if (options.console)
        setConsole(options.console);
}

// The explorer goes last, because the tree was handed it and the inspector's signals are connected
// to it. Deleting null does nothing, so an inspector that was never requested needs no test.
GitRuntimeContext::~GitRuntimeContext()
{
    delete inspectorPointer.data();
    delete treePointer.data();
    delete explorerPointer.data();
}

tree::GitTree* GitRuntimeContext::tree() const
{
    return treePointer.data();
}

Corvane* GitRuntimeContext::explorer() const
{
    return explorerPointer.data();
}

void GitRuntimeContext::setMainWindow(QWidget* window)
{
    options.mainWindow = window;
    // The cast gives null for a window that is not a QMainWindow, and the explorer is then handed
    // null.
    if (explorerPointer)
        explorerPointer->setMainWindow(qobject_cast<QMainWindow*>(window));
}

void GitRuntimeContext::setConsole(QWidget* console)
{
    options.console = console;
    if (explorerPointer && console)
        explorerPointer->setConsole(qobject_cast<console::ConsoleDialog*>(console));
}

// Creates the inspector on the first call and returns the same one afterwards; without an explorer
// the result is null. It has no parent at first, so the caller places it in a layout.
ai::CommitInspectorWidget* GitRuntimeContext::commitInspector()
{
    if (inspectorPointer || !explorerPointer)
        return inspectorPointer.data();
    auto* inspector = new ai::CommitInspectorWidget();
    inspectorPointer = inspector;
    inspector->setAutomaticAiAllowed(options.automaticAiAllowed);
    Corvane* explorer = explorerPointer.data();
    connect(inspector, &ai::CommitInspectorWidget::commitMessageReady, explorer, &Corvane::commitMessage);
    connect(inspector, &ai::CommitInspectorWidget::ammendMessageReady, explorer, &Corvane::ammendMessage);
    connect(inspector, &ai::CommitInspectorWidget::stashReady, explorer, qOverload<>(&Corvane::stash));
    connect(inspector, &ai::CommitInspectorWidget::stashMessageReady, explorer, &Corvane::updateStashMessage);
    connect(inspector, &ai::CommitInspectorWidget::undoCommitReady, explorer, &Corvane::undoCommit);
    explorer->setCommitInspector(inspector);
    return inspector;
}

// Checks from cheap to costly: text, then directory, then libgit2. It changes no state of the
// runtime, and error may be null.
bool GitRuntimeContext::validateProjectRoot(const QString& path, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return fail(QStringLiteral("Project root is empty."));
    // Tested before normalizing, which would resolve a relative path against the current directory
    // and hide the mistake.
    if (QFileInfo(QDir::fromNativeSeparators(trimmed)).isRelative())
        return fail(QStringLiteral("Project root must be an absolute path: %1").arg(path));
    const QString normalized = normalizeProjectRoot(path);
    const QFileInfo info(normalized);
    if (!info.exists() || !info.isDir())
        return fail(QStringLiteral("Project root is not an existing directory: %1").arg(normalized));

    // libgit2 has to be initialized before any other call to it.
    git::ensureLibgit2Initialized();
    git_repository* repository = nullptr;
    const QByteArray encoded = QFile::encodeName(normalized);
    // NO_SEARCH keeps libgit2 from walking up to a parent: with a repository at "/work/app", the
    // folder "/work/app/src" is refused.
    if (const int code = git_repository_open_ext(&repository, encoded.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
        code != 0) {
        // Read right after the failure, before another libgit2 call can replace the message.
        QString reason = QString::fromUtf8(git::lastGitErrorMessage());
        // As the console says it: the repository is one, git names why it is not read.
        if (const QString refusal = explorer::repositoryOpenRefusal(code, reason, normalized); !refusal.isEmpty())
            return fail(QStringLiteral("Could not open repository `%1`. %2").arg(normalized, refusal));
        if (reason.isEmpty())
            reason = QStringLiteral("libgit2 did not recognize the directory as a repository");
        return fail(QStringLiteral("Project root is not a Git repository: %1 (%2)").arg(normalized, reason));
    }
    // Opening was only the test, so the handle is released at once.
    git_repository_free(repository);
    return true;
}

// Switches tree and explorer to another repository. root changes only at the very end, so a
// refused or failed switch can be tried again with the same path. On success error is left empty.
bool GitRuntimeContext::openProjectRoot(const QString& path, QString* error)
{
    if (error)
        error->clear();
    if (!treePointer || !explorerPointer) {
        if (error)
            *error = QStringLiteral("Git runtime is not initialized.");
        return false;
    }
    if (!validateProjectRoot(path, error))
        return false;
    const QString normalized = normalizeProjectRoot(path);
    // Reopening the current root succeeds without a reload, even while an update is running,
    // because this comes before the progress check.
    if (normalized == root)
        return true;
    if (explorerPointer->isUpdateInProgress()) {
        if (error)
            *error = QStringLiteral("The current repository still has an update in progress.");
        return false;
    }
    explorerPointer->setAutomaticRemoteAccess(options.automaticRemoteAccess);
    if (!treePointer->switchRoot(normalized, error))
        return false;
    // The tree's switch may already have moved the explorer; it is loaded here only if it still
    // shows another path, which avoids a second update.
    if (cleanedExplorerPath(*explorerPointer) != normalized) {
        explorerPointer->clear();
        explorerPointer->setLocalPath(Vantorel::Str(normalized.toUtf8().constData()));
        explorerPointer->update();
    }
    root = normalized;
    return true;
}

GitWorkspaceWidget::GitWorkspaceWidget() : GitWorkspaceWidget(defaultOptions(), nullptr) {}

// The tree is on the left; to its right the explorer sits above the graph and the inspector.
GitWorkspaceWidget::GitWorkspaceWidget(const GitRuntimeOptions& options, QWidget* parent)
    : QWidget(parent), runtime(new GitRuntimeContext(options, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(outer);
    auto* inner = new QSplitter(Qt::Vertical, outer);
    auto* bottom = new QSplitter(Qt::Horizontal, inner);

    // The inner splitter joined the outer one when it was constructed, so index 0 places the tree
    // to its left. In the same way the explorer goes above the bottom splitter.
    if (tree::GitTree* tree = runtime->tree())
        outer->insertWidget(0, tree);
    if (Corvane* explorer = runtime->explorer())
        inner->insertWidget(0, explorer);

    // An existing graph is reused, and adding it to the splitter takes it out of the window that
    // held it. Only if there is none is the explorer asked to show one.
    QWidget* graph = Corvane::revisionGraphWidget();
    if (!graph && runtime->explorer()) {
        runtime->explorer()->showRevisionGUI();
        graph = Corvane::revisionGraphWidget();
    }
    if (graph)
        bottom->addWidget(graph);
    if (ai::CommitInspectorWidget* inspector = runtime->commitInspector())
        bottom->addWidget(inspector);

    // The tree keeps its width; the rest shares the space.
    outer->setStretchFactor(outer->indexOf(runtime->tree()), 0);
    outer->setStretchFactor(outer->indexOf(inner), 1);
    inner->setStretchFactor(0, 1);
    inner->setStretchFactor(1, 1);
    // Indexes 0 and 1 are graph and inspector only when the graph is present; without it the
    // inspector would be at 0.
    if (graph) {
        bottom->setStretchFactor(0, 2);
        bottom->setStretchFactor(1, 1);
    }
}

GitWorkspaceWidget::~GitWorkspaceWidget()
{
    // The graph widget is process-wide: when it sits in this workspace it goes first, so the
    // splitter does not delete it behind the graph's own back-pointer.
    QWidget* graph = Corvane::revisionGraphWidget();
    // A graph that has since moved to another window is left alone. This body runs before QWidget
    // deletes the children, so the graph is still in place.
    if (graph && isAncestorOf(graph))
        delete graph;
}

GitRuntimeOptions GitWorkspaceWidget::defaultOptions()
{
    GitRuntimeOptions options;
    options.restoreSession = false;
    options.runSettingsBootstrap = true;
    options.hideTreeButtonBox = true;
    options.hideTreeToolBars = true;
    options.hideExplorerButtonBox = true;
    options.hideExplorerToolBars = false;
    options.automaticRemoteAccess = true;
    options.liveRemoteRefs = true;
    options.automaticAiAllowed = true;
    options.registerClientNow = true;
    return options;
}

// Asking for the id is what registers the type with Qt at run time; further calls return the same
// id.
int registerGitWorkspaceWidgetType()
{
    return QMetaType::fromType<GitWorkspaceWidget>().id();
}

} // namespace brantel
