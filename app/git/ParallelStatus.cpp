#include "ParallelStatus.h"

#include "IndexReuse.h"
#include "IndexTreeCache.h"
#include "Libgit2Support.h"
#include "PersistentThreads.h"
#include "UnfinishedWrites.h"

#include <git2/sys/repository.h>

#include <dirent.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace brantel::git {

namespace {

constexpr unsigned sortingFlags = GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR |
                                  GIT_STATUS_OPT_SORT_CASE_SENSITIVELY | GIT_STATUS_OPT_SORT_CASE_INSENSITIVELY;

// One top-level name of the tree: its index entries (the work below it) and what it is.
struct TopLevelName {
    std::size_t weight = 1;
    bool file = false;
    bool folder = false;
};

bool isFolder(const std::string& parent, const dirent* entry)
{
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type == DT_DIR;
    struct stat info {};
    return lstat((parent + entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names inside folder (empty: the top; else with a trailing '/') of the index and, with
// workingNames, of the working folder (untracked ones too), each with folder before it. A
// folder's paths all sort as its name followed by '/'.
void addNamesIn(git_index* index, const char* workdir, const std::string& folder, bool workingNames,
                std::map<std::string, TopLevelName>& names)
{
    const std::size_t count = git_index_entrycount(index);
    std::size_t first = 0;
    if (!folder.empty() && git_index_find_prefix(&first, index, folder.c_str()) != 0) {
        git_error_clear();
        first = count;
    }
    // The entries of one name follow each other: it is looked up once for all of them.
    std::string_view last;
    bool lastIsFolder = false;
    TopLevelName* name = nullptr;
    for (std::size_t i = first; i < count; ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        if (!entry || !entry->path)
            continue;
        if (std::strncmp(entry->path, folder.c_str(), folder.size()) != 0)
            break;
        const char* rest = entry->path + folder.size();
        const char* slash = std::strchr(rest, '/');
        const std::string_view text = slash ? std::string_view(rest, std::size_t(slash - rest)) : std::string_view(rest);
        if (!name || text != last || bool(slash) != lastIsFolder) {
            name = &names[folder + std::string(text)];
            last = text;
            lastIsFolder = slash;
            (slash ? name->folder : name->file) = true;
        }
        ++name->weight;
    }
    if (!workingNames)
        return;
    const std::string parent = std::string(workdir) + folder;
    if (DIR* listing = opendir(parent.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..") ||
                (folder.empty() && !std::strcmp(entry->d_name, ".git")))
                continue;
            TopLevelName& name = names[folder + entry->d_name];
            (isFolder(parent, entry) ? name.folder : name.file) = true;
        }
        closedir(listing);
    }
}

// The names at the top of the index and of the working folder, in the order of their paths.
std::map<std::string, TopLevelName> topLevelNames(git_index* index, const char* workdir)
{
    std::map<std::string, TopLevelName> names;
    addNamesIn(index, workdir, std::string(), true, names);
    return names;
}

// Whether the status walks into folder (a path with a trailing '/') as into any other: a real
// folder of the working tree, not a link to one, and no repository of its own.
bool walkedInto(const char* workdir, const std::string& folder)
{
    struct stat info {};
    const std::string path = std::string(workdir) + folder;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && lstat((path + ".git").c_str(), &info) != 0;
}

// The names the groups are made of: the top-level ones and, in place of a folder that holds more
// than share of the index's entries, the names inside it, down to folders that hold no more. A
// name that is a file too stays, as a file. Inside such folders the working folder's own names
// are only looked for when the status shows what the index does not hold (workingNames).
std::map<std::string, TopLevelName> splitNames(const std::map<std::string, TopLevelName>& topLevel, git_index* index,
                                               const char* workdir, std::size_t share, bool workingNames)
{
    std::map<std::string, TopLevelName> names = topLevel;
    std::vector<std::string> heavy;
    for (const auto& [text, name] : names)
        if (name.folder && name.weight > share)
            heavy.push_back(text + '/');
    while (!heavy.empty()) {
        const std::string folder = std::move(heavy.back());
        heavy.pop_back();
        if (!walkedInto(workdir, folder))
            continue;
        const auto at = names.find(folder.substr(0, folder.size() - 1));
        if (at->second.file)
            at->second = TopLevelName{1, true, false};
        else
            names.erase(at);
        std::map<std::string, TopLevelName> inside;
        addNamesIn(index, workdir, folder, workingNames, inside);
        for (const auto& [text, name] : inside)
            if (name.folder && name.weight > share)
                heavy.push_back(text + '/');
        names.merge(inside);
    }
    return names;
}

// The pathlists of groups of names of about equal work: a name goes to the group whose share
// holds most of it. A name inside a folder that the index does not hold (an untracked or ignored
// file or folder) goes to a group that holds an index entry in its folder: to a status list that
// does not recurse into untracked folders, a folder in which its own index holds nothing is
// untracked as a whole, and the names inside it are never looked at.
std::vector<std::vector<std::string>> groupNames(const std::map<std::string, TopLevelName>& names, std::size_t groups)
{
    const auto inIndex = [](const TopLevelName& name) { return name.weight > 1; };
    std::size_t total = 0;
    for (const auto& [text, name] : names)
        total += name.weight;
    std::vector<std::size_t> groupOf;
    groupOf.reserve(names.size());
    std::map<std::string_view, std::size_t> indexedFolders; // a folder to a group with an entry in it
    std::size_t group = 0, done = 0;
    bool groupHasNames = false;
    for (const auto& [text, name] : names) {
        // A new group starts where the middle of this name's work lies past this one's share.
        if (groupHasNames && group + 1 < groups && (2 * done + name.weight) * groups > 2 * total * (group + 1)) {
            ++group;
            groupHasNames = false;
        }
        groupOf.push_back(group);
        groupHasNames = true;
        done += name.weight;
        if (inIndex(name))
            for (std::size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1))
                indexedFolders.emplace(std::string_view(text).substr(0, slash + 1), group);
    }
    std::vector<std::vector<std::string>> lists(group + 1);
    std::size_t at = 0;
    for (const auto& [text, name] : names) {
        std::size_t to = groupOf[at++];
        const std::size_t slash = text.rfind('/');
        if (!inIndex(name) && slash != std::string::npos) {
            const auto folder = indexedFolders.find(std::string_view(text).substr(0, slash + 1));
            if (folder != indexedFolders.end())
                to = folder->second;
        }
        if (name.file)
            lists[to].push_back(text);
        if (name.folder)
            lists[to].push_back(text + '/');
    }
    return lists;
}

struct GroupRead {
    std::vector<std::string> paths;
    std::vector<char*> pathPointers;
    git_status_list* list = nullptr;
    bool failed = false;
    // With unmodified entries asked for: this group's folders that hold HEAD's own trees, whose
    // HEAD-to-index entries (all unmodified) the group reads too.
    std::vector<std::string> unchangedPaths;
    std::vector<char*> unchangedPointers;
    git_status_list* unchangedList = nullptr;
};

// paths and pointers stay with the caller: the list keeps them while it is made.
bool readPaths(git_repository* repo, git_status_options options, std::vector<std::string>& paths,
               std::vector<char*>& pointers, git_status_list** list)
{
    for (std::string& path : paths)
        pointers.push_back(path.data());
    options.pathspec.strings = pointers.data();
    options.pathspec.count = pointers.size();
    options.flags |= GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
    return git_status_list_new(list, repo, &options) == 0 && *list;
}

void readGroup(git_repository* repo, const git_status_options& workdir, const git_status_options& unchanged,
               GroupRead& group)
{
    group.failed = !readPaths(repo, workdir, group.paths, group.pathPointers, &group.list);
    if (!group.failed && !group.unchangedPaths.empty())
        group.failed =
            !readPaths(repo, unchanged, group.unchangedPaths, group.unchangedPointers, &group.unchangedList);
}

// A handle of its own on the same repository; null when it would not be the same one.
git_repository* sameRepository(git_repository* repo)
{
    git_repository* handle = nullptr;
    if (git_repository_open_ext(&handle, git_repository_workdir(repo), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return nullptr;
    if (std::strcmp(git_repository_path(handle), git_repository_path(repo)) != 0) {
        git_repository_free(handle);
        return nullptr;
    }
    return handle;
}

// Whether a rename across two groups could have been paired by one list: one group deletes
// and another adds on a side whose renames are detected.
bool renameMayCrossGroups(const std::vector<GroupRead>& groups, unsigned flags)
{
    const auto crosses = [&groups](unsigned deleted, unsigned added) {
        std::size_t deleting = groups.size(), adding = groups.size();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const std::size_t count = git_status_list_entrycount(groups[g].list);
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned status = git_status_byindex(groups[g].list, i)->status;
                if (status & deleted) {
                    if (adding < groups.size() && adding != g)
                        return true;
                    deleting = g;
                }
                if (status & added) {
                    if (deleting < groups.size() && deleting != g)
                        return true;
                    adding = g;
                }
            }
        }
        return false;
    };
    return ((flags & GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX) && crosses(GIT_STATUS_INDEX_DELETED, GIT_STATUS_INDEX_NEW)) ||
           ((flags & GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR) && crosses(GIT_STATUS_WT_DELETED, GIT_STATUS_WT_NEW));
}

// The index's entries and case rule when the tree may be split; null otherwise.
git_index* splittableIndex(git_repository* repo, const git_status_options& options, std::size_t minimumEntries)
{
    const unsigned flags = options.flags;
    if (!repo || git_repository_is_bare(repo) || !git_repository_workdir(repo) || options.pathspec.count != 0 ||
        options.show == GIT_STATUS_SHOW_INDEX_ONLY || !(flags & sortingFlags) ||
        (flags & (GIT_STATUS_OPT_SORT_CASE_INSENSITIVELY | GIT_STATUS_OPT_RENAMES_FROM_REWRITES |
                  GIT_STATUS_OPT_UPDATE_INDEX)))
        return nullptr;
    git_index* index = nullptr;
    if (git_repository_index(&index, repo) != 0) {
        git_error_clear();
        return nullptr;
    }
    // The status list reloads an index changed on disk; the groups are made from that one.
    if (!(flags & GIT_STATUS_OPT_NO_REFRESH) && git_index_read(index, 0) != 0)
        git_error_clear();
    if ((git_index_caps(index) & GIT_INDEX_CAPABILITY_IGNORE_CASE) || git_index_entrycount(index) < minimumEntries) {
        git_index_free(index);
        return nullptr;
    }
    return index;
}

// The top-level paths HEAD against the index has to read: all of them (whole), or each name
// of either side but the folders whose cache-tree record is HEAD's own tree, which hold no
// change. No paths and not whole: nothing differs. Unmodified entries, when asked for, come
// from those folders too: their names are kept apart (unchanged), to be read beside the rest.
struct IndexSidePaths {
    bool whole = true;
    std::vector<std::string> paths;
    std::set<std::string> unchanged;
};

IndexSidePaths indexSidePaths(git_repository* repo, const git_status_options& options, git_index* index,
                              const std::map<std::string, TopLevelName>& names)
{
    IndexSidePaths side;
    const std::unordered_map<std::string, git_oid> recorded = validTopLevelTrees(index);
    if (recorded.empty())
        return side;
    ObjectHandle head;
    git_tree* baseline = options.baseline;
    if (!baseline) {
        git_reference* raw = nullptr;
        git_object* tree = nullptr;
        const bool found = git_repository_head(&raw, repo) == 0;
        ReferenceHandle reference(raw);
        if (!found || git_reference_peel(&tree, reference.get(), GIT_OBJECT_TREE) != 0) {
            git_error_clear();
            return side;
        }
        head.reset(tree);
        baseline = reinterpret_cast<git_tree*>(tree);
    }
    std::set<std::string> all;
    for (const auto& [text, name] : names)
        all.insert(text);
    for (std::size_t i = 0; i < git_tree_entrycount(baseline); ++i)
        all.insert(git_tree_entry_name(git_tree_entry_byindex(baseline, i)));
    for (const std::string& text : all) {
        const git_tree_entry* entry = git_tree_entry_byname(baseline, text.c_str());
        const auto tree = recorded.find(text);
        const auto name = names.find(text);
        if (entry && git_tree_entry_type(entry) == GIT_OBJECT_TREE && tree != recorded.end() &&
            git_oid_equal(git_tree_entry_id(entry), &tree->second) && !(name != names.end() && name->second.file)) {
            side.whole = false;
            if (options.flags & GIT_STATUS_OPT_INCLUDE_UNMODIFIED)
                side.unchanged.insert(text);
            continue;
        }
        side.paths.push_back(text);
        side.paths.push_back(text + '/');
    }
    return side;
}

// Index paths to the merged entry that holds them: open addressing over the paths' hashes,
// where a node-based map of 50,000 paths took as long as a group's working-folder list.
class IndexPathSlots {
public:
    explicit IndexPathSlots(std::size_t paths)
    {
        std::size_t size = 16;
        while (size < 2 * paths)
            size *= 2;
        slots.resize(size);
        mask = size - 1;
    }

    // The first index given for a path stays.
    void add(std::string_view path, std::size_t index)
    {
        Slot& slot = slots[slotOf(path)];
        if (!slot.path.data())
            slot = Slot{path, index};
    }

    std::size_t indexOf(std::string_view path) const
    {
        const Slot& slot = slots[slotOf(path)];
        return slot.path.data() ? slot.index : npos;
    }

    static constexpr std::size_t npos = std::size_t(-1);

private:
    struct Slot {
        std::string_view path; // no data: empty
        std::size_t index = 0;
    };
    // The path's slot, or the empty one where it would go (at most half of them are taken).
    std::size_t slotOf(std::string_view path) const
    {
        for (std::size_t at = std::hash<std::string_view>()(path) & mask;; at = (at + 1) & mask)
            if (!slots[at].path.data() || slots[at].path == path)
                return at;
    }
    std::vector<Slot> slots;
    std::size_t mask = 0;
};

// One entry per index path, as libgit2 pairs the two sides: the HEAD-to-index delta by its new
// path, the index-to-working-folder delta by its old one (both the index's path); then sorted
// as libgit2 sorts a status list, by the working side's new path, else the index side's.
std::vector<git_status_entry> mergedEntries(git_status_list* headToIndex, const std::vector<GroupRead>& groups)
{
    std::vector<git_status_entry> merged;
    std::size_t indexCount = headToIndex ? git_status_list_entrycount(headToIndex) : 0;
    for (const GroupRead& group : groups)
        indexCount += group.unchangedList ? git_status_list_entrycount(group.unchangedList) : 0;
    merged.reserve(indexCount);
    IndexPathSlots byIndexPath(indexCount);
    const auto addHeadSide = [&merged, &byIndexPath](git_status_list* list) {
        const std::size_t count = list ? git_status_list_entrycount(list) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            const git_status_entry& entry = *git_status_byindex(list, i);
            merged.push_back(entry);
            if (entry.head_to_index && entry.head_to_index->new_file.path)
                byIndexPath.add(entry.head_to_index->new_file.path, merged.size() - 1);
        }
    };
    addHeadSide(headToIndex);
    for (const GroupRead& group : groups)
        addHeadSide(group.unchangedList);
    for (const GroupRead& group : groups) {
        const std::size_t count = git_status_list_entrycount(group.list);
        for (std::size_t i = 0; i < count; ++i) {
            const git_status_entry& entry = *git_status_byindex(group.list, i);
            const char* indexPath = entry.index_to_workdir ? entry.index_to_workdir->old_file.path : nullptr;
            const std::size_t paired = indexPath ? byIndexPath.indexOf(indexPath) : IndexPathSlots::npos;
            if (paired == IndexPathSlots::npos) {
                merged.push_back(entry);
                continue;
            }
            git_status_entry& both = merged[paired];
            both.status = git_status_t(both.status | entry.status);
            both.index_to_workdir = entry.index_to_workdir;
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const git_status_entry& a, const git_status_entry& b) {
        return std::strcmp(statusSortPath(a), statusSortPath(b)) < 0;
    });
    return merged;
}

} // namespace

