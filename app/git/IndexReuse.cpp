#include "IndexReuse.h"

#include <git2/sys/repository.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <utility>

namespace brantel::git {

namespace {

// Enough for the explorer's repository beside a few the tree refreshes meanwhile.
constexpr std::size_t keptRepositories = 4;

struct Kept {
    std::string repository; // git_repository_path of the handle that kept it
    git_index* index = nullptr;
};

std::mutex keptLock;
std::list<Kept>& kept()
{
    // Never destroyed: a refresh's worker may keep an index while the process exits.
    static std::list<Kept>* const list = new std::list<Kept>; // newest first
    return *list;
}

git_index* take(const std::string& repository)
{
    std::lock_guard<std::mutex> lock(keptLock);
    for (auto it = kept().begin(); it != kept().end(); ++it)
        if (it->repository == repository) {
            git_index* index = it->index;
            kept().erase(it);
            return index;
        }
    return nullptr;
}

} // namespace

bool indexMatchesItsFile(git_index* index)
{
    const char* path = index ? git_index_path(index) : nullptr;
    if (!path)
        return false;
    unsigned char trailer[GIT_OID_RAWSZ] = {};
    FILE* in = std::fopen(path, "rb");
    const bool readTrailer = in && std::fseek(in, -long(sizeof(trailer)), SEEK_END) == 0 &&
                             std::fread(trailer, 1, sizeof(trailer), in) == sizeof(trailer);
    if (in)
        std::fclose(in);
    const git_oid* checksum = git_index_checksum(index);
    return readTrailer && checksum && std::memcmp(trailer, checksum->id, sizeof(trailer)) == 0;
}

void IndexReuse::lendTo(git_repository* repo)
{
    if (!repo || git_repository_is_bare(repo))
        return;
    git_index* index = take(git_repository_path(repo));
    if (!index)
        return;
    // A removed file reads as an empty index when loaded, but leaves a read without force as it was.
    struct stat file {};
    const char* path = git_index_path(index);
    if (path && stat(path, &file) == 0) {
        git_repository_set_index(repo, index);
        if (git_index_set_caps(index, GIT_INDEX_CAPABILITY_FROM_OWNER) != 0 || git_index_read(index, 0) != 0) {
            // The handle loads its own, as without a kept one.
            git_repository_set_index(repo, nullptr);
            git_error_clear();
        }
    }
    git_index_free(index);
}

void IndexReuse::keepFrom(git_repository* repo)
{
    if (!repo || git_repository_is_bare(repo))
        return;
    git_index* index = nullptr;
    if (git_repository_index(&index, repo) != 0 || !index) {
        git_error_clear();
        return;
    }
    // The handle lets go of it (a later use loads the index again), so that no two handles
    // ever own the same index.
    git_repository_set_index(repo, nullptr);
    if (!indexMatchesItsFile(index)) {
        git_index_free(index);
        return;
    }
    std::list<Kept> dropped;
    {
        std::lock_guard<std::mutex> lock(keptLock);
        std::list<Kept>& list = kept();
        const std::string repository = git_repository_path(repo);
        for (auto it = list.begin(); it != list.end();) {
            if (it->repository == repository)
                dropped.splice(dropped.end(), list, it++);
            else
                ++it;
        }
        list.push_front(Kept{repository, index});
        while (list.size() > keptRepositories)
            dropped.splice(dropped.end(), list, std::prev(list.end()));
    }
    // Freeing a large index is work of its own: not under the lock.
    for (Kept& old : dropped)
        git_index_free(old.index);
}

void IndexReuse::clear()
{
    std::list<Kept> dropped;
    {
        std::lock_guard<std::mutex> lock(keptLock);
        dropped.swap(kept());
    }
    for (Kept& old : dropped)
        git_index_free(old.index);
}

} // namespace brantel::git
