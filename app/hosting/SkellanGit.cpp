#include "SkellanGit.h"
#include "ParallelStatus.h"

#include <QDebug>

#include <git2.h>

#include <unordered_set>

#include "Libgit2Support.h"
#include "SkellanLock.h"

namespace brantel::hosting {

namespace {

using brantel::git::CommitHandle;
using brantel::git::ReferenceHandle;
using brantel::git::RepositoryHandle;
using brantel::git::RevwalkHandle;
using brantel::git::TreeHandle;

RepositoryHandle openRepository(const QString& localPath)
{
    brantel::git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    if (git_repository_open(&raw, localPath.toUtf8().constData()) != 0)
        return RepositoryHandle();
    return RepositoryHandle(raw);
}

bool parseId(const QString& text, git_oid* id)
{
    return text.size() == GIT_OID_HEXSZ && git_oid_fromstr(id, text.toLatin1().constData()) == 0;
}

QString hex(const git_oid* id)
{
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof text, id);
    return QString::fromLatin1(text);
}

QString libgit2Error(const char* what)
{
    const char* message = brantel::git::lastGitErrorMessage();
    return QString::fromUtf8(what) + (message[0] ? QStringLiteral(": ") + QString::fromUtf8(message) : QString());
}

QByteArray refName(const QString& branch)
{
    return (QStringLiteral("refs/heads/") + branch).toUtf8();
}

// Walks a tree once per distinct subtree; false with `missing` set at the first absent object.
struct TreeCheck {
    git_repository* repo;
    git_odb* odb;
    std::unordered_set<std::string> seen;
    QString missing;

    bool tree(const git_oid* id)
    {
        if (!seen.insert(std::string(reinterpret_cast<const char*>(id->id), GIT_OID_RAWSZ)).second)
            return true;
        git_tree* raw = nullptr;
        if (git_tree_lookup(&raw, repo, id) != 0) {
            missing = QStringLiteral("tree ") + hex(id);
            return false;
        }
        TreeHandle handle(raw);
        const size_t count = git_tree_entrycount(raw);
        for (size_t i = 0; i < count; ++i) {
            const git_tree_entry* entry = git_tree_entry_byindex(raw, i);
            const git_oid* child = git_tree_entry_id(entry);
            switch (git_tree_entry_type(entry)) {
            case GIT_OBJECT_TREE:
                if (!tree(child))
                    return false;
                break;
            case GIT_OBJECT_BLOB:
                if (!seen.insert(std::string(reinterpret_cast<const char*>(child->id), GIT_OID_RAWSZ)).second)
                    break;
                if (!git_odb_exists(odb, child)) {
                    missing = QStringLiteral("blob ") + hex(child);
                    return false;
                }
                break;
            default: // a submodule's commit lives in another repository
                break;
            }
        }
        return true;
    }
};

bool workTreeIsClean(git_repository* repo, QString* why)
{
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
    git_status_list* raw = nullptr;
    if (git_status_list_new(&raw, repo, &options) != 0) {
        *why = libgit2Error("the work tree's status cannot be read");
        return false;
    }
    brantel::git::StatusListHandle status(raw);
    if (git_status_list_entrycount(raw) > 0) {
        *why = QStringLiteral("the work tree or the index has uncommitted changes; commit or stash them first");
        return false;
    }
    return true;
}

bool checkoutCommit(git_repository* repo, const git_oid* id, const git_oid* baseline, QString* why)
{
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repo, id) != 0) {
        *why = libgit2Error("the commit cannot be read");
        return false;
    }
    CommitHandle commit(raw);
    git_checkout_options options = brantel::git::makeCheckoutOptions(brantel::git::CheckoutMode::Safe);
    TreeHandle baselineTree;
    if (baseline) {
        git_commit* rawBase = nullptr;
        git_tree* tree = nullptr;
        if (git_commit_lookup(&rawBase, repo, baseline) == 0 && git_commit_tree(&tree, rawBase) == 0)
            baselineTree.reset(tree);
        git_commit_free(rawBase);
        options.baseline = baselineTree.get();
    }
    const brantel::git::IndexWriteTurn indexTurn;
    if (git_checkout_tree(repo, reinterpret_cast<git_object*>(raw), &options) != 0) {
        *why = libgit2Error("the work tree cannot be checked out");
        return false;
    }
    return true;
}

} // namespace

bool isValidBranchName(const QString& branch)
{
    brantel::git::ensureLibgit2Initialized();
    int valid = 0;
    return !branch.isEmpty() && git_reference_name_is_valid(&valid, refName(branch).constData()) == 0 && valid &&
           branchPathIsSafe(branch);
}

QString readLocalBranchHead(const QString& localPath, const QString& branch)
{
    RepositoryHandle repo = openRepository(localPath);
    git_oid id;
    if (!repo || git_reference_name_to_id(&id, repo.get(), refName(branch).constData()) != 0) {
        qCWarning(skellanDebug) << "Reference file does not exist at path:" << localPath + QStringLiteral("/.git/") +
                                                                                  QString::fromUtf8(refName(branch));
        return QString();
    }
    return hex(&id);
}

