/*
 * Reads and settles merge conflicts through the repository's index, and restores mixed line ends
 * to text that was edited with "\n" only. Both index operations open their own repository and
 * index handles, so no state is shared between calls. Listing only reads the index and hands it on
 * for reuse, while marking a path resolved changes it in memory and then writes it out. The
 * line-end half touches no repository: it diffs the two texts in memory, notes an end for each
 * edited line, then rebuilds the bytes.
 */
#include "ConflictResolution.h"
#include "ParallelStatus.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include <git2.h>

#include "IndexReuse.h"
#include "Libgit2Support.h"

namespace brantel::explorer {

using namespace brantel::git;

namespace {

bool conflictFailure(QString* error, const QString& what)
{
    // Call this right after the failing call, because another libgit2 call can replace the last
    // error. A null error only drops the text.
    if (error)
        *error = hasLastGitError() ? what + QStringLiteral(": ") + QString::fromUtf8(lastGitErrorMessage()) : what;
    return false;
}

// The repository at the path and its index; false with why. A reader borrows the index a
// refresh kept, when it is still the file's.
bool openConflictIndex(const QString& repositoryPath, RepositoryHandle& repo, IndexHandle& index, QString* error,
                       bool readOnly = false)
{
    ensureLibgit2Initialized();
    git_repository* rawRepo = nullptr;
    if (git_repository_open_ext(&rawRepo, repositoryPath.toUtf8().constData(), 0, nullptr) != 0)
        return conflictFailure(error, QStringLiteral("Failed to open repository %1").arg(repositoryPath));
    repo.reset(rawRepo);
    // This must come before git_repository_index, which loads the index from the file when the
    // repository has none yet.
    if (readOnly)
        IndexReuse::lendTo(rawRepo);
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, rawRepo) != 0)
        return conflictFailure(error, QStringLiteral("Failed to open repository index"));
    index.reset(rawIndex);
    return true;
}

} // namespace

QStringList conflictedPaths(const QString& repositoryPath, QString* error)
{
    RepositoryHandle repo;
    IndexHandle index;
    // Only read: the index the last refresh parsed serves, and is kept for the next one.
    if (!openConflictIndex(repositoryPath, repo, index, error, true))
        return {};
    git_index_conflict_iterator* rawIterator = nullptr;
    if (git_index_conflict_iterator_new(&rawIterator, index.get()) != 0) {
        conflictFailure(error, QStringLiteral("Failed to read the index's conflicts"));
        return {};
    }
    QStringList paths;
    QSet<QString> seen;
    const git_index_entry* ancestor = nullptr;
    const git_index_entry* ours = nullptr;
    const git_index_entry* theirs = nullptr;
    while (git_index_conflict_next(&ancestor, &ours, &theirs, rawIterator) == 0) {
        // A side that deleted the file has a null entry. With the file deleted in ours and changed
        // in theirs, the path comes from theirs; the ancestor serves when both are null.
        const git_index_entry* named = ours ? ours : theirs ? theirs : ancestor;
        const QString path = QString::fromUtf8(named->path);
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    git_index_conflict_iterator_free(rawIterator);
    index.reset();
    IndexReuse::keepFrom(repo.get());
    return paths;
}

bool markConflictResolved(const QString& repositoryPath, const QString& path, QString* error)
{
    RepositoryHandle repo;
    IndexHandle index;
    if (!openConflictIndex(repositoryPath, repo, index, error))
        return false;
    const char* workdir = git_repository_workdir(repo.get());
    if (!workdir)
        return conflictFailure(error, QStringLiteral("%1 has no work tree").arg(repositoryPath));
    // The work tree path ends in a slash, so the relative path can be appended directly. exists()
    // follows links and is false for a dangling one, hence the separate isSymLink test that keeps
    // such a link from being removed from the index.
    const QFileInfo file(QString::fromUtf8(workdir) + path);
    const QByteArray bytes = path.toUtf8();
    // Either call drops the path's conflict entries.
    if (file.exists() || file.isSymLink()) {
        if (git_index_add_bypath(index.get(), bytes.constData()) != 0)
            return conflictFailure(error, QStringLiteral("Failed to stage %1").arg(path));
    } else if (git_index_remove_bypath(index.get(), bytes.constData()) != 0) {
        return conflictFailure(error, QStringLiteral("Failed to remove %1 from the index").arg(path));
    }
    // The calls above changed only the index in memory; the conflict stays on disk until this
    // write succeeds.
    if (brantel::git::writeIndexInTurn(index.get()) != 0)
        return conflictFailure(error, QStringLiteral("Failed to write repository index"));
    return true;
}

namespace {

// Each line's end: true for "\r\n"; a last line without an end counts as "\n".
std::vector<bool> crlfEnds(const QByteArray& bytes)
{
    std::vector<bool> ends;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            ends.push_back(false);
            break;
        }
        // The first test keeps an empty first line from reading the byte before the array.
        ends.push_back(end > start && bytes[end - 1] == '\r');
        start = end + 1;
    }
    return ends;
}

