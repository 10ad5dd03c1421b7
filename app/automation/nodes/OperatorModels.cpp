/*
 * Supplies the calculation of each operator node and registers the nodes under their categories.
 * An arriving operand leads the base class to call compute(), which hands one function to
 * computeWith(); that locks both operands, stores the result and announces it. Only division steps
 * in earlier, to deal with a zero divisor.
 */
#include "OperatorModels.h"

#include "EzFlowNodeRegistry.h"

#include <functional>

namespace brantel::automation::nodes {

// Input 0 gets the first text and input 1 the second; a higher input index, or a port type that is
// neither In nor Out, gets an empty caption.
QString operandPortCaption(PortType portType, PortIndex portIndex, const QString& first, const QString& second) {
    if (portType == PortType::Out)
        return QStringLiteral("Result");
    if (portType != PortType::In)
        return {};
    return portIndex == 0 ? first : portIndex == 1 ? second : QString();
}

void AdditionModel::compute() {
    computeWith(std::plus<double>());
}

QString SubtractionModel::portCaption(PortType portType, PortIndex portIndex) const {
    return operandPortCaption(portType, portIndex, QStringLiteral("Minuend"), QStringLiteral("Subtrahend"));
}

void SubtractionModel::compute() {
    computeWith(std::minus<double>());
}

void MultiplicationModel::compute() {
    computeWith(std::multiplies<double>());
}

QString DivisionModel::portCaption(PortType portType, PortIndex portIndex) const {
    return operandPortCaption(portType, portIndex, QStringLiteral("Dividend"), QStringLiteral("Divisor"));
}

void DivisionModel::compute() {
    // A zero divisor (-0.0 included) clears the result even while the dividend is missing.
    const auto divisor = secondOperand.lock();
    // 6 / 4 goes on to computeWith() and gives 1.5, while 6 / 0 ends here with no result instead
    // of infinity. A NaN divisor does not equal 0.0, so it goes on too and gives NaN.
    if (divisor && divisor->value == 0.0) {
        result = nullptr;
        emit dataUpdated(0);
        return;
    }
    computeWith(std::divides<double>());
}

QString FloatSubtractionModel::portCaption(PortType portType, PortIndex portIndex) const {
    return operandPortCaption(portType, portIndex, QStringLiteral("Minuend"), QStringLiteral("Subtrahend"));
}

void FloatSubtractionModel::compute() {
    computeWith([](float first, float second) -> float { return first - second; });
}

// No tolerance is applied: 0.1 + 0.2 from an addition is 0.30000000000000004 and so differs from
// 0.3. NaN equals nothing, itself included.
void NumberEqualDataModel::compute() {
    computeWith(std::equal_to<double>());
}

void NumberLess::compute() {
    computeWith(std::less<double>());
}

void NumberLessEqual::compute() {
    computeWith(std::less_equal<double>());
}

void NumberGreater::compute() {
    computeWith(std::greater<double>());
}

void NumberGreaterEqual::compute() {
    computeWith(std::greater_equal<double>());
}

// The one comparison here that is true when an operand is NaN.
void NumberNotEqual::compute() {
    computeWith(std::not_equal_to<double>());
}

// Two false inputs give true, as two true ones do; a missing input gives no result, not false.
void LogicDataModel::compute() {
    computeWith(std::equal_to<bool>());
}

} // namespace brantel::automation::nodes

namespace brantel::automation {

void registerOperatorModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Operators");
    registry.registerModel<nodes::AdditionModel>(category);
    registry.registerModel<nodes::SubtractionModel>(category);
    registry.registerModel<nodes::MultiplicationModel>(category);
    registry.registerModel<nodes::DivisionModel>(category);
}

void registerFloatOperatorModels(nodegraph::NodeDelegateModelRegistry& registry) {
    registry.registerModel<nodes::FloatSubtractionModel>(QStringLiteral("Float Operators"));
}

void registerLogicModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Logic");
    registry.registerModel<nodes::LogicDataModel>(category);
    registry.registerModel<nodes::NumberEqualDataModel>(category);
    registry.registerModel<nodes::NumberLess>(category);
    registry.registerModel<nodes::NumberLessEqual>(category);
    registry.registerModel<nodes::NumberGreater>(category);
    registry.registerModel<nodes::NumberGreaterEqual>(category);
    registry.registerModel<nodes::NumberNotEqual>(category);
}

} // namespace brantel::automation
