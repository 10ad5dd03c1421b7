/*
 * Marks a clone while it runs and, when the mark is still there later, tells how far the clone got
 * and completes its checkout. createMarkedCloneRepository writes the mark into the new .git
 * folder, and clearCloneMark removes it. inspectInterruptedClone reads the mark first, then the
 * commit, the index and the files, and sorts the files that differ into half-written ones and
 * others. finishInterruptedClone needs that sorting before it fills the index, because an index
 * with entries is taken as a finished checkout.
 */
#include "InterruptedClone.h"
#include "ParallelStatus.h"

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

#include "AtomicFile.h"
#include "Libgit2Support.h"
#include "UrlText.h"

namespace brantel::remote {

namespace {

QString gitError(const char* what)
{
    // libgit2's message is added only when there is one, so the text never ends in a bare colon.
    const char* message = git::lastGitErrorMessage();
    return *message ? QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(message))
                    : QString::fromUtf8(what);
}

git::RepositoryHandle openWorkTree(const QString& workTree)
{
    git::ensureLibgit2Initialized();
    git_repository* raw = nullptr;
    // NO_SEARCH keeps libgit2 from walking up to a parent folder: a broken clone inside another
    // repository must not open that outer one.
    if (git_repository_open_ext(&raw, QFile::encodeName(workTree).constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                nullptr) != 0)
        return nullptr;
    return git::RepositoryHandle(raw);
}

git::TreeHandle headTree(git_repository* repo)
{
    git_object* raw = nullptr;
    // The "^{tree}" suffix peels HEAD down to its tree, which makes the cast below valid. A HEAD
    // without a commit fails here and gives null.
    if (git_revparse_single(&raw, repo, "HEAD^{tree}") != 0)
        return nullptr;
    return git::TreeHandle(reinterpret_cast<git_tree*>(raw));
}

// When the clone wrote its last whole file: the newest time of the files that are as the commit
// has them (what the user edits afterwards is newer).
QDateTime lastWholeFileTime(git_tree* tree, const QString& workTree, const QStringList& differing)
{
    // The callback is a plain C function pointer and can capture nothing, so its inputs and its
    // result travel through this struct.
    struct Walk {
        const QString* workTree;
        const QStringList* differing;
        QDateTime newest;
    } walk{&workTree, &differing, QDateTime()};
    git_tree_walk(tree, GIT_TREEWALK_PRE, [](const char* root, const git_tree_entry* entry, void* payload) {
        auto* state = static_cast<Walk*>(payload);
        if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB)
            return 0;
        // The root is empty at the top or ends in '/', so "src/" and "a.txt" join to "src/a.txt",
        // the same form as the paths in the list of differing files.
        const QString path = QString::fromUtf8(root) + QString::fromUtf8(git_tree_entry_name(entry));
        const QFileInfo file(*state->workTree + QLatin1Char('/') + path);
        if (!state->differing->contains(path) && file.exists() && file.lastModified() > state->newest)
            state->newest = file.lastModified();
        return 0;
    }, &walk);
    // Stays an invalid time when no file in the work tree matches the commit.
    return walk.newest;
}

// Of the files that differ from the commit, those the kill left half written; the rest stay the
// user's.
void splitHalfWritten(git_repository* repo, git_tree* tree, const QString& workTree, const QStringList& differing,
                      InterruptedClone& clone)
{
    // Without a valid time there is nothing to measure against, and every differing file then
    // counts as the user's.
    const QDateTime lastWhole = lastWholeFileTime(tree, workTree, differing);
    for (const QString& path : differing) {
        bool half = false;
        git_tree_entry* rawEntry = nullptr;
        QFile file(workTree + QLatin1Char('/') + path);
        if (lastWhole.isValid() && git_tree_entry_bypath(&rawEntry, tree, path.toUtf8().constData()) == 0) {
            git_blob* blob = nullptr;
            if (git_tree_entry_type(rawEntry) == GIT_OBJECT_BLOB &&
                git_blob_lookup(&blob, repo, git_tree_entry_id(rawEntry)) == 0) {
                const QByteArray committed(static_cast<const char*>(git_blob_rawcontent(blob)),
                                           qsizetype(git_blob_rawsize(blob)));
                const QFileInfo info(file);
                // Half written means a regular file, shorter than the committed content, at most
                // two seconds newer than the last whole file, and equal to the content's
                // beginning. With "abcdef" committed, "abc" or an empty file qualifies, while
                // "abX" or a file changed a minute later does not. The size and time tests come
                // first, so other files are not read.
                if (!info.isSymLink() && info.isFile() && info.size() < committed.size() &&
                    info.lastModified() <= lastWhole.addSecs(2) && file.open(QIODevice::ReadOnly))
                    half = committed.startsWith(file.readAll());
                git_blob_free(blob);
            }
            git_tree_entry_free(rawEntry);
        }
        // A failed lookup leaves its error in libgit2, where gitError would later add it to an
        // unrelated message.
        git_error_clear();
        (half ? clone.halfWritten : clone.differing) << path;
    }
}

} // namespace

