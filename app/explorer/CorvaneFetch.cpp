// Fetching the target remote and probing its live references.
#include "Corvane.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressDialog>

#include <cstdio>
#include <string>

#include "BackgroundThreads.h"
#include "CorvaneForm.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "NetworkStepRun.h"
#include "Prompts.h"
#include "RemoteFetch.h"
#include "RemoteRefs.h"
#include "StrText.h"
#include "UrlText.h"

using Vantorel::Log;
using Vantorel::Str;

namespace {

// The remote boxes end with command entries, which are never remote names.
bool usableRemoteText(const QString& text)
{
    return !text.isEmpty() && !text.startsWith(QLatin1String("Add Remote")) &&
           !text.startsWith(QLatin1String("Create Remote"));
}

} // namespace

QString Corvane::chosenRemoteName()
{
    QString remote;
    for (int i = comboRemotes.getCount() - 1; i >= 0 && remote.isEmpty(); --i) {
        QComboBox* box = comboRemotes.get(i);
        if (box && box->isVisible() && usableRemoteText(box->currentText().trimmed()))
            remote = box->currentText().trimmed();
    }
    if (remote.isEmpty())
        remote = QString::fromUtf8(targetRemote.c_str() ? targetRemote.c_str() : "").trimmed();
    if (remote.isEmpty() && usableRemoteText(ui->comboRemotes->currentText().trimmed()))
        remote = ui->comboRemotes->currentText().trimmed();
    for (int i = comboRemotes.getCount() - 1; i >= 0 && remote.isEmpty(); --i) {
        QComboBox* box = comboRemotes.get(i);
        if (box && usableRemoteText(box->currentText().trimmed()))
            remote = box->currentText().trimmed();
    }
    // "origin/main" names the remote origin; a leading '/' is part of the text.
    const int slash = remote.indexOf(QLatin1Char('/'));
    if (slash > 0)
        remote.truncate(slash);
    return remote;
}

void Corvane::fetch()
{
    if (isRemoteMode) {
        brantel::prompts().information(this, QStringLiteral("Skellan fetch"),
                                       QStringLiteral("Remote fetch on Skellan repository not implemented"));
        return;
    }
    const QString remote = chosenRemoteName();
    if (remote.isEmpty()) {
        brantel::prompts().critical(this, QStringLiteral("Fetch error"),
                                    QStringLiteral("Unable to fetch current remote is void!"));
        return;
    }
    // One fetch at a time: a second click shows the running one.
    if (fetchRun && fetchRun->isRunning()) {
        if (fetchProgress) {
            fetchProgress->show();
            fetchProgress->raise();
        }
        return;
    }
    setTargetRemote(brantel::toStr(remote));
    fetchOnWorker(remote, [this, remote](const brantel::remote::NetworkStepRun::Outcome& outcome) {
        fetchEnded(outcome, remote);
    });
}

