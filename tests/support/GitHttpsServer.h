#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace brantel::test {

class GitHttpBackend;
class HttpFake;
class TestCa;

// git's smart HTTP protocol over TLS with Basic authentication (a GitHttpBackend behind an
// HttpFake with the CA's server certificate), served on a thread of its own: a client that
// blocks the test's thread (the explorer's fetch and clone run on the GUI thread) is answered
// all the same.
class GitHttpsServer {
public:
    GitHttpsServer(QString projectRoot, const TestCa& ca, QByteArray user, QByteArray password);
    ~GitHttpsServer();
    GitHttpsServer(const GitHttpsServer&) = delete;
    GitHttpsServer& operator=(const GitHttpsServer&) = delete;

    bool listening() const { return port != 0; }
    // "https://localhost:<port>/git/<repository>" (the certificate names localhost).
    QString url(const QString& repository) const;
    // How many requests came without the right credentials.
    int refusals();
    // The pack that a clone or fetch of the repository asks for goes out in steps of chunkBytes,
    // one every delayMs (a slow network).
    void pace(const QString& repository, int chunkBytes, int delayMs);
    // The Authorization header of every request, in order ("" when it had none).
    QList<QByteArray> authorizations();
    // A clone, fetch or push of the repository, once it has logged in here, is sent on to target
    // (another server's URL of a repository) with a 302, as a moved project is.
    void redirect(const QString& repository, const QString& target);
    // The repository refuses access (403) to the server's own login: it is known, and may not
    // reach the repository; a request without it gets the 401 challenge.
    void forbid(const QString& repository);

private:
    void onServerThread(const std::function<void()>& call);

    QThread thread;
    QObject* context = nullptr; // lives on the thread
    std::unique_ptr<HttpFake> fake;
    std::unique_ptr<GitHttpBackend> backend;
    quint16 port = 0;
    QByteArray login; // "Basic ..." of the server's user
};

} // namespace brantel::test
