/*
 * Checks the text of git reference files before it is used, without touching the disk. The
 * packed-refs and loose-reference checks both split the text into lines and then hold each line
 * against the same two tests, one for object ids and one for reference names; the HEAD check is
 * the loose one under a fixed name.
 */
#include "CloneRefFiles.h"

#include <QList>

namespace brantel::hosting {

namespace {

// Upper-case digits are refused, as git writes ids in lower case.
bool isReferenceObjectId(QByteArrayView text)
{
    if (text.size() != 40)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool lineFailure(QString* why, const char* file, qsizetype line, const char* what)
{
    if (why)
        *why = QStringLiteral("%1 line %2 %3").arg(QLatin1String(file)).arg(line).arg(QLatin1String(what));
    return false;
}

// The lines of a text that ends in a line feed; false for a text cut short of its last one.
bool splitLines(const QByteArray& text, QList<QByteArray>& lines)
{
    if (text.isEmpty() || !text.endsWith('\n'))
        return false;
    // The final line feed is cut first, or split() would add an empty last line: "a\nb\n" gives
    // two lines, not three.
    lines = text.left(text.size() - 1).split('\n');
    return true;
}

} // namespace

bool isValidReferenceName(QStringView name)
{
    // git check-ref-format's rules, for names below refs/.
    if (!name.startsWith(u"refs/") || name.endsWith(u'/') || name.endsWith(u'.') || name.endsWith(u".lock"))
        return false;
    if (name.contains(u"..") || name.contains(u"//") || name.contains(u"@{") || name.contains(u"/."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u' ' || u == u'~' || u == u'^' || u == u':' || u == u'?' || u == u'*' ||
            u == u'[' || u == u'\\')
            return false;
    }
    // The test at the top sees the end of the whole name; this one also finds ".lock" inside, as
    // in "refs/heads/a.lock/b".
    for (const QStringView part : name.split(u'/'))
        if (part.isEmpty() || part.endsWith(u".lock"))
            return false;
    return true;
}

bool checkPackedRefsText(const QByteArray& text, QString* why)
{
    QList<QByteArray> lines;
    if (!splitLines(text, lines)) {
        if (why)
            *why = QStringLiteral("packed-refs is empty or cut short");
        return false;
    }
    // True just after a reference line. A "^" line uses it up, so two in a row, or one at the
    // start, fail.
    bool peelable = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (i == 0 && line.startsWith("# pack-refs with:"))
            continue;
        if (line.startsWith('^')) {
            if (!peelable || !isReferenceObjectId(QByteArrayView(line).sliced(1)))
                return lineFailure(why, "packed-refs", i + 1, "is not a peeled object id after a reference");
            peelable = false;
            continue;
        }
        // The id fills positions 0 to 39, the space is at 40 and the name starts at 41, so 42 is
        // the shortest length with any name. Testing the length first keeps at(40) and first(40)
        // within the line.
        if (line.size() < 42 || line.at(40) != ' ' || !isReferenceObjectId(QByteArrayView(line).first(40)) ||
            !isValidReferenceName(QString::fromUtf8(line.mid(41))))
            return lineFailure(why, "packed-refs", i + 1, "is not an object id and a reference name");
        peelable = true;
    }
    return true;
}

bool checkHeadText(const QByteArray& text, QString* why)
{
    return checkLooseReferenceText(text, QStringLiteral("HEAD"), why);
}

bool checkLooseReferenceText(const QByteArray& text, const QString& name, QString* why)
{
    QList<QByteArray> lines;
    if (!splitLines(text, lines) || lines.size() != 1) {
        if (why)
            *why = name + QStringLiteral(" is not one line");
        return false;
    }
    const QByteArray& line = lines.first();
    if (isReferenceObjectId(line))
        return true;
    if (line.startsWith("ref: ") && isValidReferenceName(QString::fromUtf8(line.mid(5))))
        return true;
    if (why)
        *why = name + QStringLiteral(" line 1 is neither an object id nor \"ref: \" and a reference name");
    return false;
}

} // namespace brantel::hosting
