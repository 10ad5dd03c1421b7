#include "SkellanPushSteps.h"

#include <QStringList>

#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"

using Vantorel::Log;

namespace brantel::hosting {

void logTransferStepNotAvailable(const char* step)
{
    Log::infof("%s: the Skellan transfer protocol is not available yet\n", step);
}

void parseSkellanUrl(const QString& url, QString& apiAddress, QString& repoPath)
{
    // "brantel://host:port/a/b" splits into "brantel:", "", "host:port", "a", "b".
    const QStringList parts = url.split(QLatin1Char('/'));
    if (parts.size() <= 4) {
        Log::info("Invalid URL format\n");
        return;
    }
    apiAddress = QStringLiteral("https://") + parts[2];
    repoPath = QLatin1Char('/') + parts[3] + QLatin1Char('/') + parts[4];
}

bool hasSkellanApiKey()
{
    if (integrationsDocument.has("skellan")) {
        Vantorel::DicVar* group = integrationsDocument.getVar("skellan");
        if (group->has("api_key") && !group->get("api_key")->getValue().isEmpty())
            return true;
    }
    brantel::prompts().warning(nullptr, QStringLiteral("Configuration Error"),
                               QStringLiteral("Skellan api_key is missing. Please define it in the application "
                                              "settings."));
    return false;
}

SkellanPushSession::SkellanPushSession(QString localPath, QString apiAddress, QString repoPath, QString branch)
    : localPath(std::move(localPath)), apiAddress(std::move(apiAddress)), repoPath(std::move(repoPath)),
      branch(std::move(branch))
{
}

QString SkellanPushSession::initiate()
{
    logTransferStepNotAvailable("SkellanPushSession");
    return QString();
}

SkellanObjectPusher::SkellanObjectPusher(QString localPath, QString apiAddress, QString repoPath, QString sessionId,
                                         QString apiKey)
    : localPath(std::move(localPath)), apiAddress(std::move(apiAddress)), repoPath(std::move(repoPath)),
      sessionId(std::move(sessionId)), apiKey(std::move(apiKey))
{
}

bool SkellanObjectPusher::pushObjects(const Progress&)
{
    logTransferStepNotAvailable("SkellanObjectPusher");
    return false;
}

SkellanRefPusher::SkellanRefPusher(QString localPath, QString apiAddress, QString repoPath, QString branch,
                                   QString sessionId, QString apiKey)
    : localPath(std::move(localPath)), apiAddress(std::move(apiAddress)), repoPath(std::move(repoPath)),
      branch(std::move(branch)), sessionId(std::move(sessionId)), apiKey(std::move(apiKey))
{
}

bool SkellanRefPusher::pushRefs()
{
    logTransferStepNotAvailable("SkellanRefPusher");
    return false;
}

SkellanPushRelease::SkellanPushRelease(QString localPath, QString apiAddress, QString repoPath, QString branch,
                                       QString apiKey)
    : localPath(std::move(localPath)), apiAddress(std::move(apiAddress)), repoPath(std::move(repoPath)),
      branch(std::move(branch)), apiKey(std::move(apiKey))
{
}

bool SkellanPushRelease::release()
{
    logTransferStepNotAvailable("SkellanPushRelease");
    return false;
}

} // namespace brantel::hosting
