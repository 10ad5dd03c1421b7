/*
 * Supplies what the repository commands share: branch and remote listings, their JSON forms, and
 * the display of a finished git run. Branches come from git processes, with a plainer listing as
 * the fallback, while remote URLs are read through libgit2 from the repository of an existing
 * snapshot. The functions keep no state between calls; problems go into the caller's warning and
 * error lists where a function takes them. The context's callbacks are tested before use, so the
 * same code runs without a window.
 */
#include "ConsoleRepoSupport.h"

#include <QJsonValue>

#include "ConsoleResult.h"
#include "GitCommands.h"

namespace brantel::console {

namespace {

// In seconds, for each git run. A listing that falls back makes two runs, so it may take about 20
// seconds.
const int branchListTimeoutSec = 10;

Vantorel::Str engineText(const QString& text) {
    return Vantorel::Str(text.toUtf8().constData());
}

} // namespace

// For example, "a", an empty line and "  b " give the two entries "a" and "b". Trimming also drops
// a carriage return at a line's end.
QStringList gitMessageLines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

void ConsoleRepositoryContext::refresh(const QString& repoPath) const {
    // Calling an empty std::function throws, so the test is what lets a headless run pass through
    // here.
    if (refreshRepositoryInPlace)
        refreshRepositoryInPlace(repoPath);
}

QString fleetRootPath(const ConsoleRepositoryContext& context) {
    // Both callbacks are tested: the root field may be read only while the tree exists, and the
    // reader itself may be unset.
    if (!context.hasTree() || !context.treeRootPath)
        return QString();
    return cleanConsolePath(context.treeRootPath());
}

QJsonObject gitProcessResultToJson(const GitProcessResult& result) {
    QJsonObject json;
    json.insert(QStringLiteral("ok"), result.ok);
    json.insert(QStringLiteral("timed_out"), result.timedOut);
    // Present only when true, unlike the other keys, so a reader of the JSON must take a missing
    // "stopped" as false.
    if (result.stopped)
        json.insert(QStringLiteral("stopped"), true);
    json.insert(QStringLiteral("exit_code"), result.exitCode);
    json.insert(QStringLiteral("duration_ms"), static_cast<qint64>(result.durationMs));
    json.insert(QStringLiteral("git_executable"), result.gitExecutable);
    json.insert(QStringLiteral("command_line"), gitCommandLineText(result.gitExecutable, result.arguments));
    json.insert(QStringLiteral("stdout"), result.stdoutText);
    json.insert(QStringLiteral("stderr"), result.stderrText);
    json.insert(QStringLiteral("error"), jsonStringOrNull(result.error));
    return json;
}

QString withGitOutputBlock(const QString& page, const GitProcessResult& result, bool verbose) {
    const QString out = result.stdoutText.trimmed();
    const QString err = result.stderrText.trimmed();
    if (!verbose && out.isEmpty() && err.isEmpty())
        return page;
    // Joining with line feeds turns each empty entry into a blank line: page "P" with output "x"
    // becomes "P", a blank line, "STDOUT:" and "x". If verbose is set but git printed nothing, the
    // page comes back unchanged.
    QStringList lines{page};
    if (!out.isEmpty())
        lines << QString() << QStringLiteral("STDOUT:") << out;
    if (!err.isEmpty())
        lines << QString() << QStringLiteral("STDERR:") << err;
    return lines.join(QLatin1Char('\n'));
}

QList<ConsoleBranchEntry> listBranchesWithGit(const QString& repoPath, const QString& currentBranch,
                                              QStringList& warnings, QStringList* errors) {
    QList<ConsoleBranchEntry> branches;
    // NUL between the fields and a line feed between the refs: git allows neither in a ref
    // name, so any branch name ("a|b") comes back whole. Only refs/heads: a detached HEAD or a
    // rebase is no branch.
    const GitProcessResult formatted =
        runGitProcess(repoPath,
                      {QStringLiteral("for-each-ref"),
                       QStringLiteral("--format=%(HEAD)%00%(refname)%00%(upstream:short)"),
                       QStringLiteral("refs/heads")},
                      branchListTimeoutSec, QString());
    const QString headsPrefix = QStringLiteral("refs/heads/");
    if (formatted.ok) {
        // A successful run can still print warnings, and these are passed on beside the branches.
        warnings.append(gitMessageLines(formatted.stderrText));
        const QStringList lines = formatted.stdoutText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            // A current branch "a|b" that follows origin/a splits into "*", "refs/heads/a|b" and
            // "origin/a". Without an upstream the third part is empty but still there, so the size
            // test below does not drop the branch.
            const QStringList parts = line.split(QChar(0));
            if (parts.size() < 3 || !parts.at(1).startsWith(headsPrefix))
                continue;
            ConsoleBranchEntry entry;
            entry.current = parts.at(0).trimmed() == QLatin1String("*");
            // The prefix is cut off here because git's own short form may grow: with a tag also
            // called main, the branch would come out as "heads/main".
            entry.name = parts.at(1).mid(headsPrefix.size());
            entry.upstream = parts.at(2).trimmed();
            if (!entry.name.isEmpty())
                branches.append(entry);
        }
        return branches;
    }

