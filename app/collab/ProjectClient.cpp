#include "ProjectClient.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include "ChatReplies.h"
#include "CollaborationRequests.h"
#include "Prompts.h"
#include "ServerClient.h"
#include "UrlText.h"

namespace brantel::collab {

namespace {

// One POST with the account's identity and the keys, through a client made for it.
QJsonObject postWithIdentity(const char* path, const QJsonObject& keys, QString* description = nullptr) {
    QJsonObject body = accountIdentity();
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
        body.insert(it.key(), it.value());
    ServerClient client;
    const QJsonObject reply = client.post(collaborationUrl(QLatin1String(path)), body);
    // A request that never left (no server, or an address the rule refuses) has no reply body:
    // its reason stands in, so that the box says why.
    if (description)
        *description = client.lastDescription().isEmpty() ? client.lastError() : client.lastDescription();
    return reply;
}

} // namespace

bool ProjectClient::createProject(const QString& name, const QString& description) {
    const QJsonObject reply = postWithIdentity(
        "/api/projects/create", {{QStringLiteral("name"), name}, {QStringLiteral("description"), description}});
    failed = !replySucceeded(reply);
    if (failed)
        prompts().critical(nullptr, QStringLiteral("Project Creation Failed"),
                           collaborationFailureText(QStringLiteral("The project was not created. Please try again later.")));
    return !failed;
}

bool ProjectClient::deleteProject(const QString& projectName) {
    const QJsonObject reply = postWithIdentity("/api/projects/delete", {{QStringLiteral("project_name"), projectName}});
    failed = !replySucceeded(reply);
    if (failed)
        prompts().critical(nullptr, QStringLiteral("Delete Project Failed"),
                           collaborationFailureText(QStringLiteral("Could not delete the project. Please try again later.")));
    else
        prompts().information(nullptr, QStringLiteral("Success"), QStringLiteral("Project deleted successfully."));
    return !failed;
}

const QList<KanbanProject>& ProjectClient::fetchProjects() {
    QString description;
    const QJsonObject reply = postWithIdentity("/api/projects/query_all", {}, &description);
    projects.clear();
    failed = !reply.contains(QLatin1String("projects"));
    if (failed) {
        // A reply that came but lacks the list says so, with the server's own message where it
        // gave one; a request that failed says what the transport said. Texts from a reply or a
        // URL lose their user info.
        QString why = reply.value(QLatin1String("message")).toString();
        if (!reply.isEmpty())
            why = QStringLiteral("The server's reply holds no \"projects\"%1.")
                      .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        if (why.isEmpty())
            why = description.isEmpty() ? QStringLiteral("The server gave no reply.") : description;
        prompts().critical(nullptr, QStringLiteral("Fetch Projects Failed"), collaborationFailureText(withoutUrlUserInfo(why)));
        return projects;
    }
    for (const QJsonValue& value : reply.value(QLatin1String("projects")).toArray())
        projects.append(readKanbanProject(value.toObject()));
    return projects;
}

const QList<KanbanMember>& ProjectClient::fetchProjectMembers() {
    QString description;
    const QJsonObject reply =
        postWithIdentity("/api/kanban/members", {{QStringLiteral("project_uuid"), currentUuid}}, &description);
    members.clear();
    membersFailure.clear();
    if (!replySucceeded(reply)) {
        // The server's own message where it gave one (in a reply, or in the body of an error
        // status), else what the transport said.
        QString why = reply.value(QLatin1String("message")).toString();
        if (why.isEmpty() && !reply.isEmpty())
            why = QStringLiteral("the server did not answer with a success.");
        if (why.isEmpty()) {
            const QString message =
                QJsonDocument::fromJson(description.toUtf8()).object().value(QLatin1String("message")).toString();
            why = message.isEmpty() ? description : message;
        }
        membersFailure = collaborationFailureText(withoutUrlUserInfo(why));
        qDebug() << "Error fetching team members:" << membersFailure;
        return members;
    }
    for (const QJsonValue& value : reply.value(QLatin1String("members")).toArray())
        members.append(readKanbanMember(value.toObject()));
    return members;
}

} // namespace brantel::collab
