#pragma once

#include <QDialog>

#include "DicDocument.h"

class QLineEdit;
class QPushButton;

namespace brantel::remote {

// The credentials dialog. It keeps its own copy of "credentials.json" (groups "Credentials",
// "Blockchain", "AI"); callers read and write "Credentials"."name" and "email" of that copy
// directly and, after saving, copy it whole into the process-wide credentials document.
class GitCredentials : public QDialog {
    Q_OBJECT
public:
    explicit GitCredentials(bool onboarding = false, QWidget* parent = nullptr);

    // Copies the fields into the document and writes "credentials.json" (owner-only, atomic)
    // in the application-data folder.
    bool save();
    // Saves first; a failed write shows a warning and the dialog stays open.
    void accept() override;
    void setEmail(const char* email);
    void setName(const char* name);

    Vantorel::DicDocument& document() { return settings; }
    bool isOnboarding() const { return onboardingMode; }
    QPushButton* acceptButton() const { return okButton; }
    QPushButton* rejectButton() const { return cancelButton; }
    QLineEdit* nameField() const { return name; }
    QLineEdit* emailField() const { return email; }

private:
    void fillFields();

    Vantorel::DicDocument settings;
    bool onboardingMode = false;
    QLineEdit* name = nullptr;
    QLineEdit* email = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

} // namespace brantel::remote
