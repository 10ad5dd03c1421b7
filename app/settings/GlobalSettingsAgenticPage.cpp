/*
 * Builds the settings page for the repository agent and holds the functions that read, normalise
 * and store its values. The widgets are filled from the stores, and each handler passes a change
 * through a save function and then, except for the token, shows again what was stored. The token
 * goes into the credentials document, everything else into the "agentic_ai" group of the settings
 * document. Missing settings are written while the page is built, before the descriptions are
 * filled in. The server test works on the texts in the fields, blocks until the reply or the time
 * limit, and reports through the status label alone.
 */
#include "GlobalSettingsAgenticPage.h"

#include "AgentSettings.h"
#include "DicVar.h"
#include "GuiEvents.h"
#include "ProviderConnection.h"
#include "RequestGuard.h"
#include "SettingHelpers.h"
#include "SettingsStores.h"
#include "SettingsWriter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brantel::settings {

namespace {

// Used wherever the address is blank: on reading, on saving, in the health test and as the field's
// placeholder.
const char* const kDefaultServerUrl = "http://127.0.0.1:8765";

// The selectors match the object names given in the constructor, card and namedLabel. Several
// widgets share one name, which serves as a style class here, so renaming a widget takes its look
// away.
const char* const kPageStyle =
    "QWidget { background: #282B34; color: #DCE2EA; }"
    "QFrame#AgenticHeader { background: qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #27324B,stop:1 #17363A); "
    "border: 1px solid #405B78; border-radius: 12px; }"
    "QLabel#AgenticHeaderIcon { color: #8ED1FC; background: rgba(22,116,137,0.28); border: 1px solid rgba(142,209,252,0.42); "
    "border-radius: 14px; font-size: 16px; font-weight: 900; }"
    "QLabel#AgenticEyebrow { color: #8ED1FC; font-size: 11px; font-weight: 900; letter-spacing: 0px; }"
    "QLabel#AgenticTitle { color: #FFFFFF; }"
    "QLabel#AgenticSubtitle, QLabel#AgenticBody { color: #B9C3D0; line-height: 140%; }"
    "QFrame#AgenticCard { background: #20252E; border: 1px solid #3A4352; border-radius: 12px; }"
    "QLabel#AgenticSectionTitle { color: #F0F6FC; }"
    "QFrame#AgenticSwitch { background: #171B22; border: 1px solid #343E4D; border-radius: 12px; }"
    "QFrame#AgenticSwitch QPushButton { background: transparent; color: #9BA7B7; border: 1px solid transparent; "
    "border-radius: 9px; padding: 8px 14px; font-weight: 800; }"
    "QFrame#AgenticSwitch QPushButton:hover { color: #F0F6FC; background: #263142; }"
    "QFrame#AgenticSwitch QPushButton:checked { color: #FFFFFF; background: #2F81F7; border-color: #5BA0FF; }"
    "QLabel#AgenticFormLabel { color: #C6CEDA; min-width: 120px; }"
    "QLineEdit#AgenticLineEdit { background: #191E27; color: #E6EDF3; border: 1px solid #3A4352; border-radius: 8px; "
    "padding: 6px 9px; min-height: 32px; }"
    "QLineEdit#AgenticLineEdit:focus { border-color: #8ED1FC; }"
    "QComboBox#AgenticComboBox { background: #191E27; color: #E6EDF3; border: 1px solid #3A4352; border-radius: 8px; "
    "padding: 6px 9px; min-height: 32px; }"
    "QComboBox#AgenticComboBox:focus { border-color: #8ED1FC; }"
    "QPushButton#AgenticActionButton { background: rgba(142,209,252,0.08); color: #8ED1FC; border: 1px solid #405771; "
    "border-radius: 8px; padding: 7px 12px; font-weight: 800; }"
    "QPushButton#AgenticActionButton:hover { background: rgba(142,209,252,0.16); }"
    "QPushButton#AgenticActionButton:disabled { color: #6F7A8C; border-color: #303744; background: #252932; }"
    "QLabel#AgenticMuted { color: #8E99A9; }";

// Asks the document for the group whether or not it exists. Code that only reads checks
// has("agentic_ai") first, so that looking at a setting does not add the group.
Vantorel::DicVar* agenticGroup() {
    return settingsDocument.getVar("agentic_ai");
}

// Stores the value as given and saves the whole settings document. Normalising is left to the
// three save functions below, so a new setting needs its own check before it comes here.
void storeAgentic(const char* key, const QString& value, SettingsWriter& writer) {
    agenticGroup()->get(key)->setString(value.toUtf8().constData());
    writer.save(settingsDocument);
}

QLabel* namedLabel(const QString& text, const char* name, const QFont& font, QWidget* parent, bool wrap = false) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    label->setWordWrap(wrap);
    return label;
}

