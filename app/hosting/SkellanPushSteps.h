#pragma once

#include <QString>

#include <functional>

namespace brantel::hosting {

// Splits "brantel://host:port/part/part" into the server's API address
// ("https://host:port") and the repository path on the server ("/part/part"). A URL with four
// '/'-separated parts or fewer is logged ("Invalid URL format") and changes neither.
void parseSkellanUrl(const QString& url, QString& apiAddress, QString& repoPath);

// True when the "skellan" group of "integrations.json" holds an api_key; otherwise warns the
// user ("Configuration Error") and returns false.
bool hasSkellanApiKey();

// Logs that a step of the Skellan transfer protocol is not available yet.
void logTransferStepNotAvailable(const char* step);

// The four steps of a staged push to a Skellan server. The transfer protocol arrives with the
// hosting subsystem; until then each step logs that it is not available and fails, so that the
// push stops at its first step with its own failure texts.
class SkellanPushSession {
public:
    SkellanPushSession(QString localPath, QString apiAddress, QString repoPath, QString branch);
    // The push's session id; empty on failure.
    QString initiate();

private:
    QString localPath, apiAddress, repoPath, branch;
};

class SkellanObjectPusher {
public:
    using Progress = std::function<void(int percent, qint64 bytesDone, qint64 bytesTotal, const QString& message)>;
    SkellanObjectPusher(QString localPath, QString apiAddress, QString repoPath, QString sessionId, QString apiKey);
    bool pushObjects(const Progress& progress);

private:
    QString localPath, apiAddress, repoPath, sessionId, apiKey;
};

class SkellanRefPusher {
public:
    SkellanRefPusher(QString localPath, QString apiAddress, QString repoPath, QString branch, QString sessionId,
                     QString apiKey);
    bool pushRefs();

private:
    QString localPath, apiAddress, repoPath, branch, sessionId, apiKey;
};

class SkellanPushRelease {
public:
    SkellanPushRelease(QString localPath, QString apiAddress, QString repoPath, QString branch, QString apiKey);
    bool release();

private:
    QString localPath, apiAddress, repoPath, branch, apiKey;
};

} // namespace brantel::hosting
