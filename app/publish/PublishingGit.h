#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace brantel::publish {

// The outcome of one git run of the review.
struct PublishingGitResult {
    bool ok = false;       // started, finished in time, exited normally with code 0
    bool timedOut = false; // killed at the time-out
    int exitCode = -1;     // -1 when git was not run or did not start
    QString standardOutput;
    QByteArray standardOutputBytes; // the same, as git wrote it (a file's exact bytes)
    QString standardError;
    QString errorText; // the runner's own description of a failure; empty when ok
};

// Runs git with "-C repositoryPath" (when it is not blank) and the arguments, blocking the
// calling thread for at most timeoutSeconds (at least one second). The write channel is always
// closed after the input, so a git that waits for input sees its end at once. An empty
// environment means the program's own; either way the variables that would point git at another
// repository (GIT_DIR, GIT_WORK_TREE, GIT_INDEX_FILE, GIT_OBJECT_DIRECTORY) are dropped.
PublishingGitResult runPublishingGit(const QString& gitExecutable, const QString& repositoryPath,
                                     const QStringList& arguments, int timeoutSeconds,
                                     const QByteArray& standardInput = QByteArray(),
                                     const QProcessEnvironment& environment = QProcessEnvironment());

// The program's environment for git, less the variables above.
QProcessEnvironment publishingGitEnvironment();

// What the review reports for a failed run: standard error trimmed, else the runner's text.
QString gitRunFailureText(const PublishingGitResult& result);
// What the rewrite reports: standard error trimmed, else standard output trimmed, else the
// runner's text.
QString gitFailureText(const PublishingGitResult& result);

} // namespace brantel::publish
