#pragma once

#include <QString>

#include <functional>

namespace brantel::hosting {

// The steps of a staged pull from a Skellan server. The transfer protocol arrives with the
// hosting subsystem; until then each step logs that it is not available and fails, so that a
// pull stops at its first step with its own failure texts.
class SkellanPullSession {
public:
    SkellanPullSession(QString localPath, QString apiAddress, QString repoPath, QString branch);
    // The pull's session id; empty on failure.
    QString initiate();

private:
    QString localPath, apiAddress, repoPath, branch;
};

class SkellanObjectPuller {
public:
    using Progress = std::function<void(int percent, qint64 bytesDone, qint64 bytesTotal, const QString& message)>;
    SkellanObjectPuller(QString localPath, QString apiAddress, QString repoPath, QString apiKey, QString branch,
                        QString sessionId);
    bool pullObjects(const Progress& progress);

private:
    QString localPath, apiAddress, repoPath, apiKey, branch, sessionId;
};

class SkellanPullFinish {
public:
    SkellanPullFinish(QString localPath, QString branch);
    // The server's head commit that the session's lock records; empty when unknown.
    QString remoteCommitId() const;
    // Writes remoteCommitId() into the local branch reference.
    bool updateRefs();
    // Removes the session's lock file; true when it was removed.
    bool release();

private:
    QString localPath, branch;
};

} // namespace brantel::hosting
