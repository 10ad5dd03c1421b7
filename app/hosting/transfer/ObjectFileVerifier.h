#pragma once

#include <QByteArray>
#include <QString>

namespace brantel::hosting {

// Checks a git object file copied from elsewhere before it may join a repository's objects:
// a loose object must inflate completely to "<type> <size>\0<content>" whose SHA-1 is its name;
// a pack file ("PACK") and a pack index must end in the SHA-1 of everything before it. Reads the
// file in pieces, so memory stays small whatever its size.
class ObjectFileVerifier {
public:
    // Verifies the file at filePath as the object file named by relativePath below
    // ".git/objects" (the forms of isTransferableObjectPath). "info/packs" is a text file with
    // no checksum and passes. False with a reason for anything else.
    static bool verify(const QString& filePath, const QString& relativePath, QString* why = nullptr);
    static bool verifyLooseObject(const QString& filePath, const QString& hexName, QString* why = nullptr);
    // kind: "pack" or "idx".
    static bool verifyPackTrailer(const QString& filePath, const char* kind, QString* why = nullptr);
    // The checksum of the pack that a pack index describes (its 20 bytes before its own
    // checksum), or of a pack (its trailer); empty when the file is too short.
    static QByteArray indexedPackChecksum(const QString& indexPath);
    static QByteArray packChecksum(const QString& packPath);
};

} // namespace brantel::hosting
