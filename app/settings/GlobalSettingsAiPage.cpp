// The "AI" page: the provider with only its own rows shown, the local model's back-end, file and
// parameters, the local server, the commit-message style, the context-limit fallback, the two
// time-outs and the OpenAI and Anthropic addresses. Every control writes and saves at once; the
// key fields use password echo and no writer logs a value.
#include "GlobalSettingsDialog.h"

#include "BezierPath.h"
#include "CommitMessageText.h"
#include "DicVar.h"
#include "GameVarSetters.h"
#include "LlamaModel.h"
#include "Log.h"
#include "OpenAiAccounts.h"
#include "Prompts.h"
#include "SettingHelpers.h"
#include "SettingsStores.h"
#include "SharedLlamaModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cmath>

namespace brantel::settings {

namespace {

const char* const kGreenOutline =
    "QPushButton { border: 1px solid lightgreen; color: rgba(255, 255, 255, 0.8); background-color: rgba(129, 199, 132, 0); }"
    "QPushButton:hover { background-color: rgba(129, 199, 132, 0.15); }"
    "QPushButton:pressed { background-color: rgba(129, 199, 132, 0.3); border: 0px; }";
const char* const kAccountButton =
    "QPushButton { border: 1px solid #405771; border-radius: 7px; color: rgba(255, 255, 255, 0.84); "
    "background-color: rgba(142, 209, 252, 0.06); padding-left: 10px; padding-right: 10px; }"
    "QPushButton:hover { background-color: rgba(142, 209, 252, 0.15); }"
    "QPushButton:pressed { background-color: rgba(142, 209, 252, 0.25); }";



// Gives the form's labels one font. visibleProviderRows relies on the parameter rows' labels being
// made here as QLabel.
QLabel* formLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("Arial"), 14));
    return label;
}

// Fixed in both directions, so the form does not stretch the button across the field column.
QPushButton* fixedButton(const QString& text, int height, const char* style, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(QFont(QStringLiteral("Arial"), 14));
    button->setFixedHeight(height);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setStyleSheet(QLatin1String(style));
    return button;
}

// Packs several widgets into one, so that hiding the row hides them together. Stretch 1 takes the
// spare width and 0 keeps the widget's own width. The widgets become children of the row, whatever
// parent they were created with.
QWidget* rowOf(QWidget* parent, std::initializer_list<std::pair<QWidget*, int>> widgets) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& [widget, stretch] : widgets)
        layout->addWidget(widget, stretch);
    return row;
}

} // namespace

// The store holds milliseconds and the field shows whole seconds, the rest cut off: 45500 is shown
// as "45". A missing, unreadable, zero or negative value gives the default, so 180000 appears as
// "180".
QString readAiTimeoutSeconds(const char* key, int defaultMs) {
    bool ok = false;
    const qlonglong stored = readSettingText(aiSettingsGroup(), key).toLongLong(&ok);
    const qlonglong ms = ok && stored > 0 ? stored : defaultMs;
    return QString::number(ms / 1000);
}

// Takes seconds and stores milliseconds. A typed 10 becomes 30 and is stored as 30000, 2000
// becomes 900 and is stored as 900000. Blank text, zero, a negative number or text that is no
// number gives the default, which is not clamped and must be in range already.
void GlobalSettingsDialog::writeAiTimeoutSeconds(const char* key, const QString& text, int defaultSeconds) {
    bool ok = false;
    const qlonglong typed = text.trimmed().toLongLong(&ok);
    const qlonglong seconds = ok && typed > 0 ? std::clamp<qlonglong>(typed, 30, 900) : defaultSeconds;
    // The cast cannot overflow for a clamped value, as 900 seconds are 900000 milliseconds.
    setGameVarInt(aiSettingsGroup()->get(key), static_cast<int>(seconds * 1000));
    save(credentialsDocument);
}

// Stores the normalised style, the form that the combo box carries as item data, so buildAiPage
// can find it again with findData. This is separate from the Agentic AI page's style, which has
// the same key name in another document and other values.
void GlobalSettingsDialog::writeCommitMessageStyle(const QString& text) {
    aiSettingsGroup()->get("commit_message_style")->setString(ai::normalizeCommitMessageStyle(text).toUtf8().constData());
    save(credentialsDocument);
}

