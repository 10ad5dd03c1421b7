/*
 * Reads MERGE_HEAD's ids from a repository in a merge and tests each against HEAD, so that a merge
 * already committed can be told from one still open.
 */
#include "MergeState.h"

namespace brantel::git {

namespace {

int collectHead(const git_oid* id, void* payload)
{
    static_cast<std::vector<git_oid>*>(payload)->push_back(*id);
    return 0;
}

std::string hex(const git_oid& id)
{
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof text, &id);
    return text;
}

} // namespace

MergeState readMergeState(git_repository* repo)
{
    MergeState state;
    if (!repo || git_repository_state(repo) != GIT_REPOSITORY_STATE_MERGE)
        return state;
    std::vector<git_oid> ids;
    if (git_repository_mergehead_foreach(repo, collectHead, &ids) != 0) {
        // A failed read looks the same to the caller as no merge: heads is empty.
        git_error_clear();
        return state;
    }
    git_oid head;
    // Fails on an unborn branch; alreadyInHead then stays empty and alreadyCommitted() is false.
    const bool hasHead = git_reference_name_to_id(&head, repo, "HEAD") == 0;
    for (const git_oid& id : ids) {
        state.heads.push_back(hex(id));
        // libgit2 does not count a commit as its own descendant, hence the separate equality test;
        // a negative error result counts as not in HEAD.
        if (hasHead && (git_oid_equal(&id, &head) || git_graph_descendant_of(repo, &head, &id) == 1))
            state.alreadyInHead.push_back(hex(id));
    }
    git_error_clear();
    return state;
}

std::string committedMergeStateText(const MergeState& state)
{
    if (!state.alreadyCommitted())
        return std::string();
    std::string names;
    for (const std::string& id : state.heads)
        names += (names.empty() ? "" : ", ") + id.substr(0, 7);
    return "MERGE_HEAD names " + names + ", a commit HEAD already has: the merge is committed, and the git that made "
           "it stopped before it cleared its merge state. The next commit is an ordinary one and clears it, as "
           "git merge --quit does.";
}

} // namespace brantel::git
