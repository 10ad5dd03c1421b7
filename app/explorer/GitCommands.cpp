/*
 * Answers questions about a repository's branches, remotes and HEAD through libgit2, mostly as
 * text where an empty result means there is no answer. Functions that take a path open the
 * repository themselves, and some pass it to a variant ending in "Of" that works on a repository
 * already open. Raw libgit2 pointers go into owning handles once the call that made them has
 * succeeded, so the early returns release them. Failures are logged or printed rather than thrown.
 * When HEAD cannot be resolved, the branch name may still come from the text of the HEAD file.
 */
#include "GitCommands.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "GitCommandArgs.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "UrlText.h"

namespace brantel::explorer {

using namespace brantel::git;

using Vantorel::Log;

// Returns true for code 0 and false after reporting any other, so callers can wrap a libgit2 call
// in it and leave on false. The detail is libgit2's last error text, so the report has to come
// before another libgit2 call can replace it. A null extra leaves out the quoted part.
bool reportGitError(int code, const char* message, const char* extra)
{
    if (code == 0)
        return true;
    ensureLibgit2Initialized();
    const char* detail = lastGitErrorMessage();
    const char* separator = detail[0] ? " - " : "";
    std::string line;
    if (extra)
        appendFormat(line, "ERROR: %s '%s' [%d]%s%s\n", message ? message : "", extra, code, separator, detail);
    else
        appendFormat(line, "ERROR: %s [%d]%s%s\n", message ? message : "", code, separator, detail);
    // Remote failures quote URLs, which may carry credentials.
    line = withoutUrlUserInfo(line);
    fputs(line.c_str(), stderr);
    const Str text(line.c_str());
    Log::info(text);
    Log::warning(text);
    // A repository without a first commit is an ordinary state, so it stays out of the error log.
    if (code != GIT_EUNBORNBRANCH)
        Log::error(text);
    return false;
}

Str listBranches(const Str& path)
{
    ensureLibgit2Initialized();
    git_repository* rawRepo = nullptr;
    if (!reportGitError(git_repository_open(&rawRepo, textOf(path)), "Could not open repository", textOf(path)))
        return Str("");
    RepositoryHandle repo(rawRepo);

    git_reference* rawHead = nullptr;
    // This lookup does not follow HEAD, so a symbolic HEAD can be told from a detached one below.
    if (!reportGitError(git_reference_lookup(&rawHead, repo.get(), "HEAD"), "Unable to lookup HEAD reference",
                        nullptr))
        return Str("");
    ReferenceHandle head(rawHead);
    if (git_reference_type(head.get()) == GIT_REFERENCE_SYMBOLIC) {
        const char* target = git_reference_symbolic_target(head.get());
        printf("Head is a symbolic refence to %s\n", target);
        git_reference* rawTarget = nullptr;
        // On an unborn branch the target does not exist yet, so the list is empty even if remote
        // branches are there.
        if (git_reference_lookup(&rawTarget, repo.get(), target) != 0) {
            Log::warningf("%s: Unable to lookup symbolic reference to HEAD=>%s\n", textOf(path), target);
            return Str("");
        }
        git_reference_free(rawTarget);
    }

    std::string result;
    // Appends the short names of one kind of branch to result. The heading is printed first, so it
    // appears even if the iterator cannot be made, in which case that kind adds nothing.
    // lineFormat goes to printf as the format and must take exactly one string.
    const auto collect = [&](git_branch_t kind, const char* heading, const char* lineFormat) {
        printf("%s", heading);
        git_branch_iterator* rawIterator = nullptr;
        if (git_branch_iterator_new(&rawIterator, repo.get(), kind) != 0)
            return;
        BranchIteratorHandle iterator(rawIterator);
        git_reference* branch = nullptr;
        git_branch_t type;
        while (git_branch_next(&branch, &type, iterator.get()) == 0) {
            const char* name = git_reference_shorthand(branch);
            printf(lineFormat, name);
            result += name;
            // Git allows no ':' in a reference name, so the joined list can be split without
            // ambiguity.
            result += ':';
            // The iterator hands over each reference, and name points into it, so it is freed only
            // after the name has been copied.
            git_reference_free(branch);
        }
    };
    collect(GIT_BRANCH_LOCAL, "Local branches:\n", "%s\n");
    // The "remotes/" prefix is only printed: a local main and a remote origin/main give
    // "main:origin/main".
    collect(GIT_BRANCH_REMOTE, "Remote branches:\n", "remotes/%s\n");
    // Drops the ':' after the last name; with no branches there is none to drop.
    if (!result.empty())
        result.pop_back();
    return toStr(result);
}

Str branchUpstreamRemote(const Str& path, const Str& branch)
{
    ensureLibgit2Initialized();
    git_repository* rawRepo = nullptr;
    // A failed open goes only to the info log here, not through reportGitError.
    if (git_repository_open(&rawRepo, textOf(path)) != 0) {
        Log::info(Str((std::string("Failed to open repository at path: ") + textOf(path) + "\n").c_str()));
        return Str("");
    }
    RepositoryHandle repo(rawRepo);
    return branchUpstreamRemoteOf(repo.get(), branch);
}

Str branchUpstreamRemoteOf(git_repository* repo, const Str& branch)
{
    git_reference* rawBranch = nullptr;
    if (git_branch_lookup(&rawBranch, repo, textOf(branch), GIT_BRANCH_LOCAL) != 0) {
        Log::info(Str((std::string("Could not find branch ") + textOf(branch) + "\n").c_str()));
        return Str("");
    }
    ReferenceHandle local(rawBranch);
    git_reference* rawUpstream = nullptr;
    // A branch without an upstream is a normal case and gives an empty name.
    if (git_branch_upstream(&rawUpstream, local.get()) != 0) {
        Log::info(Str((std::string("Branch ") + textOf(branch) + " does not have an upstream.\n").c_str()));
        return Str("");
    }
    ReferenceHandle upstream(rawUpstream);
    // refs/remotes/<remote>/<branch>
    const Str remote = Str(git_reference_name(upstream.get())).getFields('/', 2, 2);
    Log::info(
        Str((std::string("Remote name for branch ") + textOf(branch) + " is: " + textOf(remote) + "\n").c_str()));
    return remote;
}

Str git_branch_url(const Str& path, const Str& remoteName)
{
    ensureLibgit2Initialized();
    git_repository* rawRepo = nullptr;
    if (!reportGitError(git_repository_open(&rawRepo, textOf(path)), "Could not open repository", textOf(path)))
        return Str("");
    RepositoryHandle repo(rawRepo);
    return remoteUrlOf(repo.get(), remoteName);
}

Str remoteUrlOf(git_repository* repo, const Str& remoteName)
{
    // An empty name, which the upstream lookup gives when it finds none, ends here without a
    // message.
    if (remoteName.isEmpty())
        return Str("");
    git_remote* rawRemote = nullptr;
    if (git_remote_lookup(&rawRemote, repo, textOf(remoteName)) != 0 || !rawRemote) {
        printf("git_branch_url : remote is null\n");
        return Str("");
    }
    RemoteHandle remote(rawRemote);
    const char* url = git_remote_url(remote.get());
    // A remote may have no URL, for which libgit2 returns null.
    return Str(url ? url : "");
}

namespace {

// The branch name that .git/HEAD points at ("ref: refs/heads/main" gives main), for the
// cases where libgit2 cannot resolve HEAD (an unborn branch).
Str branchFromHeadFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Str("");
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    Log::info(Str(("HEAD: " + text).c_str()));
    // The line end has to go first, or it would become part of the name.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const size_t cut = text.find_last_of("/\\");
    // Text without a separator, such as the bare commit id of a detached HEAD, is returned whole.
    return toStr(cut == std::string::npos ? text : text.substr(cut + 1));
}

std::string headFileOfFolder(const Str& path)
{
    std::string file = textOf(path);
    if (!file.empty() && file.back() != '/')
        file += '/';
    return file + ".git/HEAD";
}

} // namespace

