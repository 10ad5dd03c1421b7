#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;

namespace brantel::collab {

// The discussion of one commit (both empty when the main window builds the panel).
class DiscussionChatWidget : public QWidget {
    Q_OBJECT
public:
    DiscussionChatWidget(QWidget* parent, const QString& commitId, const QString& repoPath);
    // Switches the discussion to another commit and repository.
    void setCommit(const QString& commitId, const QString& repoPath);
    // Adds an "AI Review" row holding the review's JSON (plain text; the JSON also as user data).
    void addAIReview(const QJsonObject& review);
    int messageCount() const;
    QString messageText(int row) const;

    QString commitId() const { return commit; }
    QString repositoryName() const { return repoName; }
    QString repositoryPath() const { return repoPath; }

private:
    void startSession();

    QLabel* header = nullptr;
    QListWidget* messages = nullptr;
    QLineEdit* input = nullptr;
    QPushButton* sendButton = nullptr;
    QString commit;
    QString repoPath;
    QString repoName;
};

} // namespace brantel::collab
