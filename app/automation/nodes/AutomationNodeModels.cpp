/*
 * Builds the small edit forms of two automation nodes and moves their values between form, model
 * members and JSON. The members hold the truth: a user's edit goes through a slot into its member
 * and then emits dataUpdated, while load fills the members first and syncEditors then copies them
 * into the widgets. A form is built only when embeddedWidget is called, so load and save also work
 * with no widgets at all. JSON keys that a node does not edit pass through KeptKeys from load to
 * save.
 */
#include "AutomationNodeModels.h"

#include "EzFlowNodeRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "EmbeddedWidgets.h"

namespace brantel::automation::nodes {

void KeptKeys::take(const QJsonObject& object) {
    // Starts empty, so a second load does not carry over a key that only the first object had.
    values = {};
    for (const QString& key : keys) {
        // Tests presence rather than value: a key stored as JSON null is kept and written back as
        // null, while a missing key stays missing.
        if (object.contains(key))
            values.insert(key, object.value(key));
    }
}

// Insert replaces an existing key, so the save methods call this before they write their own
// members, which then win on a clash.
void KeptKeys::addTo(QJsonObject& object) const {
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), it.value());
}

namespace {

// Reads a JSON string, trimmed, into `member`; anything else keeps the member.
void loadTrimmedText(const QJsonObject& object, const QString& key, QString& member) {
    // A missing key gives an undefined value, which is no string, so the member's default
    // survives. An empty string is a string and does overwrite the member.
    const QJsonValue value = object.value(key);
    if (value.isString())
        member = value.toString().trimmed();
}

void loadBoolean(const QJsonObject& object, const QString& key, bool& member) {
    const QJsonValue value = object.value(key);
    if (value.isBool())
        member = value.toBool();
}

// A whole number that fits 32 bits; anything else keeps the member.
void loadWholeNumber(const QJsonObject& object, const QString& key, qint32& member) {
    // JSON numbers are doubles: 90.0 is taken as 90, while 90.5 and the string "90" leave the
    // member alone.
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return;
    const double number = value.toDouble();
    // The range is checked before the cast because converting a double that does not fit qint32 is
    // undefined behaviour.
    if (number == std::floor(number) && number >= std::numeric_limits<qint32>::min()
        && number <= std::numeric_limits<qint32>::max())
        member = qint32(number);
}

// The container of a node form: a vertical box with margins 4, and a form of rows in it.
QFormLayout* automationFormLayout(QWidget* container) {
    // The box becomes the container's own layout and the form is nested in it. Callers add
    // labelled rows to the returned form, and reach the box through container->layout() to put
    // full-width widgets below those rows.
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* form = new QFormLayout();
    form->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(form);
    return form;
}

} // namespace

// ---- definition

AutomationDefinitionDataModel::AutomationDefinitionDataModel() = default;

// The container is created without a parent, so the model has to deal with it here. It is a
// QPointer and reads as null if the widget was already deleted elsewhere.
AutomationDefinitionDataModel::~AutomationDefinitionDataModel() {
    deleteUnlessEmbedded(container);
}

// Returns the same form on each call while it lives. If the form was deleted, the QPointer is null
// and a new one is built, which also replaces the raw editor pointers.
QWidget* AutomationDefinitionDataModel::embeddedWidget() {
    if (container)
        return container;
    container = new QWidget();
    QFormLayout* form = automationFormLayout(container);
    idEdit = new QLineEdit(container);
    nameEdit = new QLineEdit(container);
    entryEdit = new QLineEdit(container);
    safetyCombo = new QComboBox(container);
    safetyCombo->addItems({QStringLiteral("read-only"), QStringLiteral("safe-write"), QStringLiteral("guarded"),
        QStringLiteral("destructive"), QStringLiteral("external")});
    safetyCombo->setEditable(false);
    timeoutSpin = new QSpinBox(container);
    timeoutSpin->setRange(1, 86400);
    outputEdit = new QLineEdit(container);
    form->addRow(QStringLiteral("Id"), idEdit);
    form->addRow(QStringLiteral("Name"), nameEdit);
    form->addRow(QStringLiteral("Entry"), entryEdit);
    form->addRow(QStringLiteral("Safety"), safetyCombo);
    form->addRow(QStringLiteral("Timeout"), timeoutSpin);
    form->addRow(QStringLiteral("Output"), outputEdit);
    networkCheck = new QCheckBox(QStringLiteral("Network"), container);
    confirmationCheck = new QCheckBox(QStringLiteral("Requires confirmation"), container);
    container->layout()->addWidget(networkCheck);
    container->layout()->addWidget(confirmationCheck);

    // Connected only after the widgets are set up: adding the first combo item selects
    // "read-only", and setRange moves the spin box from 0 to 1. With the slots already attached,
    // those changes would overwrite the model's safety and timeout.
    connect(idEdit, &QLineEdit::textEdited, this, &AutomationDefinitionDataModel::onIdEdited);
    connect(nameEdit, &QLineEdit::textEdited, this, &AutomationDefinitionDataModel::onNameEdited);
    connect(entryEdit, &QLineEdit::textEdited, this, &AutomationDefinitionDataModel::onEntryEdited);
    connect(safetyCombo, &QComboBox::currentTextChanged, this, &AutomationDefinitionDataModel::onSafetyChanged);
    connect(networkCheck, &QCheckBox::stateChanged, this, &AutomationDefinitionDataModel::onNetworkChanged);
    connect(confirmationCheck, &QCheckBox::stateChanged, this, &AutomationDefinitionDataModel::onConfirmationChanged);
    connect(timeoutSpin, &QSpinBox::valueChanged, this, &AutomationDefinitionDataModel::onTimeoutChanged);
    connect(outputEdit, &QLineEdit::textEdited, this, &AutomationDefinitionDataModel::onOutputFormatChanged);
    syncEditors();
    return container;
}

