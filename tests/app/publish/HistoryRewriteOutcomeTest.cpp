#include "HistoryRewriteEngine.h"
#include "KeptIgnoredFiles.h"
#include "RewriteJournal.h"
#include "RewriteReadinessCheck.h"

#include "AppTestSupport.h"
#include "PublishTestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using namespace brantel;
using namespace brantel::publish;
using namespace brantel::test;

namespace {

// Every file of the work tree outside .git, tracked, untracked and ignored alike, with its bytes
// and permissions, and every folder with its permissions.
QMap<QString, QByteArray> workTreeFiles(const RepoBuilder& repo) {
    QMap<QString, QByteArray> files;
    QDirIterator it(repo.path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(repo.path()).relativeFilePath(path);
        if (relative == ".git" || relative.startsWith(".git/"))
            continue;
        if (QFileInfo(path).isDir()) {
            files.insert(relative + "/", "[folder mode " + QByteArray::number(int(QFileInfo(path).permissions()), 16) + "]");
            continue;
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        files.insert(relative, file.readAll() + "\n[mode " + QByteArray::number(int(QFileInfo(path).permissions()), 16) + "]");
    }
    return files;
}

// The index with its flags: "<tag> <mode> <blob> <stage>\t<path>" lines.
QString indexEntries(const RepoBuilder& repo) {
    return repo.git({"ls-files", "-v", "-s"});
}

QStringList historySubjects(const RepoBuilder& repo) {
    return repo.git({"log", "--format=%s", "HEAD"}).split('\n');
}

QString messageOf(const RepoBuilder& repo, const QString& commit) {
    return QString::fromUtf8(gitBytes(repo.path(), {"log", "-1", "--format=%B", commit}));
}

// The leaked-secret layout: ".env" committed, later removed and ignored, and the user's current
// ".env" beside it in the work tree.
void buildEnvLayout(RepoBuilder& repo) {
    repo.file("a.txt", "1\n").commitAll("root");
    repo.file(".env", "TOKEN=leaked-in-history\n").commitAll("add env");
    repo.file("a.txt", "2\n").commitAll("c1");
    repo.file("a.txt", "3\n").commitAll("c2");
    repo.remove(".env").file(".gitignore", ".env\nbuild/\n").commitAll("remove env");
    repo.file("b.txt", "b\n").commitAll("last");
    repo.file(".env", "TOKEN=current-and-only-copy\n");
    repo.file("build/out.o", "an ignored file no commit tracks\n");
    QFile::setPermissions(repo.path() + "/.env", QFile::ReadOwner | QFile::WriteOwner);
}

// The same secret with an ignored build folder (0700) whose object file the range tracked, and
// an empty ignored cache folder (0700) the range put a file in: the replay removes both folders
// and makes them again with its own mode.
void buildFolderLayout(RepoBuilder& repo) {
    repo.file("a.txt", "1\n").commitAll("root");
    repo.file(".env", "TOKEN=leaked-in-history\n").file("build/out.o", "old build\n").file("cache/keep.txt", "k\n").commitAll("add env");
    repo.file("a.txt", "2\n").commitAll("c1");
    repo.file("a.txt", "3\n").commitAll("c2");
    repo.remove(".env").remove("build/out.o").remove("cache/keep.txt").file(".gitignore", ".env\nbuild/\ncache/\n").commitAll("remove env");
    repo.file("b.txt", "b\n").commitAll("last");
    repo.file(".env", "TOKEN=current-and-only-copy\n").file("build/out.o", "current build\n");
    QFile::setPermissions(repo.path() + "/.env", QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(repo.path() + "/build/out.o", QFile::ReadOwner | QFile::WriteOwner);
    QDir(repo.path()).mkdir("cache");
    for (const char* folder : {"/build", "/cache"})
        QFile::setPermissions(repo.path() + folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Each plan entry, read back from the new history: a dropped commit and its message gone, every
// new message on a commit, every replacement a blob of some commit at its path.
void expectPlanHolds(const RepoBuilder& repo, const RewritePlan& plan, const QMap<QString, QString>& originalMessages) {
    const QStringList messages = QString::fromUtf8(gitBytes(repo.path(), {"-c", "i18n.logOutputEncoding=UTF-8", "log", "-z", "--format=%B", "HEAD"})).split(QChar(0));
    const QStringList commits = repo.git({"rev-list", "HEAD"}).split('\n');
    for (auto entry = plan.cbegin(); entry != plan.cend(); ++entry) {
        SCOPED_TRACE(entry.key().toStdString());
        EXPECT_EQ(runGit(repo.path(), {"merge-base", "--is-ancestor", entry.key(), "HEAD"}).exitCode, 1);
        if (entry->drop) {
            EXPECT_FALSE(messages.contains(originalMessages.value(entry.key())));
        }
        if (!entry->message.isEmpty()) {
            EXPECT_TRUE(messages.contains(entry->message + "\n"));
        }
        for (const SecurityFileEdit& edit : entry->fileEdits) {
            QProcess hash;
            hash.setWorkingDirectory(repo.path());
            hash.start("git", {"hash-object", "--stdin"});
            hash.write(edit.content.toUtf8());
            hash.closeWriteChannel();
            ASSERT_TRUE(hash.waitForFinished(30000));
            const QString blob = QString::fromLatin1(hash.readAllStandardOutput()).trimmed();
            EXPECT_TRUE(std::any_of(commits.begin(), commits.end(), [&](const QString& commit) {
                return runGit(repo.path(), {"rev-parse", "--verify", "-q", commit + ":" + edit.path}).out.trimmed() == blob;
            })) << edit.path.toStdString();
        }
    }
}

// A plan of entries for the commits with these subjects.
std::function<RewritePlan(RepoBuilder&)> planOf(const QList<QPair<QString, CommitPlanEntry>>& entries) {
    return [entries](RepoBuilder& repo) {
        RewritePlan plan;
        for (const auto& [subject, entry] : entries)
            plan.insert(commitWithSubject(repo, subject), entry);
        return plan;
    };
}

// One case: the repository, the plan, what the outcome must be and what must hold after it.
struct SafetyRow {
    const char* name;
    std::function<void(RepoBuilder&)> build;
    std::function<RewritePlan(RepoBuilder&)> plan;
    bool ok;                 // the rewrite succeeds
    QString errorStart;      // else: how its error begins ("" when readiness refuses)
    QString readinessBlocker; // readiness refuses with a blocker that contains this text
    std::function<void(RepoBuilder&, const RewriteResult&)> check;
    QList<GitWrapperRule> rules = {};
    bool keepsRewrittenTip = false; // failed after git had finished the replay: its tip is kept on a branch
};

// The outcome, refs, reflogs, work tree, index and object store of every case; success only
// when every plan entry holds in the new history.
TEST(HistoryRewriteOutcome, EveryOutcomeKeepsTheWorkAndSaysWhatHappened) {
    // A file system other than the work tree's, for a git directory of its own.
    QTemporaryDir otherFileSystem(QStringLiteral("/dev/shm/brantel-rewrite-test-XXXXXX"));
    ASSERT_TRUE(otherFileSystem.isValid());
    const SafetyRow rows[] = {
        {"a planned message at a commit whose modify/delete conflict the engine resolves",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").commitAll("root");
             repo.file("f.txt", "secret\n").commitAll("add f");
             repo.remove("f.txt").commitAll("delete f");
             repo.file("c.txt", "c\n").commitAll("last");
         },
         planOf({{"add f", fileEntry("f.txt", "clean\n")}, {"delete f", messageEntry("Remove the file")}}),
         true, {}, {},
         [](RepoBuilder& repo, const RewriteResult& result) {
             EXPECT_EQ(historySubjects(repo), QStringList({"last", "Remove the file", "add f", "root"}));
             EXPECT_EQ(messageOf(repo, "HEAD~1"), "Remove the file\n\n");
             EXPECT_EQ(repo.git({"show", "HEAD~2:f.txt"}), "clean");
             EXPECT_NE(runGit(repo.path(), {"cat-file", "-e", "HEAD~1:f.txt"}).exitCode, 0) << "the deletion is kept";
             const QJsonObject audit = QJsonDocument::fromJson([&] {
                                           QFile file(result.auditPath);
                                           EXPECT_TRUE(file.open(QIODevice::ReadOnly));
                                           return file.readAll();
                                       }()).object();
             const QJsonArray actions = audit["actions"].toArray();
             ASSERT_EQ(actions.size(), 2);
             EXPECT_EQ(actions[1].toObject()["new_subject"].toString(), "Remove the file");
         }},
        {"an amend that git reports done but that changed nothing",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").commitAll("root");
             repo.file("x.txt", "x\n").commitAll("c1");
             repo.file("b.txt", "b\n").commitAll("c2");
         },
         planOf({{"c1", dropEntry()}, {"c2", messageEntry("c2 reworded")}}),
         false, "Validation failed: the rewritten commit of ", {},
         [](RepoBuilder& repo, const RewriteResult& result) {
             EXPECT_TRUE(result.restoreVerified);
             EXPECT_EQ(historySubjects(repo), QStringList({"c2", "c1", "root"}));
         },
         {{"*\"commit --amend\"*", "exit 0"}}, true},
        {"an ignored .env tracked earlier in the range, the rewrite succeeding",
         buildEnvLayout,
         planOf({{"c1", messageEntry("c1 reworded")}}),
         true, {}, {},
         [](RepoBuilder& repo, const RewriteResult& result) {
             EXPECT_EQ(result.keptIgnoredFiles, QStringList({".env"}));
             EXPECT_TRUE(result.log.contains("Put the ignored files back in the work tree: .env")) << result.log.join('\n').toStdString();
             EXPECT_EQ(historySubjects(repo), QStringList({"last", "remove env", "c2", "c1 reworded", "add env", "root"}));
         }},
        {"an ignored .env that a commit after the reworded one adds",
         buildEnvLayout,
         planOf({{"root", messageEntry("Initial import")}}),
         true, {}, {},
         [](RepoBuilder& repo, const RewriteResult&) {
             EXPECT_EQ(historySubjects(repo), QStringList({"last", "remove env", "c2", "c1", "add env", "Initial import"}));
         }},
        {"a security edit of the very commit that added the ignored .env",
         buildEnvLayout, planOf({{"add env", fileEntry(".env", "TOKEN=\n")}}), true, {}, {},
         [](RepoBuilder& repo, const RewriteResult& result) {
             EXPECT_EQ(result.keptIgnoredFiles, QStringList({".env"}));
             EXPECT_EQ(repo.git({"show", "HEAD~4:.env"}), "TOKEN=");
             EXPECT_EQ(repo.git({"log", "--format=%H", "-S", "leaked-in-history", "main"}), "") << "the branch holds the token nowhere";
             ASSERT_EQ(result.resolvedDeletions.size(), 1);
             EXPECT_EQ(result.resolvedDeletions[0].path, ".env");
         }},
        {"ignored files and folders of modes 0600 and 0700, an empty one among them, the rewrite succeeding",
         buildFolderLayout, planOf({{"c1", messageEntry("c1 reworded")}}), true, {}, {},
         [](RepoBuilder& repo, const RewriteResult& result) {
             EXPECT_EQ(result.keptIgnoredFiles, QStringList({".env", "build/out.o"}));
             EXPECT_TRUE(QDir(repo.path() + "/cache").isEmpty());
         }},
        {"ignored files and folders of modes 0600 and 0700, the rewrite failing on a conflict",
         buildFolderLayout, planOf({{"c1", dropEntry()}}), false, "Git encountered replay conflicts in: a.txt.", {},
         [](RepoBuilder&, const RewriteResult& result) {
             EXPECT_TRUE(result.restoreVerified);
             EXPECT_EQ(result.keptIgnoredFiles, QStringList({".env", "build/out.o"}));
         }},
        {"an ignored .env kept in a git directory on another file system, the rewrite failing on a conflict",
         [&](RepoBuilder& repo) {
             buildEnvLayout(repo);
             // git itself will not move a git directory across file systems.
             const QString target = otherFileSystem.filePath("git");
             ASSERT_EQ(QProcess::execute("cp", {"-a", repo.path() + "/.git", target}), 0);
             ASSERT_TRUE(QDir(repo.path() + "/.git").removeRecursively());
             QFile link(repo.path() + "/.git");
             ASSERT_TRUE(link.open(QIODevice::WriteOnly));
             link.write("gitdir: " + QFile::encodeName(target) + "\n");
         },
         planOf({{"c1", dropEntry()}}), false, "Git encountered replay conflicts in: a.txt.", {},
         [](RepoBuilder&, const RewriteResult& result) {
             EXPECT_TRUE(result.restoreVerified);
             EXPECT_EQ(result.keptIgnoredFiles, QStringList({".env"}));
             EXPECT_TRUE(result.error.endsWith("back in the work tree: .env.")) << result.error.toStdString();
         }},
        {"an ignored .env tracked earlier in the range, the rewrite failing on a conflict",
         buildEnvLayout,
         planOf({{"c1", dropEntry()}}),
         false, "Git encountered replay conflicts in: a.txt.", {},
         [](RepoBuilder&, const RewriteResult& result) {
             EXPECT_TRUE(result.restoreVerified);
             EXPECT_TRUE(result.error.endsWith("The ignored files kept aside during the rewrite are back in the work tree: .env."))
                 << result.error.toStdString();
         }},
        {"a git that stops with its hints for someone driving the rebase by hand",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").commitAll("root");
             repo.file("b.txt", "b\n").commitAll("c1");
         },
         planOf({{"c1", messageEntry("c1 reworded")}}),
         false, "Git could not complete the rewrite: could not apply c1", {},
         [](RepoBuilder&, const RewriteResult& result) {
             EXPECT_TRUE(result.restoreVerified);
             for (const char* git : {"hint:", "--continue", "--edit-todo", "Rebasing (", "git add", "error:"})
                 EXPECT_FALSE(result.error.contains(git)) << git << ": " << result.error.toStdString();
         },
         {{"*\"rebase --continue\"*",
           "printf 'Rebasing (1/2)\\rerror: could not apply c1\\nhint: Resolve all conflicts manually, then run\\nhint:   git rebase "
           "--continue\\nhint:   git rebase --edit-todo\\nYou can amend the commit now, with\\n\\n  git commit --amend\\n\\n"
           "Could not apply c1\\n' >&2; \"$real\" \"$@\" >/dev/null 2>&1; exit 1"}},
         true},
        {"an assume-unchanged edit",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").commitAll("root");
             repo.file("conf.txt", "shared\n").commitAll("c1");
             repo.git({"update-index", "--assume-unchanged", "conf.txt"});
             repo.file("conf.txt", "my local setting\n");
         },
         planOf({{"c1", messageEntry("c1 reworded")}}),
         false, "", "would be overwritten by the rewrite: conf.txt. Clear the flag with", nullptr},
        {"a skip-worktree entry with a local edit, beside one of a sparse checkout",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").file("sparse.txt", "s\n").commitAll("root");
             repo.file("conf.txt", "shared\n").commitAll("c1");
             repo.git({"update-index", "--skip-worktree", "conf.txt", "sparse.txt"});
             repo.file("conf.txt", "my local setting\n");
             QFile::remove(repo.path() + "/sparse.txt");
         },
         planOf({{"c1", messageEntry("c1 reworded")}}),
         false, "", "would be overwritten by the rewrite: conf.txt. Clear the flag with", nullptr},
        {"an empty root commit reworded and an empty commit dropped",
         [](RepoBuilder& repo) {
             repo.git({"commit", "-q", "--allow-empty", "-m", "Initial commit"});
             repo.file("a.txt", "a\n").commitAll("c1");
             repo.git({"commit", "-q", "--allow-empty", "-m", "empty marker"});
             repo.file("b.txt", "b\n").commitAll("c2");
         },
         planOf({{"Initial commit", messageEntry("Start the project")}, {"empty marker", dropEntry()}}),
         true, {}, {},
         [](RepoBuilder& repo, const RewriteResult&) {
             EXPECT_EQ(historySubjects(repo), QStringList({"c2", "c1", "Start the project"}));
             EXPECT_EQ(repo.git({"ls-tree", "HEAD~2"}), "") << "the root stays empty";
         }},
        {"a reword to a non-ASCII message under the user's log output encoding",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").commitAll("root");
             repo.file("b.txt", "b\n").commitAll("c1");
             repo.git({"config", "i18n.logOutputEncoding", "ISO-8859-1"});
         },
         planOf({{"c1", messageEntry(QStringLiteral("Grüße aus Köln"))}}), true, {}, {},
         [](RepoBuilder& repo, const RewriteResult&) {
             EXPECT_TRUE(gitBytes(repo.path(), {"cat-file", "commit", "HEAD"}).endsWith(QStringLiteral("\n\nGrüße aus Köln\n").toUtf8()));
         }},
        {"a reword below a merged side branch",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").commitAll("root");
             repo.file("b.txt", "b\n").commitAll("c1");
             repo.branch("side").checkout("side").file("s.txt", "s\n").commitAll("side work").checkout("main");
             repo.file("m.txt", "m\n").commitAll("main work").merge("side", "merge side");
             repo.file("z.txt", "z\n").commitAll("after merge");
         },
         planOf({{"c1", messageEntry("c1 reworded")}}),
         true, {}, {},
         [](RepoBuilder& repo, const RewriteResult& result) {
             EXPECT_EQ(repo.git({"log", "--format=%s", "--first-parent", "HEAD"}).split('\n'),
                       QStringList({"after merge", "merge side", "main work", "c1 reworded", "root"}));
             EXPECT_EQ(repo.git({"log", "-1", "--format=%s", "HEAD~1^2"}), "side work");
             EXPECT_EQ(result.oldHistoryRefs, QStringList({"refs/heads/" + kTestBackup, "refs/heads/side"}));
         }},
        {"other refs that still reach the old commits",
         [](RepoBuilder& repo) {
             repo.file("a.txt", "a\n").commitAll("root");
             repo.file("secret.txt", "token\n").commitAll("add secret");
             repo.branch("feature").tag("v1");
             repo.file("b.txt", "b\n").commitAll("c2");
             repo.file("b.txt", "stashed\n");
             repo.git({"stash", "-q"});
             repo.git({"branch", "brantel/history-backup-20250101-000000-main", "HEAD"});
             repo.file("c.txt", "c\n").commitAll("c3");
             repo.branch("unrelated");
         },
         planOf({{"add secret", messageEntry("Add the configuration")}}),
         true, {}, {},
         [](RepoBuilder& repo, const RewriteResult& result) {
             EXPECT_EQ(result.oldHistoryRefs,
                       QStringList({"refs/heads/brantel/history-backup-20250101-000000-main", "refs/heads/" + kTestBackup,
                                    "refs/heads/feature", "refs/heads/unrelated", "refs/tags/v1", "stash@{0}"}));
             QFile file(result.auditPath);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object()["old_history_refs"].toArray().toVariantList().size(), 6);
             EXPECT_EQ(historySubjects(repo), QStringList({"c3", "c2", "Add the configuration", "root"}));
         }},
    };
    for (const SafetyRow& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        auto repo = fixture.repository();
        row.build(*repo);
        const RewritePlan plan = row.plan(*repo);
        const QString original = repo->head();
        const QMap<QString, QString> refsBefore = refs(*repo);
        const QStringList reflogBefore = reflog(*repo, "refs/heads/main");
        const QStringList headReflogBefore = reflog(*repo, "HEAD");
        const QMap<QString, QByteArray> filesBefore = workTreeFiles(*repo);
        const QString indexBefore = indexEntries(*repo);
        const QString gitDir = repo->git({"rev-parse", "--absolute-git-dir"});
        QMap<QString, QString> originalMessages;
        for (auto entry = plan.cbegin(); entry != plan.cend(); ++entry)
            originalMessages.insert(entry.key(),
                                    QString::fromUtf8(gitBytes(repo->path(), {"-c", "i18n.logOutputEncoding=UTF-8", "log", "-1", "-z", "--format=%B", entry.key()})).section(QChar(0), 0, 0));

        const RewriteReadiness readiness = checkRewriteReadiness("git", repo->path());
        if (!row.readinessBlocker.isEmpty()) {
            EXPECT_FALSE(readiness.ready);
            EXPECT_TRUE(readiness.blockers.join('\n').contains(row.readinessBlocker)) << readiness.blockers.join('\n').toStdString();
        } else {
            ASSERT_TRUE(readiness.ready) << readiness.blockers.join('\n').toStdString();
        }
        // The engine refuses on its own as well; with readiness passing it runs.
        RewriteJob job;
        job.repositoryPath = repo->path();
        job.gitExecutable = row.rules.isEmpty() ? QStringLiteral("git") : writeGitWrapper(fixture.path("wrapper"), row.rules);
        job.branch = "main";
        job.originalHead = original;
        job.gitDir = gitDir;
        job.commits = loadReviewedHistory("git", repo->path(), 1000).commits;
        job.plan = plan;
        job.sequenceEditor = rebaseTodoHelper();
        const RewriteResult result = runHistoryRewrite(job, kTestBackup, nullptr);
        EXPECT_EQ(result.ok, row.ok) << result.error.toStdString() << "\n" << result.log.join('\n').toStdString();
        if (!row.ok && !row.readinessBlocker.isEmpty()) {
            EXPECT_TRUE(result.error.contains(row.readinessBlocker)) << result.error.toStdString();
            EXPECT_FALSE(result.repositoryChanged);
        } else if (!row.ok) {
            EXPECT_TRUE(result.error.startsWith(row.errorStart)) << result.error.toStdString();
        }

        QMap<QString, QString> expectedRefs = refsBefore;
        if (result.repositoryChanged)
            expectedRefs.insert("refs/heads/" + kTestBackup, original);
        if (result.ok)
            expectedRefs.insert("refs/heads/main", result.newHead);
        const QMap<QString, QString> refsAfter = refs(*repo);
        for (auto ref = refsAfter.cbegin(); ref != refsAfter.cend(); ++ref) {
            if (!ref.key().startsWith("refs/heads/brantel/history-restore-"))
                continue;
            EXPECT_TRUE(row.keepsRewrittenTip) << ref.key().toStdString();
            EXPECT_EQ(runGit(repo->path(), {"merge-base", "--is-ancestor", original, ref.value()}).exitCode, 1)
                << "the kept tip is the rewritten history";
            EXPECT_EQ(result.notes.filter("on branch " + ref.key().mid(11) + ".").size(), 1) << result.notes.join('\n').toStdString();
            expectedRefs.insert(ref.key(), ref.value());
        }
        EXPECT_EQ(expectedRefs.size(), refsBefore.size() + (result.repositoryChanged ? 1 : 0) + (row.keepsRewrittenTip ? 1 : 0));
        EXPECT_EQ(refs(*repo), expectedRefs);
        const QStringList reflogAfter = reflog(*repo, "refs/heads/main");
        EXPECT_EQ(reflogAfter.mid(reflogAfter.size() - reflogBefore.size()), reflogBefore) << "no reflog entry is lost";
        const QStringList headReflogAfter = reflog(*repo, "HEAD");
        EXPECT_EQ(headReflogAfter.mid(headReflogAfter.size() - headReflogBefore.size()), headReflogBefore);
        EXPECT_EQ(repo->git({"symbolic-ref", "--short", "HEAD"}), "main");
        // Every file as it was: the history's files are unchanged in the last commit's tree, and
        // the ignored and hidden local edits are kept.
        EXPECT_EQ(workTreeFiles(*repo), filesBefore);
        if (!result.ok) {
            EXPECT_EQ(indexEntries(*repo), indexBefore);
        } else {
            expectPlanHolds(*repo, plan, originalMessages);
            EXPECT_EQ(repo->git({"ls-files", "-s"}), runGit(repo->path(), {"ls-tree", "-r", "--format=%(objectmode) %(objectname) 0\t%(path)", "HEAD"}).out.trimmed());
            EXPECT_EQ(repo->git({"rev-parse", "HEAD^{tree}"}), repo->git({"rev-parse", original + "^{tree}"}))
                << "no plan entry here changes the last tree";
        }
        EXPECT_FALSE(QFileInfo::exists(keptIgnoredFilesFolder(gitDir)));
        EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(gitDir)));
        QString fsck;
        EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();
        if (row.check)
            row.check(*repo, result);
        EXPECT_TRUE(fixture.leftoverTemporaryEntries().isEmpty());
    }
}

