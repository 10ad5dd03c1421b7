#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <map>
#include <vector>

#include "QtTestPrint.h"
#include "RepoBuilder.h"
#include "TempHome.h"
#include "TestPaths.h"

namespace {

using brantel::test::RepoBuilder;

// The test runs as root, for whom no permission bit counts: git and the program run without
// the two capabilities that let root read anything, so that "chmod 000" means what it says.
const QStringList withoutReadOverride{"--bounding-set", "-dac_override,-dac_read_search"};

struct Answer {
    QJsonObject envelope;
    QString text;
};

struct ProgramRun {
    int exitCode = -1;
    QString out;
    std::vector<Answer> answers; // one per command, in order
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList texts(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

// Brantel started headless, as a script starts it, in a home where the agreement was accepted.
class ConsoleRepoHeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(home.appData("Brantel"));
        writeFile(home.appData("Brantel") + "/eula_acceptance.json", "{\"eula_accepted\": true}");
    }

    // Each command's output is what follows its ">>> " echo up to the next one.
    ProgramRun run(const QStringList& commands, const QMap<QString, QString>& environment = {}) {
        QStringList arguments = withoutReadOverride;
        arguments << brantel::test::binaryDir() + "/app/Brantel" << "-nosession";
        for (const QString& command : commands)
            arguments << "-command" << command;
        arguments << "-exitaftercommands";
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(home.folder("cwd"));
        program.start("setpriv", arguments);
        ProgramRun result;
        if (!program.waitForFinished(120000)) {
            program.kill();
            program.waitForFinished(5000);
            ADD_FAILURE() << "Brantel did not finish";
            return result;
        }
        result.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        result.out = QString::fromUtf8(program.readAllStandardOutput());
        // The first echo may open the output.
        const QStringList chunks = ("\n" + result.out).split("\n>>> ");
        for (qsizetype i = 1; i < chunks.size(); ++i) {
            Answer answer;
            answer.text = chunks.at(i);
            const qsizetype start = answer.text.indexOf("\n{\n");
            const qsizetype end = answer.text.lastIndexOf("\n}");
            if (start >= 0 && end > start)
                answer.envelope =
                    QJsonDocument::fromJson(answer.text.mid(start, end - start + 2).toUtf8()).object();
            result.answers.push_back(answer);
        }
        EXPECT_EQ(result.answers.size(), size_t(commands.size())) << result.out.toStdString();
        return result;
    }

    // The three-file fixture: a, b and c committed on main.
    QString fixture(const QString& name) {
        RepoBuilder repo(home.folder("repos") + "/" + name);
        repo.file("a", "a\n").file("b", "b\n").file("c", "c\n").commitAll("three files");
        return repo.path();
    }

    // A shell command in the repository, with the fixed identity of the fixtures.
    static void shell(const QString& repo, const QString& command) {
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
            env.insert(name, "Test");
        for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
            env.insert(name, "test@example.com");
        sh.setProcessEnvironment(env);
        sh.setWorkingDirectory(repo);
        sh.start("sh", {"-c", command});
        ASSERT_TRUE(sh.waitForFinished(30000));
        ASSERT_EQ(sh.exitCode(), 0) << command.toStdString() << ": " << sh.readAllStandardError().toStdString();
    }

    // git's own answer, under the same capabilities as the program.
    static brantel::test::GitOutput gitAsTheProgram(const QString& repo, const QStringList& arguments) {
        QProcess git;
        git.start("setpriv", withoutReadOverride + QStringList{"git", "-C", repo} + arguments);
        EXPECT_TRUE(git.waitForFinished(30000));
        return {git.exitCode(), QString::fromUtf8(git.readAllStandardOutput()),
                QString::fromUtf8(git.readAllStandardError())};
    }
    static brantel::test::GitOutput gitStatus(const QString& repo) {
        return gitAsTheProgram(repo, {"--no-optional-locks", "status", "--porcelain=v2", "--untracked-files=all"});
    }

