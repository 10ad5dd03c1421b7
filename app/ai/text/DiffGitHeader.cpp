/*
 * Reads the two paths out of a "diff --git" line, whether they are bare, quoted or contain blanks.
 * splitDiffGitHeader finds the raw tokens, unquoteDiffGitPath decodes one and drops its "a/" or
 * "b/", and normalizeArtifactPath makes the result a clean relative path. parseDiffGitHeader runs
 * the three in that order.
 */
#include "DiffGitHeader.h"

#include <QByteArray>
#include <QDir>

namespace brantel::ai {

namespace {

// End of a double-quoted token opening at `from`, one past its closing quote; -1 when unclosed.
qsizetype quotedTokenEnd(const QString& line, qsizetype from)
{
    for (qsizetype i = from + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            return i + 1;
    }
    return -1;
}

// A quote that is never closed is treated as an ordinary character, and the token then ends at the
// next blank.
qsizetype diffHeaderTokenEnd(const QString& line, qsizetype from)
{
    if (line.at(from) == QLatin1Char('"')) {
        const qsizetype end = quotedTokenEnd(line, from);
        if (end > 0)
            return end;
    }
    qsizetype end = from;
    while (end < line.size() && !line.at(end).isSpace())
        ++end;
    return end;
}

qsizetype skipBlanks(const QString& line, qsizetype from)
{
    while (from < line.size() && line.at(from).isSpace())
        ++from;
    return from;
}

int octalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('7') ? c.unicode() - '0' : -1;
}

// Git's C quoting: \a \b \t \n \v \f \r \" \\ and up to three octal digits for one byte.
QString decodeCQuoted(QStringView body)
{
    // Escapes are collected as bytes and decoded as UTF-8 once at the end, because one character
    // may span several escapes: \303\251 gives the bytes C3 and A9, which together are "é".
    QByteArray bytes;
    bytes.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c != QLatin1Char('\\') || i + 1 == body.size()) {
            bytes.append(QStringView(&body.data()[i], 1).toUtf8());
            continue;
        }
        const QChar next = body.at(++i);
        if (octalDigit(next) >= 0) {
            int value = 0;
            int digits = 0;
            while (digits < 3 && i < body.size() && octalDigit(body.at(i)) >= 0) {
                value = value * 8 + octalDigit(body.at(i));
                ++i;
                ++digits;
            }
            // The digit loop stops one past the last digit and the for loop steps on again, so
            // without this the next character would be lost.
            --i;
            // Three octal digits can reach 511, so only the low eight bits are kept.
            bytes.append(char(value & 0xff));
            continue;
        }
        switch (next.unicode()) {
        case 'a': bytes.append('\a'); break;
        case 'b': bytes.append('\b'); break;
        case 't': bytes.append('\t'); break;
        case 'n': bytes.append('\n'); break;
        case 'v': bytes.append('\v'); break;
        case 'f': bytes.append('\f'); break;
        case 'r': bytes.append('\r'); break;
        case '"': bytes.append('"'); break;
        case '\\': bytes.append('\\'); break;
        default: // unknown escape: kept as written
            bytes.append('\\');
            bytes.append(QStringView(&body.data()[i], 1).toUtf8());
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QString normalizeArtifactPath(const QString& path)
{
    // An empty result means no usable path. Leading slashes are removed as well, so "/src/x.cpp"
    // becomes "src/x.cpp", while a leading "../" stays.
    QString result = QDir::cleanPath(QDir::fromNativeSeparators(path).trimmed());
    if (result == QLatin1String("."))
        result.clear();
    qsizetype start = 0;
    while (result.mid(start, 2) == QLatin1String("./"))
        start += 2;
    while (start < result.size() && result.at(start) == QLatin1Char('/'))
        ++start;
    return result.mid(start);
}

bool splitDiffGitHeader(const QString& line, QString& firstToken, QString& secondToken)
{
    firstToken.clear();
    secondToken.clear();
    static const QLatin1String prefix("diff --git ");
    if (!line.startsWith(prefix))
        return false;
    // Starts on the blank that ends the prefix, so additional blanks before the first token are
    // accepted.
    const qsizetype firstStart = skipBlanks(line, prefix.size() - 1);
    if (firstStart == prefix.size() - 1 || firstStart == line.size())
        return false;
    const qsizetype firstEnd = diffHeaderTokenEnd(line, firstStart);
    const qsizetype secondStart = skipBlanks(line, firstEnd);
    if (secondStart > firstEnd && secondStart < line.size()) {
        const qsizetype secondEnd = diffHeaderTokenEnd(line, secondStart);
        // Two tokens count only if the second ends the line. Otherwise a bare name contains blanks
        // and the split would be in the wrong place, so the symmetric form below is tried.
        if (secondEnd == line.size()) {
            firstToken = line.mid(firstStart, firstEnd - firstStart);
            secondToken = line.mid(secondStart);
            return true;
        }
    }
    // Git quotes only special characters, so a name with blanks arrives bare: "a/P b/P".
    const QStringView rest = QStringView(line).sliced(prefix.size());
    // "a/P b/P" is five fixed characters plus the path twice, so its length is odd and at least 7.
    // For "a/my file b/my file" it is 19, which makes half (19 - 5) / 2 = 7, the length of "my
    // file". This works only when both paths are equal; a rename with blanks in bare names gives
    // false.
    if (rest.size() < 7 || rest.size() % 2 == 0 || !rest.startsWith(QLatin1String("a/")))
        return false;
    const qsizetype half = (rest.size() - 5) / 2;
    const QStringView path = rest.sliced(2, half);
    const QStringView other = rest.sliced(2 + half);
    if (!other.startsWith(QLatin1String(" b/")) || other.sliced(3) != path)
        return false;
    firstToken = QStringLiteral("a/").append(path);
    secondToken = QStringLiteral("b/").append(path);
    return true;
}

QString unquoteDiffGitPath(const QString& token)
{
    QString path = token.trimmed();
    const bool quoted = path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"'));
    if (quoted)
        path = decodeCQuoted(QStringView(path).sliced(1, path.size() - 2));
    // Done after decoding, since the prefix sits inside the quotes. Only one prefix is removed, so
    // "a/a/x" keeps its folder and becomes "a/x".
    if (path.startsWith(QLatin1String("a/")) || path.startsWith(QLatin1String("b/")))
        path.remove(0, 2);
    // A quoted token is already decoded; unescaping it again would eat backslashes that belong to
    // the name.
    if (quoted || !path.contains(QLatin1Char('\\')))
        return path;
    // One pass, so that \\\" becomes a backslash and a quote rather than being read twice.
    QString unescaped;
    unescaped.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\') && i + 1 < path.size()
            && (path.at(i + 1) == QLatin1Char('"') || path.at(i + 1) == QLatin1Char('\\')))
            unescaped.append(path.at(++i));
        else
            unescaped.append(c);
    }
    return unescaped;
}

QString parseDiffGitPath(const QString& token)
{
    return normalizeArtifactPath(unquoteDiffGitPath(token));
}

// Both outputs are cleared first, so a line that is not a header leaves no old paths behind. One
// non-empty path is enough for true, so callers must be ready for the other to be empty.
bool parseDiffGitHeader(const QString& line, QString& firstPath, QString& secondPath)
{
    QString first, second;
    firstPath.clear();
    secondPath.clear();
    if (!splitDiffGitHeader(line, first, second))
        return false;
    firstPath = parseDiffGitPath(first);
    secondPath = parseDiffGitPath(second);
    return !firstPath.isEmpty() || !secondPath.isEmpty();
}

} // namespace brantel::ai
