/*
 * Keeps uncommitted work in commits shaped like a git stash, under a ref named by the time,
 * reports what a step would lose, and builds the shell command that brings a snapshot back. The
 * builder works on a copy of the index: its collectors fill one map of changes, then blobs, trees,
 * commits and last the ref are written. The second parent is the index and the third, when there
 * is one, the untracked files; the command relies on that order. The report walks the status
 * instead, but shares the helpers that find and bound the files in the way.
 */
#include "SafetySnapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "Libgit2Support.h"
#include "ParallelStatus.h"
#include "RepositoryIdentity.h"
#include "PersistentThreads.h"

namespace brantel::git {

namespace {

namespace fs = std::filesystem;

using ConfigHandle = GitHandle<git_config, git_config_free>;
using ReferenceIteratorHandle = GitHandle<git_reference_iterator, git_reference_iterator_free>;

// Used together by signature() when no source gives both a name and an email, or when libgit2
// refuses what they gave.
constexpr const char* placeholderName = "Brantel";
constexpr const char* placeholderEmail = "safety-snapshot@brantel.invalid";

// Adds libgit2's last error to the text when there is one. That error belongs to the calling
// thread, so this must run on the thread whose call failed, before another libgit2 call replaces
// it.
std::string withGitError(std::string text)
{
    if (hasLastGitError()) {
        text += ": ";
        text += lastGitErrorMessage();
    }
    return text;
}

std::string hexOf(const git_oid& id)
{
    // GIT_OID_HEXSZ counts the digits only; the extra byte holds the terminating null, without
    // which git_oid_tostr would cut off the last digit.
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof(text), &id);
    return text;
}

// refs/brantel/safety/yyyyMMdd-HHmmss of the time (0: now), local time.
std::string refStem(std::time_t when)
{
    // The stem ends in eight digits, a dash and six digits: fifteen characters whose order as text
    // is the order of the times. sortKey parses exactly this shape, so the two must change
    // together.
    if (!when)
        when = std::time(nullptr);
    std::tm local{};
    localtime_r(&when, &local);
    char stem[32] = {};
    std::strftime(stem, sizeof(stem), "%Y%m%d-%H%M%S", &local);
    return std::string(safetySnapshotPrefix) + stem;
}

// Sorts the snapshot names by their time, then by their suffix; names not made here are not
// snapshots and stay.
std::optional<std::pair<std::string, int>> sortKey(const std::string& name)
{
    // The glob in prune guarantees the prefix, so it is cut off without a check. A name without a
    // suffix counts as 1 and sorts before the -2 of the same second; comparing suffixes as numbers
    // puts -10 after -9, which the order as text would not.
    const std::string tail = name.substr(std::string(safetySnapshotPrefix).size());
    if (tail.size() < 15 || tail[8] != '-')
        return std::nullopt;
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && (tail[i] < '0' || tail[i] > '9'))
            return std::nullopt;
    if (tail.size() == 15)
        return std::make_pair(tail, 1);
    // The length limit leaves at most four digits after the dash, more than writeSnapshotRef ever
    // makes, and keeps std::stoi within its range. A dash with nothing after it is refused because
    // stoi throws on an empty string.
    if (tail[15] != '-' || tail.size() == 16 || tail.size() > 20)
        return std::nullopt;
    for (std::size_t i = 16; i < tail.size(); ++i)
        if (tail[i] < '0' || tail[i] > '9')
            return std::nullopt;
    return std::make_pair(tail.substr(0, 15), std::stoi(tail.substr(16)));
}

// Only the newest safetySnapshotsKept stay; kept, just written, is never the one dropped.
void prune(git_repository* repo, const std::string& kept)
{
    // Pruning reports no failure: a snapshot that cannot be listed or deleted stays, and the next
    // call meets it again.
    git_reference_iterator* raw = nullptr;
    const std::string glob = std::string(safetySnapshotPrefix) + "*";
    if (git_reference_iterator_glob_new(&raw, repo, glob.c_str()) != 0)
        return;
    ReferenceIteratorHandle iterator(raw);
    // The names are collected and the iterator is closed before the first deletion, so that no ref
    // is removed while the refs are being walked. The key stands first in the pair, so the plain
    // sort puts the oldest snapshot first.
    std::vector<std::pair<std::pair<std::string, int>, std::string>> snapshots;
    const char* name = nullptr;
    while (git_reference_next_name(&name, iterator.get()) == 0)
        if (const auto key = sortKey(name))
            snapshots.emplace_back(*key, name);
    iterator.reset();
    if (snapshots.size() <= safetySnapshotsKept)
        return;
    std::sort(snapshots.begin(), snapshots.end());
    // Were the limit 3, five snapshots would give an excess of 2, and entries 0 and 1, the oldest,
    // would go. When kept is one of them (its time was given and lies far back), it is skipped and
    // nothing goes in its place, so one more than the limit stays.
    const std::size_t excess = snapshots.size() - safetySnapshotsKept;
    for (std::size_t i = 0; i < excess; ++i) {
        if (snapshots[i].second == kept)
            continue;
        git_reference* reference = nullptr;
        if (git_reference_lookup(&reference, repo, snapshots[i].second.c_str()) == 0)
            git_reference_delete(reference);
        git_reference_free(reference);
    }
}

// A new ref at the commit, "-2", "-3"... after the time when the name is taken; its reflog
// names the step.
bool writeSnapshotRef(git_repository* repo, std::time_t when, const std::string& step, const git_oid& commit,
                      SafetySnapshot& result, std::string& error)
{
    // Creating the ref without force is what claims the name: libgit2 answers GIT_EEXISTS when it
    // is taken, and the loop goes on to the next suffix. When a stem and its -2 are both taken,
    // the snapshot gets -3. A locked ref counts as taken too, as another process may be writing
    // it; other errors end the loop at once.
    const std::string stem = refStem(when);
    const std::string log = "safety snapshot before " + step;
    for (int suffix = 1; suffix < 1000; ++suffix) {
        const std::string name = suffix == 1 ? stem : stem + "-" + std::to_string(suffix);
        // Refs outside refs/heads get a reflog only when one exists already.
        if (git_reference_ensure_log(repo, name.c_str()) != 0) {
            error = withGitError("the snapshot's reflog cannot be made");
            return false;
        }
        git_reference* made = nullptr;
        const int created = git_reference_create(&made, repo, name.c_str(), &commit, 0, log.c_str());
        git_reference_free(made);
        if (created == 0) {
            // The result gets its name and id only once the ref stands, so a filled refName means
            // a ref that was written.
            result.refName = name;
            result.commitId = hexOf(commit);
            return true;
        }
        if (created != GIT_EEXISTS && created != GIT_ELOCKED) {
            error = withGitError("the snapshot's ref cannot be written");
            return false;
        }
    }
    error = "the snapshot's ref cannot be written: too many snapshots in one second";
    return false;
}

// The umask of the process, which git's checkout also applies; 022 when it cannot be read.
unsigned processUmask()
{
    // The value is read from the kernel's status file because umask() can report the mask only by
    // changing it, for all threads of the process. The octal digits follow the six characters of
    // the label; strtoul skips the white space between them.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    return 022;
}

// The permission bits git gives a file it writes of that tree mode, or a folder it makes.
unsigned checkoutPermissions(git_filemode_t mode, unsigned umask)
{
    // With a umask of 022 an executable file or a folder gets 0755 and an ordinary file 0644.
    // recordModes compares against this to find the modes a checkout would not give back.
    return (mode == GIT_FILEMODE_BLOB_EXECUTABLE || mode == GIT_FILEMODE_TREE ? 0777u : 0666u) & ~umask;
}

bool isAtOrBelow(const std::string& path, const std::string& folder)
{
    // The test for the slash keeps src from matching src-old/a.c, while src/a.c matches. An empty
    // folder does not stand for the whole tree here, so callers treat that case themselves.
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

bool holdsRepository(const fs::path& folder)
{
    // The .git entry may be a folder, or a file as in a submodule or a linked worktree; either
    // counts. When the entry cannot be looked at, the folder counts as an ordinary one.
    std::error_code failed;
    return fs::exists(fs::symlink_status(folder / ".git", failed));
}

// What stands where a step writes tracked files, found from the tracked paths the work tree
// lacks: every file below a folder that stands at such a path, or a file that stands where a
// folder on the way to it goes. A repository of its own is named, never walked. Sorted, so that
// the bound on ignored files picks the same ones every time.
struct InTheWay {
    // Paths in these sets are relative to the work tree's root and use forward slashes, as the
    // index spells them, so they can be looked up there directly.
    std::set<std::string> files;
    std::set<std::string> links; // of the files, the symbolic links where a folder goes
    std::set<std::string> folders; // the folders walked, with those below them
    std::set<std::string> repositories;
    std::string unreadable; // a folder whose files could not all be listed
};

void walkInTheWay(const fs::path& workdir, const std::string& folder, InTheWay& found)
{
    // The folder itself is tested before the walk, since the loop below sees only what lies under
    // it.
    if (holdsRepository(workdir / folder)) {
        found.repositories.insert(folder);
        return;
    }
    found.folders.insert(folder);
    std::error_code failed;
    // Links are not followed, here or in the status of each entry, so a link to a folder is listed
    // as a file and never entered. The first error ends the walk: what was found stays, and
    // unreadable tells the caller that the lists are incomplete. keepInTheWay and readWork both
    // fail on that.
    fs::recursive_directory_iterator walk(workdir / folder, fs::directory_options::none, failed);
    for (const fs::recursive_directory_iterator end; !failed && walk != end; walk.increment(failed)) {
        const fs::file_status status = walk->symlink_status(failed);
        if (failed)
            break;
        const std::string relative = fs::path(walk->path()).lexically_relative(workdir).generic_string();
        if (!fs::is_directory(status)) {
            found.files.insert(relative);
        } else if (holdsRepository(walk->path())) {
            found.repositories.insert(relative);
            walk.disable_recursion_pending();
        } else {
            found.folders.insert(relative);
        }
    }
    if (failed && found.unreadable.empty())
        found.unreadable = folder + ": " + failed.message();
}

void findInTheWay(const fs::path& workdir, const std::string& path, InTheWay& found)
{
    // The way to the path first: the path's own status follows a link on the way (to a folder
    // that holds a file of that name), which the step would write through.
    std::error_code failed;
    // Each folder on the way is tested in turn: for a/b/c.txt first a, then a/b. If one is
    // missing, nothing can stand further down. If one is a file or a link, it alone blocks the
    // path and is recorded, a link in both files and links.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        const fs::file_status on = fs::symlink_status(workdir / folder, failed);
        if (failed || !fs::exists(on))
            return;
        if (!fs::is_directory(on)) {
            found.files.insert(folder);
            if (fs::is_symlink(on))
                found.links.insert(folder);
            return;
        }
    }
    // Only a folder at the path itself is handled here. A file or a link standing there is left to
    // the callers, which keep or count it themselves.
    const fs::file_status status = fs::symlink_status(workdir / path, failed);
    if (!failed && fs::is_directory(status))
        walkInTheWay(workdir, path, found);
}

