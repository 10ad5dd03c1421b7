// The agent store on disk, in a temporary home: bundles and their modes, the saved-run listing,
// approval events, refused run ids, files it cannot replace, links, and a writer in another
// process.
#include "AgentCoreFixture.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>

#include <optional>

#include "AgentIdentifiers.h"
#include "AgentJsonFile.h"
#include "AgentStore.h"
#include "FileOverrides.h"
#include "TestPaths.h"

using namespace Agentic;
using brantel::test::AgentStoreTest;
using brantel::test::readBytes;
using brantel::test::readDocument;
using brantel::test::sampleRun;
using brantel::test::WarningCapture;
using brantel::test::writeBytes;

namespace {

// Every path under the folder with its type and mode, for before/after comparisons.
QStringList treeOf(const QString& folder) {
    // Hidden and system entries are listed too, so a stray temporary file shows up in a
    // comparison. Contents are not part of the list: a test that must prove bytes unchanged reads
    // the file as well.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The lstat below describes a link itself and not its target, so a file swapped for a link
        // changes its entry.
        const QString path = it.next();
        struct stat info;
        ::lstat(QFile::encodeName(path).constData(), &info);
        // st_mode holds the file type beside the permission bits: a regular file of mode 0600 is
        // printed as 100600, a folder of mode 0700 as 40700.
        entries.append(QStringLiteral("%1 %2").arg(path).arg(info.st_mode, 0, 8));
    }
    // QDirIterator promises no order, so two lists can be compared only once they are sorted.
    entries.sort();
    return entries;
}

// A call made inside a test gets the root that holds at that moment; a constant at namespace scope
// would be computed before a fixture exists.
QString runsRoot() {
    return agentRunsRootPath();
}

// The event carries run_id r1 whatever run it is recorded for. The store goes by the id passed
// beside the event: the first test below records such an event in run-1.
QJsonObject event(const QString& id, const QString& type, const QString& timestamp, const QString& approvalId) {
    QJsonObject object{{"run_id", "r1"}, {"type", type}, {"timestamp", timestamp}, {"message", "m"},
                       {"data", QJsonObject{{"approval_id", approvalId}}}};
    // An empty id leaves the key out altogether, which gives the tests an event that can be
    // matched only by its other fields.
    if (!id.isEmpty())
        object.insert("id", id);
    return object;
}

using brantel::test::WithoutFileOverrides;

// The definition, the thread and the bundle are written first and an approval event is recorded
// last, so names, contents and modes are checked on a store that was also edited after the bundle
// was saved.
TEST_F(AgentStoreTest, ABundleHoldsItsTenFilesAndTheStoreIsOwnerOnly) {
    const AgentDefinition definition = AgentStore::defaultDefinition();
    AgentStore::ensureDefinitionFile(definition);
    const AgentThread thread = AgentStore::loadOrCreateThread(definition, "/work/repo");
    AgentRunResult result = sampleRun("run-1", "/work/repo", "2026-01-01T00:00:00.000Z");
    result.thread = thread;
    // A wrong folder on purpose: the saved result.json must name the folder the bundle really went
    // to, which is checked below.
    result.run_directory = "/somewhere/else";
    const QString folder = AgentStore::writeRunBundle(result);
    ASSERT_EQ(folder, runsRoot() + "/run-1");
    EXPECT_TRUE(AgentStore::recordApprovalEvent("run-1", event("evt-1", "approval.requested", "t", "commit")));

    QStringList files = QDir(folder).entryList(QDir::Files);
    files.sort();
    QStringList expected = agentBundleFileNames();
    expected.sort();
    EXPECT_EQ(files, expected);
    // manifest.json holds the run part alone, while messages.json holds the user message followed
    // by the assistant message; the order in that array counts.
    EXPECT_EQ(readDocument(folder + "/manifest.json").object(), result.run.toJson());
    EXPECT_EQ(readDocument(folder + "/messages.json").array(),
              (QJsonArray{result.user_message.toJson(), result.assistant_message.toJson()}));
    EXPECT_EQ(readDocument(folder + "/result.json").object()["run_directory"], QJsonValue(folder));
    // A recorded event is held in two places, its own file and the result, and both have to show
    // it.
    EXPECT_EQ(readDocument(folder + "/approval_events.json").array().size(), 1);
    EXPECT_EQ(readDocument(folder + "/result.json").object()["approval_events"].toArray().size(), 1);

    const QString root = agentsRootPath();
    EXPECT_TRUE(QFileInfo::exists(root + "/definitions/corvane_repository_analyst_v001.json"));
    EXPECT_TRUE(QFileInfo::exists(root + "/threads/" + thread.id + ".json"));
    int folders = 0, storeFiles = 0;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The iterator gives what lies under the root but not the root itself, so the root is put in
    // by hand to have its mode checked and to be counted as the first of the five folders.
    QStringList paths{root};
    while (it.hasNext())
        paths.append(it.next());
    for (const QString& path : paths) {
        struct stat info;
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        // The mask 07777 covers the set-id and sticky bits as well as the permissions, so an
        // additional special bit fails the comparison too. A link is neither branch's file type
        // and fails the S_ISREG check.
        if (S_ISDIR(info.st_mode)) {
            EXPECT_EQ(info.st_mode & 07777, 0700u) << path.toStdString();
            ++folders;
        } else {
            EXPECT_TRUE(S_ISREG(info.st_mode)) << path.toStdString();
            EXPECT_EQ(info.st_mode & 07777, 0600u) << path.toStdString();
            ++storeFiles;
        }
    }
    EXPECT_EQ(folders, 5);     // agents, definitions, threads, runs, runs/run-1
    EXPECT_EQ(storeFiles, 12); // the definition, the thread and the ten bundle files
}

