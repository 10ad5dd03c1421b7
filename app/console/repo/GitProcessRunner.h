#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace brantel::console {

// Everything about one run of the external git program. A plain value.
struct GitProcessResult {
    bool ok = false;       // started, ended normally, exit code 0
    bool timedOut = false; // killed at its time limit
    bool stopped = false;  // killed because the caller's stop check asked for it
    int32_t exitCode = -1; // stays -1 when the process did not start or timed out
    int64_t durationMs = 0;
    QString gitExecutable;
    QStringList arguments; // the complete list handed to the program ("-C", repo first)
    QString repoPath;      // as the caller gave it; may be empty
    QString stdoutText;
    QString stderrText;
    QString error; // empty on success
};

// Upper bound of a run's time limit in seconds. Larger limits would overflow the millisecond
// wait (a negative wait never ends), so callers that take a limit from the user clamp to it.
inline constexpr int maxGitTimeoutSeconds = 24 * 60 * 60;

// Runs the resolved git program on repoPath ("-C" repoPath, unless empty) with the arguments,
// blocking the calling thread without processing events: up to 3 s for the start, the time
// limit (0 or below means 30 s; clamped to maxGitTimeoutSeconds) for the end, 1 s after a kill.
// The SSH key for the repository and remote goes into GIT_SSH_COMMAND; of the rest of the
// environment only the repository-locating variables Brantel inherited are dropped (GIT_DIR,
// GIT_INDEX_FILE, ...: the child-process core drops them for every child). No state between calls; it reads the process-wide credentials
// documents, which carry no lock (a missing member is added to them in memory), so run it on
// the thread that owns the settings, or keep them unchanged meanwhile.
// git runs in a process session of its own and writes to files, so that it finishes what it
// began when the program ends first (ChildProcessRequest::outlivesCaller); a read (Reads) has
// nothing to finish and ends with the program, through pipes, with neither a commit identity
// nor the login relay (ChildProcessRequest::readsOnly). With stopRequested, the check is
// asked about every 20 ms while it runs (it may serve events); true kills git and what it
// started.
enum class GitRunKind { Changes, Reads };
GitProcessResult runGitProcess(const QString& repoPath, const QStringList& arguments, int timeoutSec,
                               const QString& remoteName, const std::function<bool()>& stopRequested = {},
                               GitRunKind kind = GitRunKind::Changes);

// The git program and the environment runGitProcess starts for a repository and remote, read
// from the settings and the credentials documents: made on the thread that owns them, it lets
// the run itself go on any other while that thread goes on with them.
struct GitProcessLaunch {
    QString gitExecutable;
    QProcessEnvironment environment;
};
GitProcessLaunch gitProcessLaunch(const QString& repoPath, const QString& remoteName);

// runGitProcess with its program and environment resolved beforehand; reads no settings.
GitProcessResult runGitProcess(const GitProcessLaunch& launch, const QString& repoPath, const QStringList& arguments,
                               int timeoutSec, const std::function<bool()>& stopRequested = {},
                               GitRunKind kind = GitRunKind::Changes);

// Display form of a command line: program as is, each argument that contains a blank wrapped
// in double quotes, joined by single blanks. Not a shell text; nothing parses it back.
QString gitCommandLineText(const QString& program, const QStringList& arguments);

// The SSH private key for the repository and remote: the first "credentials_manager.json"
// "ssh_keys" entry whose "repo_path" and "remote" equal them byte for byte, else the default
// "credentials.json" "Credentials" "ssh_key". Trimmed; may be empty.
QString sshKeyForRepository(const QString& repoPath, const QString& remoteName);

// The system environment plus GIT_SSH_COMMAND when a key is chosen for the repository and
// remote. git hands that variable to a shell, so the key path is single-quoted; a key path
// holding control characters is refused (logged, variable not set).
QProcessEnvironment gitProcessEnvironment(const QString& repoPath, const QString& remoteName);

} // namespace brantel::console
