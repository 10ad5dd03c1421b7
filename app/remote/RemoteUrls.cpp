/*
 * Sorts remote URLs into HTTP, SSH and local paths, takes SSH URLs apart, and makes relative local
 * paths absolute. The tests work on the text alone and contact nothing. For a looked-up remote,
 * resolveRemoteUrls takes the base from remoteBaseFolder and passes each stored URL through
 * resolvedRemoteUrl, which hands back unchanged whatever is not a relative path.
 */
#include "RemoteUrls.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include "ChildProcess.h"

#include <git2.h>

namespace brantel::remote {

bool isHttpUrl(const QString& url)
{
    const QString text = url.trimmed().toLower();
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

bool isHttpsUrl(const QString& url)
{
    return url.trimmed().toLower().startsWith(QLatin1String("https://"));
}

bool isSshUrl(const QString& url)
{
    const QString trimmed = url.trimmed();
    const QString text = trimmed.toLower();
    if (text.startsWith(QLatin1String("ssh://")) || text.startsWith(QLatin1String("git@")))
        return true;
    static const QRegularExpression scpForm(QStringLiteral("^[^/@:]+@[^/:]+:"));
    return scpForm.match(trimmed).hasMatch();
}

bool isLocalPathUrl(const QString& url)
{
    const QString text = url.trimmed();
    if (text.isEmpty())
        return false;
    if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return true;
    if (text.contains(QLatin1String("://")))
        return false;
    // "./a:b" is a path, as its '/' comes before the ':'; "host:dir/x" is not.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return colon < 0 || (slash >= 0 && slash < colon);
}

QString localFolderOfUrl(const QString& url)
{
    if (!isLocalPathUrl(url))
        return QString();
    const QString text = url.trimmed();
    return text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) ? QUrl(text).toLocalFile() : text;
}

bool isUsableRemoteName(const QString& text)
{
    const QString name = text.trimmed();
    // Prefix tests suffice: git allows no space in a remote's name, so no real remote begins like
    // these entries.
    return !name.isEmpty() && !name.startsWith(QLatin1String("Add Remote")) &&
           !name.startsWith(QLatin1String("Create Remote"));
}

QString remoteNameOfSelection(const QString& text)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    return slash > 0 ? text.left(slash) : text;
}

QString privateKeyPathFor(const QString& publicKeyPath)
{
    const qsizetype dot = publicKeyPath.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? publicKeyPath : publicKeyPath.left(dot);
}

SshTarget sshTargetOfUrl(const QString& url)
{
    SshTarget target;
    const QStringList atParts = url.split(QLatin1Char('@'));
    // The result still has valid == false here, and callers have to check it before using the
    // other fields.
    if (atParts.size() != 2)
        return target;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    target.user = atParts[0].split(separators).last();
    const QString rest = atParts[1];
    const QStringList colonParts = rest.split(QLatin1Char(':'));
    if (colonParts.size() == 2) {
        target.host = colonParts[0];
        target.path = colonParts[1];
        // A number between the ':' and the next '/' is the port: "example.org:2222/x.git" gives
        // port 2222 and path "/x.git". In "example.org:team/x.git" the word "team" is no number,
        // so the port stays 22 and the path stays whole.
        const qsizetype slash = target.path.indexOf(QLatin1Char('/'), 1);
        if (slash > 0) {
            bool isNumber = false;
            const int port = target.path.left(slash).toInt(&isNumber);
            if (isNumber) {
                target.port = port;
                target.path = target.path.mid(slash);
            }
        }
    } else {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        target.host = slash < 0 ? rest : rest.left(slash);
        target.path = slash < 0 ? QString() : rest.mid(slash);
    }
    target.valid = true;
    return target;
}

QString resolvedRemoteUrl(const QString& url, const QString& baseFolder)
{
    // Without a base folder a relative URL is returned as it is.
    if (url.isEmpty() || baseFolder.isEmpty() || url.startsWith(QLatin1Char('/')))
        return url;
    if (url.contains(QLatin1String("://")))
        return url;
    // git's own test: a ':' before any '/' makes host:path (scp form), not a local path.
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    const qsizetype slash = url.indexOf(QLatin1Char('/'));
    if (colon >= 0 && (slash < 0 || colon < slash))
        return url;
    // Joined, not cleaned: ".." then goes through a symlinked top as the kernel (and git) take it.
    QString base = baseFolder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The root already ends in '/', so adding another would give "//x". Otherwise "/srv/work" and
    // "../origin.git" give "/srv/work/../origin.git".
    return base == QLatin1String("/") ? base + url : base + QLatin1Char('/') + url;
}

QString remoteBaseFolder(git_repository* repo)
{
    if (!repo)
        return {};
    // Null for a bare repository, which has no work tree.
    const char* folder = git_repository_workdir(repo);
    if (!folder)
        folder = git_repository_path(repo);
    if (!folder)
        return {};
    // The size test keeps the root folder "/" from being cut down to an empty string.
    QString base = QFile::decodeName(folder);
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString resolvedRemoteUrl(git_repository* repo, const QString& url)
{
    return resolvedRemoteUrl(url, remoteBaseFolder(repo));
}

void resolveRemoteUrls(git_remote* remote, git_repository* repo)
{
    if (!remote || !repo)
        return;
    const QString base = remoteBaseFolder(repo);
    const auto resolve = [&](const char* stored, auto setInstance) {
        // A remote without a push URL of its own returns null; it is left unset, and libgit2 then
        // pushes to the fetch URL.
        if (!stored)
            return;
        // Copied first, because the stored text belongs to the remote and the setter replaces it.
        const QString url = QString::fromUtf8(stored);
        const QString resolved = resolvedRemoteUrl(url, base);
        if (resolved != url)
            setInstance(remote, resolved.toUtf8().constData());
    };
    resolve(git_remote_url(remote), git_remote_set_instance_url);
    resolve(git_remote_pushurl(remote), git_remote_set_instance_pushurl);
}

QString shellQuoted(const QString& value)
{
    return shellSingleQuoted(value);
}

} // namespace brantel::remote