// The thread file is damaged in two degrees, first with changed but valid fields and then as
// broken JSON, to show what is taken from it: the creation time if it can be read, otherwise
// nothing.
TEST_F(AgentStoreTest, ThreadsKeepTheirCreationAndDefinitionsAreNeverRewritten) {
    const AgentDefinition definition = AgentStore::defaultDefinition();
    const AgentThread first = AgentStore::loadOrCreateThread(definition, "/w/repo/");
    EXPECT_EQ(first.created_at_utc, first.updated_at_utc);
    EXPECT_EQ(first.repo_path, "/w/repo");
    EXPECT_EQ(first.title, "repo");
    // Seven characters of "thread-" and 24 hexadecimal digits of the hash make 31.
    EXPECT_EQ(first.id.size(), 31);
    const QString path = agentsRootPath() + "/threads/" + first.id + ".json";
    QJsonObject stored = readDocument(path).object();
    stored["created_at_utc"] = "2020-01-01T00:00:00.000Z";
    stored["title"] = "changed";
    writeBytes(path, QJsonDocument(stored).toJson());
    const AgentThread known = AgentStore::loadOrCreateThread(definition, "/w/repo");
    EXPECT_EQ(known.created_at_utc, "2020-01-01T00:00:00.000Z");
    EXPECT_EQ(known.title, "repo") << "everything but the creation time is recomputed";
    writeBytes(path, "{ not json");
    const AgentThread fresh = AgentStore::loadOrCreateThread(definition, "/w/repo");
    // With the old file unreadable the thread starts anew, so both times are equal again, and the
    // next check shows that the damaged file was replaced by the new thread.
    EXPECT_EQ(fresh.created_at_utc, fresh.updated_at_utc);
    EXPECT_EQ(readDocument(path).object(), fresh.toJson());

    // Doubled and trailing slashes are folded before hashing, so both spellings share one thread.
    // Letter case and the agent id do change the thread.
    EXPECT_EQ(agentThreadId("a", "/w/repo"), agentThreadId("a", "/w//repo/"));
    EXPECT_NE(agentThreadId("a", "/w/repo"), agentThreadId("a", "/w/Repo"));
    EXPECT_NE(agentThreadId("a", "/w/repo"), agentThreadId("b", "/w/repo"));
    // The hashed text is the agent id, a bar and the path. With an empty path the bar stays, so
    // the input is "a|".
    EXPECT_EQ(agentThreadId("a", ""), "thread-" + sha256Hex("a|").left(24));

    const QString definitionPath = agentsRootPath() + "/definitions/corvane_repository_analyst_v001.json";
    // A folder takes the place of the definition file here. ensureDefinitionFile has to leave it
    // alone, just as it leaves an existing file with other content further down.
    QDir().mkpath(definitionPath);
    AgentStore::ensureDefinitionFile(definition);
    EXPECT_TRUE(QFileInfo(definitionPath).isDir()) << "a folder of that name stays";
    QDir(definitionPath).removeRecursively();
    writeBytes(definitionPath, "{\"id\":\"old\"}");
    AgentStore::ensureDefinitionFile(definition);
    EXPECT_EQ(readBytes(definitionPath), "{\"id\":\"old\"}");
}

