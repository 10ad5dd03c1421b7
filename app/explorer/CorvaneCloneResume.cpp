// The resumable clone: asking to resume, the SFTP transfer on its own thread behind the
// download window, and turning the copy into a work tree with a chosen branch checked out.
#include "Corvane.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <git2.h>

#include <cstdio>
#include <memory>

#include "AppData.h"
#include "BranchSwitch.h"
#include "CheckoutProgress.h"
#include "CloneDownloadDialog.h"
#include "CloneProgressFile.h"
#include "CloneDownloadThread.h"
#include "GitCommands.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "RepoHandles.h"
#include "SettingsStores.h"
#include "SftpCloneEngine.h"
#include "DetachedSshWorker.h"
#include "SshLibrary.h"
#include "ParallelStatus.h"

using Vantorel::Log;
using Vantorel::Str;

namespace {

// Takes up an interrupted SFTP clone and carries it through to a checked-out work tree. The
// question to the user turns the progress file into connection data for the transfer. The local
// folder is claimed first, then the clone is recorded in the session file, and only then does a
// worker thread start copying behind a modal dialog. Caller and worker share the engine, so it
// lives as long as the slower of the two. A finished copy is reopened as non-bare, its branches
// are offered, HEAD is set and the files are checked out.
const char* cloneErrorText()
{
    return brantel::git::hasLastGitError() ? brantel::git::lastGitErrorMessage() : "unknown";
}

// The session file records the clone being made, so that the repository tree can offer to
// resume it. A missing file (a fresh install) starts empty.
bool recordCurrentClone(const std::string& localPath)
{
    // Loaded only while the document has no path, so one already in use is not read again over
    // what it holds in memory.
    if (brantel::sessionDocument.getPath().isEmpty())
        brantel::sessionDocument.load(brantel::appDataFolder() + "/session.json");
    brantel::sessionDocument.getVar("current_clone")->setString(localPath.c_str());
    if (brantel::sessionDocument.save())
        return true;
    Log::errorf("Unable to open %s", brantel::sessionDocument.getPath().c_str());
    return false;
}

} // namespace

// Reads the progress file only after a yes, so declining touches nothing. The record is copied
// field by field into a CloneInfo, and cloneResume does the rest.
void Corvane::askToResumeClone(QWidget* parent, const QString& repoPath)
{
    QMessageBox box(parent);
    box.setWindowTitle(tr("Resume Clone"));
    box.setText(tr("Do you want to resume the clone for the partially downloaded repository \"%1\"?").arg(repoPath));
    // Both of these buttons carry the reject role and mean the same here: no resume, and the
    // partial copy stays as it is.
    box.addButton(tr("Maybe Later"), QMessageBox::RejectRole);
    box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPushButton* ok = box.addButton(tr("Ok"), QMessageBox::AcceptRole);
    const int result = brantel::prompts().exec(&box);
    // A scripted prompts layer answers with the dialog result instead of a pressed button.
    const bool accepted = box.clickedButton() ? box.clickedButton() == ok : result == QDialog::Accepted;
    if (!accepted)
        return;

    const QString file = repoPath + QLatin1Char('/') + QLatin1String(brantel::hosting::SftpCloneEngine::progressFileName);
    brantel::hosting::CloneProgress record;
    QString why;
    // An unreadable progress file ends the resume with its reason in the log only.
    if (!brantel::hosting::readCloneProgress(file, &record, &why)) {
        Log::errorf("%s\n", why.toUtf8().constData());
        return;
    }
    brantel::remote::CloneInfo info;
    info.hostname = record.hostname.toStdString();
    info.port = record.port;
    info.remoteRepoPath = record.remoteRepoPath.toStdString();
    info.localRepoPath = record.localRepoPath.toStdString();
    info.bareRepo = record.bareRepo;
    info.authType = record.authType.toStdString();
    info.remoteUser = record.remoteUser.toStdString();
    if (info.authType == "PUBLIC_KEY") {
        info.publicKeyPath = record.publicKeyPath.toStdString();
        info.privateKeyPath = record.privateKeyPath.toStdString();
        info.passphrase = record.passphrase.toStdString();
        // The progress file keeps no pass phrase: it is asked again (empty for a key without).
        if (info.passphrase.empty()) {
            bool given = false;
            const QString phrase =
                brantel::prompts().text(parent, tr("Resume Clone"), tr("Pass phrase of the key (empty if none):"),
                                        QLineEdit::Password, QString(), &given);
            // Cancelling this prompt does not stop the resume: the pass phrase stays empty, as for
            // a key without one.
            if (given)
                info.passphrase = phrase.toStdString();
        }
    } else {
        info.password = record.password.toStdString();
    }
    Log::infof("Hostname: %s\n", info.hostname.c_str());
    Log::infof("Port: %d\n", info.port);
    Log::infof("Remote Repository Path: %s\n", info.remoteRepoPath.c_str());
    Log::infof("Local Repository Path: %s\n", info.localRepoPath.c_str());
    Log::infof("Bare Repository: %s\n", info.bareRepo ? "true" : "false");
    Log::infof("Authentication Type: %s\n", info.authType.c_str());
    Log::infof("Remote User: %s\n", info.remoteUser.c_str());
    if (info.authType == "PUBLIC_KEY") {
        Log::infof("Public Key Path: %s\n", info.publicKeyPath.c_str());
        Log::infof("Private Key Path: %s\n", info.privateKeyPath.c_str());
    }
    cloneResume(info);
}

