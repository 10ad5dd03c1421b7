// The exit handlers of the background threads, seen from outside a process that ends.
#include <gtest/gtest.h>

#include <QProcess>

#include "TestPaths.h"

namespace {

struct Ending {
    const char* name;
    int exitCode;
    const char* saidOnStderr; // empty: nothing
};

// However many threads started before, a static made after them outlives a thread that uses it;
// a process ended early by its handlers keeps the status it was ending with.
TEST(BackgroundThreadsExit, TheHandlersWaitForLateStartsAndKeepTheExitStatus)
{
    const Ending endings[] = {
        {"late-static", 0, ""},
        {"exit-status", 1, "1 background thread(s) still running at exit; ending without the teardown"},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        QProcess driver;
        driver.start(brantel::test::programDir() + "/brantel_exit_handler_driver", {ending.name});
        ASSERT_TRUE(driver.waitForStarted(10000));
        ASSERT_TRUE(driver.waitForFinished(60000));
        const QByteArray said = driver.readAllStandardError();
        EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(driver.exitCode(), ending.exitCode) << said.toStdString();
        if (*ending.saidOnStderr)
            EXPECT_TRUE(said.contains(ending.saidOnStderr)) << said.toStdString();
        else
            EXPECT_FALSE(said.contains("destroyed under a running thread")) << said.toStdString();
    }
}

} // namespace
