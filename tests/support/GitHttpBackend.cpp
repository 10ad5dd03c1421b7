/*
 * Serves git repositories over HTTP by running git http-backend as a CGI program for each request
 * that passes the credential check. install routes the prefix to serve, which refuses wrong
 * credentials, turns the request into CGI variables and standard input, waits for the process, and
 * splits its output into status, headers and body. Within the object, only the count of refusals
 * changes between requests.
 */
#include "GitHttpBackend.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace brantel::test {

GitHttpBackend::GitHttpBackend(QString projectRoot, QByteArray urlPrefix, QByteArray user, QByteArray password)
    : root(std::move(projectRoot)), prefix(std::move(urlPrefix)), user(std::move(user)), password(std::move(password))
{
}

void GitHttpBackend::install(HttpFake& fake)
{
    // The route keeps a pointer to this object, which must therefore outlive its use by fake.
    fake.routePrefix(prefix, [this](const HttpRequest& request) { return serve(request); });
}

HttpResponse GitHttpBackend::serve(const HttpRequest& request) const
{
    HttpResponse response;
    // The whole header is compared: user u with password p must send "Basic dTpw". An empty user
    // turns the check off.
    if (!user.isEmpty()) {
        const QByteArray expected = "Basic " + (user + ':' + password).toBase64();
        if (request.headers.value("authorization") != expected) {
            ++*refused;
            response.status = 401;
            response.contentType = "text/plain";
            response.body = "authentication required\n";
            response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"git\"")));
            return response;
        }
    }

    // With prefix "/git", "/git/r.git/info/refs?service=git-upload-pack" becomes path
    // "/r.git/info/refs" and query "service=git-upload-pack".
    QByteArray path = request.path.mid(prefix.size());
    QByteArray query;
    if (const qsizetype mark = path.indexOf('?'); mark >= 0) {
        query = path.mid(mark + 1);
        path = path.left(mark);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GIT_PROJECT_ROOT"), root);
    environment.insert(QStringLiteral("GIT_HTTP_EXPORT_ALL"), QStringLiteral("1"));
    environment.insert(QStringLiteral("REQUEST_METHOD"), QString::fromLatin1(request.method));
    environment.insert(QStringLiteral("PATH_INFO"), QString::fromLatin1(path));
    environment.insert(QStringLiteral("QUERY_STRING"), QString::fromLatin1(query));
    environment.insert(QStringLiteral("CONTENT_TYPE"), QString::fromLatin1(request.headers.value("content-type")));
    environment.insert(QStringLiteral("CONTENT_LENGTH"), QString::number(request.body.size()));
    // git may compress a request body; the backend inflates it only when told the encoding.
    environment.insert(QStringLiteral("HTTP_CONTENT_ENCODING"),
                       QString::fromLatin1(request.headers.value("content-encoding")));
    environment.insert(QStringLiteral("GIT_PROTOCOL"), QString::fromLatin1(request.headers.value("git-protocol")));
    // The backend lets authenticated users push.
    environment.insert(QStringLiteral("REMOTE_USER"), user.isEmpty() ? QStringLiteral("anonymous") : QString::fromLatin1(user));
    environment.insert(QStringLiteral("REMOTE_ADDR"), QStringLiteral("127.0.0.1"));

    QProcess backend;
    backend.setProcessEnvironment(environment);
    backend.start(QStringLiteral("git"), {QStringLiteral("http-backend")});
    if (!backend.waitForStarted(10000)) {
        response.status = 500;
        response.body = "git http-backend did not start\n";
        return response;
    }
    backend.write(request.body);
    // Marks the end of input, so the backend does not wait for more.
    backend.closeWriteChannel();
    backend.waitForFinished(60000);
    const QByteArray output = backend.readAllStandardOutput();

    // A blank line ends the CGI headers. With CRLF line ends the gap is 4 bytes, with bare LF 2;
    // without either, all output is body.
    const qsizetype split = output.indexOf("\r\n\r\n");
    const qsizetype separator = split >= 0 ? split : output.indexOf("\n\n");
    const int gap = split >= 0 ? 4 : 2;
    const QByteArray head = separator >= 0 ? output.left(separator) : QByteArray();
    response.body = separator >= 0 ? output.mid(separator + gap) : output;
    response.contentType = "text/plain";
    for (const QByteArray& rawLine : head.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // CGI gives the status as a header: "404 Not Found" yields 404. Without one, the response
        // keeps its initial status. Content-Length is not passed on.
        if (name.compare("Status", Qt::CaseInsensitive) == 0)
            response.status = value.left(3).toInt();
        else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            response.contentType = value;
        else if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            response.headers.append(qMakePair(name, value));
    }
    return response;
}

} // namespace brantel::test
