#include "MessageModel.h"

#include <QJsonDocument>

namespace brantel::collab {

MessageModel::MessageModel(QObject* parent) : QAbstractListModel(parent) {}

int MessageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(messages.size());
}

QVariant MessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= messages.size())
        return {};
    const ChatMessage& message = messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return message.content;
    case SenderRole:
        return message.sender;
    case TimestampRole:
        return message.timestamp;
    case TypeRole:
        return message.type;
    default:
        return {};
    }
}

ChatMessage& MessageModel::addMessage(const QString& sender, const QString& content, const QDateTime& timestamp,
                                      int type) {
    const int row = int(messages.size());
    beginInsertRows(QModelIndex(), row, row);
    messages.append({sender, content, timestamp, type});
    endInsertRows();
    return messages.last();
}

void MessageModel::addAIReview(const QJsonObject& analysis) {
    const QDateTime time = QDateTime::fromString(analysis.value(QLatin1String("timestamp")).toString(),
                                                 QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz"));
    addMessage(QStringLiteral("AI Review"), QString::fromUtf8(QJsonDocument(analysis).toJson(QJsonDocument::Indented)),
               time, 3);
}

void MessageModel::clear() {
    beginResetModel();
    messages.clear();
    endResetModel();
}

ChatMessage* MessageModel::messageAt(int row) {
    return row >= 0 && row < messages.size() ? &messages[row] : nullptr;
}

} // namespace brantel::collab
