#pragma once

#include <QDialog>

class QComboBox;

namespace brantel::remote {

// Asks which SSH public key a repository should use: the "*.pub" files of ~/.ssh, or one
// picked with Browse Key, or one made with Generate Key.
class SshKeySelectDialog : public QDialog {
    Q_OBJECT
public:
    explicit SshKeySelectDialog(QWidget* parent = nullptr);

    QString selectedKey() const;
    QComboBox* keyBox() const { return keys; }

private:
    void browse();
    // Makes a new key pair and lists its public key, chosen.
    void generate();

    QComboBox* keys = nullptr;
};

} // namespace brantel::remote
