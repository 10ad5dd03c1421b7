// Adding files: the add command with its worker and progress window, staging by path and by
// folder, the new-file dialog's receiver and the creation of a new repository.
#include "Corvane.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QLineEdit>
#include <QThread>

#include <git2.h>

#include <cstdio>
#include <memory>

#include "AddFiles.h"
#include "CorvaneForm.h"
#include "Folder.h"
#include "GameScript.h"
#include "GitAddProgressDialog.h"
#include "GitAddWorker.h"
#include "GitCommands.h"
#include "GuiEvents.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "FileTreeCommands.h"
#include "Prompts.h"
#include "QuickEditWidget.h"
#include "TimeUnit.h"
#include "StrText.h"
#include "ParallelStatus.h"

using brantel::toQString;
using brantel::toStr;

using brantel::explorer::GitAddProgressDialog;
using brantel::explorer::GitAddWorker;
using Vantorel::Log;
using Vantorel::Str;

namespace {

// The last component of a listed file's path.
QString fileNameOf(const Str& path) {
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text: "src/lib/a.c"
    // becomes "a.c", while "a.c" stays "a.c". A path that ends in a slash gives an empty name.
    const QString text = toQString(path);
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

// Writes the index after path was added to it; a failed write (index.lock held by another
// git) means the file is not staged.
bool writeIndex(git_index* index, const Str& path) {
    // git_index_add_bypath changes only the index in memory; the entry reaches the repository's
    // index file through this write, so both overloads of addFile report success only after it.
    if (brantel::git::writeIndexInTurn(index) == 0)
        return true;
    // c_str() is tested because passing a null pointer to %s is undefined behaviour.
    Log::errorf("Could not write repository index for '%s': %s", path.c_str() ? path.c_str() : "",
                brantel::git::lastGitErrorMessage());
    return false;
}

} // namespace

// Runs in three stages: collect untracked files as candidates, let the user mark them in a modal
// dialog, then add the marked ones. Remote mode sends them one by one on this thread; local mode
// hands them to a worker thread and stays here, pumping GUI events, until that thread has stopped.
void Corvane::add() {
    const QString pathText = ui->lineEditPath->text();
    const Str path = toStr(pathText);
    Vantorel::GameScript candidates;
    // Each candidate is a variable whose name is the file path and whose value is the choice. The
    // value starts empty, so a file counts as chosen only once its value is "ADD".
    auto addCandidate = [&candidates](const Str& name) {
        candidates.addVar(Vantorel::GameVar::TypeStr, name, Str(""), false);
    };
    if (isRemoteMode) {
        for (int i = 0; i < skellanUntrackedFiles.getCount(); ++i)
            addCandidate(skellanUntrackedFiles.get(i));
    } else {
        if (pathText.isEmpty()) {
            Log::warningf("Repository path is empty\n");
            return;
        }
        const Vantorel::List<Str> untracked = brantel::explorer::untrackedFileList(path);
        for (int i = 0; i < untracked.getCount(); ++i)
            if (!untracked.get(i).isEmpty())
                addCandidate(untracked.get(i));
    }

    if (candidates.getVarCount() == 0) {
        Log::infof("No untracked files found\n");
        brantel::prompts().message(this, QMessageBox::Information, QStringLiteral("No New Files"),
                                   QStringLiteral("No new files found to add."), QMessageBox::Ok);
        return;
    }

    {
        // The dialog gets a pointer to candidates, so the choices are read back from the same
        // object after it closes. The enclosing block destroys the dialog before the progress
        // window opens.
        brantel::views::AddFiles dialog(&candidates, this);
        if (brantel::prompts().exec(&dialog) != QDialog::Accepted)
            return;
    }
    // Counts all listed candidates, chosen or not, so the totals shown later refer to the whole
    // list.
    const int total = candidates.getVarCount();

    // Allocated with new because the window stays open after add() returns, so the user can read
    // the messages and close it.
    auto* window = new GitAddProgressDialog(targetBranch(), path, this, 0, total);
    window->show();
    window->setProgressValue(0);
    // Lets the window paint before the work below occupies this thread.
    brantel::processGuiEvents();

    if (isRemoteMode) {
        Log::infof("Remote add file(s) to repository");
        for (int i = 0; i < total; ++i) {
            Vantorel::GameVar* candidate = candidates.getVar(i);
            if (!(candidate->getValue() == "ADD"))
                continue;
            const QString file = toQString(candidate->getName());
            if (file.endsWith(QLatin1Char('/'))) {
                window->appendDetailMessage(QStringLiteral("Adding folder: %1").arg(file));
                continue;
            }
            window->appendDetailMessage(QStringLiteral("Adding file: %1").arg(file));
            QString message;
            // The percentage follows the position in the list, not the number of files sent: the
            // fourth of 8 entries (i = 3) gives 3 * 100 / 8 = 37. A failed file leaves the bar
            // where it was, but its message is still shown.
            if (add_file_remote(file, message))
                window->updateProgressSignal(file, i * 100 / total);
            window->appendDetailMessage(message);
        }
        window->setStatusMessage(
            QStringLiteral("Adding completed: %1/%2").arg(window->processedCount()).arg(total));
        // The loop cannot reach 100 by itself: with 8 entries the last one gives 7 * 100 / 8 = 87.
        window->setProgressValue(100);
        window->enableCloseButton();
        return;
    }

    // A window left with a running clock and a disabled Close would never end: every early stop
    // says why and lets the user close it.
    if (!openRepo()) {
        window->appendDetailMessage(QStringLiteral("Could not open repository"));
        window->setStatusMessage(QStringLiteral("Could not open repository"));
        window->enableCloseButton();
        return;
    }
    git_index* index = nullptr;
    if (git_repository_index(&index, repository) != 0 || !index) {
        Log::errorf("Could not open repository index");
        window->setStatusMessage(QStringLiteral("Could not open repository index"));
        window->enableCloseButton();
        // From here on openRepo() has succeeded, so every way out has to pair it with closeRepo().
        closeRepo();
        return;
    }

    // The worker borrows the index; this function keeps ownership and frees it at the end. The
    // worker is created without a parent because Qt refuses to move an object that has one to
    // another thread.
    auto* worker = new GitAddWorker(index, path, candidates);
    auto* thread = new QThread;
    // The default connection type is decided when the signal is emitted, so connecting before
    // moveToThread still queues the call to the window's thread. Widgets may be touched only from
    // there.
    connect(worker, &GitAddWorker::progressUpdated, window, &GitAddProgressDialog::updateProgressSignal);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &GitAddWorker::processFiles);
    connect(worker, &GitAddWorker::progressMessage, window, &GitAddProgressDialog::appendDetailMessage);
    // Queued from the same thread in emission order, so set before the completion step runs.
    auto writeFailed = std::make_shared<bool>(false);
    // The flag is shared between two lambdas that run after this statement, hence the shared_ptr
    // held by both. Giving window as context makes them run on the GUI thread, so the flag needs
    // no lock.
    connect(worker, &GitAddWorker::indexWriteFailed, window, [writeFailed](const QString& reason) {
        *writeFailed = true;
        const QByteArray text = reason.toUtf8();
        Log::errorf("Could not write repository index: %s\n", text.constData());
    });
    connect(worker, &GitAddWorker::finished, window, [window, thread, total, writeFailed](int) {
        if (*writeFailed)
            window->setStatusMessage(QStringLiteral("Adding failed: the index could not be written (%1/%2 staged)")
                                         .arg(window->processedCount())
                                         .arg(total));
        else
            window->setStatusMessage(
                QStringLiteral("Adding completed: %1/%2").arg(window->processedCount()).arg(total));
        window->setProgressValue(100);
        window->enableCloseButton();
        // processFiles returning does not end the thread, whose event loop keeps running until
        // quit(). The waiting loop below ends only after this, so the handler must be delivered
        // for add() to return.
        thread->quit();
        // The worker has returned from processFiles; only its event loop is left to end.
        thread->wait(QDeadlineTimer(30000));
    });
    thread->start(QThread::InheritPriority);
    // The worker alone uses the index until its thread has stopped; this only keeps the window
    // painting and delivers the worker's queued signals.
    while (!thread->isFinished()) {
        brantel::processGuiEvents();
        Vantorel::TimeUnit::sleep(50);
    }

