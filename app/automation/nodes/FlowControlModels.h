/*
 * Declares the nodes that mark the order of steps, plus the nodes that set or read a variable. A
 * marker describes its ports in one table per side, and the shared template answers the editor's
 * questions about count, type and caption from that table. A new marker therefore needs little
 * more than its names and a portTable(). The variable nodes build on the arithmetic node instead:
 * they answer nPorts() and dataType() by hand, and the two have to agree.
 */
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

#include "NodeDataTypes.h"
#include "NodeDelegateModel.h"
#include "OperatorModels.h"

class QLineEdit;

// Markers of the order of steps (start, end, merges, branches, loops) and the variable nodes.
// None computes anything: their meaning comes from the converters that read scenes.
namespace brantel::automation::nodes {

using nodegraph::NodeDelegateModel;
using nodegraph::PortIndex;
using nodegraph::PortType;

// One row of a port table; the row's position in its list is the port index.
struct PortSpec {
    QString caption;
    NodeDataType type;
};

// A marker node whose ports come from a table per side; data arriving at it is dropped and its
// outputs carry nothing.
template <class Base> class PortTableModel : public Base {
public:
    // Count, type and caption come from the same table, so they cannot disagree. The table is
    // rebuilt on every call, so portTable() should stay cheap and give the same rows for the same
    // side.
    unsigned int nPorts(PortType portType) const override { return unsigned(portTable(portType).size()); }
    NodeDataType dataType(PortType portType, PortIndex portIndex) const override {
        const QList<PortSpec> ports = portTable(portType);
        // An index past the table yields the flow type instead of reading outside the list: Branch
        // has two outputs, so asking for output 2 gives flow.
        return portIndex < unsigned(ports.size()) ? ports[portIndex].type : dataTypeOf<FlowData>();
    }
    QString portCaption(PortType portType, PortIndex portIndex) const override {
        const QList<PortSpec> ports = portTable(portType);
        // Past the table the caption is empty, as it is for ports made by flowPorts().
        return portIndex < unsigned(ports.size()) ? ports[portIndex].caption : QString();
    }
    void setInData(std::shared_ptr<NodeData>, PortIndex) override {}
    std::shared_ptr<NodeData> outData(PortIndex) override { return nullptr; }
    QWidget* embeddedWidget() override { return nullptr; }

protected:
    // The one thing a marker must supply about its ports; an empty list means no ports on that
    // side.
    virtual QList<PortSpec> portTable(PortType portType) const = 0;
};

// `count` uncaptioned flow ports.
QList<PortSpec> flowPorts(int count);

// One flow input and one flow output; the base of the other flow markers.
class FlowDataModel : public PortTableModel<NodeDelegateModel> {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Flow"); }
    QString name() const override { return QStringLiteral("Flow"); }

protected:
    // The side is ignored, so input and output look the same.
    QList<PortSpec> portTable(PortType) const override { return flowPorts(1); }
};

class FlowStartDataModel : public FlowDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Start"); }
    QString name() const override { return QStringLiteral("Start"); }

protected:
    // The comparison becomes the count: 1 for Out, 0 for In, so a start has an output and nothing
    // leads into it.
    QList<PortSpec> portTable(PortType portType) const override { return flowPorts(portType == PortType::Out); }
};

class FlowEndDataModel : public FlowDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("End"); }
    QString name() const override { return QStringLiteral("End"); }

protected:
    // The reverse of Start: one input and no output.
    QList<PortSpec> portTable(PortType portType) const override { return flowPorts(portType == PortType::In); }
};

class FlowExitDataModel : public FlowDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Exit"); }
    QString name() const override { return QStringLiteral("Exit"); }

protected:
    // The same ports as End; only the name and caption tell the two apart.
    QList<PortSpec> portTable(PortType portType) const override { return flowPorts(portType == PortType::In); }
};

class FlowMergeDataModel : public FlowDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Merge"); }
    QString name() const override { return QStringLiteral("Merge"); }

protected:
    QList<PortSpec> portTable(PortType portType) const override {
        // Always two inputs, so joining three paths takes two of these nodes in a row.
        return flowPorts(portType == PortType::In ? 2 : 1);
    }
};

