/*
 * Runs small Ez and D programs end to end and checks what they may do to a repository, how they
 * stop and what they leave behind. Most tests go through the dispatcher: the source is compiled
 * into the run's bundle as step 0 and executed as step 1, whose output lists the host calls the
 * program made. Timing and nesting tests call `runEzAutomationSession` directly with a record of
 * their own, so they can place a cancel marker or start a second run. The last tests work on a
 * bare `EzSession` with hand-written object code. The runner processes events between slices of
 * instructions, which timers in these tests rely on.
 */
#include "AutomationRunsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "AutomationRunContext.h"
#include "EzAutomationSession.h"
#include "EzHostBridge.h"
#include "EzSession.h"
#include "StrText.h"

using namespace brantel::automation;
using brantel::test::AutomationRunsTest;
using brantel::test::RepoBuilder;

namespace {

// The externs a program reads and the routines it calls, in the .ez syntax.
QByteArray ezProgram(const QByteArray& routines, const QByteArray& externs, const QByteArray& body) {
    // The parts are joined in the order routines, declarations, body, and each must end its own
    // lines. The unused `n` gives the compiled program a symbol that a test can look for, and the
    // name `deploy` turns up in the compiled files in capitals.
    return "PROGRAM deploy:\n" + routines + "DECLARE n INTEGER;\n" + externs + body + "END PROGRAM deploy;\n";
}

// An empty `path` in the call stands for the run's repository, which most tests here make use of.
const QByteArray statusRoutine = "EXTERN PROCEDURE BRANTEL_REPO_STATUS(path STRING);\n";

class EzRunTest : public AutomationRunsTest {
protected:
    void SetUp() override {
        QDir().mkpath(path("cwd"));
        previous = QDir::currentPath();
        QDir::setCurrent(path("cwd"));
    }
    // The expected side is made canonical because the system may report the current directory with
    // symbolic links resolved, for instance where the temporary folder is reached through a link.
    void TearDown() override {
        // Every run leaves the process's current directory as it found it.
        EXPECT_EQ(QDir::currentPath(), QDir(path("cwd")).canonicalPath());
        QDir::setCurrent(previous);
    }

    // The source lies in `src`, outside the repository, and is named by its full path. Using the
    // same file name again overwrites the earlier text.
    AutomationRunOutcome runSource(const QString& file, const QByteArray& text, const QString& repoPath,
                                   const std::function<void(AutomationRunRequest&)>& adjust = {}) {
        write(path("src/" + file), text);
        return run(path("src/" + file), repoPath, adjust);
    }

    // Index 0 is the compile step and 1 the execute step. An index past the end gives an empty
    // object, so the checks on its fields fail without a crash.
    static QJsonObject step(const AutomationRunOutcome& outcome, int index) {
        return outcome.data.value("run").toObject().value("steps").toArray().at(index).toObject();
    }
    // The host calls in the order the program made them, as kept in the execute step's output.
    static QJsonArray callbacks(const AutomationRunOutcome& outcome) {
        return step(outcome, 1).value("output").toObject().value("callbacks").toArray();
    }
    static QJsonArray stdoutOf(const AutomationRunOutcome& outcome) {
        return outcome.data.value("run").toObject().value("stdout").toArray();
    }
    static QString runDir(const AutomationRunOutcome& outcome) { return automationRunDirectory(outcome.runId); }

    // A record for calling the runner directly in a folder of its own; the folder is the run id,
    // so that the cancel marker is looked for there.
    AutomationRunRecord directRecord(const QString& name, int timeoutSec = 0) {
        AutomationRunRecord record;
        record.runDir = path(name);
        record.runId = record.runDir;
        QDir().mkpath(record.runDir);
        record.status = "running";
        record.timeoutSec = timeoutSec;
        return record;
    }

