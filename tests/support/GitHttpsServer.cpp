#include "GitHttpsServer.h"

#include "GitHttpBackend.h"
#include "HttpFake.h"
#include "TestCa.h"

namespace brantel::test {

GitHttpsServer::GitHttpsServer(QString projectRoot, const TestCa& ca, QByteArray user, QByteArray password)
{
    thread.start();
    context = new QObject;
    context->moveToThread(&thread);
    const QSslConfiguration tls = ca.serverConfiguration();
    onServerThread([&] {
        fake = std::make_unique<HttpFake>(tls, true);
        backend = std::make_unique<GitHttpBackend>(projectRoot, "/git", user, password);
        backend->install(*fake);
        if (fake->listen())
            port = fake->port();
    });
}

GitHttpsServer::~GitHttpsServer()
{
    onServerThread([&] {
        fake.reset();
        delete context;
    });
    thread.quit();
    thread.wait();
}

void GitHttpsServer::onServerThread(const std::function<void()>& call)
{
    QMetaObject::invokeMethod(context, call, Qt::BlockingQueuedConnection);
}

void GitHttpsServer::pace(const QString& repository, int chunkBytes, int delayMs)
{
    onServerThread([&] {
        GitHttpBackend* served = backend.get();
        fake->routeStream("POST", "/git/" + repository.toUtf8() + "/git-upload-pack",
                          [served, chunkBytes, delayMs](const HttpRequest& request) {
                              const HttpResponse response = served->serve(request);
                              HttpStream stream;
                              stream.status = response.status;
                              stream.contentType = response.contentType;
                              for (qsizetype at = 0; at < response.body.size(); at += chunkBytes)
                                  stream.steps.append({response.body.mid(at, chunkBytes), at == 0 ? 0 : delayMs});
                              return stream;
                          });
    });
}

QString GitHttpsServer::url(const QString& repository) const
{
    return QStringLiteral("https://localhost:%1/git/%2").arg(port).arg(repository);
}

int GitHttpsServer::refusals()
{
    int count = 0;
    onServerThread([&] { count = backend->refusals(); });
    return count;
}

QList<QByteArray> GitHttpsServer::authorizations()
{
    QList<QByteArray> found;
    onServerThread([&] {
        for (const HttpRequest& request : fake->requests())
            found << request.headers.value("authorization");
    });
    return found;
}

} // namespace brantel::test
