/*
 * Finds a repository's configuration file, loads it into a GameScript and takes remote names out
 * of its section headers.
 */
#include "RepoConfigScript.h"

#include <QFileInfo>

#include "Log.h"

namespace brantel::remote {

bool loadRepoConfigScript(const QString& configPath, Vantorel::GameScript& script)
{
    const QByteArray path = configPath.toUtf8();
    script = Vantorel::GameScript(Vantorel::Str("config"), Vantorel::Str(path.constData()), false, true, false);
    script.setSlashComments(false);
    script.setValuePrefixChar('=');
    Vantorel::Log::debugf("config file %s\n", path.constData());
    if (!script.load()) {
        Vantorel::Log::error("unable to load repo config\n");
        return false;
    }
    return true;
}

QString remoteSectionName(const QString& headerValue)
{
    // Below three characters the length would be negative, which mid() takes as "to the end".
    return headerValue.size() < 3 ? QString() : headerValue.mid(1, headerValue.size() - 3);
}

QString repoConfigPath(const QString& folder)
{
    // Tried first, because a work tree may have a file named "config" of its own.
    if (QFileInfo::exists(folder + QStringLiteral("/.git/config")))
        return folder + QStringLiteral("/.git/config");
    if (QFileInfo::exists(folder + QStringLiteral("/config")))
        return folder + QStringLiteral("/config");
    return QString();
}

} // namespace brantel::remote
