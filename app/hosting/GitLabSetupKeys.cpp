// Generate, Upload and Verify: the SSH public key named in the key field and the keys the
// service has registered.
#include "GitLabSetupDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkReply>
#include <QUrl>

#include "GuiEvents.h"
#include "HostingReplies.h"
#include "HostingRequests.h"
#include "Prompts.h"
#include "SSHKeyGenRemote.h"
#include "SettingsStores.h"
#include "SshPublicKeyLine.h"
#include "UrlOpener.h"

namespace brantel::hosting {

namespace {

// A public key line is short; a bigger file is not one (and is not read whole).
constexpr qint64 keyFileLimit = 16 * 1024;
// A server that fills every page would be asked for ever.
constexpr int gitLabPageLimit = 100;

bool isSkellan(const QString& service) {
    return service == QLatin1String("skellan");
}

} // namespace

QByteArray GitLabSetupDialog::readKeyFile(const QString& emptyMessage, const QString& unreadableMessage,
                                          bool strict) {
    const QString path = sshKey->text();
    if (path.isEmpty()) {
        append(emptyMessage);
        return QByteArray();
    }
    QFile file(expandHomePath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        append(unreadableMessage);
        return QByteArray();
    }
    const QByteArray text = file.read(keyFileLimit + 1);
    // The field may name the private key: it must never reach the service, the clipboard or the
    // pane. Upload wants one public-key line; Verify also looks a one-word text up (it matches
    // nothing), as long as it is one line and no private key.
    const QByteArray trimmed = text.trimmed();
    const bool oneLine = !trimmed.contains('\n') && !trimmed.contains('\r') && !trimmed.contains('\0');
    const bool lookup = !strict && oneLine && !trimmed.contains("PRIVATE KEY") && !trimmed.contains(' ');
    if (text.size() > keyFileLimit || (!isOpenSshPublicKeyLine(text) && !lookup)) {
        append(tr("Error: The file is not an SSH public key."));
        return QByteArray();
    }
    return text.isEmpty() ? QByteArray(" ") : text;
}

void GitLabSetupDialog::generateSSHKey() {
    remote::SSHKeyGenRemote dialog(this);
    if (prompts().exec(&dialog) != QDialog::Accepted || dialog.publicKeyPath.isEmpty())
        return;
    const QByteArray name = serviceKey.toUtf8();
    integrationsDocument.getVar(name.constData())
        ->get("ssh_key_path")
        ->setString(dialog.publicKeyPath.toUtf8().constData());
    sshKey->setText(dialog.publicKeyPath);
    integrationsDocument.save();
    uploadSSHKey();
}

void GitLabSetupDialog::uploadSSHKey() {
    if (isSkellan(serviceKey)) {
        append(tr("SSH keys are not managed for Skellan servers."));
        return;
    }
    const QByteArray keyText = readKeyFile(tr("Error: Please enter the path to your SSH key."),
                                           tr("Error: Failed to read SSH key at the provided path."), true);
    if (keyText.isEmpty())
        return;
    const QString accessToken = token->text();
    if (accessToken.isEmpty()) {
        append(tr("Error: Please authenticate with a GitLab personal access token first."));
        return;
    }
    QUrl url;
    if (serviceKey == QLatin1String("github")) {
        url = QUrl(endpoint("github_api_url") + QStringLiteral("/user/keys"));
        append(tr("Uploading SSH Key to GitHub..."));
    } else if (serviceKey == QLatin1String("bitbucket")) {
        QApplication::clipboard()->setText(QString::fromUtf8(keyText));
        const QString page = endpoint("bitbucket_web_url") + QStringLiteral("/account/settings/ssh-keys/");
        append(tr("The SSH key has been copied to your clipboard."));
        append(tr("Please open the following page to manually add the key:"));
        append(page);
        append(tr("Once there, press 'Add Key' to complete the process."));
        processGuiEvents();
        openUrl(QUrl(page));
        return;
    } else {
        url = QUrl(server->text() + QStringLiteral("/api/v4/user/keys"));
        append(tr("Uploading SSH Key to GitLab..."));
    }
    if (!mayCarryToken(url))
        return;
    const QByteArray body = QJsonDocument(uploadedKeyRecord(QString::fromUtf8(keyText))).toJson(QJsonDocument::Indented);
    QNetworkReply* reply = send("POST", url, QStringLiteral("Bearer ") + accessToken, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            append(tr("Error: Failed to upload SSH key."));
            append(tr("Error Details: ") + reply->errorString());
            append(tr("Response: ") + QString::fromUtf8(reply->readAll().left(4096)));
            return;
        }
        append(tr("Success: SSH Key uploaded successfully."));
    });
}

