#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace brantel::hosting {

// The one-time secret of a sign-in: the lower-case hex SHA-256 of the time in milliseconds since
// the epoch (decimal) followed by a random UUID (36 characters, no braces).
QString signInStateValue(qint64 msecsSinceEpoch, const QString& uuid);
// The state of a GitHub or Bitbucket sign-in: the compact JSON object {"service_type",
// "service_url", "state_value"} (members in that order), every byte but letters, digits and
// "-._~" percent-encoded.
QByteArray encodedSignInState(const QString& stateValue, const QString& serviceUrl, const QString& serviceKey);

// The body of the token exchange with the collaboration server.
QJsonObject tokenExchangeBody(const QString& state, const QString& email, const QString& serviceKey,
                              const QString& serviceUrl);

// A token as the log shows it: a fixed row of asterisks, neither its characters nor its length.
QString maskedToken(const QString& token);

// The "New Project Name:" text split at "/" (empty parts kept): the last part is the name, the
// parts before it joined with "/" the namespace.
struct ProjectName {
    QString name;
    QString nameSpace;
    bool hasNamespace = false;
};
ProjectName splitProjectName(const QString& text);

// The project creation body of a service: "name", "namespace_id" with a namespace, and the
// service's own members.
QJsonObject projectRequestBody(const QString& serviceKey, const ProjectName& project);
// The GitLab group body: "name" as typed and "path" in lower case.
QJsonObject groupRequestBody(const QString& groupName);

// The uploaded key record: "title" "Brantel SSH Key" and the key line.
QJsonObject uploadedKeyRecord(const QString& keyText);

} // namespace brantel::hosting
