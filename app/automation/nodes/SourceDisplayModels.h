#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <memory>

#include "NodeDataTypes.h"
#include "NodeDelegateModel.h"

// Sources turn text typed into a node into a value; displays show the value that arrives.
namespace brantel::automation::nodes {

using nodegraph::NodeDelegateModel;
using nodegraph::PortIndex;
using nodegraph::PortType;

// The line edit of the number, integer and boolean sources: the value is parsed from every text
// change, and a text that does not parse keeps the previous value.
class ParsedSourceDataModel : public NodeDelegateModel {
    Q_OBJECT
public:
    ~ParsedSourceDataModel() override;
    bool captionVisible() const override { return false; }
    unsigned int nPorts(PortType portType) const override { return portType == PortType::Out ? 1 : 0; }
    void setInData(std::shared_ptr<NodeData>, PortIndex) override {}
    std::shared_ptr<NodeData> outData(PortIndex) override { return data; }
    QWidget* embeddedWidget() override;

    QJsonObject save() const override;
    void load(const QJsonObject& object) override;

public Q_SLOTS:
    void onTextEdited(const QString& string);

protected:
    // The saved key: "number" or "boolean".
    virtual QString savedKey() const = 0;
    // The value of a text, or none when it does not parse.
    virtual std::shared_ptr<NodeData> parse(const QString& text) const = 0;
    // The text that stands for the current value, in the editor and in the saved entry.
    virtual QString valueText() const = 0;
    virtual bool acceptsDecimals() const { return true; }

    std::shared_ptr<NodeData> data;
    QPointer<QLineEdit> editor;
};

class NumberSourceDataModel : public ParsedSourceDataModel {
    Q_OBJECT
public:
    NumberSourceDataModel();
    QString caption() const override { return QStringLiteral("Number Source"); }
    QString name() const override { return QStringLiteral("NumberSource"); }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<DecimalData>(); }

protected:
    QString savedKey() const override { return QStringLiteral("number"); }
    std::shared_ptr<NodeData> parse(const QString& text) const override;
    QString valueText() const override;
};

class IntegerSourceDataModel : public ParsedSourceDataModel {
    Q_OBJECT
public:
    IntegerSourceDataModel();
    QString caption() const override { return QStringLiteral("Integer Source"); }
    QString name() const override { return QStringLiteral("IntegerSource"); }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<IntegerData>(); }

protected:
    QString savedKey() const override { return QStringLiteral("number"); }
    std::shared_ptr<NodeData> parse(const QString& text) const override;
    QString valueText() const override;
};

class BooleanSourceDataModel : public ParsedSourceDataModel {
    Q_OBJECT
public:
    BooleanSourceDataModel();
    QString caption() const override { return QStringLiteral("Boolean Source"); }
    QString name() const override { return QStringLiteral("BooleanSource"); }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<BooleanData>(); }

protected:
    QString savedKey() const override { return QStringLiteral("boolean"); }
    std::shared_ptr<NodeData> parse(const QString& text) const override;
    QString valueText() const override;
    bool acceptsDecimals() const override { return false; }
};

// Keeps its text in the model, so that it has a value and a saved entry before its node is shown.
class TextSourceDataModel : public NodeDelegateModel {
    Q_OBJECT
public:
    ~TextSourceDataModel() override;
    QString caption() const override { return QStringLiteral("Text Source"); }
    bool captionVisible() const override { return false; }
    QString name() const override { return QStringLiteral("TextSource"); }
    unsigned int nPorts(PortType portType) const override { return portType == PortType::Out ? 1 : 0; }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<TextData>(); }
    void setInData(std::shared_ptr<NodeData>, PortIndex) override {}
    std::shared_ptr<NodeData> outData(PortIndex) override;
    QWidget* embeddedWidget() override;

    QJsonObject save() const override;
    void load(const QJsonObject& object) override;

public Q_SLOTS:
    void onTextEdited(const QString& string);

private:
    QString text = QStringLiteral("Default Text");
    QPointer<QLineEdit> editor;
};

// Shows a decimal in fixed notation with six decimals; one value port, no flow.
class NumberDisplayDataModel : public NodeDelegateModel {
    Q_OBJECT
public:
    ~NumberDisplayDataModel() override;
    QString caption() const override { return QStringLiteral("Result"); }
    bool captionVisible() const override { return false; }
    QString name() const override { return QStringLiteral("Result"); }
    unsigned int nPorts(PortType portType) const override { return portType == PortType::In ? 1 : 0; }
    NodeDataType dataType(PortType, PortIndex) const override { return dataTypeOf<DecimalData>(); }
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override;
    std::shared_ptr<NodeData> outData(PortIndex) override { return nullptr; }
    QWidget* embeddedWidget() override;

protected:
    // Stores the value (none for another type) and shows it when the label exists.
    void showDecimal(const std::shared_ptr<NodeData>& nodeData);
    std::shared_ptr<DecimalData> data;
    QPointer<QLabel> label;
};

// The displays that sit in a flow: port 0 on both sides is the flow, input 1 the value.
class FlowDisplayDataModel : public NodeDelegateModel {
    Q_OBJECT
public:
    unsigned int nPorts(PortType portType) const override { return portType == PortType::In ? 2 : 1; }
    NodeDataType dataType(PortType, PortIndex portIndex) const override;
    std::shared_ptr<NodeData> outData(PortIndex) override { return nullptr; }

protected:
    virtual NodeDataType valueType() const = 0;
};

class DecimalDisplayDataModel : public FlowDisplayDataModel {
    Q_OBJECT
public:
    ~DecimalDisplayDataModel() override;
    QString caption() const override { return QStringLiteral("Decimal Display"); }
    QString name() const override { return QStringLiteral("DecimalDisplay"); }
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override;
    QWidget* embeddedWidget() override;

protected:
    NodeDataType valueType() const override { return dataTypeOf<DecimalData>(); }

private:
    std::shared_ptr<DecimalData> data;
    QPointer<QLabel> label;
};

class BooleanDisplayDataModel : public FlowDisplayDataModel {
    Q_OBJECT
public:
    ~BooleanDisplayDataModel() override;
    QString caption() const override { return QStringLiteral("Boolean Display"); }
    QString name() const override { return QStringLiteral("BooleanDisplay"); }
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override;
    QWidget* embeddedWidget() override;

protected:
    NodeDataType valueType() const override { return dataTypeOf<BooleanData>(); }

private:
    std::shared_ptr<BooleanData> data;
    QPointer<QLabel> label;
};

class TextDisplayDataModel : public FlowDisplayDataModel {
    Q_OBJECT
public:
    TextDisplayDataModel();
    ~TextDisplayDataModel() override;
    QString caption() const override { return QStringLiteral("Text Display"); }
    QString name() const override { return QStringLiteral("TextDisplay"); }
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override;
    QWidget* embeddedWidget() override { return label; }

    QJsonObject save() const override;
    void load(const QJsonObject& object) override;

protected:
    NodeDataType valueType() const override { return dataTypeOf<TextData>(); }

private:
    QPointer<QLabel> label;
    QString text;
};

// The shortest text that reads back as the same number (C conventions).
QString decimalText(double value);
// Fixed notation with six decimals, as every decimal display shows a value.
QString fixedDecimalText(double value);

} // namespace brantel::automation::nodes
