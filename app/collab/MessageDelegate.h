#pragma once

#include <QFont>
#include <QStyledItemDelegate>

namespace brantel::collab {

struct ChatReview;

// Draws the discussion chat's rows: ordinary messages as rounded bubbles (the user's own blue
// and right-aligned, everybody else's grey and left-aligned) with the sender's name above and
// the time below the text; AI review rows (type 3) as a security and code-review report across
// the whole row. sizeHint gives each row by the same geometry. Stateless: a review's JSON is
// read anew for every size and paint.
class MessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MessageDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The pixel heights of the review's two panels at the row width.
    static int securityReportHeight(const ChatReview& review, int width);
    static int codeReviewHeight(const ChatReview& review, int width);

private:
    void paintReview(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintMessage(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

} // namespace brantel::collab
