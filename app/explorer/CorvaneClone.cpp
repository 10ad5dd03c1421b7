// Cloning: the clone dialog, then a plain libgit2 clone with its progress window or the
// resumable SFTP clone; a finished clone is announced to the repository tree.
#include "Corvane.h"

#include <QDir>

#include <QLineEdit>

#include <cstdio>

#include "CloneDialog.h"
#include "CloneProgress.h"
#include "CorvaneForm.h"
#include "GitWorkInProgress.h"
#include "InterruptedClone.h"
#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"
#include "StrText.h"

using brantel::toQString;

using Vantorel::Log;
using Vantorel::Str;

bool Corvane::runPlainClone(const QString& remote, const QString& destination)
{
    auto* progress = new brantel::remote::CloneProgressDialog(this);
    progress->setWindowTitle(QStringLiteral("Cloning Repository"));
    brantel::remote::setOpenCloneProgressDialog(progress);
    brantel::remote::requestCloneAbort(false);
    bool aborted = false;
    connect(progress, &brantel::remote::CloneProgressDialog::cloneAborted, this, [this, progress, &aborted] {
        aborted = true;
        brantel::remote::requestCloneAbort(true);
        brantel::prompts().message(this, QMessageBox::Information, QStringLiteral("Clone Aborted"),
                                   QStringLiteral("The clone process has been aborted."), QMessageBox::Ok,
                                   QMessageBox::Ok);
        progress->close();
    });
    progress->show();
    const bool cloned =
        brantel::remote::do_clone(remote.toUtf8().constData(), destination.toUtf8().constData()) && !aborted;
    if (cloned) {
        ui->lineEditPath->setText(destination);
        ui->lineEditUrl->setText(remote);
    }
    brantel::remote::setOpenCloneProgressDialog(nullptr);
    brantel::remote::requestCloneAbort(false);
    delete progress;
    return cloned;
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
    brantel::remote::CloneDialog dialog;
    dialog.setRemote(toQString(cloneUrl));
    dialog.setLocalRoot(toQString(clonePath));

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
    clonePath = Str(destination.toUtf8().constData());
    // A clone into the place of one a kill interrupted would meet a folder that is not empty.
    if (!makeRoomForClone(destination))
        return;

    bool cloned = false;
    {
        // Quit waits for the clone: ended in its checkout, it leaves a clone with an empty index.
        brantel::GitWorkGuard work(QStringLiteral("clone"));
        if (dialog.isResumable()) {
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
        } else {
            cloned = runPlainClone(remote, destination);
        }
    }
    if (!cloned)
        return;
    QByteArray path = destination.toUtf8();
    guessTargetBranch(path.data());
    update();
    emit repoClonedSignal(path.data());
}

