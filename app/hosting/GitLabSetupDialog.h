#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace brantel::hosting {

// The setup of one hosting service ("github", "gitlab", "bitbucket" or "skellan"): server
// address, access token and SSH key path, kept in that service's group of "integrations.json".
class GitLabSetupDialog : public QDialog {
    Q_OBJECT
public:
    GitLabSetupDialog(QWidget* parent = nullptr, const QString& service = QStringLiteral("gitlab"));

    // "GitHub", "Bitbucket", "Skellan", else "GitLab".
    static QString serviceLabel(const QString& service);

    QString service() const { return serviceKey; }
    QLineEdit* serverField() const { return server; }
    QLineEdit* tokenField() const { return token; }
    QLineEdit* sshKeyField() const { return sshKey; }
    QLineEdit* groupField() const { return group; }
    QLineEdit* passphraseField() const { return passphrase; }
    QPlainTextEdit* logPane() const { return log; }

public slots:
    // Stores the server, token and key fields after each edit the user typed.
    void onInputChanged();

private:
    QString serviceKey;
    QLineEdit* server = nullptr;
    QLineEdit* passphrase = nullptr;
    QLineEdit* token = nullptr;
    QLineEdit* sshKey = nullptr;
    QLineEdit* group = nullptr;
    QLineEdit* project = nullptr;
    QPlainTextEdit* log = nullptr;
};

} // namespace brantel::hosting
