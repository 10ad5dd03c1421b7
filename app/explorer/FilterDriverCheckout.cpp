#include "FilterDriverCheckout.h"

#include <QStringList>

#include <filesystem>
#include <system_error>

#include <git2.h>

#include "ChildProcess.h"
#include "GitExecutable.h"
#include "ParallelStatus.h"
#include "SafetySnapshot.h"

namespace brantel::explorer {

QString writeWithFilterDrivers(git_repository* repo, const std::vector<std::string>& written) {
    const char* workdir = repo ? git_repository_workdir(repo) : nullptr;
    if (!workdir)
        return QString();
    const std::vector<std::string> filtered = brantel::git::pathsWithFilterDriver(repo, written);
    if (filtered.empty())
        return QString();
    // git writes no file whose stat matches its index entry, which libgit2 has just stamped from
    // the cleaned bytes it wrote: those bytes are the blob's, so the files go first.
    std::error_code ignored;
    for (const std::string& path : filtered)
        std::filesystem::remove(std::filesystem::path(workdir) / path, ignored);
    // The names go NUL-separated on standard input: checkout-index takes them as they stand, no
    // pathspec magic, and no argument list limits how many there are. A removed path is not in
    // the index, which -q passes over. -u stamps the index with the written files: git takes an
    // entry whose size differs from its file's for a changed one without reading the file.
    ChildProcessRequest request;
    request.program = brantel::resolveGitExecutable();
    request.arguments = QStringList{QStringLiteral("-C"), QString::fromUtf8(workdir)} +
                        QStringLiteral("checkout-index -u -f -q -z --stdin").split(QLatin1Char(' '));
    QStringList names;
    for (const std::string& path : filtered) {
        request.standardInput.append(path.data(), qsizetype(path.size()));
        request.standardInput.append('\0');
        names << QString::fromStdString(path);
    }
    request.finishTimeoutMs = 300000;
    request.mayAskForLogin = false;
    ChildProcessOutcome outcome;
    {
        const brantel::git::IndexWriteTurn turn;
        outcome = runChildProcess(request);
    }
    if (outcome.normalExit && outcome.exitCode == 0)
        return QString();
    QString reason = QString::fromUtf8(outcome.standardError).trimmed();
    if (reason.isEmpty())
        reason = outcome.errorString.isEmpty() ? QStringLiteral("git checkout-index did not finish")
                                               : outcome.errorString;
    return QStringLiteral(
               "The filter drivers of these files did not run, so they hold their bytes as stored in the "
               "repository (%1):\n\n    %2")
        .arg(reason, names.join(QStringLiteral("\n    ")));
}

} // namespace brantel::explorer
