/*
 * Lists, creates, applies, drops, pops and renames stashes through libgit2, opening the repository
 * anew for each call that takes a path. runStashStep does the work behind applyStash, dropStash
 * and popStashAt: it picks an entry by position and from then on follows it by its id, since
 * positions shift when another program stashes or drops. An apply records the paths it writes and,
 * on conflicts, how they go back. A drop first keeps a safety snapshot and does not happen without
 * one. rewriteStashMessage edits the stash reflog's file directly.
 */
#include "Stash.h"
#include "StashApplyRefusal.h"
#include "ParallelStatus.h"

#include <QSaveFile>

#include <git2.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "CommitSignature.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "SafetySnapshot.h"

using Vantorel::Log;
using Vantorel::Str;

namespace brantel::explorer {

using namespace brantel::git;
namespace {

// Copies by length, and gives an empty string for a null pointer, from which std::string must not
// be built.
std::string text(const Str& value)
{
    return value.c_str() ? std::string(value.c_str(), static_cast<size_t>(value.length())) : std::string();
}

std::string oidText(const git_oid* oid)
{
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, oid);
    return hex;
}

// Writes what failed to standard error and leaves it, with libgit2's reason when it gave one, in
// error. Always false.
bool stashFailure(std::string* error, const std::string& what)
{
    std::cerr << what << '\n';
    if (error)
        *error = hasLastGitError() ? what + ": " + lastGitErrorMessage() : what;
    return false;
}

// Logs nothing on failure, unlike openRepository, so that each caller can report it in its own
// words. Null when the repository cannot be opened.
RepositoryHandle openAt(const Str& path)
{
    ensureLibgit2Initialized();
    git_repository* repo = nullptr;
    if (git_repository_open_ext(&repo, path.c_str() ? path.c_str() : "", 0, nullptr) != 0) {
        if (repo)
            git_repository_free(repo);
        return nullptr;
    }
    return RepositoryHandle(repo);
}

// What collectStash needs, passed through libgit2's void pointer. Both pointers are borrowed and
// have to last only for the one git_stash_foreach call.
struct ListContext {
    git_repository* repo;
    std::vector<Stash>* list;
};

// Called by git_stash_foreach once per entry. Returning 0 goes on to the next one; any other value
// ends the walk and makes listStashes throw.
int collectStash(size_t index, const char* message, const git_oid* stashId, void* payload)
{
    auto* context = static_cast<ListContext*>(payload);
    try {
        Stash entry;
        entry.index = static_cast<int32_t>(index);
        entry.message = message ? message : "";
        entry.stashId = oidText(stashId);
        git_commit* raw = nullptr;
        // An entry whose commit cannot be read is still listed, with its commit fields empty, so
        // that the positions of the others stay complete.
        if (git_commit_lookup(&raw, context->repo, stashId) == 0) {
            CommitHandle commit(raw);
            entry.commitId = oidText(git_commit_id(commit.get()));
            const char* commitMessage = git_commit_message(commit.get());
            entry.commitMessage = commitMessage ? commitMessage : "";
            if (const git_signature* committer = git_commit_committer(commit.get())) {
                entry.committerName = committer->name ? committer->name : "";
                entry.committerEmail = committer->email ? committer->email : "";
            }
            // The first parent is the commit that HEAD was at when the stash was made.
            if (const git_oid* parent = git_commit_parent_id(commit.get(), 0))
                entry.parentCommitId = oidText(parent);
        }
        context->list->push_back(std::move(entry));
        return 0;
    } catch (...) {
        // No exception may unwind through libgit2's C frames.
        return GIT_EUSER;
    }
}

// A reflog entry is one line, so line breaks become blanks before the ends are trimmed: "\n
// fix\nmenu " becomes "fix menu". Tabs inside the text stay. A message of blanks alone gives an
// empty string, which the caller refuses.
std::string cleanMessage(std::string message)
{
    for (char& c : message)
        if (c == '\r' || c == '\n')
            c = ' ';
    const char* blanks = " \t\v\f";
    const size_t first = message.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const size_t last = message.find_last_not_of(blanks);
    return message.substr(first, last - first + 1);
}

} // namespace