    QString previous;
};

TEST_F(EzRunTest, StatusCallRecordsTheRepositoryAndTheProgramPrintsTheExterns) {
    RepoBuilder repo = trackedRepository("r");
    // The externs are read right after the call, so they must have been filled in by the time it
    // returns.
    const QByteArray body = "CALL BRANTEL_REPO_STATUS(\"\");\nOUTPUT BRANTEL_LAST_OK;\nOUTPUT BRANTEL_LAST_STATUS;\n";
    const AutomationRunOutcome ez = runSource(
        "deploy.ez", ezProgram(statusRoutine, "EXTERN BRANTEL_LAST_OK INTEGER;\nEXTERN BRANTEL_LAST_STATUS STRING;\n", body),
        repo.path());
    ASSERT_TRUE(ez.ok) << ez.errors.join('\n').toStdString();
    EXPECT_EQ(ez.status, "succeeded");
    EXPECT_EQ(ez.data.value("run").toObject().value("engine"), QJsonValue("phase4b-ez-session-runner"));
    ASSERT_EQ(callbacks(ez).size(), 1);
    const QJsonObject result = callbacks(ez).at(0).toObject();
    EXPECT_EQ(result.value("repo_path"), QJsonValue(repo.path()));
    EXPECT_EQ(result.value("function"), QJsonValue("BRANTEL_REPO_STATUS"));
    EXPECT_EQ(result.value("safety"), QJsonValue("read-only"));
    // Compared with git's own answer, so the test does not depend on the name of the branch.
    EXPECT_EQ(result.value("output").toObject().value("branch").toString(),
              repo.git({"rev-parse", "--abbrev-ref", "HEAD"}).trimmed());
    const QString status = result.value("status").toString();
    // The output is told twice: the array has an entry for each OUTPUT statement, while
    // `stdout_text` joins them with a line break and has none at the end.
    EXPECT_EQ(stdoutOf(ez), QJsonArray({"1", status}));
    EXPECT_EQ(step(ez, 1).value("output").toObject().value("stdout_text"), QJsonValue("1\n" + status));

    // The bundle holds the program's Ez files, and the runner's files hold its symbols.
    const QString dir = runDir(ez);
    for (const char* name : {"compiled.ez", "compiled.ezo", "compiled.ll", "compiled.h", "opcode.json", "symbols.json",
                             "state-before.json", "state-after.json"})
        EXPECT_TRUE(QFileInfo(dir + "/" + name).isFile()) << name;
    EXPECT_TRUE(readObject(dir + "/opcode.json").value("symbols").toObject().contains("BRANTEL_LAST_OK"));
    // The source says `deploy` and `n`; the compiled files hold both names in capitals.
    EXPECT_EQ(readObject(dir + "/opcode.json").value("name"), QJsonValue("DEPLOY"));
    EXPECT_TRUE(readObject(dir + "/symbols.json").value("symbols").toObject().contains("N"));
    EXPECT_TRUE(step(ez, 1).value("output").toObject().value("state_after").toObject().contains("opcode"));

    // The same in a .d source whose extern is declared in lower case.
    const AutomationRunOutcome d = runSource("deploy.d",
                                             "import std.stdio;\n"
                                             "extern brantel_last_ok INTEGER;\n"
                                             "int n;\n"
                                             "extern void BRANTEL_REPO_STATUS(string path);\n"
                                             "void main() {\n"
                                             "  BRANTEL_REPO_STATUS(\"\");\n"
                                             "  writeln(brantel_last_ok);\n"
                                             "}\n",
                                             repo.path());
    // Name matching between host and program must ignore case: the host's `BRANTEL_LAST_OK` has to
    // reach the extern `brantel_last_ok`, which starts without the 1 that is printed.
    ASSERT_TRUE(d.ok) << d.errors.join('\n').toStdString();
    EXPECT_EQ(callbacks(d).at(0).toObject().value("repo_path"), QJsonValue(repo.path()));
    EXPECT_EQ(stdoutOf(d).first(), QJsonValue("1"));
}

// Follows one repository that is a commit behind through four runs, and their order matters. The
// fetch and the refused pull must leave HEAD where it was, so that the confirmed pull still has a
// commit to bring in.
TEST_F(EzRunTest, FetchAndPullChangeTheRepositoryOnlyAsAllowed) {
    RepoBuilder repo = trackedRepository("r");
    advanceOrigin("r");
    const QString bare = path("r-origin.git");
    const QString head = repo.git({"rev-parse", "HEAD"}).trimmed();
    // Read from the bare origin itself, so it is the new commit that the clone has not seen yet.
    const QString bareMain = RepoBuilder(bare, true).git({"rev-parse", "main"}).trimmed();

    const AutomationRunOutcome fetched = runSource(
        "fetch.ez", ezProgram("EXTERN PROCEDURE BRANTEL_SYNC_FETCH(path STRING);\n", "", "CALL BRANTEL_SYNC_FETCH(\"\");\n"),
        repo.path());
    ASSERT_TRUE(fetched.ok) << fetched.errors.join('\n').toStdString();
    // A fetch moves the remote-tracking branch and leaves HEAD alone; checking both tells it apart
    // from a pull.
    EXPECT_EQ(repo.git({"rev-parse", "origin/main"}).trimmed(), bareMain);
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}).trimmed(), head);

    const QByteArray pull =
        ezProgram("EXTERN PROCEDURE BRANTEL_SYNC_PULL_FF_ONLY(path STRING);\n", "", "CALL BRANTEL_SYNC_PULL_FF_ONLY(\"\");\n");
    // Without confirmation the guarded action is refused when the program calls it, so the compile
    // step has already passed and the error belongs to `[execute]`.
    const AutomationRunOutcome refused = runSource("pull.ez", pull, repo.path());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.status, "failed");
    EXPECT_EQ(refused.errors, QStringList({"[execute] `sync.pull_ff_only` is a guarded action and requires `--yes` "
                                           "unless you are using `--dry-run`."}));
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}).trimmed(), head);

    const AutomationRunOutcome pulled =
        runSource("pull.ez", pull, repo.path(), [](AutomationRunRequest& r) { r.confirmed = true; });
    ASSERT_TRUE(pulled.ok) << pulled.errors.join('\n').toStdString();
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}).trimmed(), repo.git({"rev-parse", "origin/main"}).trimmed());
    EXPECT_EQ(callbacks(pulled).at(0).toObject().value("confirmed"), QJsonValue(true));

    // A dry run needs no confirmation, as nothing is compiled or executed: both steps are recorded
    // as skipped and the bundle has no `compiled.ez`.
    const AutomationRunOutcome dry =
        runSource("pull.ez", pull, repo.path(), [](AutomationRunRequest& r) { r.dryRun = true; });
    EXPECT_TRUE(dry.ok);
    EXPECT_EQ(dry.status, "dry-run");
    EXPECT_EQ(step(dry, 0).value("status"), QJsonValue("skipped"));
    EXPECT_EQ(step(dry, 0).value("summary"), QJsonValue("Would compile `pull.ez` into the isolated run bundle."));
    EXPECT_EQ(step(dry, 1).value("status"), QJsonValue("skipped"));
    EXPECT_EQ(step(dry, 1).value("summary"), QJsonValue("Would execute Ez source entry `MAIN`."));
    EXPECT_FALSE(QFileInfo::exists(runDir(dry) + "/compiled.ez"));
}

