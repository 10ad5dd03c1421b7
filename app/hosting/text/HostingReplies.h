#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace brantel::hosting {

// "token" of the collaboration server's exchange reply; empty when missing or not a text.
QString readExchangeToken(const QByteArray& body);

// "username" and "email" of a GitLab "/api/v4/user" or Bitbucket "/2.0/user" reply.
struct HostingUser {
    QString username;
    QString email;
};
HostingUser readHostingUser(const QByteArray& body);

// One registered key: GitHub and GitLab name it "title", Bitbucket "label".
struct RegisteredKey {
    QString title;
    QString key;
};
// A GitHub or GitLab key list (a JSON array of {"title", "key"}); entries counts every element,
// as the paging does.
struct RegisteredKeyPage {
    QList<RegisteredKey> keys;
    qsizetype entries = 0;
};
RegisteredKeyPage readRegisteredKeys(const QByteArray& body);
// Bitbucket's {"values": [{"label", "key"}]}.
QList<RegisteredKey> readBitbucketKeys(const QByteArray& body);

// One group or project of a listing: "id" (a 32-bit integer as text, 0 when it is none; a
// Bitbucket repository's "uuid"), "name" and "description" when present.
struct HostingListEntry {
    QString id;
    QString name;
    QString description;
    bool hasDescription = false;
};
// The elements of a JSON array reply; nothing when the reply is not an array.
std::optional<QList<HostingListEntry>> readHostingList(const QByteArray& body);
// Bitbucket's repositories: the "values" array with "uuid" as the id; nothing without it.
std::optional<QList<HostingListEntry>> readBitbucketRepositories(const QByteArray& body);

// "http_url_to_repo" and "ssh_url_to_repo" of a project creation reply (empty when missing).
struct CreatedProject {
    QString httpUrl;
    QString sshUrl;
};
CreatedProject readCreatedProject(const QByteArray& body);

} // namespace brantel::hosting
