#pragma once

#include <QDialog>
#include <QString>

#include "DicDocument.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBox;
class QToolButton;

namespace brantel::remote {

// A null text, a blank one, "(null)" and "null" in any case read as empty; others trimmed.
QString nullTextFilter(const char* text);

// The credentials dialog over its own copy of "credentials.json". First-run mode shows only the
// "Set up Brantel" page asking for the commit identity; regular mode the Git, AI and Veritome
// pages. Callers assign storeCopy to the process-wide store after a save.
class GitCredentials : public QDialog {
    Q_OBJECT
public:
    explicit GitCredentials(bool firstRun = false, QWidget* parent = nullptr);
    ~GitCredentials() override;

    // Reads the file into the copy and the form (the constructor does).
    void load();
    // First-run mode: the identity into the copy, the file and the process-wide store. Regular
    // mode: the form into the copy and the store, then the store saved. Secrets are written
    // protected, owner-only. False when the file could not be written.
    bool save();
    // Saves first; a failed write shows a warning and the dialog stays open.
    void accept() override;
    void setIdentityEmail(const char* email);
    void setIdentityName(const char* name);
    // Former names of the two setters.
    void setEmail(const char* email) { setIdentityEmail(email); }
    void setName(const char* name) { setIdentityName(name); }

    Vantorel::DicDocument storeCopy;
    Vantorel::DicDocument& document() { return storeCopy; }
    bool isOnboarding() const { return firstRun; }
    QPushButton* acceptButton() const { return okButton; }
    QPushButton* rejectButton() const { return cancelButton; }
    // The identity fields the user sees: the first-run ones in first-run mode.
    QLineEdit* nameField() const;
    QLineEdit* emailField() const;

    QToolBox* toolBox = nullptr;
    QLineEdit* lineEdit_name = nullptr;
    QLineEdit* lineEdit_email = nullptr;
    QLineEdit* lineEdit_sshKey = nullptr;
    QToolButton* toolButton_sshKey = nullptr;
    QPushButton* pushButton_Generate = nullptr;
    QLineEdit* lineEdit_httpUser = nullptr;
    QLineEdit* lineEdit_httpPassword = nullptr;
    QComboBox* comboBox_ai_model = nullptr;
    QLineEdit* lineEdit_openai_key = nullptr;
    QLineEdit* lineEdit_local_llm_address = nullptr;
    QLineEdit* lineEdit_modelName = nullptr;
    QLabel* label_brantel_info = nullptr;
    QLabel* label_brantel_link = nullptr;
    QLineEdit* lineEdit_server = nullptr;
    QLineEdit* lineEdit_client = nullptr;
    QLineEdit* lineEdit_account = nullptr;
    QLineEdit* lineEdit_privateKey = nullptr;
    QCheckBox* checkBox_enableVeritome = nullptr;
    QLineEdit* lineEdit_amount = nullptr;
    QLabel* label_appdata = nullptr;
    QLineEdit* firstRunName = nullptr;
    QLineEdit* firstRunEmail = nullptr;

public slots:
    void generateSSHKey();
    void onSelectSSHKey();
    void on_aiModelChanged(int choice);

private:
    void buildForm();
    void buildFirstRunPage();
    void discoverSshKey();
    bool saveFirstRun();
    bool saveRegular();

    bool firstRun = false;
    QFrame* separator = nullptr;
    QLabel* locationLabel = nullptr;
    QLabel* openaiKeyLabel = nullptr;
    QLabel* addressLabel = nullptr;
    QLabel* modelNameLabel = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

} // namespace brantel::remote
