/*
 * Serves a bare repository over HTTP with the calls a client needs to fetch and push: listing
 * branches and object files, reading objects by range, and writing them within a session. Each
 * request passes a common wrapper that runs the test's hook, may stall and checks the key before
 * the handler runs. A push starts a session, uploads files in chunks, sets the branch and ends the
 * session; uploads and branch updates are refused without an open one. Object files are read and
 * written directly on disk, while refs and completeness checks go through git. The faults a test
 * sets are consulted along the way, and some of them clear themselves after one use.
 */
#include "SkellanFake.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

namespace brantel::test {

namespace {

struct GitRun {
    int exitCode = -1;
    QByteArray out;
};

// Runs git on the bare repository with the input as its standard input. A failed start or a
// timeout gives exit code -1 and no output, so callers must check the code where empty output
// would also be a valid result.
GitRun git(const QString& bare, const QStringList& arguments, const QByteArray& input = QByteArray())
{
    QProcess process;
    process.setProgram(QStringLiteral("git"));
    process.setArguments(QStringList{QStringLiteral("--git-dir"), bare} + arguments);
    process.start();
    process.write(input);
    // Commands that read a list from standard input, such as cat-file --batch-check, finish only
    // at end of file.
    process.closeWriteChannel();
    GitRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    return run;
}

HttpResponse json(int status, const QJsonObject& object)
{
    return HttpResponse(status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Errors have the form {"error": text}. Some handlers send the same form with status 200, so a
// client has to look at the body as well as the status.
HttpResponse error(int status, const QString& text)
{
    return json(status, QJsonObject{{QStringLiteral("error"), text}});
}

// A body that is not a JSON object gives an empty one; its fields then read as empty strings, and
// the session check turns the request down.
QJsonObject bodyOf(const HttpRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

SkellanFake::SkellanFake(const QSslConfiguration& tls, QString bareRepository, QByteArray apiKey)
    : server(tls, true), bareRepo(std::move(bareRepository)), key(std::move(apiKey))
{
    server.setKeepAlive(true);
    // The handler is captured by value because the returned function is called long after the
    // constructor has ended.
    const auto guarded = [this](std::function<HttpResponse(const HttpRequest&)> handler) {
        return [this, handler](const HttpRequest& request) {
            if (faults.beforeAnswer)
                faults.beforeAnswer(request.path);
            // Comes before the key check, so even a request with a wrong key can stall. The path
            // is cleared first, so a retry of the same request is answered.
            if (!faults.stallPath.isEmpty() && request.path == faults.stallPath) {
                faults.stallPath.clear();
                HttpResponse stalled;
                stalled.neverAnswer = true;
                return stalled;
            }
            // A refused request never reaches its handler, so it changes no session, counter or
            // file; only the hook has seen it.
            if (!authorised(request))
                return error(401, QStringLiteral("unauthorised"));
            return handler(request);
        };
    };
    server.route("POST", "/api/refs", guarded([this](const HttpRequest& request) { return refs(request); }));
    server.route("POST", "/api/objects", guarded([this](const HttpRequest&) { return objects(); }));
    server.route("GET", "/api/pull/object", guarded([this](const HttpRequest& request) { return download(request); }));
    server.route("POST", "/api/push/object", guarded([this](const HttpRequest& request) { return upload(request); }));
    server.route("POST", "/api/push/ref", guarded([this](const HttpRequest& request) { return setRef(request); }));
    server.route("POST", "/api/push/start", guarded([this](const HttpRequest& request) {
        const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Registered even when the reply below withholds the id: the session is then open here,
        // but the client cannot name it.
        sessions.insert(session);
        startedSessions << session;
        if (faults.noSessionId)
            return json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("started")}});
        Q_UNUSED(request);
        return json(200, QJsonObject{{QStringLiteral("session_id"), session}});
    }));
    server.route("POST", "/api/push/end", guarded([this](const HttpRequest& request) {
        const QString session = bodyOf(request).value(QStringLiteral("session_id")).toString();
        // remove() is false for an unknown id, so ending a session twice gives 404 the second time
        // and endedSessions lists it once.
        if (!sessions.remove(session))
            return error(404, QStringLiteral("no such session"));
        endedSessions << session;
        return json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ended")}});
    }));
}

bool SkellanFake::listen()
{
    return server.listen();
}

// The path is appended as it is, so it has to begin with a slash to be separate from the port.
QString SkellanFake::remoteUrl(const QString& repoPath) const
{
    return QStringLiteral("brantel://127.0.0.1:%1").arg(server.port()) + repoPath;
}

bool SkellanFake::authorised(const HttpRequest& request) const
{
    return request.headers.value("x-api-key") == key;
}

// Returns an empty string when the branch does not exist. The full "refs/heads/" prefix keeps a
// tag of the same name from matching.
QString SkellanFake::branchCommit(const QString& branch) const
{
    const GitRun run = git(bareRepo, {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("-q"),
                                      QStringLiteral("refs/heads/") + branch});
    return run.exitCode == 0 ? QString::fromLatin1(run.out.trimmed()) : QString();
}

// Maps a path sent by the client to a file below the objects folder; an empty result means the
// path is refused.
QString SkellanFake::objectFile(const QByteArray& relativePath) const
{
    const QString relative = QString::fromUtf8(relativePath);
    const QString objects = QDir(bareRepo + QStringLiteral("/objects")).absolutePath();
    // Resolves ".." before the comparison: "ab/../../config" becomes the repository's own config
    // file, which is outside objects and refused. The slash at the end of the prefix matters too,
    // as "../objects2/x" would otherwise pass.
    const QString file = QDir::cleanPath(objects + QLatin1Char('/') + relative);
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || !file.startsWith(objects + QLatin1Char('/')))
        return QString();
    return file;
}

HttpResponse SkellanFake::refs(const HttpRequest&) const
{
    const GitRun run = git(bareRepo, {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname) %(objectname)"),
                                      QStringLiteral("refs/heads")});
    QJsonArray local;
    for (const QByteArray& line : run.out.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // Output ends in a newline, so the split yields a last empty piece with one part, which is
        // skipped. Ref names cannot contain spaces, so a real line has exactly two.
        if (parts.size() == 2)
            local.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(parts[0])},
                                     {QStringLiteral("sha"), QString::fromLatin1(parts[1])}});
    }
    return json(200, QJsonObject{{QStringLiteral("local_refs"), local}, {QStringLiteral("remote_refs"), QJsonArray()}});
}