    warnings.append(
        QStringLiteral("Falling back to basic branch parsing because formatted branch output failed."));
    warnings.append(gitMessageLines(formatted.stderrText));
    // This output has no upstream column, so entries from the fallback carry no upstream.
    const GitProcessResult plain = runGitProcess(
        repoPath, {QStringLiteral("branch"), QStringLiteral("--list")}, branchListTimeoutSec, QString());
    if (!plain.ok) {
        // git's own reason: "No local branches" would read as an answer.
        QStringList reasons = gitMessageLines(plain.stderrText);
        // The reason is git's error output, else the runner's error, else a fixed sentence, so the
        // message never ends without one.
        if (reasons.isEmpty())
            reasons.append(plain.error.trimmed().isEmpty() ? QStringLiteral("git branch failed.") : plain.error.trimmed());
        (errors ? *errors : warnings).append(QStringLiteral("Could not list the branches: %1").arg(reasons.join(QLatin1Char(' '))));
        return branches;
    }
    warnings.append(gitMessageLines(plain.stderrText));
    const QStringList lines = plain.stdoutText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        ConsoleBranchEntry entry;
        const bool starred = line.startsWith(QLatin1Char('*'));
        // "* main" gives "main" and marks it as current; the indent of the other lines is trimmed
        // away.
        entry.name = (starred ? line.mid(1) : line).trimmed();
        // "(HEAD detached at ...)" and "(no branch, rebasing ...)" name no branch.
        if (entry.name.startsWith(QLatin1Char('(')))
            continue;
        // currentBranch is used only in this fallback; the formatted listing relies on git's own
        // mark.
        entry.current = starred || entry.name == currentBranch;
        if (!entry.name.isEmpty())
            branches.append(entry);
    }
    return branches;
}

QList<ConsoleRemoteEntry> collectRemoteEntries(const RepoStatusSnapshot& snapshot) {
    QList<ConsoleRemoteEntry> remotes;
    remotes.reserve(snapshot.remotes.size());
    // The repository around the path, as the snapshot found it: from a subfolder too.
    QStringList openErrors;
    // Opened once for all the remotes. If that fails, openErrors is dropped and the remotes are
    // still listed by name, without URLs.
    const git::RepositoryHandle repo = openConsoleRepository(snapshot.repo_path, openErrors);
    for (const QString& name : snapshot.remotes) {
        ConsoleRemoteEntry entry;
        entry.name = name;
        if (repo)
            entry.url = QString::fromUtf8(explorer::remoteUrlOf(repo.get(), engineText(name)).c_str()).trimmed();
        // With no remote name in the snapshot, no entry is marked as the default.
        entry.isDefault =
            !snapshot.remote_name.isEmpty() && snapshot.remote_name.compare(name, Qt::CaseInsensitive) == 0;
        remotes.append(entry);
    }
    return remotes;
}

QJsonArray branchesToJson(const QList<ConsoleBranchEntry>& branches) {
    QJsonArray array;
    for (const ConsoleBranchEntry& entry : branches) {
        QJsonObject json;
        json.insert(QStringLiteral("name"), entry.name);
        json.insert(QStringLiteral("current"), entry.current);
        json.insert(QStringLiteral("upstream"), jsonStringOrNull(entry.upstream.trimmed()));
        array.append(json);
    }
    return array;
}

QJsonArray remotesToJson(const QList<ConsoleRemoteEntry>& remotes) {
    QJsonArray array;
    for (const ConsoleRemoteEntry& entry : remotes) {
        QJsonObject json;
        json.insert(QStringLiteral("name"), entry.name);
        json.insert(QStringLiteral("url"), jsonStringOrNull(entry.url.trimmed()));
        json.insert(QStringLiteral("default"), entry.isDefault);
        array.append(json);
    }
    return array;
}

} // namespace brantel::console
