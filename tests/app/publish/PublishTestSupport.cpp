/*
 * Sets up isolated repositories for the publishing tests, builds rewrite jobs and plans for them,
 * reads back their git state, and stops git at chosen moments. The stopping works through a shell
 * wrapper called git and a marker file "blocked" in the wrapper's folder. A snippet touches the
 * marker and sleeps, waitForBlocked polls for it, and killDriverWhenBlocked then kills the driver
 * together with its children. The wrapper must therefore be written before the driver starts, and
 * its snippets, the wait and the kill must be given the same folder.
 */
#include "PublishTestSupport.h"

#include "AppTestSupport.h"
#include "HistoryLog.h"
#include "HistoryPublishingReviewDialog.h"
#include "RewriteReadinessCheck.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <csignal>

#include <unistd.h>

namespace brantel::test {

PublishFixture::PublishFixture(const QString& tmpName) {
    tmp = dir.filePath(tmpName);
    QDir().mkpath(tmp);
    hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    // qgetenv gives an empty array for an unset variable as well as for an empty one, so hadTmp is
    // kept beside the value.
    previousTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
}

// TMPDIR is put back in the body, before the members are destroyed and dir removes the folder it
// named.
PublishFixture::~PublishFixture() {
    if (hadTmp)
        qputenv("TMPDIR", previousTmp);
    else
        qunsetenv("TMPDIR");
}

std::unique_ptr<RepoBuilder> PublishFixture::repository(const QString& name) const {
    auto repo = std::make_unique<RepoBuilder>(dir.filePath(name));
    repo->git({QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Test Author")});
    repo->git({QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("author@example.com")});
    return repo;
}

QStringList PublishFixture::leftoverTemporaryEntries() const {
    return QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Readiness and history are read with the plain git, so a wrapper passed as gitExecutable logs and
// blocks nothing until the job runs. A repository that is not ready fails the test but still
// yields a job.
publish::RewriteJob reviewJob(const RepoBuilder& repo, const publish::RewritePlan& plan, const QString& gitExecutable) {
    const publish::RewriteReadiness readiness = publish::checkRewriteReadiness(QStringLiteral("git"), repo.path());
    EXPECT_TRUE(readiness.ready) << readiness.blockers.join(QLatin1Char('\n')).toStdString();
    const publish::HistoryLoad history = publish::loadReviewedHistory(QStringLiteral("git"), repo.path(), 1000);
    EXPECT_TRUE(history.ok) << history.error.toStdString();
    publish::RewriteJob job;
    job.repositoryPath = repo.path();
    job.gitExecutable = gitExecutable;
    job.branch = readiness.branch;
    job.originalHead = readiness.head;
    job.gitDir = readiness.gitDir;
    job.commits = history.commits;
    job.plan = plan;
    job.sequenceEditor = rebaseTodoHelper();
    return job;
}

publish::CommitPlanEntry dropEntry() {
    publish::CommitPlanEntry entry;
    entry.drop = true;
    return entry;
}

publish::CommitPlanEntry messageEntry(const QString& message) {
    publish::CommitPlanEntry entry;
    entry.message = message;
    return entry;
}

publish::CommitPlanEntry fileEntry(const QString& path, const QString& content, const QString& message) {
    publish::CommitPlanEntry entry;
    entry.message = message;
    publish::SecurityFileEdit edit;
    edit.path = path;
    edit.content = content;
    edit.originalSha256 = QByteArray(32, '\x11');
    entry.fileEdits.insert(path, edit);
    return entry;
}

// A line is a 40-character id, a space and the subject, so the subject starts at index 41. No
// match records a test failure and returns an empty string.
QString commitWithSubject(const RepoBuilder& repo, const QString& subject, const QString& range) {
    const QStringList lines = repo.git({QStringLiteral("log"), QStringLiteral("--format=%H %s"), range}).split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.mid(41) == subject)
            return line.left(40);
    ADD_FAILURE() << "no commit with subject " << subject.toStdString();
    return QString();
}

QByteArray gitBytes(const QString& folder, const QStringList& arguments) {
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), arguments);
    git.closeWriteChannel();
    EXPECT_TRUE(git.waitForFinished(120000));
    EXPECT_EQ(git.exitCode(), 0) << arguments.join(' ').toStdString() << ": " << git.readAllStandardError().toStdString();
    return git.readAllStandardOutput();
}

QMap<QString, QString> refs(const RepoBuilder& repo) {
    QMap<QString, QString> map;
    const QString out = repo.git({QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname) %(objectname)")});
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        map.insert(line.section(QLatin1Char(' '), 0, -2), line.section(QLatin1Char(' '), -1));
    return map;
}

QStringList reflog(const RepoBuilder& repo, const QString& ref) {
    return repo.git({QStringLiteral("reflog"), QStringLiteral("show"), QStringLiteral("--format=%H %gs"), ref})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool fsckClean(const RepoBuilder& repo, QString* report) {
    const GitOutput fsck = runGit(repo.path(), {QStringLiteral("fsck"), QStringLiteral("--full")});
    if (report)
        *report = fsck.out + fsck.err;
    return fsck.exitCode == 0;
}

// The real git's path is fixed when the script is written, so the wrapper, itself called git, does
// not find itself through PATH. The call is logged before the case runs, so a call that a snippet
// stops is logged too. The first matching rule wins; with no rules the wrapper just logs and
// delegates.
QString writeGitWrapper(const QString& folder, const QList<GitWrapperRule>& rules) {
    QDir().mkpath(folder);
    const QString real = QStandardPaths::findExecutable(QStringLiteral("git"));
    EXPECT_FALSE(real.isEmpty());
    QByteArray script = "real='" + QFile::encodeName(real) + "'\nctl='" + QFile::encodeName(folder) + "'\n";
    script += "printf '%s\\n' \"$*\" >> \"$ctl/calls.log\"\n";
    script += "case \"$*\" in\n";
    for (const GitWrapperRule& rule : rules)
        script += "  " + rule.pattern.toUtf8() + ")\n    " + rule.snippet.toUtf8() + "\n    ;;\n";
    script += "esac\nexec \"$real\" \"$@\"\n";
    return writeExecutable(QDir(folder).filePath(QStringLiteral("git")), script);
}

QString failSnippet(int exitCode, const QString& error) {
    return QStringLiteral("echo '%1' >&2; exit %2").arg(error).arg(exitCode);
}

QString blockBeforeSnippet() {
    return QStringLiteral("touch \"$ctl/blocked\"; exec sleep 600");
}

// The real git runs without exec because the shell must go on afterwards. Once the marker exists,
// git has ended and its changes are in the repository.
QString blockAfterSnippet() {
    return QStringLiteral("\"$real\" \"$@\"; touch \"$ctl/blocked\"; exec sleep 600");
}

// The attributes file and the filter script are written right here, before the snippet is used.
// $ctl is the folder of the wrapper that runs the snippet, so wrapperFolder must be that folder.
// The path is read as a gitattributes pattern.
QString stopWhileWritingSnippet(const QString& wrapperFolder, const QString& path) {
    QDir().mkpath(wrapperFolder);
    QFile attributes(QDir(wrapperFolder).filePath("attributes"));
    EXPECT_TRUE(attributes.open(QIODevice::WriteOnly));
    attributes.write(path.toUtf8() + " filter=stop\n");
    attributes.close();
    writeExecutable(QDir(wrapperFolder).filePath("smudge"), "touch \"$(dirname \"$0\")/blocked\"\nexec sleep 600\n");
    return "exec \"$real\" -c core.attributesFile=\"$ctl/attributes\" -c filter.stop.smudge=\"$ctl/smudge\" \"$@\"";
}

bool waitForBlocked(const QString& folder, int deadlineMs) {
    const QDeadlineTimer deadline(deadlineMs);
    while (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("blocked")))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool killDriverWhenBlocked(const RepoBuilder& repo, const QString& wrapperFolder, const QString& planFile, QString* failure) {
    QProcess driver;
    driver.setProgram(programDir() + QStringLiteral("/brantel_rewrite_driver"));
    driver.setArguments({repo.path(), QDir(wrapperFolder).filePath(QStringLiteral("git")), rebaseTodoHelper(), kTestBackup, planFile});
    // setsid makes the driver the leader of a new process group whose id is its pid, so the
    // negative pid below reaches git and the sleeping snippet too.
    driver.setChildProcessModifier([] { ::setsid(); });
    driver.start();
    const bool blocked = driver.waitForStarted(10000) && waitForBlocked(wrapperFolder);
    // The kill also follows a time-out, so a driver that did not block is not left running.
    // Without a process the pid is 0, and kill would then signal the test's own group.
    if (driver.state() != QProcess::NotRunning)
        ::kill(-static_cast<pid_t>(driver.processId()), SIGKILL);
    driver.waitForFinished(10000);
    if (!blocked && failure)
        *failure = QString::fromUtf8(driver.readAllStandardError());
    return blocked;
}

publish::HistoryPublishingReviewDialog* openReadyReview(const QString& repository) {
    auto* dialog = new publish::HistoryPublishingReviewDialog(repository);
    dialog->show();
    bool ready = QTest::qWaitFor([&] { return !dialog->reviewedCommits().isEmpty(); }, 60000);
    // Lets the load that follows the history start; polled before that, isPreflightRunning could
    // be false because nothing had begun.
    QCoreApplication::processEvents();
    ready = ready && QTest::qWaitFor([&] { return !dialog->isPreflightRunning(); }, 60000);
    if (!ready)
        delete dialog;
    return ready ? dialog : nullptr;
}

} // namespace brantel::test
