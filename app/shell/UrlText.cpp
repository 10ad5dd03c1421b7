#include "UrlText.h"

#include <cctype>

namespace brantel {

namespace {

bool endsAuthority(char c)
{
    return c == '/' || c == '?' || c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' ||
           c == '"';
}

bool endsWord(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"' || c == '<' || c == '>' ||
           c == '(' || c == ')' || c == ',' || c == ';' || c == '=';
}

bool isSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool isHttpScheme(std::string_view scheme)
{
    std::string lower(scheme);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "http" || lower == "https";
}

// The user-info of "scheme://" URLs: all of it for http and https, where a lone name is as
// often a token; elsewhere only a "user:password" form, so that "ssh://git@host/r" keeps the
// name it needs.
std::string withoutSchemeUserInfo(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t separator = text.find("://", position);
        if (separator == std::string_view::npos)
            break;
        size_t schemeStart = separator;
        while (schemeStart > position && isSchemeChar(text[schemeStart - 1]))
            --schemeStart;
        const size_t authority = separator + 3;
        size_t end = authority;
        while (end < text.size() && !endsAuthority(text[end]))
            ++end;
        // The last '@' counts, as passwords may hold an unescaped '@'.
        const std::string_view hostPart = text.substr(authority, end - authority);
        const size_t at = hostPart.rfind('@');
        result.append(text.substr(position, authority - position));
        position = authority;
        if (at != std::string_view::npos) {
            const std::string_view userInfo = hostPart.substr(0, at);
            if (isHttpScheme(text.substr(schemeStart, separator - schemeStart)) ||
                userInfo.find(':') != std::string_view::npos)
                position = authority + at + 1;
        }
    }
    result.append(text.substr(position));
    return result;
}

// A "user:password@" at the start of a word without a scheme ("alice:pw@host:r"); the
// scp-like "git@host:r" has no ':' before its '@' and stays.
std::string withoutBarePasswords(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        if (endsWord(text[position])) {
            result.push_back(text[position++]);
            continue;
        }
        size_t end = position;
        while (end < text.size() && !endsWord(text[end]))
            ++end;
        const std::string_view word = text.substr(position, end - position);
        const size_t at = word.substr(0, word.find('/')).rfind('@');
        if (at != std::string_view::npos && word.substr(0, at).find(':') != std::string_view::npos)
            result.append(word.substr(at + 1));
        else
            result.append(word);
        position = end;
    }
    return result;
}

} // namespace

std::string withoutUrlUserInfo(std::string_view text)
{
    if (text.find('@') == std::string_view::npos)
        return std::string(text);
    // URLs first: their authority is settled there, and a word holding "://" has a '/' before
    // any '@' the second pass would look at.
    return withoutBarePasswords(withoutSchemeUserInfo(text));
}

QString withoutUrlUserInfo(const QString& text) {
    if (!text.contains(QLatin1Char('@')))
        return text;
    const QByteArray bytes = text.toUtf8();
    // The delimiters are ASCII, so working on the UTF-8 bytes never splits a character.
    return QString::fromStdString(withoutUrlUserInfo(std::string_view(bytes.constData(), size_t(bytes.size()))));
}

} // namespace brantel