int removeStaleIndexCopies(const std::string& workTree)
{
    ensureLibgit2Initialized();
    git_repository* opened = nullptr;
    git_index* raw = nullptr;
    if (git_repository_open_ext(&opened, workTree.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0 ||
        git_repository_is_bare(opened) || git_repository_index(&raw, opened) != 0) {
        git_error_clear();
        git_repository_free(opened);
        return 0;
    }
    const RepositoryHandle repo(opened);
    const IndexHandle index(raw);
    const char* path = git_index_path(index.get());
    const char* slash = path ? std::strrchr(path, '/') : nullptr;
    if (!slash)
        return 0;
    const std::string folder(path, std::size_t(slash + 1 - path));
    const std::string prefix = std::string(slash + 1) + ".refresh-";
    int removed = 0;
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        // "<pid>-<n>", or "<pid>-<n>.lock": only a whole name of that form is a copy.
        std::string_view rest = name.substr(prefix.size());
        if (rest.size() > 5 && rest.substr(rest.size() - 5) == ".lock")
            rest.remove_suffix(5);
        const std::size_t dash = rest.find('-');
        const auto digits = [](std::string_view text) {
            return !text.empty() && text.size() <= 18 &&
                   std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
            continue;
        const long long pid = std::stoll(std::string(rest.substr(0, dash)));
        // A process of that number that runs may be the writer (or one that reused the number):
        // its copy stays.
        if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        if (::unlink((folder + entry->d_name).c_str()) == 0)
            ++removed;
    }
    closedir(listing);
    return removed;
}

const char* statusSortPath(const git_status_entry& entry)
{
    const git_diff_delta* delta = entry.index_to_workdir ? entry.index_to_workdir : entry.head_to_index;
    return delta && delta->new_file.path ? delta->new_file.path : "";
}

unsigned usableCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0)
        return unsigned(CPU_COUNT(&cores));
    return std::max(1u, std::thread::hardware_concurrency());
}

