#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace brantel::remote {

// Asks for the name and URL of a remote to add.
class AddRemoteDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddRemoteDialog(QWidget* parent = nullptr);

    void setRemoteName(const QString& name);
    QString remoteName() const;
    QString remoteUrl() const;

    QLineEdit* lineEditName = nullptr;
    QLineEdit* lineEditUrl = nullptr;
    QComboBox* comboBox = nullptr;
    QCheckBox* checkBox = nullptr;
};

} // namespace brantel::remote
