#include "HistoryLog.h"
#include "HistoryRewriteEngine.h"
#include "RewriteJournal.h"

#include "AppTestSupport.h"
#include "PublishTestSupport.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>

#include <sys/stat.h>

using namespace brantel;
using namespace brantel::publish;
using namespace brantel::test;

namespace {


QStringList subjects(const RepoBuilder& repo, const QString& ref = QStringLiteral("HEAD")) {
    return repo.git({"log", "--format=%s", ref}).split('\n');
}

// The message part of a raw commit object, byte for byte.
QByteArray rawMessage(const RepoBuilder& repo, const QString& commit) {
    const QByteArray raw = gitBytes(repo.path(), {"cat-file", "commit", commit});
    return raw.mid(raw.indexOf("\n\n") + 2);
}

// Drop, reword, a root reword and a file edit in one rewrite, checked with git afterwards.
TEST(HistoryRewrite, DropRewordRootAndFileEditGiveTheExpectedHistory) {
    PublishFixture fixture;
    auto repo = fixture.repository();
    repo->file("readme.txt", "readme\n").file("tool.sh", "#!/bin/sh\necho old\n").setExecutable("tool.sh");
    repo->file("data.bin", QByteArray("\x00\x01\x02\xff", 4)).commitAll("root commit");
    repo->file("readme.txt", "readme\nmore\n").commitAll("second");
    repo->file("secret.txt", "password=hunter2\n").commitAll("add secret");
    repo->file("tool.sh", "#!/bin/sh\necho secret-token-123\n").commitAll("tool change");
    repo->file("notes.txt", "notes\n").commitAll("last");
    repo->branch("other");
    const QString root = commitWithSubject(*repo, "root commit");
    const QString second = commitWithSubject(*repo, "second");
    const QString secret = commitWithSubject(*repo, "add secret");
    const QString tool = commitWithSubject(*repo, "tool change");
    const QString original = repo->head();
    const QMap<QString, QString> refsBefore = refs(*repo);
    const QStringList reflogBefore = reflog(*repo, "refs/heads/main");

    RewritePlan plan;
    plan.insert(root, messageEntry("Initial import\n\nClean history."));
    plan.insert(second, dropEntry());
    plan.insert(secret, messageEntry("Add configuration"));
    plan.insert(tool, fileEntry("tool.sh", "#!/bin/sh\necho replaced\n"));
    QStringList progress;
    const RewriteResult result =
        runHistoryRewrite(reviewJob(*repo, plan), kTestBackup, [&](const QString& line) { progress << line; });
    ASSERT_TRUE(result.ok) << result.error.toStdString() << "\n" << result.log.join('\n').toStdString();
    EXPECT_EQ(result.log, progress);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.backupBranch, kTestBackup);
    EXPECT_EQ(result.originalHead, original);
    EXPECT_EQ(result.newHead, repo->head());

    EXPECT_EQ(subjects(*repo), QStringList({"last", "tool change", "Add configuration", "Initial import"}));
    EXPECT_EQ(repo->git({"log", "-1", "--format=%B", "HEAD~3"}), "Initial import\n\nClean history.");
    for (const QString& gone : {root, second, secret, tool})
        EXPECT_NE(runGit(repo->path(), {"merge-base", "--is-ancestor", gone, "HEAD"}).exitCode, 0) << gone.toStdString();
    EXPECT_EQ(repo->git({"show", "HEAD~1:tool.sh"}), "#!/bin/sh\necho replaced");
    EXPECT_EQ(repo->git({"ls-tree", "HEAD~1", "tool.sh"}).left(6), "100755");
    EXPECT_EQ(gitBytes(repo->path(), {"cat-file", "-p", "HEAD:data.bin"}), QByteArray("\x00\x01\x02\xff", 4));
    QString fsck;
    EXPECT_TRUE(fsckClean(*repo, &fsck)) << fsck.toStdString();

    // Only the branch moved; the backup holds the original tip; no reflog entry was lost.
    QMap<QString, QString> expected = refsBefore;
    expected.insert("refs/heads/main", result.newHead);
    expected.insert("refs/heads/" + kTestBackup, original);
    EXPECT_EQ(refs(*repo), expected);
    const QStringList reflogAfter = reflog(*repo, "refs/heads/main");
    EXPECT_EQ(reflogAfter.mid(reflogAfter.size() - reflogBefore.size()), reflogBefore);