// Newest first, as git numbers stashes from 0. Throws when the walk fails, so that an unreadable
// list is not mistaken for an empty one; the callers here catch it.
std::vector<Stash> listStashes(git_repository* repo)
{
    std::vector<Stash> list;
    ListContext context{repo, &list};
    if (git_stash_foreach(repo, collectStash, &context) != 0)
        throw std::runtime_error("Failed to list stashes");
    return list;
}

// The returned list is empty both on failure and when there are no stashes; only error, cleared at
// the start, tells the two apart.
std::vector<Stash> readStashList(const Str& path, std::string* error)
{
    if (error)
        error->clear();
    RepositoryHandle repo = openAt(path);
    if (!repo) {
        stashFailure(error, "Failed to open repository.");
        return {};
    }
    std::vector<Stash> list;
    try {
        list = listStashes(repo.get());
    } catch (const std::exception& thrown) {
        stashFailure(error, thrown.what());
        return {};
    }
    for (const Stash& entry : list) {
        std::string message;
        message += "Stash Index: " + std::to_string(entry.index) + "\n";
        message += entry.message + "\n";
        message += "Stash ID: " + entry.stashId + "\n";
        message += "Commit ID: " + entry.commitId + "\n";
        message += "Head Commit ID: " + entry.parentCommitId + "\n";
        message += "Commit Message: " + entry.commitMessage + "\n";
        message += "Committer Name: " + entry.committerName + "\n";
        message += "Committer Email: " + entry.committerEmail + "\n";
        message.append(29, '-').append("\n");
        Log::info(Str(message.c_str()));
    }
    return list;
}

// GIT_STASH_DEFAULT leaves untracked and ignored files where they are. With no local changes
// libgit2 reports that there is nothing to stash, and this returns false like any other failure.
bool createStash(const Str& path, const Str& message, std::string* error)
{
    RepositoryHandle repo = openAt(path);
    if (!repo)
        return stashFailure(error, "Failed to open the repository");
    // The stasher as git would rank it (commitSignature).
    const SignatureHandle signature = commitSignature(repo.get());
    if (!signature)
        return stashFailure(error, "Failed to get signature");
    git_oid stashId;
    // Held until the function returns, so it spans the save, which resets the index and the work
    // tree.
    const brantel::git::IndexWriteTurn indexTurn;
    if (git_stash_save(&stashId, repo.get(), signature.get(), message.c_str(), GIT_STASH_DEFAULT) != 0)
        return stashFailure(error, "Failed to create stash");
    std::cout << "Stash created with message: " << text(message) << '\n';
    return true;
}