// Returns the frame for the page's layout and hands out the inner layout, which already holds the
// title, through the last argument. That pointer is written without a test, so it must not be
// null.
QFrame* card(const QString& title, const QFont& font, QWidget* parent, QVBoxLayout** layout) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("AgenticCard"));
    *layout = new QVBoxLayout(frame);
    (*layout)->setContentsMargins(18, 16, 18, 18);
    (*layout)->setSpacing(12);
    (*layout)->addWidget(namedLabel(title, "AgenticSectionTitle", font, frame));
    return frame;
}

// Created without a parent; the form gets its owner when the caller adds it to a card's layout.
QFormLayout* cardForm() {
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(10);
    return form;
}

// Any mode but "native_direct" is explained as the server, the same fallback that
// saveAgentRuntimeMode and refreshAgenticRuntime use.
QString runtimeExplanation(const QString& mode) {
    if (mode == QLatin1String("native_direct"))
        return QStringLiteral("Ask Repository will bypass AgentServer and use the previous native desktop path. This is useful "
                              "when you want direct OpenAI/local provider behavior without the server orchestration layer.");
    return QStringLiteral("Ask Repository will use AgentServer first. The server provides streamed tool events, saved artifacts, "
                          "and approval cards. If the server request fails, the desktop fallback path can still answer locally.");
}

} // namespace

QString storedAgentServerUrl() {
    // A null group stands for "nothing stored" and ends in the default address, so this read
    // leaves the document unchanged.
    const QString url = readSettingText(settingsDocument.has("agentic_ai") ? agenticGroup() : nullptr, "server_url");
    return url.isEmpty() ? QString::fromLatin1(kDefaultServerUrl) : url;
}

QString storedAgentServerToken() {
    // Read from the credentials document, so the token is not written along with the address in
    // the settings document.
    return readSettingText(credentialsDocument.has("AgenticAI") ? credentialsDocument.getVar("AgenticAI") : nullptr,
                           "server_token");
}

// Has to know the same styles as saveAgentCommitMessageStyle and the combo box; a style added in
// only one of these places is described as balanced.
QString commitMessageStyleDescription(const QString& style) {
    if (style == QLatin1String("one_liner"))
        return QStringLiteral("Ask Repository will prefer a single concise subject line, useful for small focused changes.");
    if (style == QLatin1String("detailed"))
        return QStringLiteral("Ask Repository will prefer a subject plus a more detailed body when the diff deserves it.");
    return QStringLiteral(
        "Ask Repository will prefer a strong subject and a few key bullets, adapting to the size of the diff.");
}

void saveAgentRuntimeMode(const QString& mode, SettingsWriter& writer) {
    storeAgentic("runtime", mode == QLatin1String("native_direct") ? mode : QStringLiteral("agent_server"), writer);
}

void saveAgentServerUrl(const QString& url, SettingsWriter& writer) {
    // Only surrounding blanks are removed. An address ending in "/" is stored that way, and
    // testAgentServer strips the slash for itself.
    const QString trimmed = url.trimmed();
    storeAgentic("server_url", trimmed.isEmpty() ? QString::fromLatin1(kDefaultServerUrl) : trimmed, writer);
}

void saveAgentCommitMessageStyle(const QString& style, SettingsWriter& writer) {
    // An unknown style such as "medium" is stored as "balanced", so a later read finds one of the
    // three styles.
    const bool known = style == QLatin1String("one_liner") || style == QLatin1String("detailed");
    storeAgentic("commit_message_style", known ? style : QStringLiteral("balanced"), writer);
}

