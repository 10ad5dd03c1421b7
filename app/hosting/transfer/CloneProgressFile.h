#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace brantel::hosting {

// What ".clone_progress.json" of a repository cloned over SFTP records: where the clone comes
// from, how it logs in (the pass phrase and password are never written: a resume asks again),
// how far it got and whether it is still going on.
struct CloneProgress {
    QString hostname;
    int port = 0;
    QString remoteRepoPath;
    QString localRepoPath;
    bool bareRepo = false;
    QString authType = QStringLiteral("PUBLIC_KEY"); // or "PASSWORD"
    QString remoteUser;
    QString publicKeyPath;
    QString privateKeyPath;
    QString passphrase; // read from older files only; never written
    QString password;   // read from older files only; never written
    int filesTransferred = 0; // completed files
    int bytesDownloaded = 0;  // whole percentage (0-100) of the last file, as the key has always held
    QString cloneStart;       // "%Y-%m-%dT%H:%M:%SZ"
    QString lastUpdated;
    bool cloneInProgress = true;
};

// The current UTC time as "2024-05-01T09:30:00Z".
QString currentUtcTimestamp();

// Reads a progress file; false with why naming the file when it cannot be read, is no JSON
// object, or a key holds a value of the wrong kind. Missing optional keys read as empty,
// "authType" as "PUBLIC_KEY".
bool readCloneProgress(const QString& path, CloneProgress* progress, QString* why = nullptr);
bool parseCloneProgress(const QByteArray& text, const QString& path, CloneProgress* progress, QString* why);

// The file's text: its keys in their fixed order, indented; "cloneStart" and every key the
// record does not name are taken from earlier (the file as it was), "lastUpdated" is now.
QByteArray cloneProgressText(const CloneProgress& progress, const QJsonObject& earlier, const QString& now);

// Writes the file owner-only and atomically. An existing file that cannot be read is left as
// it is: false with why "Unable to open <path>".
bool saveCloneProgress(const QString& path, const CloneProgress& progress, QString* why = nullptr);

} // namespace brantel::hosting