// The payload of mapLine. Both vectors belong to the caller and must outlive the diff.
struct LineMap {
    const std::vector<bool>* originalEnds;
    std::vector<bool>* editedEnds;
    int lastOriginal = 0; // the 1-based original line last passed; 0 before the first
};

int mapLine(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload)
{
    auto* map = static_cast<LineMap*>(payload);
    const auto endOf = [map](int originalLine) {
        const std::vector<bool>& ends = *map->originalEnds;
        if (ends.empty())
            return false;
        return ends[size_t(std::clamp(originalLine, 1, int(ends.size())) - 1)];
    };
    if (line->old_lineno > 0)
        map->lastOriginal = line->old_lineno;
    // Removed lines have no new line number and only move lastOriginal on.
    if (line->new_lineno > 0 && size_t(line->new_lineno) <= map->editedEnds->size()) {
        const bool kept = line->origin == GIT_DIFF_LINE_CONTEXT;
        (*map->editedEnds)[size_t(line->new_lineno) - 1] = endOf(kept ? line->old_lineno : std::max(map->lastOriginal, 1));
    }
    return 0;
}

} // namespace

QByteArray withLineEndsOf(const QByteArray& original, const QString& edited)
{
    QByteArray text = edited.toUtf8();
    if (!original.contains("\r\n"))
        return text;
    QByteArray shown = original;
    shown.replace("\r\n", "\n");
    // With nothing edited, the original bytes go back untouched, without a diff.
    if (shown == text)
        return original;
    // One slot per "\n" plus one for text after the last: "a\nb" needs two.
    std::vector<bool> editedEnds(size_t(text.count('\n') + 1), false);
    const std::vector<bool> originalEnds = crlfEnds(original);
    LineMap map{&originalEnds, &editedEnds};
    git_diff_options options;
    git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
    // Content taken for binary, such as text with a NUL byte, would otherwise yield no line
    // callbacks.
    options.flags |= GIT_DIFF_FORCE_TEXT;
    // One hunk over both texts: every line, kept or not, is passed.
    const uint32_t everything = uint32_t(std::min<qsizetype>(std::max(shown.size(), text.size()) + 1, INT32_MAX));
    // A text never has more lines than bytes, so a context of this size reaches both ends.
    options.context_lines = everything;
    options.interhunk_lines = everything;
    ensureLibgit2Initialized();
    const bool diffed = git_diff_buffers(shown.constData(), size_t(shown.size()), nullptr, text.constData(),
                                         size_t(text.size()), nullptr, &options, nullptr, nullptr, nullptr, mapLine,
                                         &map) == 0;
    if (!diffed) {
        // Without a diff each line keeps the end of the line at its place.
        for (size_t i = 0; i < editedEnds.size(); ++i)
            editedEnds[i] = originalEnds.empty() ? false : originalEnds[std::min(i, originalEnds.size() - 1)];
    }
    QByteArray bytes;
    bytes.reserve(text.size() + text.size() / 16);
    qsizetype start = 0;
    for (size_t line = 0; start < text.size(); ++line) {
        const qsizetype end = text.indexOf('\n', start);
        // A last line without an end gets none, whatever its slot says.
        if (end < 0) {
            bytes.append(text.constData() + start, text.size() - start);
            break;
        }
        bytes.append(text.constData() + start, end - start);
        bytes.append(line < editedEnds.size() && editedEnds[line] ? "\r\n" : "\n");
        start = end + 1;
    }
    return bytes;
}

} // namespace brantel::explorer