StatusEntries::StatusEntries(StatusEntries&& other) noexcept
    : owned(std::move(other.owned)), handles(std::move(other.handles)), entries(std::move(other.entries)),
      succeeded(other.succeeded)
{
    other.owned.clear();
    other.handles.clear();
    other.succeeded = false;
}

StatusEntries& StatusEntries::operator=(StatusEntries&& other) noexcept
{
    if (this != &other) {
        release();
        owned = std::move(other.owned);
        handles = std::move(other.handles);
        entries = std::move(other.entries);
        succeeded = other.succeeded;
        other.owned.clear();
        other.handles.clear();
        other.succeeded = false;
    }
    return *this;
}

StatusEntries::~StatusEntries()
{
    release();
}

void StatusEntries::release()
{
    entries.clear();
    for (git_status_list* list : owned)
        git_status_list_free(list);
    owned.clear();
    for (git_repository* handle : handles)
        git_repository_free(handle);
    handles.clear();
    succeeded = false;
}

StatusEntries StatusEntries::read(git_repository* repo, const git_status_options& options, const Options& how)
{
    StatusEntries result;
    const unsigned threads = how.threads ? how.threads : usableCores();
    std::vector<GroupRead> groups;
    std::size_t workers = 0;
    std::map<std::string, TopLevelName> names;
    git_index* index = nullptr;
    if (threads > 1) {
        if ((index = splittableIndex(repo, options, how.minimumEntriesToSplit))) {
            workers =
                std::min<std::size_t>(threads, git_index_entrycount(index) / std::max<std::size_t>(1, how.entriesPerGroup));
            // The work of a name is its index entries, which a filter or an attribute file can
            // make dearer in one place than in another: each thread takes the next group as it
            // ends one, among a few per thread.
            const std::size_t wanted = 4 * workers;
            const char* workdir = git_repository_workdir(repo);
            names = topLevelNames(index, workdir);
            // A folder with much of the tree (a project's tests, its vendored code) is split
            // further: a group of its own would leave the other threads without work at its end.
            const std::size_t share = git_index_entrycount(index) / (2 * std::max<std::size_t>(1, wanted)) + 1;
            const bool workingNames = options.flags & (GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_INCLUDE_IGNORED);
            for (std::vector<std::string>& paths :
                 groupNames(splitNames(names, index, workdir, share, workingNames), wanted)) {
                groups.emplace_back();
                groups.back().paths = std::move(paths);
            }
        }
    }

    if (groups.size() > 1) {
        // Every handle reads through the caller's index, read once above: parsing it once per
        // thread cost more than the stat calls the threads share. A status list only takes
        // snapshots of an index it does not reload, which libgit2 allows on several threads.
        // The handles, one per thread, are made here, as taking the index writes its owner.
        workers = std::min(workers, groups.size());
        std::vector<git_repository*> handles(workers);
        for (git_repository*& handle : handles) {
            handle = sameRepository(repo);
            if (handle)
                git_repository_set_index(handle, index);
        }
        git_status_options workdir = options;
        workdir.show = GIT_STATUS_SHOW_WORKDIR_ONLY;
        workdir.flags |= GIT_STATUS_OPT_NO_REFRESH;
        git_status_options indexSide = options;
        indexSide.show = GIT_STATUS_SHOW_INDEX_ONLY;
        indexSide.flags |= GIT_STATUS_OPT_NO_REFRESH;
        const bool readsIndexSide = options.show != GIT_STATUS_SHOW_WORKDIR_ONLY;
        // The groups need the unchanged folders before they start; otherwise the paths are
        // worked out while the groups read.
        const bool groupsReadUnchanged = readsIndexSide && (options.flags & GIT_STATUS_OPT_INCLUDE_UNMODIFIED);
        IndexSidePaths side;
        if (groupsReadUnchanged)
            side = indexSidePaths(repo, options, index, names);
        // The unmodified entries of the folders that hold HEAD's trees are read by the group
        // that has the folder, beside its working-folder list: one list of them was the
        // longest part of a listing of every file. They hold no change, so no rename.
        // A group's name inside such a folder is read whole: a file and a folder alike.
        for (GroupRead& group : groups) {
            std::set<std::string> unchanged;
            for (const std::string& path : group.paths) {
                const bool folder = path.back() == '/';
                const std::string bare = folder ? path.substr(0, path.size() - 1) : path;
                const std::size_t slash = bare.find('/');
                if ((folder || slash != std::string::npos) && side.unchanged.count(bare.substr(0, slash))) {
                    unchanged.insert(bare);
                    if (folder)
                        unchanged.insert(path);
                }
            }
            group.unchangedPaths.assign(unchanged.begin(), unchanged.end());
        }
        // HEAD against the index reads no file and stays one list (its renames are paired over
        // the whole tree), on the caller's handle, beside the groups. Folders the index records
        // as HEAD's trees are left out, as git leaves them: reading their trees cost more than
        // the working folder's stat calls.
        git_status_list* headToIndex = nullptr;
        bool failed = false;
        const auto readHeadSide = [&] {
            if (!groupsReadUnchanged)
                side = indexSidePaths(repo, options, index, names);
            git_status_options headSide = indexSide;
            std::vector<char*> pointers;
            if (!side.whole) {
                for (std::string& path : side.paths)
                    pointers.push_back(path.data());
                headSide.pathspec.strings = pointers.data();
                headSide.pathspec.count = pointers.size();
                headSide.flags |= GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
            }
            if (side.whole || !pointers.empty())
                failed = git_status_list_new(&headToIndex, repo, &headSide) != 0 || !headToIndex;
        };
        // On the kept threads, which also make the file tree's rows: what a list allocates while
        // it walks is freed into the arenas the rows are made from next.
        std::atomic<std::size_t> nextGroup{0};
        PersistentThreads::run(workers + (readsIndexSide ? 1 : 0), [&](std::size_t task) {
            if (task == workers) {
                readHeadSide();
                return;
            }
            for (std::size_t g; (g = nextGroup.fetch_add(1)) < groups.size();) {
                if (handles[task])
                    readGroup(handles[task], workdir, indexSide, groups[g]);
                else
                    groups[g].failed = true;
            }
        });
        // The handles let go of the index (which clears its owner), and the caller's handle
        // takes it back as its own.
        for (git_repository* handle : handles)
            if (handle)
                git_repository_set_index(handle, nullptr);
        git_repository_set_index(repo, nullptr);
        git_repository_set_index(repo, index);
        if (headToIndex)
            result.owned.push_back(headToIndex);
        for (GroupRead& group : groups) {
            failed = failed || group.failed;
            if (group.list)
                result.owned.push_back(group.list);
            if (group.unchangedList)
                result.owned.push_back(group.unchangedList);
        }
        for (git_repository* handle : handles)
            if (handle)
                result.handles.push_back(handle);
        if (!failed && !renameMayCrossGroups(groups, options.flags)) {
            result.entries = mergedEntries(headToIndex, groups);
            result.succeeded = true;
        } else {
            result.release();
        }
        git_error_clear();
    }
    if (index)
        git_index_free(index);

    if (!result.succeeded) {
        git_status_list* list = nullptr;
        if (git_status_list_new(&list, repo, &options) != 0 || !list)
            return result;
        result.owned.push_back(list);
        const std::size_t count = git_status_list_entrycount(list);
        result.entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            result.entries.push_back(*git_status_byindex(list, i));
        result.succeeded = true;
    }
    if (how.refreshRacilyCleanIndex)
        refreshRacilyCleanIndex(repo);
    return result;
}

