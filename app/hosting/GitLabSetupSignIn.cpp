// The Authenticate button: the browser sign-in through the collaboration server (GitHub,
// Bitbucket, Skellan) and the check of a typed GitLab token.
#include "GitLabSetupDialog.h"

#include <QAuthenticator>
#include <QDateTime>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QUrl>
#include <QUuid>

#include "GuiEvents.h"
#include "HostingReplies.h"
#include "HostingRequests.h"
#include "Prompts.h"
#include "RequestGuard.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "UrlOpener.h"

namespace brantel::hosting {

namespace {

QString newStateValue() {
    return signInStateValue(QDateTime::currentMSecsSinceEpoch(), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

QString collaborationBase() {
    return brantel::toQString(collaborationServerBaseUrl);
}

// Bounded, so that a large error page does not flood the pane.
QString bodyText(const QByteArray& body) {
    constexpr qsizetype limit = 4096;
    return QString::fromUtf8(body.left(limit)) + (body.size() > limit ? QStringLiteral("...") : QString());
}

} // namespace

void GitLabSetupDialog::authenticate() {
    const QString serviceUrl = server->text();
    // TLS problems are reported; Qt's network debug category is left off: it writes request
    // headers, tokens included.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.warning=true\nqt.network.ssl.error=true"));
    const bool github = serviceKey == QLatin1String("github");
    const bool bitbucket = serviceKey == QLatin1String("bitbucket");
    const bool skellan = serviceKey == QLatin1String("skellan");
    if (github || bitbucket || skellan) {
        const QString refusal =
            collaborationAddressRefusal(collaborationBase(), CollaborationRequest::CarriesAccount);
        if (!refusal.isEmpty()) {
            append(tr("Error: ") + refusal);
            return;
        }
        const char* idName = github ? "github_oauth_client_id" : "bitbucket_oauth_consumer_key";
        const QString clientId = endpoint(idName);
        if (clientId.isEmpty()) {
            append(tr("Error: No sign-in id is configured for %1 (setting %2).")
                       .arg(serviceLabel(serviceKey), QString::fromLatin1(idName)));
            return;
        }
        const QString stateValue = newStateValue();
        const QString exchange = collaborationBase() + QStringLiteral("/oauth/success");
        QString page;
        QString state;
        if (skellan) {
            state = stateValue;
            page = collaborationBase() +
                   QStringLiteral("/login/oauth/authorize?client_id=%1&redirect_uri=%2&scope=repo,admin:public_key"
                                  "&state=%3&service_url=%4")
                       .arg(clientId, collaborationBase() + QStringLiteral("/oauth/skellan-callback"), state,
                            QString::fromLatin1(QUrl::toPercentEncoding(serviceUrl)));
        } else if (github) {
            state = QString::fromLatin1(encodedSignInState(stateValue, serviceUrl, serviceKey));
            page = endpoint("github_web_url") +
                   QStringLiteral("/login/oauth/authorize?client_id=%1&redirect_uri=%2&scope=repo,admin:public_key"
                                  "&state=%3")
                       .arg(clientId, collaborationBase() + QStringLiteral("/oauth/github-callback"), state);
        } else {
            state = QString::fromLatin1(encodedSignInState(stateValue, serviceUrl, serviceKey));
            page = endpoint("bitbucket_web_url") +
                   QStringLiteral("/site/oauth2/authorize?client_id=%1&response_type=code&redirect_uri=%2&state=%3")
                       .arg(clientId, collaborationBase() + QStringLiteral("/oauth/bitbucket-callback"), state);
        }
        openSignInPage(QUrl(page, QUrl::StrictMode));
        handleToken(serviceKey, serviceUrl, state, exchange);
        return;
    }

    // GitLab: check the typed personal access token.
    const QString accessToken = token->text();
    if (accessToken.isEmpty()) {
        prompts().warning(this, tr("Error"), tr("Please enter an access token."));
        append(tr("Error: No access token provided."));
        return;
    }
    append(tr("Attempting to authenticate with %1 ...").arg(serviceKey));
    append(tr("Service URL: ") + serviceUrl);
    append(tr("API URL: ") + serviceUrl + QStringLiteral("/api/v4/user"));
    const QUrl url(serviceUrl + QStringLiteral("/api/v4/user"));
    if (!mayCarryToken(url))
        return;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    keepRedirectsOnOrigin(request);
    QNetworkAccessManager* manager = newManager();
    QNetworkReply* reply = manager->get(request);
    // Every handler is connected before events run, so that a fast reply or an early TLS error
    // cannot pass unseen.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onGitLabUserReply(reply); });
    connect(manager, &QNetworkAccessManager::authenticationRequired, this, [this](QNetworkReply*, QAuthenticator*) {
        append(tr("Authentication required. Please provide valid credentials."));
    });
    connect(manager, &QNetworkAccessManager::sslErrors, this, [this](QNetworkReply* failed, const QList<QSslError>& errors) {
        for (const QSslError& error : errors)
            append(tr("SSL Error: ") + error.errorString());
        failed->abort();
    });
    processGuiEvents();
}

void GitLabSetupDialog::openSignInPage(const QUrl& page) {
    // A browser that does not start leaves the exchange waiting; nothing to report here.
    openUrl(page);
}

void GitLabSetupDialog::handleToken(const QString& service, const QString& serviceUrl, const QString& stateValue,
                                    const QString& tokenUrl) {
    const QString refusal = collaborationAddressRefusal(tokenUrl, CollaborationRequest::CarriesAccount);
    if (!refusal.isEmpty()) {
        append(tr("Error: ") + refusal);
        return;
    }
    // Only the latest sign-in may store a token: the exchange of an earlier one is dropped.
    if (pendingExchange) {
        QNetworkReply* earlier = pendingExchange;
        disconnect(earlier, nullptr, this, nullptr);
        earlier->abort();
        earlier->deleteLater();
    }
    const QJsonObject body = tokenExchangeBody(stateValue, credentialText("email"), service, serviceUrl);
    QNetworkRequest request{QUrl(tokenUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    keepRedirectsOnOrigin(request);
    QNetworkReply* reply = newManager()->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    pendingExchange = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, service] { onTokenReply(reply, service); });
}

void GitLabSetupDialog::onTokenReply(QNetworkReply* reply, const QString& service) {
    reply->deleteLater();
    if (pendingExchange == reply)
        pendingExchange = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        append(tr("Error: Failed to retrieve token."));
        append(tr("Error details: ") + reply->errorString());
        return;
    }
    const QString received = readExchangeToken(reply->readAll());
    if (received.isEmpty()) {
        append(tr("Authentication failed. No token received."));
        return;
    }
    const QByteArray name = service.toUtf8();
    Vantorel::DicVar* group = integrationsDocument.getVar(name.constData());
    group->get("api_key")->setString(received.toUtf8().constData());
    group->get("access_token")->setString(received.toUtf8().constData());
    integrationsDocument.save();
    token->setText(received);
    append(tr("Successfully authenticated with %1.").arg(service));
    append(tr("Token: ") + maskedToken(received));
    if (service == QLatin1String("bitbucket"))
        queryBitbucketUser();
}

void GitLabSetupDialog::queryBitbucketUser() {
    const QString accessToken = token->text();
    if (accessToken.isEmpty()) {
        append(tr("Error: Access token is empty."));
        return;
    }
    const QUrl url(endpoint("bitbucket_api_url") + QStringLiteral("/2.0/user"));
    if (!mayCarryToken(url))
        return;
    QNetworkReply* reply = send("GET", url, QStringLiteral("Bearer ") + accessToken, QByteArray());
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            append(tr("Error fetching Bitbucket username: ") + reply->errorString());
            return;
        }
        const QString username = readHostingUser(reply->readAll()).username;
        append(tr("Bitbucket username: ") + username);
        integrationsDocument.getVar("bitbucket")->get("username")->setString(username.toUtf8().constData());
        integrationsDocument.save();
    });
}

void GitLabSetupDialog::onGitLabUserReply(QNetworkReply* reply) {
    append(tr("Recieved response:"));
    processGuiEvents();
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        append(tr("Error: Failed to authenticate."));
        append(tr("HTTP Status: %1").arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()));
        append(tr("Error String: ") + reply->errorString());
        append(tr("Response Body: ") + bodyText(body));
        prompts().warning(this, tr("Error"), tr("Authentication failed. Please check your token or network connection."));
    } else {
        const HostingUser user = readHostingUser(body);
        append(tr("Authentication successful."));
        append(tr("Username: ") + (user.username.isEmpty() ? QStringLiteral("N/A") : user.username));
        append(tr("Email: ") + (user.email.isEmpty() ? QStringLiteral("N/A") : user.email));
    }
    processGuiEvents();
    reply->deleteLater();
}

} // namespace brantel::hosting
