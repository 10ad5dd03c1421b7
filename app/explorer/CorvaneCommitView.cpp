// The commit, stash and index views: a commit of the history in the file tree in place of the
// working tree, its details and diff handed to the commit inspector.
#include "Corvane.h"

#include <QComboBox>
#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <git2.h>

#include <cstring>

#include "CommitInspectorWidget.h"
#include "CommitTrees.h"
#include "CorvaneForm.h"
#include "FileTreeState.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Stash.h"

using namespace brantel::explorer;
using brantel::git::CommitHandle;
using brantel::git::DiffHandle;
using brantel::git::IndexHandle;
using brantel::git::TreeHandle;
using Vantorel::Log;

namespace {

const char* lastError() {
    const char* message = brantel::git::lastGitErrorMessage();
    // An empty message counts as no message, so a log line built from this never ends in a blank
    // reason.
    return message[0] ? message : "Unknown error";
}

// Only a whole id is taken: a shorter text would parse as a zero-padded prefix.
bool parseCommitId(git_oid* id, const char* text) {
    // The null test comes first because strlen may not be given a null pointer; the length is
    // checked before git_oid_fromstr sees the text.
    return text && std::strlen(text) == GIT_OID_HEXSZ && git_oid_fromstr(id, text) == 0;
}

QString shortId(const git_oid* id) {
    // Eight hex digits and the terminator: git_oid_tostr cuts the id to the buffer it is given, so
    // a 40-digit id starting 0123456789 comes out as 01234567.
    char text[9] = {0};
    git_oid_tostr(text, sizeof text, id);
    return QString::fromLatin1(text);
}

// The commit named by `text`, logged under the view's messages when it cannot be had.
CommitHandle lookUpCommit(git_repository* repo, const char* text) {
    git_oid id;
    if (!parseCommitId(&id, text)) {
        Log::infof("Invalid commit hash: %s\n", text ? text : "");
        Log::infof("git_oid_fromstr failed: %s\n", lastError());
        return nullptr;
    }
    git_commit* commit = nullptr;
    if (git_commit_lookup(&commit, repo, &id) != 0) {
        Log::infof("Commit not found: %s\n", text);
        Log::infof("git_commit_lookup failed: %s\n", lastError());
        return nullptr;
    }
    // From here the handle owns the commit. Every failure above returns an empty handle, which the
    // caller has to test before using it.
    return CommitHandle(commit);
}

// Scope guard that closes the explorer's repository on whichever return is taken. Create it only
// after openRepo() has succeeded, so that a failed opening is not followed by a close.
struct RepoCloser {
    Corvane* explorer;
    ~RepoCloser() { explorer->closeRepo(); }
};

} // namespace

