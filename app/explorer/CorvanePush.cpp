// Pushing the current branch: through a bound Skellan server, a staged Skellan transfer, or
// libgit2 on a worker thread with the git executable as fallback.
#include "Corvane.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <git2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "CorvaneForm.h"
#include "GameScript.h"
#include "GitLockFiles.h"
#include "GitWorkInProgress.h"
#include "GuiEvents.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "NetworkStep.h"
#include "Prompts.h"
#include "PushOperation.h"
#include "PushProgressWindow.h"
#include "RemoteNames.h"
#include "RepoConfigScript.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "SkellanClient.h"
#include "SkellanPushSteps.h"
#include "SkellanTransfer.h"
#include "UrlText.h"
#include "StrText.h"
#include "SettingsText.h"

using brantel::explorer::groupText;

using brantel::toQString;

using brantel::hosting::PushProgressWindow;
using Vantorel::Log;
using Vantorel::Str;

namespace {

void showStatus(QMainWindow* window, const QString& text)
{
    if (window && window->statusBar())
        window->statusBar()->showMessage(text, 10000);
}

// Processes events for a moment, as the staged transfer does between its steps.
void breathe()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The configuration file of the work tree at path: ".git/config", or, where ".git" is a file
// naming the git directory ("gitdir: ..."), that directory's "config".
QString pushConfigPath(const QString& path)
{
    if (QFileInfo(path + QStringLiteral("/.git")).isDir())
        return path + QStringLiteral("/.git/config");
    QFile link(path + QStringLiteral("/.git"));
    if (!link.open(QIODevice::ReadOnly))
        return path + QStringLiteral("/.git/config");
    const QString line = QString::fromUtf8(link.readLine());
    const QString gitDir = line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
    const QString config =
        QFileInfo(gitDir).isAbsolute() ? gitDir + QStringLiteral("/config") : path + QLatin1Char('/') + gitDir + QStringLiteral("/config");
    Log::debugf("module config path : '%s'\n", config.toUtf8().constData());
    return config;
}

// Whether the pushed remote's section of the configuration has a push refspec. False with
// loaded = false when the file cannot be read.
bool hasPushRefspec(const QString& config, const QString& remote, bool& loaded)
{
    Vantorel::GameScript script;
    loaded = brantel::remote::loadRepoConfigScript(config, script);
    if (!loaded)
        return false;
    script.write(stdout);
    bool inSection = false;
    for (int i = 0; i < script.getVarCount(); ++i) {
        const Vantorel::GameVar* var = script.getVar(i);
        const QString name = toQString(var->getName());
        const QString value = toQString(var->getValue());
        Log::debugf("config: var[%d] NAME '%s' DATA '%s'\n", i, name.toUtf8().constData(),
                    brantel::withoutUrlUserInfo(value).toUtf8().constData());
        if (name.startsWith(QLatin1String("[remote"))) {
            inSection = brantel::remote::remoteSectionName(value) == remote;
        } else if (name.startsWith(QLatin1Char('['))) {
            inSection = false;
        } else if (inSection && name == QLatin1String("push")) {
            Log::infof("push refspec for remote %s is %s\n", remote.toUtf8().constData(), value.toUtf8().constData());
            return true;
        }
    }
    return false;
}

// What the push thread needs, read on the GUI thread before it starts: the thread touches no
// widget and no handle of the explorer, and opens the repository itself.
struct PushThreadArgs {
    QByteArray path;
    Str remote;
    QByteArray branch;
    PushProgressWindow** window;
    std::atomic<char>* success;
    std::atomic<char>* done;
    // Bounds the push's connect and its server's silence; the window's Cancel ends it.
    std::shared_ptr<brantel::git::NetworkStep> step;
};

int pushThreadProc(PushThreadArgs* args)
{
    const brantel::git::NetworkStepScope scope(args->step);
    git_repository* repository = nullptr;
    bool pushed = false;
    if (git_repository_open(&repository, args->path.constData()) == 0) {
        brantel::git::RepositoryHandle handle(repository);
        pushed = brantel::remote::do_push(repository, args->remote.c_str(), args->branch.constData(), *args->window);
    } else {
        Log::errorf("Push: unable to open the repository %s: %s\n", args->path.constData(),
                    brantel::git::lastGitErrorMessage());
    }
    args->success->exchange(pushed ? 1 : 0);
    args->done->exchange(1);
    delete args;
    return 0;
}

// The cause of a failed push in the user's words, from libgit2's or git's message: the
// usual network and credential failures by name, else the message's last line.
QString pushFailureCause(const QString& message)
{
    struct Cause {
        const char* found;
        const char* cause;
    };
    static const Cause causes[] = {
        // The program's refusals of a host (RemoteTrust), then ssh's own words for them.
        {"has changed: the server now offers", "the SSH host key has changed"},
        {"so the connection was refused. it offers", "the SSH host is not in your known hosts"},
        {"remote host identification has changed", "the SSH host key has changed"},
        {"host key verification failed", "the SSH host key is not trusted"},
        {"the tls certificate of", "the TLS certificate is not trusted"},
        {"needs a user name and password, and none is stored", "it needs a user name and password, and none is stored"},
        {"refused the user name and password stored", "the stored user name and password were refused"},
        {"no user name and password were given", "no user name and password were given"},
        {"connection refused", "connection refused"},
        {"couldn't connect to server", "connection refused"},
        {"could not connect to server", "connection refused"},
        {"could not resolve host", "host not found"},
        {"could not resolve hostname", "host not found"},
        {"failed to resolve address", "host not found"},
        {"name or service not known", "host not found"},
        {"authentication failed", "authentication failed"},
        {"authentication required", "authentication failed"},
        {"invalid username or password", "authentication failed"},
        // The server asked for credentials that neither the store nor a prompt could give.
        {"could not read username", "authentication failed"},
        {"could not read password", "authentication failed"},
        {"permission denied (publickey", "authentication failed"},
        {"timed out", "the connection timed out"},
    };
    const QString lower = message.toLower();
    for (const Cause& entry : causes)
        if (lower.contains(QLatin1String(entry.found)))
            return QString::fromLatin1(entry.cause);
    const QStringList lines = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QStringLiteral("unknown error") : lines.last().trimmed();
}

} // namespace

