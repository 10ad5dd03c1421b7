#pragma once

#include "CommitStats.h"

#include <QRectF>
#include <QWidget>

namespace brantel::stats {

// "1.5k", "-2.5M", "999".
QString abbreviateCount(std::int64_t value);

// The contribution chart: one step line of cumulative net lines per author over the project's
// time span, a value axis, a dashed zero line, three dates and a legend. Paints only.
class DeveloperContributionGraphWidget : public QWidget {
    Q_OBJECT
public:
    explicit DeveloperContributionGraphWidget(const ContributionData& data, QWidget* parent = nullptr);

    // The chart's areas for the widget's current size (logical pixels).
    QRectF cardRect() const;
    QRectF plotRect() const;
    QRectF legendRect() const;
    // Where a point of a series lands in the plot.
    QPointF pointPosition(const QDateTime& time, std::int64_t value) const;
    // The zero line's height.
    double zeroLineY() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A copy, fixed at creation; every repaint draws from it.
    ContributionData chart;
};

} // namespace brantel::stats
