/*
 * Builds throwaway repositories by running the real git command line, one process per step. The
 * chained methods end in git(), which calls runGit in the builder's folder and turns a non-zero
 * exit into a test failure without stopping the chain. The dates of commits come from a counter
 * shared by the whole process, which the committing methods advance once git has run, so history
 * has a stable order. file() and remove() touch only the working tree; stage() has to follow
 * before a commit sees their changes.
 */
#include "RepoBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>

namespace brantel::test {
namespace {

// Shared by all builders in the process, so a commit's date, and with it its hash, depends on how
// many commits came before in the same run.
std::atomic<int> commitClock{0};

QProcessEnvironment gitEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Git's raw date form, seconds since the epoch and a zone: with the counter at 3 this is
    // "@1700000180 +0000".
    const QString when = QStringLiteral("@%1 +0000").arg(1700000000 + 60 * commitClock.load());
    env.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Test Author"));
    env.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("author@example.com"));
    env.insert(QStringLiteral("GIT_AUTHOR_DATE"), when);
    env.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Test Author"));
    env.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("author@example.com"));
    env.insert(QStringLiteral("GIT_COMMITTER_DATE"), when);
    env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("GIT_CONFIG_GLOBAL")))
        env.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    // A command that wants credentials fails at once instead of waiting at a terminal until the
    // timeout.
    env.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    // Without this every commit starts a "git maintenance run --auto" of its own, a third of the
    // processes a fixture spawns, and on a large fixture a gc in the background.
    env.insert(QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("1"));
    // Git reads the numbered pairs from 0 up to GIT_CONFIG_COUNT, so another setting here needs a
    // higher count too.
    env.insert(QStringLiteral("GIT_CONFIG_KEY_0"), QStringLiteral("maintenance.auto"));
    env.insert(QStringLiteral("GIT_CONFIG_VALUE_0"), QStringLiteral("false"));
    return env;
}

} // namespace

// Reports nothing to the test itself: exitCode stays -1 when git does not start, times out or
// crashes, and the caller decides what that means.
GitOutput runGit(const QString& folder, const QStringList& arguments) {
    QProcess git;
    git.setWorkingDirectory(folder);
    git.setProcessEnvironment(gitEnvironment());
    git.start(QStringLiteral("git"), arguments);
    GitOutput result;
    if (!git.waitForStarted(10000)) {
        result.err = QStringLiteral("git did not start");
        return result;
    }
    // Gives git end of file on its standard input, so a command that reads it cannot hang.
    git.closeWriteChannel();
    if (!git.waitForFinished(120000)) {
        git.kill();
        // Lets the killed process be reaped before the QProcess is destroyed.
        git.waitForFinished(5000);
        result.err = QStringLiteral("git timed out");
        return result;
    }
    result.exitCode = git.exitStatus() == QProcess::NormalExit ? git.exitCode() : -1;
    result.out = QString::fromUtf8(git.readAllStandardOutput());
    result.err = QString::fromUtf8(git.readAllStandardError());
    return result;
}

// The folder must exist before init, because runGit uses it as the working directory.
RepoBuilder::RepoBuilder(const QString& folder, bool bare) : root(folder) {
    QDir().mkpath(folder);
    QStringList init{QStringLiteral("-c"), QStringLiteral("init.defaultBranch=main"), QStringLiteral("init"),
                     QStringLiteral("-q")};
    if (bare)
        init << QStringLiteral("--bare");
    git(init);
}

