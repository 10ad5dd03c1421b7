// The analyst turn answered from local evidence: the full fixture's 16 steps, six traces and ten
// bundle files; folders that are no work tree; refused turns that are still saved; the evidence
// hook; a store that cannot be written; the workflow requirements of change requests, with the
// scoped inspection of a pasted `git add`.
#include "AnalystFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

#include "AgentIdentifiers.h"
#include "AgentPathInspection.h"
#include "AgentPolicy.h"
#include "AgentRuntimeService.h"

using namespace Agentic;
using namespace analyst_test;
using brantel::test::EnvGuard;
using brantel::test::writeExecutable;

namespace {

const QStringList toolNames{"repository.get_summary",         "repository.get_status_snapshot",
                            "repository.get_live_diff",       "repository.list_recent_commits",
                            "repository.get_remote_heads",    "workflow.execute_repository_integrity_review"};

class AgentTurnTest : public AnalystTest {
protected:
    // Every file of the run's bundle, by name.
    static QMap<QString, QByteArray> bundleFiles(const QString& folder) {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            files.insert(it.fileName(), readBytes(it.filePath()));
        }
        return files;
    }
};

TEST_F(AgentTurnTest, AFullTurnFromLocalEvidence) {
    const QString repo = fullFixture();
    const QByteArray indexBefore = readBytes(repo + "/.git/index");
    const AgentRunResult result =
        AgentRuntimeService::runTurn(localSettings(), " " + repo + "/ ", "  What is the state of this repository?  ");

    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.run.status, "completed");
    EXPECT_EQ(result.provider_id, "local_evidence");
    EXPECT_EQ(result.run.provider, "local_evidence");
    EXPECT_EQ(result.run.model_name, "local-evidence-v1");
    EXPECT_EQ(result.run.repo_path, repo);
    EXPECT_EQ(result.warnings, QStringList());
    EXPECT_EQ(result.run.id.size(), 32);
    EXPECT_TRUE(result.run.id.startsWith("run-"));
    EXPECT_EQ(result.user_message.body, "What is the state of this repository?");

    ASSERT_EQ(result.steps.size(), 16);
    QStringList kinds;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(result.steps[i].step_index, i + 1);
        EXPECT_EQ(result.steps[i].status, "completed") << i;
        EXPECT_EQ(result.steps[i].run_id, result.run.id);
        kinds << result.steps[i].step_type;
    }
    EXPECT_EQ(kinds.mid(0, 2), (QStringList{"tool_call", "tool_result"}));
    EXPECT_EQ(kinds.mid(12), (QStringList{"system_prompt", "rendered_context", "user_prompt", "model_response"}));
    ASSERT_EQ(result.tool_traces.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(result.tool_traces[i].tool_name, toolNames[i]);
        EXPECT_EQ(result.tool_traces[i].status, "completed");
        EXPECT_EQ(result.tool_traces[i].step_id, result.steps[2 * i].id);
        EXPECT_EQ(result.tool_traces[i].result, result.tool_results[toolNames[i]].toObject());
    }
    QStringList sortedTools = toolNames;
    sortedTools.sort();
    EXPECT_EQ(result.tool_results.keys(), sortedTools);
    EXPECT_EQ(result.prompt_artifacts.size(), 3);
    EXPECT_EQ(result.prompt_artifacts[2].content_text, "What is the state of this repository?");
    EXPECT_EQ(result.prompt_artifacts[1].content_json, result.tool_results);
    EXPECT_EQ(result.prompt_artifacts[0].content_hash, sha256Hex(agentPolicyPrompt(result.definition)));
    EXPECT_EQ(result.steps[15].output["output_hash"].toString(), sha256Hex(result.answer_markdown));

    const QJsonObject review = result.tool_results["workflow.execute_repository_integrity_review"].toObject();
    QStringList findings;
    for (const QJsonValue& finding : review["findings"].toArray())
        findings << finding["title"].toString();
    EXPECT_EQ(findings, (QStringList{"Repository has unpublished commits", "Repository is behind remote",
                                     "Local and remote histories diverged", "Working tree needs review"}));
    EXPECT_TRUE(result.answer_markdown.contains("- 1 conflict file(s) detected in the working tree."));
    EXPECT_TRUE(result.answer_markdown.contains("work on `main` is `Diverged (2 ahead / 1 behind)`"));

    EXPECT_EQ(result.evidence.payload["provider"].toString(), "local_evidence");
    EXPECT_EQ(textsOf(result.evidence.payload["used_tools"]), toolNames);
    EXPECT_EQ(result.thread.updated_at_utc, result.run.finished_at_utc);

    ASSERT_FALSE(result.run_directory.isEmpty());
    const QMap<QString, QByteArray> files = bundleFiles(result.run_directory);
    QStringList expectedNames = agentBundleFileNames();
    expectedNames.sort();
    EXPECT_EQ(files.keys(), expectedNames);
    const QString originUrl = runGit(repo, {"remote", "get-url", "origin"}).out.trimmed();
    ASSERT_FALSE(originUrl.isEmpty());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_FALSE(it.value().contains(originUrl.toUtf8())) << it.key().toStdString();
    const AgentRunResult saved = AgentRunResult::fromJson(
        QJsonDocument::fromJson(files["result.json"]).object(), QString());
    EXPECT_EQ(saved.steps, result.steps);
    EXPECT_EQ(saved.run_directory, result.run_directory);

    EXPECT_EQ(readBytes(repo + "/.git/index"), indexBefore) << "the turn changes no repository";
}