namespace {

// Where the stash with the id is in the list now: another program may have stashed or dropped
// since the list was read. -1 when it is not there.
int positionOf(git_repository* repo, const std::string& stashId)
{
    // A list that cannot be read also ends in -1, so the caller treats the stash as gone and
    // applies nothing.
    try {
        for (const Stash& entry : listStashes(repo))
            if (entry.stashId == stashId)
                return entry.index;
    } catch (const std::exception&) {
    }
    return -1;
}

// Drops the stash entry whose id is stashId, wherever it is now, as git_stash_drop drops one by
// position: under the stash ref's lock, so that a stash pushed meanwhile is neither dropped nor
// lost. GIT_ENOTFOUND when no entry has the id.
int dropById(git_repository* repo, const std::string& stashId)
{
    git_oid wanted;
    if (git_oid_fromstr(&wanted, stashId.c_str()) != 0)
        return -1;
    git_transaction* rawTransaction = nullptr;
    int error = git_transaction_new(&rawTransaction, repo);
    if (error != 0)
        return error;
    // Freeing the transaction without a commit releases the lock and changes nothing, so each
    // early return below leaves the list as it was.
    const GitHandle<git_transaction, git_transaction_free> transaction(rawTransaction);
    // The lock comes before the reflog is read. In the other order a stash pushed in between would
    // be missing from the copy that is written back.
    if ((error = git_transaction_lock_ref(transaction.get(), "refs/stash")) != 0)
        return error;
    git_reflog* rawReflog = nullptr;
    if ((error = git_reflog_read(&rawReflog, repo, "refs/stash")) != 0)
        return error;
    const GitHandle<git_reflog, git_reflog_free> reflog(rawReflog);
    // Entry 0 of the reflog as libgit2 counts is the newest, the same order as the stash list.
    size_t position = 0;
    const size_t count = git_reflog_entrycount(reflog.get());
    while (position < count && !git_oid_equal(git_reflog_entry_id_new(git_reflog_entry_byindex(reflog.get(), position)),
                                              &wanted))
        ++position;
    if (position == count) {
        // Recorded as libgit2's last error, because runStashStep builds its message from there.
        git_error_set_str(GIT_ERROR_STASH, ("the stash " + stashId + " is no longer in the list").c_str());
        return GIT_ENOTFOUND;
    }
    // The true makes libgit2 correct the old id in the neighbouring entry, so that the chain of
    // old and new ids has no gap. The reflog on disk changes only with the commit at the end.
    if ((error = git_reflog_drop(reflog.get(), position, true)) != 0 ||
        (error = git_transaction_set_reflog(transaction.get(), "refs/stash", reflog.get())) != 0)
        return error;
    // refs/stash must name the newest entry left. With A, B and C, newest first, dropping A moves
    // it to B, dropping B or C leaves it at A, and dropping the last one left removes the ref.
    if (git_reflog_entrycount(reflog.get()) == 0)
        error = git_transaction_remove(transaction.get(), "refs/stash");
    else if (position == 0)
        error = git_transaction_set_target(transaction.get(), "refs/stash",
                                           git_reflog_entry_id_new(git_reflog_entry_byindex(reflog.get(), 0)), nullptr,
                                           nullptr);
    return error != 0 ? error : git_transaction_commit(transaction.get());
}

std::function<void(StashStepPoint)>& stashStepHook()
{
    // One function for the whole program, set by setStashStepHook and empty until then, so
    // runStashStep tests it before calling.
    static std::function<void(StashStepPoint)> hook;
    return hook;
}

// Applies the stash at a position of the list as it is now. True also covers an apply that left
// conflicts, as libgit2 returns 0 for it, so the caller has to look at the index afterwards.
bool applyAt(git_repository* repo, int index, std::string* error)
{
    git_stash_apply_options options;
    if (git_stash_apply_options_init(&options, GIT_STASH_APPLY_OPTIONS_VERSION) != 0)
        return stashFailure(error, "Failed to initialize stash apply options");
    // libgit2 1.5 may leave the strategy 0, which is a dry run, not the safe checkout meant here.
    options.checkout_options = makeCheckoutOptions(CheckoutMode::Safe);
    // Quiet here: each caller names the failure in its own words.
    if (index < 0) {
        // Refused here because the cast to size_t below would turn a negative index into a huge
        // one.
        if (error)
            *error = "no stashed state at position " + std::to_string(index);
        return false;
    }
    // The files a refused apply means are named with libgit2's reason.
    std::vector<std::string> conflicting;
    // During the checkout libgit2 reports each path that blocks it to the callback. The payload
    // points at the local vector, which outlives the call.
    options.checkout_options.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
    options.checkout_options.notify_cb = noteStashConflict;
    options.checkout_options.notify_payload = &conflicting;
    const brantel::git::IndexWriteTurn indexTurn;
    // Cleared so that the reason read after a failure comes from this apply and not from an
    // earlier call.
    git_error_clear();
    if (const int code = git_stash_apply(repo, static_cast<size_t>(index), &options); code != 0) {
        if (error)
            *error = stashApplyRefusal(repo, code, hasLastGitError() ? lastGitErrorMessage() : "unknown libgit2 error",
                                       conflicting);
        return false;
    }
    return true;
}

// Null for a null commit as well, which lets readStashPaths pass a third parent that is not there.
TreeHandle treeOf(git_commit* commit)
{
    git_tree* tree = nullptr;
    if (!commit || git_commit_tree(&tree, commit) != 0)
        return nullptr;
    return TreeHandle(tree);
}

// The paths at which two trees differ; a null tree is the empty one.
bool addChangedPaths(git_repository* repo, git_tree* from, git_tree* to, std::vector<std::string>& paths)
{
    git_diff_options options;
    git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
    git_diff* raw = nullptr;
    if (git_diff_tree_to_tree(&raw, repo, from, to, &options) != 0)
        return false;
    DiffHandle diff(raw);
    // Appends without clearing, so one list can gather several comparisons. Renames are not
    // searched for: a moved file gives two entries, its old path and its new one.
    for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
        paths.emplace_back(delta->new_file.path ? delta->new_file.path : delta->old_file.path);
    }
    return true;
}