    brantel::test::TempHome home;
};

// Every row: the setup in the three-file fixture, git's answer (its exit code and a part of its
// output, or its error), and the fields of `repo status` that must agree with it. A status that
// git refuses is never clean: null, the reason in the summary and the errors, `ok` false.
TEST_F(ConsoleRepoHeadlessTest, RepoStatusAgreesWithGitOnUnreadableAndDamagedRepositories) {
    struct Row {
        const char* name;
        const char* setup;
        int gitExit;
        const char* gitSays; // in git's standard output, else its standard error
        bool ok;
        QJsonValue clean;
        const char* summary; // contained in "working_tree_summary"
        const char* note;    // contained in a warning ("" for none expected)
    };
    const std::vector<Row> rows = {
        {"unreadable-file", "chmod 000 a", 0, "1 .M", true, false, "1 modified", ""},
        {"unreadable-folder", "mkdir d && echo d > d/f && git add d && git commit -qm d && chmod 000 d", 0,
         "could not open directory 'd/'", true, true, "clean", "could not open directory 'd/'"},
        {"deep-folder", "p=.; for i in $(seq 200); do p=$p/d; done; mkdir -p $p && echo x > $p/f", 0, "? d/d/d/",
         true, false, "1 untracked", ""},
        {"unreadable-index", "chmod 000 .git/index", 128, "index file open failed", false, QJsonValue::Null,
         "status could not be read: fatal: .git/index: index file open failed: Permission denied", ""},
        {"truncated-index", "truncate -s 20 .git/index", 128, "index file smaller than expected", false,
         QJsonValue::Null, "status could not be read: fatal: .git/index: index file smaller than expected", ""},
        {"corrupt-head-commit",
         "f=.git/objects/$(git rev-parse HEAD | cut -c1-2)/$(git rev-parse HEAD | cut -c3-); chmod 644 $f; "
         "echo garbage > $f",
         128, "is corrupt", false, QJsonValue::Null, "is corrupt", ""},
        {"missing-pack", "git repack -adq && rm .git/objects/pack/*.pack", 128, "bad object HEAD", false,
         QJsonValue::Null, "status could not be read: fatal: bad object HEAD", ""},
        {"staged-deletion-left-untracked", "git rm -q --cached a", 0, "1 D.", true, false,
         "1 untracked, 1 staged deleted", ""},
        {"intent-to-add", "echo n > n && git add -N n", 0, "1 .A", true, false, "1 tracked change", ""},
        {"staged-only", "echo x >> a && git add a", 0, "1 M.", true, false, "1 staged modified", ""},
        {"type-change", "rm a && ln -s b a", 0, "1 .T", true, false, "1 tracked change", ""},
        {"changed-in-both", "echo x >> a && git add a && echo y >> a", 0, "1 MM", true, false,
         "1 modified, 1 staged modified", ""},
        // A rename's original path is a record of its own, whatever it looks like.
        {"renamed-from-a-record-like-name", "echo q > '? q' && git add . && git commit -qm q && git mv '? q' z", 0,
         "2 R.", true, false, "1 renamed", ""},
        {"conflict",
         "git checkout -q -b o && echo o > a && git commit -qam o && git checkout -q main && echo m > a && "
         "git commit -qam m && (git merge -q o > /dev/null 2>&1 || true)",
         0, "u UU", true, false, "1 conflicts", ""},
        // Renames are found as the repository says: status.renames, else diff.renames.
        {"status-renames-off", "git config status.renames false && git mv a z", 0, "1 A.", true, false,
         "1 added, 1 staged deleted", ""},
        {"diff-renames-off", "git config diff.renames false && git mv a z", 0, "1 D.", true, false,
         "1 added, 1 staged deleted", ""},
        {"status-renames-over-diff-renames",
         "git config diff.renames false && git config status.renames true && git mv a z", 0, "2 R.", true, false,
         "1 renamed", ""},
    };
    QStringList commands;
    std::vector<QString> paths;
    for (const Row& row : rows) {
        const QString repo = fixture(row.name);
        shell(repo, row.setup);
        const brantel::test::GitOutput git = gitStatus(repo);
        EXPECT_EQ(git.exitCode, row.gitExit) << row.name << ": " << git.err.toStdString();
        EXPECT_TRUE((git.out + git.err).contains(row.gitSays)) << row.name << ": " << (git.out + git.err).toStdString();
        paths.push_back(repo);
        commands << "repo status --repo " + repo + " --json";
    }
    const QString bare = home.folder("repos") + "/bare.git";
    RepoBuilder bareRepo(bare, true);
    commands << "repo status --repo " + bare + " --json" << "sync status --repo " + paths.at(4) + " --json"
             << "branch list --repo " + bare + " --json" << "repo status --repo " + paths.at(4);

    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), size_t(commands.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        SCOPED_TRACE(row.name);
        const QJsonObject& envelope = program.answers.at(i).envelope;
        const QJsonObject data = envelope.value("data").toObject();
        EXPECT_EQ(envelope.value("ok").toBool(), row.ok) << program.answers.at(i).text.toStdString();
        EXPECT_EQ(data.value("working_tree_clean"), row.clean);
        EXPECT_TRUE(data.value("working_tree_summary").toString().contains(row.summary))
            << data.value("working_tree_summary").toString().toStdString();
        const QStringList errors = texts(envelope.value("errors"));
        if (!row.ok) {
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().startsWith("Could not read the working-tree status of `" + paths.at(i) + "`: fatal:"))
                << errors.first().toStdString();
        }
        if (*row.note) {
            EXPECT_TRUE(texts(envelope.value("warnings")).join("\n").contains(row.note))
                << texts(envelope.value("warnings")).join("\n").toStdString();
        }
    }
    // Nothing of a refused status reads as a count.
    const QJsonObject truncated = program.answers.at(4).envelope.value("data").toObject();
    for (const QString& key : truncated.value("status_counts").toObject().keys())
        EXPECT_EQ(truncated.value("status_counts").toObject().value(key).toInt(), 0) << key.toStdString();

    const QJsonObject bareAnswer = program.answers.at(rows.size()).envelope;
    EXPECT_FALSE(bareAnswer.value("ok").toBool());
    EXPECT_EQ(bareAnswer.value("data").toObject().value("working_tree_clean"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(bareAnswer.value("data").toObject().value("working_tree_summary").toString(), "no work tree");
    EXPECT_EQ(texts(bareAnswer.value("errors")),
              QStringList{"Could not read the working-tree status of `" + bare + "`: no work tree"});

    // The commands that do not report the working tree go on, with the reason as a warning; a bare
    // repository is no reason to warn.
    const QJsonObject sync = program.answers.at(rows.size() + 1).envelope;
    EXPECT_TRUE(sync.value("ok").toBool());
    EXPECT_TRUE(texts(sync.value("warnings")).contains("Could not read the working-tree status of `" + paths.at(4) +
                                                        "`: fatal: .git/index: index file smaller than expected"))
        << texts(sync.value("warnings")).join("\n").toStdString();
    const QJsonObject bareBranches = program.answers.at(rows.size() + 2).envelope;
    EXPECT_TRUE(bareBranches.value("ok").toBool());
    for (const QString& warning : texts(bareBranches.value("warnings")))
        EXPECT_FALSE(warning.contains("working-tree")) << warning.toStdString();

    const QString human = program.answers.back().text;
    EXPECT_TRUE(human.contains("Working   : unknown")) << human.toStdString();
    EXPECT_TRUE(human.contains("Changes   : status could not be read: fatal: .git/index: index file smaller"))
        << human.toStdString();
    EXPECT_EQ(program.exitCode, 1);
}

// The status a start's first command reports is read while the program sets itself up (where
// it may use a second core): it reads as the same command's answer later in the run, where
// nothing was read ahead.
TEST_F(ConsoleRepoHeadlessTest, AStartsFirstStatusAnswersAsALaterOne) {
    const QString repo = fixture("first");
    shell(repo, "echo x >> a && echo n > n && git rm -q --cached b");
    const QString status = "repo status --repo " + repo + " --json";
    for (const QString& first : {status, "sync status --repo " + repo + " --json"}) {
        SCOPED_TRACE(first.toStdString());
        const ProgramRun program = run({first, "branch list --repo " + repo + " --json", first});
        ASSERT_EQ(program.answers.size(), 3u);
        const QJsonObject ahead = program.answers.at(0).envelope;
        const QJsonObject later = program.answers.at(2).envelope;
        EXPECT_TRUE(ahead.value("ok").toBool()) << program.answers.at(0).text.toStdString();
        EXPECT_EQ(ahead.value("data"), later.value("data"));
        EXPECT_EQ(ahead.value("warnings"), later.value("warnings"));
        EXPECT_EQ(ahead.value("data").toObject().value("status_counts").toObject().value("untracked").toInt(), 2)
            << program.answers.at(0).text.toStdString();
        EXPECT_EQ(program.exitCode, 0);
    }
}

// With the object folder unreadable git finds no repository there, and neither does the console.
TEST_F(ConsoleRepoHeadlessTest, UnreadableObjectFolderIsNoRepository) {
    const QString repo = fixture("objects");
    shell(repo, "chmod 000 .git/objects");
    EXPECT_TRUE(gitStatus(repo).err.contains("not a git repository"));
    const ProgramRun program = run({"repo status --repo " + repo + " --json"});
    ASSERT_EQ(program.answers.size(), 1u);
    const QStringList errors = texts(program.answers.at(0).envelope.value("errors"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Could not open repository `" + repo + "`. fatal: not a git repository"))
        << errors.first().toStdString();
    shell(repo, "chmod 755 .git/objects");
}

// A fleet filtered for clean repositories leaves out one whose status git refused, and does
// not call it dirty either.
TEST_F(ConsoleRepoHeadlessTest, FleetCleanFilterLeavesOutAnUnreadableStatus) {
    const QString damaged = fixture("damaged");
    shell(damaged, "truncate -s 20 .git/index");
    const QString clean = fixture("clean");
    const ProgramRun program = run({"fleet status --repo " + damaged + " --clean --json",
                                    "fleet status --repo " + damaged + " --dirty --json",
                                    "fleet status --repo " + clean + " --clean --json",
                                    "fleet status --repo " + damaged});
    ASSERT_EQ(program.answers.size(), 4u);
    for (int i : {0, 1})
        EXPECT_EQ(program.answers.at(i).envelope.value("data").toObject().value("shown_repos").toInt(), 0)
            << program.answers.at(i).text.toStdString();
    EXPECT_EQ(program.answers.at(2).envelope.value("data").toObject().value("shown_repos").toInt(), 1);
    EXPECT_TRUE(program.answers.at(3).text.contains("unknown           damaged  main"))
        << program.answers.at(3).text.toStdString();
}

} // namespace

namespace {

// A headless run's exit code says whether any command failed, whatever the output format.
TEST_F(ConsoleRepoHeadlessTest, ExitCodeSaysWhetherAnyCommandFailed) {
    const QString clean = fixture("clean");
    const QString missing = home.folder("repos") + "/missing";
    struct Row {
        QStringList commands;
        int exitCode;
    };
    const std::vector<Row> rows = {
        {{"help", "repo status --repo " + clean + " --json"}, 0},
        {{"help nosuch"}, 1},
        {{"repo status --repo " + missing + " --json", "help"}, 1},
        {{"branch list --repo " + clean, "repo status --repo " + missing}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.commands.join(" ; ").toStdString());
        EXPECT_EQ(run(row.commands).exitCode, row.exitCode);
    }
}

// A start that shows no window needs no display: an environment that names xcb on a machine
// without one (no DISPLAY) still answers.
TEST_F(ConsoleRepoHeadlessTest, AStartWithoutAWindowNeedsNoDisplay) {
    const QString repo = fixture("clean");
    const ProgramRun xcb = run({"repo status --repo " + repo + " --json"}, {{"QT_QPA_PLATFORM", "xcb"}});
    EXPECT_EQ(xcb.exitCode, 0) << xcb.out.toStdString();
    ASSERT_EQ(xcb.answers.size(), 1u);
    EXPECT_TRUE(xcb.answers[0].envelope.value("ok").toBool()) << xcb.out.toStdString();
}

// A script that asks for reports on the repositories it names reads its answers alone: the start
// builds no window, so nothing the window prints while it is built comes before them.
TEST_F(ConsoleRepoHeadlessTest, ReportsOnNamedRepositoriesPrintNothingButTheirAnswers) {
    const QString repo = fixture("clean");
    const ProgramRun reports = run({"repo status --repo " + repo + " --json", "branch list --repo " + repo});
    EXPECT_EQ(reports.exitCode, 0) << reports.out.toStdString();
    EXPECT_TRUE(reports.out.startsWith(">>> repo status --repo ")) << reports.out.toStdString();
    ASSERT_EQ(reports.answers.size(), 2u);
    EXPECT_TRUE(reports.answers[0].envelope.value("ok").toBool()) << reports.out.toStdString();
    EXPECT_TRUE(reports.answers[1].text.contains("* main")) << reports.out.toStdString();
}

// What a file looked like: its bytes and when they were last written.
struct FileState {
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

std::map<QString, FileState> filesUnder(const QString& folder) {
    std::map<QString, FileState> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files[path] = {file.readAll(), QFileInfo(path).lastModified()};
    }
    return files;
}

// A run that outlasts the window's deferred configuration (2.5 s: its git status takes three)
// writes none of the user's files that it read: neither the credentials without a name or email
// nor the session whose guide was never shown.
TEST_F(ConsoleRepoHeadlessTest, ARunWithoutAWindowWritesNoneOfTheUsersFiles) {
    const QString repo = fixture("clean");
    const QString data = home.appData("Brantel");
    const QString slowGit = home.folder("bin") + "/git";
    const QString realGit = QStandardPaths::findExecutable("git");
    writeFile(slowGit, "#!/bin/sh\ncase \"$*\" in *status*) sleep 3 ;; esac\nexec '" + realGit.toUtf8() + "' \"$@\"\n");
    QFile::setPermissions(slowGit, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(data + "/settings.json",
              QString(R"({"git_select": "Custom", "custom_git_path": "%1"})").arg(slowGit).toUtf8());
    writeFile(data + "/credentials.json", R"({"Credentials": {"name": "", "email": ""}})");
    writeFile(data + "/account.json", R"({"email": "someone@example.org"})");
    writeFile(data + "/session.json", R"({"last_root": ""})");
    const std::map<QString, FileState> before = filesUnder(data);

    const ProgramRun status = run({"repo status --repo " + repo + " --json"});
    ASSERT_EQ(status.answers.size(), 1u);
    EXPECT_TRUE(status.answers[0].envelope.value("ok").toBool()) << status.out.toStdString();
    const std::map<QString, FileState> after = filesUnder(data);
    for (const auto& [path, state] : before) {
        if (QFileInfo(path).fileName().startsWith("log-"))
            continue;
        const auto found = after.find(path);
        ASSERT_NE(found, after.end()) << path.toStdString();
        EXPECT_TRUE(found->second == state) << path.toStdString() << " was rewritten: "
                                            << found->second.bytes.toStdString();
    }
}

} // namespace

namespace {

// Every row: a setup in the three-file fixture, what git says of its branches, and the
// `branch list` answer: the names under refs/heads whole, git's warnings and failures passed on.
TEST_F(ConsoleRepoHeadlessTest, BranchListAgreesWithGit) {
    struct Row {
        const char* name;
        const char* setup;
        QStringList gitAsks;
        int gitExit;
        const char* gitSays;
        bool ok;
        QStringList branches;
        const char* current; // "" for none
        const char* note;    // in a warning or an error
    };
    const QStringList plainList{"branch", "--list"};
    const char* conflictingRebase =
        "git checkout -q -b other && echo o > a && git commit -qam o && git checkout -q main && echo m > a && "
        "git commit -qam m && git checkout -q other && (git rebase -q main > /dev/null 2>&1 || true)";
    const std::vector<Row> rows = {
        {"bar-in-name", "git branch 'a|b'", {"for-each-ref", "--format=%(refname)", "refs/heads"}, 0,
         "refs/heads/a|b", true, {"a|b", "main"}, "main", ""},
        {"detached", "git checkout -q --detach", plainList, 0, "(HEAD detached at", true, {"main"}, "", ""},
        {"rebasing", conflictingRebase, plainList, 0, "(no branch, rebasing other)", true, {"main", "other"}, "", ""},
        {"garbage-packed-refs", "git pack-refs --all && echo garbage >> .git/packed-refs", plainList, 128,
         "unexpected line in .git/packed-refs", false, {}, "", "unexpected line in .git/packed-refs"},
        {"broken-loose-ref", "echo garbage > .git/refs/heads/broken", plainList, 0,
         "ignoring broken ref refs/heads/broken", true, {"main"}, "main", "ignoring broken ref refs/heads/broken"},
    };
    QStringList commands;
    for (const Row& row : rows) {
        const QString repo = fixture(row.name);
        shell(repo, row.setup);
        const brantel::test::GitOutput git = brantel::test::runGit(repo, row.gitAsks);
        EXPECT_EQ(git.exitCode, row.gitExit) << row.name;
        EXPECT_TRUE((git.out + git.err).contains(row.gitSays)) << row.name << ": " << (git.out + git.err).toStdString();
        commands << "branch list --repo " + repo + " --json";
    }
    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        SCOPED_TRACE(row.name);
        const QJsonObject& envelope = program.answers.at(i).envelope;
        EXPECT_EQ(envelope.value("ok").toBool(), row.ok) << program.answers.at(i).text.toStdString();
        QStringList names;
        QString current;
        for (const QJsonValue& branch : envelope.value("data").toObject().value("branches").toArray()) {
            names << branch.toObject().value("name").toString();
            if (branch.toObject().value("current").toBool())
                current = names.last();
        }
        EXPECT_EQ(names, row.branches);
        EXPECT_EQ(current, row.current);
        if (*row.note) {
            EXPECT_TRUE((texts(envelope.value("warnings")) + texts(envelope.value("errors"))).join("\n").contains(row.note))
                << program.answers.at(i).text.toStdString();
        }
    }
    EXPECT_EQ(program.exitCode, 1);
}

} // namespace

namespace {

// Every row: a repository path git cannot work in, git's reason, and the console's error, which
// says what to do about it.
TEST_F(ConsoleRepoHeadlessTest, OpenErrorsSayWhatIsWrong) {
    struct Row {
        const char* name;
        const char* setup;   // in the fixture
        const char* target;  // the --repo value below the fixture ("" for the fixture itself)
        const char* gitSays; // `git -C <target> status`
        QString error;       // after "Could not open repository `<target>`. "
    };
    const std::vector<Row> rows = {
        {"another-owner", "chown -R nobody .", "", "detected dubious ownership",
         "The repository is owned by another user. If you trust it, run: git config --global --add "
         "safe.directory %1"},
        {"unreadable-folder", "chmod 000 .", "", "Permission denied", "Permission denied: the folder cannot be read."},
        {"a-file", "true", "/a", "Not a directory", "The path is a file, not a folder."},
    };
    QStringList commands;
    QStringList targets;
    for (const Row& row : rows) {
        const QString repo = fixture(row.name);
        shell(repo, row.setup);
        const QString target = repo + row.target;
        QProcess git;
        git.start("setpriv", withoutReadOverride + QStringList{"git", "-C", target, "status"});
        ASSERT_TRUE(git.waitForFinished(30000));
        EXPECT_NE(git.exitCode(), 0) << row.name;
        EXPECT_TRUE(git.readAllStandardError().contains(row.gitSays)) << row.name;
        targets << target;
        commands << "repo status --repo " + target + " --json";
    }
    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows.at(i).name);
        const QString expected = QStringLiteral("Could not open repository `%1`. ").arg(targets.at(i)) +
                                 (rows.at(i).error.contains("%1") ? rows.at(i).error.arg(targets.at(i)) : rows.at(i).error);
        EXPECT_EQ(texts(program.answers.at(i).envelope.value("errors")), QStringList{expected});
    }
    shell(home.folder("repos"), "chmod 755 unreadable-folder");
}

} // namespace

