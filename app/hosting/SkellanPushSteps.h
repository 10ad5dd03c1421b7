#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

#include "SkellanHttp.h"

class QNetworkAccessManager;

namespace brantel::hosting {

// Splits "brantel://host:port/part/part" into the server's API address ("https://host:port")
// and the repository path on the server ("/part/part"); further parts are ignored, and so is a
// user and password before the host (never part of the address, never logged). A URL of four
// '/'-separated parts or fewer, or one whose host part names no port, is logged ("Invalid URL
// format"), changes neither output and gives false.
bool parseSkellanUrl(const QString& url, QString& apiAddress, QString& repoPath);

// True when the "skellan" group of "integrations.json" holds an api_key; otherwise warns the
// user ("Configuration Error") and returns false.
bool hasSkellanApiKey();
// The api_key of the "skellan" group of "integrations.json" (the pull's downloads).
QString skellanIntegrationKey();

// The largest piece of an object file one request moves: 268435456 bytes. Tests may set a
// smaller one (0 restores it).
qint64 skellanChunkSize();
void setSkellanChunkSizeForTests(qint64 bytes);

// Progress of a transfer: (percent, bytes done, bytes total, message).
using SkellanProgressCallback = std::function<void(int percent, qint64 bytesDone, qint64 bytesTotal,
                                                   const QString& message)>;

// What every step of a transfer shares: the Cancel flag it polls while it waits, and how it
// failed. A refused step met a state no resume mends (the transfer's record goes); any other
// failure is resumable.
class SkellanStep {
public:
    void setCancel(SkellanCancel flag) { cancel = std::move(flag); }
    bool refused() const { return refusal; }
    // Why the step failed, for the progress window; empty when it did not or said so itself.
    const QString& failure() const { return why; }

protected:
    bool fail(const QString& text);
    bool refuse(const QString& text);
    bool canceled() const { return cancel && cancel(); }

    SkellanCancel cancel;
    bool refusal = false;
    QString why;
};

// The four steps of a staged push to a Skellan server, run in this order by SkellanTransfer.
// They share the branch's lock file: the session start writes it, the others read it.
class SkellanPushSession : public SkellanStep {
public:
    SkellanPushSession(QString localPath, QString apiAddress, QString repoPath, QString branch);
    // The push's session id; empty when the push does not go ahead (up to date included).
    QString initiate();
    const QString& clientId() const { return clientIdText; }

private:
    QString localPath, apiAddress, repoPath, branch, clientIdText, lockPath;
};

// {"repo_path", "client_id", "branch", "head_commit", "remote_commit"} of "/api/push/start".
QJsonObject buildPushStartBody(const QString& repoPath, const QString& clientId, const QString& branch,
                               const QString& headCommit, const QString& remoteCommit);

class SkellanObjectPusher : public SkellanStep {
public:
    SkellanObjectPusher(QString localPath, QString apiAddress, QString repoPath, QString sessionId, QString apiKey);
    ~SkellanObjectPusher();
    bool pushObjects(const SkellanProgressCallback& progress);
    bool uploadObjectFile(const QString& objectsFolder, const QString& relativePath, qint64 chunkSize);
    // The reply's object; one holding "error" on failure (the network's text included).
    QJsonObject uploadChunk(const QString& apiAddress, const QString& repoPath, const QString& sessionId,
                            const QString& relativePath, const QByteArray& chunk, const QString& mode);

private:
    QString apiKey, localPath, apiAddress, repoPath, sessionId;
    int percent = 0;
    SkellanProgressCallback progress;
    std::unique_ptr<QNetworkAccessManager> network;
};

class SkellanRefPusher : public SkellanStep {
public:
    SkellanRefPusher(QString localPath, QString apiAddress, QString repoPath, QString branch, QString sessionId,
                     QString apiKey);
    bool pushRefs();

private:
    QString apiKey, localPath, apiAddress, repoPath, sessionId, branch;
};

class SkellanPushRelease : public SkellanStep {
public:
    SkellanPushRelease(QString localPath, QString apiAddress, QString repoPath, QString branch, QString apiKey);
    // Ends the server's session ("/api/push/end") and then forgets the lock and the record.
    bool release();

private:
    QString apiKey, localPath, apiAddress, repoPath, branch;
};

} // namespace brantel::hosting