// A stash commit has its base as first parent, the stashed index as second, the untracked files
// (when stashed) as third; its own tree is the stashed work tree.
bool readStashPaths(git_repository* repo, const std::string& stashId, StashStepResult& result)
{
    git_oid id;
    git_commit* raw = nullptr;
    if (git_oid_fromstr(&id, stashId.c_str()) != 0 || git_commit_lookup(&raw, repo, &id) != 0)
        return false;
    CommitHandle stash(raw);
    // Parents the commit does not have stay null. A stash without untracked files has only two.
    CommitHandle parents[3];
    for (unsigned int i = 0; i < 3 && i < git_commit_parentcount(stash.get()); ++i) {
        git_commit* parent = nullptr;
        if (git_commit_parent(&parent, stash.get(), i) != 0)
            return false;
        parents[i].reset(parent);
    }
    const TreeHandle base = treeOf(parents[0].get());
    const TreeHandle index = treeOf(parents[1].get());
    const TreeHandle work = treeOf(stash.get());
    const TreeHandle untracked = treeOf(parents[2].get());
    // Only the untracked tree may be missing; without the other three the commit is not a stash
    // that can be described.
    if (!base || !index || !work)
        return false;
    if (!addChangedPaths(repo, base.get(), index.get(), result.staged))
        return false;
    std::vector<std::string>& written = result.written;
    // Starts from the staged paths because a change that was staged and then undone in the work
    // tree shows up only there. Paths found by both comparisons come twice: {a, b} and {b, c} give
    // a, b, b, c, and sorting with unique leaves a, b, c. Untracked files go into their own list.
    written = result.staged;
    if (!addChangedPaths(repo, base.get(), work.get(), written) ||
        (untracked && !addChangedPaths(repo, nullptr, untracked.get(), result.untracked)))
        return false;
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    return true;
}

// Empty when there are no conflicts, but also when the index cannot be read.
std::vector<std::string> conflictedPaths(git_repository* repo)
{
    std::vector<std::string> paths;
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repo) != 0)
        return paths;
    IndexHandle index(rawIndex);
    git_index_conflict_iterator* rawIterator = nullptr;
    // The forced read drops the copy in memory and takes the index from disk.
    if (git_index_read(index.get(), true) != 0 || !git_index_has_conflicts(index.get()) ||
        git_index_conflict_iterator_new(&rawIterator, index.get()) != 0)
        return paths;
    ConflictIteratorHandle iterator(rawIterator);
    const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
    while (git_index_conflict_next(&ancestor, &ours, &theirs, iterator.get()) == 0) {
        // A side that lacks the file is null, for example ours when it was deleted here and
        // changed in the stash, so the path comes from whichever side exists.
        const git_index_entry* entry = ours ? ours : theirs ? theirs : ancestor;
        if (entry && entry->path)
            paths.emplace_back(entry->path);
    }
    return paths;
}

// After an apply with conflicts, the paths it changed and how each goes back. libgit2 applies
// only onto an index that matches HEAD, and leaves what it applied staged or conflicted: every
// path whose index now differs from HEAD is one it changed (a path the stash and HEAD changed
// alike, or both deleted, it did not touch, nor the user's edits beside). HEAD's paths go back
// with git restore; the others, new or left in conflict (a stash edit of a file HEAD deleted),
// with git rm.
bool readUndo(git_repository* repo, StashStepResult& result)
{
    git_object* rawHead = nullptr;
    git_index* rawIndex = nullptr;
    if (git_revparse_single(&rawHead, repo, "HEAD^{tree}") != 0)
        return false;
    // The cast holds because "^{tree}" makes revparse return a tree object.
    const TreeHandle head(reinterpret_cast<git_tree*>(rawHead));
    if (git_repository_index(&rawIndex, repo) != 0)
        return false;
    const IndexHandle index(rawIndex);
    git_diff* raw = nullptr;
    if (git_index_read(index.get(), true) != 0 || git_diff_tree_to_index(&raw, repo, head.get(), index.get(), nullptr) != 0)
        return false;
    const DiffHandle diff(raw);
    // A conflicted path may turn up again in the comparison below, so the combined list is sorted
    // and made unique before it is divided.
    std::vector<std::string> changed = result.conflicts;
    for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
        changed.emplace_back(delta->new_file.path ? delta->new_file.path : delta->old_file.path);
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (const std::string& path : changed) {
        // The lookup only answers whether HEAD has the path. On failure the entry stays null,
        // which git_tree_entry_free accepts.
        git_tree_entry* entry = nullptr;
        const bool inHead = git_tree_entry_bypath(&entry, head.get(), path.c_str()) == 0;
        git_tree_entry_free(entry);
        (inHead ? result.restoredFromHead : result.removedAgain).push_back(path);
    }
    return true;
}