struct EnvLayoutBeforeTheKill {
    QString original;
    QMap<QString, QString> refs;
    QMap<QString, QByteArray> files;
    QString gitDir;
};

// Builds the .env layout, notes it in start, rewords c1 and kills the program once the replay
// has amended it, so that the replay stands on the commit that tracks .env.
bool killWhileTheReplayTracksEnv(PublishFixture& fixture, RepoBuilder& repo, EnvLayoutBeforeTheKill* start, QString* failure) {
    buildEnvLayout(repo);
    *start = {repo.head(), refs(repo), workTreeFiles(repo), repo.git({"rev-parse", "--absolute-git-dir"})};
    QFile planFile(fixture.path("plan.json"));
    if (!planFile.open(QIODevice::WriteOnly)) {
        *failure = "cannot write " + planFile.fileName();
        return false;
    }
    planFile.write(QJsonDocument(QJsonArray{QJsonObject{{"commit", commitWithSubject(repo, "c1")}, {"message", "c1 reworded"}}}).toJson());
    planFile.close();
    writeGitWrapper(fixture.path("wrapper"), {{"*\"commit --amend\"*", blockAfterSnippet()}});
    return killDriverWhenBlocked(repo, fixture.path("wrapper"), planFile.fileName(), failure);
}

// The .env layout with the program killed while the replay stands on the commit that tracks
// .env: the file waits outside the work tree, and Stop and Restore from the journal puts it back.
TEST(HistoryRewriteOutcome, KilledRewriteGetsTheIgnoredFileBackFromStopAndRestore) {
    PublishFixture fixture;
    auto repo = fixture.repository();
    EnvLayoutBeforeTheKill start;
    QString failure;
    ASSERT_TRUE(killWhileTheReplayTracksEnv(fixture, *repo, &start, &failure)) << failure.toStdString();
    EXPECT_EQ(repo->git({"show", "HEAD:.env"}), "TOKEN=leaked-in-history") << "the replay stands where .env is tracked";
    QFile kept(keptIgnoredFilesFolder(start.gitDir) + "/files/.env");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "TOKEN=current-and-only-copy\n");
    kept.close();

    QString problem;
    const std::optional<RewriteJournal> journal = readRewriteJournal(start.gitDir, &problem);
    ASSERT_TRUE(journal) << problem.toStdString();
    const RewriteResult restored = restoreInterruptedRewrite("git", repo->path(), *journal, nullptr);
    EXPECT_TRUE(restored.restoreVerified) << restored.error.toStdString();
    EXPECT_TRUE(restored.error.contains("back in the work tree: .env")) << restored.error.toStdString();
    QMap<QString, QString> expected = start.refs;
    expected.insert("refs/heads/" + kTestBackup, start.original);
    EXPECT_EQ(refs(*repo), expected);
    EXPECT_EQ(workTreeFiles(*repo), start.files);
    EXPECT_FALSE(QFileInfo::exists(keptIgnoredFilesFolder(start.gitDir)));
    EXPECT_TRUE(fsckClean(*repo));
}

