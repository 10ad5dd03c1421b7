/*
 * Runs LlamaModel on small generated model files: loading, streamed turns, failed turns, back-end
 * changes, nested and threaded calls, metadata and the splitting of code blocks. A typical test
 * sets the back-end, writes a model with useModel, loads it from the settings and takes turns
 * through generateResponseInSession. The library and its loaded model are shared by the whole
 * process, so a second LlamaModel finds what the first one loaded. Loads and unloads are proved by
 * counting log lines, and those counts add up over a test.
 */
#include <thread>

#include <QDir>
#include <QFile>

#include "AppData.h"
#include "DicVar.h"
#include "LlamaClient.h"
#include "LlamaModel.h"
#include "LocalModelFixture.h"
#include "SettingsStores.h"
#include "SharedLlamaModel.h"
#include "TestPaths.h"

namespace brantel::test {
namespace {

using tools::TinyGgufEnding;

// What one turn produced. After a good turn result is empty and completions holds one text; after
// a failed one result holds the error text and completions is empty, though pieces may already
// have been streamed.
struct Reply {
    QStringList pieces;
    QStringList completions;
    QString result;
};

// The callbacks write into a local variable, so the turn has to be finished when
// generateResponseInSession returns; the tests rely on that.
Reply generate(ai::LlamaModel& model, int session, const QString& prompt) {
    Reply reply;
    reply.result = model.generateResponseInSession(
        session, prompt, [&reply](const QString& piece) { reply.pieces << piece; },
        [&reply](const QString& text) { reply.completions << text; });
    return reply;
}

using LlamaModelLocal = LocalModelTest;

TEST_F(LlamaModelLocal, TheSharedModelLoadsOnceAndStreamsReplies) {
    setBackend("CPU");
    useModel(TinyGgufEnding::ByChance, 1024);
    ai::LlamaModel* model = loadSharedLlamaModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(log.count(QStringLiteral("AI Llama loaded")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Success: LlamaClient loaded.\n")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Success on load model LlamaClient.\n")), 1);
    // Both values come from the texts that useModel stored, "1024" and "0.8".
    EXPECT_FLOAT_EQ(model->contextSize, 1024.0f);
    EXPECT_FLOAT_EQ(model->temperature, 0.8f);
    // A reading of a missing key adds it, empty.
    EXPECT_TRUE(credentialsDocument.getVar("AI")->has("top-p"));

    // Another front finds the model that the library already holds.
    {
        // The inner scope ends this object's life before the next check. Its destruction logs one
        // unload, yet the shared model must remain the same object afterwards.
        ai::LlamaModel second;
        EXPECT_TRUE(second.loadModelFromSettings(QStringLiteral("CPU")));
        EXPECT_EQ(log.count(QStringLiteral("LlamaClient model already loaded\n")), 1);
    }
    EXPECT_EQ(log.count(QStringLiteral("Unloading LlamaModel\n")), 1);
    EXPECT_EQ(loadSharedLlamaModel(), model);

