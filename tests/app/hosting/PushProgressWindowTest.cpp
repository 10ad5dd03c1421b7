/*
 * Drives the push window through its public calls and named child widgets, and creates the pull
 * window through Qt's meta-object system. The push tests feed progress, status and log text into a
 * window, answer its cancel question with scripted replies and compare what it then shows. The
 * application object is built before the window in each test, because Qt widgets need one to
 * exist.
 */
#include "PullProgressWindow.h"
#include "PushProgressWindow.h"

#include "AppTestSupport.h"
#include "ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMetaType>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <thread>

namespace {

using brantel::hosting::PushProgressWindow;

TEST(PushProgressWindow, OnlyTheOutcomeFinishesAndOtherThreadsAreQueued)
{
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    PushProgressWindow window;
    // Full progress does not end the push: at 100 the window is still unfinished and still offers
    // Cancel, until setPushIncomplete further down changes both.
    window.updateProgress(100);
    EXPECT_EQ(window.progress(), 100);
    EXPECT_FALSE(window.isFinished());
    EXPECT_FALSE(window.cancelButton()->isHidden());

    // These calls come from a thread that does not own the window, so the widgets change once this
    // thread runs its event loop. The join makes sure that both calls were made; the wait then
    // processes events for at most 5 seconds.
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
    // The reply must be scripted before the click, because the click runs the question to its end
    // before it returns.
    prompts.answer(int(QMessageBox::Yes));
    window.cancelButton()->click();
    EXPECT_TRUE(window.isCancelRequested());
    EXPECT_EQ(prompts.shown.last().title, QStringLiteral("Cancel Push"));

    window.setPushIncomplete();
    EXPECT_TRUE(window.isFinished());
    EXPECT_EQ(window.statusText(), QStringLiteral("Status: Push operation incomplete"));
    EXPECT_TRUE(window.cancelButton()->isHidden());
}

TEST(PushProgressWindow, ShowsBranchAndServerAndSignalsAConfirmedCancel)
{
    brantel::test::OffscreenApp app;
    brantel::test::ScriptedPrompts prompts;
    PushProgressWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Push Progress"));
    EXPECT_EQ(window.statusText(), QStringLiteral("Status: Pending"));
    window.setBranchName(QStringLiteral("feature/login"));
    window.setServerName(QStringLiteral("brantel://host:8443/team/project"));
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("branchField"))->text(), QStringLiteral("feature/login"));
    EXPECT_TRUE(window.findChild<QLineEdit*>(QStringLiteral("serverField"))->isReadOnly());
    EXPECT_TRUE(window.closeButton()->styleSheet().contains(QStringLiteral("#00FF00")));

    // Attached before the declined attempt, so that a signal sent by mistake there would be
    // counted too.
    QSignalSpy canceled(&window, &PushProgressWindow::pushCanceled);
    prompts.answer(int(QMessageBox::No));
    window.onCancelPush();
    EXPECT_EQ(canceled.count(), 0);
    prompts.answer(int(QMessageBox::Yes));
    window.onCancelPush();
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_EQ(window.statusText(), QStringLiteral("Status: Cancel requested..."));
    EXPECT_TRUE(window.logText().endsWith(QStringLiteral("Cancel requested. Waiting for operation to stop...")));
    // Cancel disappears as soon as the request is confirmed, while Close stays visible although no
    // outcome has been set yet.
    EXPECT_TRUE(window.cancelButton()->isHidden());
    EXPECT_FALSE(window.closeButton()->isHidden());
}

// The pull form, embedded; the meta-type system knows the window and makes one without a parent.
TEST(PullProgressWindow, EmbedsThePullDialogsForm)
{
    brantel::test::OffscreenApp app;
    // The lookup finds the type only under its exact registered spelling, with namespace and star.
    const QMetaType type = QMetaType::fromName("brantel::hosting::PullProgressWindow*");
    ASSERT_TRUE(type.isValid());
    ASSERT_NE(type.metaObject(), nullptr);
    // newInstance returns null unless the class has an invokable constructor that takes no
    // arguments. The object has no parent to delete it, so the unique_ptr owns it.
    std::unique_ptr<QObject> made(type.metaObject()->newInstance());
    auto* window = qobject_cast<brantel::hosting::PullProgressWindow*>(made.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parent(), nullptr);
    QDialog* form = window->form();
    EXPECT_EQ(form->objectName(), QStringLiteral("GitPullDialog"));
    EXPECT_EQ(form->parent(), window);
    // A QDialog is a top-level window by default even when it has a parent, so the parent check
    // above would not show that it is embedded.
    EXPECT_FALSE(form->isWindow()) << "shown inside the window";
    EXPECT_NE(form->findChild<QProgressBar*>(QStringLiteral("progressBar")), nullptr);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Git Pull"));
}

} // namespace
