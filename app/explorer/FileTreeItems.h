#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <git2.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "FileTreeState.h"

class QTreeWidgetItem;

namespace brantel::git {
class StatusEntries;
}

namespace brantel::explorer {

// The status the file tree shows in a view mode: HEAD to index to working folder, renames on
// both sides, submodules left out; every tracked file in the modes that list all files.
git_status_options fileTreeStatusOptions(int mode);

// The file tree's status word of one status entry and the path it is shown under (the entry's
// own text, valid as long as the status list and ending in its terminating NUL); `blobId` is
// the index blob id (40 hex) of a "modified" entry and empty for every other word.
struct FileStatusWord {
    QString word;
    QByteArrayView path;
    QByteArray blobId;
};
FileStatusWord fileStatusWord(const git_status_entry& entry);

// The word a file row shows for a file's status flags as git_status_file gives them (0 is
// "current"); `id` names the blob whose conflict stage a conflicted file shows.
QString fileStatusFlagsWord(unsigned int flags, const FileTreeState& state, const QByteArray& id);

// Columns 7 and 8: the line counts of the last working-tree diff for the path.
void applyLineStatsToItem(QTreeWidgetItem* item, const FileTreeState& state, const QString& path);
// The same from a path's two counts.
void applyLineCounts(QTreeWidgetItem* item, int added, int removed);
// Columns 1 to 3 from the file on disk, when it exists and is no folder.
void applyFileInfoToItem(QTreeWidgetItem* item, const QString& repositoryPath, const QString& relativePath);
QString formatFileTime(const QDateTime& time);

// applyFileInfoToItem for many files of one repository: one stat per file, relative to the
// open repository folder, and local times
// converted without QDateTime, which reads the time zone again on every conversion. Files
// checked out together share their times, so the last two texts are kept, by each thread that
// applies (apply with TimeTexts of its own may run on several threads at once).
class FileInfoReader {
public:
    explicit FileInfoReader(const QString& repositoryPath);
    ~FileInfoReader();
    FileInfoReader(const FileInfoReader&) = delete;
    FileInfoReader& operator=(const FileInfoReader&) = delete;

    // What one applying thread keeps between rows: the last two time texts made, and where
    // the stat after the last one found in the stats read ahead is.
    struct TimeTexts {
        qint64 seconds[2] = {0, 0};
        QString texts[2];
        int nextSlot = 0;
        std::size_t nextStat = 0;
        QString text(qint64 seconds);
    };
    void apply(QTreeWidgetItem* item, const QString& relativePath) { apply(item, relativePath, ownTimes); }
    void apply(QTreeWidgetItem* item, const QString& relativePath, TimeTexts& times) const;
    // The same for a path relative to the repository folder, in the bytes git names it by;
    // whether the file is there to show.
    bool applyRelative(QTreeWidgetItem* item, const char* relativePath, TimeTexts& times) const;

    // What apply shows of one file, read ahead.
    struct FileStat {
        bool shown = false; // exists and is no folder
        qint64 size = 0;
        qint64 createdSeconds = 0; // birth time, or the change time without one
        qint64 modifiedSeconds = 0;
    };
    // Stats read ahead, by path: two arrays in the order of their paths, where a hash of 50,000
    // nodes cost as much as a fifth of the reads.
    struct FileStats {
        std::vector<std::string> paths; // sorted
        std::vector<FileStat> stats;    // stats[i] is the one of paths[i]
        bool empty() const { return paths.empty(); }
        // next: where the search starts, and afterwards the index after the stat found.
        const FileStat* find(std::string_view path, std::size_t& next) const;
    };
    // Reads the files (paths relative to the repository folder) ahead, on up to `threads`
    // threads, so that the stats are taken while the rows wait for other work; apply then
    // uses them.
    FileStats statAhead(std::vector<std::string> relativePaths, unsigned threads = 1) const;
    void useStats(FileStats&& stats) { ahead = std::move(stats); }

private:
    FileStat statFile(int base, const char* target) const;
    void statRange(const std::string* begin, const std::string* end, FileStat* out) const;
    // Below this many paths a stretch is not worth a thread of its own.
    static constexpr std::size_t statsPerThread = 2000;
    static bool show(QTreeWidgetItem* item, const FileStat& stat, TimeTexts& times);
    FileStats ahead;

    QString folder; // cleaned, without a trailing '/'; empty: nothing is applied
    int folderHandle = -1; // relative paths are looked up from here, not from the root each time
    TimeTexts ownTimes;
};
// Folder entries end with '/' and match the folder and everything under it.
bool isArtifactPath(const QSet<QString>& artifacts, const QString& path);
QByteArray conflictStageName(const FileTreeState& state, const QByteArray& id);

} // namespace brantel::explorer
