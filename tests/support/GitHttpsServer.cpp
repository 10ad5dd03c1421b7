/*
 * Runs a TLS HttpFake with a git backend behind it on a worker thread, and lets the test's thread
 * script and question it. While that thread runs, the test's side reaches both objects through
 * onServerThread, which queues a call there and waits until it has run, so neither needs a lock.
 * pace, redirect and forbid add exact routes, which win over the backend's prefix route and pass
 * on to the backend what they don't answer themselves.
 */
#include "GitHttpsServer.h"

#include "GitHttpBackend.h"
#include "HttpFake.h"
#include "QueuedCall.h"
#include "TestCa.h"

#include <condition_variable>
#include <mutex>

namespace brantel::test {

GitHttpsServer::GitHttpsServer(QString projectRoot, const TestCa& ca, QByteArray user, QByteArray password)
{
    thread.start();
    context = new QObject;
    context->moveToThread(&thread);
    const QSslConfiguration tls = ca.serverConfiguration();
    login = "Basic " + (user + ':' + password).toBase64();
    // The fake has to be made on the server thread, since its sockets are served by the event loop
    // of the thread that made it. If listen fails, port stays 0 and listening() is false.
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
    // The fake and its sockets must go on their own thread while its loop still runs. The backend
    // is freed later with the members, when no route handler holding its bare pointer is left.
    onServerThread([&] {
        fake.reset();
        delete context;
    });
    thread.quit();
    thread.wait();
}

void GitHttpsServer::onServerThread(const std::function<void()>& call)
{
    // Queued and waited for with locks the race checker sees: a blocking queued connection
    // waits on a semaphore inside Qt.
    std::mutex lock;
    std::condition_variable finished;
    // Must not be called from the server thread: it would wait here for a call that only its own
    // loop can run.
    bool done = false;
    invokeQueued(context, [&] {
        call();
        // Notifying under the lock keeps the waiter from returning, and so destroying these
        // locals, before notify_one is through. The done flag covers a call that ends before the
        // wait begins, and spurious wakeups.
        const std::lock_guard<std::mutex> held(lock);
        done = true;
        finished.notify_one();
    });
    std::unique_lock<std::mutex> held(lock);
    finished.wait(held, [&] { return done; });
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
                              // The backend's whole answer is ready before the first step goes
                              // out. With chunkBytes 1000 a body of 2500 bytes becomes steps of
                              // 1000, 1000 and 500 bytes, the first at once and the others delayMs
                              // apart. chunkBytes must be above 0 for the loop to advance.
                              for (qsizetype at = 0; at < response.body.size(); at += chunkBytes)
                                  stream.steps.append({response.body.mid(at, chunkBytes), at == 0 ? 0 : delayMs});
                              return stream;
                          });
    });
}

void GitHttpsServer::redirect(const QString& repository, const QString& target)
{
    onServerThread([&] {
        GitHttpBackend* served = backend.get();
        const QByteArray known = login;
        for (const char* service : {"git-upload-pack", "git-receive-pack"}) {
            const QByteArray refs = QByteArray("/info/refs?service=") + service;
            // The target keeps the same tail, because git works out the repository's new base URL
            // by cutting this tail from the address it was sent to.
            const QByteArray location = target.toUtf8() + refs;
            fake->route("GET", "/git/" + repository.toUtf8() + refs, [served, known, location](const HttpRequest& request) {
                // Only once the client has logged in here: it then holds this server's login.
                if (request.headers.value("authorization") != known)
                    return served->serve(request);
                HttpResponse moved(302, "text/plain", "moved\n");
                moved.headers.append(qMakePair(QByteArray("Location"), location));
                return moved;
            });
        }
    });
}

void GitHttpsServer::forbid(const QString& repository)
{
    onServerThread([&] {
        GitHttpBackend* served = backend.get();
        const QByteArray known = login;
        for (const char* service : {"git-upload-pack", "git-receive-pack"})
            fake->route("GET", "/git/" + repository.toUtf8() + "/info/refs?service=" + service,
                        [served, known](const HttpRequest& request) {
                            // Falling through to the backend brings the 401 challenge, without
                            // which the client would not send its login.
                            if (request.headers.value("authorization") != known)
                                return served->serve(request);
                            return HttpResponse(403, "text/plain", "access denied\n");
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