// The backend is stored as the combo box's full text, so changing an entry's wording means that
// values stored earlier no longer match it. It goes into the settings document, not into the
// credentials document that holds the other AI values.
void GlobalSettingsDialog::storeComputeBackend(const QString& text) {
    Vantorel::Log::debugf("Compute backend changed to: %s\n", text.toUtf8().constData());
    settingsDocument.getVar("local_llama")->get("backend")->setString(text.toUtf8().constData());
    save(settingsDocument);
}

void GlobalSettingsDialog::pickGuffFile() {
    // The caption keeps its name; the pattern is the one the model files have.
    const QString path = prompts().openFileName(nullptr, tr("Select GUFF File"), QString(),
                                                tr("GUFF Files (*.gguf);;All Files (*)"));
    // An empty path means the dialog was cancelled; the field and the stored file stay as they
    // were.
    if (path.isEmpty())
        return;
    guffField->setText(path);
    aiSettingsGroup()->get("guff_file")->setString(path.toUtf8().constData());
    save(credentialsDocument);
}

// Creates the widgets in the order of the rows, fills them from the two documents and mostly
// connects their handlers last, so that loading a value does not look like an edit. The provider
// combo is the exception: its handler is meant to run while the page loads. Handlers use the
// member pointers, so a widget must exist before a signal that leads to it can fire.
QWidget* GlobalSettingsDialog::buildAiPage() {
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("AiPage"));
    aiForm = new QFormLayout();
    aiForm->setHorizontalSpacing(25);
    aiForm->setVerticalSpacing(20);
    aiForm->setLabelAlignment(Qt::AlignRight);

    providerCombo = new QComboBox(page);
    providerCombo->setObjectName(QStringLiteral("AiProvider"));
    providerCombo->addItems({QStringLiteral("Local Llama"), QStringLiteral("Llama Server"), QStringLiteral("OpenAI"),
                             QStringLiteral("Claude"), QStringLiteral("Brantel AI Server")});
    // This label is never hidden, so its fixed width holds the label column in place when the rows
    // of another provider, backendLabel among them, disappear.
    QLabel* providerLabel = formLabel(tr("Select AI Provider"), page);
    providerLabel->setFixedWidth(labelWidth);
    providerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    aiForm->addRow(providerLabel, providerCombo);

    backendCombo = new QComboBox(page);
    backendCombo->addItems({QStringLiteral("CPU"), QStringLiteral("CUDA (NVIDIA) - Recommended"), QStringLiteral("Vulkan (GPU)")});
    // The CUDA back-end folder is not built here: CPU is the one that always loads.
    backendCombo->setCurrentIndex(0);
    backendLabel = formLabel(tr("Compute Backend"), page);
    backendLabel->setFixedWidth(labelWidth);
    backendLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    aiForm->addRow(backendLabel, backendCombo);
    Vantorel::DicVar& settingsRoot = settingsDocument.getRoot();
    // The root is asked for the group first, so getVar is called only for one that exists. The
    // else branch stores the current entry when nothing was stored yet.
    if (settingsRoot.has("local_llama") && settingsDocument.getVar("local_llama")->has("backend")) {
        // Needs an exact match with an entry. An unknown text gives -1: the combo box stays at
        // "CPU" and the stored text is not replaced.
        const int index = backendCombo->findText(readSettingText(settingsDocument.getVar("local_llama"), "backend"));
        if (index >= 0)
            backendCombo->setCurrentIndex(index);
    } else {
        settingsDocument.getVar("local_llama")->get("backend")->setString(backendCombo->currentText().toUtf8().constData());
        save(settingsDocument);
    }
    // Connected after the stored backend is selected, so opening the page does not write it back.
    connect(backendCombo, &QComboBox::currentTextChanged, this, &GlobalSettingsDialog::storeComputeBackend);

    modelLabel = new QLabel(tr("Choose AI Model"), page);
    modelCombo = new QComboBox(page);
    modelCombo->setObjectName(QStringLiteral("LocalModel"));
    aiForm->addRow(modelLabel, modelCombo);
    downloadButton = fixedButton(tr("Download Models"), 30, kGreenOutline, page);
    updateButton = fixedButton(tr("Update Models"), 30, kGreenOutline, page);
    auto* modelButtons = new QWidget(page);
    auto* modelButtonsLayout = new QHBoxLayout(modelButtons);
    modelButtonsLayout->setContentsMargins(0, 0, 0, 0);
    modelButtonsLayout->addWidget(downloadButton);
    modelButtonsLayout->addSpacing(10);
    modelButtonsLayout->addWidget(updateButton);
    modelButtonsLayout->addStretch(1);
    aiForm->addRow(modelButtons);

    guffLabel = formLabel(tr("GUFF File"), page);
    guffLabel->setToolTip(tr("Select the GUFF file containing Llama model configurations."));
    guffField = new QLineEdit(page);
    guffField->setReadOnly(true);
    guffField->setFont(QFont(QStringLiteral("Arial"), 14));
    // modelCombo's change signal is connected only further down, so filling the list here does not
    // count as the user choosing a model.
    refreshLocalModelList();
    auto* pickButton = new QPushButton(QStringLiteral("..."), page);
    pickButton->setFixedWidth(35);
    guffRow = rowOf(page, {{guffField, 1}, {pickButton, 0}});
    aiForm->addRow(guffLabel, guffRow);
    connect(pickButton, &QPushButton::clicked, this, &GlobalSettingsDialog::pickGuffFile);

    // Each entry gives label, store key, minimum, maximum and default. The context size has to
    // stay first, because the model file's limit is written to index 0 below.
    parameterRows = {{tr("Context Size"), QStringLiteral("context_size"), 512, 8096, 2048},
                     {tr("Temperature"), QStringLiteral("temperature"), 0.1, 2.0, 0.7},
                     {tr("Top-K"), QStringLiteral("top-k"), 0, 100, 40},
                     {tr("Top-P"), QStringLiteral("top-p"), 0.1, 1.0, 0.9},
                     {tr("Repetition Penalty"), QStringLiteral("repetition_penalty"), 0.5, 2.0, 1.1}};
    // The chosen file is parsed while the page is built, since the context slider's range must be
    // known before the slider is created. Without a file the maximum stays at 8096.
    const QString guff = readSettingText(aiSettingsGroup(), "guff_file");
    if (!guff.isEmpty()) {
        maxContextLength = findGgufContextLength(ai::LlamaModel().parseGGUF(guff.toStdString()));
        Vantorel::Log::infof("Max Context Length: %d\n", maxContextLength);
        parameterRows[0].maximum = maxContextLength;
    }
    // A stored number replaces the default, and a missing one is written with it. The slider, the
    // field and the tooltip below all start from the resulting row.value.
    for (ParameterRow& row : parameterRows) {
        const QByteArray key = row.key.toUtf8();
        if (aiSettingsGroup()->has(key.constData()))
            row.value = readSettingText(aiSettingsGroup(), key.constData()).toDouble();
        else
            setGameVarDouble(aiSettingsGroup()->get(key.constData()), row.value);
    }
    updatingControls = false;
    for (ParameterRow& row : parameterRows) {
        row.slider = new QSlider(Qt::Horizontal, page);
        // QSlider knows only whole numbers, so positions are hundredths of the value: temperature
        // 0.1 to 2.0 becomes 10 to 200, and 0.7 sits at 70.
        row.slider->setRange(static_cast<int>(row.minimum * 100), static_cast<int>(row.maximum * 100));
        int position = static_cast<int>(row.value * 100);
        // The context size is placed along a curve instead of in a straight line, so position
        // divided by 100 is not its value; the field beside the slider shows the real number.
        if (row.key == QLatin1String("context_size")) {
            const float t = Vantorel::computeBezierTime(float(row.minimum), float(row.maximum), float(row.minimum), float(row.maximum),
                                              float(row.maximum), 0.0f, float(row.value), 1.0f);
            // A model's limit may lie below the minimum of 512. The inner max keeps the upper
            // bound from falling under the lower one, which std::clamp requires.
            position = static_cast<int>(std::clamp<double>(t, row.minimum, std::max(row.minimum, row.maximum)) * 100);
        }
        // Set before valueChanged is connected, so placing the slider does not run the handler
        // that answers a user's move.
        row.slider->setValue(position);
        row.field = new QLineEdit(generalNumber(row.value), page);
        row.field->setFixedWidth(75);
        row.slider->setToolTip(tr("Adjust %1. Click to reset to %2").arg(row.label, generalNumber(row.value)));
        // Copied only after slider and field are set, so the handlers get usable pointers. The
        // copy also keeps the value the page opened with; later changes to parameterRows do not
        // reach it.
        const ParameterRow copy = row;
        connect(row.slider, &QSlider::valueChanged, this, [this, copy](int value) { onParameterSliderMoved(copy, value); });
        connect(row.slider, &QSlider::sliderReleased, this, [this, copy] { resetParameterRow(copy); });
        connect(row.field, &QLineEdit::editingFinished, this, [this, copy] { onParameterValueEdited(copy); });
        QLabel* label = formLabel(row.label, page);
        QWidget* widget = rowOf(page, {{row.slider, 1}, {row.field, 0}});
        parameterRowLabels << label;
        parameterRowWidgets << widget;
        aiForm->addRow(label, widget);
    }

    loadButton = fixedButton(tr("Load Model"), 35, kGreenOutline, page);
    ejectButton = fixedButton(tr("Eject Model"), 30, kGreenOutline, page);
    aiForm->addRow(loadButton);
    aiForm->addRow(ejectButton);
    // Both start hidden; onAiProviderChanged later shows the one that fits, depending on whether a
    // shared model is loaded.
    loadButton->hide();
    ejectButton->hide();
    if (sharedLlamaModel())
        ejectButton->show();
    modelStatus = new QLabel(page);
    modelStatus->setObjectName(QStringLiteral("LlamaModelStatus"));
    modelStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    modelStatus->setWordWrap(true);
    aiForm->addWidget(modelStatus);
    connect(modelCombo, &QComboBox::currentIndexChanged, this, &GlobalSettingsDialog::onLocalModelChosen);
    connect(downloadButton, &QPushButton::clicked, this, &GlobalSettingsDialog::openModelDownloads);
    connect(updateButton, &QPushButton::clicked, this, &GlobalSettingsDialog::reloadLocalModelSettings);
    connect(loadButton, &QPushButton::clicked, this, &GlobalSettingsDialog::loadLocalModel);
    connect(ejectButton, &QPushButton::clicked, this, &GlobalSettingsDialog::ejectLocalModel);

    openAiAccountLabel = formLabel(tr("OpenAI Account"), page);
    openAiAccountCombo = new QComboBox(page);
    openAiAccountCombo->setFixedHeight(34);
    openAiAccountCombo->setObjectName(QStringLiteral("OpenAiAccount"));
    addAccountButton = fixedButton(tr("Add"), 34, kAccountButton, page);
    renameAccountButton = fixedButton(tr("Rename"), 34, kAccountButton, page);
    removeAccountButton = fixedButton(tr("Remove"), 34, kAccountButton, page);
    openAiAccountRow = rowOf(page, {{openAiAccountCombo, 1}, {addAccountButton, 0}, {renameAccountButton, 0},
                                    {removeAccountButton, 0}});
    aiForm->addRow(openAiAccountLabel, openAiAccountRow);
    openAiKeyLabel = formLabel(tr("OpenAI API Key"), page);
    openAiKeyEdit = new QLineEdit(page);
    openAiKeyEdit->setObjectName(QStringLiteral("OpenAiKey"));
    openAiKeyEdit->setEchoMode(QLineEdit::Password);
    aiForm->addRow(openAiKeyLabel, openAiKeyEdit);
    openAiModelLabel = formLabel(tr("OpenAI Model"), page);
    openAiModelCombo = new QComboBox(page);
    // The entry's text names the default model but its data is an empty string, so code that reads
    // the data can tell "no model chosen" from a named one.
    openAiModelCombo->addItem(tr("Default (%1)").arg(QStringLiteral("gpt-5.2-chat-latest")), QString());
    // One height for the combo boxes and their buttons, at least 34: a size hint of 26 gives 34
    // and a row of at least 38, a hint of 40 gives 40 and 44.
    const int comboHeight = std::max(openAiModelCombo->sizeHint().height(), 34);
    queryOpenAiButton = fixedButton(tr("Query Models"), comboHeight, kGreenOutline, page);
    openAiModelRow = rowOf(page, {{openAiModelCombo, 1}, {queryOpenAiButton, 0}});
    openAiModelRow->setMinimumHeight(comboHeight + 4);
    aiForm->addRow(openAiModelLabel, openAiModelRow);
    claudeKeyLabel = formLabel(tr("Claude API Key"), page);
    claudeKeyEdit = new QLineEdit(page);
    claudeKeyEdit->setObjectName(QStringLiteral("ClaudeKey"));
    claudeKeyEdit->setEchoMode(QLineEdit::Password);
    aiForm->addRow(claudeKeyLabel, claudeKeyEdit);
    claudeModelLabel = formLabel(tr("Claude Model"), page);
    claudeModelCombo = new QComboBox(page);
    claudeModelCombo->addItem(tr("Default (%1)").arg(QStringLiteral("claude-sonnet-4-6")), QString());
    claudeModelCombo->setFixedHeight(comboHeight);
    queryClaudeButton = fixedButton(tr("Query Models"), comboHeight, kGreenOutline, page);
    queryClaudeButton->setStyleSheet(queryOpenAiButton->styleSheet());
    claudeModelRow = rowOf(page, {{claudeModelCombo, 1}, {queryClaudeButton, 0}});
    claudeModelRow->setMinimumHeight(comboHeight + 4);
    aiForm->addRow(claudeModelLabel, claudeModelRow);
    claudeNote = new QLabel(tr("Claude support is in preview."), page);
    claudeNote->setWordWrap(true);
    claudeNote->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.65);"));
    aiForm->addRow(new QLabel(page), claudeNote);
    testButton = fixedButton(tr("Test API Key"), 30, kGreenOutline, page);
    aiForm->addRow(testButton);
    localAddressLabel = formLabel(tr("Local LLM Address"), page);
    localAddressEdit = new QLineEdit(page);
    localAddressEdit->setPlaceholderText(QStringLiteral("http://127.0.0.1:8080/completion"));
    aiForm->addRow(localAddressLabel, localAddressEdit);
    modelNameLabel = formLabel(tr("Model Name"), page);
    modelNameEdit = new QLineEdit(page);
    aiForm->addRow(modelNameLabel, modelNameEdit);
    styleCombo = new QComboBox(page);
    styleCombo->setToolTip(tr("Controls the format requested when AI generates a Git commit message."));
    styleCombo->addItem(tr("One line - subject only"), QStringLiteral("one_liner"));
    styleCombo->addItem(tr("Medium - subject + key points"), QStringLiteral("medium"));
    styleCombo->addItem(tr("Extended - detailed (default)"), QStringLiteral("extended"));
    aiForm->addRow(formLabel(tr("Commit Message"), page), styleCombo);
    splitBox = new QCheckBox(tr("Split large diffs and synthesize commit messages after context-limit errors"), page);
    splitBox->setToolTip(tr("When an AI provider says the commit-message request exceeds its context length, retry by "
                            "analyzing the diff in chunks and synthesizing one final commit message."));
    aiForm->addRow(formLabel(tr("Context Limit"), page), splitBox);
    analysisTimeoutEdit = new QLineEdit(page);
    // The validator holds back editingFinished until the number is acceptable, so the field's
    // handler is not run for a half-typed value such as "1".
    analysisTimeoutEdit->setValidator(new QIntValidator(30, 900, analysisTimeoutEdit));
    analysisTimeoutEdit->setPlaceholderText(QStringLiteral("180"));
    analysisTimeoutEdit->setToolTip(
        tr("Seconds before AI security/optimization analysis requests time out. Larger diffs may need more time."));
    aiForm->addRow(formLabel(tr("Analysis Timeout"), page), analysisTimeoutEdit);
    commitTimeoutEdit = new QLineEdit(page);
    commitTimeoutEdit->setValidator(new QIntValidator(30, 900, commitTimeoutEdit));
    commitTimeoutEdit->setPlaceholderText(QStringLiteral("120"));
    commitTimeoutEdit->setToolTip(tr("Seconds before AI commit-message generation requests time out."));
    aiForm->addRow(formLabel(tr("Commit AI Timeout"), page), commitTimeoutEdit);
    // The vendors' addresses (settings.json), for a proxy or a compatible server.
    openAiBaseEdit = new QLineEdit(page);
    openAiBaseEdit->setPlaceholderText(QStringLiteral("https://api.openai.com"));
    aiForm->addRow(formLabel(tr("OpenAI Address"), page), openAiBaseEdit);
    anthropicBaseEdit = new QLineEdit(page);
    anthropicBaseEdit->setPlaceholderText(QStringLiteral("https://api.anthropic.com"));
    aiForm->addRow(formLabel(tr("Anthropic Address"), page), anthropicBaseEdit);
    page->setLayout(aiForm);
    applyFormStyleSheet(aiForm);

    // Connected once all the rows exist, because the handler hides and shows them, and before the
    // stored provider is selected, so that selecting it runs the handler.
    connect(providerCombo, &QComboBox::currentTextChanged, this, &GlobalSettingsDialog::onAiProviderChanged);
    if (aiSettingsGroup()->has("ai_model")) {
        const int index = providerCombo->findText(readSettingText(aiSettingsGroup(), "ai_model"));
        // Index 0 is already selected and -1 means the stored name is unknown; in both cases
        // nothing changes here and no signal is sent.
        if (index > 0)
            providerCombo->setCurrentIndex(index);
    }
    // Covers the case where the selection did not change and the handler has not run: once control
    // is back in the event loop the rows are shown for whatever provider is selected. A second run
    // for the same provider gives the same rows.
    QTimer::singleShot(0, this, [this] { onAiProviderChanged(providerCombo->currentText()); });

    // The combo box's signal is connected further down, so the account has to be selected by an
    // explicit call here.
    refreshOpenAiAccountCombo(activeOpenAiAccountId());
    selectOpenAiAccount(openAiAccountCombo->currentData().toString());
    // Filled before textChanged is connected; otherwise loading the key would at once save the
    // credentials.
    claudeKeyEdit->setText(QString::fromUtf8(Vantorel::orEmpty(aiSettingsGroup()->get("claude_key")->getValue())));
    if (aiSettingsGroup()->has("model_name"))
        modelNameEdit->setText(QString::fromUtf8(Vantorel::orEmpty(aiSettingsGroup()->get("model_name")->getValue())));
    localAddressEdit->setText(QString::fromUtf8(Vantorel::orEmpty(aiSettingsGroup()->get("local_llm_address")->getValue())));
    Vantorel::DicVar& root = settingsDocument.getRoot();
    if (root.has("openai_base_url"))
        openAiBaseEdit->setText(QString::fromUtf8(Vantorel::orEmpty(settingsDocument.getVar("openai_base_url")->getValue())));
    if (root.has("anthropic_base_url"))
        anthropicBaseEdit->setText(
            QString::fromUtf8(Vantorel::orEmpty(settingsDocument.getVar("anthropic_base_url")->getValue())));
    const int style = styleCombo->findData(ai::normalizeCommitMessageStyle(readSettingText(aiSettingsGroup(), "commit_message_style")));
    // Entry 2 is "extended", the fallback for a style that is not in the list; reordering the
    // entries means changing this number.
    styleCombo->setCurrentIndex(style >= 0 ? style : 2);
    // Writes the selected style back, so the store holds a normalised value even when it held none
    // or an unknown one.
    writeCommitMessageStyle(styleCombo->currentData().toString());
    splitBox->setChecked(readSettingBool(aiSettingsGroup(), "split_commit_message_on_context_error", false));
    analysisTimeoutEdit->setText(readAiTimeoutSeconds("analysis_timeout_ms", 180000));
    commitTimeoutEdit->setText(readAiTimeoutSeconds("commit_message_timeout_ms", 120000));
    storeOpenAiModelChoice();
    selectClaudeModel(storedClaudeModelName());
    storeClaudeModelChoice();

    // A combo box reports -1 when it is emptied, for example while its list is rebuilt; that is
    // not a choice of account.
    connect(openAiAccountCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            selectOpenAiAccount(openAiAccountCombo->itemData(index).toString());
    });
    connect(addAccountButton, &QPushButton::clicked, this, &GlobalSettingsDialog::addOpenAiAccount);
    connect(renameAccountButton, &QPushButton::clicked, this, &GlobalSettingsDialog::renameOpenAiAccount);
    connect(removeAccountButton, &QPushButton::clicked, this, &GlobalSettingsDialog::removeOpenAiAccount);
    connect(openAiKeyEdit, &QLineEdit::textChanged, this, &GlobalSettingsDialog::onOpenAiKeyEdited);
    connect(openAiModelCombo, &QComboBox::currentTextChanged, this, &GlobalSettingsDialog::storeOpenAiModelChoice);
    connect(claudeModelCombo, &QComboBox::currentTextChanged, this, &GlobalSettingsDialog::storeClaudeModelChoice);
    connect(claudeKeyEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        aiSettingsGroup()->get("claude_key")->setString(text.toUtf8().constData());
        save(credentialsDocument);
    });
    // A cleared name removes the key instead of storing empty text, which matches the
    // has("model_name") test used when the page is filled.
    connect(modelNameEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            aiSettingsGroup()->remove(Vantorel::Str("model_name"));
        else
            aiSettingsGroup()->get("model_name")->setString(text.toUtf8().constData());
        save(credentialsDocument);
    });
    connect(localAddressEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        aiSettingsGroup()->get("local_llm_address")->setString(text.toUtf8().constData());
        save(credentialsDocument);
    });
    // Both addresses follow one rule and belong to the settings document, unlike the keys. Blank
    // text removes the entry, so the field comes up empty next time and shows the placeholder with
    // the usual address.
    for (const auto& [edit, key] : {std::pair{openAiBaseEdit, "openai_base_url"}, std::pair{anthropicBaseEdit, "anthropic_base_url"}}) {
        // A plain pointer the handler can capture by value; it points to a string literal and
        // stays valid after the loop.
        const char* name = key;
        connect(edit, &QLineEdit::textChanged, this, [this, name](const QString& text) {
            if (text.trimmed().isEmpty())
                settingsDocument.remove(Vantorel::Str(name));
            else
                settingsDocument.getVar(name)->setString(text.trimmed().toUtf8().constData());
            save(settingsDocument);
        });
    }
    connect(styleCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            writeCommitMessageStyle(styleCombo->itemData(index).toString());
    });
    // Stored as the words "true" and "false" rather than as a number.
    connect(splitBox, &QCheckBox::toggled, this, [this](bool on) {
        aiSettingsGroup()->get("split_commit_message_on_context_error")->setString(on ? "true" : "false");
        save(credentialsDocument);
    });
    // Reads the value back after storing it, so the field shows the seconds that were really kept.
    connect(analysisTimeoutEdit, &QLineEdit::editingFinished, this, [this] {
        writeAiTimeoutSeconds("analysis_timeout_ms", analysisTimeoutEdit->text(), 180);
        analysisTimeoutEdit->setText(readAiTimeoutSeconds("analysis_timeout_ms", 180000));
    });
    connect(commitTimeoutEdit, &QLineEdit::editingFinished, this, [this] {
        writeAiTimeoutSeconds("commit_message_timeout_ms", commitTimeoutEdit->text(), 120);
        commitTimeoutEdit->setText(readAiTimeoutSeconds("commit_message_timeout_ms", 120000));
    });
    connect(queryOpenAiButton, &QPushButton::clicked, this, &GlobalSettingsDialog::listOpenAiModels);
    connect(queryClaudeButton, &QPushButton::clicked, this, &GlobalSettingsDialog::listClaudeModels);
    connect(testButton, &QPushButton::clicked, this, &GlobalSettingsDialog::testAiProvider);
    return page;
}