// A program may name a repository other than the run's. Even a fetch there needs confirmation,
// unless that repository belongs to the tree the context reports.
TEST_F(EzRunTest, ARepositoryOutsideTheRunAndTheTreeNeedsConfirmation) {
    RepoBuilder repo = trackedRepository("r");
    RepoBuilder other = trackedRepository("o");
    advanceOrigin("o");
    // The origin of `o` is a commit ahead, so a fetch that did go through would change this value.
    // The same reading proves the refusal and, later, the success.
    const QString before = other.git({"rev-parse", "origin/main"}).trimmed();
    // The path is written with `/./` at its end, while the record must show it cleaned: permission
    // is decided on the repository and not on its spelling.
    const QByteArray program = ezProgram("EXTERN PROCEDURE BRANTEL_SYNC_FETCH(path STRING);\n", "",
                                         "CALL BRANTEL_SYNC_FETCH(\"" + other.path().toUtf8() + "/./\");\n");
    const AutomationRunOutcome refused = runSource("far.ez", program, repo.path());
    EXPECT_FALSE(refused.ok);
    ASSERT_EQ(refused.errors.size(), 1);
    EXPECT_TRUE(refused.errors.first().contains(other.path())) << refused.errors.first().toStdString();
    EXPECT_EQ(callbacks(refused).at(0).toObject().value("repo_path"), QJsonValue(other.path()));
    EXPECT_EQ(other.git({"rev-parse", "origin/main"}).trimmed(), before);

    // A repository of the tree may be named without confirmation.
    runContext.treeRootPath = [this] { return dir.path(); };
    // The same program, again without confirmation. The tree root is the one thing that changed,
    // and the folder it names holds both repositories.
    const AutomationRunOutcome inTree = runSource("far.ez", program, repo.path());
    EXPECT_TRUE(inTree.ok) << inTree.errors.join('\n').toStdString();
    EXPECT_NE(other.git({"rev-parse", "origin/main"}).trimmed(), before);
}

