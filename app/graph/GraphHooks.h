#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "CommitRecord.h"
#include "List.h"
#include "StashRecord.h"
#include "Str.h"
#include "StrPair.h"

struct git_repository;

namespace brantel::graph {

struct SkellanBinding;

// What the graph needs of the explorer, which is built on this library: the history walk, the
// stash listing and commit count it runs, and the views its clicks open. The explorer fills
// them once; an unset hook is skipped with a log line by its caller.
struct ExplorerHooks {
    std::function<std::vector<CommitRecord>(git_repository* repo, int count)> walkCommits;
    // Throws on failure, as the stash listing does.
    std::function<std::vector<Stash>(git_repository* repo)> listStashes;
    std::function<int(const QString& path)> countCommits;
    // A Skellan repository's status text (filling the binding's lists), commits and references.
    std::function<std::string(SkellanBinding& binding, const Vantorel::Str& branch, const Vantorel::Str& url,
                              const Vantorel::Str& path)>
        skellanStatus;
    std::function<std::vector<CommitRecord>(const Vantorel::Str& server, const Vantorel::Str& branch, int count,
                                            const Vantorel::Str& url, const Vantorel::Str& path)>
        skellanCommits;
    std::function<void(const Vantorel::Str& server, const Vantorel::Str& branch, const Vantorel::Str& url,
                       const Vantorel::Str& path, Vantorel::List<Vantorel::StrPair>& local,
                       Vantorel::List<Vantorel::StrPair>& remote)>
        skellanRefLists;
    // The clicks of the current explorer: the pending node, a commit, a stash badge.
    std::function<void()> updateIndex;
    std::function<void(const std::string& hash)> openCommit;
    std::function<void(const Stash* stash)> openStash;
};

ExplorerHooks& explorerHooks();

} // namespace brantel::graph
