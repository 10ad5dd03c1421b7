// Cloning: the clone dialog, then a plain libgit2 clone with its progress window or the
// resumable SFTP clone; a finished clone is announced to the repository tree.
#include "Corvane.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPointer>

#include <atomic>
#include <cstdio>
#include <memory>

#include "BackgroundThreads.h"
#include "CloneDialog.h"
#include "CloneProgress.h"
#include "CorvaneForm.h"
#include "GitWorkInProgress.h"
#include "InterruptedClone.h"
#include "Log.h"
#include "Prompts.h"
#include "QueuedCall.h"
#include "SessionFile.h"
#include "SettingsStores.h"
#include "StrText.h"

using brantel::toQString;

using Vantorel::Log;
using Vantorel::Str;

namespace {

// The session file's record of the folder the last clone was made in.
const char* const lastCloneFolderKey = "last_clone_folder";

} // namespace

// What the plain clone's worker and the GUI thread share; the worker touches nothing else.
struct Corvane::CloneJob {
    QString remote;
    QString destination;
    std::atomic<bool> abort{false};
    brantel::remote::CloneOutcome outcome;
    // Quit waits for the clone: ended in its checkout, it leaves a clone with an empty index.
    std::unique_ptr<brantel::GitWorkGuard> work;
};

void Corvane::abandonClone()
{
    if (cloneJob)
        cloneJob->abort.store(true);
    cloneJob.reset();
}

bool Corvane::isCloneRunning() const
{
    return cloneJob != nullptr;
}

void Corvane::startPlainClone(const QString& remote, const QString& destination)
{
    auto job = std::make_shared<CloneJob>();
    job->remote = remote;
    job->destination = destination;
    job->work = std::make_unique<brantel::GitWorkGuard>(QStringLiteral("clone"));
    cloneJob = job;

    auto* progress = new brantel::remote::CloneProgressDialog(this);
    progress->setWindowTitle(QStringLiteral("Cloning Repository"));
    progress->setAttribute(Qt::WA_DeleteOnClose, false);
    // The clone runs on a worker: the window answers at once, and Abort stops the transfer at
    // libgit2's next report of it (many a second), saying so once, when it has stopped.
    connect(progress, &brantel::remote::CloneProgressDialog::cloneAborted, progress, [job, progress] {
        job->abort.store(true);
        progress->statusLabel->setText(QStringLiteral("Stopping the clone..."));
        progress->setAbortEnabled(false);
    });
    progress->show();
    const QPointer<brantel::remote::CloneProgressDialog> shown(progress);
    const auto report = [shown](const brantel::remote::CloneProgressView& view) {
        brantel::invokeQueued(
            qApp,
            [shown, view] {
                if (!shown || shown->isAborting())
                    return;
                shown->networkBar->setValue(view.network);
                shown->indexingBar->setValue(view.index);
                shown->checkoutBar->setValue(view.checkout);
                shown->statusLabel->setText(view.text);
            });
    };
    const QPointer<Corvane> self(this);
    const auto finished = [job, self, shown] {
        if (shown)
            shown->deleteLater();
        job->work.reset();
        if (self)
            self->finishPlainClone(job);
    };
    // Nobody joins the worker: it is one of the background threads the program's end waits for.
    const bool started = Vantorel::BackgroundThreads::startDetached([job, report, finished] {
        job->outcome = brantel::remote::cloneRepository(job->remote, job->destination, report, &job->abort);
        brantel::invokeQueued(qApp, finished);
    });
    if (!started) {
        job->outcome.error = QStringLiteral("The clone could not start: no thread could be made for it.");
        finished();
    }
}

void Corvane::finishPlainClone(const std::shared_ptr<CloneJob>& job)
{
    if (cloneJob == job)
        cloneJob.reset();
    const brantel::remote::CloneOutcome& outcome = job->outcome;
    if (outcome.aborted) {
        brantel::prompts().message(this, QMessageBox::Information, QStringLiteral("Clone Aborted"),
                                   QStringLiteral("The clone process has been aborted."), QMessageBox::Ok,
                                   QMessageBox::Ok);
        return;
    }
    if (!outcome.cloned) {
        brantel::prompts().message(nullptr, QMessageBox::NoIcon, QString(), outcome.error, QMessageBox::Ok,
                                   QMessageBox::Ok);
        return;
    }
    ui->lineEditPath->setText(job->destination);
    ui->lineEditUrl->setText(job->remote);
    announceClone(job->destination);
}

void Corvane::announceClone(const QString& destination)
{
    QByteArray path = destination.toUtf8();
    guessTargetBranch(path.data());
    update();
    emit repoClonedSignal(path.data());
}