namespace {

// Never destroyed: a refresh's worker may write back while the process exits.
struct TurnState {
    std::mutex lock;
    std::condition_variable changed;
    int writers = 0;
    bool writeBack = false;
    std::function<void(IndexWriteBackStep)> hook;
};

TurnState& turns()
{
    static TurnState* const state = new TurnState;
    return *state;
}

void atStep(IndexWriteBackStep step)
{
    std::function<void(IndexWriteBackStep)> hook;
    {
        std::lock_guard hold(turns().lock);
        hook = turns().hook;
    }
    if (hook)
        hook(step);
}

// The copy of the index that libgit2 rewrites: same bytes and modification time, so that it
// finds the same racy entries.
bool copyIndexFile(const std::string& from, const std::string& to, const git_oid* expected)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat file {};
    std::string bytes;
    bool ok = ::fstat(in, &file) == 0;
    if (ok) {
        bytes.resize(std::size_t(file.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t got = ::read(in, bytes.data() + done, bytes.size() - done);
            ok = got > 0;
            done += ok ? std::size_t(got) : 0;
        }
    }
    ::close(in);
    // Only the index the handle read is refreshed.
    if (!ok || bytes.size() < GIT_OID_RAWSZ || !expected ||
        std::memcmp(bytes.data() + bytes.size() - GIT_OID_RAWSZ, expected->id, GIT_OID_RAWSZ) != 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return false;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t put = ::write(out, bytes.data() + written, bytes.size() - written);
        ok = put > 0;
        written += ok ? std::size_t(put) : 0;
    }
    const timespec times[2] = {file.st_atim, file.st_mtim};
    ok = ::close(out) == 0 && ok && ::utimensat(AT_FDCWD, to.c_str(), times, 0) == 0;
    if (!ok)
        ::unlink(to.c_str());
    return ok;
}

// libgit2's write of the copy: its racily clean entries are checked against the work tree.
bool rewriteCopy(git_repository* repo, const std::string& copy)
{
    const char* workdir = git_repository_workdir(repo);
    git_repository* raw = nullptr;
    if (!workdir || git_repository_open(&raw, workdir) != 0) {
        git_error_clear();
        return false;
    }
    RepositoryHandle handle(raw);
    git_index* index = nullptr;
    if (git_index_open(&index, copy.c_str()) != 0) {
        git_error_clear();
        return false;
    }
    IndexHandle owned(index);
    git_repository_set_index(handle.get(), index);
    const bool written = git_index_set_caps(index, GIT_INDEX_CAPABILITY_FROM_OWNER) == 0 && git_index_write(index) == 0;
    git_repository_set_index(handle.get(), nullptr);
    git_error_clear();
    return written;
}

// One write-back from its copy's creation to its end. Its steps and the undo of a quit that
// would not wait for it exclude each other, so that neither touches the copy or the lock once the
// other did; a quit's stop makes it give up at its next step.
struct HeldWriteBack {
    std::timed_mutex lock;
    std::string copyPath;
    std::string lockPath;
    std::atomic<bool> stopped{false};
    bool lockMade = false; // index.lock is this write's
    bool finished = false; // committed, given up or undone
};

// What the write left: its copy, libgit2's lock of the copy while it rewrites it, and index.lock
// when this write made it. Under held.lock.
void removeWhatWasLeft(HeldWriteBack& held)
{
    held.finished = true;
    ::unlink(held.copyPath.c_str());
    ::unlink((held.copyPath + ".lock").c_str());
    if (held.lockMade)
        ::unlink(held.lockPath.c_str());
}

// A write whose two renames are under way past the deadline is left to them: they end with the
// index replaced or kept and the lock gone, and the quit keeps the bound it told.
void undoWriteBack(const std::shared_ptr<HeldWriteBack>& held, UnfinishedWrites::Deadline deadline)
{
    std::unique_lock hold(held->lock, std::defer_lock);
    if (!hold.try_lock_until(deadline) || held->finished)
        return;
    removeWhatWasLeft(*held);
}

// Under held.lock: false when the write was undone (which removed what it left; a lock of that
// name now is another's) or stopped (what it left is removed now).
bool goesOn(HeldWriteBack& held)
{
    if (held.finished)
        return false;
    if (held.stopped.load()) {
        removeWhatWasLeft(held);
        return false;
    }
    return true;
}

} // namespace

