/*
 * Changes the newest commit or the index through libgit2: rewords HEAD's commit, steps back over
 * it, or takes a newly added file out of the index. Each function runs a chain of libgit2 calls
 * and returns false at the first that fails, with the handles freeing what was acquired so far.
 * The step that alters the repository's state comes last, so an earlier failure leaves references
 * and index as they were. The first two work on the caller's repository, while unstageNewFile
 * opens its own.
 */
#include "AmendOperations.h"

#include <QDebug>
#include <QDir>

#include <git2.h>

#include "Libgit2Support.h"
#include "Log.h"
#include "RepoPaths.h"
#include "ParallelStatus.h"

using Vantorel::Log;
using Vantorel::Str;

namespace brantel::explorer {

using namespace brantel::git;
namespace {

void report(const char* message)
{
    qDebug().noquote() << message;
    Log::infof("%s\n", message);
}

bool amendFailed(const char* message)
{
    report(message);
    return false;
}

// Compares whole components, so "a/../b" is caught while a file named "notes..txt" passes.
bool hasParentComponent(const QString& path)
{
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return components.contains(QStringLiteral(".."));
}

} // namespace

bool amendHeadCommit(git_repository* repo, const Str& name, const Str& email, const Str& message)
{
    git_oid headId;
    if (git_reference_name_to_id(&headId, repo, "HEAD") != 0)
        return amendFailed("Failed to get commit from HEAD");
    git_commit* rawCommit = nullptr;
    if (git_commit_lookup(&rawCommit, repo, &headId) != 0)
        return amendFailed("Failed to lookup commit");
    CommitHandle commit(rawCommit);

    // Points into the commit, so it is valid only as long as the commit handle lives. Both new
    // signatures take their time and offset from it.
    const git_signature* oldCommitter = git_commit_committer(commit.get());
    git_signature* rawAuthor = nullptr;
    if (git_signature_new(&rawAuthor, name.c_str(), email.c_str(), oldCommitter->when.time,
                          oldCommitter->when.offset) != 0)
        return amendFailed("Failed to create new author signature");
    SignatureHandle author(rawAuthor);
    git_signature* rawCommitter = nullptr;
    if (git_signature_new(&rawCommitter, name.c_str(), email.c_str(), oldCommitter->when.time,
                          oldCommitter->when.offset) != 0)
        return amendFailed("Failed to create committer signature");
    SignatureHandle committer(rawCommitter);

    git_oid amendedId;
    // The null arguments keep the old encoding and tree, and the null reference name means that no
    // reference moves yet. Until the set_target call below, the branch still shows the old commit.
    if (git_commit_amend(&amendedId, commit.get(), nullptr, author.get(), committer.get(), nullptr, message.c_str(),
                         nullptr) != 0)
        return amendFailed("Failed to amend commit");

    git_reference* rawHead = nullptr;
    // Gives the reference HEAD resolves to: the checked-out branch, or HEAD itself when detached.
    // Moving that one keeps HEAD attached to its branch.
    if (git_repository_head(&rawHead, repo) != 0)
        return amendFailed("Failed to get HEAD reference");
    ReferenceHandle head(rawHead);
    git_reference* rawMoved = nullptr;
    if (git_reference_set_target(&rawMoved, head.get(), &amendedId, "Amend commit") != 0)
        return amendFailed("Failed to update reference to amended commit");
    ReferenceHandle moved(rawMoved);
    report("HEAD updated to point to amended commit");
    report("Commit amended successfully!");
    return true;
}

bool undoLastCommit(git_repository* repo)
{
    git_reference* rawHead = nullptr;
    if (git_repository_head(&rawHead, repo) != 0) {
        qDebug().noquote() << "Error: Unable to retrieve HEAD reference";
        return false;
    }
    ReferenceHandle head(rawHead);
    git_commit* rawCommit = nullptr;
    // The id belongs to the head reference, so the commit must be looked up before head is
    // released.
    const git_oid* target = git_reference_target(head.get());
    if (!target || git_commit_lookup(&rawCommit, repo, target) != 0) {
        qDebug().noquote() << "Error: Unable to lookup HEAD commit";
        return false;
    }
    CommitHandle commit(rawCommit);
    head.reset();

    git_commit* rawParent = nullptr;
    // Parent 0 is the first parent, so undoing a merge goes back to the branch that was merged
    // into.
    if (git_commit_parent(&rawParent, commit.get(), 0) != 0) {
        qDebug().noquote() << "Error: No parent commit found. Cannot undo the commit.";
        return false;
    }
    CommitHandle parent(rawParent);
    const brantel::git::IndexWriteTurn indexTurn;
    // A soft reset moves only the branch; index and working tree stay untouched, which is why the
    // undone changes show up as staged.
    if (git_reset(repo, reinterpret_cast<const git_object*>(parent.get()), GIT_RESET_SOFT, nullptr) != 0) {
        qDebug().noquote() << "Error: Unable to reset to the previous commit";
        return false;
    }
    qDebug().noquote() << "Successfully undid the last commit!";
    return true;
}

bool unstageNewFile(const QString& repositoryPath, const QString& filePath, QString& errorText)
{
    errorText.clear();
    const QString trimmed = QDir::fromNativeSeparators(filePath).trimmed();
    // Both the given and the normalized form are checked below, so a ".." that normalizing may
    // fold away, as in "src/../a.txt", is still refused.
    const QString normalized = normalizeRelativePath(trimmed);
    // Only '/' makes a path absolute here; QDir would also count ":name" (a Qt resource path).
    if (normalized.isEmpty() || trimmed.startsWith(QLatin1Char('/')) || hasParentComponent(trimmed) ||
        hasParentComponent(normalized)) {
        errorText = QStringLiteral("Refusing to unstage unsafe path: %1").arg(filePath);
        return false;
    }

    ensureLibgit2Initialized();
    git_repository* rawRepo = nullptr;
    const QByteArray repoPath = repositoryPath.toUtf8();
    // With flags 0 libgit2 also searches the parent folders for a repository, so repositoryPath
    // may lie below the top. filePath still has to be relative to the top of the working tree.
    if (git_repository_open_ext(&rawRepo, repoPath.constData(), 0, nullptr) != 0) {
        const char* message = lastGitErrorMessage();
        errorText = QStringLiteral("Failed to open repository: %1")
                        .arg(message[0] ? QString::fromUtf8(message) : QStringLiteral("unknown libgit2 error"));
        return false;
    }
    RepositoryHandle repo(rawRepo);

    const QByteArray path = normalized.toUtf8();
    unsigned int flags = 0;
    // The flags are a bit set, so a new file edited again after staging also passes. A file that
    // HEAD already has is refused: dropping its entry would stage a deletion instead of undoing an
    // addition.
    if (git_status_file(&flags, repo.get(), path.constData()) != 0 || !(flags & GIT_STATUS_INDEX_NEW)) {
        errorText = QStringLiteral("'%1' is not staged as a newly added file.").arg(normalized);
        return false;
    }

    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repo.get()) != 0) {
        errorText = QStringLiteral("Failed to open repository index: %1").arg(QString::fromUtf8(lastGitErrorMessage()));
        return false;
    }
    IndexHandle index(rawIndex);
    if (git_index_remove_bypath(index.get(), path.constData()) != 0) {
        errorText = QStringLiteral("Failed to remove '%1' from the index: %2")
                        .arg(normalized, QString::fromUtf8(lastGitErrorMessage()));
        return false;
    }
    // The removal above changed only the index in memory; without this write the file would still
    // be staged on disk.
    if (brantel::git::writeIndexInTurn(index.get()) != 0) {
        errorText = QStringLiteral("Failed to write repository index: %1").arg(QString::fromUtf8(lastGitErrorMessage()));
        return false;
    }
    return true;
}

} // namespace brantel::explorer
