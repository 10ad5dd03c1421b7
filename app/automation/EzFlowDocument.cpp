/*
 * Ties a node graph and its scene to a file on disk, tracking the path and whether there are
 * unsaved changes. Graph signals mark the document modified; a successful load, reset or save
 * clears the mark. Loading and resetting change the graph themselves, so they mute those signals
 * while they run. A graph and a scene must be attached first, otherwise these operations fail with
 * a message. Path and mark change only after the work has succeeded, and the signal for the
 * finished operation comes last.
 */
#include "EzFlowDocument.h"

#include "AutomationRunStore.h"
#include "DataFlowGraphModel.h"
#include "DataFlowGraphicsScene.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace brantel::automation {

namespace {

// Returns false so that callers can report and leave in one statement; error may be null.
bool documentFailure(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// Sets a flag for the lifetime of the guard.
class DocumentQuietGuard {
public:
    explicit DocumentQuietGuard(bool& flag) : flag(flag) { flag = true; }
    // Sets false rather than the earlier value, so two guards on one flag must not be nested: the
    // inner one would end the quiet period early.
    ~DocumentQuietGuard() { flag = false; }
    DocumentQuietGuard(const DocumentQuietGuard&) = delete;
    DocumentQuietGuard& operator=(const DocumentQuietGuard&) = delete;

private:
    bool& flag;
};

} // namespace

EzFlowDocument::EzFlowDocument(QObject* parent) : QObject(parent) {}

void EzFlowDocument::attach(nodegraph::DataFlowGraphModel* graphModel, nodegraph::DataFlowGraphicsScene* graphScene) {
    if (graphModel == graph && graphScene == scene)
        return;
    // Drops the old connections first. Otherwise a replaced graph would go on marking this
    // document, and the same graph attached with a new scene would be connected twice.
    if (graph)
        disconnect(graph, nullptr, this, nullptr);
    graph = graphModel;
    scene = graphScene;
    if (!graph)
        return;
    using Model = nodegraph::DataFlowGraphModel;
    connect(graph, &Model::connectionCreated, this, &EzFlowDocument::markModified);
    connect(graph, &Model::connectionDeleted, this, &EzFlowDocument::markModified);
    connect(graph, &Model::nodeCreated, this, &EzFlowDocument::markModified);
    connect(graph, &Model::nodeDeleted, this, &EzFlowDocument::markModified);
    connect(graph, &Model::nodeUpdated, this, &EzFlowDocument::markModified);
    connect(graph, &Model::nodePositionUpdated, this, &EzFlowDocument::markModified);
    connect(graph, &Model::modelReset, this, &EzFlowDocument::markModified);
}

QString EzFlowDocument::displayName() const {
    return filePath.trimmed().isEmpty() ? tr("Untitled") : QFileInfo(filePath).fileName();
}

// Emits only on the change from clean to modified, so a drag that reports many node positions
// sends one signal.
void EzFlowDocument::markModified() {
    if (suppress || modified)
        return;
    modified = true;
    emit modifiedChanged(true);
}

void EzFlowDocument::clearModified() {
    if (!modified)
        return;
    modified = false;
    emit modifiedChanged(false);
}

// Both pointers are required: loading and clearing go through the scene, saving reads from the
// graph.
bool EzFlowDocument::attached(QString* error) const {
    if (graph && scene)
        return true;
    return documentFailure(error, tr("EzFlow document is not attached to a graph model."));
}

// Stores an absolute path, or an empty one for blank input, and stays silent when nothing changes;
// saving to the same file therefore sends no path signal.
void EzFlowDocument::setCurrentFilePath(const QString& path) {
    const QString next = path.trimmed().isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (next == filePath)
        return;
    filePath = next;
    emit currentFilePathChanged(filePath);
}

bool EzFlowDocument::load(const QString& path, QString* error) {
    if (!attached(error))
        return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return documentFailure(error, tr("Unable to open scene file:\n%1").arg(absolute));
    const QByteArray content = file.readAll();
    file.close();
    // A parse error yields a null document, so the object test below also catches malformed JSON.
    const QJsonDocument parsed = QJsonDocument::fromJson(content);
    if (!parsed.isObject())
        return documentFailure(error, tr("Scene file is not a valid JSON object:\n%1").arg(absolute));
    if (!loadSceneObject(parsed.object(), error))
        return false;
    // Set only after the scene has loaded, so a failed load keeps the previous path.
    setCurrentFilePath(absolute);
    clearModified();
    emit documentLoaded(filePath);
    return true;
}

// Replaces the scene without touching the file path; load() sets that itself.
bool EzFlowDocument::loadSceneObject(const QJsonObject& sceneObject, QString* error) {
    if (!attached(error))
        return false;
    QString message;
    bool loaded = false;
    {
        // The inner block ends the guard right after the load, so edits made later count as
        // changes again.
        const DocumentQuietGuard quiet(suppress);
        // The graph checks the whole object before it clears anything, so a failure keeps the scene.
        loaded = scene->load(sceneObject, &message);
    }
    if (!loaded)
        return documentFailure(error, tr("Unable to load scene JSON: %1").arg(message));
    clearModified();
    return true;
}

bool EzFlowDocument::reset(QString* error) {
    if (!attached(error))
        return false;
    {
        // Clearing the scene deletes nodes and connections, and those signals would otherwise mark
        // the empty document as modified.
        const DocumentQuietGuard quiet(suppress);
        scene->clearScene();
    }
    setCurrentFilePath(QString());
    clearModified();
    emit documentReset();
    return true;
}

bool EzFlowDocument::save(QString* error) {
    if (filePath.trimmed().isEmpty())
        return documentFailure(error, tr("No scene file path is set."));
    return saveAs(filePath, error);
}

bool EzFlowDocument::saveAs(const QString& path, QString* error) {
    if (!attached(error))
        return false;
    QString absolute = QFileInfo(path).absoluteFilePath();
    // Only a name without a suffix gets one: "deploy" becomes "deploy.flow", while "deploy.json"
    // and "deploy.v2" stay as they are.
    if (QFileInfo(absolute).suffix().trimmed().isEmpty())
        absolute += QStringLiteral(".flow");
    const QString folder = QFileInfo(absolute).absolutePath();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    // Written beside the target and renamed over it, so that a failed or short write leaves the
    // old file whole and is reported.
    if (!writeFileAtomically(absolute, QJsonDocument(graph->save()).toJson(QJsonDocument::Indented)))
        return documentFailure(error, tr("Unable to save scene file:\n%1").arg(absolute));
    // Saving under another name moves the document to that file, so the next save() writes there.
    setCurrentFilePath(absolute);
    clearModified();
    emit documentSaved(filePath);
    return true;
}

} // namespace brantel::automation
