#include "RemoteUrls.h"

#include <QRegularExpression>
#include <QStringList>

#include "ChildProcess.h"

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

bool isUsableRemoteName(const QString& text)
{
    const QString name = text.trimmed();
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
    if (atParts.size() != 2)
        return target;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    target.user = atParts[0].split(separators).last();
    const QString rest = atParts[1];
    const QStringList colonParts = rest.split(QLatin1Char(':'));
    if (colonParts.size() == 2) {
        target.host = colonParts[0];
        target.path = colonParts[1];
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

QString shellQuoted(const QString& value)
{
    return shellSingleQuoted(value);
}

} // namespace brantel::remote
