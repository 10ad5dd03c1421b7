#pragma once

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "AgentChatWidget.h"
#include "AgentJobRunner.h"

#include <iterator>
#include <ostream>

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}

namespace Agentic {

// The panel's private steps, for tests that drive a card or a dialog without a run.
struct AgentChatWidgetProbe {
    static void appendAssistantCard(AgentChatWidget& panel, const AgentRunResult& result) { panel.appendAssistantCard(result); }
    static void appendLiveRunCard(AgentChatWidget& panel) { panel.appendLiveRunCard(); }
    static void appendQuestionCard(AgentChatWidget& panel, const QString& prompt) { panel.appendQuestionCard(prompt, {}); }
    static void clearEmptyState(AgentChatWidget& panel) { panel.clearEmptyState(); }
    static void setRunActive(AgentChatWidget& panel, bool active) { panel.setRunActive(active); }
    // Waits until every scroll pass scheduled so far has run: a timer started now with the last
    // pass's delay is due after each of them, and due timers fire in the order they fall due.
    static bool waitForScrollPasses()
    {
        QObject context;
        bool due = false;
        QTimer::singleShot(std::end(AgentChatWidget::scrollPassDelaysMs)[-1], &context, [&due] { due = true; });
        return QTest::qWaitFor([&due] { return due; }, 30000);
    }
    static void startRun(AgentChatWidget& panel, const QString& prompt, bool clear) { panel.startRun(prompt, clear); }
    static AgentServerClient& serverClient(AgentChatWidget& panel) { return *panel.serverClient; }
    static void showArtifact(AgentChatWidget& panel, const QString& label, const QByteArray& content)
    {
        panel.showApprovalArtifactDialog(label, content);
    }
    static void present(AgentChatWidget& panel, const QJsonObject& event) { panel.presentApprovalRequest(event); }
    static void appendRecorded(AgentChatWidget& panel, const QJsonObject& event, const QJsonObject& decision,
                               const QString& prompt)
    {
        panel.appendRecordedApprovalCard(event, decision, prompt);
    }
    static void reviewPending(AgentChatWidget& panel, const PendingApproval& pending)
    {
        panel.pendingApproval = pending;
        panel.reviewPendingApprovalArtifact();
    }
};

} // namespace Agentic

namespace brantel::test {

template <typename T>
T* child(QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

inline QString statusText(QWidget& panel)
{
    return child<QLabel>(panel, "AgentStatus")->text();
}

// The saved runs are listed off the GUI thread: waits until the panel shows them (and the
// cards of the conversation shown before are deleted).
inline bool waitForHistory(QWidget& panel)
{
    const bool shown = QTest::qWaitFor(
        [&] { return statusText(panel) != QStringLiteral("Loading saved repository runs..."); }, 60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown;
}

// Waits until no more than `left` agent jobs are under way, then delivers what the ended ones
// posted: each continuation has run, or found its panel gone, when this returns.
inline bool deliverEndedAgentJobs(int left = 0)
{
    const bool ended = QTest::qWaitFor([left] { return Agentic::agentJobsRunning() <= left; }, 120000);
    QCoreApplication::sendPostedEvents();
    return ended;
}

// The conversation's top-level cards' object names, in order (question cards by their frame).
inline QStringList conversationCards(QWidget& panel)
{
    QStringList names;
    QLayout* layout = child<QWidget>(panel, "ConversationContainer")->layout();
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        if (!widget)
            continue;
        if (auto* question = widget->findChild<QFrame*>(QStringLiteral("QuestionCard")))
            names << question->objectName();
        else
            names << widget->objectName();
    }
    return names;
}

} // namespace brantel::test
