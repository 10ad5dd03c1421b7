#pragma once

#include "PublishingRecords.h"
#include "RepoBuilder.h"
#include "TempHome.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace brantel::publish {
class HistoryPublishingReviewDialog;
}

namespace brantel::test {

// The backup branch name the engine tests hand to a rewrite.
inline const QString kTestBackup = QStringLiteral("brantel/history-backup-20260303-140509-main");

// One test's world: a temporary home (git configuration included), a temporary folder that
// TMPDIR names, and a repository on branch main with a committer identity of its own.
class PublishFixture {
public:
    explicit PublishFixture(const QString& tmpName = QStringLiteral("tmp"));
    ~PublishFixture();

    QString path(const QString& name) const { return dir.filePath(name); }
    // A repository with the identity set in its own configuration (the rewrite commits).
    std::unique_ptr<RepoBuilder> repository(const QString& name = QStringLiteral("repo")) const;
    QString temporaryFolder() const { return tmp; }
    // The entries the runs left in the temporary folder.
    QStringList leftoverTemporaryEntries() const;

private:
    TempHome home;
    QTemporaryDir dir;
    QString tmp;
    QByteArray previousTmp;
    bool hadTmp = false;
};

// The job the review would hand to the engine: readiness and history read with git, the plan
// as given; the helper from the build.
publish::RewriteJob reviewJob(const RepoBuilder& repo, const publish::RewritePlan& plan,
                              const QString& gitExecutable = QStringLiteral("git"));

// A plan entry.
publish::CommitPlanEntry dropEntry();
publish::CommitPlanEntry messageEntry(const QString& message);
publish::CommitPlanEntry fileEntry(const QString& path, const QString& content, const QString& message = QString());

// The id of the newest commit whose subject is the text.
QString commitWithSubject(const RepoBuilder& repo, const QString& subject, const QString& range = QStringLiteral("--all"));

// Git's standard output as bytes (runGit decodes it as UTF-8).
QByteArray gitBytes(const QString& folder, const QStringList& arguments);

// "git for-each-ref" as "<ref> <id>" lines, and the same as a map.
QMap<QString, QString> refs(const RepoBuilder& repo);
// The reflog of one ref, newest first.
QStringList reflog(const RepoBuilder& repo, const QString& ref);
// `git fsck --full` exits 0.
bool fsckClean(const RepoBuilder& repo, QString* report = nullptr);

// A git that delegates to the real one, with shell snippets run before it for arguments that
// match a case pattern (the "$*" of the call). A snippet may exit, sleep or go on to git. Every
// call is logged to calls.log beside the wrapper. Returns the wrapper's path.
struct GitWrapperRule {
    QString pattern; // a sh case pattern over "$*", for example *"rebase --abort"*
    QString snippet; // sh text; "$real" is the real git, "$ctl" the wrapper's folder
};
QString writeGitWrapper(const QString& folder, const QList<GitWrapperRule>& rules);
// Snippets: fail with an exit code and an error text; block until killed (touching "blocked"
// in the wrapper's folder first), before or after running the real git.
QString failSnippet(int exitCode, const QString& error);
QString blockBeforeSnippet();
QString blockAfterSnippet();
// A snippet that runs git with a smudge filter on `path` that stops (touching "blocked"), so
// that git is stopped while it writes the work tree and holds the index lock.
QString stopWhileWritingSnippet(const QString& wrapperFolder, const QString& path);
// Waits for the wrapper's "blocked" marker, up to the deadline.
bool waitForBlocked(const QString& folder, int deadlineMs = 120000);

// Runs brantel_rewrite_driver (beside the test program) on the repository with the plan file
// and the wrapper git, in a process group of its own, and kills the whole group once the
// wrapper in wrapperFolder blocks. False, with the driver's error output, when it never blocked.
bool killDriverWhenBlocked(const RepoBuilder& repo, const QString& wrapperFolder, const QString& planFile,
                           QString* failure = nullptr);

// Opens and shows the review of the repository and waits, up to a minute each, for its history
// and then for the stored findings' load, which starts after the history's. Null (the dialog
// deleted) when either did not come.
publish::HistoryPublishingReviewDialog* openReadyReview(const QString& repository);

} // namespace brantel::test
