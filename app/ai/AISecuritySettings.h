#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brantel::ai {

// The settings form of the AI security analysis. Only the audit database rows are live: they
// open with the stored host and user and "Save" stores them (an empty password keeps the stored
// one) in credentials.json. Mode, auto analysis and the prompts are shown read-only, as nothing
// reads them.
class AISecuritySettings : public QWidget {
    Q_OBJECT
public:
    explicit AISecuritySettings(QWidget* parent = nullptr);

    QPushButton* saveButton() const { return save; }
    QLabel* statusLabel() const { return status; }

public slots:
    void saveSettings();

private:
    void applySettingsFormStyle();

    QComboBox* modeSelector = nullptr;
    QCheckBox* autoAnalysis = nullptr;
    QPlainTextEdit* systemPrompt = nullptr;
    QPlainTextEdit* userPrompt = nullptr;
    QLabel* modelLabel = nullptr;
    QLineEdit* databaseHost = nullptr;
    QLineEdit* databaseUser = nullptr;
    QLineEdit* databasePassword = nullptr;
    QPushButton* save = nullptr;
    QLabel* status = nullptr;
    QFormLayout* form = nullptr;
};

} // namespace brantel::ai