namespace {

// origin stored relative to the work tree, as `git remote add origin ../origin.git` stores it;
// the program started in another folder reaches it as git does.
TEST_F(ConsoleRepoHeadlessTest, RelativeRemoteUrlIsTheRepositorys) {
    const QString root = home.folder("relative");
    RepoBuilder origin(root + "/origin.git", true);
    RepoBuilder work(root + "/work");
    work.file("a", "a\n").commitAll("first");
    work.remote("origin", "../origin.git");
    work.git({"push", "-q", "-u", "origin", "main"});
    EXPECT_EQ(work.git({"ls-remote", "origin", "refs/heads/main"}).section('\t', 0, 0), work.head());

    const ProgramRun program = run({"sync status --repo " + work.path() + " --json"});
    ASSERT_EQ(program.answers.size(), 1u);
    const QJsonObject data = program.answers.at(0).envelope.value("data").toObject();
    EXPECT_EQ(data.value("remote_url").toString(), "../origin.git");
    EXPECT_TRUE(data.value("live_remote_accessible").toBool()) << program.answers.at(0).text.toStdString();
    EXPECT_EQ(data.value("sync_state").toString(), "Already up-to-date");
}

} // namespace

namespace {

// Where git refuses every command (its configuration unreadable or unparsable, a line of its
// packed-refs garbage), no command answers for the repository: each fails with git's reason, as `repo status` does.
TEST_F(ConsoleRepoHeadlessTest, EveryCommandFailsWithGitsReasonWhereGitRefusesTheRepository) {
    struct Row {
        const char* name;
        const char* setup;
        const char* gitSays; // git's verdict
        const char* error;   // in every command's error
        const char* file;    // the file the error names
    };
    const std::vector<Row> rows = {
        {"unreadable-config", "chmod 000 .git/config", "fatal: unable to access '.git/config': Permission denied",
         "fatal: unable to access '.git/config': Permission denied", ".git/config"},
        // libgit2 refuses it too, in its own words for git's "bad config line".
        {"unparsable-config", "printf '[core\\n' >> .git/config", "fatal: bad config line",
         "failed to parse config file: missing ']' in section header (in ", ".git/config"},
        {"garbage-packed-refs", "git pack-refs --all && echo garbage >> .git/packed-refs",
         "fatal: unexpected line in .git/packed-refs: garbage", "fatal: unexpected line in .git/packed-refs: garbage",
         ".git/packed-refs"},
    };
    const QStringList asked{"repo status", "sync status", "remote list", "stash list", "branch list"};
    QStringList commands;
    QStringList repos;
    for (const Row& row : rows) {
        const QString repo = fixture(row.name);
        shell(repo, "git remote add origin https://example.com/o.git && git stash list && " + QString(row.setup));
        const brantel::test::GitOutput git = gitAsTheProgram(repo, {"remote"});
        EXPECT_EQ(git.exitCode, 128) << row.name;
        EXPECT_TRUE(git.err.contains(row.gitSays)) << row.name << ": " << git.err.toStdString();
        repos << repo;
        for (const QString& command : asked)
            commands << command + " --repo " + repo + " --json";
    }
    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), size_t(commands.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < asked.size(); ++c) {
            SCOPED_TRACE(std::string(rows.at(r).name) + ": " + asked.at(c).toStdString());
            const QJsonObject& envelope = program.answers.at(r * asked.size() + c).envelope;
            EXPECT_FALSE(envelope.value("ok").toBool(true)) << program.answers.at(r * asked.size() + c).text.toStdString();
            const QStringList errors = texts(envelope.value("errors"));
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors.first().startsWith("Could not open repository `" + repos.at(r) + "`. "))
                << errors.first().toStdString();
            EXPECT_TRUE(errors.first().contains(rows.at(r).error)) << errors.first().toStdString();
            EXPECT_TRUE(errors.first().contains(rows.at(r).file)) << errors.first().toStdString();
            EXPECT_FALSE(envelope.value("data").toObject().contains("remotes"));
        }
    }
    EXPECT_EQ(program.exitCode, 1);
}

