#pragma once

#include <git2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brantel::git {

// Initialises libgit2 once for the whole process and never shuts it down, so that counted
// init/shutdown pairs elsewhere can never unload it. Safe from any thread; returns false
// when libgit2 could not be initialised.
bool ensureLibgit2Initialized();

// libgit2's last error on this thread. git_error_last() returns NULL in 1.5 when no error
// was set, so nobody dereferences it directly.
const char* lastGitErrorMessage(); // "" when there is none
bool hasLastGitError();
int lastGitErrorClass(); // GIT_ERROR_NONE when there is none

// Checkout options with the strategy set explicitly: in libgit2 1.5 GIT_CHECKOUT_OPTIONS_INIT
// leaves the strategy 0, which is a dry run (GIT_CHECKOUT_NONE), not a safe checkout.
enum class CheckoutMode { Safe, Force };
git_checkout_options makeCheckoutOptions(CheckoutMode mode = CheckoutMode::Safe, unsigned int extraFlags = 0);

// Counts the paths a checkout (a reset's too) writes or removes (checkoutInTurn). watch() takes
// over the options' progress callback and still calls the one they had; the counter must outlive
// the checkout.
struct CheckoutWrites {
    std::size_t paths = 0;
    std::vector<std::string> written; // those paths, in the order libgit2 reports them
    void watch(git_checkout_options& options);

private:
    static void progress(const char* path, size_t completed, size_t total, void* payload);
    git_checkout_progress_cb forwardTo = nullptr;
    void* forwardPayload = nullptr;
};

// Owning handles for libgit2 objects.
template <typename T, void (*Free)(T*)>
struct GitDeleter {
    void operator()(T* object) const
    {
        if (object)
            Free(object);
    }
};
template <typename T, void (*Free)(T*)>
using GitHandle = std::unique_ptr<T, GitDeleter<T, Free>>;

using RepositoryHandle = GitHandle<git_repository, git_repository_free>;
using ReferenceHandle = GitHandle<git_reference, git_reference_free>;
using ObjectHandle = GitHandle<git_object, git_object_free>;
using CommitHandle = GitHandle<git_commit, git_commit_free>;
using TreeHandle = GitHandle<git_tree, git_tree_free>;
using IndexHandle = GitHandle<git_index, git_index_free>;
using DiffHandle = GitHandle<git_diff, git_diff_free>;
using StatusListHandle = GitHandle<git_status_list, git_status_list_free>;
using RevwalkHandle = GitHandle<git_revwalk, git_revwalk_free>;
using RemoteHandle = GitHandle<git_remote, git_remote_free>;
using AnnotatedCommitHandle = GitHandle<git_annotated_commit, git_annotated_commit_free>;
using SignatureHandle = GitHandle<git_signature, git_signature_free>;
using BranchIteratorHandle = GitHandle<git_branch_iterator, git_branch_iterator_free>;
using DiffStatsHandle = GitHandle<git_diff_stats, git_diff_stats_free>;
using PathspecHandle = GitHandle<git_pathspec, git_pathspec_free>;
using ConflictIteratorHandle = GitHandle<git_index_conflict_iterator, git_index_conflict_iterator_free>;

} // namespace brantel::git
