#include "PushProgressWindow.h"

#include "AppTestSupport.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <thread>

namespace {

using brantel::hosting::PushProgressWindow;

TEST(PushProgressWindow, OnlyTheOutcomeFinishesAndOtherThreadsAreQueued)
{
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    PushProgressWindow window;
    window.updateProgress(100);
    EXPECT_EQ(window.progress(), 100);
    EXPECT_FALSE(window.isFinished());
    EXPECT_FALSE(window.cancelButton()->isHidden());

    std::thread worker([&] {
        window.setStatus(QStringLiteral("from the push thread"));
        window.appendLog(QStringLiteral("line"));
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.statusText() == "Status: from the push thread"; }, 5000));
    EXPECT_EQ(window.logText(), QStringLiteral("line"));

    // Cancel asks first; No keeps the push going.
    prompts.answer(int(QMessageBox::No));
    window.cancelButton()->click();
    EXPECT_FALSE(window.isCancelRequested());
    prompts.answer(int(QMessageBox::Yes));
    window.cancelButton()->click();
    EXPECT_TRUE(window.isCancelRequested());
    EXPECT_EQ(prompts.shown.last().title, QStringLiteral("Cancel Push"));

    window.setPushIncomplete();
    EXPECT_TRUE(window.isFinished());
    EXPECT_EQ(window.statusText(), QStringLiteral("Status: Push operation incomplete"));
    EXPECT_TRUE(window.cancelButton()->isHidden());
}

} // namespace
