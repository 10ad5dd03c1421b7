#include "AgentChatWidget.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace Agentic {

AgentChatWidget::AgentChatWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AgentChatWidget"));
    auto* layout = new QVBoxLayout(this);
    scope = new QLabel(this);
    scope->setObjectName(QStringLiteral("agentScopeLabel"));
    conversation = new QTextBrowser(this);
    conversation->setObjectName(QStringLiteral("agentConversation"));
    auto* row = new QHBoxLayout();
    input = new QLineEdit(this);
    input->setObjectName(QStringLiteral("agentInput"));
    input->setPlaceholderText(tr("Ask about this repository..."));
    sendButton = new QPushButton(tr("Send"), this);
    row->addWidget(input, 1);
    row->addWidget(sendButton);
    layout->addWidget(scope);
    layout->addWidget(conversation, 1);
    layout->addLayout(row);
    setRepositoryPath(QString());
}

void AgentChatWidget::setRepositoryPath(const QString& path) {
    // The event stream and approvals belong to the previous repository's run.
    pendingApproval.clear();
    repoPath = path.trimmed();
    scope->setText(repoPath.isEmpty() ? tr("No repository selected")
                                      : tr("Repository: %1").arg(QDir::toNativeSeparators(repoPath)));
    input->setEnabled(!repoPath.isEmpty());
    sendButton->setEnabled(!repoPath.isEmpty());
    reloadHistory();
}

void AgentChatWidget::reloadHistory() {
    // The stored threads of the repository come with the agent store; until then a switch
    // starts an empty conversation.
    conversation->clear();
}

void AgentChatWidget::scrollNow() {
    QScrollBar* bar = conversation->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void AgentChatWidget::scrollToBottom() {
    scrollNow();
    for (int delay : {40, 140, 280})
        QTimer::singleShot(delay, this, &AgentChatWidget::scrollNow);
}

} // namespace Agentic
