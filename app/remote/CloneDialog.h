#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QToolButton;
class QWidget;

namespace brantel::remote {

// What a remote URL tells of a clone: for user@server:path the user and server, and the
// repository name (the last path component before the first ".git").
struct RemoteUrlParts {
    QString user;
    QString server;
    QString repository;
};
RemoteUrlParts parseRemoteUrl(const QString& url);
// The text after the last '/', or the whole text.
QString lastPathComponent(const QString& path);

// The modal clone dialog: remote URL, destination, provider (which fields show, the proposed
// URL), GitLab projects, SSH fields and the resumable choice. The caller fills it, runs it and
// reads it after Clone.
class CloneDialog : public QDialog {
    Q_OBJECT
public:
    CloneDialog();

    void setRemote(const QString& text);
    void setLocalRoot(const QString& text);
    void setPrivateKey(const QString& text);
    void setPublicKey(const QString& text);

    QString getRemote() const;
    QString getLocalDestination() const;
    QString getServerName() const;
    QString getRemotePath() const;
    QString getRemoteUserName() const;
    QString getPrivateKey() const;
    QString getPublicKey() const;
    QString getPassphrase() const;
    bool isResumable() const;

    // For tests and callers that drive the form.
    QLineEdit* remoteField() const { return lineEditRemote; }
    QLineEdit* localRootField() const { return lineEditLocalRoot; }
    QComboBox* repositoryBox() const { return comboBox_repository; }
    QCheckBox* useHttpsBox() const { return checkBox_useHttps; }
    QCheckBox* resumableBox() const { return ResumableBox; }
    bool sshRowsVisible() const;
    bool repositoryRowVisible() const;

public slots:
    void selectPath();
    void LocationEditedSlot(const QString& newText);
    void RemoteEditedSlot(const QString& newText);
    void selectCloneURL();
    void selectGitLab();
    void selectGitHub();
    void selectBitbucket();
    void selectSSH();
    void populateGitLabProjects();
    void onRepositorySelectionChanged(int index);
    void getGitLabCloneUrl(const QString& projectName);

private:
    void selectProvider(const char* group, bool repositoryRow, bool sshRows);
    void updateDestination();

    QCheckBox* checkBox_useHttps = nullptr;
    QLineEdit* lineEditRemote = nullptr;
    QLabel* label_repository = nullptr;
    QComboBox* comboBox_repository = nullptr;
    QToolButton* toolButton_repository = nullptr;
    QLineEdit* lineEditLocalRoot = nullptr;
    QToolButton* toolButtonPath = nullptr;
    QLineEdit* lineEditLocalDestination = nullptr;
    QCheckBox* checkBox_Bare = nullptr;
    QLineEdit* lineEditRemoteUserName = nullptr;
    QLineEdit* lineEditServerName = nullptr;
    QLineEdit* lineEditRemotePath = nullptr;
    QLineEdit* lineEditPrivateKey = nullptr;
    QLineEdit* lineEditPublicKey = nullptr;
    QLineEdit* lineEditPassphrase = nullptr;
    QCheckBox* ResumableBox = nullptr;
    QList<QWidget*> sshRows;
};

} // namespace brantel::remote
