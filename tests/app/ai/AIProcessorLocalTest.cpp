/*
 * Drives the AIProcessor actions through a loaded local model rather than a canned reply. A test
 * picks the back-end and the model with its context size first, loads the shared model next, and
 * calls actions after that. Between them the tests cover many actions in a row, a turn that cannot
 * end, an action started from inside another, and turns requested from two threads. Replies are
 * judged by their error prefix or by their pieces, not by their wording.
 */
#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "AIProcessor.h"
#include "LlamaClient.h"
#include "LlamaModel.h"
#include "LocalModelFixture.h"
#include "SharedLlamaModel.h"

namespace brantel::test {
namespace {

using ai::AIProcessor;
using ai::ModelAnswer;
using tools::TinyGgufEnding;

class PromptActionsLocal : public LocalModelTest {
protected:
    // The local QFile closes when it goes out of scope, so the content is on disk before an action
    // opens the returned path. The name is fixed: a second call in one test replaces the first
    // file.
    QString source(const QByteArray& content) {
        const QString path = models.filePath(QStringLiteral("source.cpp"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
};

// Session 0 would fill after a few prompts; each action has a session of its own instead.
TEST_F(PromptActionsLocal, MoreActionsThanTheContextHoldsAllSucceed) {
    setBackend("CPU");
    useModel(TinyGgufEnding::Always, 2048);
    const QString path = source("int add(int a, int b) { return a + b; }\n");
    ASSERT_NE(loadSharedLlamaModel(), nullptr);

    // The same prompt piled into one session runs out of context within a dozen turns.
    const QString prompt = AIProcessor::buildCommitMessagePrompt(QStringLiteral("diff"));
    // An empty result means the turn worked, so the loop stops at the first error text and piledUp
    // holds the number of turns that fitted.
    int piledUp = 0;
    while (piledUp < 12 && sharedLlamaModel()->generateResponse(prompt, {}, {}).isEmpty())
        ++piledUp;
    ASSERT_LT(piledUp, 12) << "the context did not fill: the test proves nothing";

    // Twice the failing turn number, with two actions per round: if the fifth piled turn failed,
    // piledUp is 4 and 10 rounds make 20 turns, far beyond what one session held.
    for (int i = 0; i < 2 * (piledUp + 1); ++i) {
        const QString text = AIProcessor::executiveSummary(path);
        EXPECT_FALSE(AIProcessor::isErrorReply(text)) << i << ": " << text.toStdString();
        EXPECT_FALSE(AIProcessor::isErrorReply(AIProcessor::auditCommitSecurity(QStringLiteral("+x\n"), {}))) << i;
    }
}

TEST_F(PromptActionsLocal, ACommitMessageTurnThatCannotEndFailsAtOnce) {
    setBackend("CPU");
    useModel(TinyGgufEnding::Never, 256);
    ASSERT_NE(loadSharedLlamaModel(), nullptr);
    const QString text = AIProcessor::generateCommitMessage(QStringLiteral("+a change\n"));
    EXPECT_TRUE(text.startsWith(QLatin1String("Error:"))) << text.toStdString();
    // The error has to come from the turn itself, not from a wait that ran out.
    EXPECT_FALSE(text.contains(QLatin1String("Timed out")));
    // The one-call session is gone again and the model still answers.
    EXPECT_FALSE(ai::llamaClient()->deleteSession(1));
    EXPECT_TRUE(AIProcessor::isErrorReply(AIProcessor::commentDiff(QStringLiteral("+b\n"))));
}

TEST_F(PromptActionsLocal, AnActionStartedInsideAnotherFailsAtOnce) {
    setBackend("CPU");
    useModel(TinyGgufEnding::Never, 2048);
    const QString path = source("int x;\n");
    ASSERT_NE(loadSharedLlamaModel(), nullptr);
    // explainCode processes events after each piece: a queued action lands inside its turn.
    QString nested;
    // Queued, so nothing runs here; nested is captured by reference and outlives the explainCode
    // call that delivers the event.
    QMetaObject::invokeMethod(
        qApp, [&] { nested = AIProcessor::summarizeFile(path); }, Qt::QueuedConnection);
    // The reply is ignored. If the queued action never ran, nested would stay empty and the prefix
    // check would fail.
    AIProcessor::explainCode(path);
    EXPECT_TRUE(nested.startsWith(QLatin1String("Error: The local model is already answering"))) << nested.toStdString();
}

TEST_F(PromptActionsLocal, ActionsOnTwoThreadsNeverOverlapInsideTheLibrary) {
    setBackend("CPU");
    useModel(TinyGgufEnding::Never, 128);
    ASSERT_NE(loadSharedLlamaModel(), nullptr);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // The callback outlives this call, so who is captured by value, while the counters are shared
    // by reference.
    auto request = [&](int who) {
        return ai::ModelRequest{QStringLiteral("count"), ai::ModelSession::Audit, [&, who](const QString&) {
                                    // fetch_add returns the count before adding: 0 for a lone
                                    // caller, 1 when the other thread is inside its callback.
                                    if (inside.fetch_add(1) != 0)
                                        overlapped = true;
                                    {
                                        const std::lock_guard<std::mutex> guard(mutex);
                                        order.push_back(who);
                                    }
                                    inside.fetch_sub(1);
                                }};
    };
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            AIProcessor::ask(request(1));
    });
    for (int i = 0; i < 3; ++i)
        AIProcessor::ask(request(0));
    // After the join no other thread writes to order, so it is read below without the lock.
    worker.join();
    EXPECT_FALSE(overlapped);
    // Each turn's pieces come as one run: at most one change of thread per turn boundary.
    int changes = 0;
    for (size_t i = 1; i < order.size(); ++i)
        changes += order[i] != order[i - 1];
    // Three turns on each of two threads make six runs with five boundaries between them. Pieces
    // mixed inside a turn would add more changes.
    EXPECT_LE(changes, 5);
    // More than six pieces in six turns means that at least one turn had several, so there was
    // something to interleave.
    EXPECT_GT(order.size(), 6u);
}

} // namespace
} // namespace brantel::test