bool isBlobMode(unsigned mode)
{
    return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE;
}

// The links in the way, with what each holds, in path order: those on the way to a tracked
// path, and those at a path where the step writes a tracked file.
std::vector<LinkInTheWay> linksInTheWay(const fs::path& workdir, const InTheWay& found,
                                        const std::set<std::string>& atTrackedFiles)
{
    // The map brings both sources into path order and joins them. emplace does not overwrite, so a
    // path found in both keeps the true set first and is reported as standing where a folder goes.
    std::map<std::string, bool> paths;
    for (const std::string& path : found.links)
        paths[path] = true;
    for (const std::string& path : atTrackedFiles)
        paths.emplace(path, false);
    std::vector<LinkInTheWay> links;
    for (const auto& [path, folder] : paths) {
        std::error_code failed;
        // A path that is no link any more drops out, as read_symlink fails on it. The target is
        // taken as text and not resolved, so that removeLinksInTheWay can later compare it with
        // what the link holds then.
        const fs::path target = fs::read_symlink(workdir / path, failed);
        if (!failed)
            links.push_back({path, target.string(), folder});
    }
    return links;
}

// Ignored files, in path order, split into those kept (up to ignoredFileKeptUpTo each, until
// ignoredKeptInAll) and those named instead.
void boundIgnored(const std::vector<std::pair<std::string, std::uint64_t>>& ignored, std::vector<std::string>& kept,
                  std::vector<std::pair<std::string, std::uint64_t>>& notKept)
{
    // A file too large for the room left does not end the selection. With 10 left, and each size
    // within the bound for one file, sizes 4, 8 and 5 keep the first and the third and name the
    // second. Each file ends up in exactly one of the two lists.
    std::uint64_t total = 0;
    for (const auto& [path, size] : ignored) {
        if (size <= ignoredFileKeptUpTo && total + size <= ignoredKeptInAll) {
            total += size;
            kept.push_back(path);
        } else {
            notKept.emplace_back(path, size);
        }
    }
}

std::uint64_t sizeOf(const fs::path& file)
{
    // Links, folders and missing files count as 0 bytes, so an ignored link fits as long as the
    // bounds are not negative. The type is tested first because file_size would follow a link to
    // its target.
    std::error_code failed;
    const fs::file_status status = fs::symlink_status(file, failed);
    if (failed || !fs::is_regular_file(status))
        return 0;
    const std::uintmax_t size = fs::file_size(file, failed);
    return failed ? 0 : size;
}

// Of the files in the way, those the index does not track, in order: untracked ones kept,
// ignored ones within the bound (also in keptIgnored, when given).
void sortInTheWay(git_repository* repo, git_index* index, const fs::path& workdir, const InTheWay& found,
                  std::vector<std::string>& kept, std::vector<std::pair<std::string, std::uint64_t>>& notKept,
                  std::vector<std::string>* ignoredKept = nullptr)
{
    std::vector<std::pair<std::string, std::uint64_t>> ignored;
    std::vector<std::string> untracked;
    for (const std::string& path : found.files) {
        // A tracked file may stand in the way too. It is left out here, as its changes are found
        // by the comparison with the index.
        if (git_index_get_bypath(index, path.c_str(), 0))
            continue;
        // When the ignore rules cannot be read, the file counts as untracked and is therefore kept
        // whatever its size.
        int isIgnored = 0;
        if (git_ignore_path_is_ignored(&isIgnored, repo, path.c_str()) == 0 && isIgnored)
            ignored.emplace_back(path, sizeOf(workdir / path));
        else
            untracked.push_back(path);
    }
    // notKept is appended to, while kept and ignoredKept are replaced. The final sort brings the
    // untracked and the ignored files into one path order.
    std::vector<std::string> keptIgnored;
    boundIgnored(ignored, keptIgnored, notKept);
    if (ignoredKept)
        *ignoredKept = keptIgnored;
    kept = untracked;
    kept.insert(kept.end(), keptIgnored.begin(), keptIgnored.end());
    std::sort(kept.begin(), kept.end());
}

// Index entries marked skip-worktree or assume-unchanged, which the status and the diff take
// as unchanged without looking at the work tree.
struct MarkedEntries {
    // These are some of the paths in the two lists below. The lists name the marked entries
    // whether edited or not, because a step that rewrites the index loses their marks and
    // bringBackCommand has to set them again.
    std::vector<std::pair<std::string, git_filemode_t>> edited; // with the work tree's mode
    std::vector<std::string> skipWorktree;
    std::vector<std::string> assumeUnchanged;
    std::size_t absent = 0; // skip-worktree entries without a work-tree file (a sparse checkout)
};

git_filemode_t workTreeMode(const fs::file_status& status, bool fileModes)
{
    // A link is tested first, as its permission bits mean nothing to git. With core.filemode off
    // the executable bit is not believed, and a regular file is always an ordinary blob;
    // readMarked allows for that when it compares modes.
    if (fs::is_symlink(status))
        return GIT_FILEMODE_LINK;
    const bool executable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
    return fileModes && executable ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
}

// Lists the marked entries that requested accepts and finds, by hashing each file, those whose
// content or mode differs from the index. Nothing is written to the object database. A file that
// cannot be read fails the whole call, because its edit could be neither reported nor kept. An
// entry with both marks is listed as skip-worktree only.
template <typename Requested>
bool readMarked(git_repository* repo, git_index* index, const fs::path& workdir, bool fileModes,
                const Requested& requested, MarkedEntries& marked, std::string& error)
{
    const std::size_t count = git_index_entrycount(index);
    for (std::size_t i = 0; i < count; ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        const bool skip = entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE;
        const bool valid = entry->flags & GIT_INDEX_ENTRY_VALID;
        // Conflict stages and submodules are passed over, as neither is a file with one staged
        // content to compare with.
        if ((!skip && !valid) || git_index_entry_stage(entry) != 0 || entry->mode == GIT_FILEMODE_COMMIT ||
            !requested(entry->path))
            continue;
        (skip ? marked.skipWorktree : marked.assumeUnchanged).emplace_back(entry->path);
        std::error_code failed;
        const fs::path file = workdir / entry->path;
        const fs::file_status status = fs::symlink_status(file, failed);
        // A missing file, or a folder in its place, has no edit to keep. Its mark was already
        // listed above, so it is still set again later. For skip-worktree this is the usual state
        // of a sparse checkout, hence the count.
        if (failed || !fs::exists(status) || fs::is_directory(status)) {
            if (skip)
                ++marked.absent;
            continue;
        }
        const git_filemode_t mode = workTreeMode(status, fileModes);
        git_oid id;
        // A link is hashed from the text of its target, which is what git stores for it. Reading
        // the path as a file would follow the link, so git_repository_hashfile is left to regular
        // files, where it applies the filters as git add does.
        if (mode == GIT_FILEMODE_LINK) {
            const std::string target = fs::read_symlink(file, failed).string();
            if (failed || git_odb_hash(&id, target.data(), target.size(), GIT_OBJECT_BLOB) != 0) {
                error = "cannot read " + std::string(entry->path);
                return false;
            }
        } else if (git_repository_hashfile(&id, repo, entry->path, GIT_OBJECT_BLOB, nullptr) != 0) {
            error = withGitError("cannot read " + std::string(entry->path));
            return false;
        }
        // With core.filemode off workTreeMode can only answer ordinary, so an entry that the index
        // holds as executable still counts as having the same mode. Without this exception each
        // marked executable would look edited.
        const bool sameMode = mode == static_cast<git_filemode_t>(entry->mode) ||
                              (!fileModes && mode == GIT_FILEMODE_BLOB && entry->mode == GIT_FILEMODE_BLOB_EXECUTABLE);
        if (!git_oid_equal(&id, &entry->id) || !sameMode)
            marked.edited.emplace_back(entry->path, mode);
    }
    return true;
}

bool sparseCheckoutOn(git_repository* repo)
{
    // A value found in the repository's configuration decides, even when it is false. Only where
    // none is set there is the work tree's own file asked, and a missing file means off.
    int value = 0;
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) == 0) {
        const ConfigHandle config(raw);
        if (git_config_get_bool(&value, config.get(), "core.sparseCheckout") == 0)
            return value != 0;
    }
    // git sparse-checkout writes it to the work tree's own file, which libgit2 does not read.
    const std::string own = std::string(git_repository_path(repo)) + "config.worktree";
    raw = nullptr;
    if (git_config_open_ondisk(&raw, own.c_str()) != 0)
        return false;
    const ConfigHandle config(raw);
    return git_config_get_bool(&value, config.get(), "core.sparseCheckout") == 0 && value;
}

