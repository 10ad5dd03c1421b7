#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace brantel::collab {

// One row of the discussion chat.
struct ChatMessage {
    QString sender;  // as the server names it (an e-mail address), "AI", or "AI Review"
    QString content; // the text; for a review row the analysis as indented JSON
    QDateTime timestamp;
    int type = 1; // 0 the user's own, 1 another participant's (the local AI's too), 3 an AI review
};

// The rows of the discussion chat, appended or all removed together. GUI thread.
class MessageModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SenderRole = Qt::UserRole, TimestampRole, TypeRole };

    explicit MessageModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Appends a row and returns it. A writer may change its content in place (the model sends
    // no dataChanged: the writer repaints); the reference lasts until the next append or clear.
    ChatMessage& addMessage(const QString& sender, const QString& content, const QDateTime& timestamp, int type);
    // An "AI Review" row (type 3) holding the analysis as indented JSON, at its "timestamp".
    void addAIReview(const QJsonObject& analysis);
    void clear();

    // The row, for writers that find their row again after appends (the local AI's answer).
    ChatMessage* messageAt(int row);

private:
    QList<ChatMessage> messages;
};

} // namespace brantel::collab