// A killed run's records as an earlier version wrote them: a journal without the log of the
// rewrite's own commits and the kept files as a bare list. Both are read; with no commit known
// as the rewrite's, the commits on the detached HEAD are asked about and kept, and the kept
// .env comes back.
TEST(HistoryRewriteOutcome, RecordsOfAnEarlierVersionAreStillRead) {
    PublishFixture fixture;
    auto repo = fixture.repository();
    EnvLayoutBeforeTheKill start;
    QString failure;
    ASSERT_TRUE(killWhileTheReplayTracksEnv(fixture, *repo, &start, &failure)) << failure.toStdString();
    auto rewrite = [](const QString& path, const std::function<QByteArray(const QByteArray&)>& change) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray changed = change(file.readAll());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changed);
    };
    rewrite(rewriteJournalPath(start.gitDir), [](const QByteArray& data) {
        QJsonObject journal = QJsonDocument::fromJson(data).object();
        EXPECT_TRUE(journal.contains("own_commits_log"));
        journal.remove("own_commits_log");
        return QJsonDocument(journal).toJson();
    });
    rewrite(keptIgnoredFilesFolder(start.gitDir) + "/kept-files.json", [](const QByteArray& data) {
        return QJsonDocument(QJsonDocument::fromJson(data).object().value("files").toArray()).toJson();
    });
    const QString detached = repo->head();
    ASSERT_NE(detached, start.original);

    QString problem;
    const std::optional<RewriteJournal> journal = readRewriteJournal(start.gitDir, &problem);
    ASSERT_TRUE(journal) << problem.toStdString();
    EXPECT_FALSE(journal->recordsOwnCommits);
    EXPECT_TRUE(journal->ownCommits.isEmpty());
    const RewriteResult asked = restoreInterruptedRewrite("git", repo->path(), *journal, nullptr);
    ASSERT_TRUE(asked.needsConfirmation) << asked.error.toStdString();
    EXPECT_TRUE(asked.confirmationText.contains("Commits on the detached HEAD that are not part of the rewrite"))
        << asked.confirmationText.toStdString();
    const RewriteResult restored =
        restoreInterruptedRewrite("git", repo->path(), *journal, nullptr, RestoreConfirmation{asked.inspectedState, asked.restoreRef});
    EXPECT_TRUE(restored.restoreVerified) << restored.error.toStdString();
    EXPECT_TRUE(restored.error.contains("back in the work tree: .env")) << restored.error.toStdString();
    QMap<QString, QString> expected = start.refs;
    expected.insert("refs/heads/" + kTestBackup, start.original);
    expected.insert("refs/heads/" + asked.restoreRef + "-detached", detached);
    EXPECT_EQ(refs(*repo), expected);
    EXPECT_EQ(workTreeFiles(*repo), start.files);
    EXPECT_FALSE(QFileInfo::exists(keptIgnoredFilesFolder(start.gitDir)));
    EXPECT_TRUE(fsckClean(*repo));
}

