#include "CredentialCallback.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <memory>

#include "FetchCallbacks.h"
#include "GuiThreadCall.h"
#include "Log.h"
#include "Prompts.h"
#include "RemoteUrls.h"
#include "SettingsStores.h"
#include "SshKeySelectDialog.h"
#include "SshLoginKeys.h"
#include "UrlText.h"

using Vantorel::Log;

namespace brantel::remote {

namespace {

// Reading the store is quick; a prompt waits for the user.
constexpr std::chrono::milliseconds storeDeadline{30000};
constexpr std::chrono::milliseconds promptDeadline{std::chrono::minutes(15)};

// Giving up: libgit2 1.5's HTTP transport crashes on a 0 that leaves no credential, so the
// callback passes instead, which fails the operation for want of credentials all the same.
constexpr int giveUp = GIT_PASSTHROUGH;

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

struct StoredCredentials {
    QString httpUser;
    QString httpPassword;
    QString sshKey;
};

StoredCredentials readStore()
{
    auto stored = std::make_shared<StoredCredentials>();
    runOnGuiThread(
        [stored] {
            stored->httpUser = credentialText("http_user");
            stored->httpPassword = credentialText("http_pass");
            stored->sshKey = credentialText("ssh_key");
        },
        storeDeadline);
    return *stored;
}

// A prompt on the GUI thread; empty when cancelled, not answered or empty.
QString ask(void (*prompt)(PromptRequest))
{
    struct Answer {
        QString text;
        bool confirmed = false;
    };
    auto answer = std::make_shared<Answer>();
    runOnGuiThread([answer, prompt] { prompt(PromptRequest{&answer->text, &answer->confirmed}); }, promptDeadline);
    return answer->confirmed ? answer->text : QString();
}

// Fills what the store left empty by asking; false when the user gave no answer.
bool completePair(QString& user, QString& password, bool interactive)
{
    if (user.isEmpty() && interactive)
        user = ask(promptUserName);
    if (user.isEmpty())
        return false;
    if (password.isEmpty() && interactive)
        password = ask(promptPassword);
    return !password.isEmpty();
}

// The process-wide key paths belong to the GUI thread like the store.
void setKeyPaths(const QString& publicKey, const QString& privateKey)
{
    runOnGuiThread(
        [publicKey, privateKey] {
            sshPublicKeyPath = Vantorel::Str(publicKey.toUtf8().constData());
            if (!privateKey.isNull())
                sshPrivateKeyPath = Vantorel::Str(privateKey.toUtf8().constData());
        },
        storeDeadline);
}

int acquire(git_credential** out, const char* rawUrl, const char* usernameFromUrl, unsigned int allowedTypes,
            bool interactive)
{
    const QString url = QString::fromUtf8(rawUrl ? rawUrl : "");
    const QByteArray shownUrl = utf8(withoutUrlUserInfo(url));
    Log::infof("inside cred_acquire(%s, %s, %d)\n", shownUrl.constData(), usernameFromUrl ? usernameFromUrl : "(null)",
               allowedTypes);

    const bool passwordAllowed = allowedTypes & GIT_CREDENTIAL_USERPASS_PLAINTEXT;
    if (isHttpUrl(url) && passwordAllowed) {
        // Stored credentials only over TLS; plain http asks each time.
        StoredCredentials stored;
        if (isHttpsUrl(url))
            stored = readStore();
        else
            Log::infof("Stored HTTPS credentials are not sent to %s (not https)\n", shownUrl.constData());
        QString user = stored.httpUser;
        QString password = stored.httpPassword;
        if (!completePair(user, password, interactive))
            return giveUp;
        Log::infof("Using HTTPS credentials for %s\n", shownUrl.constData());
        return git_cred_userpass_plaintext_new(out, utf8(user).constData(), utf8(password).constData());
    }

    if (isSshUrl(url) && (allowedTypes & GIT_CREDENTIAL_SSH_KEY)) {
        QString publicKey = readStore().sshKey;
        setKeyPaths(publicKey, QString());
        if (publicKey.isEmpty() || !QFileInfo::exists(publicKey)) {
            if (!interactive)
                return giveUp;
            auto chosen = std::make_shared<QString>();
            runOnGuiThread([chosen] { *chosen = selectSshKeyDialog(); }, promptDeadline);
            if (isGuiThread())
                qDebug() << "Key selected in main thread:" << *chosen;
            if (chosen->isEmpty())
                return giveUp;
            // The dialog has stored and saved the choice.
            publicKey = *chosen;
        }
        const QString privateKey = privateKeyPathFor(publicKey);
        setKeyPaths(publicKey, privateKey);
        const QByteArray publicBytes = utf8(publicKey);
        const QByteArray privateBytes = utf8(privateKey);
        Log::info(Vantorel::Str("using public key: ") + publicBytes.constData() + "\n");
        Log::info(Vantorel::Str("using private key: ") + privateBytes.constData() + "\n");
        // libssh2 signs RSA keys only with SHA-1: a current OpenSSH server refuses this login.
        if (isRsaKeyFile(publicKey))
            Log::warningf("SSH login with the RSA key %s: %s\n", publicBytes.constData(), rsaSha1Limit);
        const int result =
            git_credential_ssh_key_new(out, usernameFromUrl, publicBytes.constData(), privateBytes.constData(), nullptr);
        Log::debugf("git_credential_ssh_key_new for user %s using public key %s and private key %s and empty "
                    "passphrase : ret %d\n",
                    usernameFromUrl ? usernameFromUrl : "(null)", publicBytes.constData(), privateBytes.constData(),
                    result);
        if (result == 0)
            Log::infof("Success authentication with keys for user %s an server %s\n",
                       usernameFromUrl ? usernameFromUrl : "(null)", shownUrl.constData());
        return result;
    }

    if (passwordAllowed) {
        std::printf("cred_acquire\n");
        // Neither https nor ssh: the stored pair is not handed over, the user is asked.
        QString user;
        QString password;
        if (!completePair(user, password, interactive))
            return giveUp;
        return git_cred_userpass_plaintext_new(out, utf8(user).constData(), utf8(password).constData());
    }
    if (allowedTypes & GIT_CREDENTIAL_USERNAME)
        return git_cred_username_new(out, usernameFromUrl);
    if (allowedTypes & GIT_CREDENTIAL_DEFAULT)
        return git_cred_default_new(out);
    return giveUp;
}

} // namespace

int cred_acquire(git_credential** out, const char* url, const char* usernameFromUrl, unsigned int allowedTypes,
                 void*)
{
    return acquire(out, url, usernameFromUrl, allowedTypes, true);
}

int cred_acquire_store_only(git_credential** out, const char* url, const char* usernameFromUrl,
                            unsigned int allowedTypes, void*)
{
    return acquire(out, url, usernameFromUrl, allowedTypes, false);
}

void installCredentialCallbacks()
{
    setCredentialAcquireHandler(cred_acquire);
    setCredentialAcquireStoreOnlyHandler(cred_acquire_store_only);
}

void promptUserName(PromptRequest request)
{
    bool ok = false;
    const QString text = brantel::prompts().text(nullptr, QStringLiteral("QInputDialog::getText()"),
                                                 QStringLiteral("User name:"), QLineEdit::Normal,
                                                 QDir::home().dirName(), &ok);
    if (request.answer)
        *request.answer = text;
    if (request.confirmed)
        *request.confirmed = ok;
}

void promptPassword(PromptRequest request)
{
    bool ok = false;
    const QString text = brantel::prompts().text(nullptr, QStringLiteral("QInputDialog::getText()"),
                                                 QStringLiteral("Password:"), QLineEdit::Password, QString(), &ok);
    if (request.answer)
        *request.answer = text;
    if (request.confirmed)
        *request.confirmed = ok;
}

QString selectSshKeyDialog()
{
    SshKeySelectDialog dialog;
    if (brantel::prompts().exec(&dialog) != QDialog::Accepted)
        return QString();
    credentialsDocument.getVar("Credentials")->get("ssh_key")->setString(dialog.selectedKey().toUtf8().constData());
    credentialsDocument.save();
    return credentialText("ssh_key");
}

} // namespace brantel::remote