class FlowWhileDataModel : public FlowDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("While"); }
    QString name() const override { return QStringLiteral("While"); }

protected:
    QList<PortSpec> portTable(PortType portType) const override {
        // Three inputs and two outputs, all flow and without captions, so only the index
        // distinguishes them.
        return flowPorts(portType == PortType::In ? 3 : 2);
    }
};

// Derives from the template directly and not from FlowDataModel, so unlike the loops it is not
// matched by a cast to FlowDataModel.
class BranchDataModel : public PortTableModel<NodeDelegateModel> {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Branch"); }
    QString name() const override { return QStringLiteral("Branch"); }
    // The two outputs have the same type, so their captions are what shows the user which is True
    // and which is False.
    bool portCaptionVisible(PortType, PortIndex) const override { return true; }

protected:
    QList<PortSpec> portTable(PortType portType) const override;
};

class FlowForDataModel : public FlowDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("For"); }
    QString name() const override { return QStringLiteral("For"); }
    bool portCaptionVisible(PortType, PortIndex) const override { return true; }

protected:
    QList<PortSpec> portTable(PortType portType) const override;
};

class FlowForByDataModel : public FlowDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("For By"); }
    // Differs from the caption by the missing space. Saved nodes carry the name, so a reworded
    // caption must not be copied here.
    QString name() const override { return QStringLiteral("ForBy"); }
    bool portCaptionVisible(PortType, PortIndex) const override { return true; }

protected:
    QList<PortSpec> portTable(PortType portType) const override;
};

class FlowForByWhileDataModel : public FlowDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("For By While"); }
    QString name() const override { return QStringLiteral("ForByWhile"); }
    bool portCaptionVisible(PortType, PortIndex) const override { return true; }

protected:
    QList<PortSpec> portTable(PortType portType) const override;
};

// A named variable that is set or read. It takes decimals like an addition, but with its ports
// the sum never exists, so its outputs carry nothing; the name is what it is for.
class VariableOperationDataModel : public BinaryOperationDataModel<DecimalData, DecimalData> {
    Q_OBJECT
public:
    ~VariableOperationDataModel() override;
    // The subclasses replace this and dataType() together, because a count from one class with
    // types from another would describe ports that do not exist.
    unsigned int nPorts(PortType portType) const override { return portType == PortType::In ? 2 : 1; }
    NodeDataType dataType(PortType portType, PortIndex portIndex) const override;
    QWidget* embeddedWidget() override;
    void compute() override;

    QJsonObject save() const override;
    void load(const QJsonObject& object) override;

public Q_SLOTS:
    // The argument is not used: the slot only announces output 0, and the text stays in the
    // editor.
    void onTextEdited(const QString& string);

protected:
    // Null until embeddedWidget() first runs, and null again once the editor is destroyed, so
    // check it before use. The editor holds the only copy of the name.
    QPointer<QLineEdit> nameEditor;
};

class VariableDataModel : public VariableOperationDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("SET/GET"); }
    QString name() const override { return QStringLiteral("SET/GET"); }
    // One decimal port on either side, without the text input that the base puts at index 0.
    unsigned int nPorts(PortType) const override { return 1; }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<DecimalData>(); }
};

class SetVariableDataModel : public VariableOperationDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("SET"); }
    QString name() const override { return QStringLiteral("SET"); }
    unsigned int nPorts(PortType portType) const override { return portType == PortType::In ? 2 : 1; }
    NodeDataType dataType(PortType, PortIndex portIndex) const override {
        // Holds for both sides: input 0 and the single output are flow, while input 1 is the
        // decimal.
        return portIndex == 0 ? dataTypeOf<FlowData>() : dataTypeOf<DecimalData>();
    }
};

class GetVariableDataModel : public VariableOperationDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("GET"); }
    QString name() const override { return QStringLiteral("GET"); }
    // No inputs at all, not even flow, so this node cannot be placed in a chain of steps.
    unsigned int nPorts(PortType portType) const override { return portType == PortType::Out ? 1 : 0; }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<DecimalData>(); }
};

} // namespace brantel::automation::nodes
