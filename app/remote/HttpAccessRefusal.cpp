/*
 * Recognises a 403 by the text of libgit2's message and rewrites it with the server, taken from
 * the attempt's URL, and the user of its last login.
 */
#include "HttpAccessRefusal.h"

#include "HttpLoginBinding.h"
#include "RemoteAttempt.h"
#include "UrlText.h"

namespace brantel::remote {

bool isHttpAccessRefusal(const QString& message)
{
    return message.contains(QLatin1String("unexpected http status code: 403"), Qt::CaseInsensitive);
}

QString withHttpAccessRefusalExplained(const QString& message, const RemoteAttempt* attempt)
{
    if (!isHttpAccessRefusal(message))
        return message;
    const QString server = withoutUrlUserInfo(attempt ? loginServerOf(attempt->url(), false) : QString());
    const QString who = server.isEmpty() ? QStringLiteral("The server") : server;
    // Both values go in through one arg call, so a "%2" inside the server's text is not replaced
    // by the user name.
    if (attempt && attempt->lastLogin && !attempt->lastLogin->user.isEmpty())
        return QStringLiteral("%1 refused access (403) for the user %2: it took the login but does not let that "
                              "user reach this repository.")
            .arg(who, attempt->lastLogin->user);
    return QStringLiteral("%1 refused access (403) to a request without a login.").arg(who);
}

} // namespace brantel::remote
