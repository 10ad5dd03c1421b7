/*
 * Works out which extra certificate authorities git's environment and configuration name for a
 * URL, and keeps a per-thread chain of running remote operations. The constructor puts an attempt
 * on top of the chain and the destructor puts back the one beneath, so attempts must end in
 * reverse order on the thread that began them; local variables in nested scopes do this.
 */
#include "RemoteAttempt.h"

#include <git2.h>

#include "ConfigUrlMatch.h"

namespace brantel::remote {

namespace {

thread_local RemoteAttempt* innermost = nullptr;

// git's setting for url: http.<url>.<key> where one matches it, else http.<key>; a path.
QString configuredPath(git_config* config, const char* key, const QString& url)
{
    const std::optional<QString> value =
        urlMatchedConfigValue(config, QStringLiteral("http"), QString::fromLatin1(key), url);
    if (!value)
        return QString();
    // The buffer is disposed of on both outcomes. A leading "~/" is expanded to the home folder; a
    // value that cannot be expanded leaves the path empty, as if unset.
    git_buf expanded = GIT_BUF_INIT;
    QString path;
    if (git_config_parse_path(&expanded, value->toUtf8().constData()) == 0)
        path = QString::fromUtf8(expanded.ptr ? expanded.ptr : "");
    git_buf_dispose(&expanded);
    git_error_clear();
    return path;
}

} // namespace

git_config* gitConfigSnapshotFor(git_repository* repo)
{
    git_config* config = nullptr;
    git_config* snapshot = nullptr;
    if (repo)
        git_repository_config_snapshot(&snapshot, repo);
    else if (git_config_open_default(&config) == 0)
        git_config_snapshot(&snapshot, config);
    // Still null on the repository's road and when the default configuration did not open; freeing
    // null does nothing.
    git_config_free(config);
    git_error_clear();
    return snapshot;
}

CaLocations caLocationsFor(git_repository* repo, const QString& url)
{
    git_config* snapshot = gitConfigSnapshotFor(repo);
    CaLocations locations;
    // git lets its environment override its configuration.
    locations.file = qEnvironmentVariableIsSet("GIT_SSL_CAINFO") ? qEnvironmentVariable("GIT_SSL_CAINFO")
                                                                 : configuredPath(snapshot, "sslcainfo", url);
    // Being set is what counts, not being filled: a variable set to nothing yields an empty folder
    // and the configuration is not asked.
    locations.folder = qEnvironmentVariableIsSet("GIT_SSL_CAPATH") ? qEnvironmentVariable("GIT_SSL_CAPATH")
                                                                   : configuredPath(snapshot, "sslcapath", url);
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