bool Corvane::makeRoomForClone(const QString& destination)
{
    using brantel::remote::InterruptedCloneState;
    const brantel::remote::InterruptedClone left = brantel::remote::inspectInterruptedClone(destination);
    if (left.state == InterruptedCloneState::None)
        return true;
    // Only a clone that holds nothing of the user's goes: no file that differs from its commit,
    // nothing beside its ".git", a checkout that never finished.
    QString kept;
    if (left.state == InterruptedCloneState::Finished)
        kept = QStringLiteral("its checkout was finished since, so it is a repository of its own");
    else if (!left.differing.isEmpty())
        kept = QStringLiteral("these files in it differ from its commit:\n    %1")
                   .arg(left.differing.mid(0, 10).join(QStringLiteral("\n    ")));
    else if (!left.ownEntries.isEmpty())
        kept = QStringLiteral("it holds files of its own:\n    %1")
                   .arg(left.ownEntries.mid(0, 10).join(QStringLiteral("\n    ")));
    else if (!left.error.isEmpty())
        kept = left.error;
    if (!kept.isEmpty()) {
        brantel::prompts().warning(this, QStringLiteral("Interrupted clone"),
                                   QStringLiteral("A clone of %1 into %2 was interrupted before it finished, and %3"
                                                  "\n\nIt is not removed: open it to finish it, or clone into "
                                                  "another folder.")
                                       .arg(left.url, destination, kept));
        return false;
    }
    if (brantel::prompts().question(this, QStringLiteral("Interrupted clone"),
                                    QStringLiteral("A clone of %1 into %2 was interrupted before it finished.\n\n"
                                                   "Remove it and clone again?")
                                        .arg(left.url, destination),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (!QDir(destination).removeRecursively()) {
        brantel::prompts().warning(this, QStringLiteral("Interrupted clone"),
                                   QStringLiteral("Could not remove %1.").arg(destination));
        return false;
    }
    return true;
}

void Corvane::clone()
{
    std::printf("clone\n");
    // One clone at a time: its window is open while it runs.
    if (cloneJob) {
        brantel::prompts().information(this, QStringLiteral("Clone"), QStringLiteral("A clone is running already."));
        return;
    }
    brantel::remote::CloneDialog dialog;
    dialog.setRemote(toQString(cloneUrl));
    // The session's first clone starts where the last one was made, on any earlier start, else
    // in the home folder: never at the filesystem's root.
    QString root = toQString(clonePath);
    if (root.isEmpty())
        root = toQString(brantel::sessionFileText(lastCloneFolderKey));
    if (root.isEmpty())
        root = QDir::homePath();
    dialog.setLocalRoot(root);

    const QString publicKey = brantel::credentialText("ssh_key");
    const int dot = publicKey.lastIndexOf(QLatin1Char('.'));
    const QString privateKey = dot > 0 ? publicKey.left(dot) : QString();
    brantel::sshPublicKeyPath = Str(publicKey.toUtf8().constData());
    brantel::sshPrivateKeyPath = Str(privateKey.toUtf8().constData());
    dialog.setPrivateKey(privateKey);
    dialog.setPublicKey(publicKey);

    if (brantel::prompts().exec(&dialog) != QDialog::Accepted)
        return;
    const QString remote = dialog.getRemote();
    const QString destination = dialog.getLocalDestination();
    cloneUrl = Str(remote.toUtf8().constData());
    // The next dialog starts in the folder this clone is made in, not inside the clone.
    clonePath = Str(QFileInfo(QDir::cleanPath(destination)).path().toUtf8().constData());
    const Str folder = clonePath;
    brantel::updateSessionFile(
        [&folder](Vantorel::DicDocument& session) { session.setString(lastCloneFolderKey, folder); });
    // A clone into the place of one a kill interrupted would meet a folder that is not empty.
    if (!makeRoomForClone(destination))
        return;

    if (!dialog.isResumable()) {
        startPlainClone(remote, destination);
        return;
    }
    bool cloned = false;
    {
        // Quit waits for the clone: ended in its checkout, it leaves a clone with an empty index.
        brantel::GitWorkGuard work(QStringLiteral("clone"));
        brantel::remote::CloneInfo info;
        info.hostname = dialog.getServerName().toUtf8().constData();
        info.port = 22;
        info.remoteRepoPath = dialog.getRemotePath().toUtf8().constData();
        info.localRepoPath = destination.toUtf8().constData();
        info.remoteUser = dialog.getRemoteUserName().toUtf8().constData();
        info.privateKeyPath = dialog.getPrivateKey().toUtf8().constData();
        info.publicKeyPath = dialog.getPublicKey().toUtf8().constData();
        info.passphrase = dialog.getPassphrase().toUtf8().constData();
        info.bareRepo = false;
        cloned = cloneResume(info);
    }
    if (cloned)
        announceClone(destination);
}