// A mistyped command, an option its command does not take and an unknown output format are
// failed commands that name the mistake, and nothing of them runs: the local model gets no
// prompt and the branch stays. Options a command does take, beyond its usage line, still pass.
TEST_F(ConsoleRepoHeadlessTest, HeadlessMistakesAreFailedCommandsThatNameThem) {
    const QString repo = fixture("typos");
    shell(repo, "git branch other");
    struct Row {
        QString command;
        const char* named;      // the envelope's "command"
        QStringList unknown;    // data "unknown_options" ({} for an unknown command)
        const char* error;      // contained in the one error
    };
    const std::vector<Row> rows = {
        {"repo stats --repo " + repo + " --json", "repo stats", {}, "No registered command matched `repo stats`."},
        {"repo status --repo " + repo + " --bogusflag --json", "repo status", {"--bogusflag"},
         "`repo status` has no option `--bogusflag`. Usage: repo status [--repo <path>] [--format human|json]"},
        {"branch switch other --repo " + repo + " --dryrun --json", "branch switch", {"--dryrun"},
         "`branch switch` has no option `--dryrun`."},
        {"help --repo " + repo + " --json", "help", {"--repo"}, "`help` has no option `--repo`."},
    };
    QStringList commands;
    for (const Row& row : rows)
        commands << row.command;
    commands << "repo status --repo " + repo + " --format yaml";
    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), size_t(commands.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        SCOPED_TRACE(row.command.toStdString());
        const QJsonObject& envelope = program.answers.at(i).envelope;
        EXPECT_FALSE(envelope.value("ok").toBool(true)) << program.answers.at(i).text.toStdString();
        EXPECT_EQ(envelope.value("command").toString(), row.named);
        const QStringList errors = texts(envelope.value("errors"));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().contains(row.error)) << errors.first().toStdString();
        if (!row.unknown.isEmpty()) {
            EXPECT_EQ(texts(envelope.value("data").toObject().value("unknown_options")), row.unknown);
        }
    }
    const QString yaml = program.answers.back().text;
    EXPECT_TRUE(yaml.contains("Errors:\n- `--format yaml` is no output format: use `--format human` or `--format json`."))
        << yaml.toStdString();
    EXPECT_FALSE(yaml.contains("Repo Status")) << yaml.toStdString();
    EXPECT_FALSE(program.out.contains("Failed to load model")) << program.out.toStdString();
    EXPECT_EQ(RepoBuilder(repo).git({"symbolic-ref", "--short", "HEAD"}), "main");
    EXPECT_EQ(program.exitCode, 1);

    // What the commands read beyond their usage lines, and the options of the output form.
    const QStringList fine{
        "repo status --repo " + repo + " --verbose --quiet --human",
        "repo status --repo " + repo + " --format=JSON",
        "fleet status --repo " + repo + " --clean --json",
        "automation runs --repo " + repo + " --limit 3 --json",
        "branch switch other --repo " + repo + " --dry-run --timeout 5 --json",
        "help repo status --json",
    };
    const ProgramRun accepted = run(fine);
    ASSERT_EQ(accepted.answers.size(), size_t(fine.size()));
    for (size_t i = 0; i < accepted.answers.size(); ++i) {
        SCOPED_TRACE(fine.at(i).toStdString());
        EXPECT_FALSE(accepted.answers.at(i).text.contains("has no option")) << accepted.answers.at(i).text.toStdString();
    }
    EXPECT_EQ(accepted.exitCode, 0) << accepted.out.toStdString();
}

