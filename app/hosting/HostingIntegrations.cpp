#include "HostingIntegrations.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::hosting {

namespace {

QJsonObject shippedEndpoints()
{
    static const QJsonObject shipped = [] {
        QFile file(QStringLiteral(":/hosting/hosting_endpoints.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }();
    return shipped;
}

} // namespace

QStringList hostingServiceKeys()
{
    return {QStringLiteral("github"), QStringLiteral("gitlab"), QStringLiteral("bitbucket"), QStringLiteral("skellan")};
}

QString hostingServiceLabel(const QString& serviceKey)
{
    if (serviceKey == QLatin1String("github"))
        return QStringLiteral("GitHub");
    if (serviceKey == QLatin1String("bitbucket"))
        return QStringLiteral("Bitbucket");
    if (serviceKey == QLatin1String("skellan"))
        return QStringLiteral("Skellan");
    return QStringLiteral("GitLab");
}

QString hostingEndpoint(const QString& name)
{
    const QJsonObject shipped = shippedEndpoints();
    if (!shipped.contains(name))
        return QString();
    const QByteArray key = name.toUtf8();
    if (settingsDocument.has(key.constData()))
        return brantel::toQString(settingsDocument.getString(key.constData(), Vantorel::Str("")));
    return shipped.value(name).toString();
}

QString defaultServerAddress(const QString& serviceKey)
{
    if (serviceKey == QLatin1String("github"))
        return hostingEndpoint(QStringLiteral("github_web_url"));
    if (serviceKey == QLatin1String("bitbucket"))
        return hostingEndpoint(QStringLiteral("bitbucket_web_url"));
    if (serviceKey == QLatin1String("skellan")) {
        if (!serversDocument.has("skellan"))
            return QString();
        Vantorel::DicVar* group = serversDocument.getVar("skellan");
        return group->has("server_url") ? brantel::toQString(group->get("server_url")->getValue()) : QString();
    }
    return hostingEndpoint(QStringLiteral("gitlab_web_url"));
}

} // namespace brantel::hosting
