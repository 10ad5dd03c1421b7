/*
 * Turns libgit2 status entries and file metadata into the words, numbers and colours of the file
 * tree's rows. Status flags become a word and a path, line counts come from FileTreeState, and
 * sizes and times come from FileInfoReader. The reader holds a handle on the repository folder and
 * looks files up relative to it, either one by one or ahead of time on several threads. Rows then
 * take the results from a sorted table, and a TimeTexts carried from row to row keeps the last
 * formatted times and the place in that table.
 */
#include "FileTreeItems.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QTreeWidgetItem>

#include <git2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "CommitDiffSelection.h"
#include "Log.h"
#include "ParallelStatus.h"
#include "RepoPaths.h"

using Vantorel::Log;

namespace brantel::explorer {

namespace {

// A null delta gives a null file, which the caller must test before reading its path.
const git_diff_file* newOrOld(const git_diff_delta* delta, bool old) {
    if (!delta)
        return nullptr;
    return old ? &delta->old_file : &delta->new_file;
}

// The index side (HEAD to index), or the working side when the entry has no index side.
const git_diff_file* indexSide(const git_status_entry& entry, bool old) {
    return newOrOld(entry.head_to_index ? entry.head_to_index : entry.index_to_workdir, old);
}

// The mirror of indexSide: an entry that differs only between HEAD and the index still yields a
// file here.
const git_diff_file* workingSide(const git_status_entry& entry, bool old) {
    return newOrOld(entry.index_to_workdir ? entry.index_to_workdir : entry.head_to_index, old);
}

} // namespace

// Untracked and ignored files are not asked for by these flags. Unmodified ones are added only for
// the two modes that list them; they arrive with the status value 0, GIT_STATUS_CURRENT.
git_status_options fileTreeStatusOptions(int mode) {
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                    GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR | GIT_STATUS_OPT_INCLUDE_UNREADABLE;
    if (mode == FileTreeState::FileTree || mode == FileTreeState::FileList)
        options.flags |= GIT_STATUS_OPT_INCLUDE_UNMODIFIED;
    return options;
}

FileStatusWord fileStatusWord(const git_status_entry& entry) {
    const unsigned int flags = entry.status;
    FileStatusWord result;
    const git_diff_file* file = nullptr;
    // Compares the whole value, not single bits, so a case is taken only when that flag stands
    // alone. A file staged as new and then edited has INDEX_NEW and WT_MODIFIED, matches no case
    // and becomes "staged for addition" in the default branch.
    switch (flags) {
    case GIT_STATUS_WT_NEW:
        result.word = QStringLiteral("new");
        file = workingSide(entry, false);
        break;
    case GIT_STATUS_WT_MODIFIED:
        result.word = QStringLiteral("modified");
        file = workingSide(entry, false);
        if (entry.index_to_workdir) {
            char hex[GIT_OID_HEXSZ + 1] = {};
            // The old side of index-to-workdir is the index, so this is the id of the staged blob,
            // not of the edited file. The buffer has one byte more than the hex digits for the
            // closing zero.
            git_oid_tostr(hex, sizeof hex, &entry.index_to_workdir->old_file.id);
            result.blobId = QByteArray(hex);
        }
        break;
    case GIT_STATUS_WT_DELETED:
        result.word = QStringLiteral("deleted");
        // A deleted file has only an old side to take the path from.
        file = workingSide(entry, true);
        break;
    case GIT_STATUS_WT_TYPECHANGE:
        result.word = QStringLiteral("type change");
        file = workingSide(entry, false);
        break;
    case GIT_STATUS_WT_RENAMED:
        result.word = QStringLiteral("renamed");
        file = workingSide(entry, false);
        break;
    case GIT_STATUS_WT_UNREADABLE:
        result.word = QStringLiteral("unreadable");
        file = workingSide(entry, false);
        break;
    default:
        // The order decides for combined flags: added comes before modified, and both come before
        // deleted. The words in the inner chain need their flag to stand alone; other combinations
        // end as "undefined".
        if (flags & GIT_STATUS_INDEX_NEW) {
            result.word = QStringLiteral("staged for addition");
            file = indexSide(entry, false);
        } else if (flags & GIT_STATUS_INDEX_MODIFIED) {
            result.word = QStringLiteral("staged for modification");
            file = indexSide(entry, false);
        } else if (!(flags & GIT_STATUS_INDEX_DELETED)) {
            if (flags == GIT_STATUS_INDEX_RENAMED)
                result.word = QStringLiteral("staged for rename");
            else if (flags == GIT_STATUS_INDEX_TYPECHANGE)
                result.word = QStringLiteral("staged for type change");
            else if (flags == GIT_STATUS_IGNORED)
                result.word = QStringLiteral("ignored");
            else if (flags == GIT_STATUS_CONFLICTED)
                result.word = QStringLiteral("conflicted");
            else if (flags == GIT_STATUS_CURRENT)
                result.word = QStringLiteral("current");
            else
                result.word = QStringLiteral("undefined");
            file = flags == GIT_STATUS_IGNORED ? workingSide(entry, false) : indexSide(entry, false);
        } else {
            result.word = (flags & GIT_STATUS_WT_DELETED) ? QStringLiteral("staged for deletion")
                                                          : QStringLiteral("tracking removed");
            file = indexSide(entry, true);
        }
        break;
    }
    if (file && file->path)
        result.path = QByteArrayView(file->path);
    return result;
}

void applyLineStatsToItem(QTreeWidgetItem* item, const FileTreeState& state, const QString& path) {
    if (!item || path.isEmpty())
        return;
    // The key is the normalized path in UTF-8, so a path spelled another way must go through the
    // same call to be found. Without an entry the row stays untouched.
    const auto found = state.lineCounts.find(normalizeRelativePath(path).toUtf8());
    if (found != state.lineCounts.end())
        applyLineCounts(item, found->second.first, found->second.second);
}

// A count of zero leaves its column's text as it was. With 3 added and 0 removed, column 7 shows
// "+3", column 8 gets no text, and both get a tooltip, the second one "0 removed line(s)".
void applyLineCounts(QTreeWidgetItem* item, int added, int removed) {
    if (added > 0) {
        item->setText(7, QStringLiteral("+%1").arg(added));
        item->setForeground(7, QBrush(QColor(80, 220, 110)));
    }
    if (removed > 0) {
        item->setText(8, QStringLiteral("-%1").arg(removed));
        item->setForeground(8, QBrush(QColor(255, 95, 95)));
    }
    item->setTextAlignment(7, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(8, Qt::AlignRight | Qt::AlignVCenter);
    if (added > 0 || removed > 0) {
        item->setToolTip(7, QStringLiteral("%1 added line(s)").arg(added));
        item->setToolTip(8, QStringLiteral("%1 removed line(s)").arg(removed));
    }
}

// Opens and closes the repository folder for this one row; where many rows are filled, one reader
// kept for all of them saves that.
void applyFileInfoToItem(QTreeWidgetItem* item, const QString& repositoryPath, const QString& relativePath) {
    FileInfoReader(repositoryPath).apply(item, relativePath);
}

FileInfoReader::FileInfoReader(const QString& repositoryPath)
    : folder(repositoryPath.isEmpty() ? QString() : QDir(repositoryPath).path()) {
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1); // the root folder
    // Once per reader, so that a changed zone shows from the next refresh on.
    tzset();
    // O_PATH gives a handle that serves only as a starting point for lookups and needs no read
    // permission on the folder. If opening fails the handle is negative, and applyRelative joins
    // folder and path itself.
    if (!folder.isEmpty())
        folderHandle = open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FileInfoReader::~FileInfoReader() {
    if (folderHandle >= 0)
        close(folderHandle);
}

void FileInfoReader::apply(QTreeWidgetItem* item, const QString& relativePath, TimeTexts& times) const {
    if (!item || folder.isEmpty() || relativePath.isEmpty())
        return;
    const QString relative = QDir::fromNativeSeparators(relativePath);
    // An absolute path is looked up as it stands, since the base handle has no effect on it. Other
    // paths start at the repository folder.
    if (QDir::isAbsolutePath(relative))
        show(item, statFile(AT_FDCWD, QFile::encodeName(relative).constData()), times);
    else
        applyRelative(item, QFile::encodeName(relative).constData(), times);
}

// The path must already be in the file system's encoding. False means that nothing was shown: an
// argument was missing, or the target is gone or is a folder.
bool FileInfoReader::applyRelative(QTreeWidgetItem* item, const char* relativePath, TimeTexts& times) const {
    if (!item || folder.isEmpty() || !relativePath || !*relativePath)
        return false;
    if (folderHandle < 0)
        return show(item, statFile(AT_FDCWD, (QFile::encodeName(folder) + '/' + relativePath).constData()), times);
    // A path missing from the table is read now, so an incomplete table costs time but loses no
    // row. The place in the table is kept in the caller's times, which lets this method stay
    // const.
    const FileStat* found = ahead.empty() ? nullptr : ahead.find(relativePath, times.nextStat);
    return show(item, found ? *found : statFile(folderHandle, relativePath), times);
}

// A stat that is not to be shown leaves all three columns as they were.
bool FileInfoReader::show(QTreeWidgetItem* item, const FileStat& stat, TimeTexts& times) {
    if (!stat.shown)
        return false;
    item->setText(1, QString::number(stat.size));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(2, times.text(stat.createdSeconds));
    item->setText(3, times.text(stat.modifiedSeconds));
    return true;
}

FileInfoReader::FileStat FileInfoReader::statFile(int base, const char* target) const {
    FileStat stat;
    struct statx info {};
    // Follows links, as QFileInfo does: a dangling link counts as missing.
    if (statx(base, target, 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0 || S_ISDIR(info.stx_mode))
        return stat;
    stat.shown = true;
    stat.size = qint64(info.stx_size);
    // Not every file system records a birth time: the mask says whether one was given, and a time
    // of zero is taken as none too. The time of the last status change then stands in, so the
    // "created" column can move when a file's mode changes.
    const bool hasBirth = (info.stx_mask & STATX_BTIME) && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0);
    stat.createdSeconds = hasBirth ? info.stx_btime.tv_sec : info.stx_ctime.tv_sec;
    stat.modifiedSeconds = info.stx_mtime.tv_sec;
    return stat;
}

// With "a", "b", "c" and next at 0, asking for "a" hits at once and sets next to 1. Asking for "c"
// then misses at "b", is found by binary search and sets next to 3. A path that is not there
// leaves next alone. The pointer is valid only while the table is unchanged.
const FileInfoReader::FileStat* FileInfoReader::FileStats::find(std::string_view path, std::size_t& next) const {
    // Rows mostly ask in the order of the paths: the one after the last found comes first.
    std::size_t at = next;
    if (at >= paths.size() || paths[at] != path) {
        // Needs the paths sorted by byte, with stats in the same order; statAhead sees to both.
        const auto found = std::lower_bound(paths.begin(), paths.end(), path,
                                            [](const std::string& a, std::string_view b) { return a < b; });
        if (found == paths.end() || *found != path)
            return nullptr;
        at = std::size_t(found - paths.begin());
    }
    next = at + 1;
    return &stats[at];
}

FileInfoReader::FileStats FileInfoReader::statAhead(std::vector<std::string> relativePaths, unsigned threads) const {
    FileStats ahead;
    // Without the folder handle the table stays empty, and each row reads its own file.
    if (folderHandle < 0)
        return ahead;
    // An index is sorted by byte unless it ignores case.
    if (!std::is_sorted(relativePaths.begin(), relativePaths.end()))
        std::sort(relativePaths.begin(), relativePaths.end());
    // Sized before any thread starts: each one writes to its own stretch, and the vector must not
    // move under them.
    ahead.stats.resize(relativePaths.size());
    // A stat is a system call of a few microseconds: one thread alone over a large tree takes
    // longer than the status list beside it. Each thread reads a stretch of the sorted paths.
    const std::size_t count = relativePaths.size();
    // Fewer paths than statsPerThread give one thread, and a request for 0 threads is raised to 1.
    threads = unsigned(std::clamp<std::size_t>(count / statsPerThread, 1, std::max(1u, threads)));
    std::vector<std::thread> readers;
    for (unsigned t = 1; t < threads; ++t)
        readers.emplace_back([this, &relativePaths, &ahead, count, threads, t] {
            // Neighbouring stretches meet without gap or overlap because both ends use the same
            // rounding. Ten paths on four threads are cut at 0, 2, 5, 7 and 10.
            statRange(relativePaths.data() + count * t / threads, relativePaths.data() + count * (t + 1) / threads,
                      ahead.stats.data() + count * t / threads);
        });
    // The calling thread reads the first stretch itself, so one thread fewer is started than
    // counted.
    statRange(relativePaths.data(), relativePaths.data() + count / threads, ahead.stats.data());
    // The threads point into relativePaths and ahead, so all must have ended before the paths are
    // moved out and the table is returned.
    for (std::thread& reader : readers)
        reader.join();
    ahead.paths = std::move(relativePaths);
    return ahead;
}

// Runs on several threads at once: the open folder is local to each call, and the shared
// repository handle is only used as a base.
void FileInfoReader::statRange(const std::string* begin, const std::string* end, FileStat* out) const {
    // Sorted paths come folder by folder: each folder is opened once and its files are looked
    // up by name, so that the kernel walks one component a file, not the whole path. Where a
    // folder cannot be opened, the whole path is read, which gives its own answer.
    std::string folderName;
    int folder = -1;
    bool opened = false;
    for (const std::string* path = begin; path != end; ++path, ++out) {
        const std::size_t slash = path->rfind('/');
        // A file at the top has no folder to open. A path whose only slash comes first would give
        // an empty folder name, so it is read whole as well.
        if (slash == std::string::npos || slash == 0) {
            *out = statFile(folderHandle, path->c_str());
            continue;
        }
        // After "src/a.c", "src/b.c" reuses the handle, while "src/ui/c.c" has its last slash at
        // 6, not 3, and opens another. The flag stays set when opening failed, so a folder that
        // cannot be opened is tried once for its run of files, not once a file.
        if (!opened || folderName.size() != slash || path->compare(0, slash, folderName) != 0) {
            if (folder >= 0)
                close(folder);
            folderName.assign(*path, 0, slash);
            folder = openat(folderHandle, folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            opened = true;
        }
        *out = folder >= 0 ? statFile(folder, path->c_str() + slash + 1) : statFile(folderHandle, path->c_str());
    }
    // The loop closes a handle only when the folder changes, so the last one is still open here.
    if (folder >= 0)
        close(folder);
}

// Each row asks for two times, so two slots let files with the same created or modified time share
// the text. An empty text marks a slot not yet filled, whatever its seconds say.
QString FileInfoReader::TimeTexts::text(qint64 seconds) {
    for (int slot = 0; slot < 2; ++slot)
        if (this->seconds[slot] == seconds && !texts[slot].isEmpty())
            return texts[slot];
    const time_t when = static_cast<time_t>(seconds);
    // localtime_r need not read the zone settings itself; the reader's constructor has called
    // tzset for it. A time it cannot convert gives an empty text and is not kept.
    struct tm local {};
    if (!localtime_r(&when, &local))
        return QString();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // The slots are replaced in turn, so a new text pushes out the older of the two.
    const int slot = nextSlot;
    nextSlot = 1 - nextSlot;
    this->seconds[slot] = seconds;
    texts[slot] = QString::fromLatin1(text);
    return texts[slot];
}

// Uses the same pattern as TimeTexts::text, such as "2024-03-05 07:08:09"; change both together so
// that times look alike.
QString formatFileTime(const QDateTime& time) {
    if (!time.isValid())
        return QString();
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool isArtifactPath(const QSet<QString>& artifacts, const QString& path) {
    // Most repositories have no rules; a listing would normalize every path for nothing.
    if (artifacts.isEmpty())
        return false;
    return brantel::views::artifactEntriesMatch(artifacts, normalizeRelativePath(path));
}

// Unlike fileStatusWord this tests bit by bit and strings the words together: INDEX_NEW with
// WT_RENAMED gives "renamed:  new:". A flag without a test here, such as INDEX_MODIFIED, adds
// nothing.
QString fileStatusFlagsWord(unsigned int flags, const FileTreeState& state, const QByteArray& id) {
    QString word;
    // The current state is the value 0 and has no bit to test, so it needs a comparison of its
    // own.
    if (flags == 0)
        word += QStringLiteral("current");
    if (flags & GIT_STATUS_WT_MODIFIED)
        word += QStringLiteral("modified");
    if (flags & GIT_STATUS_INDEX_DELETED)
        word += (flags & GIT_STATUS_WT_DELETED) ? QStringLiteral("deleted:") : QStringLiteral("tracking removed:");
    if (flags & GIT_STATUS_WT_DELETED)
        word += QStringLiteral("deleted:  ");
    if (flags & GIT_STATUS_WT_RENAMED)
        word += QStringLiteral("renamed:  ");
    if (flags & GIT_STATUS_WT_TYPECHANGE)
        word += QStringLiteral("typechange:");
    if (flags & GIT_STATUS_CONFLICTED)
        word += QStringLiteral("conflicted: ") + QString::fromUtf8(conflictStageName(state, id));
    if (flags & GIT_STATUS_INDEX_NEW)
        word += QStringLiteral("new:");
    if (flags & GIT_STATUS_IGNORED)
        word += QStringLiteral("ignored:");
    return word;
}

// An id without a recorded stage gives an empty name, and the caller's word then ends after
// "conflicted: ". Every call also logs the whole map, so its cost grows with the number of
// conflicts.
QByteArray conflictStageName(const FileTreeState& state, const QByteArray& id) {
    Log::infof("Contents of stageConflicts, searching for: %s", id.constData());
    for (const auto& [sha, stage] : state.stageConflicts)
        Log::infof("SHA: %s -> Stage: %d", sha.constData(), stage);
    const auto found = state.stageConflicts.find(id);
    if (found == state.stageConflicts.end())
        return QByteArray();
    switch (found->second) {
    case 0:
        return "Base";
    case 1:
        return "Ours";
    case 2:
        return "Theirs";
    case 3:
        return "Unresolved";
    default:
        return "Unknown Stage";
    }
}

} // namespace brantel::explorer
