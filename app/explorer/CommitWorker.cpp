/*
 * Lists what can be committed in a repository and makes the commit from the paths chosen. The
 * listing sorts status entries into changed, deleted and already staged deletions, and notes names
 * that are not UTF-8, from which the refusal text is built. The commit runs in a fixed order:
 * signature, removals, additions, tree, parents, commit object, and merge cleanup last. Each step
 * that must succeed ends the run with a message in the result, and what earlier steps wrote to the
 * index stays there.
 */
#include "CommitWorker.h"

#include <algorithm>

#include <QSet>
#include <QStringDecoder>

#include <git2.h>

#include <vector>

#include "Libgit2Support.h"
#include "MergeState.h"
#include "Log.h"
#include "ParallelStatus.h"

namespace brantel::explorer {

using namespace brantel::git;

using Vantorel::Log;

namespace {

// ": " and libgit2's last message, or nothing when libgit2 has none.
QString lastErrorSuffix()
{
    // Has to be called before another libgit2 call, which could replace the message.
    return hasLastGitError() ? QStringLiteral(": ") + QString::fromUtf8(lastGitErrorMessage()) : QString();
}

// Returns false so that a caller can record the error and leave in one statement.
bool fail(CommitResult& result, const QString& text)
{
    result.ok = false;
    result.error = text;
    return false;
}

// Copies the id, since libgit2's pointer is good only during the callback. Returning 0 asks for
// the next head.
int collectMergeHead(const git_oid* id, void* payload)
{
    static_cast<std::vector<git_oid>*>(payload)->push_back(*id);
    return 0;
}

} // namespace

// The new tree is made from the whole index, so entries staged before the call are committed along
// with the paths in stage. status may be empty; result is reset first and carries either the new
// id or the error text.
bool commitWorker(git_repository* repo, const QStringList& stage, const QStringList& remove, const QString& name,
                  const QString& email, const QString& message, CommitResult& result,
                  const CommitStatusCallback& status)
{
    result.reset();
    const auto report = [&status](const char* text) {
        if (status)
            status(QString::fromUtf8(text));
    };

    if (!repo)
        return fail(result, QStringLiteral("Repository is not available."));
    // Trimming serves only this test; the message is stored as it was passed.
    if (message.trimmed().isEmpty())
        return fail(result, QStringLiteral("Commit message is empty."));

    report("Preparing commit signature...");
    git_signature* rawSignature = nullptr;
    // Done before the index is opened, so an unusable name or email leaves the repository
    // untouched. The temporary byte arrays live until the end of the whole condition, long enough
    // for the call.
    if (git_signature_now(&rawSignature, name.toUtf8().constData(), email.toUtf8().constData()) != 0 ||
        !rawSignature)
        return fail(result, QStringLiteral("Unable to create a commit signature. Please verify author name and email."));
    SignatureHandle signature(rawSignature);

    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repo) != 0 || !rawIndex)
        return fail(result, QStringLiteral("Could not open repository index."));
    IndexHandle index(rawIndex);

    report("Staging deleted files...");
    // Remembers the removals so that the staging loop skips a path present in both lists: removal
    // wins.
    QSet<QString> removed;
    removed.reserve(remove.size());
    for (const QString& path : remove) {
        const QByteArray bytes = path.toUtf8();
        Log::info((std::string("Commit: deleting file ") + bytes.constData()).c_str());
        // A path the index does not hold is no error.
        git_index_remove_bypath(index.get(), bytes.constData());
        removed.insert(path);
    }
    // Writing here puts the removals on disk before staging starts, which is the state the re-read
    // below falls back to when a file cannot be staged.
    if (brantel::git::writeIndexInTurn(index.get()) != 0)
        return fail(result, QStringLiteral("Unable to write index after removing deleted files."));

    report("Staging selected files...");
    for (const QString& path : stage) {
        if (removed.contains(path))
            continue;
        const QByteArray bytes = path.toUtf8();
        Log::info((std::string("Commit: modified file ") + bytes.constData()).c_str());
        if (git_index_add_bypath(index.get(), bytes.constData()) != 0) {
            // Taken before the index is re-read, because that call may overwrite libgit2's last
            // error.
            const QString suffix = lastErrorSuffix();
            // Drop the in-memory additions so that the index on disk keeps only the removals.
            git_index_read(index.get(), 1);
            return fail(result, QStringLiteral("Unable to stage %1%2").arg(path, suffix));
        }
    }
    if (brantel::git::writeIndexInTurn(index.get()) != 0)
        return fail(result, QStringLiteral("Unable to write updated index."));

    report("Writing tree...");
    git_oid treeId;
    // Fails while the index still holds conflict entries, so an unresolved merge stops here,
    // before a commit exists.
    if (git_index_write_tree(&treeId, index.get()) != 0)
        return fail(result, QStringLiteral("Unable to write commit tree from index."));
    git_tree* rawTree = nullptr;
    if (git_tree_lookup(&rawTree, repo, &treeId) != 0 || !rawTree)
        return fail(result, QStringLiteral("Unable to look up commit tree."));
    TreeHandle tree(rawTree);

    // HEAD first; a repository without commits gets no parent.
    std::vector<CommitHandle> parents;
    git_oid headId;
    // HEAD must come first among the parents: libgit2 refuses to move a branch whose tip is not
    // the first parent of the new commit.
    if (git_reference_name_to_id(&headId, repo, "HEAD") == 0) {
        git_commit* parent = nullptr;
        if (git_commit_lookup(&parent, repo, &headId) == 0 && parent)
            parents.emplace_back(parent);
    }
    // A merge in progress: its heads are the further parents, or the merge would be lost from
    // history. A head HEAD already has (a merge committed by a git that stopped before it cleared
    // its state) is no parent: it would make a second merge commit of the same branch.
    std::vector<git_oid> mergeHeads;
    const brantel::git::MergeState merge = brantel::git::readMergeState(repo);
    // The heads are read before the commit is created and the state is cleared only afterwards,
    // since the cleanup deletes the file that lists them.
    if (merge.merging())
        git_repository_mergehead_foreach(repo, collectMergeHead, &mergeHeads);
    if (merge.alreadyCommitted())
        Log::info((brantel::git::committedMergeStateText(merge) + " This commit clears it.\n").c_str());
    // With heads A and B where alreadyInHead holds A's 40 hex digits, only B stays and the commit
    // gets two parents, HEAD and B.
    std::erase_if(mergeHeads, [&merge](const git_oid& id) {
        char hex[GIT_OID_HEXSZ + 1] = {};
        git_oid_tostr(hex, sizeof hex, &id);
        return std::find(merge.alreadyInHead.begin(), merge.alreadyInHead.end(), hex) != merge.alreadyInHead.end();
    });
    for (const git_oid& id : mergeHeads) {
        git_commit* parent = nullptr;
        // An unreadable merge head ends the commit, as going on would record the merge without
        // that parent.
        if (git_commit_lookup(&parent, repo, &id) != 0 || !parent)
            return fail(result, QStringLiteral("Failed to create commit%1").arg(lastErrorSuffix()));
        parents.emplace_back(parent);
    }
    // These pointers borrow from parents, which has to stay alive and unchanged until the commit
    // is created.
    std::vector<const git_commit*> parentPointers;
    parentPointers.reserve(parents.size());
    for (const CommitHandle& parent : parents)
        parentPointers.push_back(parent.get());

    report("Creating commit object...");
    git_oid commitId;
    const QByteArray messageBytes = message.toUtf8();
    // Passing "HEAD" also moves the current branch to the new commit, or creates it in a
    // repository without commits. Author and committer are the same signature.
    if (git_commit_create(&commitId, repo, "HEAD", signature.get(), signature.get(), "UTF-8",
                          messageBytes.constData(), tree.get(), parentPointers.size(),
                          parentPointers.empty() ? nullptr : parentPointers.data()) != 0)
        return fail(result, QStringLiteral("Failed to create commit%1").arg(lastErrorSuffix()));

    // The commit exists by now, so a failed cleanup is only logged and the result is still a
    // success.
    if (merge.merging() && git_repository_state_cleanup(repo) != 0)
        Log::warning((std::string("Commit: could not clean up the merge state") +
                      lastErrorSuffix().toUtf8().constData() + "\n").c_str());

    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &commitId);
    result.commitId = QString::fromLatin1(hex);
    result.ok = true;
    Log::info((std::string("Commit: new commit ") + hex).c_str());
    return true;
}

