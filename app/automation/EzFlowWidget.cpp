/*
 * Builds the EzFlow canvas and fixes the order in which its parts are made and taken down. The
 * registry feeds the graph model, the scene shows the model and the view shows the scene; the
 * document is attached last, when all of them exist. File requests go straight to the document,
 * whose loaded and reset signals centre the view again.
 */
#include "EzFlowWidget.h"

#include "ConnectionStyle.h"
#include "DataFlowGraphModel.h"
#include "DataFlowGraphicsScene.h"
#include "EzFlowDocument.h"
#include "EzFlowNodeRegistry.h"
#include "GraphicsView.h"

#include <QVBoxLayout>

namespace brantel::automation {

namespace {

// Applied by the first flow widget of the process; later ones leave it as it is.
void applyEzFlowConnectionStyle() {
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    nodegraph::ConnectionStyle::setConnectionStyle(QStringLiteral(R"({
        "ConnectionStyle": {
            "ConstructionColor": "gray",
            "NormalColor": "black",
            "SelectedColor": "gray",
            "SelectedHaloColor": "deepskyblue",
            "HoveredColor": "deepskyblue",
            "LineWidth": 3.0,
            "ConstructionLineWidth": 2.0,
            "PointDiameter": 10.0,
            "UseDataDefinedColors": true
        }
    })"));
}

} // namespace

EzFlowWidget::EzFlowWidget(QWidget* parent) : QWidget(parent) {
    flowDocument = new EzFlowDocument(this);
    registry = registerEzFlowNodeModels();
    graph = std::make_unique<nodegraph::DataFlowGraphModel>(registry);
    flowScene = new nodegraph::DataFlowGraphicsScene(*graph, this);
    flowView = new nodegraph::GraphicsView(flowScene, this);
    applyEzFlowConnectionStyle();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(flowView);

    connect(flowScene, &nodegraph::DataFlowGraphicsScene::sceneLoaded, flowView, &nodegraph::GraphicsView::centerScene);
    connect(flowDocument, &EzFlowDocument::documentLoaded, this, [this] { centerScene(); });
    connect(flowDocument, &EzFlowDocument::documentReset, this, &EzFlowWidget::centerScene);
    flowDocument->attach(graph.get(), flowScene);
}

EzFlowWidget::~EzFlowWidget() {
    // The view and the scene refer to the graph model, so they go first.
    flowDocument->attach(nullptr, nullptr);
    // QWidget deletes its remaining children only after this class's members, and so the graph
    // model, are gone; these two deletes come before that. A deleted child leaves its parent's
    // list, so it is not deleted a second time.
    delete flowView;
    delete flowScene;
}

// These four hand back the document's result and error text unchanged; centring after a load or
// reset comes from the signals connected above.
bool EzFlowWidget::newScene(QString* error) { return flowDocument->reset(error); }
bool EzFlowWidget::loadScene(const QString& path, QString* error) { return flowDocument->load(path, error); }
bool EzFlowWidget::saveScene(QString* error) { return flowDocument->save(error); }
bool EzFlowWidget::saveSceneAs(const QString& path, QString* error) { return flowDocument->saveAs(path, error); }

void EzFlowWidget::centerScene() {
    if (flowView)
        flowView->centerScene();
}

} // namespace brantel::automation
