#pragma once

#include <QDialog>

class QTableWidget;

namespace brantel::remote {

// The per-repository credential manager: its SSH key and HTTPS credential tables, edited in place
// and kept in the process-wide document of "credentials_manager.json" (passwords protected on
// disk). OK saves both tables and accepts; Cancel leaves the document as it was.
class CredentialManagerDialog : public QDialog {
    Q_OBJECT
public:
    explicit CredentialManagerDialog(QWidget* parent = nullptr);

    QTableWidget* sshKeyTable() const { return sshKeys; }
    QTableWidget* httpsTable() const { return https; }

public slots:
    void addSSHKey();
    void removeSSHKey();
    void addHTTPSCredential();
    void removeHTTPSCredential();
    // A failed write shows a warning and keeps the dialog open with its edits.
    void saveCredentials();
    void loadCredentials();

private:
    QTableWidget* sshKeys = nullptr;
    QTableWidget* https = nullptr;
};

} // namespace brantel::remote
