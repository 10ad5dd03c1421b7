/*
 * Holds the defaults shared by node models and the disposal of a model that never joined a graph.
 */
#include "NodeDelegateModel.h"

#include <QGraphicsProxyWidget>
#include <QPointer>
#include <QWidget>

namespace brantel::nodegraph {

ConnectionPolicy NodeDelegateModel::portConnectionPolicy(PortType portType, PortIndex) const {
    return portType == PortType::In ? ConnectionPolicy::One : ConnectionPolicy::Many;
}

QJsonObject NodeDelegateModel::save() const {
    QJsonObject object;
    object.insert(QStringLiteral("model-name"), name());
    return object;
}

void discardNodeModel(std::unique_ptr<NodeDelegateModel> model) {
    if (!model)
        return;
    // Read before the reset, while the model can still be asked; the QPointer turns null should
    // the widget die with it.
    const QPointer<QWidget> widget = model->embeddedWidget();
    model.reset();
    if (widget && !widget->parent() && !widget->graphicsProxyWidget())
        delete widget;
}

} // namespace brantel::nodegraph
