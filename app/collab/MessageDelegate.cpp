/*
 * Measures and paints the rows of the discussion chat. Type 3 rows hold a code review, which is
 * parsed from the row's text on each call and shown as a headline with panels; other rows are
 * bubbles, at the right for type 0 and at the left otherwise. The view asks sizeHint for a row's
 * size and later calls paint, which measures the same text again to place its parts. Widths, fonts
 * and margins in the two paths therefore depend on each other, and a change to one usually needs
 * the same change in the other.
 */
#include "MessageDelegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "ChatReview.h"
#include "IconFont.h"
#include "Log.h"
#include "LogStream.h"
#include "MessageModel.h"
#include "StrText.h"

namespace brantel::collab {

namespace {

// The fourth number is the opacity out of 255: bubbles and panels let the chat's background show
// through, while the time is opaque.
const QColor ownBubble(0, 120, 212, 125);
const QColor otherBubble(90, 90, 90, 100);
const QColor timeColour(200, 200, 200, 255);
const QColor panelColour(0, 0, 0, 95);
const QColor headlineColour(QStringLiteral("#4682B4"));

constexpr char16_t warningGlyph = 0xF071;
constexpr char16_t checkGlyph = 0xF00C;
constexpr char16_t gearGlyph = 0xF013;

// Registered once: the loader registers the font again on every call.
const QFont& iconFont() {
    // A local static is made at first use, when the application object exists; a global font would
    // be loaded before main.
    static const QFont font = loadFontAwesomeFont();
    return font;
}

// Works on a copy, as the shared font is const and serves every size.
QFont iconFontAtPoints(int points) {
    QFont font = iconFont();
    font.setPointSize(points);
    return font;
}

QFont iconFontAtPixels(int pixels) {
    QFont font = iconFont();
    font.setPixelSize(pixels);
    return font;
}

QFont withPoints(const QFont& base, int points) {
    QFont font = base;
    font.setPointSize(points);
    return font;
}

// There is no default label, so a compiler can warn when ReviewLevel gains a value. Levels that
// are neither critical nor warning end in the green below.
QColor levelColour(const QString& level) {
    switch (reviewLevel(level)) {
    case ReviewLevel::Critical:
        return QColor(QStringLiteral("#D9534F"));
    case ReviewLevel::Warning:
        return QColor(QStringLiteral("#FFD700"));
    case ReviewLevel::Other:
        break;
    }
    return QColor(QStringLiteral("#32CD32"));
}

// Classifies with reviewLevel just as levelColour does, so that glyph and colour agree for the
// same text.
QString levelGlyph(const QString& level) {
    return QString(reviewLevel(level) == ReviewLevel::Other ? checkGlyph : warningGlyph);
}

// The rectangle limits only the width; its height of 0 does not cut the result, which grows with
// each wrapped line.
int wrappedHeight(const QFont& font, int width, const QString& text) {
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 0), Qt::TextWordWrap, text).height();
}

QString statusHeadline(const QString& status) {
    return levelGlyph(status) + QLatin1Char(' ') + reviewStatusText(status);
}

QString securityHeadline(const ReviewSecurityItem& item) {
    switch (reviewLevel(item.severity)) {
    case ReviewLevel::Critical:
        return QString(warningGlyph) + QStringLiteral(" Critical: ") + item.issue;
    case ReviewLevel::Warning:
        return QString(warningGlyph) + QStringLiteral(" Warning: ") + item.issue;
    case ReviewLevel::Other:
        break;
    }
    return QString(checkGlyph) + QStringLiteral(" Info: ") + item.issue;
}

QString optimizationHeadline(const ReviewOptimizationItem& item) {
    // Both values go in with one arg call, so a "%1" inside the issue text stays as it is.
    return QStringLiteral("%1  %2\n").arg(QString(gearGlyph), item.issue);
}

// Silent for a review without an optimization part; the count is logged only when that part is an
// array.
void logCodeReview(const ChatReview& review) {
    if (!review.hasOptimization)
        return;
    Vantorel::Log::info("Found code review\n");
    if (review.optimizationIsArray)
        Vantorel::Log::info(toStr(QStringLiteral("Found code review array with %1 optimization\n")
                                      .arg(review.optimization.size())));
}

// The row width; a view that lays its rows out before it has a width passes an empty rectangle.
int rowWidth(const QStyleOptionViewItem& option) {
    // A laid-out row has its own width. Otherwise the viewport's width stands in, and 0 is the
    // answer when the option names no item view.
    if (option.rect.width() > 0)
        return option.rect.width();
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    return view ? view->viewport()->width() : 0;
}

// Twelve-hour time, so 15:07 becomes "03:07 PM". An invalid timestamp gives an empty text and the
// bubble shows no time.
QString timeText(const QModelIndex& index) {
    const QDateTime time = index.data(MessageModel::TimestampRole).toDateTime();
    return time.isValid() ? time.toString(QStringLiteral("hh:mm AP")) : QString();
}

} // namespace