    // Session 0 is there once the model is loaded, so creating it again is refused; other tests
    // use it without creating it.
    EXPECT_FALSE(model->createSession(0));
    Reply reply;
    // This model ends its reply by chance, so a turn may stream nothing. Up to 20 turns are tried
    // until one has pieces, and in each the joined pieces must equal the completed text.
    for (int turn = 0; turn < 20 && reply.pieces.isEmpty(); ++turn) {
        reply = generate(*model, 0, QStringLiteral("say something"));
        EXPECT_TRUE(reply.result.isEmpty());
        ASSERT_EQ(reply.completions.size(), 1);
        EXPECT_EQ(reply.pieces.join(QString()), reply.completions.front());
    }
    EXPECT_FALSE(reply.pieces.isEmpty());
    EXPECT_TRUE(model->getContextInfo().startsWith(QStringLiteral("Llama Context Information\n")));
}

TEST_F(LlamaModelLocal, WithoutAModelNoHandlerIsCalled) {
    setBackend("CPU");
    useModel(TinyGgufEnding::ByChance, 512);
    // Replaces the valid path that useModel has just stored, so the model file is the one setting
    // that is wrong.
    credentialsDocument.getVar("AI")->get("guff_file")->setString("/nowhere/model.gguf");
    ai::LlamaModel model;
    EXPECT_EQ(model.getContextInfo(), QStringLiteral("Llama client is unloaded"));
    EXPECT_FALSE(model.createSession(1));
    // Nothing loads the model explicitly here; the log line checked below shows that a load was
    // attempted by these calls. The error comes back as the result, and neither callback runs.
    const Reply reply = generate(model, 0, QStringLiteral("hello"));
    EXPECT_EQ(reply.result, QStringLiteral("Error: Model not loaded."));
    EXPECT_TRUE(reply.pieces.isEmpty());
    EXPECT_TRUE(reply.completions.isEmpty());
    EXPECT_GE(log.count(QStringLiteral("Failed to load model.\n")), 1);
}

TEST_F(LlamaModelLocal, AFailedTurnCallsNoCompletionAndTheSessionGoesOn) {
    setBackend("CPU");
    // A model that never ends its reply cannot finish within 256 tokens of context, so the turn
    // streams pieces and then fails.
    useModel(TinyGgufEnding::Never, 256);
    ai::LlamaModel model;
    ASSERT_TRUE(model.loadModelFromSettings(QStringLiteral("CPU")));
    const Reply first = generate(model, 0, QStringLiteral("never stop"));
    EXPECT_EQ(first.result, ai::LlamaModel::turnFailedText());
    EXPECT_FALSE(first.pieces.isEmpty());
    EXPECT_TRUE(first.completions.isEmpty());
    // The failed turn leaves no messages in the session: neither the prompt nor the partial reply
    // is kept.
    EXPECT_TRUE(model.getContextInfo().contains(QStringLiteral("Total Messages: 0\n")));
    const Reply second = generate(model, 0, QStringLiteral("never stop"));
    // Equal piece counts show that the second turn had as much room as the first. Tokens left over
    // from the failed turn would have shortened it.
    EXPECT_EQ(second.pieces.size(), first.pieces.size());
}

// A program folder of its own whose "vulkan" folder holds the build's CPU library as well.
TEST_F(LlamaModelLocal, ABackendChangeUnloadsTheLibraryBeforeTheNextTurn) {
    const QString program = home.folder(QStringLiteral("program"));
    const QString builds = program + QStringLiteral("/Resources/llama.cpp/gguf-v0.4.0-3477-ga800ae46");
    const QString built = binaryDir() + QStringLiteral("/app/Resources/llama.cpp/gguf-v0.4.0-3477-ga800ae46/cpu");
    ASSERT_TRUE(QDir().mkpath(builds));
    // Both names link to the same CPU build, so a switch to "vulkan" can succeed on a machine
    // without that back-end.
    for (const char* folder : {"cpu", "vulkan"})
        ASSERT_TRUE(QFile::link(built, builds + QLatin1Char('/') + QLatin1String(folder)));
    setProgramFolder(program);
    setBackend("CPU");
    useModel(TinyGgufEnding::Always, 512);
    ai::LlamaModel model;
    ASSERT_TRUE(model.loadModelFromSettings(QStringLiteral("CPU")));
    ASSERT_NE(ai::llamaClient(), nullptr);

    // Just the setting changes here. The next turn compares it with the bound library, unloads,
    // binds the other folder and loads the model again before it answers.
    setBackend("Vulkan (GPU)");
    Reply reply = generate(model, 0, QStringLiteral("hi"));
    EXPECT_TRUE(reply.result.isEmpty());
    // This model ends at once, so a good turn completes with one empty text.
    EXPECT_EQ(reply.completions, QStringList{QString()});
    EXPECT_EQ(log.count(QStringLiteral("Backend changed, unloading the current model.\n")), 1);
    ASSERT_NE(ai::llamaClient(), nullptr);
    EXPECT_EQ(ai::llamaClient()->backendFolder(), "vulkan");
    // One load came from loadModelFromSettings and the second from the switch.
    EXPECT_EQ(log.count(QStringLiteral("Success on load model LlamaClient.\n")), 2);

    // A setting whose library is missing keeps the one that is bound: no unload at each turn.
    setBackend("Metal");
    // There is no metal folder, so the usable one is cpu. The bound library is still vulkan, which
    // makes this turn the second unload.
    reply = generate(model, 0, QStringLiteral("hi"));
    EXPECT_TRUE(reply.result.isEmpty());
    EXPECT_EQ(ai::llamaClient()->backendFolder(), "cpu");
    EXPECT_EQ(log.count(QStringLiteral("Backend changed, unloading the current model.\n")), 2);
    // The setting still says Metal, but its usable folder, cpu, is already bound, so the unload
    // count stays at 2.
    EXPECT_TRUE(generate(model, 0, QStringLiteral("again")).result.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("Backend changed, unloading the current model.\n")), 2);
    // Unbinds the library that was loaded through the temporary program folder before that folder
    // setting is taken back.
    ai::releaseLlamaClient();
    setProgramFolder(QString());
}

