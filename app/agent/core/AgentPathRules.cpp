#include "AgentPathRules.h"

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace Agentic {

namespace {

bool isOctalDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('7');
}

// The character a backslash escape stands for; the character itself for any other.
QChar escapedCharacter(QChar c) {
    switch (c.unicode()) {
    case 'n': return QLatin1Char('\n');
    case 'r': return QLatin1Char('\r');
    case 't': return QLatin1Char('\t');
    case 'a': return QLatin1Char('\a');
    case 'b': return QLatin1Char('\b');
    case 'f': return QLatin1Char('\f');
    case 'v': return QLatin1Char('\v');
    default: return c; // '"', '\\' and everything else
    }
}

const std::array<const char*, 10> generatedNames = {".cache", "__pycache__", ".pytest_cache", ".mypy_cache", ".ruff_cache",
                                                    "node_modules", "dist", "build", "out", "target"};
const std::array<const char*, 7> generatedEndings = {".app", ".pyc", ".pyo", ".log", ".tmp", ".temp", ".ds_store"};

} // namespace

QString cleanPathText(const QString& path) {
    const QString text = QDir::fromNativeSeparators(path.trimmed());
    return text.isEmpty() ? QString() : QDir::cleanPath(text);
}

QString unquotePathText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('"')) || !trimmed.endsWith(QLatin1Char('"')))
        return trimmed;
    const QStringView inside = QStringView(trimmed).mid(1, trimmed.size() - 2);
    // git writes every byte outside printable ASCII as \ooo: bytes are gathered and decoded as
    // UTF-8 at the end, so that a character of several escapes comes back whole.
    QByteArray bytes;
    QString pending;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const QChar c = inside[i];
        if (c != QLatin1Char('\\')) {
            pending.append(c);
            continue;
        }
        if (i + 1 == inside.size()) {
            pending.append(c); // a backslash at the very end stays
            break;
        }
        if (i + 3 < inside.size() && isOctalDigit(inside[i + 1]) && isOctalDigit(inside[i + 2]) &&
            isOctalDigit(inside[i + 3])) {
            const int value = (inside[i + 1].unicode() - '0') * 64 + (inside[i + 2].unicode() - '0') * 8 +
                              (inside[i + 3].unicode() - '0');
            if (value <= 0xff) {
                bytes.append(pending.toUtf8());
                pending.clear();
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        pending.append(escapedCharacter(inside[i + 1]));
        ++i;
    }
    if (bytes.isEmpty())
        return pending;
    bytes.append(pending.toUtf8());
    return QString::fromUtf8(bytes);
}

QString normalizeRequestedPath(const QString& token) {
    return normalizeAnalystRequestedPath(unquotePathText(token));
}

QString normalizeAnalystRequestedPath(const QString& token) {
    QString path = cleanPathText(token);
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path == QLatin1String(".") ? QString() : path;
}

bool isSafeRelativePath(const QString& path) {
    const QString cleaned = QDir::cleanPath(path);
    // Not QDir::isRelativePath: it takes ":name" for a Qt resource, which is absolute to Qt but a
    // plain relative name to git and the file system.
    if (cleaned.isEmpty() || cleaned.startsWith(QLatin1Char('/')))
        return false;
    const QString parent = QStringLiteral("..");
    return !path.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(parent) &&
           !cleaned.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(parent);
}

bool isGeneratedPath(const QString& path) {
    QString text = normalizeRequestedPath(path).toLower();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return namesGeneratedOutput(text);
}

bool namesGeneratedOutput(const QString& text) {
    if (text.isEmpty())
        return true;
    for (const char* name : generatedNames)
        if (text == QLatin1String(name))
            return true;
    for (const char* name : generatedNames) {
        const QString component = QLatin1String(name) + QLatin1Char('/');
        if (text.startsWith(component) || text.contains(QLatin1Char('/') + component))
            return true;
    }
    if ((text + QLatin1Char('/')).contains(QLatin1String(".app/")))
        return true;
    for (const char* ending : generatedEndings)
        if (text.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

QString cleanCommitMessage(const QString& message) {
    static const QRegularExpression openingFence(QStringLiteral("^```[a-zA-Z0-9_-]*\\s*"));
    static const QRegularExpression closingFence(QStringLiteral("\\s*```$"));
    // Within one line: "\s" would also take the line breaks around a marker and join the body.
    static const QRegularExpression listMarker(QStringLiteral("^[ \\t]*[-*][ \\t]+"),
                                               QRegularExpression::MultilineOption);
    QString text = message.trimmed();
    if (text.startsWith(QLatin1String("```"))) {
        text.remove(openingFence);
        text.remove(closingFence);
    }
    text.remove(listMarker);
    text = text.trimmed();
    if (text.isEmpty())
        return QString::fromLatin1(placeholderCommitMessage);
    if (text.size() > 4000) {
        text.truncate(4000);
        // The cut never leaves half of a character behind.
        if (text.back().isHighSurrogate())
            text.chop(1);
        text = text.trimmed();
    }
    return text;
}

} // namespace Agentic