void GitLabSetupDialog::verifySSHKey() {
    if (isSkellan(serviceKey)) {
        append(tr("SSH keys are not managed for Skellan servers."));
        return;
    }
    const QByteArray keyFile = readKeyFile(tr("SSH Key Path is empty. Please provide a valid path."),
                                           tr("Failed to open the public key file."), false);
    if (keyFile.isEmpty())
        return;
    const QString keyText = QString::fromUtf8(keyFile).trimmed();
    const QString accessToken = token->text();
    if (accessToken.isEmpty()) {
        append(tr("Personal Access Token is empty. Please provide a valid token."));
        return;
    }
    if (serviceKey == QLatin1String("bitbucket")) {
        verifyBitbucketKey(keyText);
        return;
    }
    const bool github = serviceKey == QLatin1String("github");
    bool more = true;
    for (int page = 1; more; ++page) {
        const QUrl url(github ? endpoint("github_api_url") + QStringLiteral("/user/keys")
                              : server->text() + QStringLiteral("/api/v4/user/keys?per_page=100&page=%1").arg(page));
        if (!mayCarryToken(url))
            return;
        QNetworkReply* reply = send("GET", url, QStringLiteral("Bearer ") + accessToken, QByteArray());
        waitFor(reply);
        more = !github && page < gitLabPageLimit;
        QString title;
        bool found = false;
        if (reply->error() != QNetworkReply::NoError) {
            append(tr("Error verifying SSH key: ") + reply->errorString());
            more = false;
        } else {
            const RegisteredKeyPage keys = readRegisteredKeys(reply->readAll());
            for (const RegisteredKey& entry : keys.keys)
                if (!found && sameSshKey(entry.key, keyText)) {
                    found = true;
                    title = entry.title;
                }
            if (keys.entries < 100)
                more = false;
        }
        if (found)
            append(tr("The SSH key was found registered on %1 under the title: %2").arg(serviceKey, title));
        else
            append(tr("The SSH key is not registered: ") + QLatin1Char('\n') + keyText);
        reply->deleteLater();
    }
}

void GitLabSetupDialog::verifyBitbucketKey(const QString& keyText) {
    const QString username =
        integrationsDocument.has("bitbucket") && integrationsDocument.getVar("bitbucket")->has("username")
            ? QString::fromUtf8(integrationsDocument.getVar("bitbucket")->get("username")->getValue().c_str())
            : QString();
    if (username.isEmpty()) {
        append(tr("Bitbucket username is empty. Please provide a valid username."));
        return;
    }
    // The user name is one path segment, whatever it holds.
    const QUrl url(endpoint("bitbucket_api_url") + QStringLiteral("/2.0/users/") +
                   QString::fromLatin1(QUrl::toPercentEncoding(username)) + QStringLiteral("/ssh-keys"));
    if (!mayCarryToken(url))
        return;
    QNetworkReply* reply = send("GET", url, QStringLiteral("Bearer ") + token->text(), QByteArray());
    waitFor(reply);
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        append(tr("Error verifying SSH key on Bitbucket: ") + reply->errorString());
        return;
    }
    for (const RegisteredKey& entry : readBitbucketKeys(reply->readAll()))
        if (sameSshKey(entry.key, keyText)) {
            append(tr("The SSH key was found registered on Bitbucket under the title: ") + entry.title);
            return;
        }
    append(tr("The SSH key is not registered on Bitbucket: ") + QLatin1Char('\n') + keyText);
}

} // namespace brantel::hosting
