#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

namespace brantel::nodegraph {
class DataFlowGraphModel;
class DataFlowGraphicsScene;
} // namespace brantel::nodegraph

namespace brantel::automation {

// The file side of one EzFlow graph: which scene file it belongs to and whether it changed since
// it was last loaded, reset or saved. Loads and saves through the attached graph model.
class EzFlowDocument : public QObject {
    Q_OBJECT
public:
    explicit EzFlowDocument(QObject* parent);

    // Binds the graph model and scene (not owned); every change of the graph marks the document.
    void attach(nodegraph::DataFlowGraphModel* graphModel, nodegraph::DataFlowGraphicsScene* scene);

    QString currentFilePath() const { return filePath; }
    bool isModified() const { return modified; }
    // "Untitled", or the file name of the current path.
    QString displayName() const;

    // Each fills `error` on failure and leaves the path, the modified flag and the scene as they were.
    bool load(const QString& path, QString* error = nullptr);
    bool loadSceneObject(const QJsonObject& scene, QString* error = nullptr);
    bool reset(QString* error = nullptr);
    bool save(QString* error = nullptr);
    // Saves to `path` (made absolute, ".flow" added when it has no suffix) and makes it current.
    // The file is replaced whole or not at all.
    bool saveAs(const QString& path, QString* error = nullptr);
    void setCurrentFilePath(const QString& path);

Q_SIGNALS:
    void currentFilePathChanged(QString filePath);
    void modifiedChanged(bool modified);
    void documentReset();
    void documentLoaded(QString filePath);
    void documentSaved(QString filePath);

private:
    void markModified();
    void clearModified();
    bool attached(QString* error) const;

    nodegraph::DataFlowGraphModel* graph = nullptr;
    nodegraph::DataFlowGraphicsScene* scene = nullptr;
    QString filePath;
    bool modified = false;
    bool suppress = false;
};

} // namespace brantel::automation
