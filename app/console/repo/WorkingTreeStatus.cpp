#include "WorkingTreeStatus.h"

#include "ConsoleRepoSupport.h"
#include "GitProcessRunner.h"

namespace brantel::console {

namespace {

// The reason of a failed run: git's "fatal:" lines (its verdict), else everything it said.
QString failureReason(const QStringList& messages, const QString& runError) {
    QStringList fatal;
    for (const QString& line : messages)
        if (line.startsWith(QLatin1String("fatal:")))
            fatal.append(line);
    const QString reason = (fatal.isEmpty() ? messages : fatal).join(QLatin1Char(' '));
    if (!reason.isEmpty())
        return reason;
    return runError.trimmed().isEmpty() ? QStringLiteral("git status failed") : runError.trimmed();
}

void countChange(char staged, char worktree, WorkingTreeStatus& status) {
    ++status.tracked;
    if (staged == 'A')
        ++status.added;
    else if (staged == 'R')
        ++status.renamed;
    else if (staged == 'M')
        ++status.stagedModified;
    else if (staged == 'D')
        ++status.stagedDeleted;
    if (worktree == 'M')
        ++status.modified;
    else if (worktree == 'D')
        ++status.deleted;
    if (staged == 'T' || worktree == 'T')
        ++status.typeChanged;
}

} // namespace

void parsePorcelainV2Status(const QByteArray& output, WorkingTreeStatus& status) {
    status.read = true;
    const QList<QByteArray> records = output.split('\0');
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray& record = records.at(i);
        if (record.size() < 2 || record.at(1) != ' ')
            continue;
        switch (record.at(0)) {
        case '?':
            ++status.untracked;
            break;
        case '1':
        case '2':
            if (record.size() >= 4)
                countChange(record.at(2), record.at(3), status);
            // A rename's original path is the next record.
            if (record.at(0) == '2')
                ++i;
            break;
        case 'u':
            ++status.tracked;
            status.conflicted = true;
            break;
        default: // '#' headers and '!' ignored files
            break;
        }
    }
}

namespace {

WorkingTreeStatus readWorkingTreeStatus(const GitProcessLaunch& launch, const QString& repoPath, int timeoutSec) {
    WorkingTreeStatus status;
    // --no-optional-locks: reading the status must not rewrite the index of the repository.
    // Renames are detected as the repository's status.renames and diff.renames say (git's
    // default: on), so that the counts are those `git status` shows there.
    const GitProcessResult run = runGitProcess(
        launch, repoPath,
        {QStringLiteral("--no-optional-locks"), QStringLiteral("status"), QStringLiteral("--porcelain=v2"),
         QStringLiteral("-z"), QStringLiteral("--untracked-files=all")},
        timeoutSec, {}, GitRunKind::Reads);
    const QStringList messages = gitMessageLines(run.stderrText);
    if (!run.ok) {
        status.error = failureReason(messages, run.error);
        return status;
    }
    status.notes = messages;
    parsePorcelainV2Status(run.stdoutText.toUtf8(), status);
    return status;
}

} // namespace

WorkingTreeStatus readWorkingTreeStatus(const QString& repoPath, int timeoutSec) {
    return readWorkingTreeStatus(gitProcessLaunch(repoPath, QString()), repoPath, timeoutSec);
}

std::future<WorkingTreeStatus> startWorkingTreeStatusRead(const QString& repoPath, int timeoutSec) {
    return std::async(std::launch::async, [launch = gitProcessLaunch(repoPath, QString()), repoPath, timeoutSec] {
        return readWorkingTreeStatus(launch, repoPath, timeoutSec);
    });
}

QString gitRefusalReason(const QString& repoPath, int timeoutSec) {
    // One reference read: git refuses every command where its configuration, its object folder
    // or its packed-refs cannot be read, and a reference listing reads all three.
    const GitProcessResult run = runGitProcess(
        repoPath, {QStringLiteral("for-each-ref"), QStringLiteral("--count=1"), QStringLiteral("--format=%(refname)")},
        timeoutSec, QString(), {}, GitRunKind::Reads);
    return run.ok ? QString() : failureReason(gitMessageLines(run.stderrText), run.error);
}

} // namespace brantel::console
