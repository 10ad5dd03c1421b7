#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <memory>

#include "SkellanPushSteps.h"

class QNetworkAccessManager;

namespace brantel::hosting {

// The three steps of a staged pull from a Skellan server, run in this order by SkellanTransfer.
// They share the branch's lock file: the session start writes it, the others read it.
class SkellanPullSession : public SkellanStep {
public:
    SkellanPullSession(QString localPath, QString apiAddress, QString repoPath, QString branch);
    // The pull's session id; empty when the pull does not go ahead.
    QString initiate();

    const QString& localFolder() const { return localPath; }
    const QString& branchName() const { return branch; }
    const QString& clientId() const { return clientIdText; }
    const QString& sessionId() const { return sessionIdText; }

private:
    QString localPath, repoPath, apiAddress, branch, clientIdText, sessionIdText;
};

// Writes the session's lock ("kind" "pull") and returns its path; empty when it cannot be
// created (git holds the branch, or the folder cannot be written).
QString writeSkellanPullLock(const SkellanPullSession& session, const QString& head, const QString& remote);

class SkellanObjectPuller : public SkellanStep {
public:
    SkellanObjectPuller(QString localPath, QString apiAddress, QString repoPath, QString apiKey, QString branch,
                        QString sessionId);
    ~SkellanObjectPuller();
    bool pullObjects(const SkellanProgressCallback& progress);
    // Downloads one object file into the staging folder, range by range from what is staged
    // already, verifies it and moves it into the objects folder.
    bool downloadObject(const QString& objectsFolder, const QString& relativePath, qint64 expectedSize);
    // Appends the bytes first..last of the server's file to target; true when the server sent
    // exactly them (206 with that Content-Range).
    bool downloadObjectChunk(const QString& target, const QString& relativePath, qint64 first, qint64 last);

private:
    bool install(const QString& objectsFolder, const QString& staged, const QString& relativePath);

    QString apiAddress, repoPath, apiKey, branch, sessionId, localPath;
    int percent = 0;
    qint64 expectedTotal = -1; // the size of the object being downloaded
    SkellanProgressCallback progress;
    std::unique_ptr<QNetworkAccessManager> network;
    // Verified packs waiting in the staging folder for their index.
    QSet<QString> stagedPacks;
};

class SkellanPullFinish : public SkellanStep {
public:
    SkellanPullFinish(QString localPath, QString branch);
    // The server's commit that the pull's lock or record holds; empty when unknown.
    QString remoteCommitId() const;
    // Fast-forwards the local branch to that commit once it is complete locally (see
    // fastForwardBranch); frees git's lock on the way.
    bool updateRefs();
    // Forgets the pull's lock and record; true when there was one.
    bool release();

private:
    QString localPath, branch;
};

} // namespace brantel::hosting