QString cloneMarkPath(const QString& workTree)
{
    return workTree + QStringLiteral("/.git/brantel-clone-in-progress");
}

QString interruptedCloneUrl(const QString& workTree)
{
    QFile mark(cloneMarkPath(workTree));
    if (workTree.isEmpty() || !mark.open(QIODevice::ReadOnly))
        return QString();
    const QString url = QString::fromUtf8(mark.readAll()).trimmed();
    // An empty mark still marks a clone. The placeholder keeps the result non-empty, since an
    // empty one means that there is no mark.
    return url.isEmpty() ? QStringLiteral("(unknown)") : url;
}

int createMarkedCloneRepository(git_repository** out, const char* path, int bare, void* url)
{
    // git_clone removes nothing after a failed callback: what init made goes here, so that a
    // retry finds the folder as it was.
    const QString folder = QString::fromUtf8(path);
    // Both facts have to be taken before init, which creates the folder and its .git.
    const bool folderExisted = QFileInfo::exists(folder);
    const bool gitExisted = QFileInfo::exists(folder + QStringLiteral("/.git"));
    if (const int made = git_repository_init(out, path, bare); made != 0)
        return made;
    if (!bare) {
        // The mark is a plain file, so user name and password are cut from the URL before it is
        // written.
        const QByteArray text =
            withoutUrlUserInfo(QString::fromUtf8(static_cast<const char*>(url))).toUtf8() + '\n';
        const QByteArray mark = QFile::encodeName(cloneMarkPath(QString::fromUtf8(path)));
        if (!Vantorel::AtomicFile::write(Vantorel::Str(mark.constData()), text.constData(), size_t(text.size()))) {
            // Saved at once, because the cleanup below can change errno.
            const int reason = errno;
            git_repository_free(*out);
            *out = nullptr;
            // Undoes only what init made: a new folder goes entirely, a folder that was there
            // loses just its new .git, and a .git that was there stays.
            if (!folderExisted)
                QDir(folder).removeRecursively();
            else if (!gitExisted)
                QDir(folder + QStringLiteral("/.git")).removeRecursively();
            git_error_set_str(GIT_ERROR_OS, QStringLiteral("cannot write the clone's mark %1: %2")
                                                .arg(QString::fromUtf8(mark), QString::fromUtf8(std::strerror(reason)))
                                                .toUtf8()
                                                .constData());
            return -1;
        }
    }
    return 0;
}

void clearCloneMark(const QString& workTree)
{
    QFile::remove(cloneMarkPath(workTree));
}