// From any folder of the work tree, as git does, `remote list` finds the repository and its URLs.
TEST_F(ConsoleRepoHeadlessTest, RemoteListFromASubfolderGivesTheUrlsGitGives) {
    const QString repo = fixture("remotes");
    shell(repo, "git remote add origin ../origin.git && git remote add backup https://example.com/b.git && "
                "mkdir -p d/e && echo x > d/e/f && git add d && git commit -qm d");
    const QStringList targets{repo, repo + "/d", repo + "/d/e"};
    QStringList commands;
    for (const QString& target : targets)
        commands << "remote list --repo " + target + " --json";
    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), size_t(targets.size()));
    for (qsizetype i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets.at(i).toStdString());
        const QJsonArray remotes = program.answers.at(i).envelope.value("data").toObject().value("remotes").toArray();
        ASSERT_EQ(remotes.size(), 2) << program.answers.at(i).text.toStdString();
        for (const QJsonValue& remote : remotes) {
            const QString name = remote.toObject().value("name").toString();
            const brantel::test::GitOutput git = gitAsTheProgram(targets.at(i), {"remote", "get-url", name});
            ASSERT_EQ(git.exitCode, 0) << git.err.toStdString();
            EXPECT_EQ(remote.toObject().value("url"), QJsonValue(git.out.trimmed())) << name.toStdString();
        }
    }
}

