// Groups (GitLab) and projects on the dialog's service.
#include "GitLabSetupDialog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkReply>
#include <QUrl>

#include "HostingReplies.h"
#include "HostingRequests.h"
#include "Log.h"
#include "Prompts.h"
#include "UrlText.h"
#include "SettingsStores.h"

namespace brantel::hosting {

namespace {

QString bitbucketUsername() {
    if (!integrationsDocument.has("bitbucket") || !integrationsDocument.getVar("bitbucket")->has("username"))
        return QString();
    return QString::fromUtf8(integrationsDocument.getVar("bitbucket")->get("username")->getValue().c_str());
}

// One path segment, so that a typed "A/B" or ".." cannot reach another endpoint.
QString pathSegment(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

void GitLabSetupDialog::createGroup() {
    const QString name = group ? group->text() : QString();
    const QString accessToken = token->text();
    if (name.isEmpty()) {
        prompts().warning(this, tr("Error"), tr("Please enter a team name."));
        return;
    }
    if (accessToken.isEmpty()) {
        prompts().warning(this, tr("Error"), tr("Please authenticate first."));
        return;
    }
    if (server->text().isEmpty()) {
        prompts().warning(this, tr("Error"), tr("Please enter the GitLab server URL."));
        return;
    }
    const QUrl url(server->text() + QStringLiteral("/api/v4/groups"));
    if (!mayCarryToken(url))
        return;
    const QByteArray body = QJsonDocument(groupRequestBody(name)).toJson(QJsonDocument::Indented);
    QNetworkReply* reply = send("POST", url, QStringLiteral("Bearer ") + accessToken, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            prompts().warning(this, tr("Error"), tr("Failed to create GitLab group: ") + withoutUrlUserInfo(reply->errorString()));
        else
            prompts().information(this, tr("Group Created"), tr("GitLab group created successfully."));
    });
}

void GitLabSetupDialog::listGroups() {
    const QUrl url(server->text() + QStringLiteral("/api/v4/groups"));
    if (!mayCarryToken(url))
        return;
    QNetworkReply* reply = send("GET", url, QStringLiteral("Bearer ") + token->text(), QByteArray(), true);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            qDebug() << "Group listing failed:" << withoutUrlUserInfo(reply->errorString());
            return;
        }
        const auto groups = readHostingList(reply->readAll());
        if (!groups)
            return;
        for (const HostingListEntry& entry : *groups) {
            const QString line = QStringLiteral("Group ID:%1, Name:%2").arg(entry.id, entry.name);
            append(line);
            Vantorel::Log::infof("%s\n", line.toUtf8().constData());
        }
    });
}

void GitLabSetupDialog::createProject() {
    const QString nameText = project->text();
    if (nameText.isEmpty()) {
        append(tr("Error: Please enter a project name."));
        append(tr("Please use one of the following formats:"));
        append(QStringLiteral("- 'ProjectName'"));
        append(QStringLiteral("- 'Group/ProjectName'"));
        append(QStringLiteral("- 'Group/Subgroup/.../ProjectName'"));
        return;
    }
    const QString accessToken = token->text();
    if (accessToken.isEmpty()) {
        append(tr("Error: Please authenticate first."));
        return;
    }
    const ProjectName name = splitProjectName(nameText);
    if (name.hasNamespace) {
        append(tr("Detected namespace: ") + name.nameSpace);
        append(tr("Detected project name: ") + name.name);
    } else {
        append(tr("Detected a simple project name: ") + name.name);
    }
    QString address;
    if (serviceKey == QLatin1String("github")) {
        address = endpoint("github_api_url") + QStringLiteral("/user/repos");
        append(tr("Creating project on GitHub..."));
    } else if (serviceKey == QLatin1String("skellan")) {
        address = server->text() + QStringLiteral("/user/repos");
        append(tr("Creating project on Brantel..."));
    } else if (serviceKey == QLatin1String("bitbucket")) {
        address = endpoint("bitbucket_api_url") + QStringLiteral("/2.0/repositories/") +
                  pathSegment(bitbucketUsername()) + QLatin1Char('/') + pathSegment(nameText);
        append(tr("Creating project on Bitbucket..."));
    } else {
        address = server->text() + QStringLiteral("/api/v4/projects");
        append(tr("Creating project on GitLab..."));
    }
    const QByteArray body = QJsonDocument(projectRequestBody(serviceKey, name)).toJson(QJsonDocument::Indented);
    append(tr("Endpoint: ") + address);
    append(tr("Request Payload: ") + QString::fromUtf8(body));
    const QUrl url(address);
    if (!mayCarryToken(url))
        return;
    QNetworkReply* reply = send("POST", url, QStringLiteral("Bearer ") + accessToken, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QByteArray answer = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            append(tr("Error: Failed to create project."));
            append(tr("Error Details: ") + reply->errorString());
            append(tr("Response: ") + QString::fromUtf8(answer.left(4096)));
            return;
        }
        const CreatedProject created = readCreatedProject(answer);
        append(tr("Success: Project created successfully."));
        append(tr("HTTPS Clone URL: ") + created.httpUrl);
        append(tr("SSH Clone URL: ") + created.sshUrl);
    });
}

void GitLabSetupDialog::listProjects() {
    QString address;
    QString authorization;
    QString label;
    const bool bitbucket = serviceKey == QLatin1String("bitbucket");
    if (serviceKey == QLatin1String("github")) {
        address = endpoint("github_api_url") + QStringLiteral("/user/repos");
        authorization = QStringLiteral("token ");
        label = QStringLiteral("GitHub");
    } else if (serviceKey == QLatin1String("skellan")) {
        address = server->text() + QStringLiteral("/user/repos");
        authorization = QStringLiteral("token ");
        label = QStringLiteral("Skellan");
    } else if (bitbucket) {
        const QString username = bitbucketUsername();
        if (username.isEmpty()) {
            append(tr("Bitbucket username is empty. Please provide a valid username."));
            return;
        }
        address = endpoint("bitbucket_api_url") + QStringLiteral("/2.0/repositories/") + pathSegment(username);
        authorization = QStringLiteral("Bearer ");
        label = QStringLiteral("Bitbucket");
    } else {
        address = server->text() + QStringLiteral("/api/v4/projects");
        authorization = QStringLiteral("Bearer ");
        label = QStringLiteral("GitLab");
    }
    const QUrl url(address);
    if (!mayCarryToken(url))
        return;
    QNetworkReply* reply = send("GET", url, authorization + token->text(), QByteArray(), true);
    connect(reply, &QNetworkReply::finished, this, [this, reply, label, bitbucket] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            append(tr("Error:") + reply->errorString());
            qDebug() << "Project listing failed:" << withoutUrlUserInfo(reply->errorString());
            return;
        }
        const QByteArray answer = reply->readAll();
        const auto projects = bitbucket ? readBitbucketRepositories(answer) : readHostingList(answer);
        if (!projects)
            return;
        for (const HostingListEntry& entry : *projects) {
            const QString line = QStringLiteral("Project ID:%1, Name:%2, Description:%3")
                                     .arg(entry.id, entry.name,
                                          entry.hasDescription ? entry.description : QStringLiteral("No description"));
            append(line);
            qDebug().noquote() << line;
        }
        append(QStringLiteral("Total number of %1: %2").arg(label).arg(projects->size()));
    });
}

} // namespace brantel::hosting
