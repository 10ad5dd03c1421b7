#include "UrlText.h"

namespace brantel {

std::string withoutUrlUserInfo(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t scheme = text.find("://", position);
        if (scheme == std::string_view::npos)
            break;
        const size_t authority = scheme + 3;
        // The authority ends at the first '/', '?', '#' or white space; an '@' before that
        // ends the user-info. The last '@' counts, as passwords may hold an unescaped '@'.
        size_t end = authority;
        while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' && text[end] != ' ' &&
               text[end] != '\t' && text[end] != '\n' && text[end] != '\r' && text[end] != '\'' && text[end] != '"')
            ++end;
        const size_t at = text.substr(authority, end - authority).rfind('@');
        result.append(text.substr(position, authority - position));
        position = at == std::string_view::npos ? authority : authority + at + 1;
    }
    result.append(text.substr(position));
    return result;
}

QString withoutUrlUserInfo(const QString& text) {
    if (!text.contains(QLatin1String("://")))
        return text;
    const QByteArray bytes = text.toUtf8();
    // The delimiters are ASCII, so working on the UTF-8 bytes never splits a character.
    return QString::fromStdString(withoutUrlUserInfo(std::string_view(bytes.constData(), size_t(bytes.size()))));
}

} // namespace brantel
