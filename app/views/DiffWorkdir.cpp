#include "DiffWorkdir.h"

#include <git2.h>

#include <QStringList>

#include <cstdio>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "GitExecutable.h"
#include "Log.h"

using Vantorel::Log;

namespace brantel::views {

namespace {

// The diff of the index against the working tree as libgit2's default options print it: git's
// own configuration may not change its form (prefixes, algorithm, external drivers, text
// conversion, colour, submodules), nor where its paths are quoted. (A context option implies the
// patch: only the patch's run gives one.)
QStringList diffArguments(const QString& workdir, const QStringList& format)
{
    QStringList arguments{QStringLiteral("-C"), workdir, QStringLiteral("-c"),
                          QStringLiteral("core.quotePath=true"), QStringLiteral("-c"),
                          QStringLiteral("diff.submodule=short"), QStringLiteral("diff"), QStringLiteral("--no-color"),
                          QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"), QStringLiteral("--no-renames"),
                          QStringLiteral("--no-relative"), QStringLiteral("--src-prefix=a/"),
                          QStringLiteral("--dst-prefix=b/"), QStringLiteral("--diff-algorithm=myers"),
                          QStringLiteral("--no-indent-heuristic")};
    arguments << format;
    return arguments;
}

ChildProcessOutcome runDiff(const QString& workdir, const QStringList& format,
                            const std::atomic<bool>* cancel)
{
    ChildProcessRequest request;
    request.program = resolveGitExecutable();
    request.arguments = diffArguments(workdir, format);
    // A diff that refreshed the index would take index.lock beside the program's own writes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    request.environment = environment;
    request.finishTimeoutMs = 10 * 60 * 1000;
    request.ownSession = true;
    request.endsWithCaller = true;
    if (cancel)
        request.stopRequested = [cancel] { return cancel->load(std::memory_order_relaxed); };
    return runChildProcess(request);
}

bool succeeded(const ChildProcessOutcome& outcome)
{
    return outcome.started && outcome.normalExit && outcome.exitCode == 0;
}

std::string failureText(const ChildProcessOutcome& outcome, const std::atomic<bool>* cancel)
{
    if (outcome.stopped || (cancel && cancel->load()))
        return "the diff was cancelled";
    if (!outcome.started)
        return outcome.errorString.toStdString();
    const QByteArray firstLine = outcome.standardError.trimmed().split('\n').value(0);
    if (!firstLine.isEmpty())
        return firstLine.toStdString();
    return outcome.timedOut ? "git diff did not end in time" : "git diff failed";
}

void reportCreateFailure(const std::string& message)
{
    std::fprintf(stderr, "Error creating diff: %s\n", message.c_str());
    Log::infof("Error creating diff: %s\n", message.c_str());
    Log::errorf("Error creating diff: %s\n", message.c_str());
}

// `git diff --numstat -z`: "added TAB removed TAB path NUL" a file, "-" for both counts of a
// binary file, which has no lines.
std::map<QByteArray, std::pair<int, int>> parseNumstat(const QByteArray& output)
{
    std::map<QByteArray, std::pair<int, int>> counts;
    for (const QByteArray& record : output.split('\0')) {
        const qsizetype firstTab = record.indexOf('\t');
        const qsizetype secondTab = firstTab < 0 ? -1 : record.indexOf('\t', firstTab + 1);
        if (secondTab < 0)
            continue;
        std::pair<int, int>& entry = counts[record.mid(secondTab + 1)];
        entry.first += record.left(firstTab).toInt();
        entry.second += record.mid(firstTab + 1, secondTab - firstTab - 1).toInt();
    }
    return counts;
}

} // namespace

DiffWorkdirResult diffWorkdirToText(const QString& workdir, std::atomic<float>* progress,
                                    const std::atomic<bool>* cancel) {
    if (workdir.isEmpty()) {
        reportCreateFailure("the repository has no working folder");
        return {};
    }
    if (cancel && cancel->load()) {
        reportCreateFailure("the diff was cancelled");
        return {};
    }
    // git diffs tens of thousands of files in the time libgit2 takes for a few thousand (it asks
    // for each file's attributes with a path resolution of its own). The counts and the text
    // are two runs side by side.
    ChildProcessOutcome patch;
    std::thread patchRun([&] {
        patch = runDiff(workdir,
                        {QStringLiteral("--patch"), QStringLiteral("--unified=3"), QStringLiteral("--inter-hunk-context=0")},
                        cancel);
    });
    const ChildProcessOutcome numstat = runDiff(workdir, {QStringLiteral("--numstat"), QStringLiteral("-z")}, cancel);
    if (progress)
        progress->store(succeeded(numstat) ? 100.0f : 0.0f);
    patchRun.join();
    if (!succeeded(numstat)) {
        reportCreateFailure(failureText(numstat, cancel));
        return {};
    }
    DiffWorkdirResult result;
    result.lineCounts = parseNumstat(numstat.standardOutput);
    for (const auto& [path, counts] : result.lineCounts)
        Log::infof("File: %s + %d - %d", path.constData(), counts.first, counts.second);
    if (!succeeded(patch)) {
        std::fprintf(stderr, "Error generating diff buffer: %s\n", failureText(patch, cancel).c_str());
        return result;
    }
    result.diffText = patch.standardOutput.isNull() ? QByteArray("", 0) : patch.standardOutput;
    return result;
}

DiffWorkdirResult diffWorkdirToText(git_repository* repository, git_index* index,
                                    std::atomic<float>* progress, const std::atomic<bool>* cancel) {
    const char* workdir = repository ? git_repository_workdir(repository) : nullptr;
    if (index)
        git_index_free(index);
    if (!repository) {
        reportCreateFailure("no repository");
        return {};
    }
    return diffWorkdirToText(QString::fromUtf8(workdir ? workdir : ""), progress, cancel);
}

} // namespace brantel::views
