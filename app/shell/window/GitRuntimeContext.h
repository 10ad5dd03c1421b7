#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class Corvane;

namespace brantel::ai {
class CommitInspectorWidget;
}
namespace brantel::tree {
class GitTree;
}

namespace brantel {

// How a runtime context sets up its tree and explorer.
struct GitRuntimeOptions {
    QWidget* mainWindow = nullptr;
    QWidget* console = nullptr;
    QWidget* sharedContextWidget = nullptr;
    bool restoreSession = false;
    bool runSettingsBootstrap = true;
    bool hideTreeButtonBox = true;
    bool hideTreeToolBars = true;
    bool hideExplorerButtonBox = true;
    bool hideExplorerToolBars = false;
    bool automaticRemoteAccess = true;
    bool liveRemoteRefs = true;
    bool automaticAiAllowed = true;
    bool registerClientNow = true;
};

// The options of the program's own window (the entry has loaded the settings already).
GitRuntimeOptions programEntryRuntimeOptions(bool restoreSession);

// Trimmed, '/' separators, symbolic links resolved (absolute when the path does not exist),
// cleaned.
QString normalizeProjectRoot(const QString& path);

// One working set of the program: the repository tree, its explorer and, on request, a commit
// inspector wired to the explorer. The context owns the three (they have no Qt parent) and
// deletes those still alive when it goes. GUI thread only.
class GitRuntimeContext : public QObject {
    Q_OBJECT
public:
    explicit GitRuntimeContext(const GitRuntimeOptions& options, QObject* parent = nullptr);
    ~GitRuntimeContext() override;

    tree::GitTree* tree() const;
    Corvane* explorer() const;
    ai::CommitInspectorWidget* commitInspector();

    void setMainWindow(QWidget* window);
    void setConsole(QWidget* console);

    // Switches the tree and the explorer to another project root; on failure `error` says why
    // and nothing changed (unless the tree refused in its own words).
    bool openProjectRoot(const QString& path, QString* error);
    static bool validateProjectRoot(const QString& path, QString* error);

    QString currentRoot() const { return root; }

private:
    GitRuntimeOptions options;
    QPointer<tree::GitTree> treePointer;
    QPointer<Corvane> explorerPointer;
    QPointer<ai::CommitInspectorWidget> inspectorPointer;
    QString root;
};

// A self-contained workspace: its own runtime context with the tree, the explorer, the revision
// graph and the commit inspector laid out in splitters.
class GitWorkspaceWidget : public QWidget {
    Q_OBJECT
public:
    GitWorkspaceWidget();
    explicit GitWorkspaceWidget(const GitRuntimeOptions& options, QWidget* parent = nullptr);
    ~GitWorkspaceWidget() override;

    GitRuntimeContext* context() const { return runtime; }

    static GitRuntimeOptions defaultOptions();

signals:
    void projectRootOpened(QString absoluteRepositoryPath);

private:
    GitRuntimeContext* runtime = nullptr; // a Qt child
};

// Registers GitWorkspaceWidget with the meta-type system; returns its type id.
int registerGitWorkspaceWidgetType();

} // namespace brantel
