#include "DiffWorkdir.h"

#include <git2.h>

#include <QStringList>

#include <cstdio>
#include <string>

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

// A path as git's patch headers write it: as it is, or in double quotes with C escapes (octal
// bytes among them) when it holds bytes outside printable ASCII, a quote or a backslash.
QByteArray unquotedPath(QByteArrayView text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return text.toByteArray();
    QByteArray path;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 2 >= text.size()) {
            path += c;
            continue;
        }
        c = text[++i];
        if (c >= '0' && c <= '7' && i + 2 < text.size() - 1) {
            path += char(((c - '0') << 6) | ((text[i + 1] - '0') << 3) | (text[i + 2] - '0'));
            i += 2;
            continue;
        }
        switch (c) {
        case 'a': path += '\a'; break;
        case 'b': path += '\b'; break;
        case 'f': path += '\f'; break;
        case 'n': path += '\n'; break;
        case 'r': path += '\r'; break;
        case 't': path += '\t'; break;
        case 'v': path += '\v'; break;
        default: path += c; break;
        }
    }
    return path;
}

// The path of a "diff --git a/P b/P" header line (no renames or copies: both sides name P, both
// quoted or neither).
QByteArray headerPath(QByteArrayView sides)
{
    const bool quoted = sides.startsWith('"');
    const qsizetype framing = quoted ? 9 : 5; // "a/" and " b/", each side in quotes when quoted
    const qsizetype length = (sides.size() - framing) / 2;
    if (length <= 0)
        return QByteArray();
    return quoted ? unquotedPath(QByteArray("\"") + sides.sliced(3, length).toByteArray() + '"')
                  : sides.sliced(2, length).toByteArray();
}

// The hunk header's line count of one side ("-12,3" or "+4"; 1 when the count is left out).
int hunkSideLines(QByteArrayView side)
{
    const qsizetype comma = side.indexOf(',');
    return comma < 0 ? 1 : side.sliced(comma + 1).toInt();
}

// Each file's added and removed lines, as `git diff --numstat` counts them, from the patch of
// the same diff: its lines within each hunk ('\' marks a missing line end and is no line). A
// file without hunks (binary, a change of mode only) has none. Counting the patch spares a
// second diff of the whole working folder.
std::map<QByteArray, std::pair<int, int>> countPatchLines(const QByteArray& patch)
{
    std::map<QByteArray, std::pair<int, int>> counts;
    std::pair<int, int>* file = nullptr;
    int oldLeft = 0, newLeft = 0;
    for (qsizetype start = 0; start < patch.size();) {
        qsizetype end = patch.indexOf('\n', start);
        if (end < 0)
            end = patch.size();
        const QByteArrayView line(patch.constData() + start, end - start);
        start = end + 1;
        if (oldLeft > 0 || newLeft > 0) {
            const char kind = line.isEmpty() ? ' ' : line.front();
            if (kind == '+') {
                ++file->first;
                --newLeft;
            } else if (kind == '-') {
                ++file->second;
                --oldLeft;
            } else if (kind != '\\') {
                --oldLeft;
                --newLeft;
            }
            continue;
        }
        if (line.startsWith("diff --git ")) {
            file = &counts[headerPath(line.sliced(11))];
        } else if (file && line.startsWith("@@ -")) {
            const qsizetype plus = line.indexOf(" +");
            const qsizetype close = plus < 0 ? -1 : line.indexOf(" @@", plus);
            if (close < 0)
                continue;
            oldLeft = hunkSideLines(line.sliced(4, plus - 4));
            newLeft = hunkSideLines(line.sliced(plus + 2, close - plus - 2));
        }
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
    // for each file's attributes with a path resolution of its own). One run gives the text, and
    // the counts come from it.
    const ChildProcessOutcome patch = runDiff(
        workdir, {QStringLiteral("--patch"), QStringLiteral("--unified=3"), QStringLiteral("--inter-hunk-context=0")},
        cancel);
    if (progress)
        progress->store(succeeded(patch) ? 100.0f : 0.0f);
    if (!succeeded(patch)) {
        reportCreateFailure(failureText(patch, cancel));
        return {};
    }
    DiffWorkdirResult result;
    result.lineCounts = countPatchLines(patch.standardOutput);
    for (const auto& [path, counts] : result.lineCounts)
        Log::infof("File: %s + %d - %d", path.constData(), counts.first, counts.second);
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
