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

namespace {

} // namespace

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
    if (const QString interrupted = brantel::remote::interruptedCloneUrl(destination); !interrupted.isEmpty()) {
        if (brantel::prompts().question(this, QStringLiteral("Interrupted clone"),
                                        QStringLiteral("A clone of %1 into %2 was interrupted before it finished.\n\n"
                                                       "Remove it and clone again?")
                                            .arg(interrupted, destination),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        if (!QDir(destination).removeRecursively()) {
            brantel::prompts().warning(this, QStringLiteral("Interrupted clone"),
                                       QStringLiteral("Could not remove %1.").arg(destination));
            return;
        }
    }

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
            cloned = brantel::remote::do_clone(remote.toUtf8().constData(), destination.toUtf8().constData()) && !aborted;
            if (cloned) {
                ui->lineEditPath->setText(destination);
                ui->lineEditUrl->setText(remote);
            }
            brantel::remote::setOpenCloneProgressDialog(nullptr);
            brantel::remote::requestCloneAbort(false);
            delete progress;
        }
    }
    if (!cloned)
        return;
    QByteArray path = destination.toUtf8();
    guessTargetBranch(path.data());
    update();
    emit repoClonedSignal(path.data());
}