// A missing, empty or non-positive context size loads with the settings page's default, and
// the log says so.
TEST_F(LlamaModelLocal, AContextSizeThatIsNoPositiveNumberLoadsWith2048) {
    setBackend("CPU");
    useModel(TinyGgufEnding::Always, 512);
    ai::LlamaModel model;
    // The first loads the model; the library keeps it for the later ones.
    for (const char* stored : std::initializer_list<const char*>{"", "0", "-300", "many", nullptr}) {
        if (stored)
            credentialsDocument.getVar("AI")->get("context_size")->setString(stored);
        else
            credentialsDocument.getVar("AI")->remove("context_size");
        ASSERT_TRUE(model.loadModelFromSettings(QStringLiteral("CPU"))) << (stored ? stored : "(missing)");
        EXPECT_FLOAT_EQ(model.contextSize, 2048.0f);
        // The message quotes the stored text, so four different texts give one line each. The
        // removed key reads as empty and repeats the first message, which makes its count 2.
        EXPECT_EQ(log.count(QStringLiteral("AI context_size \"%1\" is not a positive number; the model loads with 2048 "
                                           "tokens\n")
                                .arg(QString::fromUtf8(stored ? stored : ""))),
                  stored ? 1 : 2) // a missing key reads as "", as the first did
            << (stored ? stored : "(missing)");
    }
    EXPECT_TRUE(model.getContextInfo().contains(QStringLiteral("Total Context Size: 2048 tokens\n")));
    EXPECT_TRUE(generate(model, 0, QStringLiteral("hello")).result.isEmpty());
}

TEST_F(LlamaModelLocal, CallsFromInsideACallbackAreRefusedAndThreadsTakeTurns) {
    setBackend("CPU");
    useModel(TinyGgufEnding::Never, 128);
    ai::LlamaModel model;
    ASSERT_TRUE(model.loadModelFromSettings(QStringLiteral("CPU")));
    ASSERT_TRUE(model.createSession(1));
    // Stays true as long as each nested createSession is refused. It would also stay true if no
    // piece arrived, which is why the log is checked for a refusal too.
    bool nested = true;
    model.generateResponseInSession(
        0, QStringLiteral("go"), [&](const QString&) { nested = nested && !model.createSession(2); }, {});
    EXPECT_TRUE(nested);
    EXPECT_GE(log.lines().filter(QStringLiteral("refused a call into the library")).size(), 1);
    // The same call succeeds once the turn is over, so the refusal came from the running callback
    // and not from the session number.
    EXPECT_TRUE(model.createSession(2));

    // Two threads at once: each turn runs whole, one after the other.
    int pieces[2] = {0, 0};
    // Each thread has its own session, created above, and its own counter, so the callbacks share
    // no data. The counters are read after both joins.
    std::thread a([&] { model.generateResponseInSession(1, QStringLiteral("one"), [&](const QString&) { ++pieces[0]; }, {}); });
    std::thread b([&] { model.generateResponseInSession(2, QStringLiteral("two"), [&](const QString&) { ++pieces[1]; }, {}); });
    a.join();
    b.join();
    EXPECT_GT(pieces[0], 0);
    EXPECT_GT(pieces[1], 0);
}

TEST_F(LlamaModelLocal, MetadataOfAModelFile) {
    setBackend("CPU");
    const std::string named = useModel(TinyGgufEnding::Always, 512);
    ai::LlamaModel model;
    // The file is parsed without being loaded as the model. Texts are read from the text member
    // and numbers from u32, as with the embedding length of 64.
    const ai::GgufMetadataMap map = model.parseGGUF(named);
    EXPECT_EQ(map[QStringLiteral("model_name")].type, 2);
    EXPECT_EQ(map[QStringLiteral("model_name")].text, "tiny-test-model");
    EXPECT_EQ(map[QStringLiteral("llama.embedding_length")].u32, 64u);
    EXPECT_GE(log.lines().filter(QStringLiteral("GGUF Metadata: model_name: tiny-test-model")).size(), 1);

    // Leaves out the model_name key. The file also gets another name, because useModel builds it
    // from the ending.
    const std::string unnamed = useModel(TinyGgufEnding::Never, 512, false);
    const ai::GgufMetadataMap other = model.parseGGUF(unnamed);
    // The name under general.name does not fill in for the absent model_name, which stays at type
    // 0.
    EXPECT_EQ(other[QStringLiteral("model_name")].type, 0);
    EXPECT_EQ(other[QStringLiteral("general.name")].text, "tiny-test-model");
}

TEST(LlamaModelCodeBlocks, SplitsFencedBlocks) {
    using Blocks = QList<QPair<QString, QString>>;
    // A fence without a language gives an empty first element, and a block that is never closed
    // gives nothing. The text of a block is trimmed at its ends: "  a();\n  b();" loses the indent
    // of its first line but keeps that of the second.
    const struct {
        const char* reply;
        Blocks blocks;
    } cases[] = {
        {"Intro\n```cpp\nint a;\n```\ntext\n```\nx\n```",
         {{QStringLiteral("cpp"), QStringLiteral("int a;")}, {QString(), QStringLiteral("x")}}},
        {"```python\nprint(1)\n", {}},
        {"no fences at all", {}},
        {"```js\n  a();\n  b();\n```", {{QStringLiteral("js"), QStringLiteral("a();\n  b();")}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ai::LlamaModel::extractCodeBlocks(QString::fromUtf8(c.reply)), c.blocks) << c.reply;
}

} // namespace
} // namespace brantel::test