// One change to the index's tree that makes the work-tree tree.
struct TreeChange {
    // With remove set, the id and the mode have no meaning. For a kept file the id stays zero
    // until writeBlobs fills it in, so no tree may be made from the changes before that.
    bool remove = false;
    git_oid id{};
    git_filemode_t mode = GIT_FILEMODE_BLOB;
};

// Builds one snapshot in one call of run(). The steps share the members at the end of the class,
// and each relies on what the ones before it left there. The repository and the request are
// referred to and not owned, so both must outlive the builder. A step that fails puts its reason
// into error and returns false, which ends the chain.
class SnapshotBuilder {
public:
    SnapshotBuilder(git_repository* repo, const SafetySnapshotRequest& request) : repo(repo), request(request) {}

    SafetySnapshot run()
    {
        SafetySnapshot result;
        if (git_repository_is_bare(repo)) {
            result.error = "a bare repository has no work tree to keep";
            return result;
        }
        workdir = git_repository_workdir(repo);
        readConfig();
        // The order matters. The collectors compare with the index copy and skip paths that are
        // already in changes; blobs are written once pending is complete; modes and filtered paths
        // must be known before writeCommits lists them in the message. The ref comes last, so that
        // a failure before it leaves only objects that no ref reaches, and the work tree as it
        // was.
        if (!readIndex() || !readHead() || !collectWorkTree() || !collectMarked() || !collectAtRisk() ||
            !keepInTheWay() || !collectRequested() || !writeBlobs() || !recordModes() ||
            !findFiltered(result) || !writeCommits(result) || !writeRef(result)) {
            result.error = error;
            return result;
        }
        result.ok = true;
        // The marks and the sparse state are not part of any tree or commit, so the result carries
        // them to bringBackCommand.
        result.skipWorktree = marked.skipWorktree;
        result.assumeUnchanged = marked.assumeUnchanged;
        result.sparseCheckout = sparseCheckoutOn(repo);
        for (const auto& [path, mode] : modes)
            result.modes.push_back({path, mode});
        // Old snapshots go only after the new ref stands, so a snapshot that failed never costs an
        // earlier one.
        prune(repo, result.refName);
        return result;
    }

private:
    bool fail(std::string text)
    {
        error = std::move(text);
        return false;
    }

    // Takes what the later steps need from one snapshot of the configuration. When it cannot be
    // read the defaults stay: executable bits are believed, the umask is 022 and there are no
    // filter drivers.
    void readConfig()
    {
        git_config* raw = nullptr;
        if (git_repository_config_snapshot(&raw, repo) != 0)
            return;
        ConfigHandle config(raw);
        int value = 1;
        if (git_config_get_bool(&value, config.get(), "core.filemode") == 0)
            fileModes = value != 0;
        umask = processUmask();
        // The text belongs to the configuration snapshot, which is freed when this method returns,
        // so it is copied into the members.
        const char* text = nullptr;
        if (git_config_get_string(&text, config.get(), "user.name") == 0 && text)
            configuredName = text;
        if (git_config_get_string(&text, config.get(), "user.email") == 0 && text)
            configuredEmail = text;
        filterDrivers = configuredFilterDrivers(config.get());
    }

    // Kept files whose attributes name a configured filter driver: libgit2 runs no driver, so their
    // blobs hold the work-tree bytes, which a checkout by git would smudge once more.
    bool findFiltered(SafetySnapshot& result)
    {
        if (filterDrivers.empty())
            return true;
        // pending holds kept files only, so removed paths and submodules are not looked at. Links
        // are skipped because filters do not apply to them.
        for (const std::string& path : pending) {
            if (changes[path].mode == GIT_FILEMODE_LINK || !namesFilterDriver(repo, path, filterDrivers))
                continue;
            // The flag says which commit holds the bytes: bringBackCommand reads them from the
            // third parent when it is set and from the snapshot's own tree when it is not.
            result.keptRaw.push_back({path, untracked.count(path) > 0});
        }
        std::sort(result.keptRaw.begin(), result.keptRaw.end(),
                  [](const KeptRaw& a, const KeptRaw& b) { return a.path < b.path; });
        return true;
    }

    // A copy of the index of its own: what is changed here to make the trees never reaches the
    // repository's index nor its file.
    bool readIndex()
    {
        git_index* raw = nullptr;
        const std::string path = std::string(git_repository_path(repo)) + "index";
        // A path without a file is no error to git_index_open, which then gives an empty index, so
        // a repository where nothing was ever staged passes here.
        if (git_index_open(&raw, path.c_str()) != 0)
            return fail(withGitError("the index cannot be read"));
        index.reset(raw);
        if (!git_index_has_conflicts(index.get()))
            return true;
        // A conflicted path keeps, as its staged content, the side the work tree was checked
        // out from; the work-tree file (markers, or a resolution under way) goes into W.
        git_index_conflict_iterator* rawIterator = nullptr;
        if (git_index_conflict_iterator_new(&rawIterator, index.get()) != 0)
            return fail(withGitError("the conflicts of the index cannot be read"));
        ConflictIteratorHandle iterator(rawIterator);
        // The entries and their paths are copied out first, because the cleanup below frees the
        // conflict entries the iterator points to. The copied structs still carry the old path
        // pointers, so each is given its own string before it is added.
        std::vector<git_index_entry> ours;
        std::vector<std::string> ourPaths;
        const git_index_entry* ancestor = nullptr;
        const git_index_entry* mine = nullptr;
        const git_index_entry* theirs = nullptr;
        while (git_index_conflict_next(&ancestor, &mine, &theirs, iterator.get()) == 0) {
            // At least one of the three sides exists. A path deleted on our side is noted in
            // conflicted but gets no entry in the copy, so collectWorkTree has to look for its
            // file separately.
            const char* path = mine ? mine->path : theirs ? theirs->path : ancestor->path;
            conflicted.emplace_back(path);
            if (mine) {
                ours.push_back(*mine);
                ourPaths.emplace_back(mine->path);
            }
        }
        iterator.reset();
        git_index_conflict_cleanup(index.get());
        for (std::size_t i = 0; i < ours.size(); ++i) {
            git_index_entry entry = ours[i];
            entry.path = ourPaths[i].c_str();
            // Our side stands at stage 2. Clearing the stage bits makes it a plain stage 0 entry,
            // and git_index_write_tree_to needs that: it refuses an index that still has
            // conflicts.
            entry.flags &= ~GIT_INDEX_ENTRY_STAGEMASK;
            if (git_index_add(index.get(), &entry) != 0)
                return fail(withGitError("the conflicts of the index cannot be read"));
        }
        return true;
    }

    // Fills base, headTree and branch, from which the first parent and the messages are made. In a
    // repository without commits headTree stays empty, which collectAtRisk takes as nothing to
    // compare with.
    bool readHead()
    {
        git_reference* rawHead = nullptr;
        const int found = git_repository_head(&rawHead, repo);
        ReferenceHandle head(rawHead);
        if (found == 0) {
            git_object* peeled = nullptr;
            if (git_reference_peel(&peeled, head.get(), GIT_OBJECT_COMMIT) != 0)
                return fail(withGitError("HEAD cannot be read"));
            base.reset(reinterpret_cast<git_commit*>(peeled));
            // A detached HEAD gets the words git stash itself writes in its messages.
            branch = git_reference_is_branch(head.get()) ? git_reference_shorthand(head.get()) : "(no branch)";
            git_tree* tree = nullptr;
            if (git_commit_tree(&tree, base.get()) != 0)
                return fail(withGitError("HEAD's tree cannot be read"));
            headTree.reset(tree);
            return true;
        }
        if (found != GIT_EUNBORNBRANCH && found != GIT_ENOTFOUND)
            return fail(withGitError("HEAD cannot be read"));
        // No commit yet: an empty root commit stands for HEAD, so that the snapshot applies
        // as any stash does.
        git_reference* rawTarget = nullptr;
        branch = "(no commits)";
        // HEAD is read as a symbolic ref because the branch it names does not exist yet. Skipping
        // 11 characters, the length of the refs/heads/ prefix, turns refs/heads/main into main; a
        // target elsewhere is used in full.
        if (git_reference_lookup(&rawTarget, repo, "HEAD") == 0) {
            ReferenceHandle symbolic(rawTarget);
            if (const char* target = git_reference_symbolic_target(symbolic.get()))
                branch = std::string(target).rfind("refs/heads/", 0) == 0 ? target + 11 : target;
        }
        TreeHandle empty;
        if (!emptyTree(empty))
            return false;
        git_oid id;
        if (!commit(id, empty.get(), {}, "root of a repository without commits\n"))
            return false;
        git_commit* root = nullptr;
        if (git_commit_lookup(&root, repo, &id) != 0)
            return fail(withGitError("the snapshot's root commit cannot be read"));
        base.reset(root);
        // From here on headLine() writes that there are no commits, and not the id of the empty
        // root made above.
        unborn = true;
        return true;
    }

    bool emptyTree(TreeHandle& out)
    {
        // A tree builder without a source has no entries, so writing it stores git's empty tree.
        // It serves the root commit and, in writeCommits, as the ground the untracked files are
        // laid on.
        git_treebuilder* builder = nullptr;
        git_oid id;
        if (git_treebuilder_new(&builder, repo, nullptr) != 0)
            return fail(withGitError("an empty tree cannot be written"));
        const int written = git_treebuilder_write(&id, builder);
        git_treebuilder_free(builder);
        git_tree* tree = nullptr;
        if (written != 0 || git_tree_lookup(&tree, repo, &id) != 0)
            return fail(withGitError("an empty tree cannot be written"));
        out.reset(tree);
        return true;
    }

