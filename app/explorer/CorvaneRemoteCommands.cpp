// The explorer's remote bookkeeping driven by the user: adding a remote (locally or on a bound
// Skellan server), creating a GitLab project, and selecting the remote to work against.
#include "Corvane.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <git2.h>

#include <cstdio>
#include <string>

#include "AddRemoteDialog.h"
#include "ConsoleDialog.h"
#include "CorvaneForm.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "RequestGuard.h"
#include "RemoteUrls.h"
#include "RepoConfigScript.h"
#include "RepoHandles.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "SkellanClient.h"
#include "UrlText.h"
#include "StrText.h"
#include "SettingsText.h"

using brantel::explorer::groupText;

using brantel::toQString;

using brantel::toStr;

using brantel::git::ReferenceHandle;
using brantel::git::RemoteHandle;
using Vantorel::Log;
using Vantorel::Str;

namespace {

// Text for logs and the console: the URL as UTF-8 with any user info taken out. The bytes are a
// temporary at each call here, so the pointer from constData() lasts just to the end of that full
// expression, long enough for a printf argument but not for keeping.
QByteArray shown(const QString& url)
{
    return brantel::withoutUrlUserInfo(url).toUtf8();
}

// The configured URL of a remote, or "" when it does not resolve.
QString configuredUrl(git_repository* repo, const QString& name)
{
    // An empty name, such as a target remote not chosen yet, is answered here without asking
    // libgit2.
    if (name.isEmpty())
        return QString();
    git_remote* raw = nullptr;
    if (git_remote_lookup(&raw, repo, name.toUtf8().constData()) != 0 || !raw)
        return QString();
    // From here the handle owns the remote and frees it on return, so the URL, which points into
    // the remote, is copied into a QString first.
    RemoteHandle remote(raw);
    // libgit2 gives null for a remote that has a push URL but no fetch URL; that counts as "" too.
    const char* url = git_remote_url(remote.get());
    return QString::fromUtf8(url ? url : "");
}

// The request of a bound Skellan server: JSON, with the server group's key.
QNetworkRequest skellanRequest(const Str& serverUrl, const char* path, const Str& serverName)
{
    // The path is appended as it stands, so it has to begin with a slash, as "/api/add-remote"
    // does.
    QNetworkRequest request(QUrl(toQString(serverUrl) + QLatin1String(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The key is looked up by server name in the servers document. A null name is turned into ""
    // before the lookup.
    request.setRawHeader("x-api-key",
                         groupText(brantel::serversDocument, serverName.c_str() ? serverName.c_str() : "", "api_key")
                             .toUtf8());
    // Qt repeats raw headers when it follows a redirect, so the redirect rule has to be set on a
    // request that carries the key before it is posted.
    brantel::keepRedirectsOnOrigin(request);
    return request;
}

} // namespace

// Makes remote/branch the upstream of a local branch. False means that the local branch was not
// found. A refusal by libgit2 to set the upstream is reported and still returns true, so
// remoteSelected goes on to show the remote's URL in that case.
bool setBranchUpstream(git_repository* repo, const char* remote, const char* branch)
{
    git_reference* raw = nullptr;
    if (git_branch_lookup(&raw, repo, branch ? branch : "", GIT_BRANCH_LOCAL) != 0 || !raw) {
        std::printf("Could not find branch %s\n", branch ? branch : "");
        return false;
    }
    ReferenceHandle reference(raw);
    // For "origin" and "main" this is "origin/main", the short name of a remote-tracking branch.
    // libgit2 looks that branch up, so setting the upstream fails while nothing has been fetched
    // from the remote yet.
    const std::string upstream = std::string(remote ? remote : "") + "/" + (branch ? branch : "");
    // The remote may be given as a URL instead of a name, so the printed form is kept apart from
    // the one handed to libgit2.
    const std::string shownUpstream = brantel::withoutUrlUserInfo(upstream);
    if (git_branch_set_upstream(reference.get(), upstream.c_str()) != 0) {
        const char* message = git_error_last() ? brantel::git::lastGitErrorMessage() : "Unknown error";
        std::printf("Failed to set upstream for branch %s to %s: %s\n", branch, shownUpstream.c_str(), message);
        Log::infof("Failed to set upstream for branch %s to %s: %s\n", branch, shownUpstream.c_str(), message);
        Log::errorf("Failed to set upstream for branch %s to %s: %s\n", branch, shownUpstream.c_str(), message);
        return true;
    }
    std::printf("Upstream for branch '%s' switched to '%s'\n", branch, shownUpstream.c_str());
    return true;
}

// The remote chosen here is the one push() uses; while it is empty, push() falls back to the name
// shown in the remote box. addRemote also reads it to tell which remote the last listing belongs
// to.
void Corvane::setTargetRemote(Str remote)
{
    targetRemote = remote;
}

// Decides whether push, addRemote and remoteSelected work through the bound Skellan server or on
// the local repository. It fills in nothing: the server requests take their address, path and
// names from currentRepo, which setSkellanRepo sets.
void Corvane::setRemoteMode(bool enabled)
{
    isRemoteMode = enabled;
}

void Corvane::setClonePath(Str path)
{
    clonePath = path;
}

bool Corvane::automaticRemoteAccessEnabled() const
{
    return automaticRemoteAccess;
}

// Binds the explorer to a repository on a Skellan server. Later server requests read the stored
// copy, and remoteSelected changes its remoteName, so another call here replaces that choice as
// well.
void Corvane::setSkellanRepo(const brantel::explorer::SkellanRepo& repo)
{
    currentRepo = repo;
    Log::info("Skellan repository settings updated:\n");
    const auto line = [](const char* label, const Str& value) { Log::info(Str(label) + value + "\n"); };
    line("Repo Name: ", repo.repoName);
    line("Local Path: ", repo.localPath);
    line("Status: ", repo.status);
    line("Action Status: ", repo.actionStatus);
    line("Branch: ", repo.branch);
    // The remote may be a URL with a user name and password in it, which are taken out before it
    // reaches the log.
    line("Remote: ", toStr(brantel::withoutUrlUserInfo(toQString(repo.remote))));
    line("Remote Name: ", repo.remoteName);
    line("Server URL: ", repo.serverUrl);
    line("Server Name: ", repo.serverName);
    // The server address and the repository's path on that server, joined for display. The
    // requests send localPath by itself as repo_path, so this joined text is not what the server
    // receives.
    const QString path = toQString(repo.serverUrl) + toQString(repo.localPath);
    ui->lineEditPath->setText(path);
    for (QLineEdit* field : lineEditPaths)
        if (field)
            field->setText(path);
}

// Asks for a name and a URL and adds the remote. In remote mode the server does the work and the
// result arrives later in the reply handler; otherwise libgit2 writes it to the open repository,
// and tracking branches are filled in from the last listing when that listing fits the new remote.
void Corvane::addRemote()
{
    if (isRemoteMode) {
        brantel::remote::AddRemoteDialog dialog(this);
        dialog.setRemoteName(QStringLiteral("origin"));
        if (brantel::prompts().exec(&dialog) != QDialog::Accepted)
            return;
        const QString name = dialog.remoteName();
        const QString url = dialog.remoteUrl();
        // Asked before the request is built, because skellanRequest puts the server's key into a
        // header.
        if (!brantel::hosting::mayReceiveSkellanKey(toQString(currentRepo.serverUrl)))
            return;
        if (!remoteNetwork)
            remoteNetwork = new QNetworkAccessManager(this);
        // The URL goes to the server exactly as typed, user info included, since the server needs
        // it to reach the remote. The log lines and the success message below show the stripped
        // form.
        const QJsonObject body{{QStringLiteral("remote_name"), name},
                               {QStringLiteral("remote_url"), url},
                               {QStringLiteral("repo_path"), toQString(currentRepo.localPath)}};
        QNetworkReply* reply =
            remoteNetwork->post(skellanRequest(currentRepo.serverUrl, "/api/add-remote", currentRepo.serverName),
                                QJsonDocument(body).toJson(QJsonDocument::Compact));
        QPointer<Corvane> explorer(this);
        // The explorer is the context object, so the handler is dropped if the explorer is
        // destroyed first. Name and URL are captured by value because this function has returned
        // by the time the reply comes.
        connect(reply, &QNetworkReply::finished, this, [explorer, reply, name, url] {
            reply->deleteLater();
            const QByteArray data = reply->readAll();
            // A transport or HTTP error ends in the log without a message box. The box below is
            // for replies that arrived but do not report success.
            if (reply->error() != QNetworkReply::NoError) {
                Log::info(Str("Error:") + toStr(reply->errorString()) + "\n");
                return;
            }
            // A body that is not a JSON object yields an empty object, so the status is "" and the
            // reply is handled as a failure.
            const QJsonObject answer = QJsonDocument::fromJson(data).object();
            const QString status = answer.value(QStringLiteral("status")).toString();
            Log::info(Str("Status:") + toStr(status) + "\n");
            Log::info(Str("Remote Name:") + toStr(answer.value(QStringLiteral("remote_name")).toString()) + "\n");
            Log::info(Str("Remote URL:") +
                      toStr(brantel::withoutUrlUserInfo(answer.value(QStringLiteral("remote_url")).toString())) + "\n");
            // Only a reply that says so counts as added.
            if (status.compare(QLatin1String("success"), Qt::CaseInsensitive) != 0) {
                // The server's error text is preferred. With status "exists" and no error, the
                // user reads "Remote 'origin' was not added: exists".
                const QString error = answer.value(QStringLiteral("error")).toString();
                brantel::prompts().warning(nullptr, QStringLiteral("Add Remote Failed"),
                                           QStringLiteral("Remote '%1' was not added: %2")
                                               .arg(name, error.isEmpty() ? status : error));
                return;
            }
            brantel::prompts().information(nullptr, QStringLiteral("Success"),
                                           QStringLiteral("Remote '%1' added successfully with URL '%2'.")
                                               .arg(name, brantel::withoutUrlUserInfo(url)));
        });
        return;
    }

    // The repository stays open while the dialog is shown, so each way out below has to close it.
    if (!openRepo())
        return;
    std::printf("addRemote\n");
    brantel::remote::AddRemoteDialog dialog(this);
    dialog.setRemoteName(QStringLiteral("origin"));
    if (brantel::prompts().exec(&dialog) != QDialog::Accepted) {
        closeRepo();
        return;
    }
    const QString name = dialog.remoteName().trimmed();
    const QString url = dialog.remoteUrl().trimmed();
    Log::infof("creating remote named '%s' using url '%s'\n", name.toUtf8().constData(), shown(url).constData());
    git_remote* raw = nullptr;
    // libgit2 refuses an invalid name or one that is already configured. That ends the call with a
    // log entry, before any reference is created.
    if (git_remote_create(&raw, repository, name.toUtf8().constData(), url.toUtf8().constData()) != 0) {
        // libgit2's message can quote the URL, so it is stripped like the URL itself.
        Log::errorf("remote create: %s\n",
                    brantel::withoutUrlUserInfo(std::string(brantel::git::lastGitErrorMessage())).c_str());
        closeRepo();
        return;
    }
    RemoteHandle remote(raw);

    // The live listing is of the target remote: it only describes the new remote when both
    // name the same repository.
    const QString listedUrl = configuredUrl(repository, toQString(targetRemote));
    Log::info("remote head results:\n");
    // The name test comes first because the new remote is already in the configuration: had the
    // target remote been set to the same name, its URL would now be the new one and the comparison
    // would match itself. With target "origin" and a new "backup" of the same URL, the listing is
    // used; with a different URL it is not.
    if (toQString(targetRemote) == name || listedUrl != url) {
        Log::info("the last listing was of another remote; its branches arrive with the first fetch\n");
    } else {
        // Each entry pairs an object id in hex with a full reference name. Tags and HEAD are
        // logged but get no tracking branch.
        for (const Vantorel::StrPair& entry : remoteReferences) {
            Log::infof("%s\t%s\n", entry.first.c_str(), entry.second.c_str());
            const QString refName = toQString(entry.second);
            if (!refName.startsWith(QLatin1String("refs/heads/")))
                continue;
            // The prefix "refs/heads/" is 11 characters long, so for a remote "backup" the entry
            // "refs/heads/feature/x" becomes "refs/remotes/backup/feature/x".
            const QString tracking = QStringLiteral("refs/remotes/%1/%2").arg(name, refName.mid(11));
            git_oid id;
            git_reference* created = nullptr;
            // The 1 is the force flag: a tracking branch left over under this name is overwritten.
            // A head that fails is logged and passed over, and the others are still created.
            if (git_oid_fromstr(&id, entry.first.c_str()) != 0 ||
                git_reference_create(&created, repository, tracking.toUtf8().constData(), &id, 1,
                                     "remote added") != 0) {
                Log::warningf("Unable to create %s: %s\n", tracking.toUtf8().constData(),
                              brantel::git::lastGitErrorMessage());
                continue;
            }
            git_reference_free(created);
            Log::infof("Creating remote branch refs file %s\n", tracking.toUtf8().constData());
        }
    }
    // The remote belongs to the open repository, so it is released before the repository is
    // closed. Left to its destructor, it would be freed after closeRepo.
    remote.reset();
    closeRepo();
    update();
}

// Asks a GitLab server to create a project with the given name. Both refusals happen before a
// request exists, so the token is not sent. Otherwise the call returns at once and onfinish shows
// the answer.
void Corvane::createRemote(Str url, Str name, Str token)
{
    if (url.isEmpty()) {
        Log::info("Create Remote: no GitLab server address is set; nothing was sent.\n");
        brantel::prompts().warning(this, QStringLiteral("Create Remote"),
                                   QStringLiteral("No GitLab server address is set."));
        return;
    }
    const QUrl address(toQString(url) + QStringLiteral("/api/v3/projects"));
    if (!brantel::keyMayTravelTo(address)) {
        Log::infof("Create Remote: the access token goes only over https (or to this machine), not to %s; nothing "
                   "was sent.\n",
                   brantel::withoutUrlUserInfo(toQString(url)).toUtf8().constData());
        brantel::prompts().warning(this, QStringLiteral("Create Remote"),
                                   QStringLiteral("The GitLab access token goes only over https; nothing was sent."));
        return;
    }
    // This manager serves a single request. Slots run in the order they were connected, so
    // onfinish reads the reply first and the manager is then scheduled for deletion, taking the
    // reply, its child, with it.
    auto* network = new QNetworkAccessManager(this);
    connect(network, &QNetworkAccessManager::finished, this, &Corvane::onfinish);
    connect(network, &QNetworkAccessManager::finished, network, &QObject::deleteLater);
    std::printf("push requist\n");
    QNetworkRequest request(address);
    request.setRawHeader("PRIVATE-TOKEN", QByteArray(token.c_str() ? token.c_str() : ""));
    brantel::keepRedirectsOnOrigin(request);
    // The name is encoded so that it stays one form value: "my repo&x" is sent as
    // "name=my%20repo%26x", where a bare "&" would start a second field.
    const QByteArray body = "name=" + QUrl::toPercentEncoding(toQString(name));
    network->post(request, body);
}

// Shows the body of the answer as it came, for errors as well as successes. The reply is not
// deleted here because it goes with the manager made in createRemote.
void Corvane::onfinish(QNetworkReply* reply)
{
    const QString text = QString::fromUtf8(reply->readAll());
    std::printf("reply : %s\n", text.toUtf8().constData());
    brantel::prompts().message(this, QMessageBox::Information, QStringLiteral("sal"), text, QMessageBox::Ok);
}

// Acts on an entry of the remote box, which holds two commands besides the remotes: texts starting
// with "Add" or "Create" open a dialog, and other text selects a remote. A selection becomes the
// push target and the upstream of the current branch, then updates the URL fields and the console.
void Corvane::remoteSelected(const QString& text)
{
    if (remoteSelectionSuppressed)
        return;
    if (isRemoteMode) {
        // In remote mode the choice is just remembered; pushThroughServer sends it as "remote"
        // with the next push.
        currentRepo.remoteName = toStr(text);
        return;
    }
    if (!openRepo())
        return;
    // libgit2 returns the git folder with a trailing slash, so "/work/demo/.git/" becomes
    // "/work/demo", whose last part, "demo", is the repository name suggested below.
    QString projectPath = QString::fromUtf8(git_repository_path(repository));
    projectPath.remove(QStringLiteral("/.git/"));
    projectPath.remove(QStringLiteral("\\.git\\"));
    std::printf("Project path %s\n", projectPath.toUtf8().constData());
    QString branch = ui->comboBranches->currentText();
    // When there are branch boxes in the list, the first one overrides the form's own box.
    if (comboBranches.getCount() > 0 && comboBranches.get(0))
        branch = comboBranches.get(0)->currentText();

    if (text.startsWith(QLatin1String("Add"))) {
        addRemote();
        closeRepo();
        return;
    }
    if (text.startsWith(QLatin1String("Create"))) {
        QDialog dialog(this);
        dialog.setWindowTitle(text);
        auto* form = new QFormLayout(&dialog);
        form->addRow(new QLabel(text, &dialog));
        auto* urlField = new QLineEdit(groupText(brantel::integrationsDocument, "gitlab", "server_url"), &dialog);
        auto* nameField = new QLineEdit(QDir(projectPath).dirName(), &dialog);
        // No token is built in: the field starts with the stored one, empty by default.
        auto* tokenField = new QLineEdit(groupText(brantel::integrationsDocument, "gitlab", "api_key"), &dialog);
        tokenField->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("URL"), urlField);
        form->addRow(QStringLiteral("Repository Name"), nameField);
        form->addRow(QStringLiteral("PRIVATE-TOKEN"), tokenField);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        if (brantel::prompts().exec(&dialog) == QDialog::Accepted) {
            // The URL and name are printed, the URL without user info; the token is left out of
            // the output.
            std::printf("result (%d) '%s'\n", 0, shown(urlField->text()).constData());
            std::printf("result (%d) '%s'\n", 1, nameField->text().toUtf8().constData());
            createRemote(toStr(urlField->text()), toStr(nameField->text()), toStr(tokenField->text()));
        }
        closeRepo();
        return;
    }

    std::printf("selected remote '%s'\n", shown(text).constData());
    const QString remoteName = brantel::remote::remoteNameOfSelection(text);
    // Set before the branch is looked up, so the remote stays the push target even when the branch
    // is not found and the URL fields are left as they were.
    targetRemote = toStr(remoteName);
    const QByteArray branchBytes = branch.toUtf8();
    if (!setBranchUpstream(repository, remoteName.toUtf8().constData(), branchBytes.constData())) {
        Log::info(Str("Could not find branch ") + branchBytes.constData() + "\n");
        closeRepo();
        return;
    }
    Log::info(Str("Default remote for branch ") + branchBytes.constData() + " set to " +
              toStr(brantel::withoutUrlUserInfo(remoteName)) + "\n");
    // Empty when the name is not a configured remote; the fields, currentRemoteUrl and the console
    // then keep their previous values.
    const QString url = configuredUrl(repository, remoteName);
    if (!url.isEmpty()) {
        std::printf("remote url %s\n", shown(url).constData());
        const QString shownUrl = brantel::withoutUrlUserInfo(url);
        ui->lineEditUrl->setText(shownUrl);
        for (QLineEdit* field : lineEditUrls)
            if (field)
                field->setText(shownUrl);
        // The full URL is kept here, user info included, while the fields above show the stripped
        // one. The two can therefore differ and should not be compared directly.
        currentRemoteUrl = toStr(url);
        if (consoleWindow) {
            const brantel::remote::SshTarget target = brantel::remote::sshTargetOfUrl(url);
            // A URL that does not yield an SSH target leaves the console's present target and path
            // alone.
            if (target.valid) {
                consoleWindow->setSshTarget(toStr(target.user), toStr(target.host), target.port);
                consoleWindow->setSshPath(toStr(target.path));
            }
        }
    }
    closeRepo();
}

// Returns the first variable named "url" in the repository's configuration, whichever section it
// stands in. With two remotes, that is the one listed first. A missing configuration, one that
// cannot be loaded and one without a URL all give "".
Str Corvane::git_config_url(Str path)
{
    const QString config = brantel::remote::repoConfigPath(toQString(path));
    if (config.isEmpty()) {
        std::printf("no repo found\n");
        return Str("");
    }
    std::printf("found repo config\n");
    Vantorel::GameScript script;
    if (!brantel::remote::loadRepoConfigScript(config, script))
        return Str("");
    script.write(stdout);
    for (int i = 0; i < script.getVarCount(); ++i)
        if (script.getVar(i)->getName() == "url")
            return script.getVar(i)->getValue();
    return Str("");
}

// Adds each URL in the configuration to out, keyed by the remote name read last. Entries already
// in out are not cleared, and a configuration that is missing or cannot be loaded adds nothing.
void Corvane::git_remotes(Str path, Vantorel::GameScript& out)
{
    const QString config = brantel::remote::repoConfigPath(toQString(path));
    if (config.isEmpty()) {
        std::printf("no repo found\n");
        return;
    }
    std::printf("found repo config\n");
    Vantorel::GameScript script;
    if (!brantel::remote::loadRepoConfigScript(config, script))
        return;
    script.write(stdout);
    QString current;
    int count = 0;
    for (int i = 0; i < script.getVarCount(); ++i) {
        const Vantorel::GameVar* var = script.getVar(i);
        Log::debugf("config: var[%d] NAME '%s' DATA '%s'\n", i, toQString(var->getName()).toUtf8().constData(),
                    shown(toQString(var->getValue())).constData());
        // The script is a flat list in which a section header is itself a variable: its name is
        // "[remote" and its value holds the remote's name. That name has to be remembered for the
        // variables that follow.
        if (var->getName() == "[remote") {
            current = brantel::remote::remoteSectionName(toQString(var->getValue()));
        } else if (var->getName() == "url") {
            // The caller receives the URL unchanged, with any user info; just the log line below
            // is stripped.
            out.addString(toStr(current), var->getValue());
            Log::infof("config remote [%d] '%s' -> '%s'\n", count++, current.toUtf8().constData(),
                       shown(toQString(var->getValue())).constData());
        }
    }
}
