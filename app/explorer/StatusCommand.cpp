/*
 * Runs a git-like status from command-line style arguments and hands back a text report with path
 * lists or counts. parseStatusOptions turns the arguments into libgit2 options for two separate
 * roads. runStatusCommand and untrackedFileList go through statusReport, which collects paths,
 * while runStatusSummary and summarizeStatus go through summarize, which only counts. On both
 * roads the status list is read first, because the index size and conflict checks afterwards use
 * the index it has loaded. Failures come back as text or empty results, so callers have to look at
 * the report or the problem output.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GitCommandArgs.h"
#include "GitCommands.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "IndexReuse.h"
#include "ParallelStatus.h"

namespace brantel::explorer {

using namespace brantel::git;

using Vantorel::Log;

namespace {

// FormatDefault means that no format was chosen yet; parseStatusOptions replaces it before it
// returns, so the reports do not meet it. Everything but FormatLong takes the short report.
enum Format { FormatDefault = 0, FormatLong = 1, FormatShort = 2, FormatPorcelain = 3 };

// Size of the fixed pathspec array; further path arguments are reported to standard error and left
// out.
constexpr int maxPathspec = 8;

// Holds pointers and owns no text: the argv strings must outlive it. After parsing,
// status.pathspec may point at this object's own pathspec array, so pass it by reference; a copy
// would still point into the first object.
struct StatusOptions {
    git_status_options status;
    char* pathspec[maxPathspec] = {};
    int pathspecCount = 0;
    const char* repositoryFolder = nullptr;
    int format = FormatDefault;
    int zeroTerminate = 0;
    int showBranch = 0;
};

// Reads the arguments from left to right, so of two options that set the same thing the later one
// holds. Starts at position 1, as argv[0] is the command name.
void parseStatusOptions(StatusOptions& options, int argc, const char* const argv[])
{
    git_status_options_init(&options.status, GIT_STATUS_OPTIONS_VERSION);
    options.status.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.status.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                           GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_SORT_CASE_SENSITIVELY;
    // The third argument serves as the folder until a --git-dir replaces it. With a shorter argv
    // the folder is null, which openStatusRepository reports as not found.
    options.repositoryFolder = argc > 2 ? argv[2] : nullptr;

    ArgCursor args{argc, argv, 1};
    for (; args.position < argc; ++args.position) {
        const char* a = args.current();
        if (a[0] != '-') {
            if (options.pathspecCount == maxPathspec)
                fprintf(stderr, "Example only supports a limited pathspec\n");
            else
                options.pathspec[options.pathspecCount++] = const_cast<char*>(a);
        } else if (!strcmp(a, "-s") || !strcmp(a, "--short")) {
            options.format = FormatShort;
        } else if (!strcmp(a, "--long")) {
            options.format = FormatLong;
        } else if (!strcmp(a, "--porcelain")) {
            options.format = FormatPorcelain;
        } else if (!strcmp(a, "-b") || !strcmp(a, "--branch")) {
            options.showBranch = 1;
        } else if (!strcmp(a, "-z")) {
            options.zeroTerminate = 1;
            // Chooses porcelain only when no format was given before: "-s -z" stays short, and
            // "-z" alone becomes porcelain.
            if (options.format == FormatDefault)
                options.format = FormatPorcelain;
        } else if (!strcmp(a, "--ignored")) {
            options.status.flags |= GIT_STATUS_OPT_INCLUDE_IGNORED;
        } else if (!strcmp(a, "-uno") || !strcmp(a, "--untracked-files=no")) {
            // Clears just the include flag. The recurse flag set above stays, so a later option
            // that includes untracked files recurses into folders again.
            options.status.flags &= ~GIT_STATUS_OPT_INCLUDE_UNTRACKED;
        } else if (!strcmp(a, "-unormal") || !strcmp(a, "--untracked-files=normal")) {
            options.status.flags |= GIT_STATUS_OPT_INCLUDE_UNTRACKED;
        } else if (!strcmp(a, "-uall") || !strcmp(a, "--untracked-files=all")) {
            options.status.flags |= GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
        } else if (!strcmp(a, "--ignore-submodules=all")) {
            options.status.flags |= GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
        } else if (startsWith(a, "--git-dir")) {
            // "--git-dir" is nine characters long, so a[9] is either '=' with the folder from a +
            // 10 on, or the end of the word with the folder in the next argument, which is
            // consumed here so that it is not taken for a pathspec.
            if (a[9] == '=')
                options.repositoryFolder = a + 10;
            else if (args.hasNext())
                options.repositoryFolder = argv[++args.position];
        } else {
            // No libgit2 call failed here, so an older message is cleared before the report.
            git_error_clear();
            reportGitError(-1, "Unsupported option", a);
        }
    }

    if (options.format == FormatDefault)
        options.format = FormatLong;
    // Must follow the default above: a call without a format option becomes long and so gets its
    // branch line too.
    if (options.format == FormatLong)
        options.showBranch = 1;
    // Left unset without paths, which libgit2 takes as no restriction to certain files.
    if (options.pathspecCount > 0) {
        options.status.pathspec.strings = options.pathspec;
        options.status.pathspec.count = static_cast<size_t>(options.pathspecCount);
    }
}

// Opens the repository folder of the options; null after reporting on failure.
RepositoryHandle openStatusRepository(const StatusOptions& options)
{
    git_repository* raw = nullptr;
    // GIT_ENOTFOUND stands in when there is no folder, so that both cases share the failure path
    // below.
    const int error = options.repositoryFolder ? git_repository_open(&raw, options.repositoryFolder) : GIT_ENOTFOUND;
    if (error != 0) {
        if (!options.repositoryFolder)
            git_error_clear();
        reportGitError(error, "Could not open repository", options.repositoryFolder ? options.repositoryFolder : "");
        return RepositoryHandle();
    }
    // A bare repository is reported but still returned. The status list then fails on it, and the
    // callers ask git_repository_is_bare again to keep that failure out of their problem text.
    if (git_repository_is_bare(raw))
        fprintf(stderr, "Cannot report status on bare repository %s\n", git_repository_path(raw));
    return RepositoryHandle(raw);
}

// Tells three cases apart: a readable HEAD gives its short name (a detached one reads "HEAD"), an
// unborn or missing HEAD gives the fixed "no branch" wording, and another error is reported and
// its text put in the place of the name.
void appendBranchLine(std::string& out, git_repository* repo, int format)
{
    git_reference* rawHead = nullptr;
    const int error = git_repository_head(&rawHead, repo);
    ReferenceHandle head(rawHead);
    std::string branch;
    bool known = false;
    if (error == 0) {
        branch = git_reference_shorthand(head.get());
        known = true;
    } else if (error != GIT_EUNBORNBRANCH && error != GIT_ENOTFOUND) {
        reportGitError(error, "failed to get current branch", nullptr);
        branch = "failed to get current branch";
        known = true;
    }
    if (format == FormatLong)
        appendFormat(out, "# On branch %s\n", known ? branch.c_str() : "Not currently on any branch.");
    else
        appendFormat(out, "## %s\n", known ? branch.c_str() : "HEAD (no branch)");
}

// Paths of a status entry; libgit2 leaves the delta of a side without a change null.
const char* indexOldPath(const git_status_entry* s)
{
    return s->head_to_index ? s->head_to_index->old_file.path : nullptr;
}
const char* indexNewPath(const git_status_entry* s)
{
    return s->head_to_index ? s->head_to_index->new_file.path : nullptr;
}
// Also used for untracked and ignored files: libgit2 fills in the path on both sides of a delta,
// even where the file exists on one side only.
const char* workdirOldPath(const git_status_entry* s)
{
    return s->index_to_workdir ? s->index_to_workdir->old_file.path : nullptr;
}
const char* workdirNewPath(const git_status_entry* s)
{
    return s->index_to_workdir ? s->index_to_workdir->new_file.path : nullptr;
}

// Writes "old -> new" only when both paths are there and differ, as for a rename; otherwise
// whichever path is there, the old one first.
void appendChangeLine(std::string& out, const char* label, const char* oldPath, const char* newPath)
{
    if (oldPath && newPath && strcmp(oldPath, newPath) != 0)
        appendFormat(out, "#\t%s  %s -> %s\n", label, oldPath, newPath);
    else
        appendFormat(out, "#\t%s  %s\n", label, oldPath ? oldPath : (newPath ? newPath : ""));
}

// The paths of one list, kept apart so that a caller that needs a list gets one; the
// ';'-separated text is made only for the callers of runStatusCommand.
struct PathList {
    std::vector<std::string> paths;
    // A null path is stored as an empty string, since building a std::string from null is
    // undefined.
    void add(const char* path) { paths.emplace_back(path ? path : ""); }
    Str result() const
    {
        std::string text;
        // Puts the separator between paths and not after the last: a.txt and b.txt give
        // "a.txt;b.txt", and an empty list gives an empty text.
        for (size_t i = 0; i < paths.size(); ++i) {
            if (i > 0)
                text += ';';
            text += paths[i];
        }
        return toStr(text);
    }
};

// The lists overlap: a tracked file modified in the work tree is in both changed and modified.
struct StatusLists {
    PathList changed, untracked, deleted, modified, added, renamed;
    bool filled = false; // false: no status list was built, the callers' lists stay as they were
};

// Walks the same status list four times, so that the sections come out in a fixed order: index
// changes, work tree changes, untracked files, ignored files. Each section's heading is written at
// its first entry, so an empty section leaves no trace. The third walk also fills lists, whatever
// showUntracked says.
void appendLongReport(std::string& out, git_status_list* status, bool showUntracked, StatusLists& lists)
{
    const size_t count = git_status_list_entrycount(status);
    // The first two counters make up the total and count per section, not per file: a file staged
    // as new and then modified adds one to each, so the report says 2 changes, with 1 new file and
    // 1 modified.
    int changesInIndex = 0, changedInWorkdir = 0;
    int newFiles = 0, modifiedFiles = 0, deletedFiles = 0, renamedFiles = 0, typeChanged = 0;
    int untrackedFiles = 0, ignoredFiles = 0;
    bool removedInWorkdir = false;
    bool header = false;

    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* s = git_status_byindex(status, i);
        if (s->status == GIT_STATUS_CURRENT)
            continue;
        // Gathered here for the whole list, ahead of the index checks, because the hint in the
        // next section is written before that walk has seen all its entries.
        if (s->status & GIT_STATUS_WT_DELETED)
            removedInWorkdir = true;
        const char* label = nullptr;
        // These tests are not exclusive: the last one that matches decides the label, so a renamed
        // file that was also modified in the index is shown as renamed.
        if (s->status & GIT_STATUS_INDEX_NEW) {
            label = "new file: ";
            ++newFiles;
        }
        if (s->status & GIT_STATUS_INDEX_MODIFIED)
            label = "modified: ";
        // Tells a file whose work tree side is also marked deleted from one that was only taken
        // out of the index.
        if (s->status & GIT_STATUS_INDEX_DELETED)
            label = (s->status & GIT_STATUS_WT_DELETED) ? "deleted:  " : "tracking removed: ";
        if (s->status & GIT_STATUS_INDEX_RENAMED)
            label = "renamed:  ";
        if (s->status & GIT_STATUS_INDEX_TYPECHANGE)
            label = "typechange:";
        // No index flag is set, so the entry belongs to a later section.
        if (!label)
            continue;
        if (!header) {
            out += "# Index changes:\n";
            out += "# Changes to be committed:\n";
            out += "#   (use \"git reset HEAD <file>...\" to unstage)\n";
            out += "#\n";
            header = true;
        }
        appendChangeLine(out, label, indexOldPath(s), indexNewPath(s));
        ++changesInIndex;
    }
    if (header)
        out += "#\n";

    header = false;
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* s = git_status_byindex(status, i);
        if (s->status == GIT_STATUS_CURRENT || !s->index_to_workdir)
            continue;
        const char* label = nullptr;
        if (s->status & GIT_STATUS_WT_MODIFIED) {
            label = "modified: ";
            ++modifiedFiles;
        }
        if (s->status & GIT_STATUS_WT_DELETED) {
            label = "deleted:  ";
            ++deletedFiles;
        }
        if (s->status & GIT_STATUS_WT_RENAMED) {
            label = "renamed:  ";
            ++renamedFiles;
        }
        if (s->status & GIT_STATUS_WT_TYPECHANGE) {
            label = "typechange:";
            ++typeChanged;
        }
        // Comes last so that a conflict hides any other label. It has no count line of its own,
        // but the entry still adds to the total.
        if (s->status & GIT_STATUS_CONFLICTED)
            label = "conflicted:";
        // Untracked and ignored files end here without a label; the walks below take them.
        if (!label)
            continue;
        if (!header) {
            out += "# Workdir changes:\n";
            printf("# Changes not staged for commit:\n");
            printf("#   (use \"git add%s <file>...\" to update what will be committed)\n",
                   removedInWorkdir ? "/rm" : "");
            printf("#   (use \"git checkout -- <file>...\" to discard changes in working directory)\n");
            printf("#\n");
            header = true;
        }
        appendChangeLine(out, label, workdirOldPath(s), workdirNewPath(s));
        ++changedInWorkdir;
    }
    if (header)
        out += "#\n";

    header = false;
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* s = git_status_byindex(status, i);
        if (s->status & GIT_STATUS_IGNORED)
            continue;
        // Compares the whole status, not one bit, so this chain sorts out files with a single kind
        // of change. A file staged as new and edited since equals none of the three values and
        // lands in changed.
        if (s->status == GIT_STATUS_WT_NEW) {
            lists.untracked.add(workdirOldPath(s));
            ++untrackedFiles;
            // showUntracked affects the text only; the path is already listed and counted, which
            // untrackedFileList relies on.
            if (showUntracked) {
                if (!header) {
                    out += "# Untracked files:\n";
                    out += "#   (use \"git add <file>...\" to include in what will be committed)\n";
                    out += "#\n";
                    header = true;
                }
                appendFormat(out, "#\tuntracked:  %s\n", workdirOldPath(s));
            }
        } else if (s->status == GIT_STATUS_WT_DELETED) {
            lists.deleted.add(workdirOldPath(s));
        } else if (s->status == GIT_STATUS_INDEX_NEW) {
            lists.added.add(indexNewPath(s));
        } else if (s->index_to_workdir && !(s->status & GIT_STATUS_INDEX_DELETED)) {
            // A file left on disk by a staged deletion is untracked, not a change to commit.
            lists.changed.add(workdirOldPath(s));
        }
        // Outside the chain above, so an entry can join these lists as well: a file staged as new
        // and edited since is in changed and in modified. A purely staged rename has no work tree
        // delta and is in renamed alone.
        if (s->status & GIT_STATUS_INDEX_RENAMED)
            lists.renamed.add(indexNewPath(s));
        if (s->status & GIT_STATUS_WT_MODIFIED)
            lists.modified.add(workdirOldPath(s));
    }

    header = false;
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* s = git_status_byindex(status, i);
        // Such entries are in the list only when --ignored asked libgit2 for them.
        if (s->status != GIT_STATUS_IGNORED)
            continue;
        if (!header) {
            out += "# Ignored files:\n";
            out += "#   (use \"git add -f <file>...\" to include in what will be committed)\n";
            out += "#\n";
            header = true;
        }
        appendFormat(out, "#\tignored:  %s\n", workdirOldPath(s));
        ++ignoredFiles;
    }

    // Leaves out lines whose count is zero. The format must take exactly one int.
    const auto countLine = [&out](const char* format, int value) {
        if (value)
            appendFormat(out, format, value);
    };
    // Untracked and ignored files do not count as changes: with three untracked files and nothing
    // else the report says "No changes to commit" and then "3 untracked".
    if (changesInIndex + changedInWorkdir > 0) {
        appendFormat(out, "Tracked %d changes:\n", changesInIndex + changedInWorkdir);
        countLine("  %d new files\n", newFiles);
        countLine("  %d modified\n", modifiedFiles);
        countLine("  %d deleted\n", deletedFiles);
        countLine("  %d renamed\n", renamedFiles);
        countLine("  %d type changed\n", typeChanged);
        countLine("  %d untracked\n", untrackedFiles);
        countLine("  %d ignored\n", ignoredFiles);
    } else {
        out += "No changes to commit\n";
        countLine("  %d untracked\n", untrackedFiles);
        countLine("  %d ignored\n", ignoredFiles);
    }
}

// The first match wins, so the order of the tests is the precedence: a file both renamed and
// modified in the index shows 'R'. A blank means no index change.
char indexColumn(unsigned int status)
{
    if (status & GIT_STATUS_INDEX_TYPECHANGE)
        return 'T';
    if (status & GIT_STATUS_INDEX_RENAMED)
        return 'R';
    if (status & GIT_STATUS_INDEX_DELETED)
        return 'D';
    if (status & GIT_STATUS_INDEX_MODIFIED)
        return 'M';
    if (status & GIT_STATUS_INDEX_NEW)
        return 'A';
    return ' ';
}

// Same scheme for the work tree side. The '?' for a new file is what appendShortReport uses to
// recognise untracked entries.
char workdirColumn(unsigned int status)
{
    if (status & GIT_STATUS_WT_TYPECHANGE)
        return 'T';
    if (status & GIT_STATUS_WT_RENAMED)
        return 'R';
    if (status & GIT_STATUS_WT_DELETED)
        return 'D';
    if (status & GIT_STATUS_WT_MODIFIED)
        return 'M';
    if (status & GIT_STATUS_WT_NEW)
        return '?';
    return ' ';
}

// Writes one line per entry, a two-letter state and its paths. Untracked files are held back for a
// second walk so that they follow the rest.
void appendShortReport(std::string& out, git_repository* repo, git_status_list* status)
{
    const size_t count = git_status_list_entrycount(status);
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* s = git_status_byindex(status, i);
        if (s->status == GIT_STATUS_CURRENT)
            continue;
        char istatus, wstatus;
        if (s->status & GIT_STATUS_IGNORED) {
            istatus = wstatus = '!';
        } else {
            istatus = indexColumn(s->status);
            wstatus = workdirColumn(s->status);
            if (wstatus == '?' && istatus == ' ')
                istatus = '?';
        }
        if (istatus == '?' && wstatus == '?')
            continue;

        const char* suffix = "";
        // This mode marks a submodule, whose state needs a query of its own. If the query fails
        // the line is still written, without a suffix; if several states hold, new commits go
        // before modified content and that before untracked content.
        if (s->index_to_workdir && s->index_to_workdir->new_file.mode == GIT_FILEMODE_COMMIT) {
            unsigned int submodule = 0;
            if (git_submodule_status(&submodule, repo, s->index_to_workdir->new_file.path,
                                     GIT_SUBMODULE_IGNORE_UNSPECIFIED) == 0) {
                if (submodule & GIT_SUBMODULE_STATUS_WD_MODIFIED)
                    suffix = " (new commits)";
                else if (submodule & (GIT_SUBMODULE_STATUS_WD_INDEX_MODIFIED | GIT_SUBMODULE_STATUS_WD_WD_MODIFIED))
                    suffix = " (modified content)";
                else if (submodule & GIT_SUBMODULE_STATUS_WD_UNTRACKED)
                    suffix = " (untracked content)";
            }
        }

        // The path in HEAD, in the index and in the work tree. A side without an index change
        // falls back to the work tree delta's old path, so a file that was only edited on disk
        // still has a name.
        const char* a = indexOldPath(s);
        const char* b = indexNewPath(s);
        const char* c = nullptr;
        if (s->index_to_workdir) {
            if (!a)
                a = workdirOldPath(s);
            if (!b)
                b = workdirOldPath(s);
            c = workdirNewPath(s);
        }
        // Passing null for %s is undefined, so a missing path becomes empty text.
        a = a ? a : "";
        b = b ? b : "";
        c = c ? c : "";
        // A rename needs both names: old.txt staged as new.txt gives "R  old.txt new.txt". A third
        // path follows only when the work tree side was renamed as well.
        if (istatus == 'R') {
            if (wstatus == 'R')
                appendFormat(out, "%c%c %s %s %s%s\n", istatus, wstatus, a, b, c, suffix);
            else
                appendFormat(out, "%c%c %s %s%s\n", istatus, wstatus, a, b, suffix);
        } else if (wstatus == 'R') {
            appendFormat(out, "%c%c %s %s%s\n", istatus, wstatus, a, c, suffix);
        } else {
            appendFormat(out, "%c%c %s%s\n", istatus, wstatus, a, suffix);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* s = git_status_byindex(status, i);
        if (s->status == GIT_STATUS_WT_NEW)
            appendFormat(out, "?? %s\n", workdirOldPath(s));
    }
}

// Sum of the sizes recorded in the index entries. The status list has just refreshed the
// repository's index from disk, so it is summed as loaded rather than read a second time.
bool indexEntrySizes(git_repository* repo, int64_t& total, StatusProgressFunction progress, void* context,
                     int* conflicts = nullptr)
{
    // Adds to total without resetting it, so the caller provides the start value. conflicts is
    // written only when the index could be opened.
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repo) != 0)
        return false;
    IndexHandle index(rawIndex);
    const size_t count = git_index_entrycount(index.get());
    for (size_t i = 0; i < count; ++i) {
        if (const git_index_entry* entry = git_index_get_byindex(index.get(), i))
            total += entry->file_size;
        // Reports every hundredth entry and the last one, to keep the calls few: for 250 entries
        // at 0, 100, 200 and 249.
        if (progress && (i % 100 == 0 || i + 1 == count))
            progress(static_cast<int>(i), static_cast<int>(count), context);
    }
    if (conflicts)
        *conflicts = git_index_has_conflicts(index.get()) ? 1 : 0;
    return true;
}

// The long or short report of runStatusCommand, with its lists as lists.
Str statusReport(int argc, const char* const argv[], bool showUntracked, StatusLists& lists, int64_t* indexSize,
                 Str* problem = nullptr)
{
    // Has to run before the other libgit2 calls, and may run again on each report.
    ensureLibgit2Initialized();
    StatusOptions options;
    parseStatusOptions(options, argc, argv);
    RepositoryHandle repo = openStatusRepository(options);
    if (!repo)
        return Str("Could not open repository");

    // The folder cannot be null here: without one, openStatusRepository gives no repository.
    printf("opened repository %s for status\n", options.repositoryFolder);
    int64_t started = steadyMilliseconds();
    git_status_list* rawStatus = nullptr;
    const int error = git_status_list_new(&rawStatus, repo.get(), &options.status);
    logTiming("status list took ", started);
    // The handle takes the list before the error check, so the early return below frees whatever
    // was made.
    StatusListHandle status(rawStatus);
    if (error != 0 || !status) {
        // A bare repository has no work tree to read: nothing in it is unknown.
        if (problem && !git_repository_is_bare(repo.get()))
            *problem = Str(lastGitErrorMessage());
        std::string line;
        appendFormat(line, "Unable to get git status for repository at %s\n", options.repositoryFolder);
        const Str text(line.c_str());
        Log::info(text);
        Log::debug(text);
        Log::print(text);
        Log::warning(text);
        return Str("");
    }

    std::string out;
    if (options.showBranch)
        appendBranchLine(out, repo.get(), options.format);

    started = steadyMilliseconds();
    if (options.format == FormatLong) {
        appendLongReport(out, status.get(), showUntracked, lists);
        logTiming("status print_long took ", started);
    } else {
        appendShortReport(out, repo.get(), status.get());
        logTiming("status print_short took ", started);
    }

    // Set only after a list was read and reported; the early returns above leave it false, and
    // runStatusCommand then does not touch the caller's lists.
    lists.filled = true;
    // Comes after the status list, whose refreshed index it sums. A failure here does not spoil
    // the report.
    if (indexSize && !indexEntrySizes(repo.get(), *indexSize, nullptr, nullptr))
        printf("unable to get index to repo\n");
    return toStr(out);
}

} // namespace

// Wraps statusReport for callers that want the lists as ';'-separated text. Each output may be
// null when it is not wanted.
Str runStatusCommand(int argc, const char* const argv[], bool showUntracked, Str* changedFiles, Str* untrackedFiles,
                     Str* deletedFiles, Str* modifiedFiles, Str* newFiles, Str* renamedFiles, int64_t* indexSize,
                     Str* problem)
{
    StatusLists lists;
    if (problem)
        *problem = Str("");
    const Str report = statusReport(argc, argv, showUntracked, lists, indexSize, problem);
    const auto give = [&lists](Str* target, const PathList& list) {
        // Without a built list the target keeps its old value, so a failed read does not look like
        // a tree without changes.
        if (target && lists.filled)
            *target = list.result();
    };
    give(changedFiles, lists.changed);
    give(untrackedFiles, lists.untracked);
    give(deletedFiles, lists.deleted);
    give(modifiedFiles, lists.modified);
    give(newFiles, lists.added);
    give(renamedFiles, lists.renamed);
    return report;
}

// Gives the untracked files as separate paths, so a ';' inside a name does no harm. A repository
// that cannot be read gives an empty list, just like one without untracked files.
Vantorel::List<Str> untrackedFileList(const Str& path)
{
    Vantorel::List<Str> untracked;
    if (path.isEmpty())
        return untracked;
    // The parser skips the first word. The folder is borrowed from path, which outlives the call.
    const char* argv[] = {"Corvane", "--git-dir", textOf(path)};
    StatusLists lists;
    statusReport(3, argv, true, lists, nullptr);
    for (const std::string& file : lists.untracked.paths)
        untracked.append(toStr(file));
    return untracked;
}

namespace {

// The walk of runStatusSummary and summarizeStatus; text "Could not get status" when the list
// cannot be built.
void summarize(git_repository* repo, StatusOptions& options, bool countUntracked, bool wantIndex,
               StatusSummary& summary, StatusProgressFunction progress, void* progressContext,
               bool refreshRacilyCleanIndex = false)
{
    int64_t started = steadyMilliseconds();
    StatusEntries::Options how;
    how.refreshRacilyCleanIndex = refreshRacilyCleanIndex;
    const StatusEntries status = StatusEntries::read(repo, options.status, how);
    if (!status.ok()) {
        // Copied before any further libgit2 call, as those can replace the last error message.
        const std::string reason = lastGitErrorMessage();
        // A bare repository has no work tree to read: nothing in it is unknown.
        if (!git_repository_is_bare(repo))
            summary.problem = Str(reason.c_str());
        Log::error(Str((std::string("Could not get status: ") + reason + "\n").c_str()));
        summary.text = Str("Could not get status");
        // The conflict flag does not need the list: the index may still load.
        git_index* rawIndex = nullptr;
        if (wantIndex && git_repository_index(&rawIndex, repo) == 0) {
            IndexHandle index(rawIndex);
            summary.conflicts = git_index_has_conflicts(index.get()) ? 1 : 0;
        }
        // The counts of summary have not been written at this point; only its text, the problem
        // and perhaps the conflict flag have.
        return;
    }
    logTiming("status list took ", started);

    std::string out;
    if (options.showBranch)
        appendBranchLine(out, repo, options.format);

    started = steadyMilliseconds();
    // One entry can raise several counters, as the tests below are independent. A file staged as
    // new and then edited adds one each to added, modified and tracked, which the text further
    // down reports as 3 changes.
    int untracked = 0, tracked = 0, deleted = 0, modified = 0, added = 0, renamed = 0;
    int stagedModified = 0, stagedDeleted = 0;
    const size_t count = status.count();
    for (size_t i = 0; i < count; ++i) {
        if (progress)
            progress(static_cast<int>(i), static_cast<int>(count), progressContext);
        const unsigned int flags = status.at(i).status;
        if (countUntracked && (flags & GIT_STATUS_WT_NEW))
            ++untracked;
        if (flags & GIT_STATUS_WT_DELETED)
            ++deleted;
        if (flags & GIT_STATUS_INDEX_NEW)
            ++added;
        if (flags & GIT_STATUS_INDEX_RENAMED)
            ++renamed;
        if (flags & GIT_STATUS_WT_MODIFIED)
            ++modified;
        // A file changed both in the index and after it is one modified file.
        if ((flags & GIT_STATUS_INDEX_MODIFIED) && !(flags & GIT_STATUS_WT_MODIFIED))
            ++stagedModified;
        // Same rule for deletions: an entry already counted in deleted is not counted again as
        // staged.
        if ((flags & GIT_STATUS_INDEX_DELETED) && !(flags & GIT_STATUS_WT_DELETED))
            ++stagedDeleted;
        // The new-file bit alone keeps an entry out, even if its removal is staged: such a file
        // counts in stagedDeleted but not in tracked.
        if (!(flags & (GIT_STATUS_WT_NEW | GIT_STATUS_IGNORED)))
            ++tracked;
    }
    // The loop reports at most count - 1, so this call marks the end, also for an empty list (0 of
    // 0). With wantIndex, progress then starts again from 0 for the index entries, with their own
    // count.
    if (progress)
        progress(static_cast<int>(count), static_cast<int>(count), progressContext);
    logTiming("counting files took ", started);

    summary.untracked = untracked;
    summary.tracked = tracked;
    summary.deleted = deleted;
    summary.modified = modified;
    summary.added = added;
    summary.renamed = renamed;
    summary.stagedModified = stagedModified;
    summary.stagedDeleted = stagedDeleted;

    // An entry in one of the four groups is also a tracked change, so it counts twice here.
    appendFormat(out, "Tracked %d changes:\n", added + modified + deleted + renamed + tracked);
    const auto countLine = [&out](const char* format, int value) {
        if (value)
            appendFormat(out, format, value);
    };
    countLine("  %d new files\n", added);
    countLine("  %d modified\n", modified);
    countLine("  %d deleted\n", deleted);
    countLine("  %d renamed\n", renamed);
    countLine("  %d untracked\n", untracked);
    summary.text = toStr(out);

    // Without wantIndex the index is not walked, and indexBytes and conflicts stay as they were.
    if (wantIndex &&
        !indexEntrySizes(repo, summary.indexBytes, progress, progressContext, &summary.conflicts))
        Log::warning(Str("Unable to get index to repo\n"));
}

// Paths with conflict entries in the repository's index, each counted once; -1 when the index
// holds none or does not load. The index is the one the status list loaded.
int conflictingPathCount(git_repository* repo)
{
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repo) != 0)
        return -1;
    IndexHandle index(rawIndex);
    if (!git_index_has_conflicts(index.get()))
        return -1;
    git_index_conflict_iterator* rawIterator = nullptr;
    // 0 says that there are conflicts but they could not be walked, which the caller can tell from
    // -1 for none.
    if (git_index_conflict_iterator_new(&rawIterator, index.get()) != 0)
        return 0;
    ConflictIteratorHandle iterator(rawIterator);
    int count = 0;
    const git_index_entry* ancestor = nullptr;
    const git_index_entry* ours = nullptr;
    const git_index_entry* theirs = nullptr;
    // One step yields the up to three sides of a single path, so a file with ancestor, ours and
    // theirs counts as 1. The loop ends on a non-zero result, be it the end or an error.
    while (git_index_conflict_next(&ancestor, &ours, &theirs, iterator.get()) == 0)
        ++count;
    return count;
}

} // namespace

Str runStatusSummary(int argc, const char* const argv[], bool countUntracked, int32_t* untrackedCount,
                     int32_t* trackedChangedCount, int32_t* deletedCount, int32_t* modifiedCount, int32_t* newCount,
                     int32_t* renamedCount, int64_t* indexSize, StatusProgressFunction progress, void* progressContext,
                     int32_t* stagedModifiedCount, int32_t* stagedDeletedCount, int* conflictedPaths,
                     bool refreshRacilyCleanIndex, Str* problem)
{
    // The outputs are reset before anything can fail, so that an early return leaves defined
    // values: -1 conflicts, no problem text, zero counts. Null outputs are skipped.
    if (conflictedPaths)
        *conflictedPaths = -1;
    if (problem)
        *problem = Str("");
    for (int32_t* count : {untrackedCount, trackedChangedCount, deletedCount, modifiedCount, newCount, renamedCount,
                           stagedModifiedCount, stagedDeletedCount})
        if (count)
            *count = 0;
    if (indexSize)
        *indexSize = 0;

    ensureLibgit2Initialized();
    StatusOptions options;
    parseStatusOptions(options, argc, argv);
    RepositoryHandle repo = openStatusRepository(options);
    if (!repo)
        return Str("Could not open repository");
    // Building this text needs a folder that is not null, which the successful open above
    // guarantees.
    Log::info(Str((std::string("Opened repository ") + options.repositoryFolder + " for status\n").c_str()));

    // Each summary opens a handle of its own; the index the last one parsed is read again only
    // when it changed.
    IndexReuse::lendTo(repo.get());
    StatusSummary summary;
    // The walk over the index runs only when the caller asked for indexSize, so leaving it null
    // saves that work on a large repository.
    summarize(repo.get(), options, countUntracked, indexSize != nullptr, summary, progress, progressContext,
              refreshRacilyCleanIndex);
    // Follows the summary, so that it reads the index already loaded through this handle.
    if (conflictedPaths)
        *conflictedPaths = conflictingPathCount(repo.get());
    // Stands after the last use of the index here and while repo is still open.
    IndexReuse::keepFrom(repo.get());
    const auto store = [](int32_t* target, int value) {
        if (target)
            *target = value;
    };
    store(untrackedCount, summary.untracked);
    store(trackedChangedCount, summary.tracked);
    store(deletedCount, summary.deleted);
    store(modifiedCount, summary.modified);
    store(newCount, summary.added);
    store(renamedCount, summary.renamed);
    store(stagedModifiedCount, summary.stagedModified);
    store(stagedDeletedCount, summary.stagedDeleted);
    if (indexSize)
        *indexSize = summary.indexBytes;
    if (problem)
        *problem = summary.problem;
    return summary.text;
}

// Summarizes a repository the caller has open and keeps owning. The single-word argv gives the
// default options: long format with a branch line and untracked files included. The index is
// always walked, so its size and conflict flag are filled when it loads.
StatusSummary summarizeStatus(git_repository* repo, bool countUntracked, StatusProgressFunction progress,
                              void* progressContext)
{
    ensureLibgit2Initialized();
    const char* argv[] = {"status"};
    StatusOptions options;
    parseStatusOptions(options, 1, argv);
    StatusSummary summary;
    summarize(repo, options, countUntracked, true, summary, progress, progressContext);
    return summary;
}

} // namespace brantel::explorer
