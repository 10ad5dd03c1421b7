#include "CredentialCallback.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "FetchCallbacks.h"
#include "GitLoginRelay.h"
#include "GuiThreadCall.h"
#include "HttpLoginBinding.h"
#include "Log.h"
#include "Prompts.h"
#include "RemoteAttempt.h"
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
    // The servers the stored login is bound to (HttpLoginBinding.h).
    QStringList boundServers;
};

// The store as the GUI thread last read it, for a git child's question while the GUI thread
// itself waits for that child (a console command's pull).
std::mutex snapshotMutex;
StoredCredentials storeSnapshot;

// GUI thread only.
StoredCredentials readStoreHere()
{
    StoredCredentials stored;
    stored.httpUser = credentialText("http_user");
    stored.httpPassword = credentialText("http_pass");
    stored.sshKey = credentialText("ssh_key");
    stored.boundServers = serversBoundToLogin(stored.httpUser, stored.httpPassword);
    std::lock_guard guard(snapshotMutex);
    storeSnapshot = stored;
    return stored;
}

StoredCredentials readStore(bool guiThreadFree = true)
{
    auto stored = std::make_shared<StoredCredentials>();
    if (guiThreadFree && runOnGuiThread([stored] { *stored = readStoreHere(); }, storeDeadline))
        return *stored;
    std::lock_guard guard(snapshotMutex);
    return storeSnapshot;
}

// A prompt on the GUI thread; empty when cancelled, not answered or empty (cancelled then says
// which).
QString ask(void (*prompt)(PromptRequest), const QString& lead, const QString& proposed = QString(),
            bool* cancelled = nullptr)
{
    struct Answer {
        QString text;
        bool confirmed = false;
    };
    auto answer = std::make_shared<Answer>();
    runOnGuiThread(
        [answer, prompt, lead, proposed] {
            PromptRequest request;
            request.answer = &answer->text;
            request.confirmed = &answer->confirmed;
            request.lead = lead;
            request.proposed = proposed;
            prompt(request);
        },
        promptDeadline);
    if (cancelled && !answer->confirmed)
        *cancelled = true;
    return answer->confirmed ? answer->text : QString();
}

bool boundTo(const StoredCredentials& stored, const QString& loginServer)
{
    for (const QString& bound : stored.boundServers)
        if (loginServerCovers(bound, loginServer))
            return true;
    return false;
}

// The question before the login typed in Settings first goes to a server; Yes binds it there.
// Unanswered counts as No.
bool agreedToSend(const QString& loginServer, const StoredCredentials& stored)
{
    auto agreed = std::make_shared<bool>(false);
    const QString user = stored.httpUser;
    const QString password = stored.httpPassword;
    runOnGuiThread(
        [agreed, loginServer, user, password] {
            const QString shown = withoutUrlUserInfo(loginServer);
            const QMessageBox::StandardButton answer = brantel::prompts().message(
                nullptr, QMessageBox::Question, QStringLiteral("Send the stored login?"),
                QStringLiteral("%1 asks for a login. Send the user name and password stored in Settings > "
                               "Credentials... > Profile (user %2) to %1?\n\nYes sends them to this server from now "
                               "on; No asks for a login for this server only.")
                    .arg(shown, user),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes)
                return;
            // The store may have changed while the question was open: bind what it holds now only
            // when that is still the login the question named.
            if (credentialText("http_user") == user && credentialText("http_pass") == password)
                bindLoginToServer(loginServer, user, password);
            readStoreHere();
            *agreed = true;
        },
        promptDeadline);
    return *agreed;
}

// The server part of a URL, "https://host:port", as logins are remembered by it.
QString serverOf(const QString& url)
{
    const QUrl parsed(url.trimmed());
    QString server = parsed.scheme().toLower() + QStringLiteral("://") + parsed.host().toLower();
    if (parsed.port() != -1)
        server += QLatin1Char(':') + QString::number(parsed.port());
    return server;
}

QByteArray loginDigest(const QString& user, const QString& password)
{
    return QCryptographicHash::hash(user.toUtf8() + '\0' + password.toUtf8(), QCryptographicHash::Sha256);
}

// What servers refused: a digest of the login (never the password), so that a refused stored
// login is not sent again until it is changed (a server may lock an account after a few
// refusals), and the next question says why it comes again.
struct Refusal {
    QByteArray digest;
    bool stored = false;
    QString user;
    bool untold = true; // the next question says it
};
std::mutex refusalsMutex;
// Made once and never destroyed: the login relay's threads may still note a verdict while the
// process's static objects are being destroyed.
std::map<QString, Refusal>& refusalsMap()
{
    static auto* const map = new std::map<QString, Refusal>;
    return *map;
}