// The runs are built so that each rule of the listing decides at least one of them: repository,
// agent, start time, ties, limit and damaged files. Runs that must be filtered out have the latest
// start times, so they would push out matching runs if the limit were applied before the filter.
TEST_F(AgentStoreTest, TheListingGivesTheNewestRunsOfTheRepositoryOldestFirst) {
    const QString repo = "/work/repo";
    // Seconds are padded to two digits, so the order of the texts is the order in time: at(5) ends
    // in 05.000Z and sorts before at(12).
    const auto at = [](int second) { return QStringLiteral("2026-01-01T00:00:%1.000Z").arg(second, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < 20; ++i) {
        // Run 15 names its repository with a trailing slash and still has to be found among the
        // others.
        AgentRunResult run = sampleRun(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), i == 15 ? repo + "/" : repo, at(i));
        if (i == 19)
            run.run_directory = "/not/this/folder";
        ASSERT_FALSE(AgentStore::writeRunBundle(run).isEmpty());
    }
    // The run itself names no repository here; its thread does, and that is enough for it to be
    // listed.
    AgentRunResult byThread = sampleRun("thread-only", "", at(20));
    byThread.thread.repo_path = repo;
    AgentStore::writeRunBundle(byThread);
    // Two runs with the same start time, written in the reverse of the expected order, so that the
    // id and not the order of writing has to settle the tie.
    AgentStore::writeRunBundle(sampleRun("tie-b", repo, at(21)));
    AgentStore::writeRunBundle(sampleRun("tie-a", repo, at(21)));
    for (int i = 0; i < 3; ++i)
        AgentStore::writeRunBundle(sampleRun(QStringLiteral("other%1").arg(i), "/work/other", at(40 + i)));
    // Right repository but another agent's definition: such a run is left out, as is the next one,
    // whose path differs only in letter case.
    AgentRunResult foreign = sampleRun("foreign", repo, at(50));
    foreign.definition.id = "another_agent";
    AgentStore::writeRunBundle(foreign);
    AgentStore::writeRunBundle(sampleRun("case", "/work/Repo", at(51)));
    const QString runs = runsRoot();
    // A folder without result.json is passed over in silence. The three files after it exist but
    // hold no usable run, and each of them leads to one warning.
    writeBytes(runs + "/no-result/manifest.json", "{}");
    writeBytes(runs + "/not-json/result.json", "{\"secret\": \"hunter2\", oops");
    writeBytes(runs + "/array/result.json", "[{\"run\": {}}]");
    writeBytes(runs + "/empty/result.json", "{}");

    WarningCapture warnings;
    // The repository is asked for with spaces around it and a trailing slash, and is brought into
    // the same form as the stored paths.
    const QList<AgentRunResult> listed = AgentStore::listSavedRuns(" " + repo + "/ ", 12);
    QStringList ids;
    for (const AgentRunResult& run : listed)
        ids.append(run.run.id);
    // There are 23 matching runs: 20 numbered ones, thread-only and the two ties. The newest 12
    // are kept, which drops the oldest 11, r00 to r10, and these 12 are then given oldest first.
    EXPECT_EQ(ids, (QStringList{"r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "thread-only", "tie-a",
                                "tie-b"}));
    // The folder is the one the run was found in, also for r19, which was handed over with another
    // one.
    for (const AgentRunResult& run : listed)
        EXPECT_EQ(run.run_directory, runs + "/" + run.run.id);
    EXPECT_EQ(listed.last().steps.size(), 1) << "the returned runs are whole";

    ASSERT_EQ(WarningCapture::lines().size(), 3u);
    const std::string all = WarningCapture::lines()[0] + WarningCapture::lines()[1] + WarningCapture::lines()[2];
    EXPECT_NE(all.find((runs + "/not-json/result.json is not JSON at offset").toStdString()), std::string::npos) << all;
    EXPECT_NE(all.find((runs + "/array/result.json is not a JSON object").toStdString()), std::string::npos) << all;
    EXPECT_NE(all.find((runs + "/empty/result.json is an empty object").toStdString()), std::string::npos) << all;
    EXPECT_EQ(all.find("hunter2"), std::string::npos) << "never the content";

    // A limit above the number of matches gives all 23. This second listing meets the same damaged
    // files and adds no warning to the three.
    EXPECT_EQ(AgentStore::listSavedRuns(repo, 100).size(), 23);
    EXPECT_EQ(WarningCapture::lines().size(), 3u) << "each damaged file is reported once";
    // The limit is taken from the new end, so a limit of one gives the last entry of the order
    // above. Zero, a negative limit and a blank repository give an empty list.
    EXPECT_EQ(AgentStore::listSavedRuns(repo, 1).first().run.id, "tie-b");
    EXPECT_TRUE(AgentStore::listSavedRuns(repo, 0).isEmpty());
    EXPECT_TRUE(AgentStore::listSavedRuns(repo, -1).isEmpty());
    EXPECT_TRUE(AgentStore::listSavedRuns("  ", 12).isEmpty());
    EXPECT_EQ(AgentStore::listSavedRuns("/work/other", 12).size(), 3);
}