// The folders on the way to the paths that the work tree does not have: an apply makes them.
std::set<std::string> missingFolders(git_repository* repo, const std::vector<std::string>& paths)
{
    std::set<std::string> missing;
    // Null for a bare repository, otherwise a path that ends in a slash, so a folder can be
    // appended directly.
    const char* workdir = git_repository_workdir(repo);
    if (!workdir)
        return missing;
    for (const std::string& path : paths)
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            // For "a/b/c.txt" the loop tests "a" and then "a/b"; the file itself is never tested.
            const std::string folder = path.substr(0, slash);
            std::error_code failed;
            // symlink_status does not follow links, so a link whose target is gone still counts as
            // present and is not taken for a folder the apply will make.
            if (!missing.count(folder) && !std::filesystem::exists(std::filesystem::symlink_status(workdir + folder, failed)))
                missing.insert(folder);
        }
    return missing;
}

// The lines standard output and standard error have always had: Apply Stash and Delete Stash
// say their own, a pop says each of its two steps.
void say(StashStep step, bool dropping, int index, bool ok)
{
    // dropping says which half of the step is reported, and own whether that half is the whole
    // step. A Drop at 0 prints "Successfully deleted stash at index: 0", while the second half of
    // a Pop prints "Stash at index 0 dropped successfully."
    const bool own = step == (dropping ? StashStep::Drop : StashStep::Apply);
    if (ok && own)
        std::cout << "Successfully " << (dropping ? "deleted" : "applied") << " stash at index: " << index << '\n';
    else if (ok)
        std::cout << "Stash at index " << index << (dropping ? " dropped" : " applied") << " successfully." << '\n';
    else if (own)
        std::cerr << "Failed to " << (dropping ? "delete" : "apply") << " stash at index: " << index << '\n';
    else
        std::cerr << "Failed to " << (dropping ? "drop" : "apply") << " stash" << '\n';
}

} // namespace

void setStashStepHook(std::function<void(StashStepPoint)> hook)
{
    stashStepHook() = std::move(hook);
}

