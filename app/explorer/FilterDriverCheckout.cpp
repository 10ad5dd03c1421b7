#include "FilterDriverCheckout.h"

#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include <git2.h>

#include "ChildProcess.h"
#include "GitExecutable.h"
#include "ParallelStatus.h"
#include "SafetySnapshot.h"

namespace brantel::explorer {

namespace {

using Nanoseconds = std::int64_t;

Nanoseconds modifiedAt(const std::string& path) {
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0)
        return 0;
    return Nanoseconds(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec;
}

Nanoseconds now() {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    return Nanoseconds(clock.tv_sec) * 1000000000 + clock.tv_nsec;
}

// git in workdir with the paths NUL-separated on standard input when given; empty when it ran
// and exited 0, else why not.
QString runGit(const char* workdir, const QString& arguments, const std::vector<std::string>& paths = {}) {
    ChildProcessRequest request;
    request.program = brantel::resolveGitExecutable();
    request.arguments =
        QStringList{QStringLiteral("-C"), QString::fromUtf8(workdir)} + arguments.split(QLatin1Char(' '));
    for (const std::string& path : paths) {
        request.standardInput.append(path.data(), qsizetype(path.size()));
        request.standardInput.append('\0');
    }
    request.finishTimeoutMs = 300000;
    request.mayAskForLogin = false;
    const ChildProcessOutcome outcome = runChildProcess(request);
    if (outcome.normalExit && outcome.exitCode == 0)
        return QString();
    QString reason = QString::fromUtf8(outcome.standardError).trimmed();
    if (reason.isEmpty())
        reason = outcome.errorString.isEmpty()
                     ? QStringLiteral("git %1 did not finish").arg(arguments.section(' ', 0, 0))
                     : outcome.errorString;
    return reason;
}

} // namespace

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
    QStringList names;
    for (const std::string& path : filtered)
        names << QString::fromStdString(path);
    const brantel::git::IndexWriteTurn turn;
    // The names go NUL-separated on standard input: checkout-index takes them as they stand, no
    // pathspec magic, and no argument list limits how many there are. A removed path is not in
    // the index, which -q passes over. -u stamps the index with the written files: git takes an
    // entry whose size differs from its file's for a changed one without reading the file.
    QString failure = runGit(workdir, QStringLiteral("checkout-index -u -f -q -z --stdin"), filtered);
    if (failure.isEmpty()) {
        // Files stamped in the index's own clock tick are racily clean: libgit2 compares them by
        // their bytes, which it cannot clean, so the window would list them as changed and its
        // next write of the index would mark them so. Once the clock has passed their stamps, git
        // writes the index again, newer than they are.
        Nanoseconds newest = 0;
        for (const std::string& path : filtered)
            newest = std::max(newest, modifiedAt(workdir + path));
        git_index* index = nullptr;
        const std::string indexPath = git_repository_index(&index, repo) == 0 && git_index_path(index)
                                          ? git_index_path(index)
                                          : std::string();
        git_index_free(index);
        if (!indexPath.empty() && newest >= modifiedAt(indexPath)) {
            // A file system's clock runs up to a tick behind the system's; a stamp ahead of the
            // clock (a skewed network share) is waited for two seconds at most.
            const Nanoseconds until = std::min(newest + 20000000, now() + 2000000000);
            if (const Nanoseconds wait = until - now(); wait > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            failure = runGit(workdir, QStringLiteral("update-index -q --refresh --force-write-index"));
        }
    }
    if (failure.isEmpty())
        return QString();
    return QStringLiteral(
               "The filter drivers of these files did not run, so they hold their bytes as stored in the "
               "repository (%1):\n\n    %2")
        .arg(failure, names.join(QStringLiteral("\n    ")));
}

} // namespace brantel::explorer
