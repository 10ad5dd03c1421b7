/*
 * Builds the sign-in values and JSON request bodies for the hosting services and the collaboration
 * server. The functions do no I/O and share no state: the same arguments give the same result, and
 * sending is left to the caller.
 */
#include "HostingRequests.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QStringList>
#include <QUrl>

namespace brantel::hosting {

QString signInStateValue(qint64 msecsSinceEpoch, const QString& uuid) {
    // The two parts are joined without a separator: 5 and "ab" hash as "5ab".
    const QByteArray seed = QByteArray::number(msecsSinceEpoch) + uuid.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex());
}

QByteArray encodedSignInState(const QString& stateValue, const QString& serviceUrl, const QString& serviceKey) {
    // QJsonObject keeps its members sorted by name.
    const QJsonObject state{{QStringLiteral("state_value"), stateValue},
                            {QStringLiteral("service_url"), serviceUrl},
                            {QStringLiteral("service_type"), serviceKey}};
    // The result is ready for a URL, with "{" as "%7B". Encoding it again would turn each "%" into
    // "%25".
    return QUrl::toPercentEncoding(QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
}

QJsonObject tokenExchangeBody(const QString& state, const QString& email, const QString& serviceKey,
                              const QString& serviceUrl) {
    // The service key comes before its URL here, the reverse of `encodedSignInState`. Both are
    // QStrings, so a swapped pair still compiles.
    return QJsonObject{{QStringLiteral("state"), state},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("service"), serviceKey},
                       {QStringLiteral("url"), serviceUrl}};
}

QString maskedToken(const QString&) {
    return QStringLiteral("********");
}

ProjectName splitProjectName(const QString& text) {
    QStringList parts = text.split(QLatin1Char('/'));
    ProjectName project;
    // Splitting gives at least one part even for an empty text, so there is a last one to take.
    // "a/b/c" gives the name "c" in "a/b"; "c" has no namespace; "/c" has one that is empty.
    project.name = parts.takeLast();
    project.hasNamespace = !parts.isEmpty();
    project.nameSpace = parts.join(QLatin1Char('/'));
    return project;
}

QJsonObject projectRequestBody(const QString& serviceKey, const ProjectName& project) {
    QJsonObject body{{QStringLiteral("name"), project.name}};
    if (project.hasNamespace)
        body[QStringLiteral("namespace_id")] = project.nameSpace;
    if (serviceKey == QLatin1String("github")) {
        body[QStringLiteral("private")] = true;
    } else if (serviceKey == QLatin1String("skellan")) {
        body[QStringLiteral("private")] = true;
        body[QStringLiteral("description")] = QStringLiteral("Brantel Repo");
    } else if (serviceKey == QLatin1String("bitbucket")) {
        body[QStringLiteral("scm")] = QStringLiteral("git");
        body[QStringLiteral("is_private")] = true;
        body[QStringLiteral("description")] = QStringLiteral("Project created via Brantel");
    } else {
        // Every service key not named above ends here, so a service that marks private projects
        // differently needs its own branch.
        body[QStringLiteral("visibility")] = QStringLiteral("private");
    }
    return body;
}

QJsonObject groupRequestBody(const QString& groupName) {
    return QJsonObject{{QStringLiteral("name"), groupName}, {QStringLiteral("path"), groupName.toLower()}};
}

QJsonObject uploadedKeyRecord(const QString& keyText) {
    return QJsonObject{{QStringLiteral("title"), QStringLiteral("Brantel SSH Key")},
                       {QStringLiteral("key"), keyText}};
}

} // namespace brantel::hosting
