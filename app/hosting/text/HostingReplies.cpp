/*
 * Turns the JSON replies of hosting services into plain structs. Most readers are lenient: a
 * broken body or a missing member becomes an empty text or list. The two listing readers return
 * nothing for a reply of the wrong shape, so callers can tell it from an empty listing.
 */
#include "HostingReplies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace brantel::hosting {

namespace {

QJsonObject objectOf(const QByteArray& body) {
    // Broken JSON or a root that is not an object gives an empty object, so callers need no check
    // of their own.
    return QJsonDocument::fromJson(body).object();
}

QString textOf(const QJsonObject& object, const char* key) {
    // A member that is not a string, such as a number, reads as empty.
    return object.value(QLatin1String(key)).toString();
}

QString int32Text(const QJsonValue& value) {
    const double number = value.toDouble(0.0);
    // 42 gives "42"; 12.5, 3000000000 and the string "42" all give "0". The range is tested before
    // the cast, which would be undefined for a value that does not fit.
    if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<qint32>::max())
        return QStringLiteral("0");
    return QString::number(static_cast<qint32>(number));
}

HostingListEntry listEntry(const QJsonObject& object, const QString& id) {
    HostingListEntry entry;
    entry.id = id;
    entry.name = textOf(object, "name");
    // Tells an empty description (true) from a null or missing one (false), which the text alone
    // cannot.
    entry.hasDescription = object.contains(QLatin1String("description")) &&
                           object.value(QLatin1String("description")).isString();
    entry.description = textOf(object, "description");
    return entry;
}

} // namespace

QString readExchangeToken(const QByteArray& body) {
    return textOf(objectOf(body), "token");
}

HostingUser readHostingUser(const QByteArray& body) {
    const QJsonObject object = objectOf(body);
    return {textOf(object, "username"), textOf(object, "email")};
}

RegisteredKeyPage readRegisteredKeys(const QByteArray& body) {
    RegisteredKeyPage page;
    const QJsonArray entries = QJsonDocument::fromJson(body).array();
    page.entries = entries.size();
    for (const QJsonValue& value : entries) {
        const QJsonObject object = value.toObject();
        // An element that is no object still adds a key with empty texts, so `keys` and `entries`
        // agree.
        page.keys.append({textOf(object, "title"), textOf(object, "key")});
    }
    return page;
}

QList<RegisteredKey> readBitbucketKeys(const QByteArray& body) {
    QList<RegisteredKey> keys;
    for (const QJsonValue& value : objectOf(body).value(QLatin1String("values")).toArray()) {
        const QJsonObject object = value.toObject();
        keys.append({textOf(object, "label"), textOf(object, "key")});
    }
    return keys;
}

std::optional<QList<HostingListEntry>> readHostingList(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // "[]" passes and gives an empty list; "{}" or broken JSON gives nothing.
    if (!document.isArray())
        return std::nullopt;
    QList<HostingListEntry> entries;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        entries.append(listEntry(object, int32Text(object.value(QLatin1String("id")))));
    }
    return entries;
}

std::optional<QList<HostingListEntry>> readBitbucketRepositories(const QByteArray& body) {
    const QJsonValue values = objectOf(body).value(QLatin1String("values"));
    if (!values.isArray())
        return std::nullopt;
    QList<HostingListEntry> entries;
    for (const QJsonValue& value : values.toArray()) {
        const QJsonObject object = value.toObject();
        entries.append(listEntry(object, textOf(object, "uuid")));
    }
    return entries;
}

CreatedProject readCreatedProject(const QByteArray& body) {
    const QJsonObject object = objectOf(body);
    return {textOf(object, "http_url_to_repo"), textOf(object, "ssh_url_to_repo")};
}

} // namespace brantel::hosting
