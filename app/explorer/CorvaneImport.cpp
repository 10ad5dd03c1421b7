// Importing a folder of an SFTP account into a new local repository.
#include "Corvane.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <git2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CorvaneForm.h"
#include "DetachedSshWorker.h"
#include "Libgit2Support.h"
#include "LocalFolderClaim.h"
#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"
#include "SftpImport.h"
#include "UnfinishedWrites.h"

using Vantorel::Log;
using Vantorel::Str;

namespace {

// The import's starting values live in "settings.json" under "sftp_import"; the password is
// never stored.
QString importSetting(const char* key)
{
    const Str value = brantel::settingsDocument.getVar("sftp_import")->get(key)->getValue();
    return QString::fromUtf8(value.c_str() ? value.c_str() : "");
}

QString withoutOneTrailingSeparator(QString text)
{
    if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    return text;
}

QString lastComponent(const QString& text)
{
    return text.mid(qMax(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\'))) + 1);
}

} // namespace

void Corvane::addFromFTP()
{
    QString project;
    if (openRepo()) {
        project = QString::fromUtf8(git_repository_path(repository));
        project.replace(QLatin1String("/.git/"), QString());
        project.replace(QLatin1String("\\.git\\"), QString());
        std::printf("Project path %s\n", project.toUtf8().constData());
        closeRepo();
    }

    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("sftpImportDialog"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const struct {
        const char* label;
        const char* name;
        const char* setting;
    } rows[] = {{"Host", "lineEditHost", "host"},
                {"User", "lineEditUser", "user"},
                {"Pasowrd", "lineEditPassword", nullptr},
                {"Remote Path", "lineEditRemotePath", "remote_path"},
                {"Local Path", "lineEditLocalPath", "local_path"}};
    QList<QLineEdit*> fields;
    for (const auto& row : rows) {
        auto* field = new QLineEdit(&dialog);
        field->setObjectName(QString::fromLatin1(row.name));
        if (row.setting)
            field->setText(importSetting(row.setting));
        form->addRow(QString::fromLatin1(row.label), field);
        fields << field;
    }
    fields[2]->setEchoMode(QLineEdit::Password);
    if (!project.isEmpty())
        fields[4]->setText(lastComponent(withoutOneTrailingSeparator(project)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (brantel::prompts().exec(&dialog) != QDialog::Accepted)
        return;

    QStringList values;
    for (int i = 0; i < fields.size(); ++i) {
        values << fields[i]->text();
        if (i != 2)
            std::printf("result (%d) '%s'\n", i, values.last().toLatin1().constData());
    }
    startSftpImport(values[0], values[1], values[2], values[3], values[4]);
}

void Corvane::startSftpImport(const QString& host, const QString& user, const QString& password,
                              const QString& remotePath, const QString& localPath)
{
    QString local = localPath;
    if (local.isEmpty()) {
        local = brantel::prompts().existingFolder(nullptr, QStringLiteral("Open Destination Directory"), QString());
        if (local.isEmpty())
            return;
    }
    const QString folderName = lastComponent(withoutOneTrailingSeparator(remotePath));
    // The remote folder's name becomes a local folder: it may not climb out of local.
    if (folderName.isEmpty() || folderName == QLatin1String(".") || folderName == QLatin1String("..")) {
        Log::errorf("Refused remote folder name for the SFTP import\n");
        Log::errorf("FTP error occured for remote host %s\n", host.toUtf8().constData());
        return;
    }
    const QString destination = local + QLatin1Char('/') + folderName;
    // A cancelled import's worker may still write into the folder until it has ended.
    auto claim = std::make_shared<brantel::hosting::LocalFolderClaim>(destination);
    if (!claim->held()) {
        brantel::prompts().critical(
            this, QStringLiteral("SFTP Import"),
            QStringLiteral("The earlier import into \"%1\" has not stopped yet. Try again once it has ended.")
                .arg(destination));
        return;
    }
    const bool made = QDir().mkdir(destination);
    if (!made && !QDir(destination).exists())
        Log::errorf("Unable to create folder %s\n", destination.toUtf8().constData());
    const std::vector<std::string> arguments{"sftp",
                                             host.toStdString(),
                                             user.toStdString(),
                                             password.toStdString(),
                                             remotePath.toStdString(),
                                             destination.toStdString()};
    bool portGiven = false;
    const int setPort = importSetting("port").toInt(&portGiven);
    const int port = portGiven && setPort > 0 ? setPort : 22;

    // The connect, login and copy run on a worker; the window shows that it runs, and its Cancel
    // returns at once: the worker ends on its own (at once while it waits for the connection,
    // between two blocks of a file, else at the stall limit).
    auto* progress = new QDialog(this);
    progress->setObjectName(QStringLiteral("sftpImportProgress"));
    progress->setWindowTitle(QStringLiteral("SFTP Import"));
    auto* layout = new QVBoxLayout(progress);
    layout->addWidget(new QLabel(QStringLiteral("Importing %1 from %2 into %3 ...").arg(remotePath, host, destination),
                                 progress));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, progress);
    layout->addWidget(buttons);
    // cancel ends the worker's waits (the user's Cancel, Quit's stop); cancelled says that the
    // user gave the import up, so that even a copy that was whole by then goes.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto stop = [progress, cancel, cancelled] {
        cancelled->store(true);
        cancel->store(true);
        progress->hide();
        progress->deleteLater();
    };
    connect(buttons, &QDialogButtonBox::rejected, progress, stop);
    connect(progress, &QDialog::rejected, progress, stop);
    auto result = std::make_shared<std::atomic<int>>(-1);
    QThread* worker = QThread::create([arguments, port, cancel, result] {
        result->store(brantel::hosting::importRepositoryOverSftp(int(arguments.size()), arguments, port, cancel.get()));
    });
    const QPointer<Corvane> self(this);
    const QPointer<QDialog> shown(progress);
    // Quit stops the import and waits for it; past the wait a half-copied folder goes. A copy
    // that was whole when the worker ended stays, whenever Quit came.
    const brantel::git::UnfinishedWrites::Id write = brantel::git::UnfinishedWrites::begin(
        {"SFTP import", [cancel] { cancel->store(true); },
         [cancel, cancelled, result, made, destination](brantel::git::UnfinishedWrites::Deadline) {
             const bool whole = result->load() == 0 && !cancelled->load();
             cancel->store(true);
             if (made && !whole)
                 QDir(destination).removeRecursively();
         }});
    if (!write) {
        // The program is ending: nothing is copied.
        progress->deleteLater();
        delete worker;
        if (made)
            QDir(destination).removeRecursively();
        return;
    }
    brantel::hosting::startDetachedSshWorker(
        worker, [cancel] { cancel->store(true); },
        [self, shown, cancel, cancelled, result, claim, made, destination, host, write]() mutable {
            brantel::git::UnfinishedWrites::end(write);
            if (shown)
                shown->deleteLater();
            const bool imported = result->load() == 0 && !cancelled->load();
            // A refused login, an unreadable folder or a cancel leaves no empty repository behind.
            if (!imported && made)
                QDir(destination).removeRecursively();
            claim.reset();
            if (!imported) {
                if (!cancel->load())
                    Log::errorf("FTP error occured for remote host %s\n", host.toUtf8().constData());
                return;
            }
            if (self)
                self->finishSftpImport(destination);
        });
    progress->show();
}

void Corvane::finishSftpImport(const QString& destination)
{
    setLocalPath(Str(destination.toUtf8().constData()));
    ui->lineEditUrl->clear();
    for (QLineEdit* field : lineEditUrls)
        if (field)
            field->clear();
    brantel::git::ensureLibgit2Initialized();
    git_repository* created = nullptr;
    const int result = git_repository_init(&created, destination.toUtf8().constData(), 0);
    if (result != 0)
        Log::errorf("Error creating new repository : %d/%d: %s\n", result, brantel::git::lastGitErrorClass(),
                    brantel::git::lastGitErrorMessage());
    if (created)
        git_repository_free(created);
    update();
}