    // The audit record: the keys of its schema, no replacement or original text, owner only.
    QFile audit(result.auditPath);
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    const QByteArray bytes = audit.readAll();
    EXPECT_FALSE(bytes.contains("replaced"));
    EXPECT_FALSE(bytes.contains("secret-token-123"));
    EXPECT_FALSE(bytes.contains("hunter2"));
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(record.keys(), QStringList({"actions", "backup_branch", "branch", "completed_at_utc", "new_head", "old_history_refs",
                                          "original_head", "remote_changed", "replacement_contents_included", "repository",
                                          "schema"}));
    // The branch "other" and the backup still hold the old commits.
    EXPECT_EQ(record["old_history_refs"].toArray().toVariantList(),
              QVariantList({"refs/heads/" + kTestBackup, QStringLiteral("refs/heads/other")}));
    EXPECT_EQ(record["schema"].toString(), "brantel.history-rewrite-audit.v1");
    EXPECT_FALSE(record["remote_changed"].toBool(true));
    EXPECT_FALSE(record["replacement_contents_included"].toBool(true));
    const QJsonArray actions = record["actions"].toArray();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0].toObject()["commit"].toString(), root);
    EXPECT_EQ(actions[0].toObject()["new_subject"].toString(), "Initial import");
    EXPECT_EQ(actions[1].toObject().keys(), QStringList({"commit", "drop", "original_subject", "security_file_edits"}));
    const QJsonObject edit = actions[3].toObject()["security_file_edits"].toArray()[0].toObject();
    EXPECT_EQ(edit.keys(), QStringList({"original_sha256", "path", "replacement_bytes", "replacement_sha256"}));
    EXPECT_EQ(edit["replacement_bytes"].toInt(), 24);
    EXPECT_EQ(edit["replacement_sha256"].toString().size(), 64);
    EXPECT_EQ(QFileInfo(result.auditPath).permissions() & 0x0077, 0) << "readable by the owner only";
    EXPECT_TRUE(bytes.startsWith("{\n    \"actions\""));

    EXPECT_TRUE(fixture.leftoverTemporaryEntries().isEmpty()) << fixture.leftoverTemporaryEntries().join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(reviewJob(*repo, {}).gitDir)));
    EXPECT_TRUE(progress.contains(QStringLiteral("Staged security edit for tool.sh (replacement SHA-256 %1).")
                                      .arg(QString::fromLatin1(
                                          QCryptographicHash::hash("#!/bin/sh\necho replaced\n", QCryptographicHash::Sha256)
                                              .toHex()
                                              .left(12)))));
}

// Phase A refusals leave the repository and its references exactly as they were.
TEST(HistoryRewrite, ChecksBeforeTheBackupChangeNothing) {
    PublishFixture fixture;
    auto repo = fixture.repository();
    repo->file("a.txt", "a\n").commitAll("root");
    repo->file("a.txt", "b\n").commitAll("one");
    repo->branch("side").checkout("side").file("s.txt", "s\n").commitAll("side work").checkout("main");
    repo->file("m.txt", "m\n").commitAll("main work").merge("side", "merge side");
    const QString root = commitWithSubject(*repo, "root");
    const QString one = commitWithSubject(*repo, "one");
    const QString merge = repo->head();
    struct Row {
        const char* name;
        RewritePlan plan;
        std::function<void(RewriteJob&)> change;
        QString error;
    };
    const Row rows[] = {
        {"empty plan", {}, nullptr, "The rewrite plan is empty."},
        {"root drop", {{root, dropEntry()}}, nullptr, "The root commit cannot be dropped."},
        {"merge commit", {{merge, messageEntry("x")}}, nullptr, "Merge commit " + merge + " cannot be directly rewritten."},
        {"outside the history", {{QString(40, 'f'), dropEntry()}}, nullptr,
         "Planned commit ffffffffffffffffffffffffffffffffffffffff is outside the reviewed history."},
        {"unsafe path", {{one, fileEntry("../x", "y")}}, nullptr, "Unsafe repository-relative path in plan: ../x"},
        {"a path into .git", {{one, fileEntry("sub/.git/config", "y")}}, nullptr,
         "Unsafe repository-relative path in plan: sub/.git/config"},
        {"branch changed", {{one, dropEntry()}}, [](RewriteJob& job) { job.branch = "elsewhere"; },
         "The checked-out branch changed before the rewrite started."},
        {"HEAD changed", {{one, dropEntry()}}, [&](RewriteJob& job) { job.originalHead = one; },
         "HEAD changed before the rewrite started."},
        {"backup exists", {{one, dropEntry()}}, [&](RewriteJob&) { repo->branch(kTestBackup); },
         "Backup branch " + kTestBackup + " already exists. Reopen the review window to generate a new backup name."},
        {"missing helper", {{one, dropEntry()}}, [&](RewriteJob& job) { job.sequenceEditor = fixture.path("no-helper"); },
         "The history rewrite helper " + fixture.path("no-helper") + " is missing or cannot be run."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RewriteJob job = reviewJob(*repo, row.plan);
        if (row.change)
            row.change(job);
        const QMap<QString, QString> before = refs(*repo);
        const RewriteResult result = runHistoryRewrite(job, kTestBackup, nullptr);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.repositoryChanged);
        EXPECT_TRUE(result.backupBranch.isEmpty());
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(refs(*repo), before);
        EXPECT_EQ(repo->head(), merge);
        EXPECT_FALSE(QFileInfo::exists(rewriteJournalPath(job.gitDir)));
        runGit(repo->path(), {"branch", "-D", kTestBackup});
    }
    EXPECT_TRUE(fixture.leftoverTemporaryEntries().isEmpty());
}