// Writes only the editors that differ, which leaves the cursor in place in the others. setText
// does not emit textEdited, so line edits do not call back; the combo, check boxes and spin box
// do, and their slots store the value and emit dataUpdated.
void AutomationDefinitionDataModel::syncEditors() {
    if (!container)
        return;
    for (auto [edit, member] : {std::pair{idEdit, &definitionId}, std::pair{nameEdit, &definitionName},
             std::pair{entryEdit, &entry}}) {
        if (edit->text() != *member)
            edit->setText(*member);
    }
    // A safety text that is no item stays in the model; the box keeps what it shows.
    const int index = safetyCombo->findText(safety);
    if (index >= 0 && index != safetyCombo->currentIndex())
        safetyCombo->setCurrentIndex(index);
    if (networkCheck->isChecked() != network)
        networkCheck->setChecked(network);
    if (confirmationCheck->isChecked() != requiresConfirmation)
        confirmationCheck->setChecked(requiresConfirmation);
    // The box holds 1 to 86400, but load takes a whole number of any 32-bit size. With the box at
    // 60, a loaded 100000 is clamped to 86400, and the resulting valueChanged puts 86400 into the
    // model.
    if (timeoutSpin->value() != defaultTimeoutSec)
        timeoutSpin->setValue(defaultTimeoutSec);
    if (outputEdit->text() != outputFormat)
        outputEdit->setText(outputFormat);
}

void AutomationDefinitionDataModel::onIdEdited(const QString& text) {
    // Only the member is trimmed. The editor keeps what was typed, so a space at the end of a name
    // still being written does not vanish.
    definitionId = text.trimmed();
    // This node has no ports, so index 0 stands for no real output here; the signal just reports
    // that the model changed.
    emit dataUpdated(0);
}

void AutomationDefinitionDataModel::onNameEdited(const QString& text) {
    definitionName = text.trimmed();
    emit dataUpdated(0);
}

void AutomationDefinitionDataModel::onEntryEdited(const QString& text) {
    entry = text.trimmed();
    emit dataUpdated(0);
}

void AutomationDefinitionDataModel::onSafetyChanged(const QString& text) {
    safety = text.trimmed();
    emit dataUpdated(0);
}

void AutomationDefinitionDataModel::onNetworkChanged(int state) {
    // Qt's unchecked state is 0; any other state counts as on.
    network = state != 0;
    emit dataUpdated(0);
}

void AutomationDefinitionDataModel::onConfirmationChanged(int state) {
    requiresConfirmation = state != 0;
    emit dataUpdated(0);
}

void AutomationDefinitionDataModel::onTimeoutChanged(int value) {
    defaultTimeoutSec = value;
    emit dataUpdated(0);
}

void AutomationDefinitionDataModel::onOutputFormatChanged(const QString& text) {
    outputFormat = text.trimmed();
    emit dataUpdated(0);
}

QJsonObject AutomationDefinitionDataModel::save() const {
    QJsonObject object = NodeDelegateModel::save();
    kept.addTo(object);
    object.insert(QStringLiteral("definition_id"), definitionId);
    object.insert(QStringLiteral("definition_name"), definitionName);
    object.insert(QStringLiteral("entry"), entry);
    object.insert(QStringLiteral("safety"), safety);
    object.insert(QStringLiteral("network"), network);
    object.insert(QStringLiteral("requires_confirmation"), requiresConfirmation);
    object.insert(QStringLiteral("default_timeout_sec"), defaultTimeoutSec);
    object.insert(QStringLiteral("output_format"), outputFormat);
    return object;
}

void AutomationDefinitionDataModel::load(const QJsonObject& object) {
    loadTrimmedText(object, QStringLiteral("definition_id"), definitionId);
    loadTrimmedText(object, QStringLiteral("definition_name"), definitionName);
    loadTrimmedText(object, QStringLiteral("entry"), entry);
    loadTrimmedText(object, QStringLiteral("safety"), safety);
    loadTrimmedText(object, QStringLiteral("output_format"), outputFormat);
    loadBoolean(object, QStringLiteral("network"), network);
    loadBoolean(object, QStringLiteral("requires_confirmation"), requiresConfirmation);
    loadWholeNumber(object, QStringLiteral("default_timeout_sec"), defaultTimeoutSec);
    // Taken before syncEditors, whose widget changes can emit dataUpdated: a listener that saves
    // at that moment gets the kept keys of the new object.
    kept.take(object);
    syncEditors();
}

