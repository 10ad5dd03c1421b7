/*
 * Turns commits described in C++ into a real git repository on disk. The stream methods append
 * fast-import commands to one byte buffer; importHistory creates the repository, feeds that buffer
 * to git through a temporary file and checks out main. Order matters within a stream: a file
 * command belongs to the commit written before it, and a parent mark has to be defined before a
 * later commit names it.
 */
#include "StatsTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

namespace brantel::stats::test {

namespace {

// The byte count lets fast-import take the content as it is, newlines included: "x\n" is sent as
// "data 2", a line feed, those two bytes and one closing line feed.
QByteArray data(const QByteArray& bytes) {
    return "data " + QByteArray::number(bytes.size()) + "\n" + bytes + "\n";
}

bool runGitIn(const QString& folder, const QStringList& arguments, const QString& input, QString& error) {
    QProcess git;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // System and user configuration are shut out so that settings on the machine running the tests
    // cannot change the result.
    env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
    env.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    git.setProcessEnvironment(env);
    git.setWorkingDirectory(folder);
    if (!input.isEmpty())
        git.setStandardInputFile(input);
    git.start(QStringLiteral("git"), arguments);
    if (!git.waitForFinished(300000) || git.exitCode() != 0) {
        error = QString::fromUtf8(git.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

FastImportStream& FastImportStream::commit(const QByteArray& branch, int mark, const QByteArray& author,
                                           qint64 secondsAgo, int from, int merge) {
    return commitAt(branch, mark, author, QDateTime::currentSecsSinceEpoch() - secondsAgo, from, merge);
}

FastImportStream& FastImportStream::commitAt(const QByteArray& branch, int mark, const QByteArray& author,
                                             qint64 when, int from, int merge) {
    // The same identity and time serve author and committer, so both dates of a commit agree.
    const QByteArray ident = author + " <" + author.toLower().replace(' ', '.') + "@example.com> " +
                             QByteArray::number(when) + " +0000\n";
    stream += "commit refs/heads/" + branch + "\nmark :" + QByteArray::number(mark) + "\nauthor " + ident +
              "committer " + ident + data("commit " + QByteArray::number(mark));
    // Mark 0 stands for no parent, so marks start at 1 and a loop passing i - 1 makes its first
    // commit a root.
    if (from)
        stream += "from :" + QByteArray::number(from) + "\n";
    if (merge)
        stream += "merge :" + QByteArray::number(merge) + "\n";
    return *this;
}

FastImportStream& FastImportStream::file(const QByteArray& path, const QByteArray& content) {
    stream += "M 100644 inline " + path + "\n" + data(content);
    return *this;
}

FastImportStream& FastImportStream::remove(const QByteArray& path) {
    stream += "D " + path + "\n";
    return *this;
}

FastImportStream& FastImportStream::rename(const QByteArray& from, const QByteArray& to) {
    stream += "R " + from + " " + to + "\n";
    return *this;
}

bool importHistory(const QString& folder, const QByteArray& stream, QString& error) {
    QDir().mkpath(folder);
    if (!runGitIn(folder, {QStringLiteral("-c"), QStringLiteral("init.defaultBranch=main"), QStringLiteral("init"),
                           QStringLiteral("-q")},
                  QString(), error))
        return false;
    // With no commits there is no main to check out, so the repository stays as init left it.
    if (stream.isEmpty())
        return true;
    QTemporaryFile input;
    if (!input.open()) {
        error = QStringLiteral("no temporary file");
        return false;
    }
    input.write(stream);
    // Git opens the file by name in another process, so buffered bytes have to reach it first.
    input.flush();
    // fast-import writes objects and refs only; the checkout then fills the index and the working
    // tree.
    return runGitIn(folder, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, input.fileName(), error) &&
           runGitIn(folder, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f"),
                             QStringLiteral("main")},
                    QString(), error);
}

} // namespace brantel::stats::test
