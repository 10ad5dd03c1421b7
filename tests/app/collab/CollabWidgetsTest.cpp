/*
 * Checks where a popup lands under its anchor button, and how a chat widget derives its repository
 * name from a path. Each test creates its OffscreenApp before any widget, so it is destroyed last.
 */
#include "DiscussionChatWidget.h"
#include "ProfilePopup.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace brantel;

namespace {

TEST(PositionPopupBelow, AlignsRightEdgesJustBelowTheAnchorAndLogsTheWidth) {
    test::OffscreenApp app;
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    auto* anchor = new QPushButton("profile", &window);
    // The window at (100, 100) and the button at (500, 10) inside it give the global point (600,
    // 110) awaited below.
    anchor->setGeometry(500, 10, 80, 30);
    window.show();
    // The offscreen platform settles a new window's position after showing it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return anchor->mapToGlobal(QPoint(0, 0)) == QPoint(600, 110); }, 10000));
    collab::ProfilePopup popup(&window);
    test::InfoLogCapture log;
    collab::positionPopupBelow(&popup, anchor);
    EXPECT_TRUE(popup.isVisible());
    const QPoint anchorBottomRight = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    // The move places the popup's frame; a platform that draws one moves the content by its margins.
    const QMargins frame = popup.windowHandle()->frameMargins();
    // The anchor ends at (600 + 80, 110 + 30) = (680, 140): without a frame the popup's right edge
    // is at 680 and its top at 140.
    EXPECT_EQ(popup.pos().x() + popup.width(), anchorBottomRight.x() + frame.left());
    EXPECT_EQ(popup.pos().y(), anchorBottomRight.y() + frame.top());
    EXPECT_EQ(log.count(QStringLiteral("profile width%1\n").arg(popup.width())), 1);
}

TEST(DiscussionChatWidget, TakesTheRepositoryNameFromItsPath) {
    test::OffscreenApp app;
    // A trailing slash does not hide the last part. Backslashes do not separate, so the last path
    // comes back whole.
    const std::tuple<QString, QString> rows[] = {{"", ""},
                                                 {"/work/projects/engine", "engine"},
                                                 {"/work/projects/engine/", "engine"},
                                                 {"C:\\code\\app", "C:\\code\\app"}};
    for (const auto& [path, name] : rows) {
        collab::DiscussionChatWidget widget(nullptr, QString(), path);
        EXPECT_EQ(widget.repositoryName(), name) << path.toStdString();
    }
}

} // namespace
