/*
 * Checks RepoLoader as a child that fills the top strip of its parent and as a window of its own,
 * then the way its progress bar counts. The loader is built with or without a parent, and its bar
 * and layout are inspected directly, without showing it.
 */
#include "RepoLoader.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QProgressBar>

using namespace brantel;

namespace {

class RepoLoaderTest : public ::testing::Test {
protected:
    test::OffscreenApp app;
};

TEST_F(RepoLoaderTest, EmbeddedLoaderSpansTheTopOfItsParent) {
    struct Case {
        int height;
        int barHeight;
        bool showLabel;
    };
    for (const Case& c : {Case{24, 20, false}, Case{100, 25, true}, Case{24, 60, false}}) {
        // One number names both sizes in a failure message: 24 and 60 give 24060.
        SCOPED_TRACE(c.height * 1000 + c.barHeight);
        QWidget parent;
        parent.resize(640, 480);
        RepoLoader loader(&parent, c.height, c.barHeight, c.showLabel);
        EXPECT_EQ(loader.geometry(), QRect(0, 0, 640, c.height));
        EXPECT_FALSE(loader.isWindow());
        // Equal minimum and maximum fix the bar's height, even at 60 in a loader 24 high.
        EXPECT_EQ(loader.bar()->minimumHeight(), c.barHeight);
        EXPECT_EQ(loader.bar()->maximumHeight(), c.barHeight);
        EXPECT_FALSE(loader.bar()->isTextVisible());
        EXPECT_EQ(loader.bar()->minimum(), 0);
        EXPECT_EQ(loader.bar()->maximum(), 1000);
        EXPECT_EQ(loader.layout()->contentsMargins(), QMargins(2, 2, 2, 2));

        QLayout* layout = loader.layout();
        ASSERT_EQ(layout->count(), c.showLabel ? 2 : 1);
        EXPECT_EQ(layout->itemAt(layout->count() - 1)->widget(), loader.bar());
        if (c.showLabel) {
            auto* label = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), "Loading Repository...");
        }
    }
}

TEST_F(RepoLoaderTest, StandaloneLoaderIsASmallWindowOnTop) {
    RepoLoader loader(nullptr, 24, 20, true);
    EXPECT_EQ(loader.size(), QSize(900, 300));
    EXPECT_EQ(loader.windowTitle(), "Repository Loader");
    EXPECT_TRUE(loader.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(loader.bar()->styleSheet().startsWith("QProgressBar {   border: 1px solid #4a4d4f;"));
}

TEST_F(RepoLoaderTest, TicksWrapAtAThousandAlsoInBusyMode) {
    RepoLoader loader(nullptr, 24, 20, false);
    loader.setProgress(500);
    EXPECT_EQ(loader.bar()->value(), 500);
    // The ticks keep a count of their own: after setProgress(500) the 999 ticks lead to 999, not
    // to 499, and the next one wraps to 0.
    for (int i = 0; i < 999; ++i)
        loader.tick();
    EXPECT_EQ(loader.bar()->value(), 999);
    loader.tick();
    EXPECT_EQ(loader.bar()->value(), 0);
    loader.tick();
    EXPECT_EQ(loader.bar()->value(), 1);

    loader.startBusy();
    EXPECT_EQ(loader.bar()->minimum(), 0);
    EXPECT_EQ(loader.bar()->maximum(), 0);
    // A range of 0 to 0 makes QProgressBar show a busy indicator; the tick count still goes on,
    // from 1 to 2.
    loader.tick();
    EXPECT_EQ(loader.bar()->value(), 2);
    // Busy mode stays until the caller sets a range again.
    loader.setProgress(700);
    EXPECT_EQ(loader.bar()->maximum(), 0);
}

} // namespace