MessageDelegate::MessageDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Height of the security panel, 0 when the review has no such part. Text wraps at the width less
// 10 pixels on each side. Two items with an 18-pixel headline and a 36-pixel description give 2 *
// (18 + 36 + 10) + 10 = 138. paintReview also uses the result to place the second panel.
int MessageDelegate::securityReportHeight(const ChatReview& review, int width) {
    if (!review.hasSecurity)
        return 0;
    const QFont font = iconFontAtPoints(12);
    int height = 0;
    for (const ReviewSecurityItem& item : review.security)
        height += wrappedHeight(font, width - 20, securityHeadline(item)) +
                  wrappedHeight(font, width - 20, item.description) + 10;
    return height + 10;
}

// The same sum for the optimization panel, from each item's headline and suggestion.
int MessageDelegate::codeReviewHeight(const ChatReview& review, int width) {
    if (!review.hasOptimization)
        return 0;
    const QFont font = iconFontAtPoints(12);
    int height = 0;
    for (const ReviewOptimizationItem& item : review.optimization)
        height += wrappedHeight(font, width - 20, optimizationHeadline(item)) +
                  wrappedHeight(font, width - 20, item.suggestion) + 10;
    return height + 10;
}

// A review takes the full row width; a message takes only what its text or its time needs, and
// paintMessage uses that size for the bubble itself.
QSize MessageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = rowWidth(option);
    if (index.data(MessageModel::TypeRole).toInt() == 3) {
        const ChatReview review = readChatReview(index.data(Qt::DisplayRole).toString());
        logCodeReview(review);
        // Without a status only the top margin of 10 remains; with one, the wrapped headline and
        // 20 pixels around it.
        int header = 10;
        if (review.hasStatus)
            header = wrappedHeight(iconFontAtPoints(16), width - 20, statusHeadline(review.status)) + 20;
        return QSize(width, header + securityReportHeight(review, width) + codeReviewHeight(review, width));
    }
    // Messages wrap at three quarters of the row. In a row of 800 that is 600; a text of 300 by 40
    // and a time of 60 by 16 then give a size of 320 by 70.
    const int w75 = int(width * 0.75);
    const QRect content = QFontMetrics(withPoints(option.font, 12))
                              .boundingRect(QRect(0, 0, w75, 0), Qt::TextWordWrap, index.data(Qt::DisplayRole).toString());
    const QRect time =
        QFontMetrics(withPoints(option.font, 10)).boundingRect(QRect(0, 0, w75, 0), Qt::AlignRight, timeText(index));
    return QSize(std::max(content.width(), time.width()) + 20, content.height() + time.height() + 14);
}

// The view hands the same painter to one row after another, so save and restore keep the pens,
// brushes and fonts set here from reaching the next row.
void MessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int type = index.data(MessageModel::TypeRole).toInt();
    const Vantorel::Str typeLine = toStr(QStringLiteral("message type %1\n").arg(type));
    Vantorel::Log::info(typeLine);
    Vantorel::Log::printStream() << typeLine.c_str();
    Vantorel::Log::info(toStr(QStringLiteral("Time font point sise %1\n").arg(withPoints(option.font, 10).pointSize())));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (type == 3)
        paintReview(painter, option, index);
    else
        paintMessage(painter, option, index);
    painter->restore();
}

