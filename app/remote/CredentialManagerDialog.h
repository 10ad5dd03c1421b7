#pragma once

#include <QDialog>

class QTableWidget;

namespace brantel::remote {

// The per-repository credential manager: its SSH key and HTTPS credential tables, kept in
// "credentials_manager.json". Run modally by the caller.
class CredentialManagerDialog : public QDialog {
    Q_OBJECT
public:
    explicit CredentialManagerDialog(QWidget* parent = nullptr);

    QTableWidget* sshKeyTable() const { return sshKeys; }
    QTableWidget* httpsTable() const { return https; }

private:
    void loadTables();

    QTableWidget* sshKeys = nullptr;
    QTableWidget* https = nullptr;
};

} // namespace brantel::remote
