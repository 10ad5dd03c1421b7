/*
 * Turns a URL into a comparable server name and keeps, in the credentials document, a list of
 * which login may go to which server. An entry is found again by user name and digest, so the
 * password itself is not written to the list. loginServerOf gives the form that servers are
 * compared in; loginServerCovers compares plain text and normalises nothing, so it relies on both
 * sides being in that form.
 */
#include "HttpLoginBinding.h"

#include <QCryptographicHash>
#include <QUrl>

#include <git2.h>

#include "ConfigUrlMatch.h"
#include "Log.h"
#include "RemoteAttempt.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "UrlText.h"

namespace brantel::remote {

namespace {

constexpr char bindingsKey[] = "http_login_servers";

int defaultPort(const QString& scheme)
{
    // For any other scheme -1 matches no written port, so an explicit port stays in the server's
    // name.
    return scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
}

QString pathOf(const QUrl& url)
{
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString loginDigestText(const QString& user, const QString& password)
{
    // The zero byte keeps the two parts apart: without it user "ab" with password "c" and user "a"
    // with password "bc" would give the same digest.
    return QString::fromLatin1(
        QCryptographicHash::hash(user.toUtf8() + '\0' + password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString textOf(Vantorel::DicVar* value)
{
    return value ? toQString(value->getValue()) : QString();
}

} // namespace

QString loginServerOf(const QString& url, bool withPath)
{
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    QString server = scheme + QStringLiteral("://") + parsed.host().toLower();
    const int port = parsed.port();
    if (port != -1 && port != defaultPort(scheme))
        server += QLatin1Char(':') + QString::number(port);
    if (withPath)
        server += pathOf(parsed);
    return server;
}

bool credentialUsesHttpPath(git_repository* repo, const QString& url)
{
    git_config* snapshot = gitConfigSnapshotFor(repo);
    const std::optional<QString> value =
        snapshot ? urlMatchedConfigValue(snapshot, QStringLiteral("credential"), QStringLiteral("usehttppath"), url)
                 : std::nullopt;
    git_config_free(snapshot);
    int uses = 0;
    const bool parsed = value && git_config_parse_bool(&uses, value->toUtf8().constData()) == 0;
    // A value that is no boolean counts as false; the error it leaves in libgit2 is cleared so
    // that no later message shows it.
    git_error_clear();
    return parsed && uses;
}

bool loginServerCovers(const QString& bound, const QString& asking)
{
    // Without this check an empty binding would equal an empty asking server.
    if (bound.isEmpty())
        return false;
    if (bound == asking)
        return true;
    // A binding without a path names the server: "https://host" covers "https://host/r.git"
    // but not "https://host.evil" or "https://host:8443".
    const qsizetype schemeEnd = bound.indexOf(QStringLiteral("://"));
    const bool boundHasPath = schemeEnd >= 0 && bound.indexOf(QLatin1Char('/'), schemeEnd + 3) >= 0;
    return !boundHasPath && asking.startsWith(bound + QLatin1Char('/'));
}

QStringList serversBoundToLogin(const QString& user, const QString& password)
{
    QStringList servers;
    if (user.isEmpty() || password.isEmpty() || !credentialsDocument.has(bindingsKey))
        return servers;
    const QString digest = loginDigestText(user, password);
    Vantorel::DicVar* list = credentialsDocument.getVar(bindingsKey);
    for (int i = 0; i < list->getChildCount(); ++i) {
        Vantorel::DicVar* entry = list->getElement(i);
        if (entry->getChildCount() == 0 || !entry->has("server") || !entry->has("login"))
            continue;
        if (textOf(entry->get("user")) == user && textOf(entry->get("login")) == digest)
            servers << textOf(entry->get("server"));
    }
    return servers;
}

bool bindLoginToServer(const QString& server, const QString& user, const QString& password)
{
    if (serversBoundToLogin(user, password).contains(server))
        return true;
    Vantorel::DicVar* list = credentialsDocument.getVar(bindingsKey);
    // A value of another kind is emptied and made an array before the entry is appended; what it
    // held is dropped.
    if (list->getKind() != Vantorel::DicVar::KindArray) {
        list->getChildren().clear();
        list->reset();
        list->setKind(Vantorel::DicVar::KindArray);
    }
    Vantorel::DicVar entry;
    entry.setKind(Vantorel::DicVar::KindObject);
    entry.addString(Vantorel::Str("server"), toStr(server));
    entry.addString(Vantorel::Str("user"), toStr(user));
    entry.addString(Vantorel::Str("login"), toStr(loginDigestText(user, password)));
    list->append(entry);
    const bool saved = !credentialsDocument.getPath().isEmpty() && credentialsDocument.save();
    Vantorel::Log::infof("The login of %s stored in Settings goes to %s from now on%s\n", user.toUtf8().constData(),
                         withoutUrlUserInfo(server).toUtf8().constData(), saved ? "" : " (not saved)");
    return saved;
}

} // namespace brantel::remote