InterruptedClone inspectInterruptedClone(const QString& workTree)
{
    InterruptedClone clone;
    clone.url = interruptedCloneUrl(workTree);
    if (clone.url.isEmpty())
        return clone;
    const git::RepositoryHandle repo = openWorkTree(workTree);
    const git::TreeHandle tree = repo ? headTree(repo.get()) : nullptr;
    // No readable commit means the transfer did not complete. Whatever lies beside .git is then
    // listed as ownEntries, hidden files included.
    if (!tree) {
        clone.state = InterruptedCloneState::Transfer;
        for (const QString& entry : QDir(workTree).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                             QDir::NoDotAndDotDot))
            if (entry != QLatin1String(".git"))
                clone.ownEntries << entry;
        return clone;
    }
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repo.get()) != 0) {
        clone.state = InterruptedCloneState::Checkout;
        clone.error = gitError("the index cannot be read");
        return clone;
    }
    git::IndexHandle index(rawIndex);
    // Entries in the index mean that the checkout got through. A commit with an empty tree never
    // gives the index entries, so it counts as finished too.
    if (git_index_entrycount(index.get()) > 0 || git_tree_entrycount(tree.get()) == 0) {
        clone.state = InterruptedCloneState::Finished;
        return clone;
    }
    clone.state = InterruptedCloneState::Checkout;
    // The commit against the files themselves: the index holds nothing to compare with.
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    // Without this flag a file replaced by a link would come as a deletion and an addition, and
    // the status test below would miss it.
    options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
    git_diff* rawDiff = nullptr;
    if (git_diff_tree_to_workdir(&rawDiff, repo.get(), tree.get(), &options) != 0) {
        clone.error = gitError("the work tree cannot be compared with the clone's commit");
        return clone;
    }
    git::DiffHandle diff(rawDiff);
    QStringList differing;
    for (std::size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
        const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
        // Missing files come as deleted and are left out: there is nothing of them to keep or to
        // judge.
        if (delta->status == GIT_DELTA_MODIFIED || delta->status == GIT_DELTA_TYPECHANGE)
            differing << QString::fromUtf8(delta->new_file.path);
    }
    splitHalfWritten(repo.get(), tree.get(), workTree, differing, clone);
    return clone;
}

bool finishInterruptedClone(const QString& workTree, QString* error)
{
    const auto failed = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // Read before the index changes: which differing files the kill left half written.
    const InterruptedClone left = inspectInterruptedClone(workTree);
    // A clone that stopped during its transfer ends below with an error, as it has no commit to
    // check out.
    const git::RepositoryHandle repo = openWorkTree(workTree);
    if (!repo)
        return failed(gitError("the repository cannot be opened"));
    const git::TreeHandle tree = headTree(repo.get());
    if (!tree)
        return failed(gitError("the clone has no commit to check out"));
    git_index* rawIndex = nullptr;
    if (git_repository_index(&rawIndex, repo.get()) != 0)
        return failed(gitError("the index cannot be read"));
    git::IndexHandle index(rawIndex);
    // With the index at the commit, a safe checkout writes the missing files and leaves every
    // file that differs as it is: git status then lists those as modified.
    if (git_index_read_tree(index.get(), tree.get()) != 0 || brantel::git::writeIndexInTurn(index.get()) != 0)
        return failed(gitError("the index cannot be written"));
    // A safe checkout takes a missing file for a wanted deletion unless RECREATE_MISSING is set.
    git_checkout_options options = git::makeCheckoutOptions(git::CheckoutMode::Safe, GIT_CHECKOUT_RECREATE_MISSING);
    // Lives until the function returns and so spans both checkouts.
    const brantel::git::IndexWriteTurn indexTurn;
    if (git_checkout_head(repo.get(), &options) != 0)
        return failed(gitError("the checkout failed"));
    // The check matters: a forced checkout with an empty path list would cover the whole tree and
    // overwrite the user's edits.
    if (!left.halfWritten.isEmpty()) {
        // Taken literally: a name with '*' matches no other file.
        std::vector<QByteArray> names;
        for (const QString& path : left.halfWritten)
            names.push_back(path.toUtf8());
        // These pointers lead into the byte arrays in names, which therefore must be complete
        // before this and must outlive the checkout that uses them.
        std::vector<char*> paths;
        for (QByteArray& name : names)
            paths.push_back(name.data());
        git_checkout_options rewrite = git::makeCheckoutOptions(git::CheckoutMode::Force,
                                                                GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH);
        rewrite.paths = {paths.data(), paths.size()};
        if (git_checkout_head(repo.get(), &rewrite) != 0)
            return failed(gitError("the half-written files could not be written anew"));
    }
    // Comes last, so every failure above returns with the mark still in place.
    clearCloneMark(workTree);
    return true;
}

} // namespace brantel::remote