// The host writes an extern only when its declared type fits. `BRANTEL_LAST_STATUS` is an INTEGER
// here, so the program's own 7 survives both calls, while the STRING extern ends with the action
// of the later call, `branch.list`.
TEST_F(EzRunTest, WrongTypedExternsStayAndTwoCallsLeaveTwoRecords) {
    RepoBuilder repo = repository("r");
    const QByteArray program = ezProgram(statusRoutine + "EXTERN PROCEDURE BRANTEL_BRANCH_LIST(path STRING);\n",
                                         "EXTERN BRANTEL_LAST_STATUS INTEGER;\nEXTERN BRANTEL_LAST_ACTION STRING;\n",
                                         "SET BRANTEL_LAST_STATUS := 7;\n"
                                         "CALL BRANTEL_REPO_STATUS(\"\");\n"
                                         "CALL BRANTEL_BRANCH_LIST(\"\");\n"
                                         "OUTPUT BRANTEL_LAST_STATUS, BRANTEL_LAST_ACTION;\n");
    const AutomationRunOutcome outcome = runSource("types.ez", program, repo.path());
    ASSERT_TRUE(outcome.ok) << outcome.errors.join('\n').toStdString();
    EXPECT_EQ(stdoutOf(outcome), QJsonArray({"7", "branch.list"}));
    // Two calls run into the wrong type, but the list must hold the warning once.
    EXPECT_EQ(outcome.warnings.filter("BRANTEL_LAST_STATUS"),
              QStringList({"[execute] Extern `BRANTEL_LAST_STATUS` must be declared as STRING for Ez callback output."}));
    ASSERT_EQ(callbacks(outcome).size(), 2);
    EXPECT_EQ(callbacks(outcome).at(0).toObject().value("action"), QJsonValue("repo.status"));
    EXPECT_EQ(callbacks(outcome).at(1).toObject().value("action"), QJsonValue("branch.list"));
    // The run's collected outputs carry the same two records under `ez_callbacks`.
    EXPECT_EQ(outcome.data.value("run").toObject().value("outputs").toObject().value("ez_callbacks").toArray().size(), 2);
}

// A failed host call does not stop the program. It can read the failure as 0 in `BRANTEL_LAST_OK`
// and carries on to its OUTPUT, yet the run as a whole counts as failed.
TEST_F(EzRunTest, WithoutARepositoryTheActionFailsAndTheProgramGoesOn) {
    const QByteArray program = ezProgram(statusRoutine, "EXTERN BRANTEL_LAST_OK INTEGER;\n",
                                         "CALL BRANTEL_REPO_STATUS(\"\");\nOUTPUT BRANTEL_LAST_OK;\n");
    const AutomationRunOutcome outcome = runSource("none.ez", program, QString());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errors, QStringList({"[execute] `BRANTEL_REPO_STATUS` requires a repository context."}));
    // `QJsonValue()` is null, so the key must be there with a null value; an output without it
    // would not be equal.
    EXPECT_EQ(callbacks(outcome).at(0).toObject().value("output").toObject(), QJsonObject({{"repo_path", QJsonValue()}}));
    EXPECT_EQ(stdoutOf(outcome), QJsonArray({"0"}));
}