// Killed while git writes the replay's first tree, the kept .env (mode 0600) already written by
// git with its own mode, then Stop and Restore: git's write gives way to the kept file, which
// comes back with its bytes and mode; a file someone else put there stays, and the message says
// where the kept one waits.
TEST(HistoryRewriteOutcome, AKillWhileGitWritesTheKeptFileGivesItBackWithItsMode) {
    const struct {
        const char* name;
        QByteArray env;      // the user's .env
        QByteArray madeLater; // written in git's place after the kill; empty: git's write stays
    } rows[] = {
        {"the same bytes as the committed .env", "TOKEN=leaked-in-history\n", {}},
        {"other bytes than the committed .env", "TOKEN=current-and-only-copy\n", {}},
        {"a new .env made after the kill", "TOKEN=current-and-only-copy\n", "TOKEN=made-after-the-kill\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        auto repo = fixture.repository();
        buildEnvLayout(*repo);
        repo->file(".env", row.env);
        QFile::setPermissions(repo->path() + "/.env", QFile::ReadOwner | QFile::WriteOwner);
        const QString original = repo->head();
        const QMap<QString, QString> refsBefore = refs(*repo);
        const QMap<QString, QByteArray> filesBefore = workTreeFiles(*repo);
        const QString gitDir = repo->git({"rev-parse", "--absolute-git-dir"});
        QFile planFile(fixture.path("plan.json"));
        ASSERT_TRUE(planFile.open(QIODevice::WriteOnly));
        planFile.write(QJsonDocument(QJsonArray{QJsonObject{{"commit", commitWithSubject(*repo, "c1")}, {"message", "c1 reworded"}}}).toJson());
        planFile.close();
        // The replay's first tree holds .env and a.txt; git stops in a.txt, after .env.
        const QString wrapper = fixture.path("wrapper");
        writeGitWrapper(wrapper, {{"*\"rebase --interactive\"*", stopWhileWritingSnippet(wrapper, "a.txt")}});
        QString failure;
        ASSERT_TRUE(killDriverWhenBlocked(*repo, wrapper, planFile.fileName(), &failure)) << failure.toStdString();
        const QString env = repo->path() + "/.env";
        ASSERT_TRUE(QFileInfo::exists(env)) << "git wrote .env before it stopped";
        EXPECT_EQ(QFileInfo(env).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup | QFile::ReadOther)
            << "with its own mode";
        ASSERT_TRUE(QFileInfo::exists(gitDir + "/index.lock")) << "git was stopped while it held the index";
        // What Stop and Restore does once the user has confirmed that no git runs.
        for (const QString& lock : leftoverGitLockFiles(gitDir))
            QFile::remove(lock);
        if (!row.madeLater.isEmpty())
            repo->file(".env", row.madeLater);

        QString problem;
        const std::optional<RewriteJournal> journal = readRewriteJournal(gitDir, &problem);
        ASSERT_TRUE(journal) << problem.toStdString();
        const RewriteResult restored = restoreInterruptedRewrite("git", repo->path(), *journal, nullptr);
        QMap<QString, QString> expected = refsBefore;
        expected.insert("refs/heads/" + kTestBackup, original);
        EXPECT_EQ(refs(*repo), expected);
        EXPECT_EQ(repo->head(), original);
        EXPECT_TRUE(fsckClean(*repo));
        const QString kept = keptIgnoredFilesFolder(gitDir) + "/files/.env";
        if (row.madeLater.isEmpty()) {
            EXPECT_TRUE(restored.restoreVerified) << restored.error.toStdString();
            EXPECT_EQ(workTreeFiles(*repo), filesBefore);
            EXPECT_FALSE(QFileInfo::exists(keptIgnoredFilesFolder(gitDir)));
            continue;
        }
        EXPECT_FALSE(restored.restoreVerified);
        EXPECT_TRUE(restored.error.contains("the ignored file .env could not be put back: the work tree holds other content "
                                            "there; the kept file waits in " + QDir::toNativeSeparators(kept)))
            << restored.error.toStdString();
        QFile madeLater(env);
        ASSERT_TRUE(madeLater.open(QIODevice::ReadOnly));
        EXPECT_EQ(madeLater.readAll(), row.madeLater);
        QFile keptFile(kept);
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), row.env);
        EXPECT_EQ(QFileInfo(kept).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner) << "the user's mode";
    }
}

// Which ignored files a replay would write over or remove: the path itself, a tracked folder
// in its place, or a tracked file in place of one of its folders.
TEST(HistoryRewriteOutcome, IgnoredFilesAtRiskAreThoseATrackedPathTakes) {
    const QStringList ignored{".env", "build/out.o", "cache", "logs/today.log", "node_modules/x/index.js", "notes.txt"};
    const QStringList tracked{".env", "build", "cache/keep.txt", "src/main.cpp", "node_modules/x/index.js", "logs2/a"};
    EXPECT_EQ(ignoredFilesAtRisk(ignored, tracked), QStringList({".env", "build/out.o", "cache", "node_modules/x/index.js"}));
    EXPECT_TRUE(ignoredFilesAtRisk({}, tracked).isEmpty());
}

} // namespace