// Every row: an operation stopped in the fixture, and what `git status` offers for it. A stopped
// `git am` is no rebase: the console offers no rebase abort (which git refuses there) but names
// git's own commands; a rebase of either backend is offered its abort.
TEST_F(ConsoleRepoHeadlessTest, RescueStatusTellsAStoppedAmFromARebase) {
    const char* diverge = "git checkout -q -b o && echo o > a && git commit -qam o && git checkout -q main && "
                          "echo m > a && git commit -qam m && ";
    struct Row {
        const char* name;
        QString setup;
        bool am;
    };
    const std::vector<Row> rows = {
        {"am-conflict", QString(diverge) + "git format-patch -q -1 o -o ../am-conflict.patches && "
                                           "(git am -q ../am-conflict.patches/*.patch > /dev/null 2>&1 || true)",
         true},
        {"am-empty-patch", "git commit -q --allow-empty -m e && git format-patch -q --always -1 -o ../am-empty.patches && "
                           "git reset -q --hard HEAD~1 && (git am -q ../am-empty.patches/*.patch > /dev/null 2>&1 || true)",
         true},
        {"rebase-apply", QString(diverge) + "git checkout -q o && (git rebase -q --apply main > /dev/null 2>&1 || true)",
         false},
        {"rebase-merge", QString(diverge) + "git checkout -q o && (git rebase -q --merge main > /dev/null 2>&1 || true)",
         false},
    };
    const QRegularExpression offered("\"(git (?:am|rebase) --[a-z-]+)\"");
    QStringList commands;
    QList<QStringList> gitOffers;
    QStringList repos;
    for (const Row& row : rows) {
        const QString repo = fixture(row.name);
        shell(repo, row.setup);
        const brantel::test::GitOutput git = gitAsTheProgram(repo, {"status"});
        QStringList offers;
        for (auto match = offered.globalMatch(git.out); match.hasNext();)
            offers << match.next().captured(1);
        EXPECT_TRUE(git.out.contains(row.am ? "You are in the middle of an am session." : "rebas"))
            << row.name << ": " << git.out.toStdString();
        EXPECT_FALSE(offers.isEmpty()) << row.name << ": " << git.out.toStdString();
        gitOffers << offers;
        repos << repo;
        commands << "rescue status --repo " + repo + " --json" << "rescue abort-rebase --repo " + repo + " --dry-run --json";
    }
    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), size_t(commands.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows.at(i);
        SCOPED_TRACE(row.name);
        const QJsonObject status = program.answers.at(2 * i).envelope;
        const QJsonObject data = status.value("data").toObject();
        ASSERT_TRUE(status.value("ok").toBool()) << program.answers.at(2 * i).text.toStdString();
        const QStringList actions = texts(data.value("available_actions"));
        const QString warnings = texts(status.value("warnings")).join("\n");
        EXPECT_EQ(data.value("rebase_in_progress").toBool(), !row.am);
        EXPECT_EQ(data.value("am_in_progress").toBool(), row.am);
        EXPECT_EQ(actions.contains("rescue abort-rebase"), gitOffers.at(i).contains("git rebase --abort")) << actions.join(", ").toStdString();
        for (const QString& offer : gitOffers.at(i)) {
            if (offer.startsWith("git am")) {
                EXPECT_TRUE(warnings.contains("`" + offer + "`")) << offer.toStdString() << " in " << warnings.toStdString();
            }
        }
        if (row.am) {
            EXPECT_TRUE(actions.isEmpty()) << actions.join(", ").toStdString();
            EXPECT_TRUE(program.answers.at(2 * i).text.contains("\"am_in_progress\": true"));
        }
        // The abort of a rebase is refused where none is; a stopped am is named with its way out.
        const QJsonObject abort = program.answers.at(2 * i + 1).envelope;
        EXPECT_EQ(abort.value("ok").toBool(), !row.am) << program.answers.at(2 * i + 1).text.toStdString();
        if (row.am) {
            EXPECT_TRUE(texts(abort.value("errors")).join("\n").contains("git am --abort"))
                << program.answers.at(2 * i + 1).text.toStdString();
            EXPECT_TRUE(QFile::exists(repos.at(i) + "/.git/rebase-apply/applying"));
        }
    }
}

} // namespace

namespace {

// Every row: a clone of origin in some upstream state, git's own verdict on its upstream
// (`for-each-ref` %(upstream) and %(upstream:track)), and `sync status`: ahead and behind are
// git's counts where git has an upstream to count against, and null where nothing can be
// counted. The tracking ref is the one the remote's fetch refspec maps the upstream to.
TEST_F(ConsoleRepoHeadlessTest, SyncStatusCountsAgainstTheUpstreamGitResolves) {
    const QString root = home.folder("upstreams");
    RepoBuilder origin(root + "/origin.git", true);
    {
        RepoBuilder seed(root + "/seed");
        seed.file("a", "a\n").commitAll("first");
        seed.remote("origin", origin.path());
        seed.git({"push", "-q", "origin", "main", "main:feature", "main:other"});
        seed.file("o", "o\n").commitAll("other's own");
        seed.git({"push", "-q", "origin", "main:other"});
    }
    const char* ahead = "echo x > x && git add x && git commit -qm ahead";
    struct Row {
        const char* name;
        QString setup; // in a fresh clone of origin on main, tracking origin/main
        QJsonValue ahead;
        QJsonValue behind;
        const char* state;
    };
    const QJsonValue null(QJsonValue::Null);
    const std::vector<Row> rows = {
        {"in-sync", "true", 0, 0, "Already up-to-date"},
        {"ahead-of-reachable", ahead, 1, 0, "Ahead by 1"},
        // Fetched into refs/remotes/mirror/ only; refs/remotes/origin/main, left at HEAD, is no
        // tracking ref of git's here.
        {"mirror-refspec-unreachable",
         QString("git config remote.origin.fetch '+refs/heads/*:refs/remotes/mirror/*' && git fetch -q && ") + ahead +
             " && git update-ref refs/remotes/origin/main HEAD && git remote set-url origin ../no-such.git",
         1, 0, "Remote unavailable"},
        // The remote is reached and has no such branch any more.
        {"gone-upstream", "git checkout -q -b feature origin/feature && git push -q origin :feature", null, null,
         "Remote branch not found"},
        {"unreachable-without-tracking-ref",
         "git remote set-url origin ../no-such.git && git update-ref -d refs/remotes/origin/main", null, null,
         "Remote unavailable"},
        {"no-remote", "git remote remove origin", null, null, "No upstream remote"},
    };
    QStringList commands;
    std::vector<QJsonValue> gitAhead;
    std::vector<QJsonValue> gitBehind;
    for (const Row& row : rows) {
        const QString clone = root + "/" + row.name;
        ASSERT_EQ(brantel::test::runGit(root, {"clone", "-q", origin.path(), clone}).exitCode, 0);
        shell(clone, row.setup);
        const QString branch = RepoBuilder(clone).git({"symbolic-ref", "--short", "HEAD"});
        const QString verdict =
            RepoBuilder(clone).git({"for-each-ref", "--format=%(upstream)|%(upstream:track)", "refs/heads/" + branch});
        const QString track = verdict.section('|', 1);
        // git counts where it has an upstream that is not gone; the console's null is git's nothing.
        if (verdict.section('|', 0, 0).isEmpty() || track == "[gone]") {
            gitAhead.push_back(null);
            gitBehind.push_back(null);
        } else {
            const QRegularExpressionMatch a = QRegularExpression("ahead (\\d+)").match(track);
            const QRegularExpressionMatch b = QRegularExpression("behind (\\d+)").match(track);
            gitAhead.push_back(a.hasMatch() ? a.captured(1).toInt() : 0);
            gitBehind.push_back(b.hasMatch() ? b.captured(1).toInt() : 0);
        }
        EXPECT_EQ(gitAhead.back(), row.ahead) << row.name << ": git says " << verdict.toStdString();
        EXPECT_EQ(gitBehind.back(), row.behind) << row.name << ": git says " << verdict.toStdString();
        commands << "sync status --repo " + clone + " --json";
    }
    // branch.main.merge without "refs/heads/" is no upstream to git: the console answers as for
    // the same clone with its upstream unset.
    const QString noRefsHeads = root + "/merge-without-refs-heads";
    const QString unset = root + "/upstream-unset";
    for (const QString& clone : {noRefsHeads, unset})
        ASSERT_EQ(brantel::test::runGit(root, {"clone", "-q", origin.path(), clone}).exitCode, 0);
    shell(noRefsHeads, "git config branch.main.merge other");
    shell(unset, "git branch -q --unset-upstream");
    for (const QString& clone : {noRefsHeads, unset}) {
        EXPECT_NE(brantel::test::runGit(clone, {"rev-parse", "--verify", "-q", "@{u}"}).exitCode, 0);
        commands << "sync status --repo " + clone + " --json";
    }
    // A status that could not be read counts nothing.
    const QString damaged = root + "/damaged-index";
    ASSERT_EQ(brantel::test::runGit(root, {"clone", "-q", origin.path(), damaged}).exitCode, 0);
    shell(damaged, "truncate -s 20 .git/index");
    commands << "sync status --repo " + damaged + " --json";

    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), size_t(commands.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows.at(i).name);
        const QJsonObject data = program.answers.at(i).envelope.value("data").toObject();
        EXPECT_EQ(data.value("ahead"), gitAhead.at(i)) << program.answers.at(i).text.toStdString();
        EXPECT_EQ(data.value("behind"), gitBehind.at(i));
        EXPECT_EQ(data.value("sync_state").toString(), rows.at(i).state);
    }
    const QJsonObject mirror = program.answers.at(2).envelope.value("data").toObject();
    EXPECT_EQ(mirror.value("sync_detail").toString(), "Using local tracking ref mirror/main.");

    const QJsonObject withoutRefsHeads = program.answers.at(rows.size()).envelope.value("data").toObject();
    const QJsonObject withoutUpstream = program.answers.at(rows.size() + 1).envelope.value("data").toObject();
    for (const char* key : {"remote_name", "remote_head", "ahead", "behind", "sync_state", "sync_detail"})
        EXPECT_EQ(withoutRefsHeads.value(key), withoutUpstream.value(key)) << key;
    EXPECT_EQ(withoutRefsHeads.value("remote_head").toString(), origin.git({"rev-parse", "main"}));

    const QJsonObject unreadable = program.answers.back().envelope.value("data").toObject();
    const QJsonObject counts = unreadable.value("status_counts").toObject();
    EXPECT_EQ(counts.size(), 7);
    for (const QString& key : counts.keys())
        EXPECT_TRUE(counts.value(key).isNull()) << key.toStdString();
    EXPECT_EQ(unreadable.value("ahead"), QJsonValue(0));
}

} // namespace

