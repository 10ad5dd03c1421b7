/*
 * Picks the setting value that applies to a URL by comparing normalised URLs. Both the URL inside
 * a setting's name and the operation's URL go through the same parser, so differences of spelling
 * are gone before anything is compared. A pair that fits yields a rank, and the walk over the
 * configuration keeps the value with the highest rank, falling back to the setting without a URL.
 * A URL that cannot be parsed matches nothing and raises no error.
 */
#include "ConfigUrlMatch.h"

#include <QRegularExpression>
#include <QStringList>

#include <git2.h>

namespace brantel::remote {

namespace {

struct NormalUrl {
    QString scheme;
    bool hasUser = false;
    QString user;
    QString host;
    QString port; // empty for the scheme's default
    QString path;
};

bool unreserved(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Escapes of unreserved characters decoded, the others in upper case, as git spells them.
QString normalEscapes(const QString& text)
{
    // "%7e" becomes "~", while "%2f" becomes "%2F" and stays escaped, so it can never turn into a
    // path separator. A '%' without two characters after it, or with ones that are no hex number,
    // is copied as it stands.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 2 < text.size()) {
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                if (unreserved(char32_t(value)))
                    out += QChar(value);
                else
                    out += QLatin1Char('%') + text.mid(i + 1, 2).toUpper();
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "." and ".." segments resolved; a trailing '/' kept. Nothing when ".." climbs above the root.
std::optional<QString> normalPath(const QString& raw)
{
    // "/a/./b/../c" gives "/a/c", and "/a/b/.." gives "/a/". Empty segments are kept, so "/a//b"
    // stays different from "/a/b".
    QString path = raw.isEmpty() ? QStringLiteral("/") : raw;
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    QStringList kept;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& segment = segments[i];
        const bool last = i + 1 == segments.size();
        if (segment == QLatin1String(".")) {
            // The empty last segment makes the join below end in '/', since a final "." or ".."
            // names a folder.
            if (last)
                kept << QString();
            continue;
        }
        if (segment == QLatin1String("..")) {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            if (last)
                kept << QString();
            continue;
        }
        kept << segment;
    }
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

std::optional<NormalUrl> normalUrl(const QString& text)
{
    static const QRegularExpression schemeSyntax(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0 || !schemeSyntax.match(text.left(schemeEnd)).hasMatch())
        return std::nullopt;
    NormalUrl url;
    url.scheme = text.left(schemeEnd).toLower();
    const QString rest = text.mid(schemeEnd + 3);
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    qsizetype end = rest.indexOf(authorityEnd);
    if (end < 0)
        end = rest.size();
    QString authority = rest.left(end);
    // The last '@' ends the user part, so an unescaped '@' in a password does not end up in the
    // host.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        url.hasUser = true;
        // The password, if any, never counts.
        url.user = normalEscapes(authority.left(at).section(QLatin1Char(':'), 0, 0));
        authority = authority.mid(at + 1);
    }
    qsizetype portStart = -1;
    // A bracketed IPv6 address has colons of its own, so only one directly after the ']' starts a
    // port.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != QLatin1Char(':'))
                return std::nullopt;
            portStart = close + 1;
        }
    } else {
        portStart = authority.lastIndexOf(QLatin1Char(':'));
    }
    url.host = (portStart >= 0 ? authority.left(portStart) : authority).toLower();
    if (url.host.isEmpty() && url.scheme != QLatin1String("file"))
        return std::nullopt;
    // A colon with nothing after it counts as no port, the same as the scheme's default.
    if (portStart >= 0 && portStart + 1 < authority.size()) {
        bool ok = false;
        const int port = authority.mid(portStart + 1).toInt(&ok, 10);
        if (!ok || port <= 0 || port > 65535)
            return std::nullopt;
        const bool standard = (url.scheme == QLatin1String("http") && port == 80) ||
                              (url.scheme == QLatin1String("https") && port == 443);
        if (!standard)
            url.port = QString::number(port);
    }
    // Escapes go first, so that "%2E%2E" is resolved as "..". A query or fragment stays part of
    // the path.
    const std::optional<QString> path = normalPath(normalEscapes(rest.mid(end)));
    if (!path)
        return std::nullopt;
    url.path = *path;
    return url;
}

// One label of the pattern each: "*" stands for any single label.
bool hostMatches(const QString& pattern, const QString& host)
{
    // "*.example.com" fits "git.example.com", but neither "example.com" nor "a.b.example.com", as
    // the label counts must agree.
    const QStringList wanted = pattern.split(QLatin1Char('.'));
    const QStringList labels = host.split(QLatin1Char('.'));
    if (wanted.size() != labels.size())
        return false;
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (wanted[i] != QLatin1String("*") && wanted[i] != labels[i])
            return false;
    return true;
}

} // namespace

