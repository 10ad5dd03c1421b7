/*
 * Merges the revision named in a git-style argument list into the current branch. runMergeCommand
 * hands over to merge, which parses the arguments, insists on a repository with no operation in
 * progress, resolves the heads and lets libgit2's analysis choose between nothing to do, a
 * fast-forward and a real merge. A real merge updates index and working tree first; then conflicts
 * are reported, or createMergeCommit records the result unless --no-commit was given. Both
 * checkouts fill a CheckoutConflicts with the files that block them, so that a refusal can name
 * them. The result is 0 or -1, and a merge that stops at conflicts also returns 0.
 */
#include <QString>
#include "ParallelStatus.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "CommitSignature.h"
#include "GitCommandArgs.h"
#include "GitCommands.h"
#include "Libgit2Support.h"
#include "Log.h"

namespace brantel::explorer {

using namespace brantel::git;

using Vantorel::Log;

namespace {

void say(const std::string& text)
{
    fputs(text.c_str(), stdout);
    Log::info(Str(text.c_str()));
}

void fail(const std::string& text)
{
    fputs(text.c_str(), stderr);
    Log::error(Str(text.c_str()));
}

void mergeUsage()
{
    say("usage: merge [--no-commit] <commit...>\n");
}

// Working-tree files a checkout would have to overwrite, by kind, collected so that the
// refusal can name them as git does.
struct CheckoutConflicts {
    // Files the checkout's baseline knows; those it does not know go to untracked.
    std::vector<std::string> changed;
    std::vector<std::string> untracked;
    bool empty() const { return changed.empty() && untracked.empty(); }
};

// Called by libgit2 once per blocking file. A null baseline means that the path is not in the tree
// the checkout starts from, so the file in the way is untracked.
int collectConflict(git_checkout_notify_t, const char* path, const git_diff_file* baseline, const git_diff_file*,
                    const git_diff_file*, void* payload)
{
    auto* conflicts = static_cast<CheckoutConflicts*>(payload);
    (baseline ? conflicts->changed : conflicts->untracked).push_back(path ? path : "");
    // Zero lets libgit2 go on to the next file; another value would cancel the checkout and cut
    // the list short.
    return 0;
}

// The returned options point at conflicts, which must therefore outlive the checkout that uses
// them.
git_checkout_options refusingCheckoutOptions(CheckoutConflicts& conflicts, unsigned int extraFlags = 0)
{
    // Safe, and without GIT_CHECKOUT_ALLOW_CONFLICTS: with that flag a checkout skips a file
    // with local changes and still succeeds, so a fast-forward would move the branch past it.
    // A forced checkout would reset every locally changed file, even ones the merge does not
    // touch. Conflicts of the merge itself are still written into the files with markers.
    git_checkout_options options = makeCheckoutOptions(CheckoutMode::Safe, extraFlags);
    // Without this flag the callback would not be called for blocking files, and a refusal could
    // not name them.
    options.notify_flags = GIT_CHECKOUT_NOTIFY_CONFLICT;
    options.notify_cb = collectConflict;
    options.notify_payload = &conflicts;
    return options;
}

// Both kinds can occur in one refusal; each gets its own block, and "Aborting" closes the message
// once.
void reportRefusal(const CheckoutConflicts& conflicts)
{
    std::string text;
    if (!conflicts.changed.empty()) {
        text += "error: Your local changes to the following files would be overwritten by merge:\n";
        for (const std::string& path : conflicts.changed)
            text += "\t" + path + "\n";
        text += "Please commit your changes or stash them before you merge.\n";
    }
    if (!conflicts.untracked.empty()) {
        text += "error: The following untracked working tree files would be overwritten by merge:\n";
        for (const std::string& path : conflicts.untracked)
            text += "\t" + path + "\n";
        text += "Please move or remove them before you merge.\n";
    }
    text += "Aborting\n";
    fail(text);
}

// libgit2 refuses a merge over local changes before its checkout starts, without naming the
// files: find the paths the merge changes and the local changes among them.
void collectMergeRefusal(git_repository* repo, const git_annotated_commit* theirs, const git_merge_options& options,
                         CheckoutConflicts& conflicts)
{
    // Every early return in this function leaves conflicts as it was, so the caller then shows
    // only libgit2's general error.
    git_object* rawOurs = nullptr;
    if (git_revparse_single(&rawOurs, repo, "HEAD^{commit}") != 0)
        return;
    CommitHandle ours(reinterpret_cast<git_commit*>(rawOurs));
    git_commit* rawTheirs = nullptr;
    if (git_commit_lookup(&rawTheirs, repo, git_annotated_commit_id(theirs)) != 0)
        return;
    CommitHandle theirCommit(rawTheirs);
    git_index* rawMerged = nullptr;
    // This merge happens in memory: neither the repository's index nor the working tree is
    // touched. With the caller's options it gives the same result as the refused merge.
    if (git_merge_commits(&rawMerged, repo, ours.get(), theirCommit.get(), &options) != 0)
        return;
    IndexHandle merged(rawMerged);
    git_tree* rawTree = nullptr;
    if (git_commit_tree(&rawTree, ours.get()) != 0)
        return;
    TreeHandle ourTree(rawTree);
    git_diff* rawDiff = nullptr;
    // The difference between our tree and the merged index is what the merge would write to disk.
    // Local changes to other files do not block it and must not be named.
    if (git_diff_tree_to_index(&rawDiff, repo, ourTree.get(), merged.get(), nullptr) != 0)
        return;
    DiffHandle diff(rawDiff);
    std::unordered_set<std::string> touched;
    for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
        touched.insert(delta->old_file.path);
        touched.insert(delta->new_file.path);
    }
    // Conflicted paths are also taken from the conflict list. Any of the three sides can be null,
    // for example the ancestor when both sides added the file.
    const git_index_entry *ancestor = nullptr, *ourEntry = nullptr, *theirEntry = nullptr;
    git_index_conflict_iterator* rawConflicts = nullptr;
    if (git_index_conflict_iterator_new(&rawConflicts, merged.get()) == 0) {
        ConflictIteratorHandle conflictsOfMerge(rawConflicts);
        while (git_index_conflict_next(&ancestor, &ourEntry, &theirEntry, conflictsOfMerge.get()) == 0)
            for (const git_index_entry* entry : {ancestor, ourEntry, theirEntry})
                if (entry)
                    touched.insert(entry->path);
    }