TEST_F(AgentStoreTest, AnApprovalEventIsKeptOnce) {
    AgentRunResult run = sampleRun("r1", "/work/repo", "2026-01-01T00:00:00.000Z");
    ASSERT_FALSE(AgentStore::writeRunBundle(run).isEmpty());
    const QString folder = runsRoot() + "/r1";
    QJsonObject stored = readDocument(folder + "/result.json").object();
    // A key that is put in by hand has to survive each recording, which holds only if the stored
    // JSON is edited in place and not rebuilt from the fields of AgentRunResult.
    stored.insert("kept_as_it_was", QJsonArray{1, QJsonObject{{"x", true}}});
    writeBytes(folder + "/result.json", QJsonDocument(stored).toJson());

    const QJsonObject first = event("evt-1", "approval.requested", "2026-01-01T00:00:01.000Z", "commit_current_changes");
    struct Case {
        const char* what;
        QJsonObject event;
        int count;
    };
    // The cases run in order on one run, so each count includes the events before it. An event is
    // a duplicate if its id is known, even with another type and time, or if type, time and
    // approval id all match, even with another id or none.
    const Case cases[] = {
        {"new", first, 1},
        {"same id", event("evt-1", "approval.received", "other", "x"), 1},
        {"same type, time and approval", event("evt-2", "approval.requested", "2026-01-01T00:00:01.000Z",
                                               "commit_current_changes"), 1},
        {"no id, same type, time and approval", event("", "approval.requested", "2026-01-01T00:00:01.000Z",
                                                      "commit_current_changes"), 1},
        {"a decision", event("evt-3", "approval.received", "2026-01-01T00:00:02.000Z", "commit_current_changes"), 2},
        {"no id, new time", event("", "approval.received", "2026-01-01T00:00:03.000Z", "commit_current_changes"), 3},
    };
    for (const Case& c : cases) {
        // A duplicate reports success as well, because the event is already stored. The spaces
        // around the run id are trimmed.
        EXPECT_TRUE(AgentStore::recordApprovalEvent(" r1 ", c.event)) << c.what;
        const QJsonObject result = readDocument(folder + "/result.json").object();
        EXPECT_EQ(result["approval_events"].toArray().size(), c.count) << c.what;
        EXPECT_EQ(readDocument(folder + "/approval_events.json").array(), result["approval_events"].toArray()) << c.what;
        EXPECT_EQ(result["kept_as_it_was"], stored["kept_as_it_was"]) << c.what;
    }
    // The stored event is the first one; a later duplicate does not overwrite it.
    EXPECT_EQ(readDocument(folder + "/result.json").object()["approval_events"].toArray()[0], QJsonValue(first));

    // An empty event and an unknown run are refused, and the refusal leaves no folder behind for
    // the unknown id.
    EXPECT_FALSE(AgentStore::recordApprovalEvent("r1", QJsonObject()));
    EXPECT_FALSE(AgentStore::recordApprovalEvent("unknown", first));
    EXPECT_FALSE(QFileInfo::exists(runsRoot() + "/unknown"));
}