namespace {

// Started with git's repository-locating variables pointing at another repository (as from a
// hook, or an editor git started), every command answers for the repository it names: the
// other one has a commit of its own, a modified, a staged and two deleted files, a branch and a
// remote that the asked one lacks.
TEST_F(ConsoleRepoHeadlessTest, CommandsAnswerForTheRepositoryNamedWhateverGitsVariablesSay) {
    const QString root = home.folder("located");
    RepoBuilder origin(root + "/origin.git", true);
    const QString asked = fixture("asked");
    shell(asked, "git remote add origin " + origin.path() + " && git push -q -u origin main");
    const QString other = fixture("other");
    shell(other, "echo o > o && git add o && git commit -qm other && git branch elsewhere && "
                 "git remote add backup https://example.invalid/b.git && echo x >> a && echo n > n && git add n && "
                 "rm b c");
    const QString otherGit = other + "/.git";
    struct Row {
        const char* name;
        QMap<QString, QString> environment;
    };
    const std::vector<Row> rows = {
        {"git-dir", {{"GIT_DIR", otherGit}}},
        {"work-tree", {{"GIT_WORK_TREE", other}}},
        {"index-file", {{"GIT_INDEX_FILE", otherGit + "/index"}}},
        {"all-eight",
         {{"GIT_DIR", otherGit},
          {"GIT_WORK_TREE", other},
          {"GIT_INDEX_FILE", otherGit + "/index"},
          {"GIT_OBJECT_DIRECTORY", otherGit + "/objects"},
          {"GIT_ALTERNATE_OBJECT_DIRECTORIES", otherGit + "/objects"},
          {"GIT_COMMON_DIR", otherGit},
          {"GIT_NAMESPACE", "other"},
          {"GIT_PREFIX", "d/"}}},
    };
    const QStringList commands{"repo status --repo " + asked + " --json", "sync status --repo " + asked + " --json",
                               "branch list --repo " + asked + " --json", "remote list --repo " + asked + " --json"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramRun program = run(commands, row.environment);
        ASSERT_EQ(program.answers.size(), size_t(commands.size()));
        const QJsonObject status = program.answers.at(0).envelope.value("data").toObject();
        EXPECT_EQ(status.value("working_tree_clean"), QJsonValue(true)) << program.answers.at(0).text.toStdString();
        EXPECT_EQ(status.value("head").toString(), RepoBuilder(asked).head());
        EXPECT_EQ(status.value("branch").toString(), "main");
        const QJsonObject sync = program.answers.at(1).envelope.value("data").toObject();
        EXPECT_EQ(sync.value("sync_state").toString(), "Already up-to-date") << program.answers.at(1).text.toStdString();
        QStringList branches;
        for (const QJsonValue& branch : program.answers.at(2).envelope.value("data").toObject().value("branches").toArray())
            branches << branch.toObject().value("name").toString();
        EXPECT_EQ(branches, QStringList{"main"}) << program.answers.at(2).text.toStdString();
        QStringList remotes;
        for (const QJsonValue& remote : program.answers.at(3).envelope.value("data").toObject().value("remotes").toArray())
            remotes << remote.toObject().value("name").toString();
        EXPECT_EQ(remotes, QStringList{"origin"}) << program.answers.at(3).text.toStdString();
        EXPECT_EQ(program.exitCode, 0) << program.out.toStdString();
    }
}

// A shallow clone is counted as git counts it, across the history it was cut from: git's
// `%(upstream:track)` and `sync status` agree, and `fleet find --ahead` finds the clone with a
// commit of its own.
TEST_F(ConsoleRepoHeadlessTest, ShallowCloneIsCountedAsGitCountsIt) {
    const QString root = home.folder("shallow");
    RepoBuilder origin(root + "/origin.git", true);
    {
        RepoBuilder seed(root + "/seed");
        seed.file("a", "a\n").commitAll("first").file("b", "b\n").commitAll("second");
        seed.remote("origin", origin.path());
        seed.git({"push", "-q", "origin", "main"});
    }
    struct Row {
        const char* name;
        const char* setup;
        int ahead;
        int behind;
        const char* state;
    };
    const std::vector<Row> rows = {
        {"in-sync", "true", 0, 0, "Already up-to-date"},
        {"one-of-its-own", "echo x > x && git add x && git commit -qm own", 1, 0, "Ahead by 1"},
    };
    QStringList commands;
    for (const Row& row : rows) {
        const QString clone = root + "/" + row.name;
        ASSERT_EQ(brantel::test::runGit(root, {"clone", "-q", "--depth", "1", "file://" + origin.path(), clone}).exitCode, 0);
        shell(clone, row.setup);
        ASSERT_EQ(RepoBuilder(clone).git({"rev-parse", "--is-shallow-repository"}), "true");
        const QString track = RepoBuilder(clone).git({"for-each-ref", "--format=%(upstream:track)", "refs/heads/main"});
        EXPECT_EQ(track, row.ahead ? QStringLiteral("[ahead %1]").arg(row.ahead) : QString()) << row.name;
        commands << "sync status --repo " + clone + " --json" << "fleet find --repo " + clone + " --ahead --json";
    }
    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), size_t(commands.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows.at(i).name);
        const QJsonObject sync = program.answers.at(2 * i).envelope.value("data").toObject();
        EXPECT_EQ(sync.value("ahead"), QJsonValue(rows.at(i).ahead)) << program.answers.at(2 * i).text.toStdString();
        EXPECT_EQ(sync.value("behind"), QJsonValue(rows.at(i).behind));
        EXPECT_EQ(sync.value("sync_state").toString(), rows.at(i).state);
        const QJsonObject found = program.answers.at(2 * i + 1).envelope.value("data").toObject();
        EXPECT_EQ(found.value("shown_repos").toInt(), rows.at(i).ahead > 0 ? 1 : 0)
            << program.answers.at(2 * i + 1).text.toStdString();
    }
}