    // Tracked files whose work tree differs from the (copied) index.
    bool collectWorkTree()
    {
        git_diff_options options = GIT_DIFF_OPTIONS_INIT;
        // Asking for unreadable files makes each one a delta of its own, which ends the snapshot
        // below; without the flag such a file could be left out unnoticed. Untracked files are not
        // asked for, as the other collectors find those that matter.
        options.flags = GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INCLUDE_UNREADABLE;
        // A submodule's commit is kept; its own work tree is no part of this repository.
        options.ignore_submodules = GIT_SUBMODULE_IGNORE_DIRTY;
        limitToRequestedPaths(options);
        git_diff* raw = nullptr;
        if (git_diff_index_to_workdir(&raw, repo, index.get(), &options) != 0)
            return fail(withGitError("the work tree cannot be compared with the index"));
        DiffHandle diff(raw);
        const std::size_t count = git_diff_num_deltas(diff.get());
        for (std::size_t i = 0; i < count; ++i) {
            const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
            const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
            switch (delta->status) {
            case GIT_DELTA_DELETED:
                // The removal is recorded as well, so that the snapshot's tree lacks the file and
                // applying it deletes the file again.
                changes[path].remove = true;
                // What stands there instead goes when the step writes the path.
                if (!request.removesOnlyPaths)
                    findInTheWay(workdir, path, inTheWay);
                break;
            case GIT_DELTA_MODIFIED:
            case GIT_DELTA_TYPECHANGE:
                // A submodule has no bytes to store here. The commit it has checked out goes
                // straight into the map, and nothing is added to pending.
                if (delta->new_file.mode == GIT_FILEMODE_COMMIT) {
                    changes[path] = TreeChange{false, delta->new_file.id, GIT_FILEMODE_COMMIT};
                    break;
                }
                if (!keepFile(path, static_cast<git_filemode_t>(delta->new_file.mode)))
                    return false;
                break;
            case GIT_DELTA_UNREADABLE:
                return fail("cannot read " + std::string(path));
            default:
                break;
            }
        }
        // A conflicted path that lost its entry in the copy (deleted on our side) is not in
        // the diff: its work-tree file is kept as well.
        for (const std::string& path : conflicted)
            if (!changes.count(path) && requested(path) && !keepIfPresent(path))
                return false;
        return true;
    }

    void limitToRequestedPaths(git_diff_options& options)
    {
        if (request.onlyPaths.empty())
            return;
        // git_strarray holds only pointers, so the array is a member and the strings stay with the
        // request, both alive until the diff has run. Turning the matching off makes a file named
        // a*.c stand for itself and not for a pattern.
        pathspec.clear();
        for (const std::string& path : request.onlyPaths)
            pathspec.push_back(const_cast<char*>(path.c_str()));
        options.pathspec = {pathspec.data(), pathspec.size()};
        options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    }

    bool requested(const std::string& path) const
    {
        // An empty list means the whole tree. It must be answered first, as any_of over no paths
        // would say no to each file.
        if (request.onlyPaths.empty())
            return true;
        return std::any_of(request.onlyPaths.begin(), request.onlyPaths.end(),
                           [&path](const std::string& only) { return isAtOrBelow(path, only); });
    }

    // Marked files whose work tree was edited: the diff takes them as unchanged, the step
    // writes over them.
    bool collectMarked()
    {
        // readMarked also fills the two lists of marks, which run() hands to the result even when
        // no marked file was edited.
        const auto asked = [this](const std::string& path) { return requested(path); };
        if (!readMarked(repo, index.get(), workdir, fileModes, asked, marked, error))
            return false;
        for (const auto& [path, mode] : marked.edited)
            if (!changes.count(path))
                keepFile(path, mode);
        return true;
    }

    // Files a path of HEAD would take that the index does not track: a step that makes the
    // work tree match HEAD writes over them, or removes them to make room.
    bool collectAtRisk()
    {
        // Without commits HEAD has no paths that a step could write.
        if (!headTree)
            return true;
        git_diff_options options = GIT_DIFF_OPTIONS_INIT;
        options.ignore_submodules = GIT_SUBMODULE_IGNORE_ALL;
        limitToRequestedPaths(options);
        git_diff* raw = nullptr;
        if (git_diff_tree_to_index(&raw, repo, headTree.get(), index.get(), &options) != 0)
            return fail(withGitError("HEAD cannot be compared with the index"));
        DiffHandle diff(raw);
        const std::size_t count = git_diff_num_deltas(diff.get());
        for (std::size_t i = 0; i < count; ++i) {
            const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
            // From HEAD to the index, a deletion is a path that HEAD has and the index lost, as
            // after git rm --cached. Paths that were added or modified are still tracked, so
            // collectWorkTree has compared them already. Submodules have no file of this
            // repository at their path.
            if (delta->status != GIT_DELTA_DELETED || delta->old_file.mode == GIT_FILEMODE_COMMIT)
                continue;
            // The file at the path, the files of a folder there, or a file where HEAD has a folder
            // on the way to it.
            const std::string path = delta->old_file.path;
            // A folder at the path, or a file on the way to it, goes into inTheWay and is kept by
            // the next step. A plain file at the path itself is kept here, as a change in the
            // snapshot's main tree and not among the untracked files.
            findInTheWay(workdir, path, inTheWay);
            if (!changes.count(path) && !keepIfPresent(path))
                return false;
        }
        return true;
    }

    // The untracked files in the way and the ignored ones within the bound go with the
    // untracked files; repositories of their own are not kept (the callers refuse the step).
    bool keepInTheWay()
    {
        // A folder that could not be listed to its end stops the snapshot, since the step might
        // remove files in it that were never seen.
        if (!inTheWay.unreadable.empty())
            return fail("cannot read the folder " + inTheWay.unreadable);
        std::vector<std::string> kept;
        std::vector<std::pair<std::string, std::uint64_t>> notKept;
        // Ignored files beyond the bounds come back in notKept and do not go into the snapshot.
        // uncommittedWork names them to its caller through the same helper.
        sortInTheWay(repo, index.get(), workdir, inTheWay, kept, notKept);
        for (const std::string& path : kept) {
            // The file is looked at again for its mode and skipped when it has gone meanwhile. A
            // path that an earlier collector entered keeps that entry.
            std::error_code failed;
            const fs::file_status status = fs::symlink_status(workdir / path, failed);
            if (!failed && fs::exists(status) && !changes.count(path) && !keepRequested(path, modeOf(status)))
                return false;
        }
        return true;
    }

    bool collectRequested()
    {
        for (const std::string& path : request.untrackedPaths) {
            // A requested path that no longer exists is passed over and is no failure: there is
            // nothing left to keep.
            std::error_code failed;
            const fs::path full = workdir / path;
            const fs::file_status status = fs::symlink_status(full, failed);
            if (failed || !fs::exists(status))
                continue;
            // Since links are not followed, a link to a folder is kept as a link, like a single
            // file. Only a real folder is walked.
            if (!fs::is_directory(status)) {
                if (!changes.count(path) && !keepRequested(path, modeOf(status)))
                    return false;
                continue;
            }
            fs::recursive_directory_iterator walk(full, fs::directory_options::none, failed);
            if (failed)
                return fail("cannot read the folder " + path + ": " + failed.message());
            for (const fs::recursive_directory_iterator end; walk != end; walk.increment(failed)) {
                if (failed)
                    return fail("cannot read the folder " + path + ": " + failed.message());
                const fs::file_status entry = walk->symlink_status(failed);
                if (failed || fs::is_directory(entry))
                    continue;
                // The walk gives full paths, while the index and the map use paths relative to the
                // root with forward slashes. Without this the lookup in changes would miss and the
                // file would be taken as new.
                const std::string relative = fs::path(walk->path()).lexically_relative(workdir).generic_string();
                if (!changes.count(relative) && !keepRequested(relative, modeOf(entry)))
                    return false;
            }
        }
        return true;
    }

    // A requested file the index does not track goes into the untracked files' commit, as
    // `git stash -u` keeps it, so that applying the snapshot leaves it untracked.
    bool keepRequested(const std::string& path, git_filemode_t mode)
    {
        // The set decides the commit: writeCommits puts its members into the untracked files' tree
        // and the other changes into the main one. A requested path that the index does track
        // therefore stays with the tracked changes.
        if (!git_index_get_bypath(index.get(), path.c_str(), 0))
            untracked.insert(path);
        return keepFile(path, mode);
    }

    git_filemode_t modeOf(const fs::file_status& status) const { return workTreeMode(status, fileModes); }

    bool keepIfPresent(const std::string& path)
    {
        // A missing file is no failure. A folder is not kept here either: for the paths of HEAD,
        // findInTheWay has already listed the files below it.
        std::error_code failed;
        const fs::file_status status = fs::symlink_status(workdir / path, failed);
        if (failed || !fs::exists(status) || fs::is_directory(status))
            return true;
        return keepFile(path, modeOf(status));
    }

    // The work-tree file is kept with writeBlobs.
    bool keepFile(const std::string& path, git_filemode_t mode)
    {
        // The two containers go together: pending names the work for writeBlobs, and changes holds
        // the entry whose id it fills in. The collectors after the diff test changes first, so
        // that no path is pending twice and no earlier entry is replaced.
        changes[path] = TreeChange{false, {}, mode};
        pending.push_back(path);
        return true;
    }

