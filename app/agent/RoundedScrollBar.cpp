/*
 * Paints the scroll bar by hand in a single paint handler: the background first, then a handle
 * sized by the page step and placed by the value.
 */
#include "RoundedScrollBar.h"

#include <QPainter>

#include <algorithm>

namespace Agentic {

RoundedScrollBar::~RoundedScrollBar() = default;

void RoundedScrollBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x28, 0x2D, 0x37));
    if (minimum() >= maximum())
        return;
    const QRect track = rect().adjusted(1, 9, -1, -9);
    if (track.height() <= 0 || track.width() <= 0)
        return;
    const int range = maximum() - minimum();
    const int page = pageStep();
    // With a range of 100, a page step of 50 and a 300-pixel track, the handle gets 50 * 300 / 150
    // = 100 pixels; at 50 above the minimum it starts 50 * 200 / 100 = 100 pixels down. The 64-bit
    // products keep large ranges from overflowing.
    int length = range + page < 1 ? track.height() : int(qint64(page) * track.height() / (range + page));
    length = std::min(std::max(length, 38), track.height());
    const int free = std::max(track.height() - length, 0);
    const int offset = int(qint64(value() - minimum()) * free / range);
    const QRect handle(track.left(), track.top() + offset, track.width(), length);
    QPen pen(QColor(135, 194, 255, 210), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(QColor(0x2F, 0x81, 0xF7));
    const qreal radius = handle.width() / 2.0;
    painter.drawRoundedRect(handle, radius, radius);
}

} // namespace Agentic