// Messages, file names and a branch name that a shell would read as code, with the temporary
// folder and the helper's folder named the same way.
TEST(HistoryRewrite, HostileTextsAreNeverRunAndRoundTrip) {
    PublishFixture fixture(QStringLiteral("tmp it's $(touch pwned) `touch pwned`; x"));
    const QString helperFolder = fixture.path("helper's $(touch pwned)");
    QDir().mkpath(helperFolder);
    ASSERT_TRUE(QFile::copy(rebaseTodoHelper(), helperFolder + "/brantel-rebase-todo"));
    QFile(helperFolder + "/brantel-rebase-todo").setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    auto repo = fixture.repository();
    repo->git({"checkout", "-q", "-b", "feat/$(x)"});
    const QList<QByteArray> messages{
        "it's a 'quoted' subject\n",
        "$(touch pwned) and `touch pwned`; touch pwned\n\nbody $(touch pwned)\n",
        "-n leading dash\n",
        "not UTF-8 \xff\xfe\xc3\x28\n\nbody \x80\n",
        "separators \x1e\x1f in the subject\n\n\x1e\n" + QByteArray(40, 'a') + QByteArray(8, '\x1f') + "forged\n",
        "line one\nline two; rm -rf /\n",
    };
    const QStringList names{"it's.txt", "$(touch pwned).txt", "`touch pwned`.txt", "-leading.txt", "semi;colon.txt",
                            "new\nline.txt"};
    repo->file("base.txt", "base\n").commitAll("base");
    for (int i = 0; i < messages.size(); ++i) {
        repo->file(names[i], "content " + QByteArray::number(i) + "\n").stage();
        repo->commitVerbatim(messages[i]);
    }
    const HistoryLoad history = loadReviewedHistory("git", repo->path(), 1000);
    ASSERT_TRUE(history.ok) << history.error.toStdString();
    ASSERT_EQ(history.commits.size(), messages.size() + 1) << "no forged commit is listed";
    const QStringList ids = repo->git({"rev-list", "HEAD"}).split('\n');
    // As git stored them: git commit itself turns bytes that are not UTF-8 into UTF-8, reading
    // them as Latin-1; from there on every byte must survive.
    QList<QByteArray> stored;
    for (const QString& id : ids)
        stored.prepend(rawMessage(*repo, id));
    stored.removeFirst(); // "base"
    EXPECT_EQ(stored[1], messages[1]);
    EXPECT_NE(stored[3], messages[3]);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(history.commits[i].hash, ids[i]);

    // Newest first: ids[0] holds messages[5]. Drop one, reword one with a hostile message, edit a
    // hostile file name; the rest replays untouched.
    RewritePlan plan;
    plan.insert(ids[4], dropEntry()); // messages[1]
    plan.insert(ids[3], messageEntry("reworded $(touch pwned) 'q' `b`"));
    plan.insert(ids[2], fileEntry("`touch pwned`.txt", "replaced $(touch pwned)\n"));
    RewriteJob job = reviewJob(*repo, plan);
    job.sequenceEditor = helperFolder + "/brantel-rebase-todo";
    const RewriteResult result = runHistoryRewrite(job, "brantel/history-backup-20260303-140509-feat/$(x)", nullptr);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    for (const QString& folder : {repo->path(), fixture.path(""), fixture.temporaryFolder(), QDir::currentPath(), helperFolder})
        EXPECT_FALSE(QFileInfo::exists(folder + "/pwned")) << folder.toStdString();
    EXPECT_EQ(repo->git({"symbolic-ref", "--short", "HEAD"}), "feat/$(x)");
    const QStringList after = repo->git({"rev-list", "HEAD"}).split('\n');
    ASSERT_EQ(after.size(), ids.size() - 1);
    EXPECT_EQ(rawMessage(*repo, after[0]), stored[5]);
    EXPECT_EQ(rawMessage(*repo, after[1]), stored[4]);
    EXPECT_EQ(rawMessage(*repo, after[2]), stored[3]) << "the edited commit keeps its message";
    EXPECT_EQ(rawMessage(*repo, after[3]), "reworded $(touch pwned) 'q' `b`\n");
    EXPECT_EQ(rawMessage(*repo, after[4]), stored[0]);
    EXPECT_EQ(repo->git({"show", after[2] + ":`touch pwned`.txt"}), "replaced $(touch pwned)");
    EXPECT_TRUE(fsckClean(*repo));
    EXPECT_TRUE(fixture.leftoverTemporaryEntries().isEmpty());
}

