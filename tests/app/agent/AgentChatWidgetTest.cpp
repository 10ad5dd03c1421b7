#include "AgentChatWidget.h"

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

using namespace brantel;

namespace {

TEST(AgentChatWidget, RepositorySwitchUpdatesScopeAndStartsAnEmptyConversation) {
    test::OffscreenApp app;
    Agentic::AgentChatWidget widget;
    EXPECT_EQ(widget.scopeLabel()->text(), "No repository selected");
    widget.conversationView()->setPlainText("old conversation");
    widget.setRepositoryPath(" /work/repo ");
    EXPECT_EQ(widget.repositoryPath(), "/work/repo");
    EXPECT_TRUE(widget.scopeLabel()->text().contains("/work/repo"));
    EXPECT_TRUE(widget.conversationView()->toPlainText().isEmpty());
    widget.setRepositoryPath(QString());
    EXPECT_EQ(widget.scopeLabel()->text(), "No repository selected");
}

TEST(AgentChatWidget, ScrollToBottomFollowsContentThatArrivesLater) {
    test::OffscreenApp app;
    Agentic::AgentChatWidget widget;
    widget.resize(400, 300);
    widget.show();
    QScrollBar* bar = widget.conversationView()->verticalScrollBar();
    widget.scrollToBottom();
    // Content laid out after the call is still scrolled to by the delayed passes.
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    widget.conversationView()->setPlainText(lines);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 10000));
}

} // namespace
