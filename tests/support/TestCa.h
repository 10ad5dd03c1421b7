#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace brantel::test {

// A certificate authority made for one test run with the openssl program, and a server
// certificate it signed for 127.0.0.1 and localhost. Nothing here switches verification off:
// clients are made to trust the CA instead.
class TestCa {
public:
    // Writes the keys and certificates into folder; valid() tells whether it worked.
    explicit TestCa(const QString& folder);

    bool valid() const { return ok; }
    const QString& error() const { return failure; }
    // The server side of a TLS fake.
    QSslConfiguration serverConfiguration() const;
    // The CA certificate (PEM), for clients outside Qt (git's GIT_SSL_CAINFO, libgit2).
    QString caFile() const { return caPath; }
    // Adds the CA to the process-wide default configuration that clients start from.
    void trustInClients() const;

private:
    bool ok = false;
    QString failure;
    QString caPath;
    QSslCertificate caCertificate;
    QSslCertificate serverCertificate;
    QByteArray serverKey;
};

} // namespace brantel::test
