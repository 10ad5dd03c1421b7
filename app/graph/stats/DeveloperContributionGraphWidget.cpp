/*
 * Paints contribution figures as step lines with axes and a legend. Geometry is worked out afresh
 * from the widget's size: cardRect() insets it, plotRect() takes its share of the card, and
 * legendRect() hangs off the plot's right edge. pointPosition() and zeroLineY() map values into
 * that plot, and paintEvent() draws back to front, ending after the heading when there is nothing
 * to plot. The value range is computed separately in those two mappings and in paintEvent(), and
 * must stay the same in all three, or labels, zero line and curves drift apart.
 */
#include "DeveloperContributionGraphWidget.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

namespace brantel::stats {

namespace {

double clampUnit(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// The "n/a" can only show up in the heading: the axis dates are drawn after paintEvent() has
// checked both ends.
QString chartDate(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("n/a");
}

} // namespace

QString abbreviateCount(std::int64_t value) {
    // The magnitude only picks the unit; the signed value is what gets divided, so -1500 becomes
    // "-1.5k" and 1000 becomes "1.0k".
    const std::int64_t magnitude = value < 0 ? -value : value;
    if (magnitude >= 1000000)
        return QString::number(double(value) / 1000000.0, 'f', 1) + QLatin1Char('M');
    if (magnitude < 1000)
        return QString::number(value);
    return QString::number(double(value) / 1000.0, 'f', 1) + QLatin1Char('k');
}

DeveloperContributionGraphWidget::DeveloperContributionGraphWidget(const ContributionData& data, QWidget* parent)
    : QWidget(parent), chart(data) {}

QRectF DeveloperContributionGraphWidget::cardRect() const {
    return QRectF(rect()).adjusted(18, 18, -18, -18);
}

QRectF DeveloperContributionGraphWidget::plotRect() const {
    const QRectF card = cardRect();
    const double legendWidth = std::min(0.28 * card.width(), 300.0);
    // The 128 is the 82 left of the plot for value labels, the 28 between plot and legend, and 18
    // right of the legend. A card 1000 wide gives a legend of 280 and a plot of 592. The 180 is
    // 104 above for the heading and 76 below for the dates.
    return QRectF(card.left() + 82, card.top() + 104, card.width() - legendWidth - 128, card.height() - 180);
}

QRectF DeveloperContributionGraphWidget::legendRect() const {
    const QRectF card = cardRect();
    const QRectF plot = plotRect();
    const double legendWidth = std::min(0.28 * card.width(), 300.0);
    return QRectF(plot.right() + 28, plot.top(), legendWidth, plot.height());
}

double DeveloperContributionGraphWidget::zeroLineY() const {
    const QRectF plot = plotRect();
    // Zero is pulled into the range even when all nets lie on one side of it, so the zero line has
    // a place in the plot.
    const std::int64_t lo = std::min<std::int64_t>(chart.minNet, 0);
    const std::int64_t hi = std::max<std::int64_t>(chart.maxNet, 0);
    if (hi == lo)
        return plot.center().y();
    // With minNet -500 and maxNet 1500 this is 500 / 2000, a quarter of the height above the
    // bottom.
    return plot.bottom() - plot.height() * clampUnit(double(-lo) / double(hi - lo));
}

QPointF DeveloperContributionGraphWidget::pointPosition(const QDateTime& time, std::int64_t value) const {
    const QRectF plot = plotRect();
    const std::int64_t lo = std::min<std::int64_t>(chart.minNet, 0);
    const std::int64_t hi = std::max<std::int64_t>(chart.maxNet, 0);
    const double span = hi == lo ? 1.0 : double(hi - lo);
    const qint64 t0 = chart.earliest.toSecsSinceEpoch();
    const qint64 t1 = chart.latest.toSecsSinceEpoch();
    // When the first and last commit share a second there is no time span to divide by, so every
    // point goes to the middle.
    const double x = t0 == t1 ? plot.center().x()
                              : plot.left() + plot.width() * clampUnit(double(time.toSecsSinceEpoch() - t0) / double(t1 - t0));
    // Screen y grows downwards, hence the subtraction from the bottom. Clamping holds a value
    // outside the range at the plot's edge.
    const double y = hi == lo ? plot.center().y() : plot.bottom() - plot.height() * clampUnit(double(value - lo) / span);
    return QPointF(x, y);
}

void DeveloperContributionGraphWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), QColor(QStringLiteral("#1f232b")));
    const QRectF card = cardRect();
    painter.setPen(QPen(QColor(QStringLiteral("#353c49")), 1));
    painter.setBrush(QColor(QStringLiteral("#232832")));
    painter.drawRoundedRect(card, 14, 14);

    QFont titleFont = painter.font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 5);
    titleFont.setWeight(QFont::Weight(700));
    painter.setFont(titleFont);
    painter.setPen(QColor(QStringLiteral("#f0f4ff")));
    painter.drawText(card.adjusted(24, 20, -24, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Developer Contribution Over Time"));

    QFont subtitleFont = titleFont;
    // Takes back the 5 points added for the title, but never goes below 8: a base of 9 gives 14
    // and 9, a base of 7 gives 12 and 8.
    subtitleFont.setPointSizeF(std::max(8.0, titleFont.pointSizeF() - 5));
    subtitleFont.setWeight(QFont::Weight(400));
    painter.setFont(subtitleFont);
    painter.setPen(QColor(QStringLiteral("#aeb7c6")));
    painter.drawText(card.adjusted(24, 52, -24, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Cumulative net LOC by author (insertions - deletions). %1 commits, %2 net LOC, "
                                    "%3 to %4.")
                         .arg(chart.commitCount)
                         .arg(abbreviateCount(chart.insertions - chart.deletions), chartDate(chart.earliest), chartDate(chart.latest)));

    // Placed after the heading, so an empty chart still shows its title and totals. Everything
    // below relies on both dates being valid and on at least one series.
    if (chart.series.isEmpty() || !chart.earliest.isValid() || !chart.latest.isValid()) {
        QFont emptyFont = subtitleFont;
        emptyFont.setPointSizeF(subtitleFont.pointSizeF() + 3);
        emptyFont.setWeight(QFont::Weight(700));
        painter.setFont(emptyFont);
        painter.setPen(QColor(QStringLiteral("#8f98a8")));
        painter.drawText(card, Qt::AlignCenter, QStringLiteral("No commit history available for graphing."));
        return;
    }

    const QRectF plot = plotRect();
    const QRectF legend = legendRect();
    painter.setPen(QPen(QColor(QStringLiteral("#465062")), 1));
    painter.setBrush(QColor(QStringLiteral("#1b1f27")));
    // The panel reaches 10 pixels beyond the plot, which leaves room for the end dots of radius 4
    // on points at its edges.
    painter.drawRoundedRect(plot.adjusted(-10, -10, 10, 10), 10, 10);

    const std::int64_t lo = std::min<std::int64_t>(chart.minNet, 0);
    const std::int64_t hi = std::max<std::int64_t>(chart.maxNet, 0);
    const double span = hi == lo ? 1.0 : double(hi - lo);
    painter.setFont(subtitleFont);
    // Six grid lines from the lowest value up. A range of -500 to 1500 is labelled -500, -100,
    // 300, 700, 1.1k and 1.5k, so zero can fall between two lines and gets a dashed line of its
    // own.
    for (int i = 0; i <= 5; ++i) {
        const double y = plot.bottom() - plot.height() * i / 5.0;
        painter.setPen(QPen(QColor(QStringLiteral("#313847")), 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(QColor(QStringLiteral("#9aa5b5")));
        painter.drawText(QRectF(card.left() + 18, y - 10, 56, 20), Qt::AlignRight | Qt::AlignVCenter,
                         abbreviateCount(lo + std::int64_t(span * i / 5.0)));
    }

    const double y0 = zeroLineY();
    painter.setPen(QPen(QColor(QStringLiteral("#677287")), 1, Qt::DashLine));
    painter.drawLine(QPointF(plot.left(), y0), QPointF(plot.right(), y0));

    painter.setPen(QPen(QColor(QStringLiteral("#6f7b90")), 1.2));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());

    painter.setPen(QColor(QStringLiteral("#9aa5b5")));
    // Half the difference is added to the start, which matches the plot's centre because
    // pointPosition() is linear in time.
    const QDateTime middle =
        QDateTime::fromSecsSinceEpoch(chart.earliest.toSecsSinceEpoch() +
                                      (chart.latest.toSecsSinceEpoch() - chart.earliest.toSecsSinceEpoch()) / 2);
    const double dateTop = plot.bottom() + 18;
    painter.drawText(QRectF(plot.left() - 90, dateTop, 180, 24), Qt::AlignLeft | Qt::AlignTop, chartDate(chart.earliest));
    painter.drawText(QRectF(plot.center().x() - 90, dateTop, 180, 24), Qt::AlignHCenter | Qt::AlignTop,
                     chartDate(middle));
    painter.drawText(QRectF(plot.right() - 90, dateTop, 180, 24), Qt::AlignRight | Qt::AlignTop, chartDate(chart.latest));

    // Drawn from last to first so that the series at the front of the list end up on top. The
    // first 12 are nearly opaque and get an end dot, the first 6 also a thicker line; the rest
    // stay faint in the background.
    for (int k = int(chart.series.size()) - 1; k >= 0; --k) {
        const ContributionSeries& s = chart.series.at(k);
        if (s.points.isEmpty())
            continue;
        QColor colour = s.color;
        colour.setAlpha(k < 12 ? 230 : 72);
        QPen pen(colour, k < 6 ? 2.4 : 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        QPainterPath path;
        QPointF previous = pointPosition(s.points.first().time, s.points.first().cumulativeNet);
        path.moveTo(previous);
        for (int i = 1; i < s.points.size(); ++i) {
            const QPointF next = pointPosition(s.points.at(i).time, s.points.at(i).cumulativeNet);
            // The net holds until the next point, so the line runs level to the new time and then
            // jumps. From (100, 300) to (160, 250) it turns at (160, 300). Points have to be in
            // time order, or the line runs backwards.
            path.lineTo(next.x(), previous.y());
            path.lineTo(next);
            previous = next;
        }
        painter.setPen(pen);
        // Without this the path would be filled with the brush left over from the panel or from
        // the previous series' dot.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        if (k < 12) {
            painter.setPen(QPen(QColor(QStringLiteral("#10131a")), 1));
            painter.setBrush(s.color);
            // After the loop previous holds the last point. For a series with a single point the
            // path has no segment, so this dot is its only mark.
            painter.drawEllipse(previous, 4, 4);
        }
    }

    painter.setPen(QPen(QColor(QStringLiteral("#465062")), 1));
    painter.setBrush(QColor(QStringLiteral("#1b1f27")));
    painter.drawRoundedRect(legend, 10, 10);
    QFont legendTitle = subtitleFont;
    legendTitle.setWeight(QFont::Weight(700));
    painter.setFont(legendTitle);
    painter.setPen(QColor(QStringLiteral("#dfe6f3")));
    painter.drawText(legend.adjusted(14, 12, -14, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Top Contributors"));
    painter.setFont(subtitleFont);
    // The legend follows the list's order, as the line styles do. With 14 series it shows 10 rows
    // and "+ 4 more contributor(s)" in the place of an eleventh row.
    const int rows = std::min<int>(int(chart.series.size()), 10);
    for (int j = 0; j < rows; ++j) {
        const ContributionSeries& s = chart.series.at(j);
        const double y = legend.top() + 44 + 28 * j;
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.color);
        painter.drawRoundedRect(QRectF(legend.left() + 14, y + 5, 18, 5), 2, 2);
        painter.setPen(QColor(QStringLiteral("#cdd6e5")));
        // Measured with the painter's current font, so the subtitle font has to be set before the
        // loop. The limit is 2 pixels narrower than the text box below.
        const QString name = painter.fontMetrics().elidedText(s.author, Qt::ElideRight, int(legend.width() - 112));
        painter.drawText(QRectF(legend.left() + 42, y - 2, legend.width() - 110, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         name);
        painter.setPen(QColor(QStringLiteral("#9aa5b5")));
        painter.drawText(QRectF(legend.right() - 78, y - 2, 64, 20), Qt::AlignRight | Qt::AlignVCenter,
                         abbreviateCount(s.finalNet));
    }
    if (chart.series.size() > rows) {
        painter.setPen(QColor(QStringLiteral("#7f899a")));
        painter.drawText(legend.adjusted(14, 44 + 28 * rows, -14, 0), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("+ %1 more contributor(s)").arg(chart.series.size() - rows));
    }
}

} // namespace brantel::stats
