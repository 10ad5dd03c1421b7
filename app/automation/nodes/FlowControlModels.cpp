/*
 * Fills in the port tables of the branch and loop markers, keeps the name typed into a variable
 * node, and registers the models under three palette categories. A marker consults its table
 * afresh for each count, type or caption, so a port's position in the returned list is its index.
 * Variable nodes have no table; their name lives only in a line editor that embeddedWidget()
 * creates, and save() and load() go through that editor. So embeddedWidget() has to run before
 * load() for a stored name to be taken up.
 */
#include "FlowControlModels.h"

#include "EzFlowNodeRegistry.h"

#include <QJsonValue>
#include <QLineEdit>

#include <functional>

#include "EmbeddedWidgets.h"

namespace brantel::automation::nodes {

// A count of 0 gives an empty list, so that side of the node has no ports; 2 gives two equal
// entries. The Start, End and Exit markers pass a comparison, which arrives here as 0 or 1.
QList<PortSpec> flowPorts(int count) {
    return QList<PortSpec>(count, PortSpec{QString(), dataTypeOf<FlowData>()});
}

namespace {

PortSpec flowPort(const QString& caption) {
    return {caption, dataTypeOf<FlowData>()};
}

PortSpec decimalPort(const QString& caption) {
    return {caption, dataTypeOf<DecimalData>()};
}

PortSpec booleanPort(const QString& caption) {
    return {caption, dataTypeOf<BooleanData>()};
}

// The inputs the three counting loops begin with.
QList<PortSpec> loopInputs() {
    // Three entries, so whatever a loop appends starts at index 3.
    return {flowPort(QStringLiteral("Flow")), {QStringLiteral("Control Var"), dataTypeOf<TextData>()},
        decimalPort(QStringLiteral("From"))};
}

} // namespace

QList<PortSpec> BranchDataModel::portTable(PortType portType) const {
    if (portType == PortType::In)
        return {flowPort(QStringLiteral("Flow")), booleanPort(QStringLiteral("Condition"))};
    // The order fixes the indices: True is output 0 and False is output 1.
    return {flowPort(QStringLiteral("True")), flowPort(QStringLiteral("False"))};
}

QList<PortSpec> FlowForDataModel::portTable(PortType portType) const {
    if (portType == PortType::In)
        return loopInputs() << decimalPort(QStringLiteral("To"));
    // "For" types its Index as a flow and its Completed as a decimal, unlike the other loops.
    return {flowPort(QStringLiteral("Body")), flowPort(QStringLiteral("Index")),
        decimalPort(QStringLiteral("Completed"))};
}

QList<PortSpec> FlowForByDataModel::portTable(PortType portType) const {
    // The inputs run Flow 0, Control Var 1, From 2, To 3, By 4.
    if (portType == PortType::In)
        return loopInputs() << decimalPort(QStringLiteral("To")) << decimalPort(QStringLiteral("By"));
    return {flowPort(QStringLiteral("Body")), decimalPort(QStringLiteral("Index")),
        flowPort(QStringLiteral("Completed"))};
}

QList<PortSpec> FlowForByWhileDataModel::portTable(PortType portType) const {
    // There is no To here, so By sits at index 3 instead of the 4 it has in "For By", and the
    // boolean While takes 4.
    if (portType == PortType::In)
        return loopInputs() << decimalPort(QStringLiteral("By")) << booleanPort(QStringLiteral("While"));
    return {flowPort(QStringLiteral("Body")), decimalPort(QStringLiteral("Index")),
        flowPort(QStringLiteral("Completed"))};
}

// The QPointer reads null once something else, such as the scene item, has destroyed the editor,
// so it is not deleted twice. Turning it into a QWidget pointer needs the full QLineEdit type,
// which this file includes and the header does not.
VariableOperationDataModel::~VariableOperationDataModel() {
    deleteUnlessEmbedded(nameEditor);
}

NodeDataType VariableOperationDataModel::dataType(PortType portType, PortIndex portIndex) const {
    return portType == PortType::In && portIndex == 0 ? dataTypeOf<TextData>() : dataTypeOf<DecimalData>();
}

QWidget* VariableOperationDataModel::embeddedWidget() {
    // Later calls hand out the same editor. If it was destroyed in the meantime, a new one is
    // built that starts again with "var".
    if (nameEditor)
        return nameEditor;
    nameEditor = new QLineEdit(QStringLiteral("var"));
    // textEdited fires when the user types but not on setText(), so load() restores a name without
    // announcing new data.
    connect(nameEditor, &QLineEdit::textEdited, this, &VariableOperationDataModel::onTextEdited);
    nameEditor->setAttribute(Qt::WA_TranslucentBackground, true);
    nameEditor->setStyleSheet(
        QStringLiteral("border: 1px  solid gray; background-color: rgba(0,0,0,0%); color : white;"));
    // Ignored makes the layout disregard the editor's own width hint, so a long name does not
    // widen the node.
    nameEditor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return nameEditor;
}

void VariableOperationDataModel::compute() {
    computeWith(std::plus<double>());
}

void VariableOperationDataModel::onTextEdited(const QString&) {
    emit dataUpdated(0);
}

QJsonObject VariableOperationDataModel::save() const {
    QJsonObject object = NodeDelegateModel::save();
    // Without an editor the key is left out, rather than written with an empty name.
    if (nameEditor)
        object.insert(QStringLiteral("variable"), nameEditor->text());
    return object;
}

void VariableOperationDataModel::load(const QJsonObject& object) {
    // An object without the key leaves the present text, for instance the initial "var". A value
    // that is not a string turns into an empty one and clears the editor.
    if (nameEditor && object.contains(QStringLiteral("variable")))
        nameEditor->setText(object.value(QStringLiteral("variable")).toString());
}

} // namespace brantel::automation::nodes

namespace brantel::automation {

void registerVariableModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Variables");
    registry.registerModel<nodes::VariableDataModel>(category);
    registry.registerModel<nodes::SetVariableDataModel>(category);
    registry.registerModel<nodes::GetVariableDataModel>(category);
}

void registerFlowModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Flow");
    registry.registerModel<nodes::FlowDataModel>(category);
    registry.registerModel<nodes::FlowStartDataModel>(category);
    registry.registerModel<nodes::FlowEndDataModel>(category);
    registry.registerModel<nodes::FlowExitDataModel>(category);
    registry.registerModel<nodes::FlowMergeDataModel>(category);
}

void registerBranchModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Branches");
    registry.registerModel<nodes::BranchDataModel>(category);
    registry.registerModel<nodes::FlowForDataModel>(category);
    registry.registerModel<nodes::FlowForByDataModel>(category);
    registry.registerModel<nodes::FlowForByWhileDataModel>(category);
    registry.registerModel<nodes::FlowWhileDataModel>(category);
}

} // namespace brantel::automation