int descendsFrom(const QString& localPath, const QString& commit, const QString& ancestor)
{
    RepositoryHandle repo = openRepository(localPath);
    git_oid tip, base;
    if (!repo || !parseId(commit, &tip) || !parseId(ancestor, &base))
        return -1;
    if (git_oid_equal(&tip, &base))
        return 1;
    git_commit* raw = nullptr;
    if (git_commit_lookup(&raw, repo.get(), &base) != 0)
        return -1;
    git_commit_free(raw);
    const int found = git_graph_descendant_of(repo.get(), &tip, &base);
    return found < 0 ? -1 : found;
}

QString missingObjectsFor(const QString& localPath, const QString& commit, const QString& base)
{
    RepositoryHandle repo = openRepository(localPath);
    if (!repo)
        return QStringLiteral("the repository cannot be opened");
    git_oid tip, stop;
    if (!parseId(commit, &tip))
        return QStringLiteral("no commit id");
    git_odb* rawOdb = nullptr;
    if (git_repository_odb(&rawOdb, repo.get()) != 0)
        return libgit2Error("the object database cannot be opened");
    std::unique_ptr<git_odb, void (*)(git_odb*)> odb(rawOdb, git_odb_free);
    if (!git_odb_exists(rawOdb, &tip))
        return QStringLiteral("commit ") + commit;
    git_revwalk* rawWalk = nullptr;
    if (git_revwalk_new(&rawWalk, repo.get()) != 0)
        return libgit2Error("the history cannot be walked");
    RevwalkHandle walk(rawWalk);
    if (git_revwalk_push(rawWalk, &tip) != 0)
        return libgit2Error("the commit cannot be walked");
    if (parseId(base, &stop) && git_odb_exists(rawOdb, &stop) && git_revwalk_hide(rawWalk, &stop) != 0)
        return libgit2Error("the local head cannot be walked");
    TreeCheck check{repo.get(), rawOdb, {}, {}};
    git_oid id;
    int step = 0;
    while ((step = git_revwalk_next(&id, rawWalk)) == 0) {
        git_commit* raw = nullptr;
        if (git_commit_lookup(&raw, repo.get(), &id) != 0)
            return QStringLiteral("commit ") + hex(&id);
        CommitHandle handle(raw);
        if (!check.tree(git_commit_tree_id(raw)))
            return check.missing;
    }
    if (step != GIT_ITEROVER)
        return libgit2Error("the history is incomplete");
    return QString();
}

BranchMove fastForwardBranch(const QString& localPath, const QString& branch, const QString& target,
                             const std::function<bool()>& releaseLock)
{
    BranchMove result;
    RepositoryHandle repo = openRepository(localPath);
    git_oid to;
    if (!repo || !parseId(target, &to)) {
        result.why = QStringLiteral("the repository cannot be opened");
        return result;
    }
    const QByteArray name = refName(branch);
    git_oid current;
    const bool exists = git_reference_name_to_id(&current, repo.get(), name.constData()) == 0;
    if (exists && git_oid_equal(&current, &to)) {
        result.moved = releaseLock();
        if (!result.moved)
            result.why = QStringLiteral("the branch lock cannot be released");
        return result;
    }
    if (exists && git_graph_descendant_of(repo.get(), &to, &current) != 1) {
        result.refused = true;
        result.why = QStringLiteral("the server's branch is not a fast-forward of the local one (local commits are "
                                    "not on the server)");
        return result;
    }
    // HEAD names the branch (also while it has no commit yet).
    git_reference* rawHead = nullptr;
    bool checkedOut = false;
    if (git_reference_lookup(&rawHead, repo.get(), "HEAD") == 0) {
        ReferenceHandle head(rawHead);
        const char* symbolic = git_reference_symbolic_target(rawHead);
        checkedOut = symbolic && name == symbolic;
    }
    if (checkedOut) {
        if (!workTreeIsClean(repo.get(), &result.why))
            return result;
        if (!checkoutCommit(repo.get(), &to, exists ? &current : nullptr, &result.why))
            return result;
    }
    const auto undo = [&] {
        QString ignored;
        if (checkedOut && exists)
            checkoutCommit(repo.get(), &current, &to, &ignored);
    };
    if (!releaseLock()) {
        undo();
        result.why = QStringLiteral("the branch lock cannot be released");
        return result;
    }
    git_reference* moved = nullptr;
    const QByteArray message = QStringLiteral("pull: fast-forward to %1 from Skellan").arg(target).toUtf8();
    const int status = exists ? git_reference_create_matching(&moved, repo.get(), name.constData(), &to, 1, &current,
                                                              message.constData())
                              : git_reference_create(&moved, repo.get(), name.constData(), &to, 0, message.constData());
    if (status != 0) {
        result.why = libgit2Error("the branch cannot be moved");
        undo();
        return result;
    }
    git_reference_free(moved);
    result.moved = true;
    return result;
}

} // namespace brantel::hosting