    // The kept files' bytes, as git add would store them (filters, a link's target). Thousands
    // of them are written on several threads, each with a repository handle of its own.
    bool writeBlobs()
    {
        // The division rounds up: 256 files need one thread, 257 two and 1000 four, with the
        // usable cores as the limit. No files give 0, which takes the single-threaded way below
        // and does nothing.
        const std::size_t perThread = 256;
        const std::size_t threads =
            std::min<std::size_t>(usableCores(), (pending.size() + perThread - 1) / perThread);
        // Sized before the threads start and parallel to pending, so each element has one writer
        // and the vector is never moved while they run.
        permissions.assign(pending.size(), 0);
        if (threads <= 1) {
            for (std::size_t i = 0; i < pending.size(); ++i) {
                if (git_blob_create_from_workdir(&changes[pending[i]].id, repo, pending[i].c_str()) != 0)
                    return fail(withGitError("cannot read " + pending[i]));
                permissions[i] = permissionsOf(pending[i]);
            }
            return true;
        }
        // The threads write into vectors and not into changes: each index belongs to one thread,
        // so no lock is needed, and the map is touched only after the batch has ended.
        std::vector<git_oid> ids(pending.size());
        std::vector<std::string> errors(threads);
        const std::string root = workdir.string();
        PersistentThreads::run(threads, [&](std::size_t thread) {
            git_repository* raw = nullptr;
            if (git_repository_open_ext(&raw, root.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
                // The message is built on this thread because libgit2 keeps its last error per
                // thread; the caller could not read it afterwards.
                errors[thread] = withGitError("the repository cannot be opened");
                return;
            }
            RepositoryHandle own(raw);
            // Each thread steps over the others' files: with four threads, thread 1 takes files 1,
            // 5, 9 and so on. Neighbouring files, which often lie in one folder, are spread over
            // the threads this way.
            for (std::size_t i = thread; i < pending.size(); i += threads) {
                if (git_blob_create_from_workdir(&ids[i], own.get(), pending[i].c_str()) != 0) {
                    errors[thread] = withGitError("cannot read " + pending[i]);
                    return;
                }
                permissions[i] = permissionsOf(pending[i]);
            }
        });
        // The first message in the order of the threads is reported. A thread that failed stopped
        // at that file, so the ids may be incomplete and are not copied into the map.
        for (const std::string& failed : errors)
            if (!failed.empty())
                return fail(failed);
        for (std::size_t i = 0; i < pending.size(); ++i)
            changes[pending[i]].id = ids[i];
        return true;
    }

    unsigned permissionsOf(const std::string& path) const
    {
        struct stat entry {};
        const std::string full = (workdir / path).string();
        // lstat gives the bits of a link itself and not of its target. The mask 07777 keeps the
        // set-user-ID, set-group-ID and sticky bits beside the usual nine. The answer 0 also
        // stands for a path that could not be read, and recordModes passes over it.
        return ::lstat(full.c_str(), &entry) == 0 ? entry.st_mode & 07777 : 0;
    }

    // The modes git does not give back: of the kept files, and of the folders the step removes
    // (those in the way, those below a path it deletes).
    bool recordModes()
    {
        for (std::size_t i = 0; i < pending.size(); ++i) {
            // Git stores only whether a file is executable. With a umask of 022 a file at 0600 is
            // noted, as a checkout would make it 0644, and one at 0644 is not. With core.filemode
            // off, a file at 0755 counts as ordinary and is noted too.
            const git_filemode_t mode = changes[pending[i]].mode;
            if (mode != GIT_FILEMODE_LINK && permissions[i] && permissions[i] != checkoutPermissions(mode, umask))
                modes[pending[i]] = permissions[i];
        }
        // Git's trees hold no permission bits for a folder, so each folder that the step may
        // remove has to be looked at here.
        std::set<std::string> folders = inTheWay.folders;
        if (request.removesOnlyPaths)
            for (const std::string& path : request.onlyPaths) {
                // The folders below a path to be deleted are walked into a list of their own, from
                // which only the folders are taken. Files found there do not reach inTheWay; the
                // caller names those to be kept in untrackedPaths.
                InTheWay below;
                std::error_code failed;
                if (fs::is_directory(fs::symlink_status(workdir / path, failed)))
                    walkInTheWay(workdir, path, below);
                folders.insert(below.folders.begin(), below.folders.end());
            }
        for (const std::string& folder : folders) {
            // With a umask of 022 a folder at 0700 is noted, because one made anew would get 0755.
            const unsigned bits = permissionsOf(folder);
            if (bits && bits != checkoutPermissions(GIT_FILEMODE_TREE, umask))
                modes[folder] = bits;
        }
        return true;
    }

    bool signature(SignatureHandle& out)
    {
        // The repository's own identity first, as git ranks it, then the one the user gave.
        const OwnIdentity own = repositoryOwnIdentity(repo);
        // Each field falls back on its own from the repository's to the request's: a repository
        // that sets only a name is joined with the email given. If either is still empty, both are
        // taken from the full configuration, and after that both from the placeholder.
        std::string name = own.name.empty() ? request.identity.name : own.name;
        std::string email = own.email.empty() ? request.identity.email : own.email;
        if (name.empty() || email.empty()) {
            name = configuredName;
            email = configuredEmail;
        }
        if (name.empty() || email.empty()) {
            name = placeholderName;
            email = placeholderEmail;
        }
        // A time of 0 means now and is read again for each commit. Git wants the offset in
        // minutes, so 7200 seconds east of UTC become 120.
        const std::time_t when = request.when ? request.when : std::time(nullptr);
        std::tm local{};
        localtime_r(&when, &local);
        git_signature* raw = nullptr;
        // git_signature_new refuses some texts, a name with angle brackets for example. The
        // placeholder then takes over, so that an odd identity does not cost the snapshot.
        if (git_signature_new(&raw, name.c_str(), email.c_str(), when, static_cast<int>(local.tm_gmtoff / 60)) != 0 &&
            git_signature_new(&raw, placeholderName, placeholderEmail, when, 0) != 0)
            return fail(withGitError("the snapshot's identity cannot be made"));
        out.reset(raw);
        return true;
    }

    // Writes a commit object and moves no ref, which the null after repo says, so HEAD and the
    // branches stay where they are. An empty list of parents makes a root commit. Author and
    // committer are the same.
    bool commit(git_oid& id, git_tree* tree, std::vector<const git_commit*> parents, const std::string& message)
    {
        SignatureHandle who;
        if (!signature(who))
            return false;
        if (git_commit_create(&id, repo, nullptr, who.get(), who.get(), "UTF-8", message.c_str(), tree, parents.size(),
                              parents.data()) != 0)
            return fail(withGitError("the snapshot's commit cannot be written"));
        return true;
    }

    std::string headLine() const
    {
        // Eight bytes hold seven digits and the null. The line reads like main: 1a2b3c4 Fix the
        // build, the form git stash writes. A commit without a summary leaves nothing after the
        // id.
        char shortId[8] = {};
        git_oid_tostr(shortId, sizeof(shortId), git_commit_id(base.get()));
        const char* summary = git_commit_summary(base.get());
        if (unborn)
            return branch + ": (no commits)";
        return branch + ": " + shortId + " " + (summary ? summary : "");
    }

    // Writes the shape git stash reads: a commit of the work tree whose first parent is HEAD,
    // whose second is the index and whose third, if there is one, holds the untracked files.
    // bringBackCommand names the last two as ^2 and ^3, so the order is fixed.
    bool writeCommits(SafetySnapshot& result)
    {
        // The copied index still holds what was staged, so its tree is written as it is. The work
        // tree's tree is made from it by updates, and the index is not changed for that.
        git_oid indexTreeId;
        if (git_index_write_tree_to(&indexTreeId, index.get(), repo) != 0)
            return fail(withGitError("the index's tree cannot be written"));
        git_tree* rawIndexTree = nullptr;
        if (git_tree_lookup(&rawIndexTree, repo, &indexTreeId) != 0)
            return fail(withGitError("the index's tree cannot be read"));
        TreeHandle indexTree(rawIndexTree);

        std::vector<git_tree_update> updates;
        std::vector<git_tree_update> untrackedUpdates;
        updates.reserve(changes.size());
        for (const auto& [path, change] : changes) {
            git_tree_update update{};
            update.action = change.remove ? GIT_TREE_UPDATE_REMOVE : GIT_TREE_UPDATE_UPSERT;
            update.id = change.id;
            update.filemode = change.mode;
            // The update points to the key in the map and does not copy it, so changes must stay
            // untouched until both trees have been written.
            update.path = path.c_str();
            (untracked.count(path) ? untrackedUpdates : updates).push_back(update);
        }
        CommitHandle untrackedCommit;
        if (!untrackedUpdates.empty()) {
            // Laid on an empty tree, the commit holds the untracked files and nothing else, and it
            // has no parent, as git stash -u makes it.
            TreeHandle empty;
            git_oid untrackedTreeId;
            git_tree* rawUntrackedTree = nullptr;
            if (!emptyTree(empty) || git_tree_create_updated(&untrackedTreeId, repo, empty.get(), untrackedUpdates.size(),
                                                             untrackedUpdates.data()) != 0 ||
                git_tree_lookup(&rawUntrackedTree, repo, &untrackedTreeId) != 0)
                return fail(withGitError("the untracked files' tree cannot be written"));
            TreeHandle untrackedTree(rawUntrackedTree);
            git_oid untrackedId;
            if (!commit(untrackedId, untrackedTree.get(), {}, "untracked files on " + headLine() + "\n"))
                return false;
            git_commit* raw = nullptr;
            if (git_commit_lookup(&raw, repo, &untrackedId) != 0)
                return fail(withGitError("the untracked files' commit cannot be read"));
            untrackedCommit.reset(raw);
        }
        // Without changes to tracked files the index's tree is also the work tree's, and no second
        // one is made.
        git_oid workTreeId = indexTreeId;
        if (!updates.empty() &&
            git_tree_create_updated(&workTreeId, repo, indexTree.get(), updates.size(), updates.data()) != 0)
            return fail(withGitError("the work tree's tree cannot be written"));
        git_tree* rawWorkTree = nullptr;
        if (git_tree_lookup(&rawWorkTree, repo, &workTreeId) != 0)
            return fail(withGitError("the work tree's tree cannot be read"));
        TreeHandle workTree(rawWorkTree);

        git_oid indexCommitId;
        if (!commit(indexCommitId, indexTree.get(), {base.get()}, "index on " + headLine() + "\n"))
            return false;
        git_commit* rawIndexCommit = nullptr;
        if (git_commit_lookup(&rawIndexCommit, repo, &indexCommitId) != 0)
            return fail(withGitError("the index's commit cannot be read"));
        CommitHandle indexCommit(rawIndexCommit);
        std::string message = "On " + branch + ": safety snapshot before " + request.step + "\n";
        // The lists below stay readable in the commit for as long as it exists, also when the
        // result returned to the caller is gone. They are in the message only as text;
        // bringBackCommand works from the result.
        if (!conflicted.empty()) {
            message += "\nConflicted (the work-tree files are kept):\n";
            for (const std::string& path : conflicted)
                message += "  " + path + "\n";
        }
        if (!modes.empty()) {
            message += "\nModes a checkout does not give back:\n";
            for (const auto& [path, mode] : modes) {
                char octal[8] = {};
                // Four octal digits are enough, since permissionsOf masks with 07777; 0600 is
                // written as 0600, with its leading zero.
                std::snprintf(octal, sizeof(octal), "%04o", mode);
                message += std::string("  ") + octal + " " + path + "\n";
            }
        }
        if (!result.keptRaw.empty()) {
            message += "\nKept as the work tree has them (their filter driver is not run):\n";
            for (const KeptRaw& raw : result.keptRaw)
                message += "  " + raw.path + "\n";
        }
        result.untrackedKept = bool(untrackedCommit);
        // A kept file may stand above a requested path and not below it: with lib/a.c requested
        // and a link kept at lib, the path asked for lies below the file, hence the turned
        // arguments. A restore of lib/a.c alone would not match that link, so it is named apart.
        for (const std::string& path : untracked) {
            if (requested(path))
                result.untrackedAtOrBelow = true;
            else if (std::any_of(request.onlyPaths.begin(), request.onlyPaths.end(),
                                 [&path](const std::string& only) { return isAtOrBelow(only, path); }))
                result.untrackedAbove.push_back(path);
        }
        // git restore fails on a path that matches nothing, so bringBackCommand needs to know
        // which of the two trees has one. A single requested path that is found is enough to set
        // the flag.
        for (const std::string& path : request.onlyPaths) {
            git_tree_entry* found = nullptr;
            if (git_tree_entry_bypath(&found, indexTree.get(), path.c_str()) == 0)
                result.pathsInIndex = true;
            git_tree_entry_free(found);
            // Set back to null so that a failed second lookup does not free the first entry twice.
            found = nullptr;
            if (git_tree_entry_bypath(&found, workTree.get(), path.c_str()) == 0)
                result.pathsInWorkTree = true;
            git_tree_entry_free(found);
        }
        // The vector holds plain pointers. The handles they come from live until the end of this
        // method, which is past the call.
        std::vector<const git_commit*> parents{base.get(), indexCommit.get()};
        if (untrackedCommit)
            parents.push_back(untrackedCommit.get());
        return commit(workCommit, workTree.get(), parents, message);
    }

    bool writeRef(SafetySnapshot& result)
    {
        std::string failed;
        if (!writeSnapshotRef(repo, request.when, request.step, workCommit, result, failed))
            return fail(failed);
        return true;
    }

    git_repository* repo;
    const SafetySnapshotRequest& request;
    fs::path workdir;
    bool fileModes = true;
    unsigned umask = 022;
    MarkedEntries marked;
    // Filled by collectWorkTree and collectAtRisk; keepInTheWay takes its files and recordModes
    // its folders.
    InTheWay inTheWay;
    std::vector<unsigned> permissions; // of the pending files, once their blobs are written
    // Permission bits by path, for the files and folders whose mode a checkout would not give
    // back.
    std::map<std::string, unsigned> modes;
    FilterDrivers filterDrivers;
    // From all levels of the configuration, and used as a pair only when the repository's own
    // identity and the request's leave a field empty.
    std::string configuredName;
    std::string configuredEmail;
    // The copy made by readIndex, with conflicts settled to our side. It is never written back to
    // a file.
    IndexHandle index;
    CommitHandle base;
    // Empty in a repository without commits.
    TreeHandle headTree;
    std::string branch;
    bool unborn = false;
    // Each path that had conflict stages, whether or not our side has it.
    std::vector<std::string> conflicted;
    // By path, so that a path has one change at most and the trees are made in the same order each
    // time.
    std::map<std::string, TreeChange> changes;
    std::set<std::string> untracked; // of the changes, those kept in the untracked files' commit
    std::vector<std::string> pending; // kept files whose blobs are still to be written
    std::vector<char*> pathspec;
    // Set at the end of writeCommits; writeRef then makes it reachable.
    git_oid workCommit{};
    std::string error;
};

SafetySnapshot failedSnapshot(std::string error)
{
    SafetySnapshot failed;
    failed.error = std::move(error);
    return failed;
}

} // namespace