Str currentBranchName(const Str& path)
{
    if (path.isEmpty())
        return Str("");
    ensureLibgit2Initialized();
    git_repository* rawRepo = nullptr;
    // The file can still name the branch when libgit2 cannot open the repository; if it cannot be
    // read either, the result is empty.
    if (!reportGitError(git_repository_open(&rawRepo, textOf(path)), "Could not open repository", textOf(path)))
        return branchFromHeadFile(headFileOfFolder(path));
    RepositoryHandle repo(rawRepo);
    return currentBranchNameOf(repo.get(), path);
}

Str currentBranchNameOf(git_repository* repo, const Str& path)
{
    git_reference* rawHead = nullptr;
    const int error = git_repository_head(&rawHead, repo);
    // The result is not needed: code 0 reports nothing, and other codes are sorted out below.
    reportGitError(error, "Cound not load the current HEAD reference", textOf(path));
    if (error == 0) {
        ReferenceHandle head(rawHead);
        const std::string shortName = git_reference_shorthand(head.get());
        // libgit2 gives the branch's short name when HEAD is on a branch, and the literal "HEAD"
        // when it is detached.
        if (shortName != "HEAD")
            return toStr(shortName);
        std::string answer = "HEAD detached";
        if (const git_oid* id = git_reference_target(head.get())) {
            // Room for 7 digits and the NUL, as in "HEAD detached at 1a2b3c4".
            char digits[8];
            git_oid_tostr(digits, sizeof digits, id);
            answer += " at ";
            answer += digits;
        }
        return toStr(answer);
    }
    // An unborn branch or a missing reference goes straight to the HEAD file, which still names
    // the branch. For other errors a symbolic HEAD ends with an empty name, and anything else
    // falls through to the file as well.
    if (error != GIT_EUNBORNBRANCH && error != GIT_ENOTFOUND) {
        // HEAD names a reference that cannot be read.
        git_reference* rawLink = nullptr;
        if (git_reference_lookup(&rawLink, repo, "HEAD") == 0) {
            ReferenceHandle link(rawLink);
            if (git_reference_type(link.get()) == GIT_REFERENCE_SYMBOLIC) {
                const char* target = git_reference_symbolic_target(link.get());
                Log::warningf("%s: Unable to lookup symbolic reference to HEAD=>%s\n", textOf(path), target);
                return Str("");
            }
        }
    }
    // libgit2's path ends with '/', so the file name is appended directly. It is also the right
    // folder where ".git" is a file, as in a linked worktree.
    const char* gitFolder = git_repository_path(repo);
    return branchFromHeadFile(gitFolder ? std::string(gitFolder) + "HEAD" : headFileOfFolder(path));
}

// True only if HEAD resolves to a commit reference: a null repository gives false silently, an
// unborn branch gives false with a report.
bool repositoryHasHead(git_repository* repo)
{
    if (!repo)
        return false;
    ensureLibgit2Initialized();
    git_reference* rawHead = nullptr;
    const int error = git_repository_head(&rawHead, repo);
    if (error == 0) {
        git_reference_free(rawHead);
        return true;
    }
    reportGitError(error, "Cound not load the current HEAD reference", "no refs");
    return false;
}

} // namespace brantel::explorer
