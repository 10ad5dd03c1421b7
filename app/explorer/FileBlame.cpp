/*
 * Produces a plain-text blame of one file, a line per hunk with commit, author, line range and
 * summary, along with the title for it. An empty revision stands for HEAD throughout. Both
 * functions that read the repository open a handle of their own by path and free it on return, so
 * they share no state with each other or the caller.
 */
#include "FileBlame.h"

#include <git2.h>

#include <string>

#include "Libgit2Support.h"
#include "RepoPaths.h"

namespace brantel::explorer {

using namespace brantel::git;

namespace {

using BlameHandle = GitHandle<git_blame, git_blame_free>;

// Has to be called right after the failed call, before another libgit2 call can replace the
// message.
QString lastMessage() {
    const char* message = lastGitErrorMessage();
    return message[0] ? QString::fromUtf8(message) : QStringLiteral("unknown libgit2 error");
}

const char* orUnknown(const char* text) {
    return text && text[0] ? text : "unknown";
}

} // namespace

QString blameTitle(const QString& treePath, const QByteArray& revision, bool revisionIsHead) {
    const QString title = QStringLiteral("Blame: ") + treePath;
    return revision.isEmpty() || revisionIsHead ? title
                                                : title + QStringLiteral(" at ") + QString::fromLatin1(revision.left(8));
}

bool isHeadCommit(const QString& repositoryPath, const QByteArray& revision) {
    if (revision.isEmpty())
        return true;
    ensureLibgit2Initialized();
    git_repository* rawRepository = nullptr;
    if (git_repository_open(&rawRepository, repositoryPath.toUtf8().constData()) != 0)
        return false;
    RepositoryHandle repository(rawRepository);
    git_oid head, shown;
    // The order of the tests guards the two ids, which are compared only once both are filled. The
    // length test is needed because git_oid_fromstrn also takes a shorter prefix and pads it with
    // zeros. A HEAD without a commit yet gives false.
    return git_reference_name_to_id(&head, repository.get(), "HEAD") == 0 &&
           git_oid_fromstrn(&shown, revision.constData(), size_t(revision.size())) == 0 &&
           revision.size() == GIT_OID_HEXSZ && git_oid_equal(&head, &shown);
}

// On failure the result is empty and error is set. An empty result with an empty error means that
// there were no committed lines to list.
QString blameFile(const QString& repositoryPath, const QString& filePath, QString& error, const QByteArray& revision) {
    error.clear();
    ensureLibgit2Initialized();
    git_repository* rawRepository = nullptr;
    if (git_repository_open(&rawRepository, repositoryPath.toUtf8().constData()) != 0) {
        error = QStringLiteral("Failed to open repository: %1").arg(lastMessage());
        return QString();
    }
    RepositoryHandle repository(rawRepository);

    // '/' separators; a backslash is part of a file name here and stays.
    const QString path = normalizeRelativePath(filePath);
    git_blame_options options;
    git_blame_options_init(&options, GIT_BLAME_OPTIONS_VERSION);
    // Without a revision newest_commit stays zero, which libgit2 takes as HEAD.
    if (!revision.isEmpty() && (revision.size() != GIT_OID_HEXSZ ||
                                git_oid_fromstrn(&options.newest_commit, revision.constData(), GIT_OID_HEXSZ) != 0)) {
        error = QStringLiteral("Failed to read blame for '%1': %2")
                    .arg(path, QStringLiteral("'%1' is not a commit id").arg(QString::fromLatin1(revision)));
        return QString();
    }
    git_blame* rawBlame = nullptr;
    if (git_blame_file(&rawBlame, repository.get(), path.toUtf8().constData(), &options) != 0) {
        error = QStringLiteral("Failed to read blame for '%1': %2").arg(path, lastMessage());
        return QString();
    }
    BlameHandle blame(rawBlame);

    std::string text;
    const uint32_t count = git_blame_get_hunk_count(blame.get());
    for (uint32_t i = 0; i < count; ++i) {
        const git_blame_hunk* hunk = git_blame_get_hunk_byindex(blame.get(), i);
        // A hunk without commit holds lines that are not committed, which the blame leaves out.
        if (!hunk || git_oid_is_zero(&hunk->final_commit_id))
            continue;
        char id[GIT_OID_HEXSZ + 1] = {0};
        git_oid_tostr(id, sizeof id, &hunk->final_commit_id);
        const git_signature* who = hunk->final_signature;
        text += std::string(id, 8) + "  " + orUnknown(who ? who->name : nullptr) + " <" +
                orUnknown(who ? who->email : nullptr) + ">  lines " + std::to_string(hunk->final_start_line_number) +
                '-' + std::to_string(hunk->final_start_line_number + hunk->lines_in_hunk - 1);
        git_commit* commit = nullptr;
        // The summary is an extra: if the commit cannot be read, the line is kept without it.
        if (git_commit_lookup(&commit, repository.get(), &hunk->final_commit_id) == 0) {
            if (const char* summary = git_commit_summary(commit); summary && summary[0])
                text += std::string("  ") + summary;
            git_commit_free(commit);
        }
        text += '\n';
    }
    return QString::fromStdString(text);
}

} // namespace brantel::explorer