// A server that hands out "r1" again (after a restart, or another server) makes another run: it
// gets a folder of its own, and each run's decisions go to the run that asked for them.
TEST_F(AgentStoreTest, ARunIdHandedOutAgainGetsAFolderOfItsOwn) {
    const QString runs = runsRoot();
    AgentRunResult first = sampleRun("r1", "/work/a", "2026-01-01T00:00:00.000Z");
    first.answer_markdown = "first answer";
    ASSERT_EQ(AgentStore::writeRunBundle(first), runs + "/r1");
    // Only the answer differs, so this is the same run saved again, and its bundle is overwritten
    // where it is.
    AgentRunResult again = first;
    again.answer_markdown = "first answer, saved again";
    EXPECT_EQ(AgentStore::writeRunBundle(again), runs + "/r1") << "the same run saved again keeps its folder";
    AgentRunResult second = sampleRun("r1", "/work/b", "2026-01-02T00:00:00.000Z");
    second.answer_markdown = "second answer";
    EXPECT_EQ(AgentStore::writeRunBundle(second), runs + "/r1-2");
    // Same id and repository as the first run: the start time is what makes it another run. The
    // suffix counts on from the folders in use, so after r1 and r1-2 it gets r1-3.
    AgentRunResult third = sampleRun("r1", "/work/a", "2026-01-03T00:00:00.000Z");
    EXPECT_EQ(AgentStore::writeRunBundle(third), runs + "/r1-3");

    const QList<AgentRunResult> inA = AgentStore::listSavedRuns("/work/a", 12);
    ASSERT_EQ(inA.size(), 2);
    EXPECT_EQ(inA[0].answer_markdown, "first answer, saved again");
    EXPECT_EQ(inA[0].run_directory, runs + "/r1");
    EXPECT_EQ(inA[1].run_directory, runs + "/r1-3");
    const QList<AgentRunResult> inB = AgentStore::listSavedRuns("/work/b", 12);
    ASSERT_EQ(inB.size(), 1);
    EXPECT_EQ(inB[0].answer_markdown, "second answer");

    // The decision of the second run's request goes to the second run; one nobody asked for to
    // the newest.
    QJsonObject stored = readDocument(runs + "/r1-2/result.json").object();
    // The request is written into the file directly, because recordApprovalEvent would send a
    // request with a new approval id to the newest run, r1-3, and not to this one.
    stored.insert("approval_events", QJsonArray{event("evt-1", "approval.requested", "t1", "ap-b")});
    writeBytes(runs + "/r1-2/result.json", QJsonDocument(stored).toJson());
    // The approval id ap-b occurs in r1-2 alone, so the decision joins the request there and makes
    // two events. No run holds ap-c, so that event goes to r1-3, which started last.
    EXPECT_TRUE(AgentStore::recordApprovalEvent("r1", event("evt-2", "approval.received", "t2", "ap-b")));
    EXPECT_EQ(readDocument(runs + "/r1-2/result.json").object()["approval_events"].toArray().size(), 2);
    EXPECT_TRUE(AgentStore::recordApprovalEvent("r1", event("evt-3", "approval.requested", "t3", "ap-c")));
    EXPECT_EQ(readDocument(runs + "/r1-3/result.json").object()["approval_events"].toArray().size(), 1);
    EXPECT_TRUE(readDocument(runs + "/r1/result.json").object()["approval_events"].toArray().isEmpty());
}