// A repository whose pack is gone: git counts nothing against a HEAD it cannot read, and `sync
// status` fails with git's reason. A branch whose name is not UTF-8 is found on the remote and
// in sync with it, as git finds it.
TEST_F(ConsoleRepoHeadlessTest, SyncStatusFailsWhereGitCannotCountAndFindsEveryBranchName) {
    const QString root = home.folder("damage");
    RepoBuilder origin(root + "/origin.git", true);
    const QString packless = fixture("packless");
    shell(packless, "git remote add origin " + origin.path() + " && git push -q -u origin main && git repack -adq && "
                    "rm .git/objects/pack/*.pack");
    EXPECT_TRUE(gitStatus(packless).err.contains("fatal: bad object HEAD"));
    const QString latin1 = fixture("latin1");
    shell(latin1, "git remote add origin " + origin.path() + " && git checkout -q -b \"$(printf 'caf\\351')\" && "
                  "git push -q -u origin HEAD");
    // git: the branch tracks its namesake on origin, neither ahead nor behind.
    const QString branchLine = gitAsTheProgram(latin1, {"status", "-sb"}).out.section('\n', 0, 0);
    EXPECT_TRUE(branchLine.contains("...origin/") && !branchLine.contains("[")) << branchLine.toStdString();
    const ProgramRun program =
        run({"sync status --repo " + packless + " --json", "sync status --repo " + latin1 + " --json"});
    ASSERT_EQ(program.answers.size(), 2u);
    const QJsonObject& gone = program.answers.at(0).envelope;
    EXPECT_FALSE(gone.value("ok").toBool(true)) << program.answers.at(0).text.toStdString();
    EXPECT_EQ(texts(gone.value("errors")),
              QStringList{"Could not compare `" + packless + "` with its upstream: fatal: bad object HEAD"});
    EXPECT_NE(gone.value("data").toObject().value("sync_state").toString(), "Remote has commits not fetched yet");
    const QJsonObject named = program.answers.at(1).envelope.value("data").toObject();
    EXPECT_EQ(named.value("sync_state").toString(), "Already up-to-date") << program.answers.at(1).text.toStdString();
    EXPECT_EQ(named.value("ahead"), QJsonValue(0));
    EXPECT_EQ(named.value("behind"), QJsonValue(0));
    EXPECT_EQ(program.exitCode, 1);
    // Qt cannot remove a file whose name is not UTF-8: the shell does.
    shell(home.folder("repos"), "rm -rf latin1 ../damage");
}

// Headless input the console has no place for fails as an unknown option does, naming it: a
// word the usage has no room for, a second `--repo`, `--JSON` (which would answer in the other
// form). A `--repo` value ending in a blank names that folder where it exists, else the one
// without the blank.
TEST_F(ConsoleRepoHeadlessTest, InputWithoutAPlaceFailsAndABlankEndsANameWhereItExists) {
    const QString repo = fixture("plain");
    const QString second = fixture("second");
    struct Row {
        QString command;
        const char* error; // the one error
    };
    const std::vector<Row> rows = {
        {"repo status stray --repo " + repo + " --json",
         "`repo status` does not take `stray`. Usage: repo status [--repo <path>] [--format human|json]"},
        {"repo status --repo " + repo + " --repo " + second + " --json",
         "`repo status` takes `--repo` once. Usage: repo status [--repo <path>] [--format human|json]"},
        {"branch switch main other --repo " + repo + " --dry-run --json", "`branch switch` does not take `other`."},
        {"sync status --repo " + repo + " --JSON", "`sync status` has no option `--JSON`."},
    };
    QStringList commands;
    for (const Row& row : rows)
        commands << row.command;
    const QString blankEnded = fixture("twin ");
    const QString twin = fixture("twin");
    shell(twin, "echo t >> a");
    const QString lone = fixture("lone");
    commands << "repo status --repo \"" + blankEnded + "\" --json" << "repo status --repo \"" + lone + " \" --json";
    const ProgramRun program = run(commands);
    ASSERT_EQ(program.answers.size(), size_t(commands.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows.at(i).command.toStdString());
        const Answer& answer = program.answers.at(i);
        // `--JSON` selects no JSON: its refusal comes in the human form.
        const QStringList errors = answer.envelope.isEmpty() ? QStringList{answer.text.section("Errors:\n- ", 1).trimmed()}
                                                             : texts(answer.envelope.value("errors"));
        EXPECT_FALSE(answer.envelope.value("ok").toBool(false)) << answer.text.toStdString();
        EXPECT_EQ(errors.size(), 1) << answer.text.toStdString();
        EXPECT_TRUE(!errors.isEmpty() && errors.first().startsWith(rows.at(i).error)) << errors.join("\n").toStdString();
        EXPECT_FALSE(answer.text.contains("Repo Status")) << answer.text.toStdString();
    }
    const QJsonObject blank = program.answers.at(rows.size()).envelope.value("data").toObject();
    EXPECT_EQ(blank.value("repo_path").toString(), blankEnded) << program.answers.at(rows.size()).text.toStdString();
    EXPECT_EQ(blank.value("working_tree_clean"), QJsonValue(true));
    const QJsonObject trimmed = program.answers.at(rows.size() + 1).envelope.value("data").toObject();
    EXPECT_EQ(trimmed.value("repo_path").toString(), lone) << program.answers.at(rows.size() + 1).text.toStdString();
    EXPECT_EQ(program.exitCode, 1);
}

} // namespace
