#include "RemoteTrust.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>

#include "FileContents.h"

using namespace brantel::remote;

namespace {

// OpenSSH's hashed host field for a name: |1|<salt>|<HMAC-SHA1 of the name>.
QByteArray hashedName(const QByteArray& name)
{
    const QByteArray salt = "0123456789abcdefghij";
    return "|1|" + salt.toBase64() + "|" +
           QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1).toBase64();
}

// The host field of a known_hosts line matches as OpenSSH matches it: comma-separated patterns,
// '*' and '?' as its only wildcards (brackets and the port's colon stand for themselves), case
// apart, '!' excluding the line, hashed names.
TEST(RemoteTrust, KnownHostsPatternsMatchAsOpenSshMatchesThem)
{
    const QByteArray key = "the host's key";
    const QByteArray other = "another key";
    const struct {
        QByteArray hosts;
        const char* host;
        int port;
        bool otherKey; // the line holds another key
        KnownHost expected;
    } rows[] = {
        {"[*.example.org]:2222", "git.example.org", 2222, false, KnownHost::Known},
        {"[*.example.org]:2222", "git.example.org", 22, false, KnownHost::Unknown},
        {"[*.example.org]:2222", "git.example.org", 2222, true, KnownHost::Changed},
        {"[git.example.org]:222?", "git.example.org", 2222, false, KnownHost::Known},
        {"[git.example.org]:2222", "git.example.org", 2222, false, KnownHost::Known},
        {"[git.example.org]:2222", "git.example.org", 2223, false, KnownHost::Unknown},
        {"*.example.org", "git.example.org", 22, false, KnownHost::Known},
        {"*.example.org", "example.org", 22, false, KnownHost::Unknown},
        {"*.org", "git.example.org", 22, false, KnownHost::Known},
        {"git.example.?rg", "git.example.org", 22, false, KnownHost::Known},
        {"[gh]it.example.org", "git.example.org", 22, false, KnownHost::Unknown},
        {"Git.Example.ORG", "git.example.org", 22, false, KnownHost::Known},
        {"other.example.org,git.example.org", "git.example.org", 22, false, KnownHost::Known},
        {"*.example.org,!bad.example.org", "bad.example.org", 22, false, KnownHost::Unknown},
        {"*.example.org,!bad.example.org", "good.example.org", 22, false, KnownHost::Known},
        {"!bad.example.org,*.example.org", "bad.example.org", 22, true, KnownHost::Unknown},
        {"*", "git.example.org", 2222, false, KnownHost::Known},
        {"g*t*.example.org", "git.example.org", 22, false, KnownHost::Known},
        {"g*x*.example.org", "git.example.org", 22, false, KnownHost::Unknown},
        {hashedName("[git.example.org]:2222"), "git.example.org", 2222, false, KnownHost::Known},
        {hashedName("git.example.org"), "git.example.org", 2222, false, KnownHost::Unknown},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString knownHosts = folder.filePath("known_hosts");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hosts.toStdString() + " for " + row.host + ":" + std::to_string(row.port));
        ASSERT_TRUE(brantel::test::writeWholeFile(
            knownHosts, row.hosts + " ssh-ed25519 " + (row.otherKey ? other : key).toBase64() + "\n"));
        EXPECT_EQ(knownHostState(knownHosts, QString::fromLatin1(row.host), row.port, "ssh-ed25519", key),
                  row.expected);
    }
}

} // namespace