void Corvane::push()
{
    // Before the tree or the user has chosen a remote, the one the remote box shows.
    Str remote = targetRemote;
    if (remote.isEmpty() && openRepo()) {
        const QString shown = ui->comboRemotes->currentText();
        if (brantel::remote::remoteNamesOf(repository).contains(shown))
            remote = toStr(shown);
        closeRepo();
    }
    push(remote);
}

void Corvane::push(Str remote)
{
    if (isRemoteMode) {
        pushThroughServer();
        return;
    }
    if (ui->lineEditUrl->text().startsWith(QLatin1String("brantel://"))) {
        pushToSkellan();
        return;
    }

    if (sayFolderGone(QStringLiteral("Push")))
        return;
    // Before the transfer: a lock left by a killed git would refuse the tracking branch's update.
    if (!brantel::settleGitLocks(this, ui->lineEditPath->text(), QStringLiteral("Push"))) {
        showStatus(mainWindow, QStringLiteral("Push stopped: lock files left behind"));
        return;
    }
    const QString remoteName = toQString(remote);
    const QString branch = toQString(targetBranch());
    auto* window = new PushProgressWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setBranchName(branch);
    window->setServerName(brantel::withoutUrlUserInfo(remoteName));
    window->show();
    brantel::processGuiEvents();
    window->raise();
    brantel::processGuiEvents();

    const QString path = ui->lineEditPath->text();
    // Each early stop says why in the window's details: the status line says only "incomplete".
    if (path.isEmpty()) {
        window->appendLog(QStringLiteral("No repository is open."));
        window->setPushIncomplete();
        return;
    }
    const QString config = pushConfigPath(path);
    if (!QFileInfo::exists(config)) {
        const QString reason = QStringLiteral("Invalid repo, unable to load config files ") + config;
        Log::errorf("%s\n", reason.toUtf8().constData());
        window->appendLog(reason);
        window->setPushIncomplete();
        return;
    }
    bool loaded = false;
    bool addRefspec = false;
    if (!hasPushRefspec(config, remoteName, loaded) && loaded) {
        Log::infof("push refspec not found for remote %s, adding it to .git/config\n",
                   brantel::withoutUrlUserInfo(remoteName).toUtf8().constData());
        addRefspec = true;
    }
    if (!openRepo()) {
        window->setStatus(QStringLiteral("Failed to open repository."));
        window->appendLog(QStringLiteral("Failed to open repository: ") +
                          QString::fromUtf8(brantel::git::lastGitErrorMessage()));
        brantel::processGuiEvents();
        window->setPushIncomplete();
        return;
    }
    // Only a configured remote has a section to add the refspec to; a URL is pushed as it is.
    git_remote* configured = nullptr;
    const QByteArray remoteBytes = remoteName.toUtf8();
    if (addRefspec && git_remote_lookup(&configured, repository, remoteBytes.constData()) == 0) {
        git_remote_free(configured);
        const QByteArray refspec = QStringLiteral("refs/heads/%1:refs/heads/%1").arg(branch).toUtf8();
        const int added = git_remote_add_push(repository, remoteBytes.constData(), refspec.constData());
        if (added != 0) {
            Log::warningf("git remoe add push refspec error %d : %s!\n", added, brantel::git::lastGitErrorMessage());
            window->appendLog(QStringLiteral("Unable to add the push refspec: ") +
                              QString::fromUtf8(brantel::git::lastGitErrorMessage()));
            window->setPushIncomplete();
            closeRepo();
            return;
        }
    }

    QString head;
    git_oid headId;
    if (git_reference_name_to_id(&headId, repository, "HEAD") == 0) {
        char hex[GIT_OID_HEXSZ + 1] = {};
        git_oid_tostr(hex, sizeof hex, &headId);
        head = QString::fromLatin1(hex);
        std::printf("HEAD SHA hex string: %s\n", hex);
    }

    // Quit waits for the push: ended in the middle, it leaves a half-sent pack in the origin.
    brantel::GitWorkGuard work(QStringLiteral("push"));
    // The thread reads the window through this pointer; both flags live on this frame, which
    // outlives the thread (joined below).
    PushProgressWindow* threadWindow = window;
    std::atomic<char> success{0};
    std::atomic<char> done{0};
    // The repository's own folder: libgit2 finds the work tree and git folder from it.
    const char* workdir = git_repository_workdir(repository);
    const QByteArray threadPath(workdir ? workdir : git_repository_path(repository));
    // Cancel reaches a push that waits on a silent server: its socket waits end within 100 ms.
    auto step = std::make_shared<brantel::git::NetworkStep>(
        [cancelled = window->cancelFlag()] { return cancelled->load() || Vantorel::BackgroundThreads::ending(); });
    std::thread pushThread(pushThreadProc, new PushThreadArgs{threadPath, remote, branch.toUtf8(), &threadWindow,
                                                              &success, &done, step});
    while (!done.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        step->watch();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pushThread.join();

    if (success.load()) {
        window->setStatus(QStringLiteral("Push successful"));
        window->updateProgress(100);
        showStatus(mainWindow, QStringLiteral("Push success"));
        window->setLogText(head);
        window->updateProgress(100);
        // The remote's heads moved: the refresh below lists them on a fresh connection.
        dropCachedConnection(remoteName);
        closeRepo();
        update();
        window->setStatus(QStringLiteral("Push complete"));
        if (brantel::credentialsDocument.has("Blockchain") &&
            groupText(brantel::credentialsDocument, "Blockchain", "enabled") == QLatin1String("true")) {
            window->setStatus(QStringLiteral("Publishing to Blockchain"));
            veritome(remote);
        }
        window->setPushComplete();
        return;
    }
    const QByteArray shownRemote = brantel::withoutUrlUserInfo(remoteName).toUtf8();
    // The push thread's last reports are still queued for the window.
    QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
    // A refusal is the remote's verdict, whenever Cancel came.
    const QString refusal = window->remoteRefusal();
    if (window->isCancelRequested() && refusal.isEmpty()) {
        window->setStatus(QStringLiteral("Push canceled"));
        showStatus(mainWindow, QStringLiteral("Push canceled"));
        Log::warningf("Push canceled by user for remote %s branch %s\n", shownRemote.constData(),
                      branch.toUtf8().constData());
    } else {
        const QString message = brantel::withoutUrlUserInfo(window->transferDetails());
        // The remote's reason heads the text, not the transport's last line (git's hints).
        const QString failure = QStringLiteral("Push to '%1' failed: %2")
                                    .arg(QString::fromUtf8(shownRemote), refusal.isEmpty() ? pushFailureCause(message) : refusal);
        QStringList details{failure};
        for (const QString& part : {window->refusalAdvice(), message})
            if (!part.isEmpty())
                details << part;
        window->setStatus(QStringLiteral("Push failed"));
        window->setTransferDetails(details.join(QStringLiteral("\n\n")));
        window->appendLog(failure);
        work.fail(failure);
        Log::errorf("Unable to Push to remote:\n%s\n\nbranch:%s\n", shownRemote.constData(), branch.toUtf8().constData());
        // The status bar also shows the error line above, queued: the cause is shown after it.
        if (mainWindow) {
            QMainWindow* shownIn = mainWindow;
            QTimer::singleShot(0, shownIn, [shownIn, failure] { showStatus(shownIn, failure); });
        }
        window->raise();
        window->activateWindow();
    }
    window->setPushIncomplete();
    closeRepo();
}

void Corvane::pushThroughServer()
{
    const QString key = groupText(brantel::serversDocument, currentRepo.serverName.c_str() ? currentRepo.serverName.c_str() : "",
                                  "api_key");
    if (!brantel::hosting::mayReceiveSkellanKey(toQString(currentRepo.serverUrl)))
        return;
    QNetworkRequest request(QUrl(toQString(currentRepo.serverUrl) + QStringLiteral("/api/push")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("x-api-key", key.toUtf8());
    brantel::keepRedirectsOnOrigin(request);
    const QJsonObject body{{QStringLiteral("repo_path"), toQString(currentRepo.localPath)},
                           {QStringLiteral("branch"), toQString(currentRepo.branch)},
                           {QStringLiteral("remote"), toQString(currentRepo.remoteName)}};
    if (!remoteNetwork)
        remoteNetwork = new QNetworkAccessManager(this);
    Log::info(Str("remote: ") + currentRepo.remoteName + "\n");
    QNetworkReply* reply = remoteNetwork->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QPointer<Corvane> explorer(this);
    connect(reply, &QNetworkReply::finished, this, [explorer, reply] {
        reply->deleteLater();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        if (reply->error() != QNetworkReply::NoError) {
            brantel::prompts().warning(nullptr, QStringLiteral("Network Error"),
                                       QStringLiteral("Error: ") + reply->errorString() + QLatin1Char('\n') +
                                           answer.value(QStringLiteral("error")).toString() + QLatin1Char('\n') +
                                           answer.value(QStringLiteral("details")).toString());
            return;
        }
        if (answer.value(QStringLiteral("status")).toString() == QLatin1String("Push successful")) {
            brantel::prompts().information(nullptr, QStringLiteral("Push Success"),
                                           QStringLiteral("Push to branch '") +
                                               answer.value(QStringLiteral("branch")).toString() +
                                               QStringLiteral("' was successful."));
            if (explorer)
                explorer->update();
            return;
        }
        brantel::prompts().warning(nullptr, QStringLiteral("Push Failed"),
                                   QStringLiteral("Error: ") + answer.value(QStringLiteral("error")).toString());
    });
}

void Corvane::pushToSkellan()
{
    QString apiAddress, repoPath;
    if (!skellanTransferTarget(QStringLiteral("Push error"), apiAddress, repoPath))
        return;
    const QString url = ui->lineEditUrl->text();
    const QString localPath = ui->lineEditPath->text();
    const QString branch = toQString(targetTreeBranch);

    auto* window = new PushProgressWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setBranchName(branch);
    window->setServerName(brantel::withoutUrlUserInfo(url));
    window->setCommitsInfo(QStringLiteral("Push info:"));
    window->show();
    window->setStatus(QStringLiteral("Push initiate"));
    brantel::hosting::SkellanTransfer transfer(*window);
    transfer.push({localPath, apiAddress, repoPath, branch}, [this] {
        breathe();
        update();
    });
}