// ---- action

AutomationActionDataModel::AutomationActionDataModel() {
    // Derives the summary from the default action id, so a new node has its text before any load
    // or edit.
    refreshSummary();
}

AutomationActionDataModel::~AutomationActionDataModel() {
    deleteUnlessEmbedded(container);
}

QWidget* AutomationActionDataModel::embeddedWidget() {
    if (container)
        return container;
    container = new QWidget();
    QFormLayout* form = automationFormLayout(container);
    actionEdit = new QLineEdit(container);
    titleEdit = new QLineEdit(container);
    form->addRow(QStringLiteral("Action"), actionEdit);
    form->addRow(QStringLiteral("Title"), titleEdit);
    configEdit = new QPlainTextEdit(container);
    configEdit->setMinimumHeight(90);
    summaryLabel = new QLabel(container);
    summaryLabel->setWordWrap(true);
    summaryLabel->setStyleSheet(QStringLiteral("color: gray;"));
    container->layout()->addWidget(configEdit);
    container->layout()->addWidget(summaryLabel);

    connect(actionEdit, &QLineEdit::textEdited, this, &AutomationActionDataModel::onActionIdEdited);
    connect(titleEdit, &QLineEdit::textEdited, this, &AutomationActionDataModel::onTitleEdited);
    // textChanged also fires for changes made by code, unlike textEdited on the line edits, which
    // is why syncEditors blocks signals around setPlainText.
    connect(configEdit, &QPlainTextEdit::textChanged, this, &AutomationActionDataModel::onConfigEdited);
    syncEditors();
    return container;
}

void AutomationActionDataModel::syncEditors() {
    if (!container)
        return;
    if (actionEdit->text() != actionId)
        actionEdit->setText(actionId);
    if (titleEdit->text() != title)
        titleEdit->setText(title);
    if (configEdit->toPlainText() != configJson) {
        // The editor's plain text normalises line breaks and non-breaking spaces; reading it
        // back here would change a config the user never touched.
        const QSignalBlocker blocker(configEdit);
        configEdit->setPlainText(configJson);
    }
    summaryLabel->setText(summary);
}

// Sets only the member; the label follows at the next syncEditors. For the id "console.output" the
// text begins "Action `console.output` will be resolved", and a blank id gives the hint instead.
void AutomationActionDataModel::refreshSummary() {
    const QString id = actionId.trimmed();
    summary = id.isEmpty() ? QStringLiteral("Set an action id and optional JSON config.")
                           : QStringLiteral("Action `%1` will be resolved by Brantel during import/run.").arg(id);
}

void AutomationActionDataModel::onActionIdEdited(const QString& text) {
    actionId = text.trimmed();
    refreshSummary();
    // Updates the label and also writes the trimmed id back into its editor, so typing "git "
    // shows "git" at once. setText emits no textEdited, so this does not loop.
    syncEditors();
    emit dataUpdated(0);
}

void AutomationActionDataModel::onTitleEdited(const QString& text) {
    title = text.trimmed();
    emit dataUpdated(0);
}

void AutomationActionDataModel::onConfigEdited() {
    // configEdit is a raw pointer and stays non-null after the form is deleted; container turns
    // null then, so both are tested before the editor is read.
    if (configEdit && container)
        configJson = configEdit->toPlainText();
    emit dataUpdated(0);
}

QJsonObject AutomationActionDataModel::save() const {
    QJsonObject object = NodeDelegateModel::save();
    kept.addTo(object);
    object.insert(QStringLiteral("action_id"), actionId);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("config_json"), configJson);
    object.insert(QStringLiteral("summary"), summary);
    return object;
}

void AutomationActionDataModel::load(const QJsonObject& object) {
    loadTrimmedText(object, QStringLiteral("action_id"), actionId);
    loadTrimmedText(object, QStringLiteral("title"), title);
    const QJsonValue config = object.value(QStringLiteral("config_json"));
    // Not trimmed, unlike the other texts, so a config that nobody edits is saved with its exact
    // whitespace.
    if (config.isString())
        configJson = config.toString();
    const QJsonValue savedSummary = object.value(QStringLiteral("summary"));
    // A saved summary that is not blank wins over the derived one until the action id is edited. A
    // missing, non-string or blank one is rebuilt from the action id, which therefore has to be
    // loaded first.
    summary = savedSummary.isString() ? savedSummary.toString().trimmed() : QString();
    if (summary.isEmpty())
        refreshSummary();
    kept.take(object);
    syncEditors();
}

} // namespace brantel::automation::nodes

namespace brantel::automation {

// Both node types share one category text, and each model class needs its own call here.
void registerAutomationModels(nodegraph::NodeDelegateModelRegistry& registry) {
    const QString category = QStringLiteral("Automation");
    registry.registerModel<nodes::AutomationDefinitionDataModel>(category);
    registry.registerModel<nodes::AutomationActionDataModel>(category);
}

} // namespace brantel::automation