TEST_F(EzRunTest, CompileErrorsEntriesAndSuffixes) {
    RepoBuilder repo = repository("r");
    const AutomationRunOutcome broken = runSource("broken.ez", "PROGRAM p:\nSET ;\n", repo.path());
    EXPECT_FALSE(broken.ok);
    EXPECT_EQ(step(broken, 0).value("status"), QJsonValue("error"));
    EXPECT_EQ(step(broken, 1).value("status"), QJsonValue("skipped"));
    EXPECT_EQ(step(broken, 1).value("summary"), QJsonValue("Skipped because Ez compilation did not succeed."));
    // The session's text names the run's copy; the compiler's reason follows with the user's file.
    ASSERT_EQ(broken.errors.size(), 2);
    EXPECT_TRUE(broken.errors.first().startsWith("[compile] Compilation failed for ")) << broken.errors.first().toStdString();
    EXPECT_TRUE(broken.errors.first().contains("/compiled.ez")) << broken.errors.first().toStdString();
    EXPECT_TRUE(broken.errors.at(1).startsWith("[compile] " + path("src/broken.ez") + ":2: "))
        << broken.errors.at(1).toStdString();
    // One error has to be one line, as the errors are joined with line breaks when shown.
    EXPECT_FALSE(broken.errors.at(1).contains('\n'));
    EXPECT_EQ(broken.data.value("run").toObject().value("errors").toArray().size(), 2);
    EXPECT_EQ(readObject(runDir(broken) + "/result.json").value("errors").toArray().at(1).toString(), broken.errors.at(1));

    // Nesting as deep as a repository's file may hold fails the compile on its line, in both
    // languages, and the process goes on.
    const QByteArray deepEz = "PROGRAM deep:\nDECLARE x INTEGER;\nSET x := " + QByteArray(50000, '(') + "1" +
                              QByteArray(50000, ')') + ";\nEND PROGRAM deep;\n";
    // Both programs hold the expression on their third line, so one expected position serves for
    // the two. The parentheses go 50,000 deep against a limit of 200; a recursive parser that did
    // not count its depth would use up the stack.
    const QByteArray deepD = "int x;\nvoid main() {\n  x = " + QByteArray(50000, '(') + "1" + QByteArray(50000, ')') +
                             ";\n}\n";
    for (const auto& [file, text] : {std::pair{QString("deep.ez"), deepEz}, std::pair{QString("deep.d"), deepD}}) {
        const AutomationRunOutcome deep = runSource(file, text, repo.path());
        EXPECT_EQ(deep.status, "failed");
        ASSERT_EQ(deep.errors.size(), 2) << deep.errors.join('\n').toStdString();
        EXPECT_TRUE(deep.errors.at(1).startsWith("[compile] " + path("src/" + file) + ":3: Expressions, statements and "
                                                 "blocks nest deeper than 200 levels."))
            << deep.errors.at(1).toStdString();
    }

    // Joins two cases. The suffix `.EZ` is accepted and the copy is still called `compiled.ez`;
    // and compilation succeeds, but neither the requested entry nor the file's base name is a
    // label, so the error lists what was tried and what is there.
    const AutomationRunOutcome upper = runSource("Deploy.EZ", ezProgram("", "", "OUTPUT 3;\n"), repo.path(),
                                                 [](AutomationRunRequest& r) { r.entry = "nowhere"; });
    EXPECT_FALSE(upper.ok);
    EXPECT_TRUE(QFileInfo(runDir(upper) + "/compiled.ez").isFile());
    EXPECT_EQ(upper.errors, QStringList({"[execute] No Ez entry point was found. Tried `nowhere`, `Deploy`. "
                                         "Available labels: MAIN, L0"}));

    // Called without the dispatcher to see the return value: false with a text in `error` means
    // the session could not be set up, and the record gets no steps.
    AutomationRunRecord record = directRecord("suffix");
    write(path("src/x.txt"), "x");
    QString error;
    EXPECT_FALSE(runEzAutomationSession(path("src/x.txt"), "", record, AutomationHostBindings(), error));
    EXPECT_EQ(error, "Ez backend currently supports `.ez` and `.d` source files only.");
    EXPECT_TRUE(record.steps.isEmpty());
    // Candidates are the trimmed request, then the file's base name. Without a request `MAIN`
    // takes the first place, and a base name that differs from it just in case, such as `Main`, is
    // not listed again.
    EXPECT_EQ(ezEntryCandidates(" main ", "deploy"), QStringList({"main", "deploy"}));
    EXPECT_EQ(ezEntryCandidates("", "Main"), QStringList({"MAIN"}));
    EXPECT_EQ(ezEntryCandidates("Start", "deploy"), QStringList({"Start", "deploy"}));
}

// A step of 0 keeps `i` at 1, so it never passes 2 and the loop has no end of its own.
const QByteArray spinProgram = "PROGRAM spin:\nDECLARE (i, n) INTEGER;\nSET n := 0;\n"
                               "FOR i := 1 BY 0 TO 2 DO SET n := n + 1; END FOR;\nEND PROGRAM spin;\n";

