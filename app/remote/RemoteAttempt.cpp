#include "RemoteAttempt.h"

#include <git2.h>

namespace brantel::remote {

namespace {

thread_local RemoteAttempt* innermost = nullptr;

QString configuredPath(git_config* config, const char* key)
{
    git_buf value = GIT_BUF_INIT;
    QString path;
    if (config && git_config_get_path(&value, config, key) == 0)
        path = QString::fromUtf8(value.ptr ? value.ptr : "");
    git_buf_dispose(&value);
    git_error_clear();
    return path;
}

} // namespace

CaLocations caLocationsFor(git_repository* repo)
{
    git_config* config = nullptr;
    git_config* snapshot = nullptr;
    if (repo)
        git_repository_config_snapshot(&snapshot, repo);
    else if (git_config_open_default(&config) == 0)
        git_config_snapshot(&snapshot, config);
    git_config_free(config);
    git_error_clear();
    CaLocations locations;
    // git lets its environment override its configuration.
    locations.file = qEnvironmentVariableIsSet("GIT_SSL_CAINFO") ? qEnvironmentVariable("GIT_SSL_CAINFO")
                                                                 : configuredPath(snapshot, "http.sslCAInfo");
    locations.folder = qEnvironmentVariableIsSet("GIT_SSL_CAPATH") ? qEnvironmentVariable("GIT_SSL_CAPATH")
                                                                   : configuredPath(snapshot, "http.sslCAPath");
    git_config_free(snapshot);
    return locations;
}

RemoteAttempt::RemoteAttempt(QString url, CaLocations locations)
    : target(std::move(url)), ca(std::move(locations)), outer(innermost)
{
    innermost = this;
}

RemoteAttempt::~RemoteAttempt()
{
    innermost = outer;
}

RemoteAttempt* RemoteAttempt::current()
{
    return innermost;
}

} // namespace brantel::remote
