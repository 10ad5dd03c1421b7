/*
 * Reads commits through libgit2 into plain records, diffs one commit against its first parent with
 * progress for each file, and counts commits by running git as a child process. The three
 * functions share no state: the first two work on the caller's open repository, the third needs
 * only a path. Each walker, commit, tree and diff goes into an owning handle as soon as it is
 * obtained, so the early returns release it.
 */
#include "HistoryWalk.h"

#include <QDebug>

#include <git2.h>

#include <algorithm>
#include <ctime>

#include "ChildProcess.h"
#include "GitExecutable.h"
#include "GuiEvents.h"
#include "Libgit2Support.h"
#include "Log.h"

namespace brantel::explorer {

using namespace brantel::git;

using Vantorel::Log;

namespace {

std::string oidText(const git_oid* id)
{
    // The extra byte holds the terminator that git_oid_tostr writes.
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, id);
    return hex;
}

// Gives the time in the machine's local zone, such as "2024-03-01 09:05:00"; these 19 characters
// and the terminator fit the buffer. localtime_r fills the caller's struct, where localtime would
// share one between threads.
std::string localTimeText(git_time_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&time, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace

std::vector<CommitRecord> walkCommits(git_repository* repo, int count, bool reverse)
{
    std::vector<CommitRecord> records;
    git_revwalk* rawWalker = nullptr;
    if (git_revwalk_new(&rawWalker, repo) != 0)
        return records;
    RevwalkHandle walker(rawWalker);
    // No HEAD (unborn branch): the walk simply yields nothing.
    git_revwalk_push_head(walker.get());

    git_oid id;
    // Any nonzero code ends the loop, an error as well as the normal end, so a failure partway
    // returns the records gathered so far.
    while (git_revwalk_next(&id, walker.get()) == 0) {
        git_commit* rawCommit = nullptr;
        // A commit that cannot be loaded is skipped and uses up neither an index nor a place in
        // count.
        if (git_commit_lookup(&rawCommit, repo, &id) != 0)
            continue;
        CommitHandle commit(rawCommit);
        // The parent ids, message and signature read below belong to the commit object, so they
        // are copied into the record before the handle frees it at the end of the iteration.
        CommitRecord record;
        record.hash = oidText(git_commit_id(rawCommit));
        const unsigned int parentCount = git_commit_parentcount(rawCommit);
        record.parents.reserve(parentCount);
        for (unsigned int i = 0; i < parentCount; ++i)
            if (const git_oid* parent = git_commit_parent_id(rawCommit, i))
                record.parents.push_back(oidText(parent));
        if (const char* message = git_commit_message_raw(rawCommit))
            record.message = message;
        if (const git_signature* author = git_commit_author(rawCommit)) {
            record.authorName = author->name ? author->name : "";
            record.authorEmail = author->email ? author->email : "";
        }
        // This is the committer's time, while the name and email are the author's; the two can
        // differ after a rebase.
        record.date = localTimeText(git_commit_time(rawCommit));
        // Set before any reversal: three commits come back with indexes 2, 1, 0 when reverse is
        // set.
        record.index = static_cast<int32_t>(records.size());
        records.push_back(std::move(record));
        if (static_cast<int>(records.size()) >= count)
            break;
    }
    if (reverse)
        std::reverse(records.begin(), records.end());
    return records;
}

bool diffCommitWithParent(git_repository* repo, const QString& commitId, const DiffProgressFunction& progress)
{
    if (!repo) {
        Log::error("Repo is null\n");
        return false;
    }
    const QByteArray idText = commitId.toLatin1();
    git_oid id;
    // git_oid_fromstrn would also accept a shorter prefix, so the length test is what limits this
    // to full ids.
    if (idText.size() != GIT_OID_HEXSZ || git_oid_fromstrn(&id, idText.constData(), GIT_OID_HEXSZ) != 0) {
        Log::errorf("Invalid commit SHA: %s\n", idText.constData());
        return false;
    }
    git_commit* rawCommit = nullptr;
    if (git_commit_lookup(&rawCommit, repo, &id) != 0) {
        Log::errorf("Commit not found: %s\n", idText.constData());
        return false;
    }
    CommitHandle commit(rawCommit);

    git_tree* rawTree = nullptr;
    if (git_commit_tree(&rawTree, rawCommit) != 0) {
        Log::error("Could not get tree for commit\n");
        return false;
    }
    TreeHandle tree(rawTree);

    git_diff_options options;
    git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
    git_diff* rawDiff = nullptr;
    // A merge is compared with parent 0 alone; its differences from the other parents do not show
    // up.
    if (git_commit_parentcount(rawCommit) > 0) {
        git_commit* rawParent = nullptr;
        if (git_commit_parent(&rawParent, rawCommit, 0) != 0) {
            Log::error("Error finding parent commit\n");
            return false;
        }
        CommitHandle parent(rawParent);
        git_tree* rawParentTree = nullptr;
        if (git_commit_tree(&rawParentTree, rawParent) != 0) {
            Log::error("Could not get tree for parent commit\n");
            return false;
        }
        TreeHandle parentTree(rawParentTree);
        // Only the per-file callback is used below, so libgit2 need not load file contents to tell
        // whether they are binary.
        options.flags |= GIT_DIFF_SKIP_BINARY_CHECK;
        if (git_diff_tree_to_tree(&rawDiff, repo, rawParentTree, rawTree, &options) != 0) {
            Log::error("Could not create diff\n");
            return false;
        }
    } else {
        Log::infof("Commit has no parents (initial commit): %s\n", idText.constData());
        options.flags |= GIT_DIFF_SKIP_BINARY_CHECK | GIT_DIFF_INCLUDE_UNTRACKED;
        if (git_diff_tree_to_tree(&rawDiff, repo, nullptr, rawTree, &options) != 0) {
            Log::error("Could not create diff\n");
            return false;
        }
    }
    DiffHandle diff(rawDiff);

    const size_t fileCount = git_diff_num_deltas(rawDiff);
    if (fileCount == 0) {
        Log::info("No differences found\n");
        return false;
    }
    struct Walk {
        const DiffProgressFunction* progress;
        int total;
        int done = 0;
    } walk{&progress, static_cast<int>(fileCount)};
    // Captures nothing, so that it converts to the C callback libgit2 takes; its state arrives
    // through payload. The number is reported before the increment, so three files give (0, 3),
    // (1, 3) and (2, 3). A nonzero return would end the iteration.
    const auto perFile = [](const git_diff_delta*, float, void* payload) -> int {
        auto* state = static_cast<Walk*>(payload);
        if (*state->progress)
            (*state->progress)(state->done, state->total);
        ++state->done;
        return 0;
    };
    if (git_diff_foreach(rawDiff, perFile, nullptr, nullptr, nullptr, &walk) != 0) {
        Log::error("Failed to process diff\n");
        if (hasLastGitError())
            Log::errorf("Libgit2 Error: %s (class: %d)\n", lastGitErrorMessage(), lastGitErrorClass());
        return false;
    }
    return true;
}

int countCommitsWithGit(const QString& repositoryPath)
{
    brantel::processGuiEvents();
    ChildProcessRequest request;
    request.program = brantel::resolveGitExecutable();
    request.arguments = {QStringLiteral("-C"), repositoryPath, QStringLiteral("rev-list"), QStringLiteral("--count"),
                         QStringLiteral("HEAD")};
    request.startTimeoutMs = 30000;
    request.finishTimeoutMs = 30000;
    request.ownSession = true;
    // The count only paces the loading screen's counter: it takes the time the refresh leaves.
    request.lowPriority = true;
    // Counting a long history holds git for tens of milliseconds (more on a busy machine); the
    // loading screen that asks goes on painting meanwhile.
    request.stopRequested = [] {
        // Returning false means the run is never stopped from here, only by the timeouts. GUI
        // handlers run inside this call, so the caller must be ready for them.
        brantel::processGuiEvents();
        return false;
    };
    const ChildProcessOutcome outcome = runChildProcess(request);
    if (!outcome.started || outcome.timedOut)
        return -1;
    const QString output = QString::fromUtf8(outcome.standardOutput).trimmed();
    const QString error = QString::fromUtf8(outcome.standardError);
    Log::info(Vantorel::Str(("OUTPUT: " + output + "\n").toUtf8().constData()));
    Log::info(Vantorel::Str(("ERROR: " + error + "\n").toUtf8().constData()));
    bool ok = false;
    // The exit code is not consulted: a failed run that printed no number leaves text that does
    // not parse, which gives -1, as does a count too large for int. Output "1234\n" was trimmed
    // above and gives 1234.
    const int count = output.toInt(&ok, 10);
    if (!ok)
        return -1;
    qDebug() << "Parsed commit count:" << count;
    return count;
}

} // namespace brantel::explorer