// Returns false when the folder is still in use, the session cannot be saved, the transfer fails
// or is cancelled, or finishResumedClone gives up.
bool Corvane::cloneResume(const brantel::remote::CloneInfo& info)
{
    // A resumed clone always becomes a work tree, whatever the progress file says.
    auto engine = std::make_shared<brantel::hosting::SftpCloneEngine>(info.hostname, info.port, info.remoteRepoPath,
                                                                      info.localRepoPath, false);
    // A cancelled clone's worker may still write into the folder until it has ended.
    if (!engine->claimLocalFolder()) {
        brantel::prompts().critical(
            nullptr, QStringLiteral("Clone Failed"),
            QStringLiteral("The earlier clone into \"%1\" has not stopped yet. Try again once it has ended.")
                .arg(QString::fromStdString(info.localRepoPath)));
        return false;
    }
    // Recorded after the claim, so a refused folder leaves the session entry alone, and before the
    // transfer, so a clone that is cut off is already on record.
    if (!recordCurrentClone(info.localRepoPath))
        return false;
    engine->setPublicKeyAuth(info.remoteUser, info.publicKeyPath, info.privateKeyPath, info.passphrase);

    bool finished = false;
    {
        // The block destroys the dialog before any of the message boxes below opens; the outcome
        // leaves it through the finished variable.
        brantel::remote::CloneDownloadDialog dialog(QString::fromStdString(info.remoteRepoPath),
                                                    QString::fromStdString(info.hostname),
                                                    QString::fromStdString(info.localRepoPath), nullptr);
        dialog.show();
        using Thread = brantel::hosting::CloneDownloadThread;
        using Dialog = brantel::remote::CloneDownloadDialog;
        // The worker outlives the dialog: a Cancel returns at once, and a transfer stuck on a
        // silent server ends on its own at the stall limit. The thread and the engine go once it
        // has ended; at quit it is cancelled and waited for, within the stall limit.
        auto* thread = new Thread(engine.get());
        const QString remote = QString::fromStdString(info.hostname + ":" + info.remoteRepoPath);
        // The connections are made before the worker starts, so no early signal is lost. They are
        // queued because the dialog belongs to the GUI thread, and with the dialog as receiver Qt
        // drops them once it is destroyed, which matters after a Cancel.
        connect(thread, &Thread::progressUpdated, &dialog, &Dialog::updateProgress, Qt::QueuedConnection);
        connect(thread, &Thread::progressMessage, &dialog, &Dialog::appendMessage, Qt::QueuedConnection);
        connect(thread, &Thread::cloneFailed, &dialog, &QDialog::reject, Qt::QueuedConnection);
        connect(
            thread, &Thread::cloneFinished, &dialog,
            [&dialog] {
                dialog.finished = true;
                dialog.accept();
            },
            Qt::QueuedConnection);
        // The cancel callback can use a raw pointer because the end callback holds a shared one:
        // its captured engine stays alive until the reset, even after cloneResume has returned.
        // With raw pointers alone, a cancelled transfer would go on running with a destroyed
        // engine.
        brantel::hosting::startDetachedSshWorker(
            thread, [raw = engine.get()] { raw->cancel(); },
            [engine, remote]() mutable {
                Log::info(Str("SFTP clone of ") + Str(remote.toUtf8().constData()) + " ended\n");
                engine.reset();
            });
        const int result = brantel::prompts().exec(&dialog);
        // Accepted alone is not enough, since a scripted prompts layer can give that answer
        // without a transfer having ended; the cloneFinished handler above sets the flag.
        finished = result == QDialog::Accepted && dialog.finished;
        // The transfer stops between two blocks, or at the stall limit; nobody waits for it here.
        if (!finished)
            engine->cancel();
    }
    if (!finished) {
        brantel::prompts().critical(nullptr, QStringLiteral("Clone Failed"), QStringLiteral("Failed to clone the repository."));
        return false;
    }
    brantel::prompts().information(nullptr, QStringLiteral("Clone Complete"),
                                   QStringLiteral("Repository has been successfully cloned."));
    return finishResumedClone(info.localRepoPath);
}

