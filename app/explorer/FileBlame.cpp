#include "FileBlame.h"

#include <QDateTime>

#include <git2.h>

#include <string>

#include "Libgit2Support.h"
#include "RepoPaths.h"

namespace brantel::explorer {

using namespace brantel::git;
namespace {

using BlameHandle = GitHandle<git_blame, git_blame_free>;
using BlobHandle = GitHandle<git_blob, git_blob_free>;
using TreeEntryHandle = GitHandle<git_tree_entry, git_tree_entry_free>;

QString failure(QString& errorText, const char* what) {
    const char* message = lastGitErrorMessage();
    errorText = QStringLiteral("%1: %2").arg(QLatin1String(what),
                                             message[0] ? QString::fromUtf8(message)
                                                        : QStringLiteral("unknown libgit2 error"));
    return QString();
}

} // namespace

QString fileBlameText(const QString& repositoryPath, const QString& treePath, QString& errorText) {
    errorText.clear();
    ensureLibgit2Initialized();
    const QByteArray path = normalizeRelativePath(treePath).toUtf8();
    const QByteArray root = repositoryPath.toUtf8();

    git_repository* rawRepository = nullptr;
    if (git_repository_open(&rawRepository, root.constData()) != 0)
        return failure(errorText, "Failed to open repository");
    RepositoryHandle repository(rawRepository);

    git_object* rawTree = nullptr;
    if (git_revparse_single(&rawTree, repository.get(), "HEAD^{tree}") != 0)
        return failure(errorText, "Failed to read HEAD");
    ObjectHandle tree(rawTree);
    git_tree_entry* rawEntry = nullptr;
    if (git_tree_entry_bypath(&rawEntry, reinterpret_cast<git_tree*>(tree.get()), path.constData()) != 0)
        return failure(errorText, "File is not committed");
    TreeEntryHandle entry(rawEntry);
    git_blob* rawBlob = nullptr;
    if (git_blob_lookup(&rawBlob, repository.get(), git_tree_entry_id(entry.get())) != 0)
        return failure(errorText, "Failed to read file");
    BlobHandle blob(rawBlob);

    git_blame_options options = GIT_BLAME_OPTIONS_INIT;
    git_blame* rawBlame = nullptr;
    if (git_blame_file(&rawBlame, repository.get(), path.constData(), &options) != 0)
        return failure(errorText, "Failed to blame file");
    BlameHandle blame(rawBlame);

    const char* content = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    const size_t size = static_cast<size_t>(git_blob_rawsize(blob.get()));
    std::string text;
    text.reserve(size + size / 2);
    size_t start = 0;
    for (size_t line = 1; start < size; ++line) {
        size_t end = start;
        while (end < size && content[end] != '\n')
            ++end;
        const git_blame_hunk* hunk = git_blame_get_hunk_byline(blame.get(), line);
        char id[GIT_OID_HEXSZ + 1] = {0};
        QString author, date;
        if (hunk) {
            git_oid_tostr(id, sizeof(id), &hunk->final_commit_id);
            if (const git_signature* who = hunk->final_signature) {
                author = QString::fromUtf8(who->name ? who->name : "");
                date = QDateTime::fromSecsSinceEpoch(who->when.time, Qt::UTC)
                           .addSecs(who->when.offset * 60)
                           .toString(QStringLiteral("yyyy-MM-dd"));
            }
        }
        text += std::string(id, id[0] ? 8 : 0);
        text += " (" + author.toStdString() + ' ' + date.toStdString() + ' ' + std::to_string(line) + ") ";
        text.append(content + start, end - start);
        text += '\n';
        start = end + 1;
    }
    return QString::fromStdString(text);
}

} // namespace brantel::explorer