// Shows what a commit changed against its first parent: label, then inspector, then tree. Every
// failing return comes before the tree is cleared, so the tree and fileTreeState keep the previous
// view, while the label and perhaps the inspector already name the new commit.
bool Corvane::displayChangedFilesForCommit(const char* commitText)
{
    const QString fullId = QString::fromLatin1(commitText ? commitText : "");
    ui->labelCommit->setText(fullId.left(8));
    ui->labelCommit->setToolTip(fullId);

    // In remote mode diff_remote takes over before any local repository is opened; true then means
    // only that the request was passed on.
    if (getRemoteMode()) {
        diff_remote(fullId);
        return true;
    }
    if (!openRepo())
        return false;
    // Declared before the handles, so every return closes the repository after they are gone.
    const RepoCloser close{this};

    CommitHandle commit = lookUpCommit(repository, commitText);
    if (!commit)
        return false;

    if (commitInspector) {
        // The signature belongs to the commit: it must not be freed, and it is valid only while
        // the commit handle lives.
        const git_signature* author = git_commit_author(commit.get());
        QStringList parents;
        for (unsigned int i = 0; i < git_commit_parentcount(commit.get()); ++i)
            parents << shortId(git_commit_parent_id(commit.get(), i));
        git_index* rawIndex = nullptr;
        if (git_repository_index(&rawIndex, repository) != 0) {
            Log::info("Unable to load repostiroy index\n");
            return false;
        }
        // A flag, not a number of conflicts, and it describes the repository's present index
        // rather than the commit shown. The index is opened just for this question, and the
        // reference is given back at once.
        const int conflicts = git_index_has_conflicts(rawIndex) ? 1 : 0;
        git_index_free(rawIndex);
        commitInspector->setCommitDetails(ui->lineEditPath->text(), fullId.left(8), fullId,
                                          QString::fromUtf8(author && author->name ? author->name : ""),
                                          QString::fromUtf8(author && author->email ? author->email : ""),
                                          QString::fromUtf8(git_commit_message(commit.get())), parents, conflicts);

        git_oid head;
        // HEAD cannot be resolved in a repository without commits, for example. `head` is then
        // left unset, so it may be compared only behind headRead.
        const bool headRead = git_reference_name_to_id(&head, repository, "HEAD") == 0;
        if (!headRead)
            qDebug() << "Failed to get HEAD commit";
        const bool isHead = headRead && git_oid_equal(&head, git_commit_id(commit.get()));
        // Amending replaces the commit with a new one, so the amend editor is offered only for the
        // commit at HEAD and only while it has not been pushed. Any other commit gets the plain
        // commit editor.
        if (isHead && !isCommitPushed(repository, commit.get())) {
            commitInspector->showAmendEditor();
        } else if (isHead) {
            qDebug() << "Cannot amend: Commit has already been pushed";
            commitInspector->showCommitEditor(false);
        } else {
            qDebug() << "Cannot amend: Commit is not the latest one";
            commitInspector->showCommitEditor(false);
        }
    }

    if (git_commit_parentcount(commit.get()) == 0) {
        // commitText cannot be null from here on, because lookUpCommit has already refused a null
        // text.
        Log::infof("No parent commit found for: %s\n", commitText);
        return false;
    }
    git_commit* rawParent = nullptr;
    git_tree* rawTree = nullptr;
    git_tree* rawParentTree = nullptr;
    if (git_commit_tree(&rawTree, commit.get()) != 0) {
        Log::infof("Could not get tree for commit: %s\n", commitText);
        return false;
    }
    TreeHandle tree(rawTree);
    // Only parent 0 is compared, so a merge shows what it brought to the branch it was merged
    // into. If the parent is found but its tree is not, no handle owns rawParent yet and it is
    // freed by hand; if the parent lookup itself failed, the pointer is still null, which
    // git_commit_free accepts.
    if (git_commit_parent(&rawParent, commit.get(), 0) != 0 || git_commit_tree(&rawParentTree, rawParent) != 0) {
        git_commit_free(rawParent);
        Log::info("Could not get tree for parent commit\n");
        return false;
    }
    CommitHandle parent(rawParent);
    TreeHandle parentTree(rawParentTree);

    git_diff* rawDiff = nullptr;
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    // The parent's tree is the old side and the commit's tree the new one; swapped, added lines
    // would show as removed.
    if (git_diff_tree_to_tree(&rawDiff, repository, parentTree.get(), tree.get(), &options) != 0) {
        Log::info("Could not create diff\n");
        return false;
    }
    DiffHandle diff(rawDiff);

    if (commitInspector) {
        // The text is copied into a QString before the buffer is disposed. When formatting fails
        // the inspector gets an empty diff and the tree is still filled.
        git_buf patch = GIT_BUF_INIT;
        QString text;
        if (git_diff_to_buf(&patch, diff.get(), GIT_DIFF_FORMAT_PATCH) == 0)
            text = QString::fromUtf8(patch.ptr, static_cast<qsizetype>(patch.size));
        git_buf_dispose(&patch);
        clearCommitInspectorStagedAddedFiles();
        commitInspector->setDiffText(text, ui->lineEditPath->text());
    }

    // Nothing below returns false, so the old view may be dropped now. With workingTreeShown off,
    // describeItem reports items as not local, which disables or refuses the working-tree
    // commands, and Blame reads the file at the shown commit. The line counts and diff text come
    // from the working-tree diff and would not fit this commit.
    ui->treeWidget->clear();
    fileTreeState.setShownCommit(fullId.toLatin1());
    fileTreeState.workingTreeShown = false;
    fileTreeState.lineCounts.clear();
    fileTreeState.diffText.clear();

    // The two diff modes list only the changed files and differ in the last argument alone; any
    // other mode lists the commit's whole tree.
    switch (fileTreeState.viewMode) {
    case FileTreeState::DiffTree:
        fillChangedFilesTree(commit.get(), diff.get(), ui->treeWidget, true);
        break;
    case FileTreeState::DiffList:
        fillChangedFilesTree(commit.get(), diff.get(), ui->treeWidget, false);
        break;
    default:
        fillCommitTree(commit.get(), ui->treeWidget);
        break;
    }
    return true;
}