TEST_F(EzRunTest, TimeOutAndCancelEndTheLoop) {
    RepoBuilder repo = repository("r");
    QElapsedTimer clock;
    clock.start();
    // One second is the limit under test; the generous bound below leaves room for a slow machine.
    const AutomationRunOutcome timedOut =
        runSource("spin.ez", spinProgram, repo.path(), [](AutomationRunRequest& r) { r.timeoutSec = 1; });
    // The loop never ends by itself: any end well short of the default limit (60 s) is the 1 s one.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(timedOut.status, "timed-out");
    EXPECT_EQ(timedOut.data.value("run").toObject().value("end_reason"), QJsonValue("timeout"));
    EXPECT_EQ(timedOut.errors, QStringList({"[execute] Ez automation execution timed out after 1 seconds."}));
    // The runner looks at the clock and the marker between slices of 1,024 instructions.
    const qint64 timedOutCount = step(timedOut, 1).value("output").toObject().value("instruction_count").toInteger();
    EXPECT_GT(timedOutCount, 1000);
    EXPECT_EQ(timedOutCount % 1024, 0) << timedOutCount;

    // A marker made while the program runs, and one there before it starts.
    write(path("src/spin.ez"), spinProgram);
    AutomationRunRecord record = directRecord("cancel", 30);
    // The timer can fire only because the runner processes events while the program loops. The
    // limit of 30 seconds is a backstop: if the marker were missed, the status would be
    // `timed-out`.
    QTimer::singleShot(100, [&] { write(record.runDir + "/cancel.request", "{}"); });
    QString error;
    // True although the program was cancelled: the return value says that the session was set up,
    // and the record tells how it ended.
    ASSERT_TRUE(runEzAutomationSession(path("src/spin.ez"), "", record, AutomationHostBindings(), error));
    EXPECT_EQ(record.status, "cancelled");
    EXPECT_TRUE(record.cancelRequested);
    // A cancellation is filed as a warning and not as an error.
    EXPECT_EQ(record.warnings, QStringList({"[execute] Ez automation execution was cancelled by request."}));
    const qint64 cancelledCount = record.steps.at(1).output.value("instruction_count").toInteger();
    EXPECT_GT(cancelledCount, 0);
    EXPECT_EQ(cancelledCount % 1024, 0) << cancelledCount;

    AutomationRunRecord early = directRecord("early", 30);
    write(early.runDir + "/cancel.request", "{}");
    ASSERT_TRUE(runEzAutomationSession(path("src/spin.ez"), "", early, AutomationHostBindings(), error));
    EXPECT_EQ(early.status, "cancelled");
    // The marker is looked at before the first slice, so nothing is executed, yet the execute step
    // is there to be read.
    EXPECT_EQ(early.steps.at(1).output.value("instruction_count").toInteger(), 0);
}

TEST_F(EzRunTest, EventsKeepFlowingAndANestedRunFinishesFirst) {
    write(path("src/spin.ez"), spinProgram);
    write(path("src/hello.ez"), "PROGRAM hello:\nOUTPUT \"inner\";\nEND PROGRAM hello;\n");
    // Three million rounds keep the outer program busy long enough for the zero-delay timer to
    // fire in the middle of it.
    write(path("src/outer.ez"), "PROGRAM outer:\nDECLARE (i, n) INTEGER;\nSET n := 0;\n"
                                "FOR i := 1 TO 3000000 DO SET n := n + 1; END FOR;\nOUTPUT \"outer\";\nEND PROGRAM outer;\n");
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // The endless program with a limit of one second gives a window of known length in which the
    // timer ticks are counted.
    AutomationRunRecord record = directRecord("ticks", 1);
    QString error;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runEzAutomationSession(path("src/spin.ez"), "", record, AutomationHostBindings(), error));
    timer.stop();
    // A 10 ms timer could tick 100 times a second, and 20 are demanded so that a busy machine
    // passes: 50 ticks in 1,000 ms give 50. The lower bound of 1 ms avoids a division by zero.
    EXPECT_GE(ticks * 1000 / std::max<qint64>(clock.elapsed(), 1), 20) << ticks << " ticks in " << clock.elapsed() << " ms";

    AutomationRunRecord outer = directRecord("outer", 60);
    AutomationRunRecord inner = directRecord("inner", 60);
    QStringList order;
    // Has an error text of its own, because the outer call still holds a reference to `error`
    // while this one runs inside it.
    QTimer::singleShot(0, [&] {
        QString innerError;
        EXPECT_TRUE(runEzAutomationSession(path("src/hello.ez"), "", inner, AutomationHostBindings(), innerError));
        order << "inner";
    });
    ASSERT_TRUE(runEzAutomationSession(path("src/outer.ez"), "", outer, AutomationHostBindings(), error));
    order << "outer";
    // The inner call returns before the outer one can, so `inner` must be noted first. The two
    // outputs must stay apart as well.
    EXPECT_EQ(order, QStringList({"inner", "outer"}));
    EXPECT_EQ(inner.stdout, QJsonArray({"inner"}));
    EXPECT_EQ(outer.stdout, QJsonArray({"outer"}));
    EXPECT_TRUE(outer.errors.isEmpty()) << outer.errors.join('\n').toStdString();
}

} // namespace