void noteRefused(const QString& server, const QByteArray& digest, bool stored, const QString& user)
{
    Log::infof("The server %s refused the login of %s\n", utf8(withoutUrlUserInfo(server)).constData(),
               utf8(user).constData());
    std::lock_guard guard(refusalsMutex);
    refusalsMap()[server] = Refusal{digest, stored, user, true};
}

void noteAccepted(const QString& server)
{
    std::lock_guard guard(refusalsMutex);
    refusalsMap().erase(server);
}

bool refusedBefore(const QString& server, const QByteArray& digest)
{
    std::lock_guard guard(refusalsMutex);
    const auto found = refusalsMap().find(server);
    return found != refusalsMap().end() && found->second.digest == digest;
}

// Why the user is asked again, once per refusal (empty when nothing was refused), and the user
// name that was refused.
QString refusalToTell(const QString& server, QString& refusedUser)
{
    std::lock_guard guard(refusalsMutex);
    const auto found = refusalsMap().find(server);
    if (found == refusalsMap().end() || !found->second.untold)
        return QString();
    found->second.untold = false;
    refusedUser = found->second.user;
    const QString shownServer = withoutUrlUserInfo(server);
    return found->second.stored
               ? QStringLiteral("%1 refused the user name and password stored in Settings > Credentials... > "
                                "Profile (user %2).")
                     .arg(shownServer, found->second.user)
               : QStringLiteral("%1 refused the password for the user %2.").arg(shownServer, found->second.user);
}

struct HttpLogin {
    QString user;
    QString password;
    bool stored = false;
};

// The login for an http(s) URL: the stored one over https where it is bound to loginServer (the
// server, with the path where credential.useHttpPath holds) and the server has not refused it;
// else asked (interactive): whether to send the stored one there, or for a login for this server,
// with the reason it is asked again. Without one, failure says why, and cancelled whether the
// user cancelled a question.
std::optional<HttpLogin> httpLoginFor(const QString& url, const QString& loginServer, bool interactive,
                                      bool guiThreadFree, QString* failure, bool* cancelled = nullptr)
{
    const QString server = serverOf(url);
    const QString shownServer = withoutUrlUserInfo(server);
    StoredCredentials stored;
    // Stored credentials only over TLS; plain http asks each time.
    if (isHttpsUrl(url))
        stored = readStore(guiThreadFree);
    else
        Log::infof("Stored HTTPS credentials are not sent to %s (not https)\n", utf8(shownServer).constData());
    const bool storedComplete = !stored.httpUser.isEmpty() && !stored.httpPassword.isEmpty();
    const bool storedRefused = storedComplete && refusedBefore(server, loginDigest(stored.httpUser, stored.httpPassword));
    const bool storedBound = storedComplete && boundTo(stored, loginServer);
    if (storedComplete && !storedRefused && storedBound)
        return HttpLogin{stored.httpUser, stored.httpPassword, true};
    // The stored login goes to a server it is not bound to only once the user has said so.
    bool declined = false;
    if (storedComplete && !storedRefused && interactive) {
        if (agreedToSend(loginServer, stored))
            return HttpLogin{stored.httpUser, stored.httpPassword, true};
        declined = true;
    }
    if (!interactive) {
        if (failure)
            *failure = storedComplete && !storedRefused
                           ? QStringLiteral("%1 needs a user name and password, and no login is stored for that "
                                            "server: the one in Settings > Credentials... > Profile (user %2) goes "
                                            "only to the servers it was agreed for, and the window's Fetch, Pull and "
                                            "Push ask before it first goes to one.")
                                 .arg(withoutUrlUserInfo(loginServer), stored.httpUser)
                       : storedRefused ? QStringLiteral("%1 refused the user name and password stored in Settings > "
                                                      "Credentials... > Profile; they are not sent again until they "
                                                      "are changed.")
                                           .arg(shownServer)
                                     : QStringLiteral("%1 needs a user name and password, and none is stored "
                                                      "(Settings > Credentials... > Profile: HTTP User and HTTP "
                                                      "Password).")
                                           .arg(shownServer);
        return std::nullopt;
    }
    QString refusedUser;
    QString lead = refusalToTell(server, refusedUser);
    // What the user types here is for this server and this operation only.
    HttpLogin login;
    login.user = storedRefused || declined ? QString() : stored.httpUser;
    login.password = storedRefused || declined ? QString() : stored.httpPassword;
    if (login.user.isEmpty()) {
        login.user = ask(promptUserName, lead, refusedUser.isEmpty() ? stored.httpUser : refusedUser, cancelled);
        lead.clear();
    }
    if (!login.user.isEmpty() && login.password.isEmpty())
        login.password = ask(promptPassword, lead, QString(), cancelled);
    if (login.user.isEmpty() || login.password.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("No user name and password were given for %1.").arg(shownServer);
        return std::nullopt;
    }
    return login;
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
        const QString server = serverOf(url);
        // libgit2 asks again within one operation only when the server refused what it was given.
        RemoteAttempt* attempt = RemoteAttempt::current();
        if (attempt && attempt->lastLogin && attempt->lastLogin->server == server)
            noteRefused(server, attempt->lastLogin->digest, attempt->lastLogin->stored, attempt->lastLogin->user);
        QString failure;
        bool cancelled = false;
        const std::optional<HttpLogin> login = httpLoginFor(
            url, loginServerOf(url, attempt && attempt->useHttpPath), interactive, true, &failure, &cancelled);
        if (!login) {
            Log::infof("%s\n", utf8(failure).constData());
            if (cancelled && attempt)
                attempt->loginCancelled = true;
            // Said in the program's words where the operation reports libgit2's error.
            git_error_set_str(GIT_ERROR_HTTP, utf8(failure).constData());
            return GIT_EAUTH;
        }
        if (attempt)
            attempt->lastLogin = RemoteAttempt::Login{server, loginDigest(login->user, login->password), login->stored,
                                                      login->user};
        Log::infof("Using HTTPS credentials for %s\n", shownUrl.constData());
        return git_cred_userpass_plaintext_new(out, utf8(login->user).constData(), utf8(login->password).constData());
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
        if (!interactive)
            return giveUp;
        const QString user = ask(promptUserName, QString());
        const QString password = user.isEmpty() ? QString() : ask(promptPassword, QString());
        if (password.isEmpty())
            return giveUp;
        return git_cred_userpass_plaintext_new(out, utf8(user).constData(), utf8(password).constData());
    }
    if (allowedTypes & GIT_CREDENTIAL_USERNAME)
        return git_cred_username_new(out, usernameFromUrl);
    if (allowedTypes & GIT_CREDENTIAL_DEFAULT)
        return git_cred_default_new(out);
    return giveUp;
}

