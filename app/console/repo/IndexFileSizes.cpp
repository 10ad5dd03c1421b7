#include "IndexFileSizes.h"

#include "IndexFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brantel::console {

namespace {

using git::EwahBits;
using git::IndexFileEntry;
using git::IndexFileExtension;
using git::IndexFileReader;
using git::MappedFile;

constexpr size_t oidSize = 20;

// The file mapped, with the console's words for a file that cannot be; missing tells a file
// that does not exist from one that cannot be read.
struct MappedIndexFile {
    explicit MappedIndexFile(const QString& path) : file(QFile::encodeName(path).constData())
    {
        missing = file.error == ENOENT;
        if (file.error)
            error = QStringLiteral("%1: index file open failed: %2")
                        .arg(path, QString::fromLocal8Bit(strerror(file.error)));
        else if (!file.data)
            error = QStringLiteral("%1: index file smaller than expected").arg(path);
    }

    MappedFile file;
    bool missing = false;
    QString error;
};

struct IndexEntryRecord {
    std::string name;
    uint32_t size = 0;
    int stage = 0;
};

// The split index's link to its shared index: the positions, in the shared index, of the
// entries this file deletes and of those it replaces (by its first entries, in order), as
// bitmaps read where they lie.
struct SplitIndexLink {
    bool present = false;
    std::string sharedOid; // raw bytes
    EwahBits deleted;
    EwahBits replaced;
};

struct ParsedIndex {
    uint64_t bytes = 0;
    uint32_t count = 0;
    std::vector<IndexEntryRecord> records; // only when asked for
    SplitIndexLink link;
    std::string oid; // the file's trailing hash (raw), as git names a shared index
};

// git's link extension: the shared index's name, then the two bitmaps when anything changed.
QString readLinkExtension(const IndexFileExtension& extension, SplitIndexLink& link)
{
    if (extension.size < oidSize)
        return QStringLiteral("corrupt link extension (too short)");
    link.present = true;
    link.sharedOid.assign(reinterpret_cast<const char*>(extension.data), oidSize);
    const unsigned char* cursor = extension.data + oidSize;
    const unsigned char* end = extension.data + extension.size;
    if (cursor == end)
        return QString();
    if (!link.deleted.read(cursor, end))
        return QStringLiteral("corrupt delete bitmap in link extension");
    if (!link.replaced.read(cursor, end))
        return QStringLiteral("corrupt replace bitmap in link extension");
    if (cursor != end)
        return QStringLiteral("garbage at the end of link extension");
    return QString();
}

bool parseIndex(const MappedFile& file, const QString& path, bool keepRecords, ParsedIndex& out, QString& error)
{
    IndexFileReader reader(file.data, file.size);
    const auto refuse = [&](const QString& why) {
        error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    const auto refuseAsReader = [&] { return refuse(QString::fromStdString(reader.error())); };
    if (!reader.readHeader())
        return refuseAsReader();
    out.oid.assign(reinterpret_cast<const char*>(reader.checksum()), oidSize);
    // The count is bounded by the file's bytes: the records cannot outgrow it.
    if (keepRecords)
        out.records.reserve(reader.entryCount());
    IndexFileEntry entry;
    while (reader.nextEntry(entry)) {
        out.bytes += entry.size;
        if (keepRecords)
            out.records.push_back({std::string(entry.name), entry.size, entry.stage});
    }
    if (reader.failed())
        return refuseAsReader();
    out.count = reader.entryCount();
    IndexFileExtension extension;
    while (reader.nextExtension(extension)) {
        const QString name = QString::fromLatin1(extension.name.data(), 4);
        if (!git::gitReadsIndexExtension(extension.name))
            return refuse(QStringLiteral("index uses %1 extension, which we do not understand").arg(name));
        if (extension.name == "link") {
            const QString why = readLinkExtension(extension, out.link);
            if (!why.isEmpty())
                return refuse(why);
        }
    }
    if (reader.failed())
        return refuseAsReader();
    return true;
}

// The split index merged into its shared index as git merges them: deletions and replacements
// by position, then the entries this file adds, each replacing a shared entry of its name and
// stage (a merged one also every conflict stage of its name).
bool mergeSplitIndex(const ParsedIndex& split, ParsedIndex& shared, uint64_t& bytes, uint32_t& count, QString& error)
{
    std::vector<IndexEntryRecord>& base = shared.records;
    std::vector<char> removed(base.size(), 0);
    // Each bit is taken as it comes and the first out of range ends the walk: a damaged run of
    // ones costs no more than the shared index's entries.
    EwahBits deleted = split.link.deleted;
    uint64_t position = 0;
    while (deleted.next(position)) {
        if (position >= base.size()) {
            error = QStringLiteral("position for delete %1 exceeds base index size %2").arg(position).arg(base.size());
            return false;
        }
        removed[position] = 1;
    }
    size_t replacements = 0;
    EwahBits replaced = split.link.replaced;
    while (replaced.next(position)) {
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
    if (!file.file.data) {
        result.read = file.missing;
        if (!file.missing)
            result.error = file.error;
        return result;
    }
    ParsedIndex parsed;
    if (!parseIndex(file.file, indexPath, false, parsed, result.error))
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
    if (!parseIndex(file.file, indexPath, true, changes, result.error))
        return result;
    const MappedIndexFile sharedFile(sharedPath);
    if (!sharedFile.file.data) {
        result.error = sharedFile.error;
        return result;
    }
    ParsedIndex shared;
    if (!parseIndex(sharedFile.file, sharedPath, true, shared, result.error))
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