IndexWriteTurn::IndexWriteTurn()
{
    TurnState& state = turns();
    std::unique_lock hold(state.lock);
    if (state.writeBack && state.hook) {
        const std::function<void(IndexWriteBackStep)> hook = state.hook;
        hold.unlock();
        hook(IndexWriteBackStep::WriteWaits);
        hold.lock();
    }
    state.changed.wait_for(hold, std::chrono::seconds(2), [&state] { return !state.writeBack; });
    ++state.writers;
}

IndexWriteTurn::~IndexWriteTurn()
{
    TurnState& state = turns();
    {
        std::lock_guard hold(state.lock);
        --state.writers;
    }
    state.changed.notify_all();
}

int writeIndexInTurn(git_index* index)
{
    const IndexWriteTurn turn;
    return git_index_write(index);
}

CheckoutOutcome checkoutInTurn(git_checkout_options options, const std::function<int(const git_checkout_options*)>& run)
{
    CheckoutWrites writes;
    writes.watch(options);
    CheckoutOutcome outcome;
    const IndexWriteTurn turn;
    git_error_clear();
    outcome.code = run(&options);
    outcome.error = lastGitErrorMessage();
    outcome.written = writes.paths;
    outcome.writtenPaths = std::move(writes.written);
    return outcome;
}