HttpResponse SkellanFake::objects() const
{
    if (faults.objectsFail)
        return error(500, QStringLiteral("the object store is not available"));
    const QString root = bareRepo + QStringLiteral("/objects");
    QJsonArray list;
    // Lists the files as they lie on disk, packs and their indexes included. The relative paths
    // have the form that download and upload expect in the file-path header.
    QDirIterator files(root, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        list.append(QJsonObject{{QStringLiteral("relative_path"), QDir(root).relativeFilePath(path)},
                                {QStringLiteral("size"), QFileInfo(path).size()}});
    }
    return HttpResponse(200, "application/json", QJsonDocument(list).toJson(QJsonDocument::Compact));
}

HttpResponse SkellanFake::download(const HttpRequest& request)
{
    // Recorded before any check, so requests that fail are listed too.
    ranges << request.headers.value("range");
    const QString path = objectFile(request.headers.value("file-path"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return error(404, QStringLiteral("no such object"));
    QByteArray content = file.readAll();
    // Changes the middle byte (index 5 of 10) and keeps the length, so only a check of the content
    // can notice. The fault stays set, so a repeated download is damaged again.
    if (!faults.corruptObject.isEmpty() && request.headers.value("file-path") == faults.corruptObject.toUtf8() &&
        !content.isEmpty())
        content[content.size() / 2] = char(content[content.size() / 2] ^ 0x55);
    if (faults.stallDownload) {
        faults.stallDownload = false;
        HttpResponse stalled;
        stalled.neverAnswer = true;
        return stalled;
    }
    if (faults.ignoreRange)
        return HttpResponse(200, "application/octet-stream", content);
    const QByteArray range = request.headers.value("range");
    const qsizetype dash = range.indexOf('-');
    if (!range.startsWith("bytes=") || dash < 0)
        return error(416, QStringLiteral("bad range"));
    // Both ends must be given and are inclusive. "bytes=100-199" has its dash at index 9, so the
    // first number is the 3 characters from index 6; on a 150-byte file the end is lowered to 149
    // and 50 bytes are sent.
    const qint64 first = range.mid(6, dash - 6).toLongLong();
    const qint64 last = qMin<qint64>(range.mid(dash + 1).toLongLong(), content.size() - 1);
    // Also true for any range of an empty file, where the last index is -1.
    if (first > last)
        return error(416, QStringLiteral("bad range"));
    HttpResponse response(206, "application/octet-stream", content.mid(first, last - first + 1));
    response.headers.append({"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(content.size()).toLatin1()});
    // Works once, and only for a path with the given prefix; downloads of other files leave it
    // armed.
    if (faults.cutDownloadAfter >= 0 && request.headers.value("file-path").startsWith(faults.cutDownloadPrefix)) {
        response.closeAfterBodyBytes = faults.cutDownloadAfter;
        faults.cutDownloadAfter = -1;
    }
    return response;
}

HttpResponse SkellanFake::upload(const HttpRequest& request)
{
    // Counted before every check, so errorOnChunk counts from 1 and includes chunks that stall or
    // are refused.
    ++uploadChunks;
    if (faults.stallUpload) {
        faults.stallUpload = false;
        HttpResponse stalled;
        stalled.neverAnswer = true;
        return stalled;
    }
    // Sent with status 200, so a client that looks only at the status would take the chunk as
    // stored.
    if (faults.errorOnChunk == uploadChunks)
        return json(200, QJsonObject{{QStringLiteral("error"), QStringLiteral("the chunk could not be stored")}});
    if (!sessions.contains(QString::fromUtf8(request.headers.value("session-id"))))
        return error(403, QStringLiteral("no such session"));
    const QString path = objectFile(request.headers.value("file-path"));
    if (path.isEmpty())
        return error(400, QStringLiteral("bad file path"));
    const QByteArray mode = request.headers.value("upload-mode");
    // Loose objects lie in folders named after the first two digits of their id, which may not
    // exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // "full" and "start" replace the file, "append" continues it, so the chunks of one object must
    // arrive in order.
    const bool opened = mode == "append" ? file.open(QIODevice::WriteOnly | QIODevice::Append)
                                         : file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened || (mode != "full" && mode != "start" && mode != "append") || file.write(request.body) != request.body.size())
        return error(500, QStringLiteral("the chunk could not be written"));
    // Closing flushes the data, so the size below is that of the whole file so far: a "start" of 4
    // bytes and an "append" of 3 report 7.
    file.close();
    return json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("stored")},
                                 {QStringLiteral("size"), QFileInfo(path).size()}});
}