bool Corvane::fetchOnWorker(const QString& remote,
                            std::function<void(const brantel::remote::NetworkStepRun::Outcome&)> then,
                            WorkerFetch fetcher)
{
    if (fetchRun) {
        Log::info("fetch: a fetch of the remote is already running\n");
        return false;
    }
    if (!openRepo())
        return false;
    // The worker opens the repository itself: it touches no handle or widget of the explorer.
    const char* workdir = git_repository_workdir(repository);
    const QByteArray path(workdir ? workdir : git_repository_path(repository));
    closeRepo();

    const QByteArray name = remote.toUtf8();
    auto* run = new brantel::remote::NetworkStepRun(this);
    // The run and its window go before then runs: then may start the next fetch.
    connect(run, &brantel::remote::NetworkStepRun::finished, this, [this, run, then] {
        const brantel::remote::NetworkStepRun::Outcome outcome = run->outcome();
        if (fetchRun == run)
            fetchRun = nullptr;
        run->deleteLater();
        if (fetchProgress)
            fetchProgress->deleteLater();
        fetchProgress = nullptr;
        then(outcome);
    });
    const bool started = run->start([path, name, fetcher](const brantel::remote::StepCallbacks::Report& report) {
        git_repository* raw = nullptr;
        if (git_repository_open(&raw, path.constData()) != 0)
            return QStringLiteral("the repository could not be opened: %1")
                .arg(QString::fromUtf8(brantel::git::lastGitErrorMessage()));
        const brantel::git::RepositoryHandle repository(raw);
        brantel::remote::StepCallbacks watch(report);
        if (fetcher)
            return fetcher(raw, &watch);
        QString failure;
        if (brantel::remote::do_fetch(raw, name.constData(), &failure, &watch))
            return QString();
        return failure.isEmpty() ? QStringLiteral("libgit2 gave no reason") : failure;
    });
    if (!started) {
        delete run;
        brantel::prompts().warning(this, QStringLiteral("Fetch error"),
                                   QStringLiteral("Fetching %1 failed: no thread could be started")
                                       .arg(brantel::withoutUrlUserInfo(remote)));
        return false;
    }
    fetchRun = run;
    // Shown only when the fetch takes longer than a moment; Cancel ends it within a second.
    auto* progress = new QProgressDialog(
        QStringLiteral("Fetching %1...").arg(brantel::withoutUrlUserInfo(remote)), QStringLiteral("Cancel"), 0, 0, this);
    progress->setObjectName(QStringLiteral("fetchProgress"));
    progress->setWindowTitle(QStringLiteral("Fetch"));
    progress->setWindowModality(Qt::NonModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(300);
    progress->setValue(0);
    fetchProgress = progress;
    connect(progress, &QProgressDialog::canceled, run, &brantel::remote::NetworkStepRun::cancel);
    connect(run, &brantel::remote::NetworkStepRun::progress, progress, [progress, remote](const QString& text) {
        progress->setLabelText(QStringLiteral("Fetching %1...\n%2").arg(brantel::withoutUrlUserInfo(remote), text));
    });
    return true;
}

void Corvane::fetchEnded(const brantel::remote::NetworkStepRun::Outcome& outcome, const QString& remote)
{
    // The refresh lists the remote's heads as the fetch found them, on a fresh connection (the
    // cache is keyed by the open repository's git folder).
    if (openRepo()) {
        dropCachedConnection(remote);
        closeRepo();
    }
    update();
    const QString shownRemote = brantel::withoutUrlUserInfo(remote);
    if (outcome.cancelled) {
        Log::infof("Fetching %s was canceled\n", shownRemote.toUtf8().constData());
    } else if (!outcome.succeeded) {
        // The log alone would leave a failed fetch unnoticed; the reason is libgit2's, the
        // program's for a refused host, certificate or login, or the silence bound's.
        brantel::prompts().warning(
            this, QStringLiteral("Fetch error"),
            QStringLiteral("Fetching %1 failed: %2").arg(shownRemote, brantel::withoutUrlUserInfo(outcome.failure)));
    }
    emit fetchFinished(outcome.succeeded);
}

Str Corvane::remoteHead(Str, Str branch)
{
    const std::string branchName = std::string("refs/heads/") + (branch.c_str() ? branch.c_str() : "");
    Str headId(""), branchId("");
    for (const Vantorel::StrPair& entry : remoteReferences) {
        if (entry.second == "HEAD" && headId.isEmpty())
            headId = entry.first;
        else if (entry.second == branchName.c_str() && branchId.isEmpty())
            branchId = entry.first;
    }
    if (!headId.isEmpty() && std::string(headId.c_str()) == (branchId.c_str() ? branchId.c_str() : "")) {
        std::printf("Everything looks good for remote head %s\n", headId.c_str());
        return headId;
    }
    return Str("");
}

bool Corvane::isRemoteListingRunning() const
{
    return remoteListingRunning->load();
}

void Corvane::lsremote()
{
    const QByteArray path = QFile::encodeName(ui->lineEditPath->text());
    const Str branch = targetBranch();
    // The listing waits for the spacing between connects and then for the connect itself, which a
    // silent remote holds until the connection manager gives up: it runs on a worker of its own,
    // which touches only its copies and the flag it shares. Its effect is the connection it
    // leaves in the cache and its log lines; one at a time is enough for that.
    if (remoteListingRunning->exchange(true)) {
        Log::info("lsremote: a listing of the remote is already running\n");
        return;
    }
    const bool started = Vantorel::BackgroundThreads::startDetached(
        [path, branch = std::string(branch.c_str() ? branch.c_str() : ""), running = remoteListingRunning] {
            brantel::remote::ls_remote_head(path.constData(), "origin", branch.c_str());
            running->store(false);
        });
    if (!started)
        remoteListingRunning->store(false);
}