// Splits at semicolons, trims each entry and drops empty ones: "a.txt; b.txt;;" gives "a.txt" and
// "b.txt". Order and duplicates are kept.
QStringList splitPathList(const Vantorel::Str& list)
{
    QStringList paths;
    const QString text = QString::fromUtf8(list.c_str() ? list.c_str() : "", list.length());
    for (const QString& entry : text.split(QLatin1Char(';'))) {
        const QString path = entry.trimmed();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

namespace {

// The path as git prints it with core.quotePath: bytes beyond ASCII and control bytes in octal,
// quotes and backslashes escaped, the whole in double quotes.
QString gitQuotedName(const QByteArray& path)
{
    QString quoted = QStringLiteral("\"");
    for (const char byte : path) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed and would
        // count as a control byte. As unsigned, 0xE9 is 233 and prints as \351.
        const unsigned char value = static_cast<unsigned char>(byte);
        if (value == '"' || value == '\\')
            quoted += QStringLiteral("\\") + QLatin1Char(byte);
        else if (value < 0x20 || value >= 0x7f)
            quoted += QStringLiteral("\\%1").arg(value, 3, 8, QLatin1Char('0'));
        else
            quoted += QLatin1Char(byte);
    }
    return quoted + QLatin1Char('"');
}

// The path as the lists hold it; one that is not UTF-8 is also noted with its quoted name.
QString listedPath(const char* path, CommitCandidates& candidates)
{
    // Stateless makes a sequence cut off at the end count as an error at once, instead of waiting
    // for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArray bytes(path);
    const QString listed = decoder.decode(bytes);
    // Decoding replaced the bad bytes, so the listed text no longer names the file on disk. The
    // map leads from that text to a name the user can recognise.
    if (decoder.hasError())
        candidates.notUtf8.insert(listed, gitQuotedName(bytes));
    return listed;
}

} // namespace

// Looks each path up in the names noted by listCommitCandidates, so the paths must be spelled as
// its lists hold them. An empty result means that nothing stands in the way; a name found twice is
// mentioned once.
QString notUtf8Refusal(const CommitCandidates& candidates, const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        if (const auto found = candidates.notUtf8.constFind(path); found != candidates.notUtf8.cend() &&
                                                                    !names.contains(found.value()))
            names << found.value();
    if (names.isEmpty())
        return QString();
    return names.size() == 1
               ? QStringLiteral("The file name %1 is not UTF-8, so Brantel cannot stage it. Rename it, or commit it "
                                "with git.")
                     .arg(names.first())
               : QStringLiteral("These file names are not UTF-8, so Brantel cannot stage them: %1. Rename them, or "
                                "commit them with git.")
                     .arg(names.join(QStringLiteral(", ")));
}

// False means that the status could not be read, and the lists are then empty. True with empty
// lists means that there is nothing to list.
bool listCommitCandidates(git_repository* repo, CommitCandidates& candidates)
{
    candidates = {};
    if (!repo)
        return false;
    // The same listing as the status command's long report.
    git_status_options options;
    git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                    GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_SORT_CASE_SENSITIVELY;
    git_status_list* rawStatus = nullptr;
    if (git_status_list_new(&rawStatus, repo, &options) != 0 || !rawStatus)
        return false;
    StatusListHandle status(rawStatus);

    const size_t count = git_status_list_entrycount(status.get());
    for (size_t i = 0; i < count; ++i) {
        const git_status_entry* entry = git_status_byindex(status.get(), i);
        if (!entry || (entry->status & GIT_STATUS_IGNORED))
            continue;
        const git_diff_delta* workdir = entry->index_to_workdir;
        // The old side is preferred as the name the index knows. A change that is only staged has
        // no workdir delta, so oldPath stays null and the file enters neither changed nor deleted.
        const char* oldPath = workdir ? (workdir->old_file.path ? workdir->old_file.path : workdir->new_file.path)
                                      : nullptr;
        const git_diff_delta* staged = entry->head_to_index;
        // Stands before the skip below, which would drop staged deletions. A staged rename counts
        // too: its old path has left the index.
        if (staged && (entry->status & (GIT_STATUS_INDEX_DELETED | GIT_STATUS_INDEX_RENAMED)) && staged->old_file.path)
            candidates.deletedInIndex.append(QString::fromUtf8(staged->old_file.path));
        // A file left on disk by a staged deletion is untracked: staging it would undo the deletion.
        if (entry->status == GIT_STATUS_WT_NEW || entry->status == GIT_STATUS_INDEX_NEW ||
            (entry->status & GIT_STATUS_INDEX_DELETED))
            continue;
        if (entry->status == GIT_STATUS_WT_DELETED) {
            if (oldPath)
                candidates.deleted.append(listedPath(oldPath, candidates));
        } else if (oldPath) {
            candidates.changed.append(listedPath(oldPath, candidates));
        }
    }
    return true;
}

} // namespace brantel::explorer