// The user's own configuration cannot change what the plan does.
TEST(HistoryRewrite, UserConfigurationDoesNotChangeThePlan) {
    struct Row {
        const char* name;
        std::function<void(RepoBuilder&, const QString& marker)> configure;
    };
    const Row rows[] = {
        {"rebase.updateRefs with another branch in the range",
         [](RepoBuilder& repo, const QString&) { repo.git({"config", "rebase.updateRefs", "true"}); }},
        {"rebase.autoSquash with fixup! commits",
         [](RepoBuilder& repo, const QString&) { repo.git({"config", "rebase.autoSquash", "true"}); }},
        {"commit.gpgSign with a failing signer",
         [](RepoBuilder& repo, const QString& marker) {
             repo.git({"config", "commit.gpgSign", "true"});
             repo.git({"config", "gpg.program", writeExecutable(marker + "-signer", "touch '" + QFile::encodeName(marker) +
                                                                                    "'\nexit 1\n")});
         }},
        {"core.hooksPath with hooks that write a marker",
         [](RepoBuilder& repo, const QString& marker) {
             const QString hooks = marker + "-hooks";
             for (const char* hook : {"pre-commit", "commit-msg", "post-commit", "post-rewrite", "pre-rebase",
                                      "post-checkout", "reference-transaction", "prepare-commit-msg"})
                 writeExecutable(hooks + "/" + hook, "touch '" + QFile::encodeName(marker) + "'\n");
             repo.git({"config", "core.hooksPath", hooks});
         }},
        {"hooks in the repository's own hooks folder",
         [](RepoBuilder& repo, const QString& marker) {
             const QString hooks = repo.git({"rev-parse", "--absolute-git-dir"}) + "/hooks";
             for (const char* hook : {"pre-commit", "post-commit", "post-rewrite", "pre-rebase", "reference-transaction"})
                 writeExecutable(hooks + "/" + hook, "touch '" + QFile::encodeName(marker) + "'\n");
         }},
        {"rebase.instructionFormat with whole messages",
         [](RepoBuilder& repo, const QString&) { repo.git({"config", "rebase.instructionFormat", "%B"}); }},
        {"core.commentChar on the first letter of edit",
         [](RepoBuilder& repo, const QString&) { repo.git({"config", "core.commentChar", "e"}); }},
        {"commit.cleanup=strip",
         [](RepoBuilder& repo, const QString&) { repo.git({"config", "commit.cleanup", "strip"}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PublishFixture fixture;
        const QString marker = fixture.path("marker");
        auto repo = fixture.repository();
        repo->file("a.txt", "a\n").commitAll("root");
        repo->file("b.txt", "b\n").commitAll("target");
        repo->branch("pinned");
        repo->file("c.txt", "c\n").stage();
        repo->commitVerbatim("fixup! root\n\n# kept hash line\nexec touch " + QFile::encodeName(marker) + "\n");
        repo->file("d.txt", "d\n").commitAll("fixup! target");
        repo->file("e.txt", "e\n").commitAll("last");
        row.configure(*repo, marker);
        const QString target = commitWithSubject(*repo, "target");
        const QString pinned = repo->git({"rev-parse", "pinned"});
        const QByteArray kept = rawMessage(*repo, "HEAD~2");
        RewritePlan plan;
        plan.insert(target, messageEntry("target reworded"));
        const RewriteResult result = runHistoryRewrite(reviewJob(*repo, plan), kTestBackup, nullptr);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(subjects(*repo), QStringList({"last", "fixup! target", "fixup! root", "target reworded", "root"}));
        EXPECT_EQ(repo->git({"rev-parse", "pinned"}), pinned) << "another branch stays where it was";
        EXPECT_EQ(rawMessage(*repo, "HEAD~2"), kept);
        EXPECT_EQ(repo->git({"log", "-1", "--format=%G?", "HEAD"}), "N") << "nothing was signed";
        EXPECT_FALSE(QFileInfo::exists(marker)) << "no hook, signer or instruction of the user ran";
    }
}

} // namespace
