/*
 * Sorts file names by extension, builds the patch text of one file with libgit2 and puts file
 * contents into a text view. The name checks and the text view go through one lower-cased suffix,
 * so "A.PNG" and "a.png" are treated alike. A patch goes from the commit id to a libgit2 diff
 * limited to one path, and from there through workdirPatchText into the caller's text. Nothing is
 * kept between calls but the constant suffix sets.
 */
#include "FilePreview.h"

#include <QFileInfo>
#include <QSet>
#include <QTextEdit>

#include <git2.h>

#include <string>

#include "Libgit2Support.h"
#include "WorkdirPatches.h"

namespace brantel::explorer {

using namespace brantel::git;

namespace {

// Only what follows the last dot counts: "a.tar.GZ" gives "gz". A name without a dot gives an
// empty text, which is in neither set below.
QString suffixOf(const QString& name) {
    return QFileInfo(name).suffix().toLower();
}

} // namespace

bool isMediaName(const QString& name) {
    static const QSet<QString> media = {"tga", "obj", "jpg", "jpeg", "png", "bmp",
                                        "gif", "mp4", "mov", "avi", "mkv"};
    return media.contains(suffixOf(name));
}

bool isPreviewableName(const QString& name) {
    static const QSet<QString> previewable = {"tga", "jpg", "png", "obj", "mp4"};
    return previewable.contains(suffixOf(name));
}

bool diffFileForPreview(git_repository* repo, const QString& commitId, const QString& path, QString& text) {
    if (!repo || path.isEmpty())
        return false;
    const QByteArray pathBytes = path.toUtf8();
    // The options hold plain pointers into pathBytes, so it must live until the patch text has
    // been made.
    char* pathspec[] = {const_cast<char*>(pathBytes.constData())};
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    // Without the pathspec flag a name such as "a[1].txt" would be read as a pattern and match
    // "a1.txt".
    options.flags = GIT_DIFF_SKIP_BINARY_CHECK | GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    options.ignore_submodules = GIT_SUBMODULE_IGNORE_UNSPECIFIED;
    options.context_lines = 3;
    options.pathspec.strings = pathspec;
    options.pathspec.count = 1;

    git_diff* rawDiff = nullptr;
    // The null index makes libgit2 take the repository's own.
    if (commitId.isEmpty() || commitId.startsWith(QLatin1String("0000"))) {
        if (git_diff_index_to_workdir(&rawDiff, repo, nullptr, &options) != 0)
            return false;
    } else {
        git_oid id;
        const QByteArray idText = commitId.toLatin1();
        git_commit* rawCommit = nullptr;
        // The length is tested first, so an abbreviated id is refused here, not looked up.
        if (idText.size() != GIT_OID_HEXSZ || git_oid_fromstr(&id, idText.constData()) != 0 ||
            git_commit_lookup(&rawCommit, repo, &id) != 0)
            return false;
        CommitHandle commit(rawCommit);
        git_tree* rawTree = nullptr;
        if (git_commit_tree(&rawTree, commit.get()) != 0)
            return false;
        TreeHandle tree(rawTree);
        // Stays null for a root commit, and libgit2 then compares against an empty tree.
        TreeHandle parentTree;
        if (git_commit_parentcount(commit.get()) > 0) {
            git_commit* rawParent = nullptr;
            if (git_commit_parent(&rawParent, commit.get(), 0) != 0)
                return false;
            CommitHandle parent(rawParent);
            git_tree* rawParentTree = nullptr;
            if (git_commit_tree(&rawParentTree, parent.get()) != 0)
                return false;
            parentTree.reset(rawParentTree);
        }
        if (git_diff_tree_to_tree(&rawDiff, repo, parentTree.get(), tree.get(), &options) != 0)
            return false;
    }
    DiffHandle diff(rawDiff);
    std::string patch;
    if (!workdirPatchText(patch, diff.get(), repo, &options))
        return false;
    // The caller's text is written only here, so it keeps its old value on every false return.
    text = !patch.empty() ? QString::fromUtf8(patch.data(), static_cast<qsizetype>(patch.size()))
                          : QStringLiteral("No diff available for %1").arg(path);
    return true;
}

void showTextPreview(QTextEdit* view, const QString& path, const QByteArray& bytes) {
    if (!view)
        return;
    const QString text = QString::fromUtf8(bytes);
    const QString suffix = suffixOf(path);
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown") || suffix == QLatin1String("mdown"))
        view->setMarkdown(text);
    else
        view->setPlainText(text);
}

} // namespace brantel::explorer
