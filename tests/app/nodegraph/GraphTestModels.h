/*
 * Supplies node models that keep their state in public fields, so a test can follow values through
 * a graph without a scene. A value enters through setInData() or setValue(), is stored, and is
 * then announced with dataUpdated(0), after which outData() hands it out. The value is stored
 * before the signal, because a directly connected listener may fetch it at once. A null pointer
 * stands for "no value" throughout.
 */
#pragma once

#include "NodeDelegateModel.h"
#include "NodeDelegateModelRegistry.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <optional>

// Small node models for testing the graph layer on its own: a number source, a sum, a display,
// a text display of the "Text" type and a pass-through for cycles.
namespace brantel::nodegraph::testing {

// The value is const, so one shared instance can go to several receivers without any of them
// changing it for the others. A new number means a new object.
class NumberData final : public NodeData {
public:
    explicit NumberData(double v) : value(v) {}
    NodeDataType type() const override { return {QStringLiteral("num"), QStringLiteral("Number")}; }
    const double value;
};

// Has to stay equal to NumberData::type(): ports describe themselves with this function, the data
// with the other.
inline NodeDataType numberType() { return {QStringLiteral("num"), QStringLiteral("Number")}; }

// Holds no data until a number is typed, set or loaded; until then outData() gives null.
class SourceModel final : public NodeDelegateModel {
public:
    QString caption() const override { return QStringLiteral("Source"); }
    QString name() const override { return QStringLiteral("Source"); }
    unsigned int nPorts(PortType type) const override { return type == PortType::Out ? 1 : 0; }
    NodeDataType dataType(PortType, PortIndex) const override { return numberType(); }
    void setInData(std::shared_ptr<NodeData>, PortIndex) override {}
    std::shared_ptr<NodeData> outData(PortIndex) override { return data; }
    QWidget* embeddedWidget() override {
        // The editor is made on the first request and then reused, so the connection below is made
        // once.
        if (!editor) {
            editor = new QLineEdit();
            // textEdited reports typing by the user but not setText(). With this as the context,
            // the connection ends with the model.
            QObject::connect(editor, &QLineEdit::textEdited, this, [this](const QString& text) {
                bool ok = false;
                const double v = text.toDouble(&ok);
                // Text that is no number, such as "" or "abc", keeps the last value and announces
                // nothing.
                if (ok)
                    setValue(v);
            });
        }
        return editor;
    }
    void setValue(double v) {
        data = std::make_shared<NumberData>(v);
        emit dataUpdated(0);
    }
    // Adds to what the base class saves. Without a number no "value" key is written, and load()
    // then leaves the data as it is.
    QJsonObject save() const override {
        QJsonObject object = NodeDelegateModel::save();
        if (data)
            object.insert(QStringLiteral("value"), data->value);
        return object;
    }
    // Replaces the data without emitting dataUpdated() and without touching the editor's text,
    // unlike setValue().
    void load(const QJsonObject& object) override {
        if (object.contains(QStringLiteral("value")))
            data = std::make_shared<NumberData>(object.value(QStringLiteral("value")).toDouble());
    }

    std::shared_ptr<NumberData> data;
    QLineEdit* editor = nullptr;
};

class SumModel final : public NodeDelegateModel {
public:
    QString caption() const override { return QStringLiteral("Sum"); }
    QString name() const override { return QStringLiteral("Sum"); }
    bool portCaptionVisible(PortType, PortIndex) const override { return true; }
    QString portCaption(PortType type, PortIndex index) const override {
        return type == PortType::Out ? QStringLiteral("Result") : index == 0 ? QStringLiteral("A") : QStringLiteral("B");
    }
    unsigned int nPorts(PortType type) const override { return type == PortType::In ? 2 : 1; }
    NodeDataType dataType(PortType, PortIndex) const override { return numberType(); }
    // Index 0 fills the first operand and any other index the second. The cast gives null for
    // missing data and for data of another type, which empties that operand.
    void setInData(std::shared_ptr<NodeData> data, PortIndex index) override {
        (index == 0 ? first : second) = std::dynamic_pointer_cast<NumberData>(data);
        // Both operands are needed: 2 and 3 give 5, and taking one away makes the result null.
        // That null is announced too, so that receivers can drop the old sum.
        result = first && second ? std::make_shared<NumberData>(first->value + second->value) : nullptr;
        emit dataUpdated(0);
    }
    std::shared_ptr<NodeData> outData(PortIndex) override { return result; }
    QWidget* embeddedWidget() override { return nullptr; }