RepoBuilder& RepoBuilder::file(const QString& relativePath, const QByteArray& content) {
    const QString full = root + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(full).absolutePath());
    const QByteArray name = QFile::encodeName(full);
    struct stat before {};
    // Taken before the write, to tell a rewrite from a new file; a new file needs no change of
    // time.
    const bool existed = ::stat(name.constData(), &before) == 0;
    {
        // The inner scope closes the file, so the second stat sees its final size and time.
        QFile out(full);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
            ADD_FAILURE() << "cannot write " << full.toStdString();
    }
    // Git trusts an index entry whose size and time match the file. A rewrite of the same size
    // within one tick of the file system's clock keeps the time, and once the index is written
    // again later (by libgit2 too) the old content looks current: move the time on a second.
    struct stat after {};
    // For example "a\n" rewritten as "b\n" within one tick: both are 2 bytes with equal times, so
    // the time moves on. The access time is passed back unchanged.
    if (existed && ::stat(name.constData(), &after) == 0 && after.st_size == before.st_size &&
        after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec) {
        timespec times[2] = {after.st_atim, after.st_mtim};
        times[1].tv_sec += 1;
        if (::utimensat(AT_FDCWD, name.constData(), times, 0) != 0)
            ADD_FAILURE() << "cannot set the time of " << full.toStdString();
    }
    return *this;
}

// Deletes from the working tree only; the index keeps the entry until stage() records the
// deletion.
RepoBuilder& RepoBuilder::remove(const QString& relativePath) {
    if (!QFile::remove(root + QLatin1Char('/') + relativePath))
        ADD_FAILURE() << "cannot remove " << relativePath.toStdString();
    return *this;
}

RepoBuilder& RepoBuilder::stage(const QStringList& paths) {
    git(QStringList{QStringLiteral("add")} + paths);
    return *this;
}

RepoBuilder& RepoBuilder::commit(const QString& message) {
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"), QStringLiteral("-m"),
         message});
    // Advanced after git has read the date, and also when the commit failed.
    ++commitClock;
    return *this;
}

RepoBuilder& RepoBuilder::commitAll(const QString& message) {
    return stage().commit(message);
}

// The message goes through a file because process arguments are QStrings, which cannot carry
// arbitrary bytes. The file lies in the git directory, outside the working tree, and is removed
// after the commit.
RepoBuilder& RepoBuilder::commitVerbatim(const QByteArray& message) {
    const QString file = git({QStringLiteral("rev-parse"), QStringLiteral("--absolute-git-dir")}) +
                         QStringLiteral("/brantel-test-message");
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(message) != message.size())
        ADD_FAILURE() << "cannot write " << file.toStdString();
    // Flushes the message before git opens the file.
    out.close();
    git({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
         QStringLiteral("--allow-empty-message"), QStringLiteral("--cleanup=verbatim"), QStringLiteral("-F"), file});
    QFile::remove(file);
    ++commitClock;
    return *this;
}

// --no-ff makes a merge commit even where a fast-forward would do. A conflict makes git exit
// non-zero and so fails the test.
RepoBuilder& RepoBuilder::merge(const QString& branch, const QString& message) {
    git({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"), QStringLiteral("-m"), message, branch});
    ++commitClock;
    return *this;
}

RepoBuilder& RepoBuilder::setExecutable(const QString& relativePath) {
    QFile file(root + QLatin1Char('/') + relativePath);
    if (!file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther))
        ADD_FAILURE() << "cannot make " << relativePath.toStdString() << " executable";
    return *this;
}

// Creates the branch at HEAD without switching to it; checkout() does that.
RepoBuilder& RepoBuilder::branch(const QString& name) {
    git({QStringLiteral("branch"), name});
    return *this;
}

RepoBuilder& RepoBuilder::checkout(const QString& name) {
    git({QStringLiteral("checkout"), QStringLiteral("-q"), name});
    return *this;
}

RepoBuilder& RepoBuilder::tag(const QString& name) {
    git({QStringLiteral("tag"), name});
    return *this;
}

RepoBuilder& RepoBuilder::remote(const QString& name, const QString& url) {
    git({QStringLiteral("remote"), QStringLiteral("add"), name, url});
    return *this;
}

// Returns whatever git printed even after a failure. Trimming drops the final newline, so a hash
// can be compared directly.
QString RepoBuilder::git(const QStringList& arguments) const {
    const GitOutput result = runGit(root, arguments);
    if (result.exitCode != 0)
        ADD_FAILURE() << "git " << arguments.join(QLatin1Char(' ')).toStdString() << " failed ("
                      << result.exitCode << "): " << result.err.toStdString();
    return result.out.trimmed();
}

} // namespace brantel::test