// A folder of the run id that holds no readable run of its own (its result.json gone, damaged,
// another JSON form, unreadable) is still another run's: a new run goes to a folder of its own
// and leaves every file there as it was.
TEST_F(AgentStoreTest, AnExistingRunFolderIsNeverWrittenOverWhateverItsResult) {
    const QString runs = runsRoot();
    struct Case {
        const char* what;
        const char* result; // nullptr: no result.json
        bool unreadable;
    };
    const Case cases[] = {
        {"no result.json", nullptr, false},
        {"not JSON", "{\"run\": ", false},
        {"a top-level array", "[1, 2]", false},
        {"an empty object", "{}", false},
        {"unreadable", "{\"run\": {\"id\": \"r\"}}", true},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has an id of its own, so folders left by earlier cases cannot change the
        // expected suffix -2.
        const QString id = QStringLiteral("kept-%1").arg(++serial);
        const QString folder = runs + "/" + id;
        ASSERT_TRUE(makeAgentStoreFolder(folder));
        writeBytes(folder + "/answer.md", "the other run's answer");
        writeBytes(folder + "/messages.json", "[\"the other run's messages\"]");
        if (c.result)
            writeBytes(folder + "/result.json", c.result);
        if (c.unreadable) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder + "/result.json").constData(), 0), 0);
        }
        // Both snapshots are taken after the mode change and before the write, so they show the
        // folder just as the store meets it.
        const QStringList before = treeOf(folder);
        const QByteArray messages = readBytes(folder + "/messages.json");

        std::optional<WithoutFileOverrides> readOnly;
        // The object is made only for the unreadable case, since emplace runs after the test of
        // c.unreadable, and it lasts until the end of this pass of the loop.
        if (c.unreadable && !readOnly.emplace().effective())
            continue; // root reads a mode 0 file: the case is the damaged one above
        EXPECT_EQ(AgentStore::writeRunBundle(sampleRun(id, "/work/repo", "2026-01-01T00:00:00.000Z")), folder + "-2");
        // The tree shows that no file was added, removed or given another mode; the bytes of
        // messages.json show that a file the new run also writes was left alone.
        EXPECT_EQ(treeOf(folder), before);
        EXPECT_EQ(readBytes(folder + "/messages.json"), messages);
        EXPECT_TRUE(QFileInfo::exists(folder + "-2/result.json"));
    }
}

// A decision saved before its action ran is replaced by its outcome, or taken out, by its id in
// the run that asked for it; an event the run does not hold changes nothing.
TEST_F(AgentStoreTest, ASavedDecisionIsReplacedOrTakenOutByItsId) {
    ASSERT_FALSE(AgentStore::writeRunBundle(sampleRun("r1", "/work/repo", "2026-01-01T00:00:00.000Z")).isEmpty());
    const QString folder = runsRoot() + "/r1";
    const QJsonObject request = event("evt-1", "approval.requested", "t1", "ap-1");
    QJsonObject running = event("evt-2", "approval.received", "t2", "ap-1");
    // Inserting under an existing key replaces the whole data object, so the approval id has to be
    // given again.
    running.insert("data", QJsonObject{{"approval_id", "ap-1"}, {"live_action_state", "running"}});
    ASSERT_TRUE(AgentStore::recordApprovalEvent("r1", request));
    ASSERT_TRUE(AgentStore::recordApprovalEvent("r1", running));
    // Each look at the events also checks that the separate file and the result agree after the
    // last change.
    const auto events = [&folder] {
        const QJsonArray stored = readDocument(folder + "/result.json").object()["approval_events"].toArray();
        EXPECT_EQ(readDocument(folder + "/approval_events.json").array(), stored);
        return stored;
    };

    // The outcome keeps the id evt-2, by which the saved decision is found. The data is replaced
    // as a whole, so the running state is gone afterwards, and the event keeps its place after the
    // request.
    QJsonObject ran = running;
    ran.insert("data", QJsonObject{{"approval_id", "ap-1"}, {"decision", QJsonObject{{"commit_sha", "abc"}}}});
    EXPECT_TRUE(AgentStore::replaceApprovalEvent(" r1 ", ran));
    EXPECT_EQ(events(), (QJsonArray{request, ran}));

    const QByteArray kept = readBytes(folder + "/result.json");
    // Approval ap-1 is known to the run but evt-9 is not: an event is replaced by its id alone,
    // without the looser match that recording uses.
    EXPECT_FALSE(AgentStore::replaceApprovalEvent("r1", event("evt-9", "approval.received", "t9", "ap-1")));
    EXPECT_FALSE(AgentStore::removeApprovalEvent("r1", event("", "approval.received", "t2", "ap-1")))
        << "an event without id names none";
    EXPECT_FALSE(AgentStore::removeApprovalEvent("unknown", ran));
    // Comparing bytes shows that the refused calls changed nothing in the file.
    EXPECT_EQ(readBytes(folder + "/result.json"), kept);
    EXPECT_FALSE(QFileInfo::exists(runsRoot() + "/unknown"));

    EXPECT_TRUE(AgentStore::removeApprovalEvent("r1", ran));
    EXPECT_EQ(events(), QJsonArray{request});
}

