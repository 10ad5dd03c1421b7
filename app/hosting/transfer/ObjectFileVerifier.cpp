/*
 * Decides from its path what kind of git object file a copied file is, and then checks its bytes
 * accordingly. verify is the entry point: kindOf classifies the path and verify hands the file to
 * the check for that form. Loose objects are inflated and hashed against their name, while packs,
 * indexes and other checksummed files get a short look at their start and then share one trailer
 * comparison. The two checksum readers at the end only fetch bytes and verify nothing themselves.
 */
#include "ObjectFileVerifier.h"

#include <QCryptographicHash>
#include <QFile>

#include <zlib.h>

#include <cstring>

#include "SkellanInventory.h"

namespace brantel::hosting {

namespace {

constexpr qint64 piece = 256 * 1024;
constexpr int sha1Size = 20;

bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// Reads "<type> <size>\0" from the start of a loose object's content; false while incomplete
// or when malformed (then `bad` is set).
bool parseLooseHeader(const QByteArray& start, qint64* size, qsizetype* headerLength, bool* bad)
{
    const qsizetype end = start.indexOf('\0');
    // No NUL yet may just mean that more output is to come. The longest header accepted below is
    // "commit " plus 18 digits, 25 bytes, so more than 32 bytes without a NUL cannot become valid.
    if (end < 0) {
        *bad = start.size() > 32;
        return false;
    }
    const QByteArray header = start.left(end);
    const qsizetype space = header.indexOf(' ');
    const QByteArray type = header.left(space);
    const QByteArray digits = header.mid(space + 1);
    // At most 18 digits keep the size below 10^18, which fits a qint64, so toLongLong cannot
    // overflow. A leading zero is refused except for "0" itself: "012" fails.
    bool number = !digits.isEmpty() && digits.size() <= 18 && (digits == "0" || digits.at(0) != '0');
    for (char c : digits)
        number = number && c >= '0' && c <= '9';
    if (space < 0 || !number || (type != "blob" && type != "tree" && type != "commit" && type != "tag")) {
        *bad = true;
        return false;
    }
    *size = digits.toLongLong();
    *headerLength = end + 1;
    return true;
}

bool isHexName(QStringView text)
{
    if (text.size() != 40)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// "<prefix><40 hex><suffix>"
bool isHashed(const QString& path, QLatin1String prefix, QLatin1String suffix)
{
    return path.size() == prefix.size() + 40 + suffix.size() && path.startsWith(prefix) && path.endsWith(suffix) &&
           isHexName(QStringView(path).mid(prefix.size(), 40));
}

// Streams the file's bytes before its last 20 through SHA-1 and compares them with those 20.
bool trailerMatches(QFile& file, QString* why, const QString& what)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    qint64 left = file.size() - sha1Size;
    while (left > 0) {
        const QByteArray bytes = file.read(qMin(left, piece));
        if (bytes.isEmpty())
            return fail(why, file.errorString());
        hash.addData(bytes);
        left -= bytes.size();
    }
    // The loop stopped exactly 20 bytes before the end, so this read returns the stored checksum.
    if (file.read(sha1Size) != hash.result())
        return fail(why, QStringLiteral("the trailer checksum does not match the %1").arg(what));
    return true;
}

} // namespace

// Each Checksummed result carries a signature, which verify passes on without a null test. A new
// form of that kind must set one too.
ObjectFileVerifier::Kind ObjectFileVerifier::kindOf(const QString& path)
{
    const QLatin1String pack("pack/pack-");
    if (isLooseObjectPath(path))
        return {Form::Loose, true};
    if (isHashed(path, pack, QLatin1String(".pack")))
        return {Form::Pack, true};
    if (isHashed(path, pack, QLatin1String(".idx")))
        return {Form::PackIndex, true};
    if (isHashed(path, QLatin1String("info/commit-graphs/graph-"), QLatin1String(".graph")))
        return {Form::Checksummed, true, "CGPH"};
    // The hash in a ".bitmap" or ".rev" name is that of its pack, not of the file's own content,
    // so namedByContent is false.
    if (isHashed(path, pack, QLatin1String(".bitmap")))
        return {Form::Checksummed, false, "BITM"};
    if (isHashed(path, pack, QLatin1String(".rev")))
        return {Form::Checksummed, false, "RIDX"};
    if (path == QLatin1String("pack/multi-pack-index"))
        return {Form::Checksummed, false, "MIDX"};
    if (path == QLatin1String("info/commit-graph"))
        return {Form::Checksummed, false, "CGPH"};
    if (path == QLatin1String("info/packs") || path == QLatin1String("info/commit-graphs/commit-graph-chain") ||
        isHashed(path, pack, QLatin1String(".keep")) || isHashed(path, pack, QLatin1String(".promisor")))
        return {Form::Text, false};
    return {};
}

bool ObjectFileVerifier::verify(const QString& filePath, const QString& relativePath, QString* why)
{
    const Kind kind = kindOf(relativePath);
    switch (kind.form) {
    case Form::Loose:
        // kindOf has established the shape "ab/cdef...", so dropping the slash at position 2 gives
        // the 40-digit object name.
        return verifyLooseObject(filePath, relativePath.left(2) + relativePath.mid(3), why);
    case Form::Pack:
        return verifyPackTrailer(filePath, "pack", why);
    case Form::PackIndex:
        return verifyPackTrailer(filePath, "idx", why);
    case Form::Checksummed:
        return verifyChecksummedFile(filePath, kind.signature, why);
    case Form::Text:
        return true;
    case Form::Unknown:
        break;
    }
    return fail(why, QStringLiteral("not an object file name"));
}

bool ObjectFileVerifier::verifyLooseObject(const QString& filePath, const QString& hexName, QString* why)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(why, file.errorString());
    z_stream stream;
    // Zeroed allocator fields make zlib use its own defaults, and avail_in of 0 makes the loop
    // read input first.
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return fail(why, QStringLiteral("zlib cannot start"));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QByteArray input, output(int(piece), Qt::Uninitialized), header;
    qint64 declared = -1, content = 0;
    qsizetype headerLength = 0;
    bool ended = false, bad = false;
    // Failures inside the loop set a flag or break instead of returning, so that inflateEnd below
    // is reached and frees zlib's state.
    while (!ended && !bad) {
        if (stream.avail_in == 0) {
            input = file.read(piece);
            // Input that runs out before the stream ends leaves ended false, which is reported
            // below as an incomplete stream.
            if (input.isEmpty())
                break;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = uInt(input.size());
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = uInt(output.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            bad = true;
            break;
        }
        ended = status == Z_STREAM_END;
        const qsizetype produced = output.size() - qsizetype(stream.avail_out);
        // The header is hashed along with the content, because a git object's name covers both.
        hash.addData(QByteArrayView(output.constData(), produced));
        if (declared < 0) {
            // Output is collected only until the header has been parsed; what follows the NUL in
            // it already counts as content. For "blob 5\0hello" the header length is 7 and 12
            // bytes were collected, so content starts at 5.
            header.append(output.constData(), produced);
            if (parseLooseHeader(header, &declared, &headerLength, &bad))
                content = header.size() - headerLength;
        } else {
            content += produced;
        }
        // More content than the header declares: no need to inflate the rest.
        if (declared >= 0 && content > declared)
            bad = true;
    }
    // Leftover bytes can be in zlib's input or still unread in the file, so both are looked at,
    // before inflateEnd.
    const bool trailing = stream.avail_in > 0 || !file.atEnd();
    inflateEnd(&stream);
    // Tested before trailing, since a stream abandoned early usually leaves bytes behind as well
    // and would get the wrong reason.
    if (bad || !ended)
        return fail(why, QStringLiteral("not a complete zlib stream of a git object"));
    if (trailing)
        return fail(why, QStringLiteral("bytes after the object's zlib stream"));
    if (declared < 0 || content != declared)
        return fail(why, QStringLiteral("the object's size does not match its header"));
    if (QString::fromLatin1(hash.result().toHex()) != hexName)
        return fail(why, QStringLiteral("the object's content does not hash to its name"));
    return true;
}

bool ObjectFileVerifier::verifyPackTrailer(const QString& filePath, const char* kind, QString* why)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(why, file.errorString());
    const bool pack = std::strcmp(kind, "pack") == 0;
    const qint64 size = file.size();
    const QByteArray start = file.peek(8);
    if (pack) {
        // The smallest pack is a 12-byte header and the 20-byte trailer. Bytes 4 to 7 hold the
        // version as a big-endian number, so 0, 0, 0 and then 2 or 3 is accepted.
        if (size < 12 + sha1Size || !start.startsWith("PACK") || (start.at(7) != 2 && start.at(7) != 3) ||
            start.at(4) != 0 || start.at(5) != 0 || start.at(6) != 0)
            return fail(why, QStringLiteral("not a git pack file"));
    } else {
        // A versioned index starts with this magic and a version, 8 bytes in all; an older one
        // starts directly with its table of 256 four-byte counts. With the two checksums at the
        // end, the minimum is 1072 or 1064 bytes.
        const bool versioned = start.startsWith("\377tOc");
        if (size < (versioned ? 8 : 0) + 256 * 4 + 2 * sha1Size)
            return fail(why, QStringLiteral("not a git pack index"));
    }
    return trailerMatches(file, why, QLatin1String(kind));
}

// Reads exactly four bytes from signature, which must not be null.
bool ObjectFileVerifier::verifyChecksummedFile(const QString& filePath, const char* signature, QString* why)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(why, file.errorString());
    if (file.size() < 4 + sha1Size || file.peek(4) != QByteArray(signature, 4))
        return fail(why, QStringLiteral("not a %1 file").arg(QLatin1String(signature, 4)));
    return trailerMatches(file, why, QStringLiteral("%1 file").arg(QLatin1String(signature, 4)));
}

// An index ends with its pack's checksum followed by its own, so the wanted 20 bytes start 40
// before the end. They equal packChecksum of the pack the index was made for.
QByteArray ObjectFileVerifier::indexedPackChecksum(const QString& indexPath)
{
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 2 * sha1Size || !file.seek(file.size() - 2 * sha1Size))
        return QByteArray();
    return file.read(sha1Size);
}

QByteArray ObjectFileVerifier::packChecksum(const QString& packPath)
{
    QFile file(packPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < sha1Size || !file.seek(file.size() - sha1Size))
        return QByteArray();
    return file.read(sha1Size);
}

} // namespace brantel::hosting
