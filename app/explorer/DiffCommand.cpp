/*
 * Runs a git-style diff command: parses the arguments, picks the pair of trees, index or working
 * directory to compare, and prints statistics, a patch or a short listing. Output goes two ways at
 * once: to stdout, with colour if asked for, and as plain text into printState, from which
 * diffOutputText is filled at the end. Patch and listing lines pass through the libgit2 callback
 * printLine, which cuts long files short. Because the callback works on the file-wide printState,
 * runs must not overlap, and runDiffCommand has to reset that state before anything is printed.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "GitCommandArgs.h"
#include "GitCommands.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "WorkdirPatches.h"

namespace brantel::explorer {

using namespace brantel::git;

using Vantorel::Log;

// Emptied at the start of runDiffCommand and filled at its end, so a run that returns -1 leaves it
// empty.
Str diffOutputText;

namespace {

// The limits hold per file and are tested before a line is printed, so the line that crosses the
// byte limit still appears whole. At 10200 bytes a line of 100 is printed and makes 10300; the
// next line of that file is cut. With short lines, 150 are shown and the next callback is cut.
constexpr int truncationLineLimit = 150;
constexpr unsigned long truncationByteLimit = 10240;

// Bits that add up over the arguments: "-p --stat" gives 1 | 2 = 3, which prints the statistics
// and then the patch.
enum Output { OutputPatch = 1, OutputStat = 2, OutputShortStat = 4, OutputNumbers = 8, OutputSummary = 16 };
// How the index takes part when fewer than two trees are named: IndexOnly compares a tree with the
// index, IndexNone a tree with the working directory. The last such option on the command line
// wins, and with two trees the mode has no effect.
enum IndexMode { IndexNormal, IndexOnly, IndexNone };

// ANSI select-graphic-rendition codes: reset (also plain lines), bold file header, red
// deletion, green addition, cyan hunk header.
const char* const colours[] = {"\033[m", "\033[1m", "\033[31m", "\033[32m", "\033[36m"};

// The two libgit2 structs have no initialisers here, so parseDiffOptions must run before they are
// used. The tree names point into argv, which has to outlive this object.
struct DiffOptions {
    git_diff_options diff;
    git_diff_find_options find;
    // -1 means no colour. 0 turns colour on and is also the class of plain text in the colours
    // table, so it can serve directly as the first lastColour.
    int colour = -1;
    IndexMode indexMode = IndexNormal;
    int output = 0;
    // Takes effect only when OutputPatch is set, which is also the default: "--name-only" alone
    // sets no output bit and still prints, in this format.
    git_diff_format_t format = GIT_DIFF_FORMAT_PATCH;
    const char* treeish1 = nullptr;
    const char* treeish2 = nullptr;
    const char* repositoryFolder = ".";
};

// What outlives a call: the truncation counters and the text, both reset by every call. The
// text is built here and handed to diffOutputText once, as Str keeps no spare capacity.
struct DiffPrintState {
    // Content bytes printed for the current file, headers included, while lines counts context,
    // added and deleted lines alone.
    unsigned long bytes = 0;
    int lines = 0;
    bool truncated = false;
    int lastColour = -1;
    // Marks the current file by address and is compared, never dereferenced. The reset per run
    // matters, since a later diff may place a delta at the address of a freed one.
    const git_diff_delta* file = nullptr;
    std::string text;
};
DiffPrintState printState;

void diffUsage()
{
    fprintf(stderr, "usage: diff [<tree-oid> [<tree-oid>]]\n");
}

// Starts at argument 1, as argument 0 is the command's own name. An unknown option or a third tree
// is reported on stderr with the usage text, and parsing goes on with the next argument.
void parseDiffOptions(DiffOptions& o, int argc, const char* const argv[])
{
    git_diff_options_init(&o.diff, GIT_DIFF_OPTIONS_VERSION);
    git_diff_find_options_init(&o.find, GIT_DIFF_FIND_OPTIONS_VERSION);
    o.diff.flags |= GIT_DIFF_INCLUDE_IGNORED | GIT_DIFF_INCLUDE_UNTRACKED;
    o.diff.context_lines = 3;
    // Together with three lines of context on either side, this joins two changes into one hunk
    // when up to 3 + 3 + 1 = 7 unchanged lines lie between them; with 8 they become separate
    // hunks.
    o.diff.interhunk_lines = 1;

    ArgCursor args{argc, argv, 1};
    for (; args.position < argc; ++args.position) {
        const char* a = args.current();
        if (a[0] != '-') {
            if (!o.treeish1) {
                o.treeish1 = a;
            } else if (!o.treeish2) {
                o.treeish2 = a;
            } else {
                fprintf(stderr, "Only one or two tree identifiers can be provided\n");
                diffUsage();
            }
        } else if (!strcmp(a, "-p") || !strcmp(a, "-u") || !strcmp(a, "--patch")) {
            o.output |= OutputPatch;
            // Set again so that "-p" after a listing option wins: "--raw -p" prints patches.
            o.format = GIT_DIFF_FORMAT_PATCH;
        } else if (!strcmp(a, "--cached")) {
            o.indexMode = IndexOnly;
        } else if (!strcmp(a, "--nocache")) {
            o.indexMode = IndexNone;
        } else if (!strcmp(a, "--name-only") || !strcmp(a, "--format=name")) {
            o.format = GIT_DIFF_FORMAT_NAME_ONLY;
        } else if (!strcmp(a, "--name-status") || !strcmp(a, "--format=name-status")) {
            o.format = GIT_DIFF_FORMAT_NAME_STATUS;
        } else if (!strcmp(a, "--raw") || !strcmp(a, "--format=raw")) {
            o.format = GIT_DIFF_FORMAT_RAW;
        } else if (!strcmp(a, "--format=diff-index")) {
            o.format = GIT_DIFF_FORMAT_RAW;
            // 40 hex digits are a full SHA-1 id, where plain "--raw" keeps the abbreviated ones.
            o.diff.id_abbrev = 40;
        } else if (!strcmp(a, "--color")) {
            o.colour = 0;
        } else if (!strcmp(a, "--no-color")) {
            o.colour = -1;
        } else if (!strcmp(a, "-R")) {
            o.diff.flags |= GIT_DIFF_REVERSE;
        } else if (!strcmp(a, "-a") || !strcmp(a, "--text")) {
            o.diff.flags |= GIT_DIFF_FORCE_TEXT;
        } else if (!strcmp(a, "--ignore-space-at-eol")) {
            o.diff.flags |= GIT_DIFF_IGNORE_WHITESPACE_EOL;
        } else if (!strcmp(a, "-b") || !strcmp(a, "--ignore-space-change")) {
            o.diff.flags |= GIT_DIFF_IGNORE_WHITESPACE_CHANGE;
        } else if (!strcmp(a, "-w") || !strcmp(a, "--ignore-all-space")) {
            o.diff.flags |= GIT_DIFF_IGNORE_WHITESPACE;
        } else if (!strcmp(a, "--ignored")) {
            o.diff.flags |= GIT_DIFF_INCLUDE_IGNORED;
        } else if (!strcmp(a, "--untracked")) {
            o.diff.flags |= GIT_DIFF_INCLUDE_UNTRACKED;
        } else if (!strcmp(a, "--patience")) {
            o.diff.flags |= GIT_DIFF_PATIENCE;
        } else if (!strcmp(a, "--minimal")) {
            o.diff.flags |= GIT_DIFF_MINIMAL;
        } else if (!strcmp(a, "--stat")) {
            o.output |= OutputStat;
        } else if (!strcmp(a, "--shortstat")) {
            o.output |= OutputShortStat;
        } else if (!strcmp(a, "--numstat")) {
            o.output |= OutputNumbers;
        } else if (!strcmp(a, "--summary")) {
            o.output |= OutputSummary;
        } else if (!strcmp(a, "--find-copies-harder")) {
            // Before the "--find-copies" prefix, which would take it for a threshold.
            o.find.flags |= GIT_DIFF_FIND_COPIES_FROM_UNMODIFIED;
        } else if (matchUint16Option(o.find.rename_threshold, args, "-M") ||
                   matchUint16Option(o.find.rename_threshold, args, "--find-renames")) {
            o.find.flags |= GIT_DIFF_FIND_RENAMES;
        } else if (matchUint16Option(o.find.copy_threshold, args, "-C") ||
                   matchUint16Option(o.find.copy_threshold, args, "--find-copies")) {
            o.find.flags |= GIT_DIFF_FIND_COPIES;
        } else if (startsWith(a, "-B") || startsWith(a, "--break-rewrites")) {
            o.find.flags |= GIT_DIFF_FIND_REWRITES;
        } else if (matchTextOption(o.diff.old_prefix, args, "--src-prefix") ||
                   matchTextOption(o.diff.new_prefix, args, "--dst-prefix") ||
                   matchTextOption(o.repositoryFolder, args, "--git-dir")) {
            continue;
        } else {
            fprintf(stderr, "%s: %s\n", "Unknown command line argument", a);
            diffUsage();
        }
    }
}

// Peels a tree-ish to a tree; null after reporting on failure.
TreeHandle treeishToTree(git_repository* repo, const char* treeish)
{
    git_object* rawObject = nullptr;
    if (!reportGitError(git_revparse_single(&rawObject, repo, treeish), "looking up object", treeish))
        return TreeHandle();
    // Owned apart from the tree: peeling hands out an object of its own, so this one is freed on
    // return whether or not the peel succeeds.
    ObjectHandle object(rawObject);
    git_object* rawTree = nullptr;
    if (!reportGitError(git_object_peel(&rawTree, object.get(), GIT_OBJECT_TREE), "resolving object to tree",
                        treeish))
        return TreeHandle();
    // The cast holds because the peel asked for GIT_OBJECT_TREE and succeeded.
    return TreeHandle(reinterpret_cast<git_tree*>(rawTree));
}

// Maps a line's origin to its index in colours. The notes about a missing newline at the end of a
// file take the colour of the side they belong to.
int colourClass(char origin)
{
    switch (origin) {
    case GIT_DIFF_LINE_ADDITION:
    case GIT_DIFF_LINE_ADD_EOFNL:
        return 3;
    case GIT_DIFF_LINE_DELETION:
    case GIT_DIFF_LINE_DEL_EOFNL:
        return 2;
    case GIT_DIFF_LINE_FILE_HDR:
        return 1;
    case GIT_DIFF_LINE_HUNK_HDR:
        return 4;
    default:
        return 0;
    }
}

// Line callback for both git_patch_print and git_diff_print. It returns 0 even for lines it drops,
// because another value would make libgit2 stop and the files after a truncated one would be lost.
int printLine(const git_diff_delta* delta, const git_diff_hunk*, const git_diff_line* line, void*)
{
    DiffPrintState& state = printState;
    if (state.lastColour >= 0) {
        const int colour = colourClass(line->origin);
        if (colour != state.lastColour) {
            // Bold would stay on under a colour code, so a step into or out of class 1 resets
            // first. From file header (1) to hunk header (4) it sends reset and cyan; from
            // deletion (2) to addition (3) just green.
            if (state.lastColour == 1 || colour == 1)
                fputs(colours[0], stdout);
            fputs(colours[colour], stdout);
            state.lastColour = colour;
        }
    }

    if (delta != state.file) {
        // Each file starts a fresh stretch. (A line at offset 0 is no file start: in a file
        // whose first line changed, both its deletion and its addition sit at offset 0.)
        state.file = delta;
        state.bytes = 0;
        state.lines = 0;
        state.truncated = false;
    } else if (state.bytes > truncationByteLimit || state.lines >= truncationLineLimit) {
        // Later lines of the same file come through here as well, and the flag keeps the notice to
        // one per file. The copy kept in the text also names the file.
        if (!state.truncated) {
            std::string notice;
            appendFormat(notice,
                         "\n[Diff truncated: only %d lines shown, file size limit exceeded. Total diff size: %lu "
                         "bytes, Limit: %lu bytes]\n",
                         truncationLineLimit, state.bytes, truncationByteLimit);
            fputs(notice.c_str(), stdout);
            Log::info(Str(notice.c_str()));
            const char* file = delta && delta->old_file.path ? delta->old_file.path : "unknown file";
            appendFormat(state.text,
                         "\n[Diff truncated: only %d lines shown. Total diff size: %lu bytes, Limit: %lu bytes for "
                         "file %s]\n",
                         truncationLineLimit, state.bytes, truncationByteLimit, file);
            state.truncated = true;
        }
        return 0;
    }

    // libgit2 passes these three kinds without their leading ' ', '+' or '-', which is added
    // below. Headers arrive as complete text and must not get one.
    const bool counted = line->origin == GIT_DIFF_LINE_CONTEXT || line->origin == GIT_DIFF_LINE_ADDITION ||
                         line->origin == GIT_DIFF_LINE_DELETION;
    if (counted) {
        fputc(line->origin, stdout);
        state.text += line->origin;
        ++state.lines;
    }
    // The content is not null-terminated, so it is written by length.
    fwrite(line->content, 1, line->content_len, stdout);
    state.text.append(line->content, line->content_len);
    state.bytes += line->content_len;
    return 0;
}

// The patch text one delta at a time, each patch made by workdirPatchFromDiff: libgit2's own
// printing makes them in a way that aborts on a working-tree file a kill left empty.
int printPatches(git_diff* diff, git_repository* repo, const git_diff_options* options)
{
    const std::size_t deltas = git_diff_num_deltas(diff);
    for (std::size_t i = 0; i < deltas; ++i) {
        git_patch* patch = nullptr;
        if (const int made = workdirPatchFromDiff(&patch, diff, i, repo, options); made != 0)
            return made;
        // A null patch with a result of 0 means there is nothing to print for this delta, and the
        // loop moves on.
        const int printed = patch ? git_patch_print(patch, printLine, nullptr) : 0;
        // Freed before the result is tested, so that a failed print does not leak it.
        git_patch_free(patch);
        if (printed != 0)
            return printed;
    }
    return 0;
}

// Turns the statistics bits of o.output into one libgit2 format, so several kinds come out of a
// single call. The result goes to stdout and to the kept text alike.
void printStats(git_diff* diff, const DiffOptions& o)
{
    git_diff_stats* rawStats = nullptr;
    if (!reportGitError(git_diff_get_stats(&rawStats, diff), "generating stats for diff", nullptr))
        return;
    DiffStatsHandle stats(rawStats);
    unsigned int format = GIT_DIFF_STATS_NONE;
    if (o.output & OutputStat)
        format |= GIT_DIFF_STATS_FULL;
    if (o.output & OutputShortStat)
        format |= GIT_DIFF_STATS_SHORT;
    if (o.output & OutputNumbers)
        format |= GIT_DIFF_STATS_NUMBER;
    if (o.output & OutputSummary)
        format |= GIT_DIFF_STATS_INCLUDE_SUMMARY;
    git_buf buffer = GIT_BUF_INIT;
    // 80 is the width in columns that the full statistics are fitted to.
    if (reportGitError(git_diff_stats_to_buf(&buffer, stats.get(), static_cast<git_diff_stats_format_t>(format), 80),
                       "formatting stats", nullptr)) {
        if (buffer.ptr) {
            fputs(buffer.ptr, stdout);
            printState.text.append(buffer.ptr, buffer.size);
        }
    }
    // Reached on success and failure alike, as the buffer belongs to this function.
    git_buf_dispose(&buffer);
}

} // namespace

// Returns 0 when a diff was made, even an empty one, and -1 when there is no repository, a named
// tree does not resolve or the diff cannot be made. The repository stays the caller's.
int runDiffCommand(git_repository* repo, int argc, const char* const argv[])
{
    ensureLibgit2Initialized();
    printState = DiffPrintState();
    diffOutputText = Str("");
    DiffOptions o;
    parseDiffOptions(o, argc, argv);
    if (!repo) {
        fprintf(stderr, "diff: no repository\n");
        return -1;
    }

    TreeHandle tree1, tree2;
    if (o.treeish1)
        tree1 = treeishToTree(repo, o.treeish1);
    if (o.treeish2)
        tree2 = treeishToTree(repo, o.treeish2);
    // A named tree that does not resolve (reported above) must not turn into a diff against
    // HEAD or the index that looks like the answer.
    if ((o.treeish1 && !tree1) || (o.treeish2 && !tree2))
        return -1;

    git_diff* rawDiff = nullptr;
    int error = 0;
    const char* step = nullptr;
    if (tree1 && tree2) {
        step = "diff trees";
        error = git_diff_tree_to_tree(&rawDiff, repo, tree1.get(), tree2.get(), &o.diff);
    } else if (o.indexMode != IndexNormal) {
        // "--cached" and "--nocache" need a tree to compare with, and HEAD stands in when none was
        // named.
        if (!tree1)
            tree1 = treeishToTree(repo, "HEAD");
        if (o.indexMode == IndexNone) {
            step = "diff tree to working directory";
            error = git_diff_tree_to_workdir(&rawDiff, repo, tree1.get(), &o.diff);
        } else {
            step = "diff tree to index";
            error = git_diff_tree_to_index(&rawDiff, repo, tree1.get(), nullptr, &o.diff);
        }
    } else if (tree1) {
        step = "diff tree to working directory";
        error = git_diff_tree_to_workdir_with_index(&rawDiff, repo, tree1.get(), &o.diff);
    } else {
        step = "diff index to working directory";
        error = git_diff_index_to_workdir(&rawDiff, repo, nullptr, &o.diff);
    }
    if (!reportGitError(error, step, nullptr) || !rawDiff)
        return -1;
    DiffHandle diff(rawDiff);

    // Has to come before any output, since it rewrites the list of deltas: a deletion and an
    // addition may become one rename. If it fails, that is reported and the diff is still printed.
    if (o.find.flags & GIT_DIFF_FIND_ALL)
        reportGitError(git_diff_find_similar(diff.get(), &o.find), "finding renames and copies", nullptr);

    if (!o.output)
        o.output = OutputPatch;
    // Anything other than the patch bit alone includes a statistics bit. "--stat --summary" gives
    // 2 | 16 = 18: statistics are printed here and the patch step below is skipped.
    if (o.output != OutputPatch)
        printStats(diff.get(), o);

    if (o.output & OutputPatch) {
        // Hands the colour choice to printLine: at -1 it sends no colour codes, at 0 it starts
        // from plain text.
        printState.lastColour = o.colour;
        if (o.colour >= 0)
            fputs(colours[0], stdout);
        if (o.format == GIT_DIFF_FORMAT_PATCH)
            reportGitError(printPatches(diff.get(), repo, &o.diff), "displaying diff", nullptr);
        else
            reportGitError(git_diff_print(diff.get(), o.format, printLine, nullptr), "displaying diff", nullptr);
        // The last line may have been coloured, and without this reset the terminal would stay so.
        if (o.colour >= 0)
            fputs(colours[0], stdout);
    }

    diffOutputText = toStr(printState.text);
    return 0;
}

} // namespace brantel::explorer
