#pragma once

#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>

// The debug output of the Skellan client and its transfers. Off by default (it names every object
// file of a transfer); QT_LOGGING_RULES="brantel.skellan.debug=true" shows it.
Q_DECLARE_LOGGING_CATEGORY(skellanDebug)

namespace brantel::hosting {

// The two kinds of Skellan transfer. A lock or resume record of one kind is never taken up by
// the other: a pull's "remote" would move a pushed branch back, a push's "head" would publish
// an old local commit.
enum class SkellanTransferKind { Pull, Push };
QString transferKindName(SkellanTransferKind kind); // "pull" or "push"

// True when the branch name can name files below ".git/refs/heads/" and the record folder
// without leaving them: no empty, "." or ".." component and no NUL. The transfers check the
// name as a reference name ("refs/heads/" + name) before they get here.
bool branchPathIsSafe(const QString& branch);

// localPath + "/.git/refs/heads/" + branch + ".lock": the name git itself uses for its lock of the
// branch reference. Empty for an unsafe branch name.
QString skellanLockPath(const QString& localPath, const QString& branch);
// The resume record of the branch's unfinished transfer, in a folder of our own inside .git.
QString skellanRecordPath(const QString& localPath, const QString& branch);
// Where a pull downloads object files before they are verified and moved into .git/objects.
QString skellanStagingFolder(const QString& localPath);

// The object of a Skellan lock or record: a JSON object with a text "client_id". Anything else
// (git's own lock, which holds an object id, or a truncated or foreign file) gives an empty one.
QJsonObject parseSkellanLock(const QByteArray& bytes);

// Writes the lock as indented JSON. Creates it only where no file is (exclusively, as git
// creates its own lock), or rewrites it where the file there is a Skellan lock with the same
// "client_id". Otherwise, and when it cannot be written, false, and the file there is left.
bool writeSkellanLock(const QString& localPath, const QString& branch, const QJsonObject& lock);
// The lock's object; empty when the file is missing, unreadable or not a Skellan lock.
QJsonObject readSkellanLock(const QString& localPath, const QString& branch);
// "head", "remote", "session_id" of readSkellanLock (a file read each); empty when absent.
QString readLockHead(const QString& localPath, const QString& branch);
QString readLockRemote(const QString& localPath, const QString& branch);
QString readLockSessionId(const QString& localPath, const QString& branch);
// Deletes the lock when it is a Skellan lock; true only when it existed and was deleted. A file
// that is not a Skellan lock (git's) is left.
bool removeSkellanLock(const QString& localPath, const QString& branch);

// The resume record: the lock's JSON, kept while no step runs, so that git can update the branch.
QJsonObject readSkellanRecord(const QString& localPath, const QString& branch);
bool writeSkellanRecord(const QString& localPath, const QString& branch, const QJsonObject& record);
bool removeSkellanRecord(const QString& localPath, const QString& branch);
// The kind a lock or record names ("kind"); empty when it names none.
QString recordKind(const QJsonObject& lockOrRecord);

// Moves a Skellan lock of that kind into the resume record and deletes the lock file; true when
// it was moved. Any other file at the lock's place is left.
bool parkSkellanLock(const QString& localPath, const QString& branch, SkellanTransferKind kind);
// Forgets the branch's transfer of that kind: its lock and its record, and for a pull the staged
// files too. Those of the other kind and git's own lock are left.
void dropSkellanTransfer(const QString& localPath, const QString& branch, SkellanTransferKind kind);

// What a transfer's start finds of an earlier transfer of the branch.
struct SkellanResume {
    enum class State { Fresh, Resume, Refused };
    State state = State::Fresh;
    QJsonObject record; // Resume: what the earlier transfer of this kind recorded
    QString why;        // Refused: a text for the user, naming the file that is in the way
};
// Takes the branch again for a resumed transfer: writes the record as the lock of the session
// clientId (exclusively) and then forgets the record; false when git holds the branch.
bool holdResumedTransfer(const QString& localPath, const QString& branch, QJsonObject record, const QString& clientId);

// A Skellan lock left by a process that stopped (it holds "client_id") becomes the record first.
// Git's own lock at that place, or a record of the other kind, refuses; both are left.
SkellanResume takeUpSkellanTransfer(const QString& localPath, const QString& branch, SkellanTransferKind kind);

} // namespace brantel::hosting