SafetySnapshot takeSafetySnapshot(git_repository* repo, const SafetySnapshotRequest& request)
{
    ensureLibgit2Initialized();
    if (!repo)
        return failedSnapshot("no repository");
    // The builder lives only for this expression, so the references it holds to the repository and
    // the request stay valid.
    return SnapshotBuilder(repo, request).run();
}

SafetySnapshot takeSafetySnapshot(const std::string& workTree, const SafetySnapshotRequest& request)
{
    ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    // There is no search upward: workTree must be the repository's own folder. A folder inside a
    // repository is an error and does not give a snapshot of the repository around it.
    if (git_repository_open_ext(&raw, workTree.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return failedSnapshot(withGitError("the repository cannot be opened"));
    RepositoryHandle repo(raw);
    return SnapshotBuilder(repo.get(), request).run();
}

SafetySnapshot keepSafetySnapshot(git_repository* repo, const std::string& commitId, const std::string& step,
                                  std::time_t when)
{
    ensureLibgit2Initialized();
    SafetySnapshot result;
    git_oid id;
    git_commit* raw = nullptr;
    if (!repo) {
        result.error = "no repository";
        return result;
    }
    // The commit is looked up only to see that the id exists and names a commit. The ref needs
    // nothing but the id, so the handle is freed at once.
    if (git_oid_fromstr(&id, commitId.c_str()) != 0 || git_commit_lookup(&raw, repo, &id) != 0) {
        result.error = withGitError("the commit " + commitId + " cannot be read");
        return result;
    }
    git_commit_free(raw);
    // The reason goes straight into the result. The modes, marks and filtered paths stay empty for
    // a commit kept this way, so a command built from this result has only the ref to work with.
    if (!writeSnapshotRef(repo, when, step, id, result, result.error))
        return result;
    result.ok = true;
    prune(repo, result.refName);
    return result;
}

namespace {

std::string operationUnderWay(git_repository* repo)
{
    // States without a case, a rebase or a bisect among them, give an empty string, the same as no
    // operation at all.
    switch (git_repository_state(repo)) {
    case GIT_REPOSITORY_STATE_MERGE:
        return "merge";
    case GIT_REPOSITORY_STATE_REVERT:
    case GIT_REPOSITORY_STATE_REVERT_SEQUENCE:
        return "revert";
    case GIT_REPOSITORY_STATE_CHERRYPICK:
    case GIT_REPOSITORY_STATE_CHERRYPICK_SEQUENCE:
        return "cherry-pick";
    default:
        return std::string();
    }
}

// withUntracked: what a Delete of onlyPath loses (its untracked and ignored files, the
// repositories below it); else what a step that writes the tracked paths loses.
UncommittedWork readWork(git_repository* repo, const std::string& onlyPath, bool withUntracked)
{
    // ok stays false until the last lines, so a return on an error cannot be read as a work tree
    // without changes.
    UncommittedWork work;
    ensureLibgit2Initialized();
    if (!repo || git_repository_is_bare(repo)) {
        work.error = "no work tree";
        return work;
    }
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repo) != 0) {
        work.error = withGitError("the index cannot be read");
        return work;
    }
    const IndexHandle index(rawIndex);
    // The flags ask for no rename detection, so a rename shows as a deletion and an addition, each
    // under its own path.
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_INCLUDE_UNREADABLE;
    if (withUntracked)
        options.flags |= GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                         GIT_STATUS_OPT_INCLUDE_IGNORED | GIT_STATUS_OPT_RECURSE_IGNORED_DIRS;
    // The options point to this array and through it to onlyPath, so both must live until the list
    // is made. With the matching off, a path with a star in it means itself.
    char* paths[] = {const_cast<char*>(onlyPath.c_str())};
    if (!onlyPath.empty()) {
        options.flags |= GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
        options.pathspec = {paths, 1};
    }
    git_status_list* raw = nullptr;
    if (git_status_list_new(&raw, repo, &options) != 0) {
        work.error = withGitError("the status cannot be read");
        return work;
    }
    StatusListHandle list(raw);
    const fs::path workdir = git_repository_workdir(repo);
    constexpr unsigned staged = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED |
                                GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE;
    constexpr unsigned unstaged = GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE |
                                  GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_UNREADABLE;
    InTheWay inTheWay;
    std::set<std::string> linksAtTrackedFiles;
    std::vector<std::pair<std::string, std::uint64_t>> ignored;
    const std::size_t count = git_status_list_entrycount(list.get());
    for (std::size_t i = 0; i < count; ++i) {
        const git_status_entry* entry = git_status_byindex(list.get(), i);
        unsigned flags = entry->status;
        // An entry has one of the two comparisons or both. Either gives the same path, as renames
        // are not detected.
        const git_diff_delta* delta = entry->head_to_index ? entry->head_to_index : entry->index_to_workdir;
        if (!delta)
            continue;
        const char* path = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
        // Untracked or ignored, readable or not (the index has no entry for it).
        if (!(flags & ~(GIT_STATUS_WT_NEW | GIT_STATUS_WT_UNREADABLE | GIT_STATUS_IGNORED)) &&
            !entry->head_to_index && delta->old_file.mode == 0) {
            // A folder named so is a repository of its own: none of its files are this one's.
            const std::string name = path;
            if (!name.empty() && name.back() == '/')
                work.repositories.push_back(name.substr(0, name.size() - 1));
            else if (flags & GIT_STATUS_IGNORED)
                ignored.emplace_back(name, sizeOf(workdir / name));
            else
                work.untracked.push_back(name);
            continue;
        }
        // A file a sparse checkout leaves out is no change: it is counted as such below.
        if (flags == GIT_STATUS_WT_DELETED) {
            // Only a plain deletion gets here. An entry that also has staged changes goes on and
            // is counted for those.
            const git_index_entry* tracked = git_index_get_bypath(index.get(), path, 0);
            if (tracked && (tracked->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE))
                continue;
        }
        // A submodule's own work tree (its commits, its files) is no step's to replace here.
        const git_diff_delta* workTree = entry->index_to_workdir;
        // Only the work-tree bits are cleared, so a submodule whose new commit is staged still
        // counts as staged.
        if (workTree && (workTree->old_file.mode == GIT_FILEMODE_COMMIT || workTree->new_file.mode == GIT_FILEMODE_COMMIT))
            flags &= ~unstaged;
        bool changed = false;
        if (flags & GIT_STATUS_CONFLICTED) {
            ++work.conflicted;
            changed = true;
        }
        // The counters do not exclude one another: a file that is staged and then edited again
        // raises staged and unstaged, but is listed once in paths.
        if (flags & staged) {
            ++work.staged;
            changed = true;
        }
        bool workTreeChanged = flags & unstaged;
        // A file HEAD tracks that the index no longer does: the step would write over it.
        if (!workTreeChanged && (flags & GIT_STATUS_INDEX_DELETED)) {
            // A folder at the path does not count here, as findInTheWay lists its files below.
            // Only the local answer changes and not flags, so such a path raises unstaged but is
            // not taken for stagedOnly.
            std::error_code failed;
            const fs::file_status status = fs::symlink_status(workdir / path, failed);
            workTreeChanged = !failed && fs::exists(status) && !fs::is_directory(status);
        }
        // What stands where the step writes a tracked path: one path is written from the index,
        // the whole tree from HEAD.
        const unsigned written = onlyPath.empty() ? GIT_STATUS_WT_DELETED | GIT_STATUS_INDEX_DELETED : GIT_STATUS_WT_DELETED;
        if (!withUntracked && (flags & written))
            findInTheWay(workdir, path, inTheWay);
        // A link where the step writes a tracked file (HEAD's for the whole tree, the index's for
        // one path).
        if (!withUntracked && (flags & (GIT_STATUS_WT_TYPECHANGE | GIT_STATUS_INDEX_TYPECHANGE))) {
            // A missing comparison means that its two sides are equal, so the other one supplies
            // the mode. Without head_to_index, HEAD has what the index has, which is the old side
            // of index_to_workdir; without index_to_workdir, the index's mode is the new side of
            // head_to_index.
            const git_diff_delta* head = entry->head_to_index;
            const unsigned headMode = head ? head->old_file.mode : workTree ? workTree->old_file.mode : 0;
            const unsigned indexMode = workTree ? workTree->old_file.mode : head ? head->new_file.mode : 0;
            std::error_code failed;
            if (isBlobMode(onlyPath.empty() ? headMode : indexMode) &&
                fs::is_symlink(fs::symlink_status(workdir / path, failed)))
                linksAtTrackedFiles.insert(path);
        }
        if (workTreeChanged) {
            ++work.unstaged;
            changed = true;
        }
        // Here the index differs from HEAD and the work tree differs from the index, so the staged
        // content may exist nowhere but in the index.
        if ((flags & staged) && (flags & unstaged) && !(flags & GIT_STATUS_CONFLICTED))
            work.stagedOnly.emplace_back(path);
        if (flags & GIT_STATUS_INDEX_NEW)
            work.stagedNew.emplace_back(path);
        if (changed)
            work.paths.emplace_back(path);
    }

    // Stays on when the configuration cannot be read, the same default the snapshot uses.
    int fileModes = 1;
    git_config* rawConfig = nullptr;
    if (git_repository_config_snapshot(&rawConfig, repo) == 0) {
        const ConfigHandle config(rawConfig);
        git_config_get_bool(&fileModes, config.get(), "core.filemode");
    }
    MarkedEntries marked;
    const auto asked = [&onlyPath](const std::string& path) { return onlyPath.empty() || isAtOrBelow(path, onlyPath); };
    if (!readMarked(repo, index.get(), workdir, fileModes != 0, asked, marked, work.error))
        return work;
    for (const auto& [path, mode] : marked.edited) {
        work.marked.push_back(path);
        // The insertion keeps paths in order, which relies on the status having listed them in
        // order. A marked file with staged changes is there already and is not entered twice; its
        // edit still raises unstaged, because the status did not see it.
        const auto at = std::lower_bound(work.paths.begin(), work.paths.end(), path);
        if (at == work.paths.end() || *at != path)
            work.paths.insert(at, path);
        ++work.unstaged;
    }
    if (withUntracked) {
        // Submodules below the path: repositories of their own, with commits of their own.
        const std::size_t entries = git_index_entrycount(index.get());
        for (std::size_t i = 0; i < entries; ++i) {
            const git_index_entry* entry = git_index_get_byindex(index.get(), i);
            if (entry->mode == GIT_FILEMODE_COMMIT && isAtOrBelow(entry->path, onlyPath))
                work.repositories.emplace_back(entry->path);
        }
        boundIgnored(ignored, work.ignored, work.notKept);
    } else {
        // Absent files are reported for the whole tree only; for one path outsideSparse keeps its
        // default.
        if (onlyPath.empty())
            work.outsideSparse = marked.absent;
        if (!inTheWay.unreadable.empty()) {
            work.error = "cannot read the folder " + inTheWay.unreadable;
            return work;
        }
        // work.inTheWay gets the untracked files together with the ignored ones within the bounds,
        // and ignoredInTheWay names the ignored part of them again.
        sortInTheWay(repo, index.get(), workdir, inTheWay, work.inTheWay, work.notKept, &work.ignoredInTheWay);
        work.links = linksInTheWay(workdir, inTheWay, linksAtTrackedFiles);
        work.repositories.assign(inTheWay.repositories.begin(), inTheWay.repositories.end());
        work.operation = operationUnderWay(repo);
    }
    std::sort(work.repositories.begin(), work.repositories.end());
    work.ok = true;
    return work;
}

} // namespace