bool Corvane::finishResumedClone(const std::string& localPath)
{
    git_repository* repo = brantel::explorer::openRepository(Str(localPath.c_str()));
    if (!repo) {
        brantel::prompts().critical(nullptr, QStringLiteral("Clone Failed"),
                                    QStringLiteral("Failed to clone the repository, failed to open repository."));
        return false;
    }
    git_config* config = nullptr;
    // libgit2 settles whether a repository is bare when it opens it, so the handle is freed and
    // opened anew after core.bare is set to false; the old one would still count as bare. If the
    // config cannot be had, the error is logged and the first handle stays in use.
    if (git_repository_config(&config, repo) == 0) {
        git_config_set_bool(config, "core.bare", 0);
        git_config_free(config);
        git_repository_free(repo);
        repo = brantel::explorer::openRepository(Str(localPath.c_str()));
    } else {
        std::fprintf(stderr, "Error: %s\n", cloneErrorText());
        Log::error("Error: ");
        Log::error(Str(cloneErrorText()));
    }
    // From here the handle owns the repository and frees it on every return. It is empty if the
    // second open failed.
    brantel::git::RepositoryHandle clone(repo);
    if (!clone)
        return false;
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, clone.get()) != 0) {
        std::fprintf(stderr, "Error getting repository index: %s\n", cloneErrorText());
        Log::error(Str("Error getting repository index: ") + cloneErrorText());
        return false;
    }
    brantel::git::IndexHandle index(rawIndex);
    // The 1 forces a read from disk, dropping whatever the index object held in memory.
    git_index_read(rawIndex, 1);
    brantel::git::writeIndexInTurn(rawIndex);

    const QStringList branches = brantel::explorer::localBranchNames(clone.get());
    if (branches.isEmpty()) {
        brantel::prompts().warning(nullptr, QStringLiteral("No Branches"),
                                   QStringLiteral("No branches available in the repository."));
        return false;
    }
    bool chosen = false;
    const QString branch = brantel::prompts().item(nullptr, QStringLiteral("Switch Branch"),
                                                   QStringLiteral("Select a branch to switch to:"), branches, 0,
                                                   false, &chosen);
    // Leaving the branch question counts as success: the copy is complete, and HEAD and the
    // working files stay as they are.
    if (!chosen || branch.isEmpty())
        return true;

    const char* const statusArgs[] = {"Corvane", "--git-dir", localPath.c_str()};
    brantel::explorer::runStatusCommand(3, statusArgs, true);
    // The walk belongs to the new clone, not to whatever the explorer has open.
    brantel::hosting::revWalk(clone.get(), localPath, branch.toStdString(), std::string(), [](int percent) {
        std::printf("Progress: %d%%\n", percent);
        Log::info(Str("Rewalk progress: ") + std::to_string(percent).c_str() + "%%");
    });
    // libgit2 wants the full reference name here, so a choice of "main" becomes "refs/heads/main".
    // HEAD has to move first, because the checkout below takes its tree from HEAD.
    const QByteArray head = (QStringLiteral("refs/heads/") + branch).toUtf8();
    if (git_repository_set_head(clone.get(), head.constData()) != 0) {
        Log::error(Str("Error setting HEAD: ") + cloneErrorText());
        return false;
    }
    // The window deletes itself when closed, so it can stay open after this function returns.
    auto* window = new brantel::remote::CheckoutWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    brantel::remote::CheckoutProgressRecord record;
    record.window = window;
    index.reset();
    const int checkedOut = brantel::remote::checkout_head_with_progress(clone.get(), record);
    window->statusLabel->setText(QStringLiteral("Pre processing checkout..."));
    return checkedOut == 0;
}
