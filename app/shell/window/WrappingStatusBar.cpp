/*
 * Lets a status bar show a message on several lines by drawing the message itself and setting its
 * own minimum height to fit. A changed message or a changed width leads to fitMessage, which
 * measures the wrapped text; paintEvent then draws it with the same area and flags. The two must
 * stay in step, or text is measured for one width and drawn in another.
 */
#include "WrappingStatusBar.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace brantel::window {

namespace {

constexpr int sideMargin = 6;
constexpr int lineMargin = 2;
constexpr int messageFlags = Qt::AlignLeading | Qt::AlignVCenter | Qt::TextWordWrap;

} // namespace

WrappingStatusBar::WrappingStatusBar(QWidget* parent) : QStatusBar(parent)
{
    connect(this, &QStatusBar::messageChanged, this, [this] { fitMessage(); });
}

QRect WrappingStatusBar::messageArea() const
{
    // While a message shows, the widgets still visible are the permanent ones (and the grip).
    int end = width() - sideMargin;
    for (const QObject* child : children())
        if (const auto* widget = qobject_cast<const QWidget*>(child); widget && widget->isVisible())
            end = std::min(end, widget->geometry().left() - sideMargin);
    // Both corners are inclusive, hence the extra 1 in the height. In a bar 800 wide and 22 high,
    // with a permanent widget starting at x 700, the area runs from 6 to 694 and from 2 to 19. The
    // max keeps the right edge from passing the left one when the widgets leave no room.
    return QRect(QPoint(sideMargin, lineMargin), QPoint(std::max(sideMargin, end), height() - 1 - lineMargin));
}

void WrappingStatusBar::paintEvent(QPaintEvent* event)
{
    const QString message = currentMessage();
    if (message.isEmpty()) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().windowText().color());
    painter.drawText(messageArea(), messageFlags, message);
}

void WrappingStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    // Raising the minimum height causes a resize as well. Reacting to the width alone keeps
    // fitMessage from setting itself off again.
    if (event->size().width() != event->oldSize().width())
        fitMessage();
}

void WrappingStatusBar::fitMessage()
{
    const QString message = currentMessage();
    int needed = 0;
    if (!message.isEmpty()) {
        const QRect area = messageArea();
        // The very tall rectangle leaves the height unbounded, so that only the width makes the
        // text wrap. An empty message keeps needed at 0, which lifts the minimum and lets the bar
        // shrink back.
        needed = fontMetrics().boundingRect(QRect(0, 0, area.width(), 1 << 20), messageFlags, message).height() +
                 2 * lineMargin + 1;
    }
    // One line fits the bar's own height; only a longer message raises it.
    if (needed != minimumHeight())
        setMinimumHeight(needed);
    update();
}

} // namespace brantel::window