    // The order matters: the index is freed only after the worker's thread has ended, and before
    // the repository it came from is closed.
    git_index_free(index);
    closeRepo();
    update();
    worker->deleteLater();
    thread->deleteLater();
}

// Stages one file on its own: opens the repository, adds, writes the index and closes again. The
// path must be relative to the root of the working tree, as git_index_add_bypath requires. True
// means the entry is staged and also written.
bool Corvane::addFile(Str path) {
    if (!openRepo())
        return false;
    git_index* index = nullptr;
    if (git_repository_index(&index, repository) != 0 || !index) {
        Log::errorf("Could not open repository index");
        closeRepo();
        return false;
    }
    bool added = git_index_add_bypath(index, path.c_str()) == 0;
    if (!added)
        Log::errorf("Could not add file index : '%s'", path.c_str() ? path.c_str() : "");
    else
        added = writeIndex(index, path);
    git_index_free(index);
    closeRepo();
    return added;
}

// Works on an index the caller owns and neither opens nor frees anything. The index is written
// after each file, so files staged earlier stay staged when a later one fails. The window may be
// null; the outcome is then only returned, with failures also logged.
bool Corvane::addFile(git_index* index, Str path, GitAddProgressDialog* window) {
    if (git_index_add_bypath(index, path.c_str()) != 0) {
        Log::errorf("Could not add file index : '%s'", path.c_str() ? path.c_str() : "");
        if (window)
            window->appendDetailMessage(
                QStringLiteral("Error: Could not add file index: %1").arg(toQString(path)));
        return false;
    }
    if (!writeIndex(index, path)) {
        if (window)
            window->appendDetailMessage(QStringLiteral("Error: Could not write the index for %1: %2")
                                            .arg(toQString(path), QString::fromUtf8(brantel::git::lastGitErrorMessage())));
        return false;
    }
    if (window)
        window->appendDetailMessage(QStringLiteral("Added file: %1").arg(toQString(path)));
    return true;
}

