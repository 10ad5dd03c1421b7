/*
 * Makes a throwaway certificate authority and a server certificate signed by it, by running the
 * openssl program in the given folder. The constructor does all the work and stops at the first
 * error, leaving its reason in failure; the two configuration methods then use the certificates
 * and key it loaded.
 */
#include "TestCa.h"
#include "FileContents.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>

namespace brantel::test {

namespace {

bool runOpenssl(const QString& folder, const QStringList& arguments, QString& failure) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    // The exit status is checked as well because the exit code means nothing after a crash.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        failure = QStringLiteral("openssl %1: %2").arg(arguments.join(' '), QString::fromUtf8(process.readAllStandardError()));
        return false;
    }
    return true;
}

} // namespace

TestCa::TestCa(const QString& folder) {
    QDir().mkpath(folder);
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        failure = QStringLiteral("cannot write the certificate extensions");
        return;
    }
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    // The order is fixed: the last step signs server.csr from the second with ca.pem and ca.key
    // from the first. The bare file names resolve because runOpenssl() works inside folder.
    const QStringList steps[] = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
         "-subj", "/CN=Brantel Test CA"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
         "/CN=127.0.0.1"},
        {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "server.pem", "-days", "2", "-extfile", "server.ext"},
    };
    for (const QStringList& step : steps)
        if (!runOpenssl(folder, step, failure))
            return;
    caPath = folder + QStringLiteral("/ca.pem");
    caCertificate = QSslCertificate(readWholeFile(caPath));
    serverCertificate = QSslCertificate(readWholeFile(folder + QStringLiteral("/server.pem")));
    serverKey = readWholeFile(folder + QStringLiteral("/server.key"));
    // Unreadable PEM data gives a null certificate rather than an error, so the results are
    // checked here.
    ok = !caCertificate.isNull() && !serverCertificate.isNull() && !serverKey.isEmpty();
    if (!ok)
        failure = QStringLiteral("the made certificates do not read");
}

QSslConfiguration TestCa::serverConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(serverCertificate);
    // The algorithm has to match the rsa:2048 key requested in the constructor.
    configuration.setPrivateKey(QSslKey(serverKey, QSsl::Rsa, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // the server asks clients for no certificate
    return configuration;
}

// Adds the authority to the process-wide default and keeps the ones already there. Connections
// that took their configuration earlier are unaffected, so call this before creating clients.
void TestCa::trustInClients() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(caCertificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace brantel::test