TEST_F(AgentStoreTest, RunIdsThatAreNoPlainFolderNameAreRefused) {
    ASSERT_FALSE(runsRoot().isEmpty());
    // The snapshot covers the whole temporary home and not just the runs folder, so that an id
    // such as "../x" that led out of the runs folder would still be noticed.
    const QStringList before = treeOf(home->path());
    // Refused are the empty id, the two dot names, both kinds of slash, the colon and control
    // characters, among them the delete character 0x7f.
    for (const char* id : {"", ".", "..", "../x", "a/b", "a\\b", "c:x", "x\ny", "tab\tin", "\x7f"}) {
        AgentRunResult run = sampleRun(QString::fromUtf8(id), "/work/repo", "2026-01-01T00:00:00.000Z");
        EXPECT_EQ(AgentStore::writeRunBundle(run), "") << id;
        EXPECT_EQ(AgentStore::saveRunBundle(run), "") << id;
        EXPECT_FALSE(AgentStore::recordApprovalEvent(QString::fromUtf8(id), event("e", "t", "t", "a"))) << id;
        EXPECT_FALSE(isPlainRunFolderName(QString::fromUtf8(id))) << id;
    }
    EXPECT_EQ(treeOf(home->path()), before);
    EXPECT_TRUE(isPlainRunFolderName("20260101-native-1a2b"));
    EXPECT_TRUE(isPlainRunFolderName("...")) << "three dots name a folder";
}

TEST_F(AgentStoreTest, AResultThatCannotBeReplacedKeepsItsOldBytes) {
    ASSERT_FALSE(AgentStore::writeRunBundle(sampleRun("r1", "/work/repo", "t0")).isEmpty());
    const QString runs = runsRoot();
    const QByteArray old = readBytes(runs + "/r1/result.json");
    // Mode 0500 takes away the right to write in a folder, so no entry in it can be created,
    // renamed or removed. On r1 this guards the files of the bundle, on the runs folder it
    // prevents new run folders.
    ASSERT_EQ(::chmod(QFile::encodeName(runs + "/r1").constData(), 0500), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(runs).constData(), 0500), 0);
    QString rewritten, added;
    {
        // A process with root's file capabilities ignores these modes, so they are given up for
        // this block. The modes are set back only after the block, and before the results are
        // checked.
        WithoutFileOverrides readOnly;
        if (!readOnly.effective())
            GTEST_SKIP() << "root cannot give up its file capabilities here";
        rewritten = AgentStore::writeRunBundle(sampleRun("r1", "/work/repo", "t1"));
        added = AgentStore::writeRunBundle(sampleRun("r2", "/work/repo", "t1"));
    }
    ::chmod(QFile::encodeName(runs).constData(), 0700);
    ::chmod(QFile::encodeName(runs + "/r1").constData(), 0700);
    EXPECT_EQ(rewritten, "");
    EXPECT_EQ(added, "");
    // The old result is unchanged byte for byte, no folder r2 was begun, and the listing still
    // finds the one earlier run.
    EXPECT_EQ(readBytes(runs + "/r1/result.json"), old);
    EXPECT_FALSE(QFileInfo::exists(runs + "/r2"));
    EXPECT_EQ(AgentStore::listSavedRuns("/work/repo", 12).size(), 1);
}

