#pragma once

#include <QByteArray>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>

#include "HttpFake.h"

namespace brantel::test {

// A Skellan server on loopback over TLS, backed by a bare repository: "/api/refs" lists its
// branches, "/api/objects" its object files, "/api/pull/object" answers ranges of them (206 with
// Content-Range), "/api/push/object" writes chunks at their relative path ("full" and "start"
// from byte 0, "append" at the end), and "/api/push/ref" moves a branch only to a commit whose
// objects it holds. Every request must carry the key. Faults can be scripted.
class SkellanFake {
public:
    SkellanFake(const QSslConfiguration& tls, QString bareRepository, QByteArray apiKey);

    bool listen();
    // "brantel://127.0.0.1:<port>" + repoPath.
    QString remoteUrl(const QString& repoPath = QStringLiteral("/team/project")) const;
    HttpFake& http() { return server; }
    const QString& bare() const { return bareRepo; }

    struct Faults {
        // The next download of a file whose path starts with cutDownloadPrefix sends this many
        // body bytes of its range and drops the line.
        qint64 cutDownloadAfter = -1;
        QByteArray cutDownloadPrefix;
        // The next object download (or upload chunk) is never answered.
        bool stallDownload = false;
        bool stallUpload = false;
        // Object downloads answer 200 with the whole file, ignoring Range.
        bool ignoreRange = false;
        // This object file is served with one byte changed.
        QString corruptObject;
        // "/api/objects" answers 500.
        bool objectsFail = false;
        // The upload chunk of this number (counted from 1 over the fake's life) answers {"error"}.
        int errorOnChunk = 0;
        // "/api/push/start" answers without "session_id".
        bool noSessionId = false;
        // The next request to this path (any of them) is never answered.
        QByteArray stallPath;
        // Runs before each request is answered, with its path.
        std::function<void(const QByteArray& path)> beforeAnswer;
    } faults;

    // What went on.
    int uploadChunks = 0;
    QStringList startedSessions;
    QStringList endedSessions;
    QList<QByteArray> ranges; // the Range header of each object download, in order

    // The commit of a branch in the bare repository, "" when it has none.
    QString branchCommit(const QString& branch) const;

private:
    HttpResponse refs(const HttpRequest& request) const;
    HttpResponse objects() const;
    HttpResponse download(const HttpRequest& request);
    HttpResponse upload(const HttpRequest& request);
    HttpResponse setRef(const HttpRequest& request);
    bool authorised(const HttpRequest& request) const;
    // The object file a request names, or "" when the name leaves the objects folder.
    QString objectFile(const QByteArray& relativePath) const;

    HttpFake server;
    QString bareRepo;
    QByteArray key;
    QSet<QString> sessions;
};

} // namespace brantel::test