// A git child's question (GitLoginRelay.h), on a thread of the relay.
std::optional<GitLogin> answerGitLogin(const GitLoginQuestion& question)
{
    if (question.protocol != QLatin1String("https") && question.protocol != QLatin1String("http"))
        return std::nullopt;
    QString failure;
    // git names the path only where credential.useHttpPath holds.
    const std::optional<HttpLogin> login = httpLoginFor(question.url(), loginServerOf(question.url(), true),
                                                        question.mayAsk, !question.guiThreadWaits, &failure);
    if (!login) {
        Log::infof("%s\n", utf8(failure).constData());
        return std::nullopt;
    }
    Log::infof("Using HTTPS credentials for %s (git)\n", utf8(withoutUrlUserInfo(question.url())).constData());
    return GitLogin{login->user, login->password};
}

void noteGitLoginVerdict(const GitLoginQuestion& question, const GitLogin& used, GitLoginVerdict verdict)
{
    const QString server = serverOf(question.url());
    if (verdict == GitLoginVerdict::Accepted) {
        noteAccepted(server);
        return;
    }
    StoredCredentials stored;
    {
        std::lock_guard guard(snapshotMutex);
        stored = storeSnapshot;
    }
    const QByteArray digest = loginDigest(used.username, used.password);
    noteRefused(server, digest, digest == loginDigest(stored.httpUser, stored.httpPassword), used.username);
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
    GitLoginHandlers handlers;
    // A child started on the GUI thread may ask while that thread waits for it: the copy is read
    // here, before the start.
    handlers.prepare = [] {
        if (isGuiThread() && QCoreApplication::instance())
            readStoreHere();
    };
    handlers.answer = answerGitLogin;
    handlers.verdict = noteGitLoginVerdict;
    setGitLoginHandlers(std::move(handlers));
}

void forgetRefusedLogins()
{
    std::lock_guard guard(refusalsMutex);
    refusalsMap().clear();
}

void promptUserName(PromptRequest request)
{
    bool ok = false;
    const QString label = QStringLiteral("User name:");
    const QString text = brantel::prompts().text(
        nullptr, QStringLiteral("QInputDialog::getText()"),
        request.lead.isEmpty() ? label : request.lead + QStringLiteral("\n\n") + label, QLineEdit::Normal,
        request.proposed.isEmpty() ? QDir::home().dirName() : request.proposed, &ok);
    if (request.answer)
        *request.answer = text;
    if (request.confirmed)
        *request.confirmed = ok;
}

void promptPassword(PromptRequest request)
{
    bool ok = false;
    const QString label = QStringLiteral("Password:");
    const QString text = brantel::prompts().text(
        nullptr, QStringLiteral("QInputDialog::getText()"),
        request.lead.isEmpty() ? label : request.lead + QStringLiteral("\n\n") + label, QLineEdit::Password,
        QString(), &ok);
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