    std::shared_ptr<NumberData> first, second, result;
};

class DisplayModel final : public NodeDelegateModel {
public:
    QString caption() const override { return QStringLiteral("Display"); }
    QString name() const override { return QStringLiteral("Display"); }
    unsigned int nPorts(PortType type) const override { return type == PortType::In ? 1 : 0; }
    NodeDataType dataType(PortType, PortIndex) const override { return numberType(); }
    // Counts each call, those with null included, so a test can tell how often data was delivered
    // and not just what came last.
    void setInData(std::shared_ptr<NodeData> data, PortIndex) override {
        ++arrivals;
        const auto number = std::dynamic_pointer_cast<NumberData>(data);
        // Null or foreign data clears the value and the text. The number 2.5 is shown as
        // "2.500000". The shown field works without a label, which exists only after
        // embeddedWidget() was called.
        shown = number ? std::optional<double>(number->value) : std::nullopt;
        if (label)
            label->setText(number ? QString::number(number->value, 'f', 6) : QString());
    }
    std::shared_ptr<NodeData> outData(PortIndex) override { return nullptr; }
    QWidget* embeddedWidget() override {
        if (!label)
            label = new QLabel();
        return label;
    }
    bool resizable() const override { return true; }

    std::optional<double> shown;
    int arrivals = 0;
    QLabel* label = nullptr;
};

class UpperTextModel final : public NodeDelegateModel {
public:
    // The menu lists this key, "Upper Text", which differs from both name() and caption().
    static QString registryKey() { return QStringLiteral("Upper Text"); }
    QString caption() const override { return QStringLiteral("Upper"); }
    QString name() const override { return QStringLiteral("UpperText"); }
    unsigned int nPorts(PortType) const override { return 1; }
    NodeDataType dataType(PortType type, PortIndex) const override {
        // The two ids differ only in case, "Text" going in and "text" coming out, while the second
        // string is the same for both.
        return type == PortType::In ? NodeDataType{QStringLiteral("Text"), QStringLiteral("Text")}
                                    : NodeDataType{QStringLiteral("text"), QStringLiteral("Text")};
    }
    void setInData(std::shared_ptr<NodeData>, PortIndex) override {}
    std::shared_ptr<NodeData> outData(PortIndex) override { return nullptr; }
    QWidget* embeddedWidget() override { return nullptr; }
};

// Passes what arrives straight on, announcing it again each time.
class EchoModel final : public NodeDelegateModel {
public:
    QString caption() const override { return QStringLiteral("Echo"); }
    QString name() const override { return QStringLiteral("Echo"); }
    unsigned int nPorts(PortType) const override { return 1; }
    NodeDataType dataType(PortType, PortIndex) const override { return numberType(); }
    // There is no check for an unchanged value, so in a cycle this model keeps announcing as long
    // as data arrives; arrivals tells how many rounds took place.
    void setInData(std::shared_ptr<NodeData> data, PortIndex) override {
        ++arrivals;
        value = data;
        emit dataUpdated(0);
    }
    std::shared_ptr<NodeData> outData(PortIndex) override { return value; }
    QWidget* embeddedWidget() override { return nullptr; }

    std::shared_ptr<NodeData> value;
    int arrivals = 0;
};

// Each call gives a fresh registry. The order matters to the menu test: categories are expected as
// first registered, and Echo, registered last, joins Operators after Sum.
inline std::shared_ptr<NodeDelegateModelRegistry> testRegistry() {
    auto registry = std::make_shared<NodeDelegateModelRegistry>();
    registry->registerModel<SourceModel>(QStringLiteral("Sources"));
    registry->registerModel<SumModel>(QStringLiteral("Operators"));
    registry->registerModel<DisplayModel>(QStringLiteral("Displays"));
    registry->registerModel<UpperTextModel>(QStringLiteral("Text"));
    registry->registerModel<EchoModel>(QStringLiteral("Operators"));
    return registry;
}

} // namespace brantel::nodegraph::testing
