#include "GitRefusals.h"

#include <QStringList>

#include <algorithm>

#include <git2.h>

#include "ChildProcess.h"
#include "GitExecutable.h"
#include "Libgit2Support.h"
#include "RepoHandles.h"

namespace brantel::explorer {

namespace {

ChildProcessOutcome runGitRead(const QString& path, const QStringList& arguments)
{
    ChildProcessRequest request;
    request.program = brantel::resolveGitExecutable();
    request.arguments = QStringList{QStringLiteral("-C"), path} + arguments;
    request.finishTimeoutMs = 30000;
    request.readsOnly = true;
    return runChildProcess(request);
}

// git's verdict of a read that failed: its "fatal:" lines, else everything it said; the fallback
// when git said nothing (or did not run).
QString failureReason(const ChildProcessOutcome& outcome, const QString& fallback)
{
    if (!outcome.started || outcome.timedOut || outcome.exitCode == 0)
        return fallback;
    QStringList fatal, said;
    for (const QString& line : QString::fromUtf8(outcome.standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        said << line.trimmed();
        if (line.startsWith(QLatin1String("fatal: ")))
            fatal << line.mid(7).trimmed();
    }
    const QString reason = (fatal.isEmpty() ? said : fatal).join(QLatin1String("; "));
    return reason.isEmpty() ? fallback : reason;
}

QString gitSays(const QString& path, const QStringList& arguments, const QString& fallback)
{
    return failureReason(runGitRead(path, arguments), fallback);
}

QString libgit2Says()
{
    return QString::fromUtf8(brantel::git::lastGitErrorMessage());
}

} // namespace

QString repositoryOpenRefusal(int code, const QString& reason, const QString& path)
{
    // libgit2 1.5 reports the ownership check by the config lookup that followed it.
    if (code == GIT_EOWNER || reason.contains(QLatin1String("safe.directory")))
        return QStringLiteral("The repository is owned by another user. If you trust it, run: git config --global "
                              "--add safe.directory %1")
            .arg(path);
    static const QLatin1String unsupported("unsupported extension name ");
    if (const qsizetype at = reason.indexOf(unsupported); at >= 0) {
        QString name = reason.mid(at + unsupported.size()).trimmed();
        // libgit2 gives the name in lower case; git's documentation spells the known ones so.
        for (const char* known : {"extensions.worktreeConfig", "extensions.objectFormat", "extensions.partialClone",
                                  "extensions.preciousObjects", "extensions.refStorage",
                                  "extensions.compatObjectFormat"})
            if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
                name = QLatin1String(known);
        return QStringLiteral("The repository uses a format extension this build cannot read: %1.").arg(name);
    }
    return QString();
}

QString gitStatusRefusal(git_repository* repo, const QString& path)
{
    if (!repo)
        return QString();
    if (git_repository_is_bare(repo))
        return QStringLiteral("this operation must be run in a work tree");
    // libgit2 finds single references in a sorted packed-refs file by a search that never reads
    // a damaged line; git reads the whole file and refuses. Listing every reference reads it all.
    git_reference_iterator* rawIterator = nullptr;
    int code = git_reference_iterator_new(&rawIterator, repo);
    if (code == 0) {
        git_reference* reference = nullptr;
        while ((code = git_reference_next(&reference, rawIterator)) == 0)
            git_reference_free(reference);
        git_reference_iterator_free(rawIterator);
        if (code == GIT_ITEROVER)
            code = 0;
    }
    if (code != 0)
        return gitSays(path, {QStringLiteral("for-each-ref"), QStringLiteral("--count=1")}, libgit2Says());
    // libgit2's status takes a HEAD whose commit does not load for an unborn branch, and lists
    // every file as staged for addition.
    git_reference* rawHead = nullptr;
    if (git_repository_head(&rawHead, repo) != 0)
        return QString();
    brantel::git::ReferenceHandle head(rawHead);
    git_object* commit = nullptr;
    if (git_reference_peel(&commit, rawHead, GIT_OBJECT_COMMIT) != 0)
        return gitSays(path, {QStringLiteral("status"), QStringLiteral("--porcelain")}, QStringLiteral("bad object HEAD"));
    git_object_free(commit);
    return QString();
}

bool readGitStatusCounts(const QString& path, GitStatusCounts& counts, QString& refusal)
{
    // --no-optional-locks: a read that writes no index back into the user's repository.
    const ChildProcessOutcome outcome =
        runGitRead(path, {QStringLiteral("--no-optional-locks"), QStringLiteral("status"),
                          QStringLiteral("--porcelain=v2"), QStringLiteral("-z")});
    if (!outcome.started || outcome.timedOut || outcome.exitCode != 0) {
        refusal = failureReason(outcome, QStringLiteral("git status failed"));
        return false;
    }
    counts = {};
    const QList<QByteArray> records = outcome.standardOutput.split('\0');
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QByteArray& record = records.at(i);
        if (record.size() < 4 || record.at(1) != ' ')
            continue;
        const char kind = record.at(0), staged = record.at(2), worktree = record.at(3);
        if (kind == '?') {
            ++counts.untracked;
            continue;
        }
        if (kind == 'u') {
            counts.conflicts = std::max(counts.conflicts, 0) + 1;
            continue;
        }
        if (kind != '1' && kind != '2')
            continue;
        if (kind == '2')
            ++i; // a rename's original path is the next record
        counts.added += staged == 'A';
        counts.renamed += staged == 'R';
        counts.deleted += worktree == 'D';
        counts.modified += worktree == 'M';
        counts.stagedModified += staged == 'M' && worktree != 'M';
        counts.stagedDeleted += staged == 'D' && worktree != 'D';
    }
    return true;
}

QString gitHistoryRefusal(git_repository* repo, const QString& path)
{
    if (!repo || git_repository_head_unborn(repo) == 1)
        return QString();
    git_revwalk* rawWalker = nullptr;
    if (git_revwalk_new(&rawWalker, repo) != 0)
        return libgit2Says();
    brantel::git::RevwalkHandle walker(rawWalker);
    int code = git_revwalk_push_head(rawWalker);
    git_oid id;
    if (code == 0)
        code = git_revwalk_next(&id, rawWalker);
    if (code == 0 || code == GIT_ITEROVER)
        return QString();
    return gitSays(path, {QStringLiteral("rev-list"), QStringLiteral("--max-count=1"), QStringLiteral("HEAD")},
                   libgit2Says());
}

} // namespace brantel::explorer