UncommittedWork uncommittedWork(git_repository* repo, const std::string& onlyPath)
{
    return readWork(repo, onlyPath, false);
}

UncommittedWork uncommittedWorkBelow(git_repository* repo, const std::string& path)
{
    // An empty path is refused because readWork would read the status of the whole tree for it,
    // while its search for submodules below the path would find none.
    if (path.empty()) {
        UncommittedWork work;
        work.error = "no path";
        return work;
    }
    return readWork(repo, path, true);
}

namespace {

// The snapshot's entry at the path: in its work tree's commit, else in its untracked files'.
bool snapshotHoldsLink(git_repository* repo, const git_oid& commitId, const LinkInTheWay& link)
{
    git_oid holds;
    // The target is hashed the way git stores a link, without writing a blob, so that comparing
    // two ids compares the contents.
    if (git_odb_hash(&holds, link.target.data(), link.target.size(), GIT_OBJECT_BLOB) != 0)
        return false;
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repo, &commitId) != 0)
        return false;
    CommitHandle work(raw);
    std::vector<CommitHandle> commits;
    commits.push_back(std::move(work));
    // Parents count from 0, so number 2 is the untracked files' commit, which exists only when
    // there are three. It is searched after the snapshot's own tree, and a match in either is
    // enough.
    if (git_commit_parentcount(commits.front().get()) > 2) {
        git_commit* untracked = nullptr;
        if (git_commit_parent(&untracked, commits.front().get(), 2) == 0)
            commits.emplace_back(untracked);
    }
    for (const CommitHandle& commit : commits) {
        git_tree* rawTree = nullptr;
        if (git_commit_tree(&rawTree, commit.get()) != 0)
            continue;
        TreeHandle tree(rawTree);
        git_tree_entry* found = nullptr;
        if (git_tree_entry_bypath(&found, tree.get(), link.path.c_str()) != 0)
            continue;
        // The mode is compared too, because a regular file that holds the text of the target has
        // the same blob id as the link.
        const bool same = git_tree_entry_filemode(found) == GIT_FILEMODE_LINK && git_oid_equal(git_tree_entry_id(found), &holds);
        git_tree_entry_free(found);
        if (same)
            return true;
    }
    return false;
}

} // namespace

bool removeLinksInTheWay(git_repository* repo, const SafetySnapshot& kept, const std::vector<LinkInTheWay>& links,
                         std::size_t& removed, std::string& error)
{
    // Counted up as the links go, so after a failure the caller knows how many are already gone.
    // An empty list succeeds without needing a snapshot.
    removed = 0;
    if (links.empty())
        return true;
    git_oid commitId;
    if (!repo || git_repository_is_bare(repo) || git_oid_fromstr(&commitId, kept.commitId.c_str()) != 0) {
        error = "no snapshot holds the links in the way";
        return false;
    }
    const fs::path workdir = git_repository_workdir(repo);
    for (const LinkInTheWay& link : links) {
        const fs::path at = workdir / link.path;
        std::error_code failed;
        // Something that is no link any more, or is gone, stays untouched and is no failure.
        if (!fs::is_symlink(fs::symlink_status(at, failed)))
            continue;
        // Each link is checked directly before it is removed: its target must still be the one
        // listed, and the snapshot must hold that same link. The first mismatch ends the loop,
        // with the links before it already removed.
        if (fs::read_symlink(at, failed).string() != link.target || failed || !snapshotHoldsLink(repo, commitId, link)) {
            git_error_clear();
            error = "the safety snapshot does not hold the link " + link.path + " as it stands now";
            return false;
        }
        // unlink takes away the link itself and leaves what it points to.
        if (::unlink(at.c_str()) != 0) {
            error = "the link " + link.path + " cannot be removed: " + std::generic_category().message(errno);
            return false;
        }
        ++removed;
    }
    return true;
}

