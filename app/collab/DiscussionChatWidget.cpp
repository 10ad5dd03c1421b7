#include "DiscussionChatWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace brantel::collab {

DiscussionChatWidget::DiscussionChatWidget(QWidget* parent, const QString& commitId, const QString& repoPath)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DiscussionChatWidget"));

    auto* layout = new QVBoxLayout(this);
    header = new QLabel(this);
    messages = new QListWidget(this);
    auto* row = new QHBoxLayout();
    input = new QLineEdit(this);
    sendButton = new QPushButton(tr("Send"), this);
    row->addWidget(input, 1);
    row->addWidget(sendButton);
    layout->addWidget(header);
    layout->addWidget(messages, 1);
    layout->addLayout(row);
    setCommit(commitId, repoPath);
}

void DiscussionChatWidget::setCommit(const QString& commitId, const QString& path) {
    commit = commitId;
    repoPath = path;
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
    repoName = path.trimmed().isEmpty() ? QString() : QFileInfo(cleaned).fileName();
    messages->clear();
    startSession();
}

void DiscussionChatWidget::addAIReview(const QJsonObject& review) {
    const QString json = QString::fromUtf8(QJsonDocument(review).toJson(QJsonDocument::Indented)).trimmed();
    auto* item = new QListWidgetItem(QStringLiteral("AI Review\n") + json, messages);
    item->setData(Qt::UserRole, json);
}

int DiscussionChatWidget::messageCount() const {
    return messages->count();
}

QString DiscussionChatWidget::messageText(int row) const {
    const QListWidgetItem* item = messages->item(row);
    return item ? item->text() : QString();
}

void DiscussionChatWidget::startSession() {
    // The conversation with the collaboration server starts once a commit is chosen.
    header->setText(commit.isEmpty() ? tr("Discussion") : tr("Discussion of %1").arg(commit.left(8)));
    const bool open = !commit.isEmpty();
    input->setEnabled(open);
    sendButton->setEnabled(open);
}

} // namespace brantel::collab