TEST_F(AgentStoreTest, LinksOutOfTheStoreAreNeitherReadNorRewritten) {
    ASSERT_FALSE(AgentStore::writeRunBundle(sampleRun("r1", "/work/repo", "t0")).isEmpty());
    const QString runs = runsRoot();
    // A valid result outside the store, linked in as a bundle's result.json and as a whole run.
    const QString outside = home->folder("outside");
    // The outside file is a valid run of the very repository that is listed, so following either
    // link would make a run appear in the listing.
    const QByteArray target = QJsonDocument(sampleRun("r9", "/work/repo", "t9").toJson()).toJson();
    writeBytes(outside + "/result.json", target);
    QFile::remove(runs + "/r1/result.json");
    ASSERT_TRUE(QFile::link(outside + "/result.json", runs + "/r1/result.json"));
    ASSERT_TRUE(QFile::link(outside, runs + "/r2"));

    WarningCapture warnings;
    EXPECT_TRUE(AgentStore::listSavedRuns("/work/repo", 12).isEmpty());
    // One warning for each link: the result.json inside r1 and the whole folder r2.
    EXPECT_EQ(WarningCapture::lines().size(), 2u);
    EXPECT_FALSE(AgentStore::recordApprovalEvent("r1", event("e", "approval.requested", "t", "a")));
    EXPECT_FALSE(AgentStore::recordApprovalEvent("r2", event("e", "approval.requested", "t", "a")));
    // The folder whose result.json is a link is another run's: the new run gets a folder of its own.
    EXPECT_EQ(AgentStore::writeRunBundle(sampleRun("r1", "/work/repo", "t1")), runs + "/r1-2");
    // Here the run folder itself is the link, and the write is refused outright instead of moving
    // on to a folder with a suffix.
    EXPECT_EQ(AgentStore::writeRunBundle(sampleRun("r2", "/work/repo", "t1")), "");
    // The target keeps its bytes, the folder outside gains no file, and the link in r1 has not
    // been replaced by a regular file.
    EXPECT_EQ(readBytes(outside + "/result.json"), target);
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"result.json"});
    EXPECT_TRUE(QFileInfo(runs + "/r1/result.json").isSymLink());
}

TEST_F(AgentStoreTest, AListingWhileAnotherProcessRewritesTheBundleAlwaysFindsIt) {
    QProcess writer;
    // The writer's error output goes straight to the test's own, while its standard output stays
    // readable here, as the start signal comes through it.
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(brantel::test::binaryDir() + "/tests/app/agent_core/brantel_agent_store_rewriter",
                 {runsRoot(), "/work/repo"});
    // The writer prints its line after the first bundle is complete, so from here on each listing
    // has to find a run. If it exits early, no output comes and the test stops here.
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.errorString().toStdString();
    int changes = 0;
    qint64 lastRound = -1;
    // Ends after 30 rounds have been seen, or after 2000 listings if the writer is slow.
    for (int listing = 0; listing < 2000 && changes < 30; ++listing) {
        const QList<AgentRunResult> runs = AgentStore::listSavedRuns("/work/repo", 12);
        // A missing or half-written result.json would make the list empty, and the full number of
        // warnings shows that the run was read whole.
        ASSERT_EQ(runs.size(), 1) << listing;
        ASSERT_EQ(runs[0].warnings.size(), 2000);
        const qint64 round = runs[0].run.metadata["round"].toInteger();
        // The first listing counts as a change too, because lastRound starts at -1. More than one
        // change therefore means that at least two different rounds were read.
        if (round != lastRound)
            ++changes;
        lastRound = round;
    }
    EXPECT_GT(changes, 1) << "the listings overlapped with rewrites";
    // The kill can fall in the middle of a write. The bundle must still be listed afterwards, and
    // an event can still be recorded, so nothing the dead writer left behind blocks the store.
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    const QList<AgentRunResult> after = AgentStore::listSavedRuns("/work/repo", 12);
    ASSERT_EQ(after.size(), 1);
    EXPECT_TRUE(AgentStore::recordApprovalEvent("busy", event("e", "approval.requested", "t", "a")));
}

} // namespace