// Stages the files directly in folder, then calls itself for each subfolder, and returns the
// number staged over the whole subtree. A folder that cannot be read adds 0 and does not stop its
// siblings.
int Corvane::addFolder(git_index* index, Str root, Str folder, GitAddProgressDialog* window) {
    const QString folderText = toQString(folder);
    const QString full = toQString(root) + QLatin1Char('/') + folderText;
    Vantorel::Folder listing(toStr(full), Str("*"), true);
    if (!listing.scanEntries(false)) {
        const QByteArray fullBytes = full.toUtf8();
        Log::errorf("Unable to load folder %s for adding to repo\n", fullBytes.constData());
        if (window)
            window->appendDetailMessage(
                QStringLiteral("Error: Unable to load folder %1 for adding to repo").arg(full));
        return 0;
    }
    int count = 0;
    const Vantorel::List<Vantorel::File>& files = listing.getFiles();
    for (int i = 0; i < files.getCount(); ++i) {
        // Rebuilds the path relative to root, which staging needs: with root "/w/repo" and folder
        // "src", a listed "/w/repo/src/a.c" becomes "src/a.c". The named byte array keeps the text
        // alive for both uses of constData().
        const QByteArray file = (folderText + QLatin1Char('/') + fileNameOf(files.get(i).getPath())).toUtf8();
        std::printf("found new folder FILE '%s'\n", file.constData());
        if (addFile(index, Str(file.constData()), window))
            ++count;
    }
    // Logged before the recursion, so the number covers this folder's own files; each subfolder
    // logs its own.
    if (count > 0) {
        const QByteArray folderBytes = folderText.toUtf8();
        Log::infof("Added %d files for folder %s\n", count, folderBytes.constData());
    }
    const Vantorel::List<Vantorel::Folder>& folders = listing.getFolders();
    for (int i = 0; i < folders.getCount(); ++i) {
        const QByteArray sub =
            (folderText + QLatin1Char('/') + fileNameOf(folders.get(i).getPath())).toUtf8();
        std::printf("found new FOLDER '%s'\n", sub.constData());
        count += addFolder(index, root, Str(sub.constData()), window);
    }
    return count;
}

