#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The agent store's files: indented JSON documents, each replaced in one step and readable by
// its owner only, since they hold prompts, answers and diff excerpts. Files come from outside
// too (a bundle copied in, a server's run), so reading is bounded and follows no link.
namespace Agentic {

// A store file larger than this is not read.
inline constexpr qint64 maxAgentStoreFileBytes = 64 * 1024 * 1024;

// Writes an array as that array and anything else as an object (a non-object gives {}), after
// making the file's missing folders (mode 0700). The file is replaced atomically with mode 0600;
// a path that is a symbolic link is refused, since the replacement would land on its target.
// True when the file was replaced; on false the old content is untouched.
bool writeAgentJsonFile(const QString& path, const QJsonValue& value);

struct AgentFileRead {
    QJsonObject object; // empty unless the file held a non-empty object
    bool present = false; // something exists at the path
    // Why a present file gave no object: "not JSON at offset 12 (unterminated string)",
    // "a symbolic link", … Never any of the file's content.
    QString problem;
};

// Reads a store file whole: no link is followed, nothing but a regular file of at most
// maxAgentStoreFileBytes is read, and a document that is not a non-empty object gives an
// empty object with the reason.
AgentFileRead readAgentStoreFile(const QString& path);

// The object of a JSON file, or an empty object for anything else (readAgentStoreFile's rules).
QJsonObject readJsonObjectFile(const QString& path);

// Makes the folder and its missing parents, each new one with mode 0700. True when it is a
// folder afterwards.
bool makeAgentStoreFolder(const QString& path);

// True when the path itself (not what it points to) is a symbolic link.
bool isSymbolicLink(const QString& path);

} // namespace Agentic
