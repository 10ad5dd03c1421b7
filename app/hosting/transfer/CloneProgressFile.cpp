/*
 * Reads and rewrites the JSON record of a clone's progress. Reading passes the file's bytes to
 * parseCloneProgress, which takes each key it knows through a typed helper that checks its kind
 * and range, and hands over a complete record or nothing. Saving first loads the existing file,
 * lets cloneProgressText merge its start time and unknown keys with the new values, and then
 * replaces the file in one step. No state is kept between calls.
 */
#include "CloneProgressFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>
#include <vector>

namespace brantel::hosting {

namespace {

// Returns false so that a caller can set the reason and fail in a single return statement. A null
// why drops the text.
bool refuse(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// One JSON value as the compact writer spells it (a text quoted and escaped).
QByteArray jsonValue(const QJsonValue& value)
{
    // QJsonDocument holds just an array or an object at its top, so the value is wrapped in a
    // one-element array and the two brackets are cut off again: [22] becomes 22. An object or
    // array value stays on one line.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// Members written in the order given: QJsonObject would sort them.
class OrderedWriter {
public:
    void member(const QString& key, const QJsonValue& value) { line(jsonValue(key), jsonValue(value)); }
    void open(const QString& key)
    {
        start(jsonValue(key));
        text += ": {";
        first.push_back(true);
    }
    // Needs a matching open(), because it pops the flag that open() pushed. An object that got no
    // members closes directly as "{}".
    void close()
    {
        const bool empty = first.back();
        first.pop_back();
        if (!empty) {
            text += '\n';
            // The flag is already popped here, so the brace lines up with the key that opened the
            // object: inside "progress" two flags give members 8 spaces, and the one left gives
            // the brace 4.
            text += QByteArray(4 * int(first.size()), ' ');
        }
        text += '}';
    }
    // Closes the brace that text begins with, so each open() must have had its close() by now.
    // This pops the last flag, and a later member() or finish() would call back() on an empty
    // vector.
    QByteArray finish()
    {
        close();
        return text + '\n';
    }

private:
    void start(const QByteArray& quotedKey)
    {
        // The comma is written before a member, not after it, since only the arrival of another
        // member shows that one is needed.
        if (!first.back())
            text += ',';
        first.back() = false;
        text += '\n';
        text += QByteArray(4 * int(first.size()), ' ');
        text += quotedKey;
    }
    void line(const QByteArray& quotedKey, const QByteArray& value)
    {
        start(quotedKey);
        text += ": ";
        text += value;
    }

    QByteArray text = "{";
    // One flag per object still open, true until its first member is written. The number of flags
    // is also the indentation depth, and the initial entry belongs to the outermost object.
    std::vector<bool> first{true};
};

bool readText(const QJsonObject& object, const char* key, QString* out, bool required, const QString& path,
              QString* why)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing optional key succeeds without touching *out, so the default the caller put there
    // survives. The other readers treat a missing key the same way.
    if (value.isUndefined())
        return !required || refuse(why, QStringLiteral("%1: \"%2\" is missing").arg(path, QLatin1String(key)));
    // An empty text is refused for a required key but accepted for an optional one.
    if (!value.isString() || (required && value.toString().isEmpty()))
        return refuse(why, QStringLiteral("%1: \"%2\" is not a text").arg(path, QLatin1String(key)));
    *out = value.toString();
    return true;
}

bool readInteger(const QJsonObject& object, const char* key, int low, int high, int* out, bool required,
                 const QString& path, QString* why)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return !required || refuse(why, QStringLiteral("%1: \"%2\" is missing").arg(path, QLatin1String(key)));
    // NaN stands in for a value that is not a number. It fails both comparisons, which is why the
    // test below negates "in range". A port of 8080.5 is in range but differs from its floor,
    // 8080, and is refused.
    const double number = value.toDouble(std::nan(""));
    // Range first: a double outside int's range must never be converted.
    if (!value.isDouble() || !(number >= low && number <= high) || number != std::floor(number))
        return refuse(why, QStringLiteral("%1: \"%2\" is not a whole number from %3 to %4")
                             .arg(path, QLatin1String(key))
                             .arg(low)
                             .arg(high));
    *out = int(number);
    return true;
}

bool readBool(const QJsonObject& object, const char* key, bool* out, bool required, const QString& path, QString* why)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return !required || refuse(why, QStringLiteral("%1: \"%2\" is missing").arg(path, QLatin1String(key)));
    if (!value.isBool())
        return refuse(why, QStringLiteral("%1: \"%2\" is not true or false").arg(path, QLatin1String(key)));
    *out = value.toBool();
    return true;
}

// Has no required flag: a missing object leaves *out empty, and the optional reads made from it
// then find their keys missing and succeed.
bool readObject(const QJsonObject& object, const char* key, QJsonObject* out, const QString& path, QString* why)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return refuse(why, QStringLiteral("%1: \"%2\" is not an object").arg(path, QLatin1String(key)));
    *out = value.toObject();
    return true;
}

// The keys cloneProgressText writes itself. A key written there must be listed here too, or the
// copy loop would write it a second time from the earlier file.
constexpr const char* namedKeys[] = {"cloneStart", "hostname",    "port",        "remoteRepoPath",
                                     "localRepoPath", "bareRepo", "authType",    "credentials",
                                     "progress",   "lastUpdated", "clone_in_progress"};

} // namespace

// The literal Z is correct only because the time is taken in UTC.
QString currentUtcTimestamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

