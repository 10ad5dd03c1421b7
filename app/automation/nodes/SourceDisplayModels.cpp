/*
 * Implements the nodes where values start and where they are shown. A source parses or copies what
 * is typed into its line edit and emits dataUpdated, and outData() then hands the value on; a
 * display receives one through setInData() and writes it into its label. Widgets are held through
 * QPointer, which turns null when the widget is deleted elsewhere, so the code tests it before
 * use. The sources and the text display also save and load their text as JSON strings.
 */
#include "SourceDisplayModels.h"

#include "EzFlowNodeRegistry.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

#include "EmbeddedWidgets.h"

namespace brantel::automation::nodes {

QString decimalText(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room. to_chars writes no terminating zero, hence the explicit length below. 0.1 becomes
    // "0.1" and 1e23 becomes "1e+23".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString fixedDecimalText(double value) {
    return QString::number(value, 'f', 6);
}

// ---- sources that parse their text

ParsedSourceDataModel::~ParsedSourceDataModel() {
    deleteUnlessEmbedded(editor);
}

QWidget* ParsedSourceDataModel::embeddedWidget() {
    if (editor)
        return editor;
    editor = new QLineEdit();
    // The stored texts use C conventions whatever the user's locale.
    if (acceptsDecimals()) {
        // The validator is a child of the editor and is deleted with it. It lets unfinished input
        // such as "-" through, which onTextEdited() then meets as a text that does not parse.
        auto* validator = new QDoubleValidator(editor);
        validator->setLocale(QLocale::c());
        editor->setValidator(validator);
    } else {
        auto* validator = new QIntValidator(editor);
        validator->setLocale(QLocale::c());
        editor->setValidator(validator);
    }
    editor->setMaximumSize(editor->sizeHint());
    // textChanged also fires for setText(), unlike textEdited, so this one connection covers
    // typing, the first fill below and load().
    connect(editor, &QLineEdit::textChanged, this, &ParsedSourceDataModel::onTextEdited);
    // Joined first, so this already publishes the value once.
    editor->setText(valueText());
    return editor;
}

void ParsedSourceDataModel::onTextEdited(const QString& string) {
    auto value = parse(string);
    if (!value) {
        // data is left as it was, so outData() goes on returning the last value that parsed.
        emit dataInvalidated(0);
        return;
    }
    data = std::move(value);
    emit dataUpdated(0);
}

QJsonObject ParsedSourceDataModel::save() const {
    QJsonObject object = NodeDelegateModel::save();
    // A string even for numbers, and load() relies on that: toString() gives an empty text for a
    // JSON number, which does not parse.
    object.insert(savedKey(), valueText());
    return object;
}

void ParsedSourceDataModel::load(const QJsonObject& object) {
    const QString key = savedKey();
    if (!object.contains(key))
        return;
    const QString text = object.value(key).toString();
    auto value = parse(text);
    if (!value)
        return;
    // Set directly because there may be no editor, in which case load() emits nothing. With an
    // editor whose text differs, setText() leads to onTextEdited(), which parses again and
    // announces the value.
    data = std::move(value);
    if (editor)
        editor->setText(text);
}

// valueText() casts data without a check, so it has to hold a DecimalData from the start; later
// only a successful parse replaces it. The integer and boolean sources follow the same rule.
NumberSourceDataModel::NumberSourceDataModel() {
    data = std::make_shared<DecimalData>(0.0);
}

std::shared_ptr<NodeData> NumberSourceDataModel::parse(const QString& text) const {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::make_shared<DecimalData>(value) : nullptr;
}

QString NumberSourceDataModel::valueText() const {
    return decimalText(std::static_pointer_cast<DecimalData>(data)->value);
}

IntegerSourceDataModel::IntegerSourceDataModel() {
    data = std::make_shared<IntegerData>(0);
}

// "2.5" gives none, and so does "3000000000", which does not fit an int.
std::shared_ptr<NodeData> IntegerSourceDataModel::parse(const QString& text) const {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::make_shared<IntegerData>(value) : nullptr;
}

QString IntegerSourceDataModel::valueText() const {
    return QString::number(std::static_pointer_cast<IntegerData>(data)->value);
}

BooleanSourceDataModel::BooleanSourceDataModel() {
    data = std::make_shared<BooleanData>(false);
}

// "5" and "-3" both give true and are saved again as "1"; the word "true" does not parse.
std::shared_ptr<NodeData> BooleanSourceDataModel::parse(const QString& text) const {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::make_shared<BooleanData>(value != 0) : nullptr;
}

QString BooleanSourceDataModel::valueText() const {
    return std::static_pointer_cast<BooleanData>(data)->value ? QStringLiteral("1") : QStringLiteral("0");
}

// ---- text source

TextSourceDataModel::~TextSourceDataModel() {
    deleteUnlessEmbedded(editor);
}

// Builds a new value at each call and keeps no reference to it, so the receiver must hold it for
// as long as it is needed.
std::shared_ptr<NodeData> TextSourceDataModel::outData(PortIndex) {
    return std::make_shared<TextData>(text);
}

QWidget* TextSourceDataModel::embeddedWidget() {
    if (!editor) {
        editor = new QLineEdit(text);
        // textEdited fires for typing but not for setText(), so load() can fill an open editor
        // without entering onTextEdited().
        connect(editor, &QLineEdit::textEdited, this, &TextSourceDataModel::onTextEdited);
    }
    return editor;
}

void TextSourceDataModel::onTextEdited(const QString& string) {
    text = string;
    if (editor)
        editor->adjustSize();
    emit dataUpdated(0);
}

QJsonObject TextSourceDataModel::save() const {
    QJsonObject object = NodeDelegateModel::save();
    object.insert(QStringLiteral("text"), text);
    return object;
}

void TextSourceDataModel::load(const QJsonObject& object) {
    if (!object.contains(QStringLiteral("text")))
        return;
    text = object.value(QStringLiteral("text")).toString();
    if (editor)
        editor->setText(text);
}

// ---- displays

namespace {

// Takes the pointer by reference so that a new label lands in the model's own member. A label
// deleted elsewhere is replaced at the next call.
QLabel* displayLabel(QPointer<QLabel>& label) {
    if (!label) {
        label = new QLabel();
        label->setMargin(3);
    }
    return label;
}

// Keeps the arriving value when it has the display's type (none otherwise) and shows it.
template <class Data, class Format>
void showDisplayValue(std::shared_ptr<Data>& data, QLabel* label, const std::shared_ptr<NodeData>& nodeData,
    Format format) {
    // A null or wrongly typed value becomes null here and empties the label instead of leaving the
    // old text. The value is held strongly, unlike an operator's operands.
    data = std::dynamic_pointer_cast<Data>(nodeData);
    if (!label)
        return;
    if (data)
        label->setText(format(data->value));
    else
        label->clear();
    label->adjustSize();
}

} // namespace

NumberDisplayDataModel::~NumberDisplayDataModel() {
    deleteUnlessEmbedded(label);
}

void NumberDisplayDataModel::setInData(std::shared_ptr<NodeData> nodeData, PortIndex) {
    showDisplayValue(data, label, nodeData, fixedDecimalText);
}

QWidget* NumberDisplayDataModel::embeddedWidget() {
    return displayLabel(label);
}

NodeDataType FlowDisplayDataModel::dataType(PortType, PortIndex portIndex) const {
    return portIndex == 0 ? dataTypeOf<FlowData>() : valueType();
}

DecimalDisplayDataModel::~DecimalDisplayDataModel() {
    deleteUnlessEmbedded(label);
}

void DecimalDisplayDataModel::setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) {
    // Flow arrivals stop here; passed on, they would not cast to DecimalData and would blank the
    // label.
    if (portIndex == 0)
        return;
    showDisplayValue(data, label, nodeData, fixedDecimalText);
}