std::optional<ConfigUrlMatch> matchConfigUrl(const QString& configured, const QString& url)
{
    const std::optional<NormalUrl> pattern = normalUrl(configured);
    const std::optional<NormalUrl> target = normalUrl(url);
    if (!pattern || !target || pattern->scheme != target->scheme)
        return std::nullopt;
    ConfigUrlMatch match;
    // A setting without a user fits a URL with one, but ranks below an otherwise equal setting
    // that names it.
    if (pattern->hasUser) {
        if (!target->hasUser || pattern->user != target->user)
            return std::nullopt;
        match.user = true;
    }
    if (!hostMatches(pattern->host, target->host) || pattern->port != target->port)
        return std::nullopt;
    QString prefix = pattern->path;
    // Without its final '/', "/team/" also fits the path "/team", and the root becomes an empty
    // prefix that fits every path.
    if (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    if (!prefix.isEmpty()) {
        if (!target->path.startsWith(prefix))
            return std::nullopt;
        // The prefix must end at a segment border: "/team" fits "/team/x" but not "/teamwork". The
        // size test comes first, so the index stays within the path.
        if (target->path.size() != prefix.size() && target->path[prefix.size()] != QLatin1Char('/'))
            return std::nullopt;
    }
    match.host = int(pattern->host.size());
    // The root gives 1 and both "/team" and "/team/" give 6, so a trailing slash does not change
    // the rank.
    match.path = int(prefix.size()) + 1;
    return match;
}

std::optional<QString> urlMatchedConfigValue(git_config* config, const QString& section, const QString& key,
                                             const QString& url)
{
    if (!config)
        return std::nullopt;
    git_config_iterator* iterator = nullptr;
    // The section is escaped because libgit2 takes this text as a regular expression.
    const QByteArray expression = "^" + QRegularExpression::escape(section).toUtf8() + "\\.";
    if (git_config_iterator_glob_new(&iterator, config, expression.constData()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const QString head = section + QLatin1Char('.');
    const QString tail = QLatin1Char('.') + key;
    std::optional<QString> plain;
    std::optional<QString> matched;
    ConfigUrlMatch best;
    git_config_entry* entry = nullptr;
    // In git's order, the system's settings first: of equals, the last read wins.
    while (git_config_next(&entry, iterator) == 0) {
        const QString name = QString::fromUtf8(entry->name);
        // A key written without '=' has a null value and is read as empty text.
        const QString value = QString::fromUtf8(entry->value ? entry->value : "");
        if (name.compare(head + key, Qt::CaseInsensitive) == 0) {
            plain = value;
            continue;
        }
        if (!name.endsWith(tail, Qt::CaseInsensitive) || name.size() <= head.size() + tail.size())
            continue;
        const QString configured = name.mid(head.size(), name.size() - head.size() - tail.size());
        const std::optional<ConfigUrlMatch> match = matchConfigUrl(configured, url);
        if (match && (!matched || !(*match < best))) {
            best = *match;
            matched = value;
        }
    }
    git_config_iterator_free(iterator);
    git_error_clear();
    // A matching setting with an empty value still wins over the plain one, since the test is
    // whether a match was found, not whether it has text.
    return matched ? matched : plain;
}

} // namespace brantel::remote