// Draws from top to bottom with y as the running offset from the row's top edge: headline, both
// panels, then the items over them.
void MessageDelegate::paintReview(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ChatReview review = readChatReview(index.data(Qt::DisplayRole).toString());
    logCodeReview(review);
    const QRect r = option.rect;
    const QFont body = withPoints(option.font, 12);
    int y = 10;
    if (review.hasStatus) {
        painter->setFont(iconFontAtPixels(16));
        painter->setPen(levelColour(review.status));
        const QRect box(r.left() + 10, r.top() + 10, r.width() - 15, r.height());
        const QString headline = statusHeadline(review.status);
        painter->drawText(box.adjusted(-2, -12, 0, 0), Qt::TextWordWrap, headline);
        // Moves y below the headline, however many lines it wrapped to.
        y = painter->fontMetrics().boundingRect(box, Qt::TextWordWrap, headline).height() + 15;
    }
    const int width = sizeHint(option, index).width();
    const int security = securityReportHeight(review, r.width());
    const int codeReview = codeReviewHeight(review, r.width());
    painter->setPen(Qt::NoPen);
    painter->setBrush(panelColour);
    // Panels come before the texts, which would otherwise be covered. With a headline of 25, y is
    // 40; a security height of 138 puts the first panel at 30 to 178 and the second at 188, a gap
    // of 10.
    painter->drawRoundedRect(QRect(r.x(), r.y() + y - 10, width, security + 10), 10, 10, Qt::AbsoluteSize);
    painter->drawRoundedRect(QRect(r.x(), r.y() + y + security + 10, width, codeReview), 10, 10, Qt::AbsoluteSize);
    painter->setBrush(Qt::NoBrush);

    for (const ReviewSecurityItem& item : review.security) {
        painter->setFont(iconFontAtPixels(12));
        // Text is drawn with the pen, which the panels left at NoPen, so a colour has to be set
        // before the first drawText.
        painter->setPen(levelColour(item.severity));
        const QString title = levelGlyph(item.severity) + QLatin1Char(' ') + item.severity + QStringLiteral(": ") + item.issue;
        const QRect titleBox(r.left() + 10, r.top() + y, r.width() - 20, r.height());
        painter->drawText(titleBox, Qt::TextWordWrap, title);
        const int titleHeight = QFontMetrics(body).boundingRect(titleBox, Qt::TextWordWrap, title).height();
        painter->setPen(Qt::white);
        const QRect descriptionBox(r.left() + 10, r.top() + y + titleHeight + 5, r.width() - 20, r.height());
        painter->drawText(descriptionBox, Qt::TextWordWrap, item.description);
        const int descriptionHeight =
            QFontMetrics(body).boundingRect(descriptionBox, Qt::TextWordWrap, item.description).height();
        // Carries y past this item, so the next one, or the first optimization, starts below it.
        y += titleHeight + descriptionHeight + 30;
    }
    if (review.hasOptimization) {
        painter->setFont(iconFontAtPoints(12));
        for (const ReviewOptimizationItem& item : review.optimization) {
            const QString headline = optimizationHeadline(item);
            painter->setPen(headlineColour);
            const QRect headlineBox(r.left() + 10, r.top() + y + 10, r.width() - 20, r.height());
            painter->drawText(headlineBox, Qt::TextWordWrap, headline);
            const int headlineHeight = QFontMetrics(body).boundingRect(headlineBox, Qt::TextWordWrap, headline).height();
            painter->setPen(Qt::white);
            const QRect suggestionBox(r.left() + 10, r.top() + y + headlineHeight, r.width() - 20, r.height());
            painter->drawText(suggestionBox, Qt::TextWordWrap, item.suggestion);
            y += headlineHeight +
                 QFontMetrics(body).boundingRect(suggestionBox, Qt::TextWordWrap, item.suggestion).height();
        }
    }
}

// Draws the bubble first and then sender, text and time over it, all placed relative to the
// bubble.
void MessageDelegate::paintMessage(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool own = index.data(MessageModel::TypeRole).toInt() == 0;
    const QString content = index.data(Qt::DisplayRole).toString();
    const QFont body = withPoints(option.font, 12);
    // Must use the same font and the same three quarters of rowWidth as sizeHint: the height found
    // here decides where the time goes.
    const QRect text =
        QFontMetrics(body).boundingRect(QRect(0, 0, int(rowWidth(option) * 0.75), 0), Qt::TextWordWrap, content);
    const QSize size = sizeHint(option, index);
    // Own messages end at the row's right edge. In a row from 0 to 799, a bubble 320 wide starts
    // at 479.
    const QRect bubble(own ? option.rect.right() - size.width() : option.rect.left(), option.rect.top(), size.width(),
                       size.height());
    painter->setPen(Qt::NoPen);
    painter->setBrush(own ? ownBubble : otherBubble);
    painter->drawRoundedRect(bubble, 10, 10, Qt::AbsoluteSize);
    painter->setBrush(Qt::NoBrush);

    const QString sender = index.data(MessageModel::SenderRole).toString();
    // Shows an address by the part before the "@", and a sender without one in full.
    const qsizetype at = sender.indexOf(QLatin1Char('@'));
    painter->setFont(body);
    painter->setPen(Qt::white);
    // The box starts 18 pixels above the bubble, so the name stands over it, in space that
    // sizeHint does not count.
    if (own)
        painter->drawText(bubble.adjusted(10, -18, -10, 0), Qt::AlignRight, at < 0 ? sender : sender.left(at));
    else
        painter->drawText(bubble.adjusted(10, -18, 0, 0), Qt::AlignLeft, at < 0 ? sender : sender.left(at));
    painter->drawText(bubble.adjusted(10, 10, 0, 0), Qt::TextWordWrap, content);
    painter->setFont(withPoints(option.font, 10));
    painter->setPen(timeColour);
    // The text starts 10 pixels down, so adding its height puts the time right under it: for a
    // text 40 high at 50, leaving 20 of the bubble's 70 pixels.
    painter->drawText(bubble.adjusted(0, text.height() + 10, -10, 0), Qt::AlignRight, timeText(index));
}

} // namespace brantel::collab