// Runs in a fixed order: pick the entry, apply it (Apply and Pop), stop on conflicts, keep a
// snapshot, drop (Drop and Pop). The flags in the result tell how far it came, so applied can be
// true with dropped false and an error set.
StashStepResult runStashStep(const Str& path, StashStep step, int index, const std::string& expectedId,
                             const std::string& stepName)
{
    StashStepResult result;
    RepositoryHandle repo = openAt(path);
    if (!repo) {
        std::cerr << "Failed to open repository at path: " << text(path) << '\n';
        result.error = "Failed to open the repository";
        return result;
    }
    std::vector<Stash> stashes;
    try {
        stashes = listStashes(repo.get());
    } catch (const std::exception& thrown) {
        result.error = std::string("The stash list cannot be read: ") + thrown.what();
        return result;
    }
    const auto chosen = std::find_if(stashes.begin(), stashes.end(), [index](const Stash& s) { return s.index == index; });
    // An empty expectedId accepts whatever stash is at the position. With an id given, a different
    // stash there or no stash at all makes the result stale, and nothing is touched.
    if (chosen == stashes.end() || (!expectedId.empty() && chosen->stashId != expectedId)) {
        result.stale = !expectedId.empty();
        result.error = chosen == stashes.end() ? "no stashed state at position " + std::to_string(index)
                                               : "the stash at position " + std::to_string(index) + " is now another one";
        say(step, step == StashStep::Drop, index, false);
        return result;
    }
    result.stash = *chosen;

    if (step != StashStep::Drop) {
        // Read before the apply, so that a stash whose changes cannot be listed is not applied at
        // all.
        if (!readStashPaths(repo.get(), chosen->stashId, result)) {
            say(step, false, index, false);
            result.error = std::string("Failed to apply stash: its changes cannot be read (") + lastGitErrorMessage() + ")";
            return result;
        }
        // Has to come before the apply, which creates these folders; afterwards they could not be
        // told from folders that were there already.
        const std::set<std::string> missing = missingFolders(repo.get(), result.untracked);
        // The list was read before the paths: the stash is applied where it is now.
        std::string reason;
        const int now = positionOf(repo.get(), chosen->stashId);
        if (now < 0)
            reason = "the stash " + chosen->stashId + " is no longer in the list";
        else
            result.applied = applyAt(repo.get(), now, &reason);
        say(step, false, index, result.applied);
        if (!result.applied) {
            result.error = "Failed to apply stash: " + reason;
            return result;
        }
        // libgit2 reports success after writing conflicts into the index and the files: as with
        // git stash pop, such a stash stays in the list.
        result.conflicts = conflictedPaths(repo.get());
        // A failure here sets only the error text. applied stays true, since the files have been
        // written.
        if (!result.conflicts.empty() && !readUndo(repo.get(), result))
            result.error = std::string("The way back cannot be read: ") + lastGitErrorMessage();
        // The set is sorted, so "a" comes before "a/b". Filling the list from the back puts the
        // inner folder first, the order in which empty folders can be removed.
        if (!result.conflicts.empty())
            result.madeFolders.assign(missing.rbegin(), missing.rend());
        if (step == StashStep::Apply || !result.conflicts.empty())
            return result;
    }
    // `git stash apply --index <ref>` of the kept commit gives a dropped stash back, and after a
    // pop `git restore --staged --source=<ref>^2` what it had staged.
    const SafetySnapshot kept = keepSafetySnapshot(repo.get(), chosen->stashId, stepName);
    // No snapshot, no drop. For a Pop the apply has already happened, so the stash is then both
    // applied and still in the list.
    if (!kept.ok) {
        const std::string why = "the stash cannot be kept first (" + kept.error + ")";
        Log::warningf("The stash at index %d is not dropped: %s\n", index, why.c_str());
        result.error = why;
        say(step, true, index, false);
        return result;
    }
    // Set before the drop, so the snapshot's name is reported even when the drop fails.
    result.keptIn = kept.refName;
    if (const auto& hook = stashStepHook())
        hook(StashStepPoint::BeforeDrop);
    // Cleared so that the message below gives the drop's own reason.
    git_error_clear();
    // Goes by id and not by index, as the position may have moved since the list was read.
    result.dropped = dropById(repo.get(), chosen->stashId) == 0;
    say(step, true, index, result.dropped);
    if (!result.dropped)
        result.error = "Failed to drop stash: " + (hasLastGitError() ? lastGitErrorMessage() : std::string("unknown libgit2 error"));
    return result;
}

// True also when the stash was applied with conflicts; neither they nor a reason for failure reach
// the caller from here.
bool applyStash(const Str& path, int index)
{
    return runStashStep(path, StashStep::Apply, index, std::string(), "Apply Stash").applied;
}

// keptIn is always overwritten, with an empty string when no snapshot was made. error is written
// only when the stash was not dropped.
bool dropStash(const Str& path, int index, std::string* keptIn, std::string* error)
{
    const StashStepResult result = runStashStep(path, StashStep::Drop, index, std::string(), "Delete Stash");
    if (keptIn)
        *keptIn = result.keptIn;
    if (error && !result.dropped)
        *error = result.error;
    return result.dropped;
}

// True only when the stash was both applied and dropped. On failure the message tells three cases
// apart: not applied, applied with conflicts, and applied cleanly but not dropped. Only the first
// leaves the changes out of the work tree.
bool popStashAt(const Str& path, int index, std::string* error)
{
    const StashStepResult result = runStashStep(path, StashStep::Pop, index, std::string(), "Pop Stash");
    if (error && !result.dropped) {
        if (!result.applied)
            *error = result.error + "\nThe stash is kept.";
        else if (!result.conflicts.empty())
            *error = "The stash was applied with conflicts; it stays in the list.";
        else
            *error = result.error + "\nThe stash was applied and stays in the list.";
    }
    return result.applied && result.dropped;
}