TEST_F(AgentTurnTest, FoldersThatAreNoWorkTreeStillGetTheLocalAnswer) {
    RepoBuilder bare(home.folder("bare.git"), true);
    for (const QString& path : {home.folder("outside"), bare.path()}) {
        const AgentRunResult result = AgentRuntimeService::runTurn(localSettings(), path, "Anything?");
        QStringList expected;
        for (const QString& tool : toolNames)
            expected << tool + " unavailable: Path is not a Git work tree.";
        EXPECT_EQ(result.warnings, expected) << path.toStdString();
        EXPECT_EQ(result.run.status, "completed");
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.answer_markdown.split('\n').size(), 19);
        EXPECT_EQ(result.steps.size(), 16);
        EXPECT_EQ(result.steps[0].status, "failed");
        EXPECT_EQ(result.tool_traces[5].status, "failed");
        EXPECT_TRUE(result.tool_results["repository.get_summary"].toObject().contains("git_command"));
        EXPECT_FALSE(result.run_directory.isEmpty());
    }
}

TEST_F(AgentTurnTest, RefusedTurnsAreSavedToo) {
    struct Case {
        QString path;
        QString prompt;
        const char* error;
    };
    const Case cases[] = {{"", "What changed?", "No repository is selected."},
                          {"  ", "", "No repository is selected."},
                          {home.folder("repo"), "   \n ", "Prompt cannot be empty."}};
    for (const Case& c : cases) {
        const AgentRunResult result = AgentRuntimeService::runTurn(localSettings(), c.path, c.prompt);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error_message, c.error);
        EXPECT_EQ(result.run.status, "failed");
        EXPECT_EQ(result.run.error_summary, c.error);
        EXPECT_EQ(result.run.provider, "OpenAI") << "a refused turn keeps the provider name";
        EXPECT_TRUE(result.steps.isEmpty());
        EXPECT_TRUE(result.tool_traces.isEmpty());
        EXPECT_TRUE(result.prompt_artifacts.isEmpty());
        EXPECT_TRUE(result.assistant_message.id.isEmpty());
        EXPECT_EQ(result.thread.id, agentThreadId(result.definition.id, c.path));
        ASSERT_FALSE(result.run_directory.isEmpty());
        const QJsonObject saved = QJsonDocument::fromJson(readBytes(result.run_directory + "/result.json")).object();
        EXPECT_EQ(saved["error_message"].toString(), c.error);
    }
}

TEST_F(AgentTurnTest, TheEvidenceHookSeesStatusAndDiffOnTheTurnsThread) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first").file("a.txt", "changed\n");
    QStringList seenTools;
    QString seenPath, seenPrompt, calledAt;
    QThread* hookThread = nullptr;
    const AgentEvidenceHook hook = [&](const QString& path, const QString& prompt, const QJsonObject& results) {
        seenPath = path;
        seenPrompt = prompt;
        seenTools = results.keys();
        calledAt = currentUtcTimestamp();
        hookThread = QThread::currentThread();
        return QStringLiteral("state: a.txt modified, marker-8d1f");
    };
    AgentRunResult result;
    // As the chat panel runs it: on a thread made for the one call.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result = AgentRuntimeService::runTurn(localSettings(), repo.path() + "/", " Please commit my changes ", hook);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(120000));
    EXPECT_EQ(hookThread, worker.get());
    EXPECT_EQ(seenPath, repo.path());
    EXPECT_EQ(seenPrompt, "Please commit my changes");
    EXPECT_EQ(seenTools, (QStringList{"repository.get_live_diff", "repository.get_status_snapshot", "repository.get_summary"}));
    EXPECT_GE(calledAt, result.tool_traces[2].finished_at_utc);
    EXPECT_LE(calledAt, result.steps[6].started_at_utc) << "before the recent commits tool starts";
    EXPECT_EQ(result.repository_state, "state: a.txt modified, marker-8d1f");
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.toJson().contains("repository_state"));
    QDirIterator it(result.run_directory, QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        EXPECT_FALSE(readBytes(it.next()).contains("marker-8d1f")) << it.filePath().toStdString();
        ++files;
    }
    EXPECT_EQ(files, 10);
}

TEST_F(AgentTurnTest, AStoreThatCannotBeWrittenLeavesAWarning) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("a.txt", "a\n").commitAll("first");
    // A file where the runs folder belongs: no run folder can be made (root included).
    const QString runs = agentRunsRootPath();
    QDir().mkpath(QFileInfo(runs).absolutePath());
    QFile blocker(runs);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const AgentRunResult result = AgentRuntimeService::runTurn(localSettings(), repo.path(), "Status?");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.run_directory, "");
    ASSERT_FALSE(result.warnings.isEmpty());
    EXPECT_EQ(result.warnings.last(), "Run bundle could not be saved.");
}