bool parseCloneProgress(const QByteArray& text, const QString& path, CloneProgress* progress, QString* why)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(why, QStringLiteral("%1: %2 at offset %3").arg(path, error.errorString()).arg(error.offset));
    if (!document.isObject())
        return refuse(why, path + QStringLiteral(": not a JSON object"));
    const QJsonObject record = document.object();
    // Everything is read into a local record and assigned to *progress at the end, so a failure
    // halfway leaves the caller's record as it was.
    CloneProgress read;
    QJsonObject credentials, counts, updated;
    // The chain stops at the first key that fails, so why describes that key and no later one
    // overwrites it.
    if (!readText(record, "hostname", &read.hostname, true, path, why) ||
        !readInteger(record, "port", 1, 65535, &read.port, true, path, why) ||
        !readText(record, "remoteRepoPath", &read.remoteRepoPath, true, path, why) ||
        !readText(record, "localRepoPath", &read.localRepoPath, true, path, why) ||
        !readBool(record, "bareRepo", &read.bareRepo, false, path, why) ||
        !readText(record, "authType", &read.authType, false, path, why) ||
        !readText(record, "cloneStart", &read.cloneStart, false, path, why) ||
        !readBool(record, "clone_in_progress", &read.cloneInProgress, true, path, why) ||
        !readObject(record, "credentials", &credentials, path, why) ||
        !readObject(record, "progress", &counts, path, why) || !readObject(record, "lastUpdated", &updated, path, why))
        return false;
    // A missing "authType" passes, because the record's default, PUBLIC_KEY, is still in place.
    if (read.authType != QLatin1String("PUBLIC_KEY") && read.authType != QLatin1String("PASSWORD"))
        return refuse(why, path + QStringLiteral(": \"authType\" is neither PUBLIC_KEY nor PASSWORD"));
    const QString within = path + QStringLiteral(" credentials");
    if (!readText(credentials, "remoteUser", &read.remoteUser, false, within, why) ||
        !readText(credentials, "publicKeyPath", &read.publicKeyPath, false, within, why) ||
        !readText(credentials, "privateKeyPath", &read.privateKeyPath, false, within, why) ||
        !readText(credentials, "passphrase", &read.passphrase, false, within, why) ||
        !readText(credentials, "password", &read.password, false, within, why) ||
        !readInteger(counts, "filesTransferred", 0, 2147483647, &read.filesTransferred, false,
                     path + QStringLiteral(" progress"), why) ||
        !readInteger(counts, "bytesDownloaded", 0, 100, &read.bytesDownloaded, false, path + QStringLiteral(" progress"),
                     why) ||
        !readText(updated, "lastUpdated", &read.lastUpdated, false, path + QStringLiteral(" lastUpdated"), why))
        return false;
    *progress = read;
    return true;
}

bool readCloneProgress(const QString& path, CloneProgress* progress, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(why, QStringLiteral("Unable to open ") + path);
    return parseCloneProgress(file.readAll(), path, progress, why);
}

QByteArray cloneProgressText(const CloneProgress& progress, const QJsonObject& earlier, const QString& now)
{
    OrderedWriter out;
    const QJsonValue start = earlier.value(QLatin1String("cloneStart"));
    // The start time is carried over from the earlier file, so repeated saves keep the first one.
    // With no earlier text, now is used, and "cloneStart" then equals "lastUpdated".
    out.member("cloneStart", start.isString() ? start : QJsonValue(now));
    out.member("hostname", progress.hostname);
    out.member("port", progress.port);
    out.member("remoteRepoPath", progress.remoteRepoPath);
    out.member("localRepoPath", progress.localRepoPath);
    out.member("bareRepo", progress.bareRepo);
    out.member("authType", progress.authType);
    // Only members with a value; the secrets a resume needs are asked for again.
    if (!progress.remoteUser.isEmpty() || !progress.publicKeyPath.isEmpty() || !progress.privateKeyPath.isEmpty()) {
        out.open("credentials");
        if (!progress.remoteUser.isEmpty())
            out.member("remoteUser", progress.remoteUser);
        if (!progress.publicKeyPath.isEmpty())
            out.member("publicKeyPath", progress.publicKeyPath);
        if (!progress.privateKeyPath.isEmpty())
            out.member("privateKeyPath", progress.privateKeyPath);
        out.close();
    }
    out.open("progress");
    out.member("filesTransferred", progress.filesTransferred);
    out.member("bytesDownloaded", progress.bytesDownloaded);
    out.close();
    out.open("lastUpdated");
    out.member("lastUpdated", now);
    out.close();
    out.member("clone_in_progress", progress.cloneInProgress);
    // Carries over keys this code does not know. "credentials" counts as named, so the earlier
    // object is replaced as a whole, and a password or pass phrase in it is not copied.
    for (auto it = earlier.begin(); it != earlier.end(); ++it) {
        bool named = false;
        for (const char* key : namedKeys)
            named = named || it.key() == QLatin1String(key);
        if (!named)
            out.member(it.key(), it.value());
    }
    return out.finish();
}

bool saveCloneProgress(const QString& path, const CloneProgress& progress, QString* why)
{
    QJsonObject earlier;
    // A file that exists must parse as an object before it is replaced, since its unknown keys and
    // start time would otherwise be lost. Its named keys are not checked, so one with a wrong kind
    // does not block saving.
    if (QFileInfo::exists(path)) {
        QFile file(path);
        const QJsonDocument document =
            file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()) : QJsonDocument();
        if (!document.isObject())
            return refuse(why, QStringLiteral("Unable to open ") + path);
        earlier = document.object();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return refuse(why, QStringLiteral("Unable to write ") + path);
    // Set before the content is written, so the text does not sit in a file with wider
    // permissions.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(cloneProgressText(progress, earlier, currentUtcTimestamp()));
    // QSaveFile writes to a temporary file and remembers write errors, so the result of write()
    // need not be tested. If commit() fails, the previous file stays in place.
    if (!file.commit())
        return refuse(why, QStringLiteral("Unable to write ") + path);
    return true;
}

} // namespace brantel::hosting
