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
    // What a file below ".git/objects" is, by its path there.
    enum class Form {
        Unknown,
        Loose,       // "ab/cdef..."
        Pack,        // "pack/pack-<hash>.pack"
        PackIndex,   // "pack/pack-<hash>.idx"
        Checksummed, // a file git ends with the SHA-1 of what comes before (bitmap, reverse
                     // index, multi-pack index, commit graph), after its four-byte signature
        Text,        // "info/packs", a pack's ".keep" or ".promisor", a commit-graph chain
    };
    struct Kind {
        Form form = Form::Unknown;
        // Its name is its checksum: a file of that name verified once is the same everywhere.
        bool namedByContent = false;
        const char* signature = nullptr; // of a checksummed file
    };
    static Kind kindOf(const QString& relativePath);

    // Verifies the file at filePath as the object file named by relativePath below
    // ".git/objects" (the forms of kindOf). Text files have no checksum and pass. False with a
    // reason for anything else.
    static bool verify(const QString& filePath, const QString& relativePath, QString* why = nullptr);
    static bool verifyLooseObject(const QString& filePath, const QString& hexName, QString* why = nullptr);
    // kind: "pack" or "idx".
    static bool verifyPackTrailer(const QString& filePath, const char* kind, QString* why = nullptr);
    static bool verifyChecksummedFile(const QString& filePath, const char* signature, QString* why = nullptr);
    // The checksum of the pack that a pack index describes (its 20 bytes before its own
    // checksum), or of a pack (its trailer); empty when the file is too short.
    static QByteArray indexedPackChecksum(const QString& indexPath);
    static QByteArray packChecksum(const QString& packPath);
};

} // namespace brantel::hosting
