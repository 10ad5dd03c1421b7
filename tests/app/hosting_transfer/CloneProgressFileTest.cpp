#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "CloneProgressFile.h"

namespace {

using namespace brantel::hosting;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

CloneProgress record()
{
    CloneProgress progress;
    progress.hostname = QStringLiteral("build.example");
    progress.port = 2222;
    progress.remoteRepoPath = QStringLiteral("/srv/repo.git");
    progress.localRepoPath = QStringLiteral("/home/u/repo");
    progress.remoteUser = QStringLiteral("u");
    progress.publicKeyPath = QStringLiteral("/home/u/.ssh/id_ed25519.pub");
    progress.privateKeyPath = QStringLiteral("/home/u/.ssh/id_ed25519");
    progress.passphrase = QStringLiteral("never-written");
    progress.password = QStringLiteral("never-written-either");
    progress.filesTransferred = 12;
    progress.bytesDownloaded = 100;
    return progress;
}

// The keys in the order they are written, top level and one level down.
QStringList keysInOrder(const QByteArray& text)
{
    QStringList keys;
    static const QRegularExpression key(QStringLiteral("^ {4,8}\"([^\"]+)\":"), QRegularExpression::MultilineOption);
    for (auto match = key.globalMatch(QString::fromUtf8(text)); match.hasNext();)
        keys << match.next().captured(1);
    return keys;
}

TEST(CloneProgressFile, KeysInTheirOrderWithoutSecretsAndTheFirstStartKept)
{
    const QByteArray first = cloneProgressText(record(), QJsonObject(), QStringLiteral("2024-05-01T09:30:00Z"));
    EXPECT_EQ(keysInOrder(first),
              QStringList({"cloneStart", "hostname", "port", "remoteRepoPath", "localRepoPath", "bareRepo", "authType",
                           "credentials", "remoteUser", "publicKeyPath", "privateKeyPath", "progress",
                           "filesTransferred", "bytesDownloaded", "lastUpdated", "lastUpdated", "clone_in_progress"}));
    EXPECT_FALSE(first.contains("never-written"));
    EXPECT_TRUE(first.contains("\"clone_in_progress\": true"));
    const QJsonObject parsed = QJsonDocument::fromJson(first).object();
    EXPECT_EQ(parsed.value("progress").toObject().value("bytesDownloaded").toInt(), 100);
    EXPECT_EQ(parsed.value("port").toInt(), 2222);

    // A later save keeps the first start and keys it does not know; the time is this save's.
    QJsonObject earlier = parsed;
    earlier.insert("note", QStringLiteral("kept \"as\" it was"));
    CloneProgress done = record();
    done.cloneInProgress = false;
    const QByteArray second = cloneProgressText(done, earlier, QStringLiteral("2024-05-02T10:00:00Z"));
    const QJsonObject again = QJsonDocument::fromJson(second).object();
    EXPECT_EQ(again.value("cloneStart").toString(), QStringLiteral("2024-05-01T09:30:00Z"));
    EXPECT_EQ(again.value("lastUpdated").toObject().value("lastUpdated").toString(), QStringLiteral("2024-05-02T10:00:00Z"));
    EXPECT_EQ(again.value("note").toString(), QStringLiteral("kept \"as\" it was"));
    EXPECT_FALSE(again.value("clone_in_progress").toBool());

    // Without credentials the object is left out; a read gives what was written.
    CloneProgress bare = record();
    bare.remoteUser.clear();
    bare.publicKeyPath.clear();
    bare.privateKeyPath.clear();
    EXPECT_FALSE(keysInOrder(cloneProgressText(bare, QJsonObject(), currentUtcTimestamp())).contains("credentials"));
    CloneProgress read;
    QString why;
    ASSERT_TRUE(parseCloneProgress(second, QStringLiteral("p.json"), &read, &why)) << why.toStdString();
    EXPECT_EQ(read.hostname, done.hostname);
    EXPECT_EQ(read.privateKeyPath, done.privateKeyPath);
    EXPECT_EQ(read.passphrase, QString());
    EXPECT_EQ(read.filesTransferred, 12);
    EXPECT_EQ(read.cloneStart, QStringLiteral("2024-05-01T09:30:00Z"));
    EXPECT_FALSE(read.cloneInProgress);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(currentUtcTimestamp())
                    .hasMatch());
}

TEST(CloneProgressFile, ReadsRefuseWrongKindsNamingTheFile)
{
    const QByteArray good = cloneProgressText(record(), QJsonObject(), currentUtcTimestamp());
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject object = QJsonDocument::fromJson(good).object();
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        return QJsonDocument(object).toJson();
    };
    struct Row {
        const char* name;
        QByteArray text;
        const char* reason; // after "p.json"
    };
    const Row rows[] = {
        {"cut", good.left(good.size() / 2), ": "},
        {"array", "[]", ": not a JSON object"},
        {"no host", with("hostname", QJsonValue::Undefined), ": \"hostname\" is missing"},
        {"port as text", with("port", "22"), ": \"port\" is not a whole number"},
        {"port too large", with("port", 1e300), ": \"port\" is not a whole number"},
        {"port fraction", with("port", 22.5), ": \"port\" is not a whole number"},
        {"other login", with("authType", "TOKEN"), ": \"authType\" is neither"},
        {"credentials as text", with("credentials", "u"), ": \"credentials\" is not an object"},
        {"state as text", with("clone_in_progress", "true"), ": \"clone_in_progress\" is not true or false"},
        {"percent above 100", with("progress", QJsonObject{{"bytesDownloaded", 101}}), " progress: \"bytesDownloaded\""},
    };
    for (const Row& row : rows) {
        CloneProgress read;
        QString why;
        EXPECT_FALSE(parseCloneProgress(row.text, QStringLiteral("p.json"), &read, &why)) << row.name;
        EXPECT_TRUE(why.startsWith(QStringLiteral("p.json") + QLatin1String(row.reason))) << row.name << ": "
                                                                                            << why.toStdString();
    }
    // What older files hold still reads: no "authType" is a key login, secrets in plain text.
    CloneProgress read;
    QJsonObject older = QJsonDocument::fromJson(with("authType", QJsonValue::Undefined)).object();
    older.insert("credentials", QJsonObject{{"remoteUser", "u"}, {"passphrase", "plain"}});
    ASSERT_TRUE(parseCloneProgress(QJsonDocument(older).toJson(), QStringLiteral("p.json"), &read, nullptr));
    EXPECT_EQ(read.authType, QStringLiteral("PUBLIC_KEY"));
    EXPECT_EQ(read.passphrase, QStringLiteral("plain"));
}

TEST(CloneProgressFile, SavesOwnerOnlyAndLeavesAnUnreadableFileAlone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/.clone_progress.json";
    QString why;
    ASSERT_TRUE(saveCloneProgress(path, record(), &why)) << why.toStdString();
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    CloneProgress read;
    ASSERT_TRUE(readCloneProgress(path, &read, &why)) << why.toStdString();
    EXPECT_EQ(read.port, 2222);

    putFileBytes(path, "{ not json");
    EXPECT_FALSE(saveCloneProgress(path, record(), &why));
    EXPECT_EQ(why, "Unable to open " + path);
    EXPECT_EQ(fileBytes(path), QByteArray("{ not json"));
    EXPECT_FALSE(readCloneProgress(dir.path() + "/missing.json", &read, &why));
    EXPECT_EQ(why, "Unable to open " + dir.path() + "/missing.json");
}

} // namespace
