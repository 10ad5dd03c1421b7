#include <gtest/gtest.h>

#include "QtTestPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include "ConsoleCommandFixture.h"
#include "IndexFileSizes.h"
#include "RepoBuilder.h"
#include "RepoStatusSnapshot.h"
#include "SeededDamage.h"
#include "TestPaths.h"

namespace brantel::console {
namespace {

using test::RepoBuilder;

struct GitIndexSizes {
    uint64_t bytes = 0;
    uint32_t entries = 0;
};

// The sizes git itself reads from the index: `git ls-files --debug`'s "size:" lines (a sparse
// index expanded as git expands it), and its entries as the file holds them (--sparse).
std::optional<GitIndexSizes> gitIndexSizes(const QString& repo, QString& gitError)
{
    GitIndexSizes sizes;
    for (const bool sparse : {false, true}) {
        QStringList arguments{QStringLiteral("ls-files"), QStringLiteral("--debug")};
        if (sparse)
            arguments << QStringLiteral("--sparse");
        const test::GitOutput run = test::runGit(repo, arguments);
        if (run.exitCode != 0) {
            gitError = run.err;
            return std::nullopt;
        }
        for (const QString& line : run.out.split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (!sparse && trimmed.startsWith(QLatin1String("size: ")))
                sizes.bytes += trimmed.mid(6).section(QLatin1Char('\t'), 0, 0).toULongLong();
            else if (sparse && !line.isEmpty() && !line.startsWith(QLatin1Char(' ')))
                ++sizes.entries;
        }
    }
    return sizes;
}

QByteArray indexFile(const RepoBuilder& repo)
{
    QFile file(repo.path() + QStringLiteral("/.git/index"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void rewriteIndex(const RepoBuilder& repo, const std::function<void(QByteArray&)>& change)
{
    QByteArray bytes = indexFile(repo);
    change(bytes);
    QFile file(repo.path() + QStringLiteral("/.git/index"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Files of many sizes in nested folders (so that version 4 names share prefixes), committed,
// one of them changed since and staged: its index size is the new one.
void filesOfManySizes(RepoBuilder& repo)
{
    for (int i = 0; i < 48; ++i)
        repo.file(QStringLiteral("d%1/sub%2/file%3.txt").arg(i % 4).arg(i % 3).arg(i), QByteArray(i * 37 + 1, 'x'));
    repo.file(QStringLiteral("README"), "read me\n").commitAll(QStringLiteral("files"));
    repo.file(QStringLiteral("d1/sub1/file1.txt"), QByteArray(5000, 'y')).stage();
    repo.file(QStringLiteral("d2/sub2/file2.txt"), "changed, not staged\n");
}

// An entry named with more than 4095 bytes, whose name length the flags cannot hold. It has no
// file: git keeps it as it was given.
void longName(RepoBuilder& repo)
{
    QString path;
    for (int i = 0; i < 20; ++i)
        path += QString(210, QLatin1Char('a' + i)) + QLatin1Char('/');
    path += QStringLiteral("end.txt");
    const QString blob = repo.git({"hash-object", "-w", "README"});
    repo.git({"update-index", "--add", "--cacheinfo", QStringLiteral("100644,%1,%2").arg(blob, path)});
}

void intentToAdd(RepoBuilder& repo)
{
    repo.file(QStringLiteral("later.txt"), "added later\n");
    repo.git({"add", "-N", "later.txt"});
}

// After the split, one shared entry replaced, one deleted and one added.
void splitWithChanges(RepoBuilder& repo)
{
    repo.git({"update-index", "--split-index"});
    repo.file(QStringLiteral("d3/sub0/file3.txt"), QByteArray(777, 'z'));
    repo.file(QStringLiteral("d0/new.txt"), QByteArray(99, 'n'));
    repo.git({"add", "d3/sub0/file3.txt", "d0/new.txt"});
    repo.git({"rm", "-q", "--cached", "d1/sub2/file5.txt"});
}

void conflicted(RepoBuilder& repo)
{
    repo.branch(QStringLiteral("topic")).checkout(QStringLiteral("topic"));
    repo.file(QStringLiteral("README"), "topic's text, longer than main's\n").commitAll(QStringLiteral("topic"));
    repo.checkout(QStringLiteral("main"));
    repo.file(QStringLiteral("README"), "main's\n").commitAll(QStringLiteral("main"));
    const test::GitOutput merge = test::runGit(repo.path(), {"merge", "-q", "topic"});
    ASSERT_NE(merge.exitCode, 0) << "the merge was to stop on a conflict";
}

void putBigEndian32(QByteArray& bytes, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

// The split index's delete bitmap made one run of 2^32-1 words of ones, its other words zero so
// that the file keeps its length. git reads no checksum: only the damage counts.
void deleteBitmapOfOneHugeRun(const RepoBuilder& repo)
{
    rewriteIndex(repo, [](QByteArray& bytes) {
        const qsizetype bitmap = bytes.indexOf("link") + 8 + 20;
        ASSERT_GT(bitmap, 28);
        const uint32_t words = uint32_t(uchar(bytes[bitmap + 4])) << 24 | uint32_t(uchar(bytes[bitmap + 5])) << 16 |
                               uint32_t(uchar(bytes[bitmap + 6])) << 8 | uchar(bytes[bitmap + 7]);
        ASSERT_GE(words, 1u) << "the split index deletes an entry";
        for (uint32_t i = 0; i < words; ++i) {
            putBigEndian32(bytes, bitmap + 8 + 8 * i, i == 0 ? 1 : 0);
            putBigEndian32(bytes, bitmap + 12 + 8 * i, i == 0 ? 0xffffffffu : 0);
        }
    });
}

// Every shared index beside the split one says it holds 0xffffffff entries.
void sharedIndexCountingAllOnes(const RepoBuilder& repo)
{
    const QString git = repo.path() + QStringLiteral("/.git/");
    const QStringList shared = QDir(git).entryList({QStringLiteral("sharedindex.*")});
    ASSERT_FALSE(shared.isEmpty());
    for (const QString& name : shared) {
        QFile file(git + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        putBigEndian32(bytes, 8, 0xffffffffu);
        ASSERT_TRUE(file.seek(0));
        file.write(bytes);
    }
}

struct IndexForm {
    const char* name;
    std::function<void(RepoBuilder&)> make;
    uint32_t version;   // the header's version the row writes
    const char* marker; // bytes the file holds when it is what the row names, or null
    bool gitReads;      // false: git refuses this index
};

// Every form of index git writes gives git's own sum of sizes; every index git refuses is
// refused too (and the status's total_bytes is then 0), and so is nothing else.
TEST(IndexFileSizes, EveryIndexFormGivesGitsSumOfSizes)
{
    const auto version = [](const char* number) {
        return [number](RepoBuilder& repo) { repo.git({"update-index", "--index-version", number}); };
    };
    const std::vector<IndexForm> forms = {
        {"version 2", version("2"), 2, nullptr, true},
        {"version 2, a name of more than 4095 bytes",
         [&](RepoBuilder& repo) {
             longName(repo);
             version("2")(repo);
         },
         2, nullptr, true},
        {"version 3, an intent-to-add entry",
         [&](RepoBuilder& repo) {
             intentToAdd(repo);
             version("3")(repo);
         },
         3, nullptr, true},
        {"version 4, a name of more than 4095 bytes",
         [&](RepoBuilder& repo) {
             intentToAdd(repo);
             longName(repo);
             version("4")(repo);
         },
         4, nullptr, true},
        {"version 4 in blocks for threads",
         [](RepoBuilder& repo) {
             repo.git({"-c", "index.threads=4", "-c", "index.recordOffsetTable=true", "-c",
                       "index.recordEndOfIndexEntries=true", "update-index", "--index-version", "4"});
         },
         4, "IEOT", true},
        {"split index", splitWithChanges, 2, "link", true},
        {"split index in version 4",
         [&](RepoBuilder& repo) {
             version("4")(repo);
             splitWithChanges(repo);
         },
         4, "link", true},
        {"sparse index",
         [](RepoBuilder& repo) {
             repo.git({"sparse-checkout", "init", "--cone", "--sparse-index"});
             repo.git({"sparse-checkout", "set", "d0"});
         },
         3, "sdir", true},
        {"a merge conflict's stages", conflicted, 2, nullptr, true},
        {"an untracked cache",
         [](RepoBuilder& repo) { repo.git({"-c", "core.untrackedCache=true", "status", "-s"}); }, 2, "UNTR", true},
        {"a damaged checksum, which git does not check",
         [](RepoBuilder& repo) { rewriteIndex(repo, [](QByteArray& bytes) { bytes[bytes.size() - 1] ^= 0x5a; }); },
         2, nullptr, true},
        {"no index file", [](RepoBuilder& repo) { QFile::remove(repo.path() + "/.git/index"); }, 0, nullptr, true},
        {"a bad signature", [](RepoBuilder& repo) { rewriteIndex(repo, [](QByteArray& bytes) { bytes[3] = 'X'; }); }, 2,
         nullptr, false},
        {"version 5", [](RepoBuilder& repo) { rewriteIndex(repo, [](QByteArray& bytes) { bytes[7] = 5; }); }, 5,
         nullptr, false},
        {"an extension git does not know",
         [](RepoBuilder& repo) {
             rewriteIndex(repo, [](QByteArray& bytes) {
                 bytes.insert(bytes.size() - 20, QByteArray("abcd\0\0\0\0", 8));
             });
         },
         2, "abcd", false},
        {"shorter than a header", [](RepoBuilder& repo) { rewriteIndex(repo, [](QByteArray& b) { b.truncate(20); }); },
         0, nullptr, false},
        {"a folder in its place",
         [](RepoBuilder& repo) {
             QFile::remove(repo.path() + "/.git/index");
             QDir().mkpath(repo.path() + "/.git/index");
         },
         0, nullptr, false},
        {"a split index whose delete bitmap is one run of 2^32-1 words",
         [](RepoBuilder& repo) {
             splitWithChanges(repo);
             deleteBitmapOfOneHugeRun(repo);
         },
         2, "link", false},
        {"a split index whose shared index counts 0xffffffff entries",
         [](RepoBuilder& repo) {
             splitWithChanges(repo);
             sharedIndexCountingAllOnes(repo);
         },
         2, "link", false},
        {"a split index without its shared index",
         [](RepoBuilder& repo) {
             splitWithChanges(repo);
             for (const QString& shared : QDir(repo.path() + "/.git").entryList({"sharedindex.*"}))
                 QFile::remove(repo.path() + "/.git/" + shared);
         },
         2, "link", false},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (size_t row = 0; row < forms.size(); ++row) {
        const IndexForm& form = forms[row];
        SCOPED_TRACE(form.name);
        RepoBuilder repo(dir.filePath(QStringLiteral("row%1").arg(row)));
        filesOfManySizes(repo);
        form.make(repo);
        const QByteArray written = indexFile(repo);
        if (form.version != 0) {
            ASSERT_GE(written.size(), 8);
            EXPECT_EQ(uint32_t(uchar(written[7])), form.version) << "the row writes the version it names";
        }
        if (form.marker) {
            EXPECT_TRUE(written.contains(form.marker)) << "the row writes the form it names";
        }

        QString gitError;
        const std::optional<GitIndexSizes> git = gitIndexSizes(repo.path(), gitError);
        ASSERT_EQ(git.has_value(), form.gitReads) << gitError.toStdString();
        const IndexFileSizes read = readIndexFileSizes(repo.path() + QStringLiteral("/.git/index"));
        RepoStatusSnapshot status;
        QStringList warnings, errors;
        collectRepositoryStatus(repo.path(), status, warnings, errors);
        if (git) {
            EXPECT_TRUE(read.read) << read.error.toStdString();
            EXPECT_EQ(read.bytes, git->bytes);
            EXPECT_EQ(read.entries, git->entries);
            EXPECT_EQ(status.total_bytes, int64_t(git->bytes));
            if (QFile::exists(repo.path() + "/.git/index")) {
                EXPECT_GT(read.bytes, 0u);
            }
        } else {
            EXPECT_FALSE(read.read) << "git says: " << gitError.toStdString();
            EXPECT_FALSE(read.error.isEmpty());
            EXPECT_EQ(read.bytes, 0u);
            EXPECT_EQ(status.total_bytes, 0);
        }
    }
}

QByteArray corpusFile(const char* name)
{
    QFile file(test::sourceDir() + QStringLiteral("/tests/app/git/index-corpus/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The corpus's split index and the shared index it names, one of them damaged in each seeded
// round, read as git reads the pair: every round ends in sizes or a reason, within the bytes.
TEST(IndexFileSizes, ADamagedSplitIndexPairEndsInSizesOrAReason)
{
    const QByteArray split = corpusFile("split.index");
    const QByteArray shared = corpusFile("shared.index");
    ASSERT_GT(shared.size(), 20);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString index = dir.filePath(QStringLiteral("index"));
    const QString sharedPath = dir.filePath(QStringLiteral("sharedindex.") + QString::fromLatin1(shared.right(20).toHex()));
    writeBytes(index, split);
    writeBytes(sharedPath, shared);
    const IndexFileSizes whole = readIndexFileSizes(index);
    ASSERT_TRUE(whole.read) << whole.error.toStdString();
    EXPECT_EQ(whole.entries, 11u);

    QRandomGenerator random(9);
    for (int round = 0; round < 1500; ++round) {
        const bool damageSplit = round % 2 == 0;
        const QByteArray splitBytes = damageSplit ? test::damagedFields(random, split) : split;
        const QByteArray sharedBytes = damageSplit ? shared : test::damagedFields(random, shared);
        writeBytes(index, splitBytes);
        writeBytes(sharedPath, sharedBytes);
        const IndexFileSizes read = readIndexFileSizes(index);
        if (read.read) {
            EXPECT_TRUE(read.error.isEmpty());
            EXPECT_LE(uint64_t(read.entries) * 64, uint64_t(splitBytes.size() + sharedBytes.size()));
        } else {
            EXPECT_FALSE(read.error.isEmpty());
            EXPECT_EQ(read.bytes, 0u);
        }
        if (::testing::Test::HasFailure())
            FAIL() << "round " << round;
    }
}

class DamagedIndex : public test::ConsoleCommandFixture {};

// `repo status` on a split index git made and then damaged refuses at once, as git's status
// does, with the reason git gives; the reader's own reason names the damage without following it.
TEST_F(DamagedIndex, RepoStatusRefusesItAsGitStatusDoes)
{
    struct Damage {
        const char* name;
        std::function<void(const RepoBuilder&)> make;
        const char* readerSays;
    };
    const std::vector<Damage> damages = {
        {"a delete bitmap of one run of 2^32-1 words", deleteBitmapOfOneHugeRun,
         "position for delete 49 exceeds base index size 49"},
        {"a shared index counting 0xffffffff entries", sharedIndexCountingAllOnes,
         "index file corrupt: 4294967295 entries cannot fit in its"},
    };
    for (size_t row = 0; row < damages.size(); ++row) {
        const Damage& damage = damages[row];
        SCOPED_TRACE(damage.name);
        RepoBuilder repo(path(QStringLiteral("damaged%1").arg(row)));
        filesOfManySizes(repo);
        splitWithChanges(repo);
        damage.make(repo);

        const test::GitOutput git = test::runGit(repo.path(), {"--no-optional-locks", "status", "--porcelain=v2"});
        ASSERT_EQ(git.exitCode, 128) << git.out.toStdString();
        const QString gitSays = git.err.trimmed();
        ASSERT_TRUE(gitSays.startsWith(QLatin1String("fatal: "))) << gitSays.toStdString();

        const IndexFileSizes read = readIndexFileSizes(repo.path() + QStringLiteral("/.git/index"));
        EXPECT_FALSE(read.read);
        EXPECT_TRUE(read.error.contains(QLatin1String(damage.readerSays))) << read.error.toStdString();

        const QJsonObject result = envelope(QStringLiteral("repo status --repo ") + repo.path());
        EXPECT_FALSE(result.value("ok").toBool());
        const QString errors = texts(result.value("errors")).join(QLatin1Char('\n'));
        EXPECT_TRUE(errors.contains(gitSays.mid(7))) << "git says: " << gitSays.toStdString()
                                                     << "\nrepo status says: " << errors.toStdString();
    }
}

} // namespace
} // namespace brantel::console