void setIndexWriteBackHook(std::function<void(IndexWriteBackStep)> hook)
{
    std::lock_guard hold(turns().lock);
    turns().hook = std::move(hook);
}

bool refreshRacilyCleanIndex(git_repository* repo)
{
    git_index* raw = nullptr;
    if (!repo || git_repository_is_bare(repo) || git_repository_index(&raw, repo) != 0) {
        git_error_clear();
        return false;
    }
    IndexHandle index(raw);
    const char* path = git_index_path(index.get());
    struct stat file {};
    if (!path || stat(path, &file) != 0)
        return false;
    // libgit2's rule: an entry not older than the index file may have changed unseen.
    bool racy = false;
    const std::size_t count = git_index_entrycount(index.get());
    for (std::size_t i = 0; i < count && !racy; ++i) {
        const git_index_entry* entry = git_index_get_byindex(index.get(), i);
        if (!entry || (entry->mode & 0170000) == 0160000)
            continue;
        const std::int64_t seconds = entry->mtime.seconds;
        racy = seconds > file.st_mtim.tv_sec ||
               (seconds == file.st_mtim.tv_sec && std::int64_t(entry->mtime.nanoseconds) >= file.st_mtim.tv_nsec);
    }
    if (!racy)
        return false;

    // The rewrite rehashes files and reads their attributes: it runs on a copy, holding nothing.
    // The write counts as unfinished from the copy's creation, so that a quit removes the copy.
    static std::atomic<unsigned> copies{0};
    const std::string indexPath = path;
    auto held = std::make_shared<HeldWriteBack>();
    held->lockPath = indexPath + ".lock";
    held->copyPath = indexPath + ".refresh-" + std::to_string(::getpid()) + "-" + std::to_string(++copies);
    const UnfinishedWrites::Id registered = UnfinishedWrites::begin(
        {"index write-back", [held] { held->stopped.store(true); },
         [held](UnfinishedWrites::Deadline deadline) { undoWriteBack(held, deadline); }});
    // The process has decided to end: nothing begins.
    if (!registered)
        return false;
    struct Registered {
        UnfinishedWrites::Id id;
        ~Registered() { UnfinishedWrites::end(id); }
    } const unregister{registered};
    {
        std::lock_guard hold(held->lock);
        if (!goesOn(*held))
            return false;
        if (!copyIndexFile(indexPath, held->copyPath, git_index_checksum(index.get()))) {
            held->finished = true;
            return false;
        }
    }
    atStep(IndexWriteBackStep::CopyMade);
    const bool rewritten = rewriteCopy(repo, held->copyPath);
    {
        std::lock_guard hold(held->lock);
        // An undo during the rewrite may have come before libgit2 wrote the copy again.
        if (!rewritten || !goesOn(*held)) {
            removeWhatWasLeft(*held);
            return false;
        }
    }
    atStep(IndexWriteBackStep::BeforeLock);

    TurnState& state = turns();
    bool busy = false;
    {
        std::lock_guard hold(state.lock);
        busy = state.writers > 0 || state.writeBack;
        state.writeBack = state.writeBack || !busy;
    }
    if (busy) {
        std::lock_guard hold(held->lock);
        removeWhatWasLeft(*held);
        return false;
    }
    struct Turn {
        TurnState& state;
        ~Turn()
        {
            {
                std::lock_guard hold(state.lock);
                state.writeBack = false;
            }
            state.changed.notify_all();
        }
    } const turn{state};
    {
        std::lock_guard hold(held->lock);
        if (!goesOn(*held))
            return false;
        // Another process's lock: it is writing the index.
        const int lockFile = ::open(held->lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (lockFile < 0) {
            removeWhatWasLeft(*held);
            return false;
        }
        held->lockMade = true;
        ::close(lockFile);
    }
    atStep(IndexWriteBackStep::LockHeld);

    std::lock_guard hold(held->lock);
    if (!goesOn(*held))
        return false;
    // With the lock held nobody else writes: only the index the handle read is replaced.
    bool written = false;
    if (indexMatchesItsFile(index.get()) && ::rename(held->copyPath.c_str(), held->lockPath.c_str()) == 0) {
        atStep(IndexWriteBackStep::Renaming);
        written = ::rename(held->lockPath.c_str(), indexPath.c_str()) == 0;
    }
    if (written)
        held->finished = true;
    else
        removeWhatWasLeft(*held);
    return written;
}

} // namespace brantel::git
