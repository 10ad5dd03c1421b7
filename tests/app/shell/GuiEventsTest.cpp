#include "GuiEvents.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

using namespace brantel;

namespace {

class GuiEventsTest : public ::testing::Test {
protected:
    test::OffscreenApp app;
};

// The work waits for the window's first frame: shown and not exposed yet, it runs once the
// window is; a window not shown, or exposed already, runs it at the event loop's next turn,
// never inside the call.
TEST_F(GuiEventsTest, WorkAfterTheFirstFrameRunsOnceTheWindowIsExposed) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "not shown");
        QWidget window;
        window.resize(200, 100);
        if (shown)
            window.show();
        int runs = 0;
        bool exposedThen = false;
        afterFirstFrame(&window, [&] {
            ++runs;
            exposedThen = window.windowHandle() && window.windowHandle()->isExposed();
        });
        EXPECT_EQ(runs, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 10000));
        EXPECT_EQ(exposedThen, shown);
        // Exposed already: at the next turn as well.
        afterFirstFrame(&window, [&] { ++runs; });
        EXPECT_EQ(runs, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 2; }, 10000));
    }
}

} // namespace
