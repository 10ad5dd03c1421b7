// The pure text rules: paths and commit messages into one form, the phrase tests that sort a
// prompt into its workflow, and the reading of approval events into the pending approval.
#include "AgentCoreFixture.h"

#include <QJsonArray>

#include "AgentApprovals.h"
#include "AgentIntent.h"
#include "AgentPathRules.h"

using namespace Agentic;

namespace {

// Each input goes through three functions. Cleaning works on the text as it stands, unquoting only
// resolves Git's quoted form, and normalizing gives the effect of both and also makes the path
// relative.
TEST(AgentPathRules, PathsTakeOneForm) {
    struct Case {
        const char* input;
        // Trimmed, with doubled slashes, "." parts and a trailing slash removed. A leading slash
        // is kept, so "//src/x" becomes "/src/x", and a quoted text is left as it is, with its
        // "./" inside.
        const char* clean;
        // Quotes are removed only if the text both starts and ends with one and is longer than a
        // single quote. Escapes are then resolved: three octal digits give one byte, and the bytes
        // are read together as UTF-8, so \303\251 becomes é. An unknown escape such as \q just
        // loses its backslash.
        const char* unquoted;
        // Leading slashes are gone and "." becomes empty. White space that appears only through
        // unquoting is trimmed as well: the text that ends in an escaped \n loses that line break
        // here but keeps it in the unquoted column.
        const char* normalized;
    };
    // The inputs are escaped twice, once for C++ and once for the quoted form: "\"a\\tb\"" in the
    // source is the text "a\tb" with its quotes, and only unquotePathText makes a tab of it.
    const Case cases[] = {
        {"   ", "", "", ""},
        {"  a//b/./c/  ", "a/b/c", "a//b/./c/", "a/b/c"},
        {"\"./src/a b.txt\"", "\"./src/a b.txt\"", "./src/a b.txt", "src/a b.txt"},
        {"/src/x", "/src/x", "/src/x", "src/x"},
        {"//src/x", "/src/x", "//src/x", "src/x"},
        {".", ".", ".", ""},
        {"./", ".", "./", ""},
        {"src\\x", "src\\x", "src\\x", "src\\x"}, // a backslash is part of a name here
        {"\"a\\tb\"", "\"a\\tb\"", "a\tb", "a\tb"},
        {"\"a\\qb\"", "\"a\\qb\"", "aqb", "aqb"},
        {"\"a\\\"b\\\\c\\n\"", "\"a\\\"b\\\\c\\n\"", "a\"b\\c\n", "a\"b\\c"},
        {"\"x", "\"x", "\"x", "\"x"},
        {"\"", "\"", "\"", "\""},
        {"\"end\\\"", "\"end\\\"", "end\\", "end\\"},
        {"\"\\303\\251.txt\"", "\"\\303\\251.txt\"", "é.txt", "é.txt"},
        {"\"\\001\"", "\"\\001\"", "\x01", "\x01"},
        {"\"\\a\\b\\f\\v\"", "\"\\a\\b\\f\\v\"", "\a\b\f\v", "\a\b"}, // \f and \v are white space
        {"\"\\777\"", "\"\\777\"", "777", "777"},     // past one byte: no octal escape
        {"\"\\12x\"", "\"\\12x\"", "12x", "12x"},     // two digits: no octal escape
        {"\"\\377\"", "\"\\377\"", "\xef\xbf\xbd", "\xef\xbf\xbd"}, // a lone byte that is no UTF-8
        {"\"\\346\\227\\245 \\342\\234\\223\"", "\"\\346\\227\\245 \\342\\234\\223\"", "日 ✓", "日 ✓"},
    };
    for (const Case& c : cases) {
        const QString input = QString::fromUtf8(c.input);
        EXPECT_EQ(cleanPathText(input), QString::fromUtf8(c.clean)) << c.input;
        EXPECT_EQ(unquotePathText(input), QString::fromUtf8(c.unquoted)) << c.input;
        EXPECT_EQ(normalizeRequestedPath(input), QString::fromUtf8(c.normalized)) << c.input;
    }
}

TEST(AgentPathRules, SafeAndGeneratedPaths) {
    // Only a whole part ".." counts as a step up, so "..." and "a..b" are accepted. Backslashes,
    // drive letters and a leading colon are ordinary characters of a name here.
    for (const char* safe : {"a/b", "./a", "a/./b", "a\\b", "C:/x", "...", "a..b", ":(top)", ":/x"})
        EXPECT_TRUE(isSafeRelativePath(safe)) << safe;
    // A ".." part is refused wherever it stands, even in "a/../b", which would stay inside the
    // folder. Empty and absolute paths are refused too.
    for (const char* unsafe : {"", "..", "../a", "a/../../b", "/a", "a/../b", "a/.."})
        EXPECT_FALSE(isSafeRelativePath(unsafe)) << unsafe;
    // The path is normalized first, so the quoted "dist/x" and "./target//" are recognized. Letter
    // case does not matter, as Build/x.o and notes.LOG show, and an empty path counts as
    // generated.
    for (const char* generated : {"node_modules", "build/", "web/node_modules/x.js", "Build/x.o", "My.app", "My.app/Contents/x",
                                  "notes.LOG", "x.pyc", "out", "out/x", "", "a/.DS_Store", "\"dist/x\"", "./target//"})
        EXPECT_TRUE(isGeneratedPath(generated)) << generated;
    // Names are compared whole: outbox only starts with out, and layout only ends with it. Below
    // the top level node_modules counts once something follows it, so web/node_modules/x.js is
    // generated while web/node_modules alone is not.
    for (const char* source : {"web/node_modules", "outbox/x", "layout/main.c", "src/main.c", "app/build", "apple/x"})
        EXPECT_FALSE(isGeneratedPath(source)) << source;
}

TEST(AgentPathRules, CommitMessagesAreCleaned) {
    // The fence lines go, with or without a language name, and so do the list markers. Whatever is
    // empty after that gets the default message, so a lone fence is treated like an empty text.
    EXPECT_EQ(cleanCommitMessage("```text\n- Add parser\n* Fix reader\n```"), "Add parser\nFix reader");
    EXPECT_EQ(cleanCommitMessage("```\nfeat: x\n```"), "feat: x");
    EXPECT_EQ(cleanCommitMessage("  feat: subject\n\nbody  "), "feat: subject\n\nbody");
    EXPECT_EQ(cleanCommitMessage(""), "chore: update repository changes");
    EXPECT_EQ(cleanCommitMessage(" \n\t "), "chore: update repository changes");
    EXPECT_EQ(cleanCommitMessage("```"), "chore: update repository changes");
    // Trimming comes first and turns " - " into "-", which then has no white space after it and
    // stays.
    EXPECT_EQ(cleanCommitMessage(" - "), "-") << "a marker needs white space after it within the text";
    // Markers go within their own line; every line break of the message stays.
    const struct {
        // These messages guard the line breaks: removing a marker must not swallow the blank lines
        // before it, whether they hold a space or end in a carriage return and line feed.
        const char* message;
        const char* cleaned;
    } kept[] = {
        {"subject\n\n- one\n- two", "subject\n\none\ntwo"},
        {"feat: x\n\nbody line\n\n* a\n  - nested", "feat: x\n\nbody line\n\na\nnested"},
        {"subject\n\n-\tone\n\n\n- two", "subject\n\none\n\n\ntwo"},
        {"subject\n \n- one", "subject\n \none"},
        {"subject\r\n\r\n- one", "subject\r\n\r\none"},
        {"fix -- keep - dashes", "fix -- keep - dashes"},
    };
    for (const auto& c : kept)
        EXPECT_EQ(cleanCommitMessage(c.message), c.cleaned) << c.message;
    // The text has 5000 characters. The cut at 4000 keeps the 3998 letters and both spaces, and
    // the spaces are trimmed after the cut, which leaves 3998.
    const QString long5000 = QString(3998, 'a') + "  " + QString(1000, 'b');
    EXPECT_EQ(cleanCommitMessage(long5000), QString(3998, 'a'));
    EXPECT_EQ(cleanCommitMessage(QString(5000, 'c')), QString(4000, 'c'));
    // The emoji takes two UTF-16 units, at positions 3999 and 4000. A plain cut at 4000 would keep
    // only its first half, so that half is dropped as well and 3999 letters remain.
    const QString pairAtTheCut = QString(3999, 'd') + QString::fromUtf8("😀") + "tail";
    EXPECT_EQ(cleanCommitMessage(pairAtTheCut), QString(3999, 'd')) << "no half character is left";
}

// One prompt with everything that is expected of it. The workflow and the single tests are checked
// side by side, because they have to agree on which request wins.
struct PromptCase {
    const char* prompt;
    // The workflow is ask_repository whenever no other request is recognized. A prompt for commit
    // and push passes both tests but goes to the commit workflow, and unstaging wins over a commit
    // named in the same prompt.
    const char* workflow;
    // The order of these flags is the order of the five columns in the table, so a new flag has to
    // be added to each row in the same place.
    bool unstage, commit, push, stage, includeUntracked;
    // Filled only for an explicit git add that names paths; for other prompts the parser has to
    // give an empty list.
    QStringList paths;
};

TEST(AgentIntent, ExamplePromptsFindTheirWorkflow) {
    // Neighbouring rows differ in one detail that tips the result. "Please commit" is a request
    // and "Commit" alone is not, while "Push" alone is. A second space stops "please  commit" but
    // not "please  push".
    const PromptCase cases[] = {
        {"Unstage the newly added files", "unstage_added_files", true, false, false, false, false, {}},
        {"unstage the newly added files and delete them", "ask_repository", false, false, false, false, false, {}},
        {"unstage the newly added files but don't delete them", "unstage_added_files", true, false, false, false, false, {}},
        {"unstage the newly added files but don’t delete them", "unstage_added_files", true, false, false, false, false, {}},
        {"Unstage the newly added files, nothing is deleted", "ask_repository", false, false, false, false, false, {}},
        {"Unstage the new files and commit", "unstage_added_files", true, false, false, false, false, {}},
        {"Commit", "ask_repository", false, false, false, false, false, {}},
        {"Push", "push_current_branch", false, false, true, false, false, {}},
        {"Please commit", "commit_current_changes", false, true, false, false, false, {}},
        {"please  commit", "ask_repository", false, false, false, false, false, {}},
        {"please  push", "push_current_branch", false, false, true, false, false, {}},
        {"git commit -m fix", "ask_repository", false, false, false, false, false, {}},
        {"please run git commit", "commit_current_changes", false, true, false, false, false, {}},
        {"git push", "push_current_branch", false, false, true, false, false, {}},
        {"git push origin main", "ask_repository", false, false, false, false, false, {}},
        {"Push.", "ask_repository", false, false, false, false, false, {}},
        {"Commit and push my changes", "commit_current_changes", false, true, true, false, false, {}},
        {"Stage the missing files", "stage_missing_files", false, false, false, true, false, {}},
        {"stage the missing files and push", "ask_repository", false, false, false, false, false, {}},
        {"Add the missing files", "ask_repository", false, false, false, false, false, {}},
        {"git add -A", "ask_repository", false, false, false, false, false, {}},
        {"git add .", "ask_repository", false, false, false, false, false, {}},
        {"$ git add src/a.c \\\n  src/b.c", "stage_missing_files", false, false, false, true, false, {"src/a.c", "src/b.c"}},
        {"git add ./src/a.c src/a.c", "stage_missing_files", false, false, false, true, false, {"src/a.c"}},
        {"git add -- -notes.txt", "stage_missing_files", false, false, false, true, false, {"-notes.txt"}},
        {"git add \"my file.txt\"", "stage_missing_files", false, false, false, true, false, {"my file.txt"}},
        {"git add 'my file.txt'", "stage_missing_files", false, false, false, true, false, {"'my", "file.txt'"}},
        {"Please run `git add foo.txt`", "ask_repository", false, false, false, false, false, {}},
        {"git add a.txt\nthen commit", "stage_missing_files", false, false, false, true, false, {"a.txt", "then", "commit"}},
        {"GIT ADD -f -- x.txt -- y", "stage_missing_files", false, false, false, true, false, {"x.txt", "y"}},
        // Quotes are only split off, and nothing is expanded.
        {"git add \"\\303\\251.txt\" '*' :/", "stage_missing_files", false, false, false, true, false,
         {"\\303\\251.txt", "'*'", ":"}},
        {"Commit everything", "commit_current_changes", false, true, false, false, true, {}},
        {"commit everything, tracked only", "commit_current_changes", false, true, false, false, false, {}},
        {"Commit my changes. Don't include untracked files", "commit_current_changes", false, true, false, false, false, {}},
        {"Commit my changes. Don’t include untracked files", "commit_current_changes", false, true, false, false, false, {}},
        {"Commit my changes and include untracked files", "commit_current_changes", false, true, false, false, true, {}},
        {"Don’t include untracked files", "ask_repository", false, false, false, false, false, {}},
        {"What changed in the last commit?", "ask_repository", false, false, false, false, false, {}},
    };
    for (const PromptCase& c : cases) {
        // Read as UTF-8, because some prompts use the typographic apostrophe in "don’t", which has
        // to work like the plain one.
        const QString prompt = QString::fromUtf8(c.prompt);
        EXPECT_EQ(agentWorkflowForPrompt(prompt), c.workflow) << c.prompt;
        // A mention of deleting cancels the request, even in "nothing is deleted"; only the form
        // "don't delete" is let through.
        EXPECT_EQ(isUnstageAddedFilesRequest(prompt), c.unstage) << c.prompt;
        EXPECT_EQ(isCommitRequest(prompt), c.commit) << c.prompt;
        EXPECT_EQ(isPushRequest(prompt), c.push) << c.prompt;
        // Naming files to git add is enough. "git add ." and "git add -A" name none and are no
        // stage request, and a command inside a sentence is not taken up either.
        EXPECT_EQ(isStageMissingFilesRequest(prompt), c.stage) << c.prompt;
        // "everything" includes untracked files unless the prompt limits it to tracked ones or
        // rules untracked ones out. The flag belongs to a commit: the exclusion on its own asks
        // for nothing.
        EXPECT_EQ(requestIncludesUntrackedFiles(prompt), c.includeUntracked) << c.prompt;
        // Arguments are split at white space, line breaks included, so "then commit" on the next
        // line becomes two paths. Double quotes hold a name together and single quotes do not.
        // Options are dropped before "--" and kept as names after it, and a path given twice in
        // different spellings is listed once.
        EXPECT_EQ(parseExplicitGitAddRequest(prompt), c.paths) << c.prompt;
    }
}

// The undefined default stands for an event without run_id. An empty string is a value and is
// inserted, and the cases below depend on that difference.
QJsonObject request(const QJsonObject& data, const QJsonValue& runId = QJsonValue::Undefined) {
    QJsonObject event{{"type", "approval.requested"}, {"data", data}};
    if (!runId.isUndefined())
        event.insert("run_id", runId);
    return event;
}

TEST(AgentApprovals, RequestsAreReadIntoThePendingApproval) {
    // With no data at all each field shows its fallback: the patch action, the server as source,
    // and the run id and trimmed prompt passed in by the caller.
    const PendingApproval bare = readPendingApproval(QJsonObject{{"type", "approval.requested"}}, "srv-run", " prompt ");
    EXPECT_EQ(bare.approval_id, "apply_proposed_patch");
    EXPECT_EQ(bare.action, "apply_proposed_patch");
    EXPECT_EQ(bare.source, "agent_server");
    EXPECT_EQ(bare.artifact_id, "proposed.patch");
    EXPECT_EQ(bare.run_id, "srv-run");
    EXPECT_EQ(bare.original_prompt, "prompt");
    EXPECT_EQ(bare.commit_message, "chore: update repository changes");
    EXPECT_FALSE(bare.include_untracked);
    EXPECT_TRUE(bare.paths.isEmpty());

    struct Case {
        const char* what;
        QJsonObject event;
        const char* field;
        QString expected;
    };
    // Picks a field by its name so that the cases fit in one table. An unknown name gives "?",
    // which matches no expected value, so a misspelt field fails instead of passing.
    const auto fieldOf = [](const PendingApproval& a, const QString& field) -> QString {
        if (field == "run_id") return a.run_id;
        if (field == "approval_id") return a.approval_id;
        if (field == "action") return a.action;
        if (field == "source") return a.source;
        if (field == "original_prompt") return a.original_prompt;
        if (field == "commit_message") return a.commit_message;
        if (field == "branch") return a.branch;
        if (field == "artifact_id") return a.artifact_id;
        // An entry that is no text becomes an empty text and keeps its place, so "a", 1, "b" is
        // joined to "a||b".
        if (field == "paths") return a.paths.join('|');
        return "?";
    };
    // The fields treat emptiness in two ways. For the approval id, the run id and the branch a
    // present empty text is an answer and stays; only a missing or mistyped value falls back. For
    // the action, the artifact id and the prompt a blank text counts as missing.
    const Case cases[] = {
        {"a blank action takes a live approval id", request({{"action", "  "}, {"approval_id", "push_current_branch"}}),
         "action", "push_current_branch"},
        {"a blank action with another id is the patch", request({{"action", ""}, {"approval_id", "srv-17"}}), "action",
         "apply_proposed_patch"},
        {"an unknown action stays", request({{"action", "rebase_everything"}}), "action", "rebase_everything"},
        {"a present empty approval id stays", request({{"approval_id", ""}}), "approval_id", ""},
        {"a mistyped approval id falls back", request({{"approval_id", 5}}), "approval_id", "apply_proposed_patch"},
        {"an empty branch stays", request({{"branch", ""}, {"target_branch", "main"}}), "branch", ""},
        {"no branch takes the target", request({{"target_branch", "main"}, {"current_branch", "dev"}}), "branch", "main"},
        {"then the current branch", request({{"current_branch", "dev"}}), "branch", "dev"},
        {"the native commit's artifact", request({{"action", "commit_current_changes"},
                                                  {"artifact_filename", "Native Direct commit proposal"}}),
         "artifact_id", "Native Direct commit proposal"},
        {"a blank artifact id takes the action's plan", request({{"action", "stage_missing_files"}, {"artifact_id", "  "}}),
         "artifact_id", "stage_plan.md"},
        {"a server artifact id", request({{"artifact_id", "art-9"}, {"artifact_filename", "x.md"}}), "artifact_id", "art-9"},
        {"the envelope's run id", request({}, "run-5"), "run_id", "run-5"},
        {"a present empty run id stays", request({}, ""), "run_id", ""},
        {"a mistyped run id falls back", request({}, 3), "run_id", "srv-run"},
        {"a native source", request({{"source", "native_direct"}}), "source", "native_direct"},
        {"the request's own prompt", request({{"original_prompt", "  commit it "}}), "original_prompt", "commit it"},
        {"a blank prompt takes the server run's", request({{"original_prompt", " "}}), "original_prompt", "prompt"},
        {"the message is cleaned", request({{"commit_message", "```\n- feat: x\n```"}}), "commit_message", "feat: x"},
        {"paths of texts", request({{"paths", QJsonArray{"a", 1, "b"}}}), "paths", "a||b"},
        {"paths that are no array", request({{"paths", "a"}}), "paths", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldOf(readPendingApproval(c.event, "srv-run", "prompt"), c.field), c.expected) << c.what;

    // Only the JSON value true switches this on; the text "true" does not, so a mistyped event
    // cannot widen a commit to untracked files.
    EXPECT_TRUE(readPendingApproval(request({{"include_untracked", true}}), "", "").include_untracked);
    EXPECT_FALSE(readPendingApproval(request({{"include_untracked", "true"}}), "", "").include_untracked);
    // Data that is no object is read as empty data and leads to the same defaults.
    EXPECT_EQ(readPendingApproval(QJsonObject{{"data", "x"}}, "", "").action, "apply_proposed_patch");
}

TEST(AgentApprovals, EventsAreBuiltReadAndGivenTheirPrompt) {
    const QJsonObject built = newApprovalEvent("r1", "approval.requested", "Review it.", {{"approval_id", "a"}});
    EXPECT_TRUE(built["id"].toString().startsWith("evt-"));
    // Four characters of "evt-" and the 36 of a UUID written with hyphens and without braces make
    // 40. The timestamp has 24, the length of 2026-01-01T00:00:00.000Z.
    EXPECT_EQ(built["id"].toString().size(), 40);
    EXPECT_EQ(built["timestamp"].toString().size(), 24);
    // QJsonObject gives its keys in sorted order, so this compares the set of keys and not the
    // order in which they were inserted.
    EXPECT_EQ(built.keys(), (QStringList{"data", "id", "message", "run_id", "timestamp", "type"}));
    EXPECT_EQ(newApprovalEvent("r1", "approval.received", "m", {}, "2026-01-01T00:00:00.000Z")["timestamp"],
              QJsonValue("2026-01-01T00:00:00.000Z"));
    // Equal arguments still give two ids; recording relies on this, as it takes an event with a
    // known id for a duplicate.
    EXPECT_NE(newApprovalEvent("r", "t", "m", {})["id"], newApprovalEvent("r", "t", "m", {})["id"]);

    // Other event types and a bare number are mixed in. They are dropped without an error, and the
    // approval events keep their order.
    const QJsonArray events{QJsonObject{{"type", "run.started"}}, QJsonObject{{"type", "approval.requested"}, {"n", 1}},
                            QJsonObject{{"type", "tool.result"}}, 5, QJsonObject{{"type", "approval.received"}, {"n", 2}}};
    const QJsonArray approvals = approvalEventsOf(events);
    ASSERT_EQ(approvals.size(), 2);
    EXPECT_EQ(approvals[0].toObject()["n"], QJsonValue(1));
    EXPECT_EQ(approvals[1].toObject()["n"], QJsonValue(2));
    EXPECT_TRUE(approvalEventsOf({}).isEmpty());
    // A type that is no text reads as empty and data that is no object reads as an empty object,
    // so callers need no type checks of their own.
    EXPECT_EQ(serverEventType(QJsonObject{{"type", 1}}), "");
    EXPECT_TRUE(serverEventData(QJsonObject{{"data", QJsonArray{}}}).isEmpty());

    const QJsonObject event = request({{"original_prompt", " push it "}, {"remote", "origin"}});
    // A blank prompt, or one equal to the stored prompt after trimming, returns the event
    // unchanged, with the spaces around its stored prompt still in place.
    EXPECT_EQ(withOriginalPrompt(event, "  "), event);
    EXPECT_EQ(withOriginalPrompt(event, "push it"), event);
    // A different prompt is stored trimmed, and the rest of the data and the envelope are carried
    // over.
    const QJsonObject replaced = withOriginalPrompt(event, " push now ");
    EXPECT_EQ(serverEventData(replaced)["original_prompt"], QJsonValue("push now"));
    EXPECT_EQ(serverEventData(replaced)["remote"], QJsonValue("origin"));
    EXPECT_EQ(replaced["type"], event["type"]);
    EXPECT_EQ(defaultApprovalArtifactFile("unstage_added_files"), "unstage_plan.md");
    // An action without a plan file of its own falls back to the patch, which matches the artifact
    // of the bare request above.
    EXPECT_EQ(defaultApprovalArtifactFile("x"), "proposed.patch");
}

} // namespace
