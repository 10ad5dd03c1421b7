/*
 * Checks the texts that AIProcessor sends to a model and the texts it gives back, without a model.
 * The fixture installs a reply function that records each request and returns the test's current
 * reply, so a test sets reply, calls an action, then looks at the returned text and at requests.
 * Streaming into an editor goes through queued calls, which the tests deliver with processEvents.
 * Two tests stand outside the fixture: one for splitting fenced code, and one that leaves the
 * reply function alone to see what happens without a library.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <string>

#include "AIProcessor.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "FencedCode.h"
#include "SettingsStores.h"
#include "TempHome.h"

namespace brantel::test {
namespace {

using ai::AIProcessor;
using ai::ModelAnswer;
using ai::ModelRequest;
using ai::ModelSession;

// Answers every request with a canned reply (streamed in two pieces) and keeps the requests.
class PromptActionsTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so home is in place by the time the stores
    // load.
    PromptActionsTest() {
        loadSettingsStores();
        // The function reads reply at each call, so a test may change the reply between two
        // actions.
        AIProcessor::setReplyFunction([this](const ModelRequest& request) {
            requests.append(request);
            if (request.onToken && !reply.text.isEmpty()) {
                // The two pieces join to the full text without overlap: "the reply" has 9
                // characters, so they are "the " and "reply". An empty reply streams no piece at
                // all.
                request.onToken(reply.text.left(reply.text.size() / 2));
                request.onToken(reply.text.mid(reply.text.size() / 2));
            }
            return reply;
        });
    }
    // The reply function holds a pointer to this fixture and a warm-up hook may refer to a test's
    // local variables. Both are replaced by empty ones here so that neither outlives what it
    // points to.
    ~PromptActionsTest() override {
        AIProcessor::setReplyFunction({});
        AIProcessor::setWarmupHook({});
    }

    // Returns the full path inside the temporary folder. The file is closed on return, so an
    // action can read all of it at once.
    QString writeSource(const QString& name, const QByteArray& content) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Declaration order matters: home comes first, so it exists before the application object and
    // the log capture are built, and it is destroyed after them.
    TempHome home;
    OffscreenApp app;
    InfoLogCapture log;
    QTemporaryDir folder;
    // What the next request gets; tests assign a new outcome and text before calling an action.
    ModelAnswer reply{ModelAnswer::Answered, QStringLiteral("the reply")};
    // In call order, so back() is the latest request. It is not cleared between actions unless the
    // test does so.
    QList<ModelRequest> requests;
};

TEST_F(PromptActionsTest, FileActionsSendTheirPromptInAFreshSession) {
    const QString path = writeSource(QStringLiteral("main.cpp"), "int main() { return 42; }\n");
    // The opening and closing are the fixed words around the variable parts of a prompt. They are
    // compared letter for letter, odd spacing included, so a change to a prompt's wording must be
    // made here too.
    const struct {
        const char* name;
        QString (*action)(const QString&);
        const char* opening;
        const char* closing;
    } cases[] = {
        {"analyzeComplexity", &AIProcessor::analyzeComplexity,
         "Perform a complexity analysis on the following C++ source code from the file: ",
         "provide a detailed complexity analysis:\n"},
        {"explainCode", &AIProcessor::explainCode, "Analyze the following C++ source code from the file: ",
         "provide a detailed explanation:\n"},
        {"fixCodeStyle", &AIProcessor::fixCodeStyle, "Reformat the following C++ source code from the file: ",
         "according to these best practices:\n"},
        {"generateDocumentation", &AIProcessor::generateDocumentation,
         "Analyze the following C++ source code from the file: ", "generate structured documentation:\n"},
        {"gitBlameAI", &AIProcessor::gitBlameAI, "Analyze the following file and provide a breakdown",
         "explanation of the recent changes:\n"},
        {"securityAudit", &AIProcessor::securityAudit,
         "Perform a security audit on the following C++ source code from the file: ",
         "provide a detailed security audit:\n"},
        {"refactorFile", &AIProcessor::refactorFile, "Analyzeand refactor the following C++ source code from the file : ",
         "Now, analyze the following file content:\n\n"},
        {"generateCommentsFromFile", &AIProcessor::generateCommentsFromFile, "You are an expert C++ developer.",
         "Now, comment the following file content:\n\n"},
        {"executiveSummary", &AIProcessor::executiveSummary, "You are an assistant specializing",
         "Now, analyze the following file content:\n\n"},
        {"summarizeFile", &AIProcessor::summarizeFile, "You are an assistant specializing",
         "Now, analyze the following file content:\n\n"},
        {"translateHaskellToCpp", &AIProcessor::translateHaskellToCpp, "You are an expert in both Haskell and C++",
         "into C++:\n\n"},
        {"translateHaskellToPython", &AIProcessor::translateHaskellToPython,
         "You are an expert in both Haskell and Python", "into Python:\n\n"},
    };
    for (const auto& c : cases) {
        // Without this the size check would fail from the second case on, and front() would still
        // be the first action's request.
        requests.clear();
        EXPECT_EQ(c.action(path), QStringLiteral("the reply")) << c.name;
        ASSERT_EQ(requests.size(), 1) << c.name;
        const QString prompt = requests.front().prompt;
        EXPECT_EQ(requests.front().session, ModelSession::Fresh) << c.name;
        EXPECT_TRUE(prompt.startsWith(QString::fromLatin1(c.opening))) << c.name;
        // The file content comes last and unchanged, with nothing after it.
        EXPECT_TRUE(prompt.endsWith(QString::fromLatin1(c.closing) + "int main() { return 42; }\n")) << c.name;
        // The placeholder must be gone even from a prompt that shows no file name.
        EXPECT_FALSE(prompt.contains(QLatin1String("{FILENAME}"))) << c.name;
        // The blame prompt alone carries no file name.
        EXPECT_EQ(prompt.contains(path), std::string(c.name) != "gitBlameAI") << c.name;
    }
    // Neither the prompts nor the replies reach the log.
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QLatin1String("return 42"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("the reply"))) << line.toStdString();
    }
}

// These checks happen before a request is made, which is why requests must still be empty after
// all the calls.
TEST_F(PromptActionsTest, UnreadableAndBlankFilesNeverReachTheModel) {
    const QString missing = folder.filePath(QStringLiteral("gone.cpp"));
    // Spaces, tabs and line breaks alone count as an empty file.
    const QString blank = writeSource(QStringLiteral("blank.cpp"), "  \n\n \t\n");
    // The actions do not share one wording: here "unable" is in lower case and the path ends the
    // text, while summarizeFile writes "Unable", adds a reason after " - " and ends with a line
    // break.
    EXPECT_EQ(AIProcessor::analyzeComplexity(missing), QStringLiteral("Error: unable to open file ") + missing);
    const QString unreadable = AIProcessor::summarizeFile(missing);
    EXPECT_TRUE(unreadable.startsWith(QStringLiteral("Error: Unable to open file ") + missing + " - ")) << unreadable.toStdString();
    EXPECT_TRUE(unreadable.endsWith('\n'));
    EXPECT_EQ(AIProcessor::summarizeFile(blank), QStringLiteral("Error: The file ") + blank + " is empty.\n");
    EXPECT_EQ(AIProcessor::generateCommentsFromFile(blank), QStringLiteral("Error: The file ") + blank + " is empty.\n");
    EXPECT_TRUE(requests.isEmpty());
    // Both wordings have to be recognised, since callers tell a failure from a reply by the text
    // alone.
    for (const QString& text : {unreadable, AIProcessor::analyzeComplexity(missing)})
        EXPECT_TRUE(AIProcessor::isErrorReply(text));
    // A diff is a normal reply and must not be taken for an error.
    EXPECT_FALSE(AIProcessor::isErrorReply(QStringLiteral("@@ -1 +1 @@\n-a\n+b\n")));
}

TEST_F(PromptActionsTest, FailuresGiveErrorTexts) {
    const QString path = writeSource(QStringLiteral("a.cpp"), "int a;\n");
    // A model that answered with nothing still counts as a failure for the caller.
    reply = {ModelAnswer::Answered, QString()};
    const QString empty = AIProcessor::generateCommentsFromFile(path);
    EXPECT_TRUE(empty.startsWith(QLatin1String("Error:"))) << empty.toStdString();

    reply = {ModelAnswer::Failed, QString()};
    // The list is built after reply is set, so all three actions run against the failed outcome.
    for (const QString& text : {AIProcessor::summarizeFile(path), AIProcessor::generateCommitMessage("diff"),
                                AIProcessor::commentDiff("diff")})
        EXPECT_TRUE(text.startsWith(QLatin1String("Error:"))) << text.toStdString();
    // The commit audit differs from the other actions: a failed turn gives an empty string and no
    // error text. A model that is not loaded does give a text, as checked below.
    EXPECT_EQ(AIProcessor::auditCommitSecurity("patch", {}), QString());

    reply = {ModelAnswer::NotLoaded, QString()};
    EXPECT_EQ(AIProcessor::summarizeFile(path), AIProcessor::notLoadedText());
    EXPECT_EQ(AIProcessor::auditCommitSecurity("patch", {}), AIProcessor::notLoadedText());
    // The two calls above each leave the text in the log as well.
    EXPECT_GE(log.count(AIProcessor::notLoadedText()), 2);

    reply = {ModelAnswer::Busy, QString()};
    EXPECT_TRUE(AIProcessor::isErrorReply(AIProcessor::explainCode(path)));
}

// The same patch is sent with and without keywords, so differences between the two prompts come
// from the keyword list.
TEST_F(PromptActionsTest, TheAuditPromptListsKeywordsOnlyWhenGiven) {
    // The "%1" is there because QString::arg would replace it if the patch were filled in before
    // another argument.
    const QString patch = QStringLiteral("+password = \"%1 hunter2\"\n");
    AIProcessor::auditCommitSecurity(patch, {});
    AIProcessor::auditCommitSecurity(patch, {QStringLiteral("hunter2"), QStringLiteral("acme")});
    ASSERT_EQ(requests.size(), 2);
    const QString plain = requests[0].prompt;
    const QString flagged = requests[1].prompt;
    EXPECT_EQ(requests[0].session, ModelSession::Audit);
    EXPECT_TRUE(plain.startsWith("You are a cybersecurity expert reviewing a Git commit"));
    EXPECT_FALSE(plain.contains("Additionally, flag any occurrences"));
    EXPECT_FALSE(plain.contains("flagged_keywords"));
    // Without keywords the last JSON field has no comma after it and an empty line stands where
    // the keyword field would go.
    EXPECT_TRUE(plain.contains("  \"recommended_action\": \"(A suggested fix)\"\n\n}\n\n"
                               "Now, analyse the following git commit :\n\n"));
    EXPECT_TRUE(flagged.contains("user-specified sensitive keywords:\n- hunter2\n- acme\nFormat the output as "
                                 "**valid JSON**"));
    // With keywords the same field gains a comma and "flagged_keywords" follows, so the JSON
    // example given to the model stays well formed.
    EXPECT_TRUE(flagged.contains("(A suggested fix)\",\n  \"flagged_keywords\": [...]\n}\n\n"));
    EXPECT_TRUE(flagged.contains("  \"score\": (A numerical value from 0 (no risk) to 10 (critical security risk)),\n"));
    // The patch arrives unchanged, "%1" included.
    EXPECT_TRUE(plain.endsWith(patch));
    EXPECT_TRUE(flagged.endsWith(patch));
}

// The style comes from two places: the "AI" entry of the credentials is asked first, then
// "agentic_ai" in the settings.
TEST_F(PromptActionsTest, CommitMessagePromptFollowsTheStyle) {
    // An empty value or the text "(null)" counts as not set and lets the fallback decide: "(null)"
    // with "medium" gives the GitHub style. An unknown word such as "whatever" is set, so it hides
    // the fallback and ends in the extended style.
    const struct {
        const char* aiStyle;
        const char* fallback;
        const char* sentence;
    } cases[] = {
        {"subject only", "", "Use a simple one-line commit message"},
        {"One-Liner", "", "Use a simple one-line commit message"},
        {"", "GitHub", "Use a GitHub-style commit message"},
        {"", "", "Use an extended commit message"},
        {"(null)", "medium", "Use a GitHub-style commit message"},
        {"whatever", "medium", "Use an extended commit message"},
    };
    for (const auto& c : cases) {
        // Both values are written for every case, so nothing is left over from the row before.
        credentialsDocument.getVar("AI")->get("commit_message_style")->setString(c.aiStyle);
        settingsDocument.getVar("agentic_ai")->get("commit_message_style")->setString(c.fallback);
        const QString prompt = AIProcessor::buildCommitMessagePrompt(QStringLiteral("diff %1 body"));
        EXPECT_TRUE(prompt.startsWith(QStringLiteral("You are a professional assistant for generating Git commit "
                                                     "messages. ") + c.sentence))
            << c.aiStyle << "/" << c.fallback;
        // The diff ends the prompt and keeps its "%1", so it was not treated as a format string.
        EXPECT_TRUE(prompt.endsWith("using the requested format:\n\ndiff %1 body"));
    }
    reply = {ModelAnswer::Answered, QStringLiteral("Fix the parser")};
    EXPECT_EQ(AIProcessor::generateCommitMessage(QStringLiteral("d")), QStringLiteral("Fix the parser"));
    EXPECT_EQ(requests.back().session, ModelSession::Commit);
}

TEST_F(PromptActionsTest, StreamedCommitMessagesStayUnlessTheReplyIsFenced) {
    QTextEdit edit;
    reply = {ModelAnswer::Answered, QStringLiteral("Add the parser\n\n- reads tokens")};
    EXPECT_TRUE(AIProcessor::generateCommitMessageAsync(QStringLiteral("d"), &edit));
    // The text reaches the editor through queued calls; before this line the widget may still be
    // empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.toPlainText(), reply.text);

    edit.clear();
    // Prose outside the fences and the language word "text" are dropped, and the contents of the
    // two blocks are joined by a line break. The raw pieces were streamed first, so the final text
    // has to replace them.
    reply = {ModelAnswer::Answered, QStringLiteral("Here:\n```\nFenced subject\n```\nand\n```text\nsecond\n```")};
    EXPECT_TRUE(AIProcessor::generateCommitMessageAsync(QStringLiteral("d"), &edit));
    QCoreApplication::processEvents();
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Fenced subject\nsecond"));

    // A receiver gone before the queued calls run is left alone.
    auto* gone = new QTextEdit;
    // The result tells whether the model answered, not whether the text arrived, so it is true
    // although the editor is deleted next.
    EXPECT_TRUE(AIProcessor::generateCommitMessageAsync(QStringLiteral("d"), gone));
    delete gone;
    QCoreApplication::processEvents();

    // The return value is the caller's sign that no message will come.
    reply = {ModelAnswer::NotLoaded, QString()};
    EXPECT_FALSE(AIProcessor::generateCommitMessageAsync(QStringLiteral("d"), &edit));
}

TEST_F(PromptActionsTest, TheWarmupHookRunsOnceAtTheFirstPiece) {
    const QString path = writeSource(QStringLiteral("Main.hs"), "main = print 1\n");
    int runs = 0;
    AIProcessor::setWarmupHook([&runs] { ++runs; });
    EXPECT_TRUE(AIProcessor::hasWarmupHook());
    AIProcessor::translateHaskellToPython(path);
    // The reply arrives in two pieces, so a count of 1 shows that the second one did not run the
    // hook again.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(AIProcessor::hasWarmupHook());

    // No piece at all (the file cannot be read): the hook stays set.
    AIProcessor::setWarmupHook([&runs] { ++runs; });
    // The file is checked before the model is asked, so the reply function is not called and there
    // is no first piece.
    AIProcessor::translateHaskellToPython(folder.filePath(QStringLiteral("gone.hs")));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(AIProcessor::hasWarmupHook());
}

// Each row splits one reply into prose and code. The fence lines and the language word disappear,
// several blocks are joined by a line break, and trailing line breaks are cut from both parts.
TEST(SplitFencedCode, SeparatesProseFromEveryFencedBlock) {
    // An unclosed fence takes everything up to the end as code. Indented backticks followed by
    // words stay prose, with their leading spaces kept.
    const struct {
        const char* reply;
        const char* prose;
        const char* code;
    } cases[] = {
        {"Intro\n```python\nprint(1)\n```\nOutro\n", "Intro\nOutro", "print(1)"},
        {"```\na = 1\n```\nmid\n```hs\nb = 2\n\n```", "mid", "a = 1\nb = 2"},
        {"text\n```\nunclosed\nrest\n", "text", "unclosed\nrest"},
        {"no fences\n\n", "no fences", ""},
        {"  ```not a fence\n", "  ```not a fence", ""},
    };
    for (const auto& c : cases) {
        const auto [prose, code] = ai::splitFencedCode(QString::fromUtf8(c.reply));
        EXPECT_EQ(prose, QString::fromUtf8(c.prose)) << c.reply;
        EXPECT_EQ(code, QString::fromUtf8(c.code)) << c.reply;
    }
}

// Without a library for the chosen back-end every action answers with the not-loaded text.
TEST(PromptActionsWithoutLibrary, EveryActionSaysTheModelIsNotLoaded) {
    TempHome home;
    OffscreenApp app;
    InfoLogCapture log;
    loadSettingsStores();
    // Set after the stores are loaded, because loading could replace the value, and before the
    // first action, which needs the choice of back-end.
    settingsDocument.getVar("local_llama")->get("backend")->setString("Vulkan (GPU)");
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.hs"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("main = pure ()\n");
    // The file object lives until the end of the test, so it is closed by hand to get the buffered
    // text onto the disk before the actions read it.
    file.close();
    // The file is readable and has content, so the file checks pass and the not-loaded text must
    // come from the model side.
    for (const QString& text :
         {AIProcessor::analyzeComplexity(path), AIProcessor::explainCode(path), AIProcessor::summarizeFile(path),
          AIProcessor::translateHaskellToPython(path), AIProcessor::generateCommitMessage(QStringLiteral("d")),
          AIProcessor::commentDiff(QStringLiteral("d"))})
        EXPECT_EQ(text, AIProcessor::notLoadedText());
}

} // namespace
} // namespace brantel::test