// Keeps a reference to the writer, which must therefore outlive the page, because the handlers
// save through it. The cards are built from top to bottom, then the handlers are connected, then
// missing defaults are stored, and last the texts that depend on the stored values are filled in.
AgenticAiPage::AgenticAiPage(SettingsWriter& settingsWriter, QWidget* parent) : QWidget(parent), writer(settingsWriter) {
    setObjectName(QStringLiteral("AgenticAiPage"));
    const QString arial = QStringLiteral("Arial");
    QFont titleFont(arial, 24);
    titleFont.setBold(true);
    QFont sectionFont(arial, 15);
    sectionFont.setBold(true);
    const QFont bodyFont(arial, 12);
    const QFont formFont(arial, 13);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(34, 28, 34, 28);
    root->setSpacing(16);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("AgenticHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(18, 16, 18, 16);
    headerLayout->setSpacing(14);
    QLabel* icon = namedLabel(QStringLiteral("AI"), "AgenticHeaderIcon", font(), header);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(52, 52);
    headerLayout->addWidget(icon, 0, Qt::AlignTop);
    auto* headings = new QVBoxLayout();
    headings->setSpacing(4);
    headings->addWidget(namedLabel(QStringLiteral("BRANTEL AGENTIC AI"), "AgenticEyebrow", font(), header));
    headings->addWidget(namedLabel(tr("Repository agent runtime"), "AgenticTitle", titleFont, header));
    headings->addWidget(namedLabel(
        tr("Choose whether Ask Repository uses the local AgentServer or the native desktop API path."), "AgenticSubtitle",
        bodyFont, header, true));
    headerLayout->addLayout(headings, 1);
    root->addWidget(header);

    // card sets this pointer, so the layout can be used only after the call; the two cards below
    // work the same way.
    QVBoxLayout* runtimeLayout = nullptr;
    root->addWidget(card(tr("Runtime mode"), sectionFont, this, &runtimeLayout));
    auto* switchFrame = new QFrame(this);
    switchFrame->setObjectName(QStringLiteral("AgenticSwitch"));
    auto* switchLayout = new QHBoxLayout(switchFrame);
    switchLayout->setContentsMargins(5, 5, 5, 5);
    switchLayout->setSpacing(6);
    // The buttons need switchFrame as their parent, since the style sheet reaches them as
    // QPushButton inside AgenticSwitch.
    agentServerButton = new QPushButton(QStringLiteral("AgentServer"), switchFrame);
    agentServerButton->setToolTip(
        tr("Use the local or remote AgentServer for SDK orchestration, tool events, artifacts, and approvals."));
    nativeDirectButton = new QPushButton(tr("Native Direct"), switchFrame);
    nativeDirectButton->setToolTip(tr("Use the previous desktop-native AgentRuntimeService path with local credentials."));
    auto* group = new QButtonGroup(this);
    // Checking one button unchecks the other, and a click on the checked one cannot clear it. So
    // one of the two stays chosen, and refreshAgenticRuntime only has to check a single button.
    group->setExclusive(true);
    for (QPushButton* button : {agentServerButton, nativeDirectButton}) {
        button->setCheckable(true);
        button->setMinimumHeight(48);
        group->addButton(button);
        switchLayout->addWidget(button);
    }
    runtimeLayout->addWidget(switchFrame);
    agentRuntimeDescriptionLabel = namedLabel(QString(), "AgenticBody", bodyFont, this, true);
    runtimeLayout->addWidget(agentRuntimeDescriptionLabel);

    QVBoxLayout* serverLayout = nullptr;
    root->addWidget(card(tr("AgentServer connection"), sectionFont, this, &serverLayout));
    QFormLayout* serverForm = cardForm();
    agentServerUrlEdit = new QLineEdit(storedAgentServerUrl(), this);
    agentServerUrlEdit->setPlaceholderText(QString::fromLatin1(kDefaultServerUrl));
    agentServerTokenEdit = new QLineEdit(storedAgentServerToken(), this);
    // The token is readable while it is being edited and masked otherwise.
    agentServerTokenEdit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    agentServerTokenEdit->setPlaceholderText(tr("Optional local server token"));
    for (const auto& [label, edit] : {std::pair{tr("Server URL"), agentServerUrlEdit}, std::pair{tr("Bearer Token"), agentServerTokenEdit}}) {
        edit->setObjectName(QStringLiteral("AgenticLineEdit"));
        edit->setFont(formFont);
        serverForm->addRow(namedLabel(label, "AgenticFormLabel", formFont, this), edit);
    }
    serverLayout->addLayout(serverForm);
    auto* testRow = new QHBoxLayout();
    testRow->setSpacing(10);
    testAgentServerButton = new QPushButton(tr("Test Server"), this);
    testAgentServerButton->setObjectName(QStringLiteral("AgenticActionButton"));
    testAgentServerButton->setFont(formFont);
    testRow->addWidget(testAgentServerButton, 0, Qt::AlignLeft);
    agentServerStatusLabel = namedLabel(tr("Not tested yet."), "AgenticMuted", bodyFont, this, true);
    testRow->addWidget(agentServerStatusLabel, 1);
    serverLayout->addLayout(testRow);
    serverLayout->addWidget(namedLabel(tr("Desktop environment variables still win for developer launches: BRANTEL_AGENT_URL "
                                          "and BRANTEL_AGENT_TOKEN override these fields."),
                                       "AgenticMuted", bodyFont, this, true));

    QVBoxLayout* commitLayout = nullptr;
    root->addWidget(card(tr("Commit approval defaults"), sectionFont, this, &commitLayout));
    QFormLayout* commitForm = cardForm();
    commitMessageStyleCombo = new QComboBox(this);
    commitMessageStyleCombo->setObjectName(QStringLiteral("AgenticComboBox"));
    commitMessageStyleCombo->setFont(formFont);
    commitMessageStyleCombo->addItem(tr("Balanced - subject + key bullets"), QStringLiteral("balanced"));
    commitMessageStyleCombo->addItem(tr("One line - concise subject only"), QStringLiteral("one_liner"));
    commitMessageStyleCombo->addItem(tr("Detailed - subject + body"), QStringLiteral("detailed"));
    // findData gives -1 for a style that is not in the list; max turns that into 0, the "balanced"
    // entry.
    commitMessageStyleCombo->setCurrentIndex(std::max(0, commitMessageStyleCombo->findData(Agentic::agentCommitMessageStyle())));
    commitForm->addRow(namedLabel(tr("Message Style"), "AgenticFormLabel", formFont, this), commitMessageStyleCombo);
    commitLayout->addLayout(commitForm);
    commitStyleDescriptionLabel = namedLabel(QString(), "AgenticBody", bodyFont, this, true);
    commitLayout->addWidget(commitStyleDescriptionLabel);
    commitLayout->addWidget(namedLabel(tr("Commit proposals are generated from local Git status and diff evidence. Desktop "
                                          "still requires approval before staging or committing."),
                                       "AgenticMuted", bodyFont, this, true));

    // Uses clicked rather than toggled: setChecked in refreshAgenticRuntime does not emit clicked,
    // so refreshing the page cannot save the mode again.
    connect(agentServerButton, &QPushButton::clicked, this, [this] {
        saveAgentRuntimeMode(QStringLiteral("agent_server"), writer);
        refreshAgenticRuntime();
    });
    connect(nativeDirectButton, &QPushButton::clicked, this, [this] {
        saveAgentRuntimeMode(QStringLiteral("native_direct"), writer);
        refreshAgenticRuntime();
    });
    // Waits for the end of editing, so a half-typed address is not stored. Reading the value back
    // shows what was saved: a cleared field jumps to the default address.
    connect(agentServerUrlEdit, &QLineEdit::editingFinished, this, [this] {
        saveAgentServerUrl(agentServerUrlEdit->text(), writer);
        agentServerUrlEdit->setText(storedAgentServerUrl());
    });
    // Saves at each change of the text. Only the stored value is trimmed; the field is left alone,
    // so the cursor does not move while the user types.
    connect(agentServerTokenEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        credentialsDocument.getVar("AgenticAI")->get("server_token")->setString(text.trimmed().toUtf8().constData());
        writer.save(credentialsDocument);
    });
    // The description is taken from the stored style rather than from the clicked entry, so it
    // shows what a reader of the setting gets.
    connect(commitMessageStyleCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        saveAgentCommitMessageStyle(commitMessageStyleCombo->itemData(index).toString(), writer);
        commitStyleDescriptionLabel->setText(commitMessageStyleDescription(Agentic::agentCommitMessageStyle()));
    });
    connect(testAgentServerButton, &QPushButton::clicked, this, &AgenticAiPage::testAgentServer);

    // The group is tested before the key, so agenticGroup is not called for an absent group. After
    // this step the group exists, and the two tests below can use it directly.
    if (!settingsDocument.has("agentic_ai") || !agenticGroup()->has("runtime"))
        saveAgentRuntimeMode(QStringLiteral("agent_server"), writer);
    // With the key missing, storedAgentServerUrl returns the default address, which is thereby
    // written out for the user to find.
    if (!agenticGroup()->has("server_url"))
        saveAgentServerUrl(storedAgentServerUrl(), writer);
    if (!agenticGroup()->has("commit_message_style"))
        saveAgentCommitMessageStyle(Agentic::agentCommitMessageStyle(), writer);

    // Comes after the defaults are stored, so button and text reflect a complete set of settings.
    refreshAgenticRuntime();
    commitStyleDescriptionLabel->setText(commitMessageStyleDescription(Agentic::agentCommitMessageStyle()));
    root->addStretch(1);
    setStyleSheet(QLatin1String(kPageStyle));
}

