#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdint>
#include <string>
#include <vector>

#include "IndexFile.h"
#include "SeededDamage.h"
#include "TestPaths.h"

namespace brantel::git {
namespace {

// Bits asked of one bitmap at most: a damaged run may hold 2^38 of them.
constexpr std::uint64_t bitsAsked = 1 << 16;

// Everything a caller can ask of the bytes: the header, every entry, every extension and the
// link extension's bitmaps. Under the sanitizers a read past the bytes or an allocation of a
// count the bytes cannot hold ends the test; the checks below are what a caller relies on.
void readEverything(const std::vector<unsigned char>& bytes)
{
    IndexFileReader reader(bytes.data(), bytes.size());
    if (!reader.readHeader()) {
        EXPECT_FALSE(reader.error().empty());
        return;
    }
    EXPECT_LE(std::uint64_t(reader.entryCount()) * 64, bytes.size()) << "the count is bounded by the bytes";
    std::uint32_t entries = 0;
    std::size_t nameBytes = 0;
    IndexFileEntry entry;
    while (reader.nextEntry(entry)) {
        ++entries;
        for (const char c : entry.name)
            nameBytes += c != 0;
        EXPECT_NE(entry.oid, nullptr);
    }
    if (!reader.failed()) {
        EXPECT_EQ(entries, reader.entryCount());
    }
    IndexFileExtension extension;
    while (reader.nextExtension(extension)) {
        EXPECT_LE(extension.data + extension.size, bytes.data() + bytes.size() - 20);
        gitReadsIndexExtension(extension.name);
        if (extension.name != "link" || extension.size < 20)
            continue;
        const unsigned char* p = extension.data + 20;
        const unsigned char* end = extension.data + extension.size;
        EwahBits bits;
        while (p < end && bits.read(p, end)) {
            EXPECT_LE(p, end);
            std::uint64_t position = 0;
            std::uint64_t last = 0;
            for (std::uint64_t asked = 0; asked < bitsAsked && bits.next(position); ++asked) {
                if (asked > 0 && position != UINT64_MAX) {
                    EXPECT_GE(position, last);
                }
                last = position;
            }
        }
    }
    EXPECT_TRUE(!reader.failed() || !reader.error().empty());
    (void)nameBytes;
}

std::vector<unsigned char> corpusFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The checked-in corpus (indexes git wrote, and the two damaged ones that once made the console
// grow without bound) read whole, then each under a fixed number of seeded damages.
TEST(IndexFile, EveryDamagedFileEndsInAReasonNeverPastItsBytes)
{
    const QDir corpus(test::sourceDir() + QStringLiteral("/tests/app/git/index-corpus"));
    const QStringList names = corpus.entryList({QStringLiteral("*.index")}, QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 7) << corpus.path().toStdString();
    QRandomGenerator random(101);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        ASSERT_FALSE(original.isEmpty());
        readEverything(std::vector<unsigned char>(original.begin(), original.end()));
        for (int round = 0; round < 3000; ++round) {
            const QByteArray bytes = test::damagedFields(random, original);
            readEverything(std::vector<unsigned char>(bytes.begin(), bytes.end()));
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

struct ReadCase {
    const char* file;
    bool headerRead;
    const char* reason; // of the first refusal, or null when the file reads whole
};

// What the reader says of the corpus's own files: git's forms read whole, the damaged shared
// index is refused at its header by the bytes it has.
TEST(IndexFile, ReadsGitsFormsAndRefusesACountItsBytesCannotHold)
{
    const ReadCase cases[] = {
        {"split.index", true, nullptr},
        {"shared.index", true, nullptr},
        {"version-2-untracked-cache.index", true, nullptr},
        {"version-3-intent-to-add.index", true, nullptr},
        {"version-4.index", true, nullptr},
        {"split-delete-run-of-2-32-words.index", true, nullptr},
        {"shared-count-0xffffffff.index", false,
         "index file corrupt: 4294967295 entries cannot fit in its 872 bytes of entries"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<unsigned char> bytes =
            corpusFileBytes(test::sourceDir() + QStringLiteral("/tests/app/git/index-corpus/") + QLatin1String(c.file));
        ASSERT_FALSE(bytes.empty());
        IndexFileReader reader(bytes.data(), bytes.size());
        EXPECT_EQ(reader.readHeader(), c.headerRead);
        IndexFileEntry entry;
        std::vector<std::string> names;
        while (reader.nextEntry(entry))
            names.push_back(std::string(entry.name));
        IndexFileExtension extension;
        while (reader.nextExtension(extension)) {
        }
        EXPECT_EQ(reader.error(), c.reason ? c.reason : "");
        if (c.headerRead && std::string(c.file).rfind("version", 0) == 0) {
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(names.front(), "README");
            EXPECT_EQ(names.back(), "src/lib/f5.c") << "version 4 names continue the one before";
        }
    }
}

std::vector<unsigned char> ewah(std::uint32_t bitCount, const std::vector<std::uint64_t>& words)
{
    std::vector<unsigned char> bytes;
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(std::uint8_t(v >> (24 - 8 * i)));
    };
    put32(bitCount);
    put32(std::uint32_t(words.size()));
    for (const std::uint64_t word : words) {
        put32(std::uint32_t(word >> 32));
        put32(std::uint32_t(word));
    }
    put32(0);
    return bytes;
}

// A run word: count words of ones (or zeros), then literals literal words.
constexpr std::uint64_t runWord(bool ones, std::uint64_t count, std::uint64_t literals)
{
    return literals << 33 | count << 1 | (ones ? 1 : 0);
}

// The bitmaps are read where they lie: a run of 2^32-1 words of ones or zeros costs nothing until
// its bits are asked for, and the bits come in git's order.
TEST(IndexFile, EwahBitsAreGivenOneAtATimeWithoutExpandingARun)
{
    struct Case {
        const char* name;
        std::vector<std::uint64_t> words;
        std::vector<std::uint64_t> first; // the first bits given
        bool ends;                        // no more after them
    };
    const std::uint64_t huge = 0xffffffffu;
    const std::vector<Case> cases = {
        {"literals", {runWord(false, 0, 2), 0x5, 0x8000000000000000u}, {0, 2, 127}, true},
        {"a run of ones then a literal", {runWord(true, 1, 1), 0x2}, {0, 1, 2}, false},
        {"a run of 2^32-1 words of ones", {runWord(true, huge, 0)}, {0, 1, 2, 3}, false},
        {"a run of 2^32-1 words of zeros, then a literal", {runWord(false, huge, 1), 0x1}, {huge * 64}, true},
        {"a word count past the bytes", {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = ewah(64, c.words);
        if (c.words.empty())
            bytes[7] = 9; // nine words said, none there
        const unsigned char* p = bytes.data();
        EwahBits bits;
        const bool read = bits.read(p, bytes.data() + bytes.size());
        EXPECT_EQ(read, !c.words.empty());
        if (!read)
            continue;
        EXPECT_EQ(p, bytes.data() + bytes.size());
        std::vector<std::uint64_t> given;
        std::uint64_t position = 0;
        while (given.size() < c.first.size() && bits.next(position))
            given.push_back(position);
        EXPECT_EQ(given, c.first);
        if (c.ends) {
            EXPECT_FALSE(bits.next(position));
        } else {
            EXPECT_TRUE(bits.next(position));
        }
    }
}

} // namespace
} // namespace brantel::git
