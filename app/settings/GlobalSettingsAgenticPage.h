#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The "Agentic AI" page: which runtime answers "Ask Repository" (the agent server or the native
// desktop path), the agent server's address and bearer token with a health test, and the
// commit-message style of the agent's proposals. Every change is saved at once.
namespace brantel::settings {

class SettingsWriter;

// settings.json "agentic_ai"/"server_url" trimmed, else "http://127.0.0.1:8765" (also for a
// blank or "(null)" value); the environment is not consulted. Creates nothing.
QString storedAgentServerUrl();
// credentials.json "AgenticAI"/"server_token" trimmed, else empty. A secret.
QString storedAgentServerToken();
// The explanation of a commit-message style ("one_liner", "detailed", anything else balanced).
QString commitMessageStyleDescription(const QString& style);
// Each stores its normalised value in "agentic_ai" and saves settings.json: "native_direct" or
// "agent_server"; the trimmed address or the default one; "one_liner", "detailed" or "balanced".
void saveAgentRuntimeMode(const QString& mode, SettingsWriter& writer);
void saveAgentServerUrl(const QString& url, SettingsWriter& writer);
void saveAgentCommitMessageStyle(const QString& style, SettingsWriter& writer);

class AgenticAiPage : public QWidget {
    Q_OBJECT
public:
    // Builds the page, writes the missing defaults and saves them through the writer.
    AgenticAiPage(SettingsWriter& writer, QWidget* parent = nullptr);

    QPushButton* agentServerRuntimeButton() const { return agentServerButton; }
    QPushButton* nativeDirectRuntimeButton() const { return nativeDirectButton; }
    QLineEdit* serverUrlField() const { return agentServerUrlEdit; }
    QLineEdit* serverTokenField() const { return agentServerTokenEdit; }
    QPushButton* testServerButton() const { return testAgentServerButton; }
    QLabel* serverStatusLabel() const { return agentServerStatusLabel; }
    QComboBox* messageStyleCombo() const { return commitMessageStyleCombo; }
    QLabel* runtimeDescription() const { return agentRuntimeDescriptionLabel; }
    QLabel* styleDescription() const { return commitStyleDescriptionLabel; }

    // Checks the button of the stored runtime and explains it.
    void refreshAgenticRuntime();
    // GET <address>/health with the fields as they stand, waited for at most 7000 ms; the
    // result goes to the status label. A token goes only over https or to this machine.
    void testAgentServer();

private:
    SettingsWriter& writer;
    QPushButton* agentServerButton = nullptr;
    QPushButton* nativeDirectButton = nullptr;
    QLineEdit* agentServerUrlEdit = nullptr;
    QLineEdit* agentServerTokenEdit = nullptr;
    QPushButton* testAgentServerButton = nullptr;
    QLabel* agentServerStatusLabel = nullptr;
    QComboBox* commitMessageStyleCombo = nullptr;
    QLabel* agentRuntimeDescriptionLabel = nullptr;
    QLabel* commitStyleDescriptionLabel = nullptr;
};

} // namespace brantel::settings