// Shows a stash through the commit view, since git stores a stash as a commit whose first parent
// is the commit it was made on. The steps after that call put back what the commit view replaces.
bool Corvane::displayStash(const Stash* stash)
{
    if (!stash)
        return false;
    // The stash id stands in when no commit id is recorded.
    const QString id = QString::fromStdString(stash->commitId.empty() ? stash->stashId : stash->commitId);
    const QString label = QStringLiteral("Stash %1").arg(stash->index);
    ui->labelCommit->setText(label);
    ui->labelCommit->setToolTip(id);
    if (commitInspector) {
        QStringList parents;
        if (!stash->parentCommitId.empty())
            parents << QString::fromStdString(stash->parentCommitId);
        // The commit view sets these details again once it has found the commit; until then, or if
        // it cannot, the stash's own record is what the inspector shows.
        commitInspector->setCommitDetails(ui->lineEditPath->text(), id.left(8), id,
                                          QString::fromStdString(stash->committerName),
                                          QString::fromStdString(stash->committerEmail),
                                          QString::fromStdString(stash->message), parents, 0);
    }
    // The mode stays for later views; the selector is left as it is.
    fileTreeState.viewMode = FileTreeState::DiffList;
    const QByteArray text = id.toLatin1();
    displayChangedFilesForCommit(text.constData());
    // The commit view titled the label with the stash commit's id; the stash's own name tells
    // the user more (the tooltip, which the previews read, is the same id either way).
    ui->labelCommit->setText(label);
    // Has to follow the commit view, which ends its inspector part by choosing the amend or the
    // commit editor.
    if (commitInspector)
        commitInspector->showStashEditor(stash->index);
    return true;
}

// Lists every file of a commit as flat rows by reading its tree into a temporary index.
bool Corvane::displayIndexForCommit(const char* commitText)
{
    const QString fullId = QString::fromLatin1(commitText ? commitText : "");
    ui->labelCommit->setText(fullId.left(8));
    ui->labelCommit->setToolTip(fullId);
    if (!openRepo())
        return false;
    const RepoCloser close{this};

    git_oid id;
    if (!parseCommitId(&id, commitText)) {
        Log::infof("Invalid commit hash: %s\n", commitText ? commitText : "");
        return false;
    }
    git_commit* rawCommit = nullptr;
    if (git_commit_lookup(&rawCommit, repository, &id) != 0) {
        Log::infof("Commit not found: %s\n", commitText);
        return false;
    }
    CommitHandle commit(rawCommit);
    git_tree* rawTree = nullptr;
    if (git_commit_tree(&rawTree, commit.get()) != 0) {
        Log::infof("Could not get tree for commit: %s\n", commitText);
        return false;
    }
    TreeHandle tree(rawTree);
    git_index* rawIndex = nullptr;
    // This index lives in memory only and has no file behind it, so filling it leaves the
    // repository's own index and staged changes alone.
    if (git_index_new(&rawIndex) != 0) {
        Log::info("Could not create new index\n");
        return false;
    }
    IndexHandle index(rawIndex);
    if (git_index_read_tree(index.get(), tree.get()) != 0) {
        Log::info("Could not read tree into index\n");
        return false;
    }

    QFont fixed(QStringLiteral("Consolas"));
    fixed.setStyleHint(QFont::Monospace);
    QTreeWidget* files = ui->treeWidget;
    files->clear();
    const size_t count = git_index_entrycount(index.get());
    for (size_t i = 0; i < count; ++i) {
        // The entry belongs to the index and is not freed here; the texts are copied into the row
        // while the index handle is still alive.
        const git_index_entry* entry = git_index_get_byindex(index.get(), i);
        auto* item = new QTreeWidgetItem(files);
        item->setText(0, QString::fromUtf8(entry->path));
        item->setText(1, QString::number(entry->file_size));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setFont(1, fixed);
    }
    // Done after the loop, because the widths are measured from the rows present.
    for (int column = 0; column < files->columnCount(); ++column)
        files->resizeColumnToContents(column);
    return true;
}
