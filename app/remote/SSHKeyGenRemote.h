#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace brantel::remote {

struct SshKeyPair;

// Makes an SSH key pair (Ed25519 or RSA) on this machine and saves it as a private key file and
// a ".pub" file in ~/.ssh or the application-data folder's "keys". It is accepted only through
// its button once the keys are saved ("Close"); callers then read publicKeyPath.
class SSHKeyGenRemote : public QDialog {
    Q_OBJECT
public:
    explicit SSHKeyGenRemote(QWidget* parent = nullptr);

    QString publicKeyPath;
    QString privateKeyPath;

public slots:
    void updateKeyPaths();
    void updateKeyNameBasedOnType();
    void generateSSHKeyPair();
    void copyPrivateKeyPath();
    void copyPublicKeyPath();
    void viewPrivateKey();
    void viewPublicKey();
    void onKeyNameEdited();

private:
    QString targetFolder() const;
    void setPaths();
    void forgetKeys();
    void onKeyPairMade(const SshKeyPair& pair);
    // Asks before replacing an existing pair, then writes both keys or neither.
    bool saveKeyPair();
    void showKeyDialog(QWidget* parent, const QString& title, const QString& text);

    QLineEdit* keyNameEdit = nullptr;
    QComboBox* keyTypeCombo = nullptr;
    QComboBox* locationCombo = nullptr;
    QTextEdit* outputView = nullptr;
    QPushButton* generateButton = nullptr;
    QLabel* privatePathLabel = nullptr;
    QLabel* publicPathLabel = nullptr;
    QToolButton* copyPrivateButton = nullptr;
    QToolButton* copyPublicButton = nullptr;
    QToolButton* viewPrivateButton = nullptr;
    QToolButton* viewPublicButton = nullptr;
    QString keyName;
    QString privateKeyText;
    QString publicKeyText;
};

} // namespace brantel::remote