namespace {

// Uses EXPECT for the open because an ASSERT can stand only in a function that returns nothing.
QJsonParseError::ParseError parseErrorOf(const QString& file) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    QJsonParseError error{};
    QJsonDocument::fromJson(in.readAll(), &error);
    return error.error;
}

// A name that labels several lines is offered once, in the order the labels stand, and a jump
// to it reaches its first line.
TEST_F(EzRunTest, EntryLabelsAreListedOnceInTheOrderTheyStand) {
    // Every label is followed by one instruction, so its code index equals its position: L1 is 0,
    // L0 is 1, L2 is 2, L3 is 3, and the second L0 is 4.
    write(path("s/dup.ezo"), "L1:\n\tRTS\nL0:\n\tRTS\nL2:\n\tRTS\nL3:\n\tRTS\nL0:\n\tRTS\n");
    // The source is empty, so the labels found can only come from the object file above, which is
    // loaded without compiling.
    write(path("s/dup.ez"), "");
    Vantorel::EzSession session(brantel::toStr(path("s/dup.ez")));
    ASSERT_TRUE(session.initialize(false, false));
    QString chosen;
    QStringList available;
    // Nothing matches, so the result is null, but `available` is filled all the same, ready for
    // the error message.
    EXPECT_EQ(chooseEzEntryLabel(session, {"nowhere"}, chosen, available), nullptr);
    EXPECT_EQ(available, QStringList({"L1", "L0", "L2", "L3"}));
    // `l0` matches regardless of case and `chosen` takes the label's own spelling. The index must
    // be 1, the first `L0`, and not 4.
    const Vantorel::EzLabel* label = chooseEzEntryLabel(session, {"l0"}, chosen, available);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(chosen, "L0");
    EXPECT_EQ(label->codeIndex, 1);
}

TEST_F(EzRunTest, EveryStateFileParsesWithQuotesBackslashesAndTabsInItsTexts) {
    // After the C++ escapes, the file holds bare inner quotes, a backslash before `c`, a real tab,
    // and a backslash with `n` as two characters. Loading turns that last pair into a line break
    // and leaves `\c` alone, which is the text expected below.
    write(path("s/quoted.ezo"), "MAIN:\n\tPUSHS\t\t\"a \"q\" b\\c\td\\ne\"\n\tPOPA\t\tA0(S2)\n\tRTS\n");
    write(path("s/quoted.ez"), "");
    Vantorel::EzSession session(brantel::toStr(path("s/quoted.ez")));
    ASSERT_TRUE(session.initialize(false, false));
    ASSERT_TRUE(session.start(session.mainLabel()));
    // `step()` does the work in the condition and returns false when the program has ended. The
    // session is taken through initialize, start, step and finish before its state is saved.
    while (session.step()) {
    }
    ASSERT_TRUE(session.finish());
    ASSERT_TRUE(session.saveState(brantel::toStr(path("s/after.json")), nullptr));
    EXPECT_EQ(parseErrorOf(path("s/quoted.opcode.json")), QJsonParseError::NoError);
    EXPECT_EQ(parseErrorOf(path("s/after.json")), QJsonParseError::NoError);
    const QJsonObject after = readObject(path("s/after.json"));
    // Parsing alone would not notice a lost or doubled backslash, so the text is also compared
    // after its way through the file.
    EXPECT_EQ(after.value("statevars").toArray().at(0).toObject().value(""), QJsonValue("a \"q\" b\\c\td\ne"));

    write(path("s/slash.ez"), "PROGRAM slash:\nDECLARE s STRING;\nSET s := \"a\\b\";\nOUTPUT s;\nEND PROGRAM slash;\n");
    // Here the session compiles the source, which holds a single backslash between `a` and `b`.
    // The three files are expected after `initialize` alone, with the program not started.
    Vantorel::EzSession compiled(brantel::toStr(path("s/slash.ez")));
    ASSERT_TRUE(compiled.initialize(true, false));
    for (const char* name : {"slash.stateVars.json", "slash.symbols.json", "slash.opcode.json"})
        EXPECT_EQ(parseErrorOf(path(QString("s/") + name)), QJsonParseError::NoError) << name;
}

} // namespace