// Changes the text that the stash list shows, which comes from the reflog. The stash commit keeps
// its own message, and its id stays the same.
bool rewriteStashMessage(const Str& path, int index, const Str& message)
{
    if (path.isNullOrEmpty() || message.isNullOrEmpty() || index < 0) {
        Log::warning("Invalid stash message update request.\n");
        return false;
    }
    const std::string cleaned = cleanMessage(text(message));
    if (cleaned.empty()) {
        Log::warning("Refusing to update stash with an empty message.\n");
        return false;
    }

    std::string stashId;
    std::string reflogPath;
    {
        // The repository serves only to find the stash's id and the reflog's path. It is closed at
        // the end of this block, before the file is read and replaced.
        RepositoryHandle repo = openAt(path);
        if (!repo) {
            Log::warningf("Failed to open repository for stash message update: %s\n", path.c_str());
            return false;
        }
        std::vector<Stash> stashes;
        try {
            stashes = listStashes(repo.get());
        } catch (const std::exception& error) {
            Log::warningf("Failed to list stashes before message update: %s\n", error.what());
            return false;
        }
        if (static_cast<size_t>(index) >= stashes.size()) {
            Log::warningf("Cannot update stash message; stash index is out of range: %d\n", index);
            return false;
        }
        stashId = stashes[static_cast<size_t>(index)].stashId;
        // refs/stash is shared by all worktrees of a repository, so its reflog lies in the common
        // folder and not in a linked worktree's own git folder.
        const char* common = git_repository_commondir(repo.get());
        reflogPath = common && common[0] ? common : git_repository_path(repo.get());
        if (!reflogPath.empty() && reflogPath.back() != '/')
            reflogPath += '/';
        reflogPath += "logs/refs/stash";
    }

    std::string content;
    {
        // Binary, so that the lines which are not changed are written back byte for byte.
        std::ifstream in(reflogPath, std::ios::binary);
        if (!in) {
            Log::warningf("Cannot open stash reflog for message update: %s\n", reflogPath.c_str());
            return false;
        }
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Remembered so that the file ends as it did before.
    const bool endsWithLineFeed = !content.empty() && content.back() == '\n';
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets a final line feed produce one last empty piece: "x\ny\n" gives "x", "y" and "",
    // and the empty one is removed below.
    while (start <= content.size()) {
        const size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    if (endsWithLineFeed && !lines.empty() && lines.back().empty())
        lines.pop_back();

    // The reflog runs oldest first; stash 0 is its last line.
    if (static_cast<size_t>(index) >= lines.size()) {
        Log::warningf("Cannot update stash message; stash reflog index is out of range: %d\n", index);
        return false;
    }
    // With three lines, index 0 picks the third and index 2 the first. The check above keeps the
    // subtraction from wrapping.
    std::string& line = lines[lines.size() - 1 - static_cast<size_t>(index)];
    // In a reflog line the ids, the name and the time come before the first tab and the message
    // after it.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
        Log::warning("Cannot update stash message; stash reflog entry has no message field.\n");
        return false;
    }
    {
        std::istringstream fields(line.substr(0, tab));
        std::string oldId, newId;
        if ((fields >> oldId >> newId) && newId != stashId)
            Log::warning("Stash reflog oid mismatch while updating message; continuing with selected index.\n");
    }
    // Everything up to and including the tab stays, so ids, name and time are unchanged.
    line = line.substr(0, tab + 1) + cleaned;

    std::string rewritten;
    rewritten.reserve(content.size() + cleaned.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Line feeds go between the lines only; the last one is added below when the file had it.
        if (i)
            rewritten += '\n';
        rewritten += lines[i];
    }
    if (endsWithLineFeed)
        rewritten += '\n';

    // Written beside the reflog and renamed over it, so that a failed write leaves the old file.
    QSaveFile out(QString::fromStdString(reflogPath));
    if (!out.open(QIODevice::WriteOnly)) {
        Log::warningf("Cannot write stash reflog for message update: %s\n", reflogPath.c_str());
        return false;
    }
    const qint64 written = out.write(rewritten.data(), static_cast<qint64>(rewritten.size()));
    // commit does the rename and, thanks to the ||, runs only after a complete write. A short
    // write therefore never replaces the reflog.
    if (written != static_cast<qint64>(rewritten.size()) || !out.commit()) {
        out.cancelWriting();
        Log::warning("Failed to write complete stash reflog during message update.\n");
        return false;
    }
    Log::infof("Updated stash message for stash %d: %s\n", index, cleaned.c_str());
    return true;
}

} // namespace brantel::explorer