void AgenticAiPage::refreshAgenticRuntime() {
    const QString mode = Agentic::agentRuntimeMode();
    (mode == QLatin1String("native_direct") ? nativeDirectButton : agentServerButton)->setChecked(true);
    agentRuntimeDescriptionLabel->setText(runtimeExplanation(mode));
}

// Runs from start to end in one call on the GUI thread. Both refusals return before the button is
// disabled, so only the path that really sends has to restore it.
void AgenticAiPage::testAgentServer() {
    QString base = agentServerUrlEdit->text().trimmed();
    if (base.isEmpty())
        base = QString::fromLatin1(kDefaultServerUrl);
    // A loop, because several slashes may follow: "8765//" becomes "8765" and then "8765/health"
    // instead of "8765///health".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/health"), QUrl::TolerantMode);
    const QString failedStyle = QStringLiteral("color: #ff6b6b;");
    // The scheme is tested separately because text such as "myhost/health" parses as a valid
    // relative URL without one.
    if (!url.isValid() || url.scheme().isEmpty()) {
        agentServerStatusLabel->setText(tr("Invalid server URL."));
        agentServerStatusLabel->setStyleSheet(failedStyle);
        return;
    }
    const QString token = agentServerTokenEdit->text().trimmed();
    // Checked before anything is sent. Without a token there is nothing to protect, so a plain
    // http address elsewhere may still be tested.
    if (!token.isEmpty() && !keyMayTravelTo(url)) {
        agentServerStatusLabel->setText(tr("The token is sent only over https or to this machine."));
        agentServerStatusLabel->setStyleSheet(failedStyle);
        return;
    }
    // Disabled before the events are processed below; otherwise a second click waiting in the
    // queue could start another test inside this one.
    testAgentServerButton->setEnabled(false);
    testAgentServerButton->setText(tr("Testing..."));
    agentServerStatusLabel->setText(tr("Contacting %1...").arg(url.toDisplayString()));
    agentServerStatusLabel->setStyleSheet(QStringLiteral("color: #FFD166;"));
    // Lets the new texts be painted now, since the request below holds up the GUI thread until it
    // ends.
    processGuiEvents();

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    if (!token.isEmpty()) {
        // Goes with the Authorization header: keyMayTravelTo has looked only at this first
        // address, not at one a redirect might name.
        keepRedirectsOnOrigin(request);
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    const BoundedReply reply = sendBounded(request, "GET", QByteArray(), agentServerTimeLimitMs());
    // A status below 1 means that no HTTP answer came, for example after a refused connection; it
    // is shown as "n/a" rather than as a number.
    const QString status = reply.status < 1 ? QStringLiteral("n/a") : QString::number(reply.status);
    if (!reply.timedOut && !reply.failed && reply.status >= 200 && reply.status <= 299) {
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        // The model is optional. A body that is not a JSON object, or has no "model", still counts
        // as reachable, and the message then ends after the HTTP status.
        const QString model = document.isObject() ? document.object().value(QLatin1String("model")).toVariant().toString() : QString();
        // The model name comes from the server and is inserted last, so a "%1" inside it is not
        // replaced by a later arg.
        agentServerStatusLabel->setText(tr("AgentServer reachable (%1 ms, HTTP %2)%3")
                                            .arg(reply.latencyMs)
                                            .arg(reply.status)
                                            .arg(model.isEmpty() ? QString() : QStringLiteral(" - ") + model));
        agentServerStatusLabel->setStyleSheet(QStringLiteral("color: #7EE787;"));
    } else {
        agentServerStatusLabel->setText(
            tr("AgentServer test failed (%1, HTTP %2).").arg(reply.timedOut ? tr("timed out") : reply.errorString, status));
        agentServerStatusLabel->setStyleSheet(failedStyle);
    }
    // Reached after success and failure alike, so the test can be repeated.
    testAgentServerButton->setEnabled(true);
    testAgentServerButton->setText(tr("Test Server"));
}

} // namespace brantel::settings