namespace {

// A word as a shell reads it back: as it is when it is plain, else in single quotes.
std::string shellWord(const std::string& word)
{
    // An empty word is not plain: unquoted it would vanish from the command. A character outside
    // this list, a space or a caret for example, leads to quoting.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("_./+-=:").find(c) != std::string_view::npos;
    });
    if (plain)
        return word;
    // Within single quotes only the quote itself needs care: the word is closed, an escaped quote
    // is added and the word is opened again. So a b becomes 'a b' and it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string pathspecWord(const std::string& path)
{
    // The pathspec prefix goes on before the quoting, so that its parentheses end up inside the
    // quotes.
    return shellWord(literalPathspec(path));
}

// A path as chmod and other commands take it: never as an option.
std::string fileWord(const std::string& path)
{
    // A file named -x becomes ./-x, which names the same file.
    return shellWord(!path.empty() && path[0] == '-' ? "./" + path : path);
}

std::string joinedPaths(const std::vector<std::string>& paths, std::string (*word)(const std::string&))
{
    // Each word brings its own leading space, so the result is appended straight to a command; an
    // empty list adds nothing.
    std::string joined;
    for (const std::string& path : paths)
        joined += " " + word(path);
    return joined;
}

} // namespace

std::string literalPathspec(const std::string& path)
{
    // A file named *.c becomes :(literal)*.c, without which git would take it for a pattern. A
    // leading colon would open git's own pathspec syntax, so it is treated the same way.
    const bool pattern = path.find_first_of("*?[\\") != std::string::npos || (!path.empty() && path[0] == ':');
    return pattern ? ":(literal)" + path : path;
}

std::string bringBackCommand(const SafetySnapshot& kept, BringBack kind, const std::string& path)
{
    // Gathers the steps in the order they have to run and joins them with &&, so that a failing
    // step stops the rest. File paths are relative to the work tree's root, so the command has to
    // be run there.
    const std::string ref = shellWord(kept.refName);
    const std::string spec = pathspecWord(path);
    std::vector<std::string> steps;
    // Without --overlay git restore removes tracked files that the source lacks. The third parent
    // holds untracked files only, so the tracked files under the path would go.
    const std::string untracked = "git restore --overlay --source=" + ref + "^3 --worktree -- " + spec;
    switch (kind) {
    case BringBack::WholeTreePartlyWritten:
        // The apply takes a file written back as untracked and a removed staged file as deleted.
        // git's reset leaves a marked file's edit in place, where the apply then refuses to
        // write: the marks go first (and come back after).
        if (!kept.sparseCheckout && !kept.skipWorktree.empty())
            steps.push_back("git update-index --no-skip-worktree --" + joinedPaths(kept.skipWorktree, fileWord));
        if (!kept.assumeUnchanged.empty())
            steps.push_back("git update-index --no-assume-unchanged --" + joinedPaths(kept.assumeUnchanged, fileWord));
        steps.push_back("git reset -q --hard");
        [[fallthrough]];
    case BringBack::WholeTree:
    case BringBack::WholeTreeByGit:
        // --index also brings back the staged state from the second parent; without it, staged
        // edits of tracked files would come back as unstaged ones.
        steps.push_back("git stash apply --index " + ref);
        break;
    case BringBack::WorkTreeOfPath:
        steps.push_back("git restore --source=" + ref + " --worktree -- " + spec);
        // What stood above the path (a link where a folder goes) is named itself.
        if (!kept.untrackedAbove.empty())
            steps.push_back("git restore --overlay --source=" + ref + "^3 --worktree --" +
                            (kept.untrackedAtOrBelow ? " " + spec : std::string()) +
                            joinedPaths(kept.untrackedAbove, pathspecWord));
        else if (kept.untrackedKept)
            steps.push_back(untracked);
        break;
    case BringBack::DeletedPath:
        // A step is added only when the snapshot has something for the path, as git restore fails
        // on a path that matches nothing and would end the chain. The second parent gives back the
        // staged content, the snapshot itself the files, the third parent the untracked ones.
        if (kept.pathsInIndex)
            steps.push_back("git restore --source=" + ref + "^2 --staged -- " + spec);
        if (kept.pathsInIndex || kept.pathsInWorkTree)
            steps.push_back("git restore --source=" + ref + " --worktree -- " + spec);
        if (kept.untrackedKept)
            steps.push_back(untracked);
        break;
    case BringBack::StagedOfPath:
        // Only the index is written, so the steps for filtered files, marks and modes further down
        // are left out for this kind.
        steps.push_back("git restore --staged --source=" + ref + "^2 -- " + spec);
        break;
    }
    // A filtered file's kept bytes are the work tree's, which the checkout above smudged once
    // more: they are written back as they are.
    if (kind != BringBack::StagedOfPath)
        for (const KeptRaw& raw : kept.keptRaw)
            steps.push_back("git cat-file blob " + shellWord(kept.refName + (raw.untracked ? "^3:" : ":") + raw.path) +
                            " > " + fileWord(raw.path));
    // The marks live in the index the step rewrote; git itself keeps them.
    if (kind != BringBack::WholeTreeByGit && kind != BringBack::StagedOfPath) {
        // In a sparse checkout git sets the skip-worktree marks itself from its patterns, so for
        // the whole tree it is asked to do so. Otherwise they are set path by path. The
        // assume-unchanged marks have no such source and are always listed.
        if (kept.sparseCheckout && (kind == BringBack::WholeTree || kind == BringBack::WholeTreePartlyWritten))
            steps.push_back("git sparse-checkout reapply");
        else if (!kept.skipWorktree.empty())
            steps.push_back("git update-index --skip-worktree --" + joinedPaths(kept.skipWorktree, fileWord));
        if (!kept.assumeUnchanged.empty())
            steps.push_back("git update-index --assume-unchanged --" + joinedPaths(kept.assumeUnchanged, fileWord));
    }
    if (kind != BringBack::StagedOfPath) {
        // Modes come last because the steps before them write files and folders anew. Grouping
        // gives one chmod for each mode: a and b at 0600 become chmod 600 a b.
        std::map<unsigned, std::vector<std::string>> byMode;
        for (const KeptMode& mode : kept.modes)
            byMode[mode.mode].push_back(mode.path);
        for (const auto& [mode, paths] : byMode) {
            char octal[8] = {};
            std::snprintf(octal, sizeof(octal), "%o", mode);
            steps.push_back(std::string("chmod ") + octal + joinedPaths(paths, fileWord));
        }
    }
    std::string command;
    for (const std::string& step : steps)
        command += (command.empty() ? "" : " && ") + step;
    return command;
}

FilterDrivers configuredFilterDrivers(git_config* config)
{
    FilterDrivers drivers;
    git_config_iterator* rawIterator = nullptr;
    // libgit2 reads this as a regular expression. A configuration that cannot be searched counts
    // as having no drivers.
    if (git_config_iterator_glob_new(&rawIterator, config, "^filter\\..*\\.(clean|smudge|process)$") != 0) {
        git_error_clear();
        return drivers;
    }
    const GitHandle<git_config_iterator, git_config_iterator_free> iterator(rawIterator);
    git_config_entry* entry = nullptr;
    while (git_config_next(&entry, iterator.get()) == 0) {
        // filter.lfs.clean gives lfs. The cut is at the last dot, so a driver whose name has dots
        // keeps them: filter.a.b.smudge gives a.b.
        const std::string_view name = entry->name + std::strlen("filter.");
        drivers.emplace(name.substr(0, name.rfind('.')));
    }
    git_error_clear();
    return drivers;
}

FilterDrivers configuredFilterDrivers(git_repository* repo)
{
    git_config* raw = nullptr;
    if (git_repository_config_snapshot(&raw, repo) != 0) {
        git_error_clear();
        return {};
    }
    const ConfigHandle config(raw);
    return configuredFilterDrivers(config.get());
}

bool namesFilterDriver(git_repository* repo, const std::string& path, const FilterDrivers& drivers)
{
    const char* driver = nullptr;
    // The attribute files in the work tree are asked first and the index where they are missing. A
    // failed lookup counts as no filter.
    if (git_attr_get(&driver, repo, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), "filter") != 0) {
        git_error_clear();
        return false;
    }
    // The attribute may be set, unset or unspecified without naming anything; only a string names
    // a driver, and only a configured one counts. The type has to be tested first, since driver is
    // null for an unspecified attribute.
    return git_attr_value(driver) == GIT_ATTR_VALUE_STRING && drivers.count(driver) > 0;
}

std::vector<std::string> pathsWithFilterDriver(git_repository* repo, const std::vector<std::string>& paths)
{
    std::vector<std::string> filtered;
    if (paths.empty())
        return filtered;
    // The configuration is read once for the whole list, and not at all for an empty one. Without
    // drivers no attribute is looked up.
    const FilterDrivers drivers = configuredFilterDrivers(repo);
    if (drivers.empty())
        return filtered;
    for (const std::string& path : paths)
        if (namesFilterDriver(repo, path, drivers))
            filtered.push_back(path);
    return filtered;
}

} // namespace brantel::git