void Corvane::handleNewFile(const QString& fileName, bool enableTracking, bool openInQuickEdit) {
    qDebug() << "File Name:" << fileName;
    qDebug() << "Enable Tracking:" << enableTracking;
    qDebug() << "Open in Quick Edit:" << openInQuickEdit;
    // A name that leaves the repository ("../x", an absolute path, a linked folder) is refused.
    QString refusal;
    // An empty result means refusal, with the reason left in refusal. This has to come before the
    // open below, which would otherwise create the file outside the repository.
    if (brantel::explorer::repositoryRelativePath(ui->lineEditPath->text(), fileName, "create", refusal).isEmpty()) {
        qDebug() << refusal;
        brantel::prompts().warning(this, QStringLiteral("New File"), refusal);
        return;
    }
    const QString filePath = ui->lineEditPath->text() + QLatin1Char('/') + fileName;
    qDebug() << "filePath" << filePath;

    // Append never truncates: a file of that name keeps its content.
    QFile file(filePath);
    // Opening is what creates the file; nothing is written, so a new one is empty.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qDebug() << "Failed to open file for writing:" << file.errorString();
        return;
    }
    file.close();

    if (enableTracking) {
        // Takes the name relative to the repository, not filePath. If staging fails the file stays
        // on disk, but the function ends here and no editor opens.
        if (!addFile(toStr(fileName))) {
            qDebug() << "Failed to add file to repo:";
            return;
        }
        qDebug() << "Added file to repo:" << fileName;
        updateIndex();
    }
    if (openInQuickEdit) {
        auto* editor = new brantel::views::QuickEditWidget(nullptr);
        // The editor has no parent to delete it, so it frees itself when closed.
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editor->openFile(filePath);
        editor->show();
    }
}

QString Corvane::selectAdd() {
    std::printf("select path\n");
    const QString folder = brantel::prompts().existingFolder(this, tr("Open Directory"), QString());
    // A cancelled dialog returns an empty string, and the form is left as it was.
    if (folder.isEmpty())
        return folder;
    clear();
    ui->lineEditPath->setText(folder);
    for (QLineEdit* field : lineEditPaths)
        if (field)
            field->setText(folder);
    ui->lineEditUrl->clear();
    for (QLineEdit* field : lineEditUrls)
        if (field)
            field->clear();

    // libgit2 must be initialised before any other call to it, and this path does not go through
    // openRepo().
    brantel::git::ensureLibgit2Initialized();
    const QByteArray path = ui->lineEditPath->text().toUtf8();
    git_repository* created = nullptr;
    // The last argument 0 asks for a repository with a working tree rather than a bare one, so its
    // data goes into a .git folder inside the chosen one.
    const int result = git_repository_init(&created, path.constData(), 0);
    if (result != 0)
        Log::errorf("Error creating new repository : %d/%d: %s\n", result,
                    brantel::git::lastGitErrorClass(), brantel::git::lastGitErrorMessage());
    // The handle served only to create the repository, so it is released at once.
    if (created)
        git_repository_free(created);
    update();
    // The result tells which folder was chosen; a failed creation is only logged and returns the
    // same value.
    return folder;
}
