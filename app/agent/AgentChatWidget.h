#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTimer;

namespace Agentic {

// The repository analyst's chat: a conversation view and an input row. GUI thread only.
class AgentChatWidget : public QWidget {
    Q_OBJECT
public:
    explicit AgentChatWidget(QWidget* parent = nullptr);

    // Switches to another repository: drops the event stream and any pending approval, updates
    // the scope line and reloads the history. An empty path leaves no repository selected.
    void setRepositoryPath(const QString& path);
    QString repositoryPath() const { return repoPath; }
    // Scrolls to the end now and again after 40, 140 and 280 ms, as late layout moves the end.
    void scrollToBottom();

    QTextBrowser* conversationView() const { return conversation; }
    QLabel* scopeLabel() const { return scope; }

signals:
    void repositoryMutationCompleted(QString repoPath, QString action, QString resultId);

private:
    void scrollNow();
    void reloadHistory();

    QLabel* scope = nullptr;
    QTextBrowser* conversation = nullptr;
    QLineEdit* input = nullptr;
    QPushButton* sendButton = nullptr;
    QString repoPath;
    QString pendingApproval;
};

} // namespace Agentic
