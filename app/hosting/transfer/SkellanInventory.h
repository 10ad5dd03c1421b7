#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace brantel::hosting {

// The object files a Skellan transfer moves, named by their path below ".git/objects": loose
// objects (two hexadecimal digits, "/", 38 more), pack files ("pack/pack-" + 40 hexadecimal
// digits + ".pack" or ".idx") and the pack list "info/packs". Nothing else ever travels: not
// git's temporary files, not "info/alternates", not a name that leaves the folder.
bool isTransferableObjectPath(const QString& relativePath);
bool isLooseObjectPath(const QString& relativePath);
bool isPackFilePath(const QString& relativePath); // ".pack" or ".idx"

// The local object files below gitPath + "/objects", as entries {"name", "path",
// "relative_path", "size"}; only transferable ones. Empty when the folder is missing.
QJsonArray listLocalObjects(const QString& gitPath);

// Relative path -> entry, for the elements that are objects; a later duplicate wins.
QHash<QString, QJsonObject> indexObjectsByPath(const QJsonArray& entries);

// {"missing_remotely": local entries the server lacks, "missing_locally": remote entries the
// local folder lacks, "modified_objects": {"relative_path", "local_size", "remote_size"} where
// both sides give a size and the sizes differ}. An entry without "size" on either side is
// listed nowhere.
QJsonObject compareObjectLists(const QJsonArray& localEntries, const QJsonArray& remoteEntries);

// The entry's "size" as a byte count; false when it has none or it is not a whole number >= 0.
bool entrySize(const QJsonObject& entry, const char* key, qint64* size);

} // namespace brantel::hosting
