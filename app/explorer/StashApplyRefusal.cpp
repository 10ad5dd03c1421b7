/*
 * Builds the text shown when libgit2 declines to apply a stash: its own reason, the files it is
 * about, and a next step. noteStashConflict gathers paths while the checkout runs, and
 * stashApplyRefusal later receives such a list with the error code. For staged changes it works
 * the list out itself, by comparing HEAD's tree with the index. The other helpers only shape paths
 * into text, for reading or for pasting into a shell.
 */
#include "StashApplyRefusal.h"

#include <algorithm>

#include "Libgit2Support.h"

namespace brantel::explorer {

namespace {

// Caps the names meant for reading. The git restore command in the message still gets the full
// list, since a cut one would leave files staged.
constexpr std::size_t stashNamedAtMost = 10;

// A single quote cannot stand inside single quotes, so the text is closed, an escaped quote added,
// and the text opened again: it's becomes 'it'\''s'.
std::string quotedForTheShell(const std::string& path)
{
    std::string text = "'";
    for (const char c : path)
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// "a.txt", "a.txt, b.txt" ... "and 3 more".
std::string namedPaths(const std::vector<std::string>& paths)
{
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < stashNamedAtMost; ++i)
        text += (i ? ", " : "") + paths[i];
    // With 12 paths the loop stops after 10 names and this adds " and 2 more"; with exactly 10 it
    // adds nothing.
    if (paths.size() > stashNamedAtMost)
        text += " and " + std::to_string(paths.size() - stashNamedAtMost) + " more";
    return text;
}

// Gives words that follow "--" directly, so each starts with a space. Git reads wildcards and a
// leading colon in a pathspec even when the shell has them quoted, so a*.txt becomes
// ':(literal)a*.txt' and matches that one file.
std::string literalShellWords(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths)
        text += " " + quotedForTheShell(path.find_first_of("*?[\\") == std::string::npos && path[0] != ':' ? path
                                                                                              : ":(literal)" + path);
    return text;
}

// The paths whose staged version differs from HEAD's.
std::vector<std::string> stagedAgainstHead(git_repository* repo)
{
    std::vector<std::string> paths;
    git_object* head = nullptr;
    git_tree* tree = nullptr;
    // Without a commit to resolve, tree stays null, which libgit2 takes as an empty tree: the
    // whole index then counts as staged.
    if (git_revparse_single(&head, repo, "HEAD^{tree}") == 0)
        tree = reinterpret_cast<git_tree*>(head);
    git_diff* raw = nullptr;
    if (git_diff_tree_to_index(&raw, repo, tree, nullptr, nullptr) == 0) {
        for (std::size_t i = 0; i < git_diff_num_deltas(raw); ++i) {
            const git_diff_delta* delta = git_diff_get_delta(raw, i);
            paths.emplace_back(delta->new_file.path ? delta->new_file.path : delta->old_file.path);
        }
        git_diff_free(raw);
    }
    // tree is the same object as head under another type, so this one call frees both; a null head
    // is accepted.
    git_object_free(head);
    git_error_clear();
    return paths;
}

} // namespace

// Returning 0 lets the checkout go on to name further conflicts; another value would cancel it at
// the first path.
int noteStashConflict(git_checkout_notify_t why, const char* path, const git_diff_file*, const git_diff_file*,
                      const git_diff_file*, void* payload)
{
    if (why == GIT_CHECKOUT_NOTIFY_CONFLICT && path && payload)
        static_cast<std::vector<std::string>*>(payload)->emplace_back(path);
    return 0;
}

std::string stashApplyRefusal(git_repository* repo, int code, const std::string& reason,
                              const std::vector<std::string>& conflicting)
{
    if (code == GIT_EUNCOMMITTED) {
        const std::vector<std::string> staged = stagedAgainstHead(repo);
        // Nothing to name, perhaps because the diff failed: the bare reason is still correct, a
        // message with an empty file list would not be.
        if (staged.empty())
            return reason;
        return reason + " (staged: " + namedPaths(staged) +
               "). A stash applies only where nothing is staged: commit those changes, or unstage them (git restore "
               "--staged --" + literalShellWords(staged) + " keeps them in the work tree), then try again.";
    }
    if (!conflicting.empty()) {
        std::vector<std::string> paths = conflicting;
        std::sort(paths.begin(), paths.end());
        // unique drops only neighbouring duplicates, so the sort has to come first.
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        return reason + " (" + namedPaths(paths) +
               "): the stash would overwrite your changes to them. Commit or stash those changes first, then try "
               "again.";
    }
    return reason;
}

} // namespace brantel::explorer
