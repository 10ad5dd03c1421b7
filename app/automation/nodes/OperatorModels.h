/*
 * Defines the operator nodes: arithmetic on decimals and floats, and comparisons that give a
 * Boolean. The shared template keeps the ports, the operands and the result, while a concrete node
 * adds its names and a compute(). A value enters through setInData(), which stores it and calls
 * compute(); computeWith() then replaces the result and emits dataUpdated, after which outData()
 * hands out the new value.
 */
#pragma once

#include <QString>

#include <memory>

#include "NodeDataTypes.h"
#include "NodeDelegateModel.h"

// Two operands in, one result out, recomputed and announced at every arrival.
namespace brantel::automation::nodes {

using nodegraph::NodeDelegateModel;
using nodegraph::PortIndex;
using nodegraph::PortType;

// The operands are weak: a model does not keep its producers' values alive, and a value its
// producer has dropped counts as missing.
template <class Operand, class Result> class BinaryOperationDataModel : public NodeDelegateModel {
public:
    unsigned int nPorts(PortType portType) const override { return portType == PortType::In ? 2 : 1; }
    // The index is ignored because both operands have one type; a port type other than In is
    // answered with the result's.
    NodeDataType dataType(PortType portType, PortIndex) const override {
        return portType == PortType::In ? dataTypeOf<Operand>() : dataTypeOf<Result>();
    }
    void setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) override {
        // Noted before the cast, since a value of the wrong type also casts to null. Such a value
        // just counts as missing, whereas a null arrival first emits dataInvalidated, at which
        // point outData() still returns the old result.
        const bool empty = !nodeData;
        auto operand = std::dynamic_pointer_cast<Operand>(nodeData);
        if (empty)
            emit dataInvalidated(0);
        (portIndex == 0 ? firstOperand : secondOperand) = operand;
        // Runs for a null operand as well, so that the old result is dropped and the change
        // announced.
        compute();
    }
    std::shared_ptr<NodeData> outData(PortIndex) override { return result; }
    QWidget* embeddedWidget() override { return nullptr; }

    // Called at the end of each setInData(). An override has to set the result and emit
    // dataUpdated(0) itself unless it leaves that to computeWith().
    virtual void compute() = 0;

protected:
    // Sets the result from both operands (none when either is missing) and announces it.
    template <class Operation> void computeWith(Operation operation) {
        // The locked pointers keep both values alive through the operation, even if a producer
        // lets go of one meanwhile.
        const auto first = firstOperand.lock();
        const auto second = secondOperand.lock();
        // Stored before the signal, so a slot that calls outData() reads the new result. With 7
        // and 2 a subtraction stores 5; with 7 alone it stores null.
        result = first && second ? std::make_shared<Result>(operation(first->value, second->value)) : nullptr;
        emit dataUpdated(0);
    }

    std::weak_ptr<Operand> firstOperand;
    std::weak_ptr<Operand> secondOperand;
    // Operator nodes that take this value hold it only weakly, so this pointer has to keep it
    // alive for them until the next calculation.
    std::shared_ptr<Result> result;
};

// The port captions of the subtraction and the division: the two operands, then "Result".
QString operandPortCaption(PortType portType, PortIndex portIndex, const QString& first, const QString& second);

// Q_OBJECT cannot stand in a class template, so this plain class gives the decimal operators a
// meta-object. It stays abstract, as compute() is still pure.
class MathOperationDataModel : public BinaryOperationDataModel<DecimalData, DecimalData> {
    Q_OBJECT
};

class AdditionModel : public MathOperationDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Addition"); }
    QString name() const override { return QStringLiteral("Addition"); }
    void compute() override;
};

class SubtractionModel : public MathOperationDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Subtraction"); }
    QString name() const override { return QStringLiteral("Subtraction"); }
    bool portCaptionVisible(PortType, PortIndex) const override { return true; }
    QString portCaption(PortType portType, PortIndex portIndex) const override;
    void compute() override;
};

class MultiplicationModel : public MathOperationDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Multiplication"); }
    QString name() const override { return QStringLiteral("Multiplication"); }
    void compute() override;
};

class DivisionModel : public MathOperationDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Division"); }
    QString name() const override { return QStringLiteral("Division"); }
    bool portCaptionVisible(PortType, PortIndex) const override { return true; }
    QString portCaption(PortType portType, PortIndex portIndex) const override;
    void compute() override;
};

class FloatOperationDataModel : public BinaryOperationDataModel<FloatData, FloatData> {
    Q_OBJECT
};

class FloatSubtractionModel : public FloatOperationDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Subtraction"); }
    // Differs from the decimal subtraction's name although the captions are equal, so name() tells
    // the two apart.
    QString name() const override { return QStringLiteral("fsub"); }
    bool portCaptionVisible(PortType, PortIndex) const override { return true; }
    QString portCaption(PortType portType, PortIndex portIndex) const override;
    void compute() override;
};

// "==" of two decimals, and the base of the other five comparisons: exact IEEE comparisons.
class NumberEqualDataModel : public BinaryOperationDataModel<DecimalData, BooleanData> {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("=="); }
    QString name() const override { return QStringLiteral("NumberEqual"); }
    void compute() override;
};

// Takes its ports and result type from "==" and has to override caption(), name() and compute(),
// since a missed one would silently act as "==". The same holds for the four comparisons below.
class NumberLess : public NumberEqualDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("<"); }
    QString name() const override { return QStringLiteral("NumberLess"); }
    void compute() override;
};

class NumberLessEqual : public NumberEqualDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("<="); }
    QString name() const override { return QStringLiteral("NumberLessEqual"); }
    void compute() override;
};

class NumberGreater : public NumberEqualDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral(">"); }
    QString name() const override { return QStringLiteral("NumberGreater"); }
    void compute() override;
};

class NumberGreaterEqual : public NumberEqualDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral(">="); }
    QString name() const override { return QStringLiteral("NumberGreaterEqual"); }
    void compute() override;
};

class NumberNotEqual : public NumberEqualDataModel {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("!="); }
    QString name() const override { return QStringLiteral("NumberNotEqual"); }
    void compute() override;
};

// The equality of two Booleans.
class LogicDataModel : public BinaryOperationDataModel<BooleanData, BooleanData> {
    Q_OBJECT
public:
    QString caption() const override { return QStringLiteral("Equal"); }
    QString name() const override { return QStringLiteral("BooleanEqual"); }
    void compute() override;
};

} // namespace brantel::automation::nodes