QWidget* DecimalDisplayDataModel::embeddedWidget() {
    return displayLabel(label);
}

BooleanDisplayDataModel::~BooleanDisplayDataModel() {
    deleteUnlessEmbedded(label);
}

void BooleanDisplayDataModel::setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) {
    if (portIndex == 0)
        return;
    showDisplayValue(data, label, nodeData,
        [](bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); });
}

QWidget* BooleanDisplayDataModel::embeddedWidget() {
    return displayLabel(label);
}

// The label exists from the start, unlike in the other displays, so load() can fill it before the
// node is shown. As a widget it needs a QApplication to exist first.
TextDisplayDataModel::TextDisplayDataModel() : label(new QLabel(QStringLiteral("Resulting Text"))) {
    label->setMargin(3);
}

TextDisplayDataModel::~TextDisplayDataModel() {
    deleteUnlessEmbedded(label);
}

void TextDisplayDataModel::setInData(std::shared_ptr<NodeData> nodeData, PortIndex portIndex) {
    if (portIndex == 0)
        return;
    const auto textData = std::dynamic_pointer_cast<TextData>(nodeData);
    text = textData ? textData->text : QString();
    if (label) {
        label->setText(text);
        label->adjustSize();
    }
}

QJsonObject TextDisplayDataModel::save() const {
    QJsonObject object = NodeDelegateModel::save();
    // Saves what is shown, so the placeholder is saved too when nothing has arrived. The text
    // member stands in only once the label is gone.
    object.insert(QStringLiteral("text"), label ? label->text() : text);
    return object;
}

void TextDisplayDataModel::load(const QJsonObject& object) {
    if (!object.contains(QStringLiteral("text")) || !label)
        return;
    // The pair \r\n comes first so that a Windows line end turns into one marker, not two. The
    // replacement is a backslash and the letter n, so the label gets no real line break.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    label->setText(object.value(QStringLiteral("text")).toString().replace(lineBreak, QStringLiteral("\\n")));
}

} // namespace brantel::automation::nodes

namespace brantel::automation {

void registerSourceModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Sources");
    registry.registerModel<nodes::NumberSourceDataModel>(category);
    registry.registerModel<nodes::TextSourceDataModel>(category);
    registry.registerModel<nodes::BooleanSourceDataModel>(category);
    registry.registerModel<nodes::IntegerSourceDataModel>(category);
}

// NumberDisplayDataModel is the one display here without flow ports; the other three derive from
// FlowDisplayDataModel, which is abstract and cannot be registered itself.
void registerDisplayModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Displays");
    registry.registerModel<nodes::NumberDisplayDataModel>(category);
    registry.registerModel<nodes::TextDisplayDataModel>(category);
    registry.registerModel<nodes::DecimalDisplayDataModel>(category);
    registry.registerModel<nodes::BooleanDisplayDataModel>(category);
}

} // namespace brantel::automation
