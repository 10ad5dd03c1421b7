#pragma once

#include <QString>
#include <QStringList>

namespace brantel::hosting {

// The hosting services by their keys ("github", "gitlab", "bitbucket", "skellan"): the group
// names of "integrations.json" and the "service" of the sign-in exchange.
QStringList hostingServiceKeys();
// "GitHub", "GitLab", "Bitbucket", "Skellan"; "GitLab" for any other key.
QString hostingServiceLabel(const QString& serviceKey);

// The services' public addresses (scheme and host, no trailing "/") and the two sign-in ids,
// by name: "github_web_url", "github_api_url", "bitbucket_web_url", "bitbucket_api_url",
// "gitlab_web_url", "github_oauth_client_id", "bitbucket_oauth_consumer_key". They ship in the
// program (":/hosting/hosting_endpoints.json"; the ids empty) and "settings.json" may override
// each by the same key. Read at every call; empty for an unknown name.
QString hostingEndpoint(const QString& name);

// The address the setup dialog shows while a service's "server_url" is empty: GitHub's and
// Bitbucket's public addresses for theirs, for "skellan" the "server_url" of the "skellan" group
// of "servers.json" (possibly empty), GitLab's for any other key.
QString defaultServerAddress(const QString& serviceKey);

} // namespace brantel::hosting