// Hides all provider rows, then shows those of the chosen one, so the result does not depend on
// the provider before. It also stores the name as "ai_model". The tests look at how the name
// begins, so an entry's new wording must keep that beginning, or no rows appear.
void GlobalSettingsDialog::onAiProviderChanged(const QString& provider) {
    // A widget that a branch below shows must also be listed here; otherwise it would stay on
    // screen after a change to another provider.
    QList<QWidget*> rows{backendLabel, backendCombo, modelLabel, modelCombo, downloadButton, updateButton, guffLabel,
                         guffRow, loadButton, ejectButton, modelStatus, openAiAccountLabel, openAiAccountRow,
                         openAiKeyLabel, openAiKeyEdit, openAiModelLabel, openAiModelRow, claudeKeyLabel, claudeKeyEdit,
                         claudeModelLabel, claudeModelRow, claudeNote, localAddressLabel, localAddressEdit,
                         modelNameLabel, modelNameEdit, testButton};
    rows += parameterRowLabels;
    rows += parameterRowWidgets;
    for (QWidget* widget : rows)
        widget->hide();
    aiSettingsGroup()->get("ai_model")->setString(provider.toUtf8().constData());
    QList<QWidget*> shown;
    // This provider has no rows of its own, so the empty branch leaves them all hidden.
    if (provider.startsWith(QLatin1String("Brantel AI"))) {
    } else if (provider.startsWith(QLatin1String("OpenAI"))) {
        shown = {openAiAccountLabel, openAiAccountRow, openAiKeyLabel, openAiKeyEdit, openAiModelLabel, openAiModelRow, testButton};
        testButton->setText(tr("Test API Key"));
    } else if (provider.startsWith(QLatin1String("Claude"))) {
        shown = {claudeKeyLabel, claudeKeyEdit, claudeModelLabel, claudeModelRow, claudeNote, testButton};
        testButton->setText(tr("Test API Key"));
    } else if (provider.startsWith(QLatin1String("Local"))) {
        // Only one of the two buttons is shown: eject when a shared model is loaded, load when
        // there is none.
        shown = {backendLabel, backendCombo, guffLabel, guffRow, sharedLlamaModel() ? ejectButton : loadButton,
                 modelLabel, modelCombo, downloadButton, updateButton, modelStatus};
        shown += parameterRowLabels;
        shown += parameterRowWidgets;
    } else if (provider == QLatin1String("Llama Server")) {
        shown = {localAddressLabel, localAddressEdit, modelNameLabel, modelNameEdit, testButton};
        // The test button is shared by three providers, so each branch sets its text; otherwise it
        // would keep the wording of the last one.
        testButton->setText(tr("Test Connection"));
    }
    for (QWidget* widget : shown)
        widget->show();
    save(credentialsDocument);
}

// Gives the texts of the visible provider rows, taken from one label or button per row. The order
// is fixed by the list, with the parameter rows at the end, and need not be the order on the page.
// A new provider row has to be added here as well as in onAiProviderChanged.
QStringList GlobalSettingsDialog::visibleProviderRows() const {
    QStringList names;
    const QList<QWidget*> rows{backendLabel, modelLabel, downloadButton, updateButton, guffLabel, loadButton, ejectButton,
                               openAiAccountLabel, openAiKeyLabel, openAiModelLabel, claudeKeyLabel, claudeModelLabel,
                               claudeNote, localAddressLabel, modelNameLabel, testButton};
    for (QWidget* widget : rows) {
        // isHidden tells whether the widget itself was hidden, so the answer is also right while
        // the dialog is closed or another page is in front; isVisible would be false for all of
        // them then.
        if (widget->isHidden())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            names << label->text();
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            names << button->text();
    }
    // Kept outside the list above because these labels are created in a loop and have no member of
    // their own. They all come from formLabel, so the cast cannot give null.
    for (QWidget* label : parameterRowLabels)
        if (!label->isHidden())
            names << qobject_cast<QLabel*>(label)->text();
    return names;
}

} // namespace brantel::settings
