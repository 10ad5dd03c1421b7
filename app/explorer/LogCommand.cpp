#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <string>
#include <vector>

#include "GitCommandArgs.h"
#include "GitCommands.h"
#include "Libgit2Support.h"

namespace brantel::explorer {

using namespace brantel::git;
namespace {

struct LogState {
    RepositoryHandle repo;
    const char* repositoryFolder = nullptr;
    RevwalkHandle walker;
    int hide = 0;
    unsigned int sorting = GIT_SORT_TIME;
    int revisions = 0;
    bool failed = false; // the repository or the walker could not be made
};

struct LogOptions {
    int showDiff = 0;
    int skip = 0;
    int limit = -1;
    int minParents = 0;
    int maxParents = -1;
};

git_repository* logRepository(LogState& s)
{
    if (!s.repo && !s.failed) {
        const char* folder = s.repositoryFolder ? s.repositoryFolder : ".";
        git_repository* raw = nullptr;
        if (reportGitError(git_repository_open_ext(&raw, folder, GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr),
                           "Could not open repository", folder))
            s.repo.reset(raw);
        else
            s.failed = true;
    }
    return s.repo.get();
}

git_revwalk* logWalker(LogState& s)
{
    if (!s.walker && logRepository(s)) {
        git_revwalk* raw = nullptr;
        if (reportGitError(git_revwalk_new(&raw, s.repo.get()), "Could not create revision walker", nullptr)) {
            s.walker.reset(raw);
            git_revwalk_sorting(raw, s.sorting);
        } else {
            s.failed = true;
        }
    }
    return s.walker.get();
}

// Pushes (or hides) a commit; a null object pushes HEAD.
void pushRevision(LogState& s, git_object* object, int hide)
{
    ObjectHandle owned(object);
    hide = s.hide ^ hide;
    git_revwalk* walker = logWalker(s);
    if (!walker)
        return;
    if (!object)
        reportGitError(git_revwalk_push_head(walker), "Could not find repository HEAD", nullptr);
    else if (hide)
        reportGitError(git_revwalk_hide(walker, git_object_id(object)), "Reference does not refer to a commit",
                       nullptr);
    else
        reportGitError(git_revwalk_push(walker, git_object_id(object)), "Reference does not refer to a commit",
                       nullptr);
}

// False when text does not parse as a revision (it is then taken for a path).
bool addRevision(LogState& s, const char* text)
{
    git_repository* repo = logRepository(s);
    if (!repo)
        return false;
    if (text[0] == '^') {
        git_object* object = nullptr;
        if (git_revparse_single(&object, repo, text + 1) < 0)
            return false;
        pushRevision(s, object, 1);
        return true;
    }
    git_revspec spec;
    if (git_revparse(&spec, repo, text) < 0)
        return false;
    if (spec.flags & GIT_REVSPEC_SINGLE) {
        pushRevision(s, spec.from, 0);
        return true;
    }
    ObjectHandle from(spec.from);
    ObjectHandle to(spec.to);
    if (spec.flags & GIT_REVSPEC_MERGE_BASE) {
        git_oid base;
        if (reportGitError(git_merge_base(&base, repo, git_object_id(from.get()), git_object_id(to.get())),
                           "Could not find merge base", text)) {
            git_object* baseCommit = nullptr;
            if (reportGitError(git_object_lookup(&baseCommit, repo, &base, GIT_OBJECT_COMMIT),
                               "Could not find merge base commit", nullptr))
                pushRevision(s, baseCommit, 0);
        }
    }
    pushRevision(s, to.release(), 0);
    pushRevision(s, from.release(), 1);
    return true;
}

void setSorting(LogState& s, unsigned int mode)
{
    if (mode == GIT_SORT_REVERSE)
        s.sorting ^= GIT_SORT_REVERSE;
    else
        s.sorting = mode | (s.sorting & GIT_SORT_REVERSE);
    if (s.walker)
        git_revwalk_sorting(s.walker.get(), s.sorting);
}

// The weekday and month names of git's dates, whatever locale the GUI has set.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

void appendTime(std::string& out, const git_time& when, const char* prefix)
{
    int offset = when.offset;
    char sign = '+';
    if (offset < 0) {
        sign = '-';
        offset = -offset;
    }
    const time_t shifted = static_cast<time_t>(when.time) + static_cast<time_t>(when.offset) * 60;
    struct tm parts {};
    gmtime_r(&shifted, &parts);
    char text[64] = "";
    if (cLocale())
        strftime_l(text, sizeof text, "%a %b %d %X %Y", &parts, cLocale());
    else
        strftime(text, sizeof text, "%a %b %d %X %Y", &parts);
    appendFormat(out, "%s%s %c%02d%02d\n", prefix, text, sign, offset / 60, offset % 60);
}

void appendCommit(std::string& out, git_commit* commit)
{
    char id[GIT_OID_HEXSZ + 1];
    git_oid_tostr(id, sizeof id, git_commit_id(commit));
    appendFormat(out, "commit %s\n", id);

    const unsigned int parents = git_commit_parentcount(commit);
    if (parents > 1) {
        out += "Merge:";
        for (unsigned int i = 0; i < parents; ++i) {
            char shortId[8];
            git_oid_tostr(shortId, sizeof shortId, git_commit_parent_id(commit, i));
            appendFormat(out, " %s", shortId);
        }
        out += '\n';
    }
    if (const git_signature* author = git_commit_author(commit)) {
        appendFormat(out, "Author: %s <%s>\n", author->name, author->email);
        appendTime(out, author->when, "Date:   ");
    }
    out += '\n';
    for (const char* scan = git_commit_message(commit); scan && *scan;) {
        const char* eol = strchr(scan, '\n');
        const size_t length = eol ? static_cast<size_t>(eol - scan) : strlen(scan);
        out += "    ";
        out.append(scan, length);
        out += '\n';
        scan = eol ? eol + 1 : nullptr;
    }
    out += '\n';
}

// True when the diff between the commit's tree and its parent's touches the paths.
bool differsFromParent(git_commit* commit, unsigned int parent, const git_diff_options& options)
{
    git_commit* rawParent = nullptr;
    if (git_commit_parent(&rawParent, commit, parent) != 0)
        return false;
    CommitHandle parentCommit(rawParent);
    git_tree *rawA = nullptr, *rawB = nullptr;
    if (git_commit_tree(&rawA, parentCommit.get()) != 0)
        return false;
    TreeHandle a(rawA);
    if (git_commit_tree(&rawB, commit) != 0)
        return false;
    TreeHandle b(rawB);
    git_diff* rawDiff = nullptr;
    if (git_diff_tree_to_tree(&rawDiff, git_commit_owner(commit), a.get(), b.get(), &options) != 0)
        return false;
    DiffHandle diff(rawDiff);
    return git_diff_num_deltas(diff.get()) > 0;
}

// What a set of literal paths names in one commit's tree: per path the id and mode of its
// entry (a file's blob or a folder's tree), or nothing. Two commits differ in the paths exactly
// when these differ, which is what a tree diff limited to the paths finds, without walking the
// trees' other entries.
struct PathEntries {
    git_oid commit{};
    bool known = false;
    std::vector<git_oid> ids;
    std::vector<uint32_t> modes; // 0: the path is not in the tree
};

// False when the commit's tree cannot be read.
bool readPathEntries(git_commit* commit, const std::vector<std::string>& paths, PathEntries& entries)
{
    entries.known = false;
    git_tree* rawTree = nullptr;
    if (git_commit_tree(&rawTree, commit) != 0)
        return false;
    TreeHandle tree(rawTree);
    entries.commit = *git_commit_id(commit);
    entries.ids.assign(paths.size(), git_oid{});
    entries.modes.assign(paths.size(), 0);
    for (size_t i = 0; i < paths.size(); ++i) {
        git_tree_entry* rawEntry = nullptr;
        if (git_tree_entry_bypath(&rawEntry, tree.get(), paths[i].c_str()) != 0)
            continue;
        entries.ids[i] = *git_tree_entry_id(rawEntry);
        entries.modes[i] = static_cast<uint32_t>(git_tree_entry_filemode(rawEntry));
        git_tree_entry_free(rawEntry);
    }
    entries.known = true;
    return true;
}

bool holdsAnyPath(const PathEntries& entries)
{
    for (uint32_t mode : entries.modes)
        if (mode != 0)
            return true;
    return false;
}

bool samePathEntries(const PathEntries& a, const PathEntries& b)
{
    for (size_t i = 0; i < a.modes.size(); ++i) {
        if (a.modes[i] != b.modes[i])
            return false;
        if (a.modes[i] != 0 && git_oid_cmp(&a.ids[i], &b.ids[i]) != 0)
            return false;
    }
    return true;
}

// The paths as tree lookups take them (no trailing '/'); empty when one of them names the
// whole tree or is not a plain relative path, for which the tree diff is kept.
std::vector<std::string> literalTreePaths(const std::vector<char*>& paths)
{
    std::vector<std::string> literal;
    for (const char* path : paths) {
        std::string text(path);
        while (!text.empty() && text.back() == '/')
            text.pop_back();
        if (text.empty() || text == "." || text.front() == '/' || text.find("//") != std::string::npos ||
            text.find("./") == 0 || text.find("/./") != std::string::npos || text.find("..") != std::string::npos)
            return {};
        literal.push_back(std::move(text));
    }
    return literal;
}

} // namespace

Str runLogCommand(int argc, const char* const argv[], Str* usageError)
{
    ensureLibgit2Initialized();
    if (usageError)
        *usageError = Str("");
    LogState s;
    LogOptions opt;
    std::string out;

    ArgCursor args{argc, argv, 1};
    for (; args.position < argc; ++args.position) {
        const char* a = args.current();
        if (a[0] != '-') {
            if (!addRevision(s, a))
                break; // not a revision: this and what follows are paths
            ++s.revisions;
        } else if (!strcmp(a, "--")) {
            ++args.position;
            break;
        } else if (!strcmp(a, "--date-order")) {
            setSorting(s, GIT_SORT_TIME);
        } else if (!strcmp(a, "--topo-order")) {
            setSorting(s, GIT_SORT_TOPOLOGICAL);
        } else if (!strcmp(a, "--reverse")) {
            setSorting(s, GIT_SORT_REVERSE);
        } else if (matchTextOption(s.repositoryFolder, args, "--git-dir")) {
            continue;
        } else if (matchIntegerOption(opt.skip, args, "--skip", false)) {
            continue;
        } else if (matchIntegerOption(opt.limit, args, "--max-count", false) ||
                   matchIntegerOption(opt.limit, args, "-n", false) || matchBareNumber(opt.limit, args)) {
            continue;
        } else if (!strcmp(a, "--merges")) {
            opt.minParents = 2;
        } else if (!strcmp(a, "--no-merges")) {
            opt.maxParents = 1;
        } else if (!strcmp(a, "--no-min-parents")) {
            opt.minParents = 0;
        } else if (!strcmp(a, "--no-max-parents")) {
            opt.maxParents = -1;
        } else if (matchIntegerOption(opt.maxParents, args, "--max-parents=", true) ||
                   matchIntegerOption(opt.minParents, args, "--min-parents=", false)) {
            continue;
        } else if (!strcmp(a, "-p") || !strcmp(a, "-u") || !strcmp(a, "--patch")) {
            opt.showDiff = 1;
        } else {
            // This runs inside the GUI program: a usage error must never end the process.
            fprintf(stderr, "%s: %s\n", "Unsupported argument", a);
            fprintf(stderr, "usage: log [<options>]\n");
            if (usageError)
                *usageError = Str((std::string("Unsupported argument: ") + a).c_str());
            return Str("");
        }
    }

    if (!s.revisions)
        pushRevision(s, nullptr, 0);
    git_revwalk* walker = s.walker.get();
    if (!walker)
        return Str("");

    // Remaining elements are repository-relative paths, matched literally (a folder matches
    // what lies under it).
    std::vector<char*> paths;
    for (; args.position < argc; ++args.position)
        paths.push_back(const_cast<char*>(args.current()));
    git_diff_options diffOptions;
    git_diff_options_init(&diffOptions, GIT_DIFF_OPTIONS_VERSION);
    diffOptions.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    diffOptions.pathspec.strings = paths.data();
    diffOptions.pathspec.count = paths.size();
    PathspecHandle pathspec;
    if (!paths.empty()) {
        git_pathspec* raw = nullptr;
        if (git_pathspec_new(&raw, &diffOptions.pathspec) == 0)
            pathspec.reset(raw);
    }

    // Literal paths are compared entry by entry; the commit read as a parent is usually the
    // next one the walk yields, so its entries are kept for it.
    const std::vector<std::string> treePaths = literalTreePaths(paths);
    PathEntries current;
    PathEntries previousParent;

    int count = 0;
    int printed = 0;
    git_oid id;
    while (git_revwalk_next(&id, walker) == 0) {
        git_commit* rawCommit = nullptr;
        if (!reportGitError(git_commit_lookup(&rawCommit, s.repo.get(), &id), "Failed to look up commit", nullptr))
            continue;
        CommitHandle commit(rawCommit);
        const int parents = static_cast<int>(git_commit_parentcount(commit.get()));
        if (parents < opt.minParents)
            continue;
        if (opt.maxParents > 0 && parents > opt.maxParents)
            continue;

        if (!treePaths.empty()) {
            if (previousParent.known && git_oid_equal(&previousParent.commit, &id))
                std::swap(current, previousParent);
            else if (!readPathEntries(commit.get(), treePaths, current))
                continue;
            bool differs = true;
            if (parents == 0) {
                // A root commit belongs to a file's history only when it holds the file.
                differs = holdsAnyPath(current);
            } else {
                // Kept when it differs from every parent in the paths, as git's history
                // simplification does.
                for (int i = 0; i < parents && differs; ++i) {
                    git_commit* rawParent = nullptr;
                    if (git_commit_parent(&rawParent, commit.get(), static_cast<unsigned int>(i)) != 0) {
                        differs = false;
                        break;
                    }
                    CommitHandle parent(rawParent);
                    if (!readPathEntries(parent.get(), treePaths, previousParent)) {
                        differs = false;
                        break;
                    }
                    differs = !samePathEntries(current, previousParent);
                }
            }
            if (!differs)
                continue;
        } else if (!paths.empty()) {
            if (parents == 0) {
                // A root commit belongs to a file's history only when it holds the file.
                git_tree* rawTree = nullptr;
                if (git_commit_tree(&rawTree, commit.get()) != 0)
                    continue;
                TreeHandle tree(rawTree);
                if (!pathspec ||
                    git_pathspec_match_tree(nullptr, tree.get(), GIT_PATHSPEC_NO_GLOB | GIT_PATHSPEC_NO_MATCH_ERROR,
                                            pathspec.get()) != 0)
                    continue;
            } else {
                // Kept when it differs from every parent in the paths, as git's history
                // simplification does.
                bool differs = true;
                for (int i = 0; i < parents && differs; ++i)
                    differs = differsFromParent(commit.get(), static_cast<unsigned int>(i), diffOptions);
                if (!differs)
                    continue;
            }
        }

        if (count++ < opt.skip)
            continue;
        if (opt.limit != -1 && printed++ >= opt.limit)
            break;
        appendCommit(out, commit.get());
    }
    return toStr(out);
}

Str runFileLogCommand(const Str& repositoryPath, const Str& filePath)
{
    const char* argv[] = {"Corvane", "--git-dir", textOf(repositoryPath), "--", textOf(filePath)};
    return runLogCommand(5, argv);
}

} // namespace brantel::explorer