// The branch moves only after the session and the objects have been checked, so a push that lacks
// objects leaves it where it was.
HttpResponse SkellanFake::setRef(const HttpRequest& request)
{
    const QJsonObject body = bodyOf(request);
    const QString commit = body.value(QStringLiteral("commit_id")).toString();
    const QString branch = body.value(QStringLiteral("branch")).toString();
    if (!sessions.contains(body.value(QStringLiteral("session_id")).toString()))
        return error(403, QStringLiteral("no such session"));
    // Every object the commit reaches must be here and readable.
    const GitRun reached = git(bareRepo, {QStringLiteral("rev-list"), QStringLiteral("--objects"), commit});
    QByteArray ids;
    // rev-list prints a path after the ids of trees and files. Only the 40 digits of the id are
    // kept, since cat-file would take the whole line as the object's name.
    for (const QByteArray& line : reached.out.split('\n'))
        if (!line.isEmpty())
            ids += line.left(40) + '\n';
    const GitRun checked = git(bareRepo, {QStringLiteral("cat-file"), QStringLiteral("--batch-check")}, ids);
    // cat-file prints "<id> missing" for an absent object and still exits with 0, so its output
    // has to be searched as well.
    if (reached.exitCode != 0 || checked.exitCode != 0 || checked.out.contains(" missing"))
        return json(200, QJsonObject{{QStringLiteral("error"), QStringLiteral("objects of %1 are missing").arg(commit)}});
    // Creates the branch or moves it without comparing the old commit, so an update that is not a
    // fast-forward is accepted.
    if (git(bareRepo, {QStringLiteral("update-ref"), QStringLiteral("refs/heads/") + branch, commit}).exitCode != 0)
        return json(200, QJsonObject{{QStringLiteral("error"), QStringLiteral("the branch cannot be set")}});
    return json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("updated")}});
}

} // namespace brantel::test
