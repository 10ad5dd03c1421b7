#include "SkellanClient.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "Log.h"
#include "Prompts.h"
#include "RequestGuard.h"
#include "SettingsStores.h"

using Vantorel::Log;

namespace brantel::hosting {

QJsonObject postSkellanJson(QNetworkAccessManager& network, const QUrl& url, const QString& apiKey,
                            const QJsonObject& body, QString* networkError, bool* isObject)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("x-api-key", apiKey.toUtf8());
    brantel::keepRedirectsOnOrigin(request);
    QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (networkError)
        *networkError = reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
    if (isObject)
        *isObject = document.isObject();
    reply->deleteLater();
    return document.object();
}

QString skellanServerKey(const QString& serverName)
{
    const QByteArray group = serverName.toUtf8();
    if (group.isEmpty() || !serversDocument.has(group.constData()))
        return QString();
    Vantorel::DicVar* node = serversDocument.getVar(group.constData());
    if (!node->has("api_key"))
        return QString();
    const Vantorel::Str value = node->get("api_key")->getValue();
    return QString::fromUtf8(value.c_str() ? value.c_str() : "");
}

namespace {

QStringList names(const QJsonObject& reply, const char* list)
{
    QStringList found;
    for (const QJsonValue& entry : reply.value(QLatin1String(list)).toArray())
        found << entry.toObject().value(QStringLiteral("name")).toString();
    return found;
}

QJsonObject listing(const QString& serverName, const QString& serverUrl, const QString& repoPath, const char* path)
{
    const QString key = skellanServerKey(serverName);
    if (key.isEmpty())
        return QJsonObject();
    QNetworkAccessManager network;
    QString error;
    QJsonObject reply = postSkellanJson(network, QUrl(serverUrl + QLatin1String(path)), key,
                                        QJsonObject{{QStringLiteral("repo_path"), repoPath}}, &error);
    if (!error.isEmpty() || reply.contains(QStringLiteral("error")))
        return QJsonObject();
    return reply;
}

} // namespace

void fetchSkellanBranches(const QString& serverName, const QString& serverUrl, const QString& repoPath,
                          QStringList& localBranches, QStringList& remoteBranches)
{
    const QJsonObject reply = listing(serverName, serverUrl, repoPath, "/api/branch");
    localBranches = names(reply, "local_branches");
    remoteBranches = names(reply, "remote_branches");
}

void fetchSkellanRemotes(const QString& serverName, const QString& serverUrl, const QString& repoPath,
                         QStringList& remotes)
{
    remotes = names(listing(serverName, serverUrl, repoPath, "/api/remotes"), "remotes");
}

SkellanClient::SkellanClient(QString name, QString url, QString path, QString key)
    : serverName(std::move(name)), serverUrl(std::move(url)), repoPath(std::move(path)), apiKey(std::move(key)),
      network(new QNetworkAccessManager)
{
    Log::info(Vantorel::Str("Initializing SkellanClient for ") + serverUrl.toUtf8().constData() + "\n");
    Log::info(Vantorel::Str("repo: ") + repoPath.toUtf8().constData() + "\n");
}

SkellanClient::~SkellanClient()
{
    delete network;
}

bool SkellanClient::checkApiKey() const
{
    if (!skellanServerKey(serverName).isEmpty())
        return true;
    brantel::prompts().warning(nullptr, QStringLiteral("Configuration Error"),
                               QStringLiteral("Skellan api_key is missing. Please define it in the application "
                                              "settings."));
    return false;
}

QJsonObject SkellanClient::fetchDiff(const QString& commit, const QString& filePath)
{
    QJsonObject body{{QStringLiteral("repo_path"), repoPath}};
    if (!commit.isEmpty())
        body.insert(QStringLiteral("commit"), commit);
    if (!filePath.isEmpty())
        body.insert(QStringLiteral("file_path"), filePath);
    QString error;
    QJsonObject reply = postSkellanJson(*network, QUrl(serverUrl + QStringLiteral("/api/diff")), apiKey, body, &error);
    if (!error.isEmpty())
        return QJsonObject{{QStringLiteral("error"), error}};
    return reply;
}

} // namespace brantel::hosting
