#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QUrl;

namespace brantel::hosting {

// The setup of one hosting service ("github", "gitlab", "bitbucket" or "skellan"): server
// address, access token and SSH key path, kept in that service's group of "integrations.json";
// sign-in, the SSH key's generation, upload and verification, and groups and projects on the
// service. Every step is reported in the log pane. All buttons stay enabled; each slot checks its
// own inputs. Network managers are children of the dialog, so closing it drops pending replies.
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
    QLineEdit* projectField() const { return project; }
    QLineEdit* passphraseField() const { return passphrase; }
    QPlainTextEdit* logPane() const { return log; }

public slots:
    // Sign-in: the browser and the collaboration server for GitHub, Bitbucket and Skellan, a
    // check of the typed token for GitLab.
    void authenticate();
    // Posts the token exchange to tokenUrl; only the reply to the latest exchange is awaited.
    void handleToken(const QString& service, const QString& serviceUrl, const QString& stateValue,
                     const QString& tokenUrl);
    void uploadSSHKey();
    void generateSSHKey();
    void verifySSHKey();
    void createGroup();
    void listGroups();
    void createProject();
    void listProjects();
    // Stores the server, token and key fields after each edit the user typed.
    void onInputChanged();

private:
    void append(const QString& line);
    // A request that carries the token: refused (with a log line, nothing sent) unless the address
    // is https or this machine.
    bool mayCarryToken(const QUrl& url);
    QNetworkAccessManager* newManager();
    // Sends through a new manager owned by the dialog; body empty for a GET. authorization is the
    // whole header value ("Bearer ...", "token ..."). A listing's manager goes with its reply.
    QNetworkReply* send(const QByteArray& method, const QUrl& url, const QString& authorization,
                        const QByteArray& body, bool listing = false);
    // Waits in a local event loop for the reply (verification; the reply's transfer time-out ends it).
    void waitFor(QNetworkReply* reply);
    QString endpoint(const char* name) const;

    void openSignInPage(const QUrl& page);
    void onTokenReply(QNetworkReply* reply, const QString& service);
    void onGitLabUserReply(QNetworkReply* reply);
    void queryBitbucketUser();
    // The key file's text, or an empty text after a log line saying why.
    QByteArray readKeyFile(const QString& emptyMessage, const QString& unreadableMessage, bool strict);
    void verifyBitbucketKey(const QString& keyText);

    QString serviceKey;
    QLineEdit* server = nullptr;
    QLineEdit* passphrase = nullptr;
    QLineEdit* token = nullptr;
    QLineEdit* sshKey = nullptr;
    QLineEdit* group = nullptr;
    QLineEdit* project = nullptr;
    QPlainTextEdit* log = nullptr;
    QPointer<QNetworkReply> pendingExchange;
};

// The dialog's key path with a leading "~" replaced by the home folder.
QString expandHomePath(const QString& path);

} // namespace brantel::hosting