TEST_F(AgentTurnTest, ChangeRequestsGetTheirWorkflowRequirements) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("docs/guide.md", "g\n").file("src/a.txt", "a\n").commitAll("first");
    repo.file("docs/guide.md", "g2\n").stage({"docs/guide.md"});
    repo.file("build/out.log", "log\n");
    const QByteArray indexBefore = readBytes(repo.path() + "/.git/index");

    const QString stage = workflowRequirementsText("git add docs/guide.md build/out.log * :(top)", repo.path(), "balanced");
    EXPECT_TRUE(stage.startsWith(stageWorkflowRequirements()));
    EXPECT_TRUE(stage.contains(explicitStageRequestText({"docs/guide.md", "build/out.log", "*", ":(top)"})));
    EXPECT_TRUE(stage.endsWith("\n\nLocal scoped path inspection for the pasted `git add` request:\n"
                               "- Requested path count: 4\n"
                               "- Eligible now (git add would change the index): build/out.log\n"
                               "- Already staged / no-op: docs/guide.md\n"
                               "- Missing or not found: *, :(top)\n"
                               "- Generated/build-like requested paths: build/out.log\n"
                               "- Important: do not describe clean or already staged requested paths as missing merely "
                               "because they are absent from the untracked list."))
        << stage.toStdString();
    EXPECT_EQ(readBytes(repo.path() + "/.git/index"), indexBefore);

    // Every git the inspection starts is logged by a shim first on PATH.
    const QString log = home.folder("shims") + "/git.log";
    writeExecutable(home.folder("shims") + "/git", "echo \"$@\" >> '" + log.toUtf8() + "'\nexec /usr/bin/git \"$@\"\n");
    {
        EnvGuard path("PATH", QFile::encodeName(home.folder("shims")) + ":/usr/bin:/bin");
        const QString unsafe = workflowRequirementsText("git add ../notes.txt a.txt", repo.path(), "balanced");
        EXPECT_TRUE(unsafe.endsWith(scopedPathInspectionFailure("Unsafe requested path: ../notes.txt",
                                                                {"../notes.txt", "a.txt"})));
        EXPECT_EQ(readBytes(log), "") << "no git runs for it";
        const QString clean = workflowRequirementsText("$ git add src/a.txt", repo.path(), "balanced");
        EXPECT_TRUE(clean.contains("- Eligible now (git add would change the index): (none)\n"
                                   "- Present but clean / no-op: src/a.txt\n"));
        EXPECT_TRUE(readBytes(log).contains("ls-files -- src/a.txt"));
    }

    struct Case {
        const char* prompt;
        QString block;
    };
    const Case cases[] = {
        {"Unstage the newly added files and commit", unstageWorkflowRequirements()},
        {"commit and push my changes", commitWorkflowRequirements("one_liner", false)},
        {"Please commit everything", commitWorkflowRequirements("one_liner", true)},
        {"commit my changes, tracked only", commitWorkflowRequirements("one_liner", false)},
        {"push current branch", pushWorkflowRequirements()},
        {"Stage the untracked files needed for build", stageWorkflowRequirements()},
        {"What changed today?", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workflowRequirementsText(c.prompt, repo.path(), "one_liner"), c.block) << c.prompt;
}

TEST_F(AgentTurnTest, TheApprovalsInspectOnePathAsItIsNow) {
    RepoBuilder repo(home.folder("repo"));
    repo.file("src/a.txt", "a\n").file("Build/x.o", "o\n").file(".gitignore", "*.tmp\n").commitAll("first");
    repo.file("src/a.txt", "changed\n").file("cache.tmp", "t\n").file("new dir/n.txt", "n\n");
    struct Case {
        const char* path;
        const char* state;
        bool generated;
    };
    const Case cases[] = {{"src/a.txt", "eligible", false}, {"new dir", "eligible", false},
                          {"cache.tmp", "ignored", true},   {"Build/x.o", "clean", true},
                          {"src/", "eligible", false},      {"nothing.txt", "missing", false}};
    for (const Case& c : cases) {
        QString error = "stale";
        const RequestedPathState state = inspectRequestedPath(repo.path(), c.path, error);
        EXPECT_EQ(error, "") << c.path;
        const QString seen = state.eligible ? "eligible" : state.ignored ? "ignored" : state.clean ? "clean"
                                                         : state.missing ? "missing" : "other";
        EXPECT_EQ(seen, c.state) << c.path;
        EXPECT_EQ(state.generated, c.generated) << c.path;
        EXPECT_EQ(state.path, QDir::cleanPath(c.path));
    }
    QString error;
    const RequestedPathState unsafe = inspectRequestedPath(repo.path(), "src/../../x", error);
    EXPECT_EQ(error, "Refusing to stage unsafe path `src/../../x`.");
    EXPECT_FALSE(unsafe.eligible || unsafe.missing || unsafe.clean);
    inspectRequestedPath(home.folder("no-repository"), "a.txt", error);
    EXPECT_TRUE(error.startsWith("fatal: not a git repository")) << error.toStdString();
}

} // namespace
