#pragma once

#include <QString>

#include "GameScript.h"

namespace brantel::remote {

// A repository's ".git/config" read as a property script: a section header such as
// [remote "origin"] becomes a variable named "[remote" whose value is "\"origin\"]", and
// "url = x" a variable "url" with the value x. False (logged) when it cannot be loaded.
bool loadRepoConfigScript(const QString& configPath, Vantorel::GameScript& script);

// The remote name of a "[remote" header value: "\"origin\"]" gives "origin".
QString remoteSectionName(const QString& headerValue);

// The configuration file of a repository folder: ".git/config", else "config" (bare); "" when
// neither exists.
QString repoConfigPath(const QString& folder);

} // namespace brantel::remote
