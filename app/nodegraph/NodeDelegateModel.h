#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

#include "Definitions.h"
#include "NodeData.h"

class QWidget;

namespace brantel::nodegraph {

// What a node saves into and reads back from its scene file entry.
class Serializable {
public:
    virtual ~Serializable() = default;
    virtual QJsonObject save() const { return {}; }
    virtual void load(const QJsonObject&) {}
};

// The behaviour of one node. The graph model owns one per node, asks it for its ports and their
// types, hands it input data and reads its output whenever it announces `dataUpdated`.
class NodeDelegateModel : public QObject, public Serializable {
    Q_OBJECT
public:
    NodeDelegateModel() = default;
    ~NodeDelegateModel() override = default;

    // Shown as the node's title unless captionVisible() is false.
    virtual QString caption() const = 0;
    virtual bool captionVisible() const { return true; }
    // The model's unique name: its registry key and the "model-name" of its saved entry.
    virtual QString name() const = 0;

    virtual QString portCaption(PortType, PortIndex) const { return {}; }
    virtual bool portCaptionVisible(PortType, PortIndex) const { return false; }

    virtual unsigned int nPorts(PortType portType) const = 0;
    virtual NodeDataType dataType(PortType portType, PortIndex portIndex) const = 0;
    // An input takes one connection, an output many.
    virtual ConnectionPolicy portConnectionPolicy(PortType portType, PortIndex portIndex) const;

    // An empty pointer means the input lost its value (its connection was removed).
    virtual void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) = 0;
    virtual std::shared_ptr<NodeData> outData(PortIndex portIndex) = 0;

    // The widget shown inside the node, or none. The scene that shows it takes it over.
    virtual QWidget* embeddedWidget() = 0;
    virtual bool resizable() const { return false; }

    // "model-name" = name(); subclasses add their own keys to this object.
    QJsonObject save() const override;
    void load(const QJsonObject&) override {}

public Q_SLOTS:
    virtual void inputConnectionCreated(const brantel::nodegraph::ConnectionId&) {}
    virtual void inputConnectionDeleted(const brantel::nodegraph::ConnectionId&) {}
    virtual void outputConnectionCreated(const brantel::nodegraph::ConnectionId&) {}
    virtual void outputConnectionDeleted(const brantel::nodegraph::ConnectionId&) {}

Q_SIGNALS:
    // Output `index` has a new value (or none): the graph model passes outData(index) on.
    void dataUpdated(brantel::nodegraph::PortIndex index);
    // Output `index` has no valid value; the graph model passes nothing on.
    void dataInvalidated(brantel::nodegraph::PortIndex index);
    void computingStarted();
    void computingFinished();
    void embeddedWidgetSizeUpdated();
};

// Destroys a model that no graph holds, with its embedded widget unless something adopted it:
// models never delete their widgets themselves.
void discardNodeModel(std::unique_ptr<NodeDelegateModel> model);

} // namespace brantel::nodegraph