    git_status_options statusOptions;
    git_status_options_init(&statusOptions, GIT_STATUS_OPTIONS_VERSION);
    // Without the recursion an untracked folder would be listed as "dir/" alone, which never
    // equals a touched path such as "dir/a.txt".
    statusOptions.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
    git_status_list* rawStatus = nullptr;
    if (git_status_list_new(&rawStatus, repo, &statusOptions) != 0)
        return;
    StatusListHandle status(rawStatus);
    for (size_t i = 0; i < git_status_list_entrycount(status.get()); ++i) {
        const git_status_entry* entry = git_status_byindex(status.get(), i);
        // A file whose change is only staged has no index_to_workdir delta, so head_to_index
        // supplies the path. Only a purely untracked file counts as untracked below; a newly
        // staged one goes to changed.
        const git_diff_delta* delta = entry->index_to_workdir ? entry->index_to_workdir : entry->head_to_index;
        if (!delta || !touched.count(delta->old_file.path))
            continue;
        (entry->status == GIT_STATUS_WT_NEW ? conflicts.untracked : conflicts.changed).push_back(delta->old_file.path);
    }
}

// Tries the text as a reference name first, then as any revision expression, such as a hash or
// "HEAD~2". Returns libgit2's error code, with out set on success.
int resolveRefish(AnnotatedCommitHandle& out, git_repository* repo, const char* refish)
{
    git_reference* rawRef = nullptr;
    if (git_reference_dwim(&rawRef, repo, refish) == 0) {
        ReferenceHandle ref(rawRef);
        git_annotated_commit* raw = nullptr;
        // Made from the reference, the annotated commit keeps the branch name along with the id. A
        // name that matches a reference does not fall through to revparse, even when this call
        // fails.
        const int error = git_annotated_commit_from_ref(&raw, repo, ref.get());
        out.reset(raw);
        return error;
    }
    git_object* rawObject = nullptr;
    int error = git_revparse_single(&rawObject, repo, refish);
    if (error == 0) {
        ObjectHandle object(rawObject);
        git_annotated_commit* raw = nullptr;
        error = git_annotated_commit_lookup(&raw, repo, git_object_id(object.get()));
        out.reset(raw);
    }
    return error;
}

// Checks out targetId, then moves the current branch to it, or creates the branch when HEAD is
// unborn. Returns 0, or -1 after reporting the failure.
int fastForward(git_repository* repo, const git_oid* targetId, bool unborn)
{
    ReferenceHandle headRef;
    std::string branchName;
    if (unborn) {
        git_reference* raw = nullptr;
        // On an unborn branch git_repository_head fails, as HEAD names a branch that does not
        // exist yet. HEAD itself is read instead, and its target, such as "refs/heads/main", is
        // the branch to create.
        if (git_reference_lookup(&raw, repo, "HEAD") != 0) {
            fail("failed to lookup HEAD ref\n");
            return -1;
        }
        ReferenceHandle head(raw);
        const char* target = git_reference_symbolic_target(head.get());
        if (!target) {
            fail("failed to lookup HEAD ref\n");
            return -1;
        }
        // Copied, because target points into the reference that head frees at the end of this
        // block.
        branchName = target;
    } else {
        git_reference* raw = nullptr;
        // Gives the branch HEAD points to, or HEAD itself when it is detached; the update below
        // then moves whichever it is.
        if (git_repository_head(&raw, repo) != 0) {
            fail("failed to get HEAD reference\n");
            return -1;
        }
        headRef.reset(raw);
    }

    git_object* rawTarget = nullptr;
    if (git_object_lookup(&rawTarget, repo, targetId, GIT_OBJECT_COMMIT) != 0) {
        char id[GIT_OID_HEXSZ + 1];
        git_oid_tostr(id, sizeof id, targetId);
        fail(std::string("failed to lookup OID ") + id + "\n");
        return -1;
    }
    ObjectHandle target(rawTarget);

    // The checkout comes before the branch is created or moved, so that a refused checkout
    // leaves the branch (or the unborn HEAD) where it was.
    CheckoutConflicts conflicts;
    const git_checkout_options checkout = refusingCheckoutOptions(conflicts);
    // Lives until the function returns, so it spans the checkout and the reference update after
    // it.
    const brantel::git::IndexWriteTurn indexTurn;
    if (git_checkout_tree(repo, target.get(), &checkout) != 0) {
        // Filled only when files blocked the checkout. Any other failure, such as an unreadable
        // object, shows just the line below.
        if (!conflicts.empty())
            reportRefusal(conflicts);
        fail("failed to checkout HEAD reference\n");
        return -1;
    }

    // Neither update overwrites someone else's work: creation without force fails if the branch
    // has appeared meanwhile, and set_target fails if the branch has moved since it was read.
    git_reference* rawMoved = nullptr;
    if (unborn) {
        if (git_reference_create(&rawMoved, repo, branchName.c_str(), targetId, 0, nullptr) != 0) {
            fail("failed to create master reference\n");
            return -1;
        }
    } else if (git_reference_set_target(&rawMoved, headRef.get(), targetId, nullptr) != 0) {
        fail("failed to move HEAD reference\n");
        return -1;
    }
    git_reference_free(rawMoved);
    return 0;
}

// Writes one line per conflicted path to stderr and to both log levels. The index is only read.
void reportConflicts(git_index* index)
{
    git_index_conflict_iterator* rawIterator = nullptr;
    if (!reportGitError(git_index_conflict_iterator_new(&rawIterator, index), "failed to create conflict iterator",
                        nullptr))
        return;
    ConflictIteratorHandle iterator(rawIterator);
    const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
    int error = 0;
    while ((error = git_index_conflict_next(&ancestor, &ours, &theirs, iterator.get())) == 0) {
        // A side is missing in modify/delete conflicts.
        std::string line;
        // A file changed by us and deleted by them gives "conflict: a:f.txt o:f.txt t:NULL".
        appendFormat(line, "conflict: a:%s o:%s t:%s\n", ancestor && ancestor->path ? ancestor->path : "NULL",
                     ours && ours->path ? ours->path : "NULL", theirs && theirs->path ? theirs->path : "NULL");
        fputs(line.c_str(), stderr);
        const Str text(line.c_str());
        Log::info(text);
        Log::error(text);
    }
    // GIT_ITEROVER is the normal end of the list; any other code means that it was cut short.
    if (error != GIT_ITEROVER)
        fputs("error iterating conflicts\n", stderr);
}

// The identity git would give the merge (commitSignature); a merge without one fails rather than
// committing under an invented name.
SignatureHandle mergeSignature(git_repository* repo)
{
    SignatureHandle signature = commitSignature(repo);
    // commitSignature gives back only a handle, so -1 serves as the error code that makes this
    // report a failure.
    if (!signature)
        reportGitError(-1, "failed to create signature", nullptr);
    return signature;
}

// Commits the merged index with HEAD as first parent and the merged heads after it, in the order
// given. The caller must have ruled out conflicts, since an index that holds some cannot be
// written as a tree.
int createMergeCommit(git_repository* repo, git_index* index, const char* firstHead,
                      const std::vector<AnnotatedCommitHandle>& annotated)
{
    git_reference* rawHead = nullptr;
    if (!reportGitError(git_repository_head(&rawHead, repo), "failed to get repo HEAD", nullptr))
        return -1;
    ReferenceHandle headRef(rawHead);

    AnnotatedCommitHandle mergeCommit;
    if (resolveRefish(mergeCommit, repo, firstHead) != 0) {
        fail(std::string("failed to resolve refish ") + firstHead + "\n");
        return -1;
    }

    git_reference* rawMergeRef = nullptr;
    const int dwim = git_reference_dwim(&rawMergeRef, repo, firstHead);
    // Not fatal: a head given as a hash matches no reference, which is reported here and only
    // changes the wording of the message below.
    reportGitError(dwim, "failed to DWIM reference", lastGitErrorMessage());
    ReferenceHandle mergeRef(dwim == 0 ? rawMergeRef : nullptr);

    std::string message;
    const char* branchName = nullptr;
    // "topic" gives "Merge branch 'topic'" and a remote branch "Merge branch 'origin/topic'". A
    // tag or a hash fails this test and gives "Merge commit" with the full id.
    if (mergeRef && (git_reference_is_branch(mergeRef.get()) || git_reference_is_remote(mergeRef.get())) &&
        git_branch_name(&branchName, mergeRef.get()) == 0) {
        appendFormat(message, "Merge %s '%s'", "branch", branchName);
    } else {
        char id[GIT_OID_HEXSZ + 1];
        git_oid_tostr(id, sizeof id, git_annotated_commit_id(mergeCommit.get()));
        appendFormat(message, "Merge %s '%s'", "commit", id);
    }

    std::vector<CommitHandle> parents;
    git_object* rawHeadCommit = nullptr;
    if (!reportGitError(git_reference_peel(&rawHeadCommit, headRef.get(), GIT_OBJECT_COMMIT),
                        "failed to peel head reference", nullptr))
        return -1;
    // HEAD's commit must come first: git_commit_create refuses to update a reference whose tip is
    // not the first parent.
    parents.emplace_back(reinterpret_cast<git_commit*>(rawHeadCommit));
    for (const AnnotatedCommitHandle& head : annotated) {
        git_commit* raw = nullptr;
        if (!reportGitError(git_commit_lookup(&raw, repo, git_annotated_commit_id(head.get())),
                            "failed to lookup commit", nullptr))
            return -1;
        parents.emplace_back(raw);
    }
    // These pointers are borrowed from parents, which has to stay alive and unchanged until the
    // commit is created.
    std::vector<const git_commit*> parentPointers;
    for (const CommitHandle& parent : parents)
        parentPointers.push_back(parent.get());

    git_oid treeId;
    if (!reportGitError(git_index_write_tree(&treeId, index), "failed to write merged tree", nullptr))
        return -1;
    git_tree* rawTree = nullptr;
    if (!reportGitError(git_tree_lookup(&rawTree, repo, &treeId), "failed to lookup tree", nullptr))
        return -1;
    TreeHandle tree(rawTree);

    SignatureHandle signature = mergeSignature(repo);
    if (!signature)
        return -1;
    git_oid commitId;
    // The name is that of the current branch, or "HEAD" when detached, so creating the commit also
    // moves it.
    if (!reportGitError(git_commit_create(&commitId, repo, git_reference_name(headRef.get()), signature.get(),
                                          signature.get(), nullptr, message.c_str(), tree.get(), parentPointers.size(),
                                          parentPointers.data()),
                        "failed to create commit", nullptr))
        return -1;
    // Removes MERGE_HEAD and its companions. Without this the repository would still count as
    // merging, and the next call of merge would stop at its state check.
    git_repository_state_cleanup(repo);
    return 0;
}

// Does all checks that need no writing first, so a bad argument, an unfinished operation or an
// unknown head leaves the repository as it was.
int merge(const Str& path, int argc, const char* const argv[])
{
    // argv[0] is the command's own name, so at least one more argument is needed.
    if (argc < 2) {
        mergeUsage();
        return -1;
    }
    // Only the default: a --git-dir option replaces it during parsing.
    const char* repositoryPath = textOf(path);
    bool noCommit = false;
    std::vector<const char*> heads;
    ArgCursor args{argc, argv, 1};
    for (; args.position < argc; ++args.position) {
        const char* a = args.current();
        if (a[0] != '-') {
            heads.push_back(a);
        } else if (!strcmp(a, "--no-commit")) {
            noCommit = true;
        } else if (!matchTextOption(repositoryPath, args, "--git-dir")) {
            // This runs inside the GUI program: a usage error must never end the process.
            mergeUsage();
            return -1;
        }
    }
    if (heads.empty()) {
        mergeUsage();
        return -1;
    }

    ensureLibgit2Initialized();
    git_repository* rawRepo = nullptr;
    if (!reportGitError(git_repository_open(&rawRepo, repositoryPath), "Could not open repository", repositoryPath))
        return -1;
    RepositoryHandle repo(rawRepo);
    const int state = git_repository_state(repo.get());
    // Covers an unfinished merge, rebase, cherry-pick and the like. Starting here would mix two
    // operations, and the state cleanup after the commit would delete the files of the first one.
    if (state != GIT_REPOSITORY_STATE_NONE) {
        std::string text;
        appendFormat(text, "repository is in unexpected state %d\n", state);
        fail(text);
        return -1;
    }

    std::vector<AnnotatedCommitHandle> annotated;
    // The loop goes on after a bad name, so that all of them are reported in one run; nothing has
    // been changed when it then gives up.
    bool unresolved = false;
    for (const char* head : heads) {
        AnnotatedCommitHandle commit;
        const int error = resolveRefish(commit, repo.get(), head);
        if (error != 0) {
            std::string text;
            appendFormat(text, "failed to resolve refish %s (%d) %s\n", head, error, lastGitErrorMessage());
            say(text);
            unresolved = true;
            continue;
        }
        annotated.push_back(std::move(commit));
    }
    if (unresolved) {
        say("unable to parse some refish\n");
        return -1;
    }
    // libgit2 wants an array of plain pointers; annotated keeps the ownership and must not change
    // while they are in use.
    std::vector<const git_annotated_commit*> annotatedPointers;
    for (const AnnotatedCommitHandle& commit : annotated)
        annotatedPointers.push_back(commit.get());

    // The analysis is a set of bits and the preference comes from the merge.ff setting. A possible
    // fast-forward carries the NORMAL bit as well, so the order of the tests below matters.
    git_merge_analysis_t analysis = GIT_MERGE_ANALYSIS_NONE;
    git_merge_preference_t preference = GIT_MERGE_PREFERENCE_NONE;
    if (!reportGitError(git_merge_analysis(&analysis, &preference, repo.get(), annotatedPointers.data(),
                                           annotatedPointers.size()),
                        "merge analysis failed", nullptr))
        return -1;

    if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE) {
        say("Already up-to-date\n");
        return 0;
    }
    // With merge.ff=false a possible fast-forward is passed over here and ends up as a real merge
    // through its NORMAL bit. An unborn branch has no commit to merge with, so it is always
    // fast-forwarded.
    if ((analysis & GIT_MERGE_ANALYSIS_UNBORN) ||
        ((analysis & GIT_MERGE_ANALYSIS_FASTFORWARD) && !(preference & GIT_MERGE_PREFERENCE_NO_FASTFORWARD))) {
        const bool unborn = analysis & GIT_MERGE_ANALYSIS_UNBORN;
        say(unborn ? "Unborn\n" : "Fast-forward\n");
        // front() exists: heads was not empty and every head was resolved.
        return fastForward(repo.get(), git_annotated_commit_id(annotated.front().get()), unborn);
    }
    if (analysis & GIT_MERGE_ANALYSIS_NORMAL) {
        // Set by merge.ff=only. A fast-forward, had one been possible, would have been taken
        // above.
        if (preference & GIT_MERGE_PREFERENCE_FASTFORWARD_ONLY) {
            say("Fast-forward is preferred, but only a merge is possible\n");
            return -1;
        }
        git_merge_options mergeOptions;
        git_merge_options_init(&mergeOptions, GIT_MERGE_OPTIONS_VERSION);
        // Zero clears the rename detection that the init call turns on. A file renamed on one side
        // and edited on the other therefore shows up as a conflict between change and deletion.
        mergeOptions.flags = 0;
        // Conflict blocks also show the common ancestor's text between the two sides; the checkout
        // flag below asks for the same style.
        mergeOptions.file_flags = GIT_MERGE_FILE_STYLE_DIFF3;
        CheckoutConflicts conflicts;
        const git_checkout_options checkout =
            refusingCheckoutOptions(conflicts, GIT_CHECKOUT_CONFLICT_STYLE_DIFF3);
        const brantel::git::IndexWriteTurn indexTurn;
        // Conflicts between the two sides are not an error here: git_merge returns 0 and leaves
        // them in the index, where they are looked for further down.
        const int error = git_merge(repo.get(), annotatedPointers.data(), annotatedPointers.size(), &mergeOptions,
                                    &checkout);
        if (error != 0) {
            // libgit2 has removed its merge state again; nothing in the working tree changed.
            if (error == GIT_ECONFLICT && conflicts.empty())
                collectMergeRefusal(repo.get(), annotated.front().get(), mergeOptions, conflicts);
            // Still empty when the failure had nothing to do with local files; then only the
            // general message appears.
            if (!conflicts.empty())
                reportRefusal(conflicts);
            reportGitError(error, "merge failed", nullptr);
            return -1;
        }
    } else {
        fail("merge analysis found nothing to merge\n");
        return -1;
    }

    git_index* rawIndex = nullptr;
    if (!reportGitError(git_repository_index(&rawIndex, repo.get()), "failed to get repository index", nullptr))
        return -1;
    IndexHandle index(rawIndex);
    // After conflicts, as after --no-commit, the merge state stays in the repository, so a later
    // commit can still record both parents. Both cases return 0.
    if (git_index_has_conflicts(index.get())) {
        reportConflicts(index.get());
    } else if (!noCommit) {
        if (createMergeCommit(repo.get(), index.get(), heads.front(), annotated) != 0)
            return -1;
        say("Merge made\n");
    }
    return 0;
}

} // namespace

// Keeps a failed allocation from leaving the command as an exception, which could end the GUI
// program. The handles in merge release their libgit2 objects as the stack unwinds.
int runMergeCommand(git_repository*, const Str& path, int argc, const char* const argv[])
{
    ensureLibgit2Initialized();
    try {
        return merge(path, argc, argv);
    } catch (const std::bad_alloc&) {
        // Uses fputs directly, because fail takes a std::string and building one could need memory
        // again.
        fputs("Cannot allocate memory, exiting.\n", stderr);
        return -1;
    }
}

} // namespace brantel::explorer
