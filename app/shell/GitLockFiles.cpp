#include "GitLockFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <git2.h>

#include "Libgit2Support.h"
#include "ParallelStatus.h"
#include "Prompts.h"

namespace brantel {

namespace {

// The folders of a repository: its own git folder (index, HEAD) and the common one (refs,
// packed-refs), which differ for a linked work tree.
bool gitFolders(const QString& workTree, QString& gitDir, QString& commonDir)
{
    git::ensureLibgit2Initialized();
    git_repository* repository = nullptr;
    if (git_repository_open_ext(&repository, workTree.toUtf8().constData(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
        git_error_clear();
        return false;
    }
    gitDir = QDir::cleanPath(QString::fromUtf8(git_repository_path(repository)));
    commonDir = QDir::cleanPath(QString::fromUtf8(git_repository_commondir(repository)));
    git_repository_free(repository);
    return true;
}

// Every reference's lock under the folder, in name order: a killed update of any reference (the
// stash, a tag, a remote-tracking branch) leaves one there, and the next update of it stops.
QStringList referenceLocks(const QString& refsFolder)
{
    QStringList locks;
    QDirIterator it(refsFolder, {QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        locks << it.next();
    locks.sort();
    return locks;
}

bool isInside(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

bool isGitProgram(const QString& name)
{
    return name.startsWith(QLatin1String("git"));
}

} // namespace

// Each process this user may look into: one that holds a lock open (its /proc fd links), or a
// git program whose working folder or arguments lie in the repository (git -C, a fetch's
// upload-pack, a terminal's git in the work tree). One holding a lock is named first.
void findLockUser(GitLockCheck& check, const QStringList& folders)
{
    check.gitProcess = 0;
    check.processName.clear();
    check.holdsLock = false;
    QStringList locks;
    for (const QString& lock : check.locks) {
        const QString canonical = QFileInfo(lock).canonicalFilePath();
        locks << (canonical.isEmpty() ? QDir::cleanPath(lock) : canonical);
    }
    const QDir proc(QStringLiteral("/proc"));
    qint64 gitInRepository = 0;
    QString gitName;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        const QStringList openFiles = locks.isEmpty() ? QStringList() : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : openFiles) {
            if (locks.contains(QFileInfo(fds.filePath(fd)).symLinkTarget())) {
                check.gitProcess = pid;
                check.processName = name;
                check.holdsLock = true;
                return;
            }
        }
        if (gitInRepository || !isGitProgram(name))
            continue;
        QStringList places{QFileInfo(proc.filePath(entry + QStringLiteral("/cwd"))).canonicalFilePath()};
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (cmdline.open(QIODevice::ReadOnly))
            for (const QByteArray& argument : cmdline.readAll().split('\0'))
                if (argument.startsWith('/'))
                    places << QDir::cleanPath(QString::fromUtf8(argument));
        for (const QString& place : places)
            for (const QString& folder : folders)
                if (!gitInRepository && isInside(place, folder)) {
                    gitInRepository = pid;
                    gitName = name;
                }
    }
    check.gitProcess = gitInRepository;
    check.processName = gitName;
}

QString lockUserText(const GitLockCheck& check, const QString& operation)
{
    QString who;
    if (!check.holdsLock || isGitProgram(check.processName)) {
        who = QStringLiteral("a Git program (process %1) is working in this repository").arg(check.gitProcess);
    } else {
        QStringList names;
        for (const QString& lock : check.locks)
            names << QFileInfo(lock).fileName();
        who = QStringLiteral("a program (%1, process %2) holds %3 open")
                  .arg(check.processName)
                  .arg(check.gitProcess)
                  .arg(names.join(QStringLiteral(", ")));
    }
    if (!operation.isEmpty())
        return QStringLiteral("%1 cannot start while %2. Try again when it has finished.").arg(operation, who);
    return who.left(1).toUpper() + who.mid(1) + QLatin1Char('.');
}

QStringList gitLockFilesIn(const QString& gitDir, const QString& commonDir)
{
    QStringList locks;
    QStringList folders{QDir::cleanPath(gitDir)};
    if (QDir::cleanPath(commonDir) != folders.first())
        folders << QDir::cleanPath(commonDir);
    for (const QString& folder : folders) {
        // git locks any file it replaces there as "<name>.lock" (a rebase's stop writes
        // REBASE_HEAD so): whatever the name, the next git that writes it stops. The copies of the
        // index that a refresh rewrites ("index.refresh-<pid>-<n>.lock") are the program's own:
        // they are not git's to stop at, and go when their process is gone.
        const QDir top(folder);
        for (const QString& name : top.entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden | QDir::System))
            if (!name.startsWith(QLatin1String("index.refresh-")))
                locks << top.filePath(name);
        // A linked work tree keeps its own references (bisect, worktree refs) beside the shared
        // ones. A reference's reflog is locked beside it (logs/refs/stash.lock stops every stash
        // drop).
        locks << referenceLocks(folder + QStringLiteral("/refs"));
        locks << referenceLocks(folder + QStringLiteral("/logs"));
    }
    for (QString& lock : locks)
        lock = QDir::cleanPath(lock);
    locks.sort();
    return locks;
}

GitLockCheck checkGitLocks(const QString& workTree)
{
    GitLockCheck check;
    QString gitDir, commonDir;
    if (workTree.isEmpty() || !gitFolders(workTree, gitDir, commonDir))
        return check;
    check.locks = gitLockFilesIn(gitDir, commonDir);
    if (!check.locks.isEmpty())
        findLockUser(check, {QFileInfo(workTree).canonicalFilePath(), QFileInfo(gitDir).canonicalFilePath(),
                             QFileInfo(commonDir).canonicalFilePath()});
    return check;
}

qint64 gitProcessWorkingIn(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return 0;
    GitLockCheck check;
    findLockUser(check, {canonical});
    return check.gitProcess;
}

namespace {

// The program's own index write-back holds index.lock for two renames: its turn ends before the
// locks are looked at, and none starts while they are.
GitLockCheck checkGitLocksAfterOwnWrites(const QString& workTree)
{
    const git::IndexWriteTurn turn;
    return checkGitLocks(workTree);
}

} // namespace

bool settleGitLocks(QWidget* parent, const QString& workTree, const QString& operation)
{
    const GitLockCheck check = checkGitLocksAfterOwnWrites(workTree);
    if (check.locks.isEmpty())
        return true;
    const QString title = QStringLiteral("Git lock files left behind");
    auto atWork = [&](const GitLockCheck& found) {
        prompts().information(parent, QStringLiteral("Git is working in this repository"), lockUserText(found, operation));
        return false;
    };
    if (check.gitProcess)
        return atWork(check);
    QStringList shown;
    for (const QString& lock : check.locks)
        shown << QDir::toNativeSeparators(lock);
    const QString lead = operation.isEmpty()
                             ? QStringLiteral("A stopped Git program left these lock files in this repository:")
                             : QStringLiteral("%1 cannot start: a stopped Git program left these lock files:").arg(operation);
    const QString text =
        lead + QLatin1Char('\n') + shown.join(QLatin1Char('\n')) +
        QStringLiteral("\n\nCommit, stash, pull and push stop at them, and no Git program is working in this repository "
                       "now. Remove them only when no other Git program (a terminal, an editor, another client) works "
                       "in it; or remove them yourself:\n  rm %1\n\nRemove them now?")
            .arg(shown.join(QLatin1Char(' ')));
    if (prompts().question(parent, title, text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) !=
        QMessageBox::Yes)
        return false;
    // A program may have started on them while the question was open.
    const GitLockCheck again = checkGitLocksAfterOwnWrites(workTree);
    if (again.gitProcess)
        return atWork(again);
    for (const QString& lock : check.locks) {
        QFile file(lock);
        if (file.exists() && !file.remove()) {
            prompts().critical(parent, title,
                               QStringLiteral("Could not remove %1: %2").arg(QDir::toNativeSeparators(lock), file.errorString()));
            return false;
        }
    }
    return true;
}

} // namespace brantel
