#pragma once

#include <QWidget>

#include <memory>

namespace brantel::nodegraph {
class DataFlowGraphModel;
class DataFlowGraphicsScene;
class GraphicsView;
class NodeDelegateModelRegistry;
} // namespace brantel::nodegraph

namespace brantel::automation {

class EzFlowDocument;

// The canvas of the EzFlow editor: the graph of node models, its scene and view, the registry
// the nodes come from, and the document that loads and saves the graph.
class EzFlowWidget : public QWidget {
    Q_OBJECT
public:
    explicit EzFlowWidget(QWidget* parent = nullptr);
    ~EzFlowWidget() override;

    EzFlowDocument* document() const { return flowDocument; }
    nodegraph::DataFlowGraphModel* graphModel() const { return graph.get(); }
    nodegraph::DataFlowGraphicsScene* scene() const { return flowScene; }
    nodegraph::GraphicsView* view() const { return flowView; }

    bool newScene(QString* error = nullptr);
    bool loadScene(const QString& path, QString* error = nullptr);
    bool saveScene(QString* error = nullptr);
    bool saveSceneAs(const QString& path, QString* error = nullptr);

public Q_SLOTS:
    void centerScene();

private:
    EzFlowDocument* flowDocument = nullptr;
    std::shared_ptr<nodegraph::NodeDelegateModelRegistry> registry;
    std::unique_ptr<nodegraph::DataFlowGraphModel> graph;
    nodegraph::DataFlowGraphicsScene* flowScene = nullptr;
    nodegraph::GraphicsView* flowView = nullptr;
};

} // namespace brantel::automation
