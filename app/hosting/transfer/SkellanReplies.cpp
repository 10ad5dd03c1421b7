/*
 * Turns raw reply bodies and headers into checked values, without state or I/O. The JSON readers
 * parse the body and report failure apart from an empty result; branchShaFromRefs then works on an
 * already parsed object and lets a hash through only if isObjectId accepts it. parseContentRange
 * splits the header by its separators and leaves each number to parsePosition.
 */
#include "SkellanReplies.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>

namespace brantel::hosting {

namespace {

// A decimal byte position: digits only, no sign, fitting in 63 bits.
bool parsePosition(const QByteArray& text, qint64* value)
{
    // Eighteen digits give at most 999999999999999999, below the 63-bit limit of about 9.22 *
    // 10^18, so the conversion cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    long long number = 0;
    const auto [end, error] = std::from_chars(text.constData(), text.constData() + text.size(), number);
    if (error != std::errc() || end != text.constData() + text.size())
        return false;
    *value = number;
    return true;
}

} // namespace

QJsonObject parseReplyObject(const QByteArray& body, bool* isObject)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    const bool object = error.error == QJsonParseError::NoError && document.isObject();
    // Lets a caller tell a valid but empty "{}" from a body that is no object; both return an
    // empty object.
    if (isObject)
        *isObject = object;
    return object ? document.object() : QJsonObject();
}

QJsonArray parseObjectsReply(const QByteArray& body, bool* ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    *ok = error.error == QJsonParseError::NoError &&
          !(document.isObject() && document.object().contains(QLatin1String("error")));
    return *ok ? document.array() : QJsonArray();
}

bool isObjectId(const QString& text)
{
    if (text.size() != 40)
        return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString branchShaFromRefs(const QJsonObject& refsReply, const QString& branch)
{
    const QString name = QStringLiteral("refs/heads/") + branch;
    for (const QJsonValue& value : refsReply.value(QLatin1String("local_refs")).toArray()) {
        const QJsonObject ref = value.toObject();
        if (ref.value(QLatin1String("name")).toString() != name)
            continue;
        const QString sha = ref.value(QLatin1String("sha")).toString();
        // The first match decides: with a malformed hash the search ends empty and does not go on
        // to a later element of the same name.
        return isObjectId(sha) ? sha : QString();
    }
    return QString();
}

// For "bytes 0-499/1234", dash is 1 and slash is 5, giving first 0, last 499 and total 1234. The
// outputs count only when true is returned, as a late failure may have set some of them.
bool parseContentRange(const QByteArray& header, qint64* first, qint64* last, qint64* total)
{
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes "))
        return false;
    const QByteArray range = text.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return false;
    if (!parsePosition(range.left(dash), first) || !parsePosition(range.mid(dash + 1, slash - dash - 1), last) ||
        *last < *first)
        return false;
    const QByteArray whole = range.mid(slash + 1);
    if (whole == "*") {
        *total = -1;
        return true;
    }
    // last is inclusive, so it must stay below the total: "0-499/500" passes and "0-499/499" does
    // not.
    return parsePosition(whole, total) && *last < *total;
}

} // namespace brantel::hosting
