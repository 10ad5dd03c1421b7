#include "IndexFileSizes.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brantel::console {

namespace {

constexpr size_t oidSize = 20;
constexpr size_t indexHeaderSize = 12;
// ctime and mtime (8 bytes each), dev, ino, mode, uid, gid and size (4 each), the object id and
// the flags; the extended flags follow when the flags say so.
constexpr size_t entryFixedSize = 40 + oidSize + 2;
constexpr size_t entrySizeOffset = 36;
constexpr uint16_t extendedEntryFlag = 0x4000;
constexpr uint16_t entryNameMask = 0x0fff;
// skip-worktree and intent-to-add: git refuses an entry with any other extended flag.
constexpr uint16_t knownExtendedFlags = 0x6000;

uint16_t bigEndian16(const unsigned char* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t bigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t bigEndian64(const unsigned char* p)
{
    return uint64_t(bigEndian32(p)) << 32 | bigEndian32(p + 4);
}

// The file mapped read-only; missing tells a file that does not exist from one that cannot be
// read.
class MappedIndexFile {
public:
    explicit MappedIndexFile(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            missing = errno == ENOENT;
            error = QStringLiteral("%1: index file open failed: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            error = QStringLiteral("%1: cannot stat the index: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        } else if (size_t(info.st_size) < indexHeaderSize + oidSize) {
            error = QStringLiteral("%1: index file smaller than expected").arg(path);
        } else {
            size = size_t(info.st_size);
            // Populated at once: one call in place of a page fault for every few pages read.
            void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (mapped == MAP_FAILED)
                error = QStringLiteral("%1: unable to map the index file: %2")
                            .arg(path, QString::fromLocal8Bit(strerror(errno)));
            else
                data = static_cast<const unsigned char*>(mapped);
        }
        ::close(fd);
    }
    ~MappedIndexFile()
    {
        if (data)
            ::munmap(const_cast<unsigned char*>(data), size);
    }
    MappedIndexFile(const MappedIndexFile&) = delete;
    MappedIndexFile& operator=(const MappedIndexFile&) = delete;

    const unsigned char* data = nullptr;
    size_t size = 0;
    bool missing = false;
    QString error;
};

struct IndexEntryRecord {
    std::string name;
    uint32_t size = 0;
    int stage = 0;
};

// The split index's link to its shared index: the positions, in the shared index, of the
// entries this file deletes and of those it replaces (by its first entries, in order).
struct SplitIndexLink {
    bool present = false;
    std::string sharedOid; // raw bytes
    std::vector<size_t> deleted;
    std::vector<size_t> replaced;
};

struct ParsedIndex {
    uint64_t bytes = 0;
    uint32_t count = 0;
    std::vector<IndexEntryRecord> records; // only when asked for
    SplitIndexLink link;
    std::string oid; // the file's trailing hash (raw), as git names a shared index
};

// git's varint of the version 4 name field: 7 bits a byte, each continuation adding one.
bool readVarint(const unsigned char*& p, const unsigned char* end, uint64_t& value)
{
    if (p >= end)
        return false;
    unsigned char c = *p++;
    value = c & 127;
    while (c & 128) {
        value += 1;
        if (value == 0 || (value >> 57) != 0 || p >= end)
            return false;
        c = *p++;
        value = (value << 7) + (c & 127);
    }
    return true;
}

// One serialised EWAH bitmap, git's form: bit count, word count, the words, the position of the
// last run word (all big-endian). Appends the positions of its set bits; false when damaged.
bool readEwahBits(const unsigned char*& p, const unsigned char* end, std::vector<size_t>& bits)
{
    if (end - p < 8)
        return false;
    const uint32_t wordCount = bigEndian32(p + 4);
    p += 8;
    if (uint64_t(end - p) < uint64_t(wordCount) * 8 + 4)
        return false;
    const unsigned char* words = p;
    p += size_t(wordCount) * 8 + 4;
    size_t position = 0;
    for (uint32_t i = 0; i < wordCount;) {
        const uint64_t marker = bigEndian64(words + size_t(i) * 8);
        const uint64_t run = (marker >> 1) & 0xffffffffu;
        const uint64_t literals = marker >> 33;
        if (marker & 1) {
            for (uint64_t k = 0; k < run * 64; ++k)
                bits.push_back(position++);
        } else {
            position += size_t(run) * 64;
        }
        ++i;
        for (uint64_t k = 0; k < literals && i < wordCount; ++k, ++i) {
            const uint64_t word = bigEndian64(words + size_t(i) * 8);
            for (int bit = 0; bit < 64; ++bit, ++position)
                if (word & (uint64_t(1) << bit))
                    bits.push_back(position);
        }
    }
    return true;
}

bool readLinkExtension(const unsigned char* p, size_t size, SplitIndexLink& link)
{
    if (size < oidSize)
        return false;
    link.present = true;
    link.sharedOid.assign(reinterpret_cast<const char*>(p), oidSize);
    const unsigned char* cursor = p + oidSize;
    const unsigned char* end = p + size;
    if (cursor == end)
        return true;
    return readEwahBits(cursor, end, link.deleted) && readEwahBits(cursor, end, link.replaced) && cursor == end;
}

// The extensions git knows: an unknown one whose name starts with a capital may be ignored,
// any other makes git refuse the index.
bool knownExtension(const unsigned char* name)
{
    static constexpr const char* known[] = {"TREE", "REUC", "link", "UNTR", "FSMN", "EOIE", "IEOT", "sdir"};
    for (const char* k : known)
        if (std::memcmp(name, k, 4) == 0)
            return true;
    return name[0] >= 'A' && name[0] <= 'Z';
}

bool parseIndex(const MappedIndexFile& file, const QString& path, bool keepRecords, ParsedIndex& out, QString& error)
{
    const unsigned char* data = file.data;
    const unsigned char* end = data + file.size - oidSize;
    const auto refuse = [&](const QString& why) {
        error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    if (std::memcmp(data, "DIRC", 4) != 0)
        return refuse(QStringLiteral("bad signature 0x%1").arg(bigEndian32(data), 8, 16, QLatin1Char('0')));
    const uint32_t version = bigEndian32(data + 4);
    if (version < 2 || version > 4)
        return refuse(QStringLiteral("bad index version %1").arg(version));
    out.oid.assign(reinterpret_cast<const char*>(end), oidSize);
    const uint32_t count = bigEndian32(data + 8);
    const bool prefixCompressed = version == 4;
    std::string previous; // the last name, which a version 4 name continues
    const unsigned char* p = data + indexHeaderSize;
    if (keepRecords)
        out.records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (end - p < ptrdiff_t(entryFixedSize))
            return refuse(QStringLiteral("index entry %1 runs past the end of the file").arg(i));
        const uint32_t size = bigEndian32(p + entrySizeOffset);
        const uint16_t flags = bigEndian16(p + entryFixedSize - 2);
        const unsigned char* name = p + entryFixedSize;
        if (flags & extendedEntryFlag) {
            if (end - name < 2)
                return refuse(QStringLiteral("index entry %1 runs past the end of the file").arg(i));
            const uint16_t extended = bigEndian16(name);
            if (extended & ~knownExtendedFlags)
                return refuse(QStringLiteral("unknown index entry format 0x%1").arg(uint32_t(extended) << 16, 8, 16,
                                                                                     QLatin1Char('0')));
            name += 2;
        }
        size_t length = flags & entryNameMask;
        const unsigned char* next = nullptr;
        std::string_view suffix;
        if (prefixCompressed) {
            uint64_t strip = 0;
            if (!readVarint(name, end, strip))
                return refuse(QStringLiteral("malformed name field in index entry %1").arg(i));
            if (strip > previous.size())
                return refuse(QStringLiteral("malformed name field in the index, near path '%1'")
                                  .arg(QString::fromStdString(previous)));
            const size_t kept = previous.size() - size_t(strip);
            size_t tail = 0;
            if (length == entryNameMask) {
                const void* nul = std::memchr(name, 0, size_t(end - name));
                if (!nul)
                    return refuse(QStringLiteral("index entry %1 runs past the end of the file").arg(i));
                tail = size_t(static_cast<const unsigned char*>(nul) - name);
            } else {
                if (length < kept)
                    return refuse(QStringLiteral("malformed name field in index entry %1").arg(i));
                tail = length - kept;
            }
            if (size_t(end - name) < tail + 1)
                return refuse(QStringLiteral("index entry %1 runs past the end of the file").arg(i));
            previous.resize(kept);
            previous.append(reinterpret_cast<const char*>(name), tail);
            suffix = previous;
            next = name + tail + 1;
        } else {
            if (length == entryNameMask) {
                const void* nul = std::memchr(name, 0, size_t(end - name));
                if (!nul)
                    return refuse(QStringLiteral("index entry %1 runs past the end of the file").arg(i));
                length = size_t(static_cast<const unsigned char*>(nul) - name);
            }
            // Padded with one to eight NULs to a multiple of eight bytes.
            const size_t offset = size_t(name - p);
            const size_t entryLength = (offset + length + 8) & ~size_t(7);
            if (size_t(end - p) < entryLength)
                return refuse(QStringLiteral("index entry %1 runs past the end of the file").arg(i));
            suffix = std::string_view(reinterpret_cast<const char*>(name), length);
            next = p + entryLength;
        }
        out.bytes += size;
        if (keepRecords)
            out.records.push_back({std::string(suffix), size, (flags >> 12) & 3});
        p = next;
    }
    out.count = count;
    // Extensions, each a name, a size and its data, up to the trailing hash.
    while (end - p >= 8) {
        const uint32_t extensionSize = bigEndian32(p + 4);
        if (uint64_t(end - p - 8) < extensionSize)
            return refuse(QStringLiteral("index extension %1 runs past the end of the file")
                              .arg(QString::fromLatin1(reinterpret_cast<const char*>(p), 4)));
        if (!knownExtension(p))
            return refuse(QStringLiteral("index uses %1 extension, which we do not understand")
                              .arg(QString::fromLatin1(reinterpret_cast<const char*>(p), 4)));
        if (std::memcmp(p, "link", 4) == 0 && !readLinkExtension(p + 8, extensionSize, out.link))
            return refuse(QStringLiteral("corrupt link extension"));
        p += 8 + size_t(extensionSize);
    }
    return true;
}

// The split index merged into its shared index as git merges them: deletions and replacements
// by position, then the entries this file adds, each replacing a shared entry of its name and
// stage (a merged one also every conflict stage of its name).
bool mergeSplitIndex(const ParsedIndex& split, ParsedIndex& shared, uint64_t& bytes, uint32_t& count, QString& error)
{
    std::vector<IndexEntryRecord>& base = shared.records;
    std::vector<char> removed(base.size(), 0);
    for (const size_t position : split.link.deleted) {
        if (position >= base.size()) {
            error = QStringLiteral("position for removal %1 exceeds base index size %2").arg(position).arg(base.size());
            return false;
        }
        removed[position] = 1;
    }
    size_t replacements = 0;
    for (const size_t position : split.link.replaced) {
        if (position >= base.size()) {
            error = QStringLiteral("position for replacement %1 exceeds base index size %2")
                        .arg(position)
                        .arg(base.size());
            return false;
        }
        if (replacements >= split.records.size()) {
            error = QStringLiteral("too many replacements (%1 > %2)").arg(replacements).arg(split.records.size());
            return false;
        }
        if (removed[position]) {
            error = QStringLiteral("entry %1 is marked as both replaced and deleted").arg(position);
            return false;
        }
        const IndexEntryRecord& replacement = split.records[replacements++];
        if (!replacement.name.empty()) {
            error = QStringLiteral("corrupt link extension, entry %1 should have zero length name").arg(position);
            return false;
        }
        base[position].size = replacement.size;
    }
    // name -> the positions of its entries, of every stage. The keys view the records' own names:
    // base is not to grow past what is reserved here.
    std::unordered_map<std::string_view, std::vector<size_t>> byName;
    if (replacements < split.records.size()) {
        base.reserve(base.size() + split.records.size() - replacements);
        byName.reserve(base.size());
        for (size_t i = 0; i < base.size(); ++i)
            if (!removed[i])
                byName[base[i].name].push_back(i);
    }
    for (size_t i = replacements; i < split.records.size(); ++i) {
        const IndexEntryRecord& added = split.records[i];
        if (added.name.empty()) {
            error = QStringLiteral("corrupt link extension, entry %1 should have a name").arg(i);
            return false;
        }
        std::vector<size_t>& same = byName[added.name];
        bool replaced = false;
        for (auto it = same.begin(); it != same.end();) {
            if (base[*it].stage == added.stage) {
                base[*it].size = added.size;
                replaced = true;
                ++it;
            } else if (added.stage == 0) {
                removed[*it] = 1;
                it = same.erase(it);
            } else {
                ++it;
            }
        }
        if (!replaced) {
            base.push_back(added);
            removed.push_back(0);
            same.push_back(base.size() - 1);
        }
    }
    bytes = 0;
    count = 0;
    for (size_t i = 0; i < base.size(); ++i)
        if (!removed[i]) {
            bytes += base[i].size;
            ++count;
        }
    return true;
}

} // namespace

IndexFileSizes readIndexFileSizes(const QString& indexPath)
{
    IndexFileSizes result;
    const MappedIndexFile file(indexPath);
    if (!file.data) {
        result.read = file.missing;
        if (!file.missing)
            result.error = file.error;
        return result;
    }
    ParsedIndex parsed;
    if (!parseIndex(file, indexPath, false, parsed, result.error))
        return result;
    const bool split = parsed.link.present && parsed.link.sharedOid != std::string(oidSize, '\0');
    if (!split) {
        result.read = true;
        result.bytes = parsed.bytes;
        result.entries = parsed.count;
        return result;
    }
    // A split index: this file holds what changed since its shared index, written beside it.
    const QString oidText = QString::fromLatin1(
        QByteArray(parsed.link.sharedOid.data(), qsizetype(parsed.link.sharedOid.size())).toHex());
    const int slash = indexPath.lastIndexOf(QLatin1Char('/'));
    const QString sharedPath = (slash >= 0 ? indexPath.left(slash + 1) : QString()) + QStringLiteral("sharedindex.") + oidText;
    ParsedIndex changes;
    if (!parseIndex(file, indexPath, true, changes, result.error))
        return result;
    const MappedIndexFile sharedFile(sharedPath);
    if (!sharedFile.data) {
        result.error = sharedFile.error;
        return result;
    }
    ParsedIndex shared;
    if (!parseIndex(sharedFile, sharedPath, true, shared, result.error))
        return result;
    if (shared.oid != changes.link.sharedOid) {
        result.error = QStringLiteral("broken index, expect %1 in %2").arg(oidText, sharedPath);
        return result;
    }
    QString mergeError;
    if (!mergeSplitIndex(changes, shared, result.bytes, result.entries, mergeError)) {
        result.error = QStringLiteral("%1: %2").arg(indexPath, mergeError);
        result.bytes = 0;
        result.entries = 0;
        return result;
    }
    result.read = true;
    return result;
}

} // namespace brantel::console
