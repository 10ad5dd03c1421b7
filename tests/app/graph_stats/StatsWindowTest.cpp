/*
 * Checks the commit statistics window and the contribution chart against known input. The window
 * tests that need a repository write a history with FastImportStream, import it into a temporary
 * directory, and wait for figuresReady before reading tables and labels by object name. The chart
 * tests do without git: they build ContributionData by hand, render the widget into an image and
 * compare pixels at positions taken from the widget's own geometry.
 */
#include "CommitStatsWidget.h"
#include "DeveloperContributionGraphWidget.h"
#include "ScriptedPrompts.h"
#include "StatsTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

using namespace brantel::stats;
using brantel::stats::test::FastImportStream;
using brantel::stats::test::importHistory;

namespace {

constexpr qint64 statsDay = 86400;

// Reads RFC 4180 text back into rows of fields.
QList<QStringList> parseCsv(const QString& text) {
    // A row is added only when its line feed is read, so the text has to end with one. Commas and
    // line feeds inside quotes are plain characters of the field.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one, so "a""b" reads as a"b. The extra step
            // skips the second quote, which would otherwise end the quoted part.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// Opens the window on a repository and waits for its figures.
std::unique_ptr<CommitStatsWidget> openWindow(const QString& path) {
    auto window = std::make_unique<CommitStatsWidget>(path);
    // The unique_ptr owns the window; deletion on close would free it a second time.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // wait() runs the event loop and counts only signals that arrive while it waits, so nothing
    // may run that loop between the constructor and this point.
    QSignalSpy ready(window.get(), &CommitStatsWidget::figuresReady);
    EXPECT_TRUE(ready.wait(60000));
    return window;
}

// A failed import is reported with git's message, but the path is still returned. The directory
// stays the caller's and is removed with it, so it has to be declared before the window that reads
// it.
QString historyOf(const QTemporaryDir& dir, const QByteArray& stream) {
    QString error;
    EXPECT_TRUE(importHistory(dir.path(), stream, error)) << error.toStdString();
    return dir.path();
}

} // namespace

// The ten commits lie a minute apart, from 40 days less 60 seconds ago to 40 days less 600 seconds
// ago. That is outside the past week and month but inside six months, hence the row 0,0,10,10,10.
TEST(StatsWindowTest, OneAuthorOfTenCommitsAndItsCsv) {
    QTemporaryDir dir;
    FastImportStream s;
    for (int i = 1; i <= 10; ++i)
        s.commit("main", i, "Solo", 40 * statsDay - i * 60, i - 1).file("a.cpp", QByteArray(i, 'x') + "\n");
    auto window = openWindow(historyOf(dir, s.text()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dev Stats"));
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("activityTable"));
    ASSERT_NE(table, nullptr);
    // One author, an empty separator row and the total make three. The separator has no items at
    // all, so item() gives null there and the export writes just its six commas.
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Solo"));
    EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("10"));
    EXPECT_EQ(table->item(0, 6)->text(), QStringLiteral("100.00%"));
    EXPECT_EQ(table->item(1, 0), nullptr) << "an empty row";
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("Total"));
    EXPECT_EQ(table->item(2, 6)->text(), QStringLiteral("100.00%"));
    EXPECT_EQ(tableToCsv(*table), QStringLiteral("Contributor,Past Week,Past Month,Past 6 Months,Past Year,Total,"
                                                 "Percentage\nSolo,0,0,10,10,10,100.00%\n,,,,,,\n"
                                                 "Total,0,0,10,10,10,100.00%\n"));
    auto* summary = window->findChild<QLabel*>(QStringLiteral("statsSummary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->text().contains(QStringLiteral("<b>Total Commits:</b> 10<br>")));
    EXPECT_TRUE(summary->text().contains(QStringLiteral("<b>Total Source Code Files:</b> 1<br>")));

    auto* loc = window->findChild<QTableWidget*>(QStringLiteral("locTable"));
    ASSERT_NE(loc, nullptr);
    ASSERT_EQ(loc->rowCount(), 1);
    EXPECT_EQ(loc->item(0, 0)->text(), QStringLiteral("Solo"));

    // Export through the prompts: the chosen file, then the success box; an unwritable file.
    brantel::test::ScriptedPrompts prompts;
    const QString csv = dir.filePath(QStringLiteral("activity.csv"));
    // One answer is queued per export, for the file dialog. The dialog and the message box after
    // it are both recorded, so shown grows to 2, 4 and 6; the cancelled export at the end adds the
    // dialog alone and makes 7.
    prompts.answer(csv);
    CommitStatsWidget::exportTableToCsv(table, window.get());
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), tableToCsv(*table));
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Save CSV"));
    EXPECT_EQ(prompts.shown[1].title, QStringLiteral("Success"));
    EXPECT_EQ(prompts.shown[1].text, QStringLiteral("Table exported to CSV successfully."));
    prompts.answer(dir.filePath(QStringLiteral("missing/folder/x.csv")));
    CommitStatsWidget::exportTableToCsv(table, window.get());
    ASSERT_EQ(prompts.shown.size(), 4);
    EXPECT_EQ(prompts.shown[3].title, QStringLiteral("Error"));
    EXPECT_EQ(prompts.shown[3].text, QStringLiteral("Could not open file for writing."));
    // A file that opens and cannot take the bytes (a full disk) is a failure, not a success.
    prompts.answer(QStringLiteral("/dev/full"));
    // This Linux device opens normally and refuses every write for lack of space, so the error can
    // surface only when bytes are written or flushed. Just the start of the message is compared,
    // leaving the reason after it open.
    CommitStatsWidget::exportTableToCsv(table, window.get());
    ASSERT_EQ(prompts.shown.size(), 6);
    EXPECT_EQ(prompts.shown[5].title, QStringLiteral("Error"));
    EXPECT_TRUE(prompts.shown[5].text.startsWith(QStringLiteral("Could not write the file: "))) << prompts.shown[5].text.toStdString();
    prompts.answer(QString());
    CommitStatsWidget::exportTableToCsv(table, window.get());
    EXPECT_EQ(prompts.shown.size(), 7) << "a cancelled dialog ends the export";
}

TEST(StatsWindowTest, CsvQuotesAndGuardsNames) {
    QTableWidget table(3, 2);
    table.setHorizontalHeaderLabels({QStringLiteral("Contributor"), QStringLiteral("Total")});
    // The name holds a comma, quotes and a line feed, each of which would split or garble the
    // field if it were written without quoting.
    const QString awkward = QStringLiteral("Doe, \"JD\"\nJunior");
    table.setItem(0, 0, new QTableWidgetItem(awkward));
    table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("3")));
    // A spreadsheet may run a cell starting with = or @ as a formula. The export puts an
    // apostrophe in front, so these two names deliberately do not come back unchanged.
    table.setItem(1, 0, new QTableWidgetItem(QStringLiteral("=HYPERLINK(\"x\")")));
    table.setItem(2, 0, new QTableWidgetItem(QStringLiteral("@evil")));
    const QList<QStringList> rows = parseCsv(tableToCsv(table));
    // The header and three table rows make four; the line feed inside the first name must not
    // count as a row end. The cells left unset in the second column also check that null items are
    // exported.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1], (QStringList{awkward, QStringLiteral("3")})) << "round trip";
    EXPECT_EQ(rows[2][0], QStringLiteral("'=HYPERLINK(\"x\")"));
    EXPECT_EQ(rows[3][0], QStringLiteral("'@evil"));
}

TEST(StatsWindowTest, AnEmptyRepository) {
    QTemporaryDir dir;
    auto window = openWindow(historyOf(dir, QByteArray()));
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("activityTable"));
    ASSERT_NE(table, nullptr);
    // With no authors only the separator and the total remain, so the total sits in row 1. Its
    // share has to be 0.00% although there is nothing to divide by.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("Total"));
    EXPECT_EQ(table->item(1, 6)->text(), QStringLiteral("0.00%"));
    EXPECT_EQ(window->findChild<QTableWidget*>(QStringLiteral("locTable"))->rowCount(), 0);
    const QString summary = window->findChild<QLabel*>(QStringLiteral("statsSummary"))->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("<b>Activity Date Range:</b>  to <br>")));
    EXPECT_TRUE(summary.contains(QStringLiteral("<b>Total Commits:</b> 0<br>")));
    EXPECT_TRUE(summary.contains(QStringLiteral("<b>Total Source Code Files:</b> 0<br>")));
}

TEST(StatsWindowTest, TheInterfaceStaysResponsiveWhileALongHistoryIsReadAndClosingCancels) {
    QTemporaryDir dir;
    FastImportStream s;
    // The commits run a minute apart up to the present. Every third is by Ben, and the 50 paths
    // are rewritten in turn with new numbers, so each commit has changed lines to count.
    for (int i = 1; i <= 5000; ++i)
        s.commit("main", i, i % 3 ? "Ann" : "Ben", 5000 * 60 - i * 60, i - 1)
            .file("src/f" + QByteArray::number(i % 50) + ".cpp", QByteArray::number(i) + "\n" + QByteArray::number(i * 7) + "\n");
    const QString path = historyOf(dir, s.text());

    auto window = std::make_unique<CommitStatsWidget>(path);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy ready(window.get(), &CommitStatsWidget::figuresReady);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    // The timer fires on the GUI thread, so the gap between two ticks shows how long the event
    // loop was held up. Ticks at 10, 20 and 290 ms give a longest gap of 270 and fail the limit of
    // 250.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // The clock starts before the timer because elapsed() is undefined on a clock that was never
    // started.
    clock.start();
    tick.start(10);
    ASSERT_TRUE(ready.wait(120000));
    tick.stop();
    EXPECT_LT(longest, 250) << "the GUI thread waited on the collection";
    auto* table = window->findChild<QTableWidget*>(QStringLiteral("activityTable"));
    // Two authors, the separator and the total.
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(3, 5)->text(), QStringLiteral("5000"));

    // A window closed while it collects stops its worker and leaves nothing behind.
    for (int i = 0; i < 3; ++i) {
        // No event loop runs between construction and close, so the window is still collecting
        // when it is closed and destroyed. The loop repeats this with a new window each time.
        auto early = std::make_unique<CommitStatsWidget>(path);
        EXPECT_TRUE(early->isCollecting());
        early->setAttribute(Qt::WA_DeleteOnClose, false);
        early->close();
        early.reset();
    }
    // Delivers what is still queued after the windows are gone, so a late call into one of them
    // would show up in this test.
    QCoreApplication::processEvents();
}

namespace {

// Gives each author a line from zero to a final net one smaller in size than the author before,
// ending 13 hours later. With sign 1, author 0 ends after 24 hours at 100 and author 12 after 180
// hours at 88, so the end points stay apart and within the ten days. Colours repeat after twelve,
// so author 12 shares that of author 0.
ContributionData chartData(int authors, std::int64_t sign) {
    ContributionData data;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);
    data.earliest = start;
    data.latest = start.addDays(10);
    for (int a = 0; a < authors; ++a) {
        ContributionSeries series;
        series.author = QStringLiteral("author%1").arg(a);
        series.points = {ContributionPoint{start, 0}, ContributionPoint{start.addSecs(3600 * (24 + 13 * a)), sign * (100 - a)}};
        series.finalNet = sign * (100 - a);
        series.color = seriesPalette().at(a % 12);
        data.series << series;
        data.minNet = std::min(data.minNet, sign * (100 - a));
        data.maxNet = std::max(data.maxNet, sign * (100 - a));
        ++data.commitCount;
    }
    return data;
}

// Renders without showing the window. The widget is resized first, so positions asked of it
// afterwards match the pixels of the returned image.
QImage paint(QWidget& widget) {
    widget.resize(1000, 600);
    QImage image(widget.size(), QImage::Format_ARGB32);
    widget.render(&image);
    return image;
}

// Compares each colour channel on its own; the slack absorbs blending at smoothed edges.
bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// The cases sit on the switch points: 999 stays whole and 1000 becomes 1.0k. The sign is kept and
// does not affect the choice of unit.
TEST(ContributionChartTest, NumbersAreAbbreviated) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"}, {999, "999"}, {-999, "-999"}, {1000, "1.0k"}, {1500, "1.5k"}, {-2500000, "-2.5M"}, {1000000, "1.0M"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(abbreviateCount(value), QString::fromLatin1(text)) << value;
}

TEST(ContributionChartTest, ASingleCommitSitsInTheMiddle) {
    ContributionData data;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
    // Equal ends make a time span of zero, which cannot be scaled to a width; the point is
    // expected at the centre instead. Its value equals maxNet, so it lies on the top edge.
    data.earliest = data.latest = when;
    data.series = {ContributionSeries{QStringLiteral("One"), {ContributionPoint{when, 40}}, 40, seriesPalette().at(0)}};
    data.maxNet = 40;
    data.commitCount = 1;
    DeveloperContributionGraphWidget chart(data);
    const QImage image = paint(chart);
    const QPointF point = chart.pointPosition(when, 40);
    EXPECT_DOUBLE_EQ(point.x(), chart.plotRect().center().x());
    EXPECT_DOUBLE_EQ(point.y(), chart.plotRect().top());
    EXPECT_TRUE(near(image.pixelColor(point.toPoint()), seriesPalette().at(0))) << "the end dot";
}

TEST(ContributionChartTest, AllNegativeNetsPutZeroOnTop) {
    const ContributionData data = chartData(3, -1);
    DeveloperContributionGraphWidget chart(data);
    // No net is above zero, so zero is the top of the scale and the smallest net, -100, lies on
    // the bottom edge.
    EXPECT_DOUBLE_EQ(chart.zeroLineY(), chart.plotRect().top());
    const QImage image = paint(chart);
    const QPointF lowest = chart.pointPosition(data.latest, data.minNet);
    EXPECT_DOUBLE_EQ(lowest.y(), chart.plotRect().bottom());
}

TEST(ContributionChartTest, ThirteenAuthorsTwelveDotsTenLegendRows) {
    const ContributionData data = chartData(13, 1);
    DeveloperContributionGraphWidget chart(data);
    const QImage image = paint(chart);
    const QPointF twelfth = chart.pointPosition(data.series[11].points.last().time, data.series[11].finalNet);
    EXPECT_TRUE(near(image.pixelColor(twelfth.toPoint()), data.series[11].color)) << "dot of series 12";
    const QPointF thirteenth = chart.pointPosition(data.series[12].points.last().time, data.series[12].finalNet);
    // The probe sits two pixels right and up of the end point, past the end of a line that climbs
    // to it but where a dot could reach. The tolerance is tighter so that a similar colour does
    // not pass for a dot.
    EXPECT_FALSE(near(image.pixelColor(thirteenth.toPoint() + QPoint(2, -2)), data.series[12].color, 8))
        << "series 13 has no dot";
    const QRectF legend = chart.legendRect();
    // These offsets follow the legend's layout, with rows 28 pixels apart: row 9 is probed 44 +
    // 252 + 7.5 pixels below the top. They have to change together with that layout.
    auto swatch = [&](int row) { return image.pixelColor(QPointF(legend.left() + 23, legend.top() + 44 + 28 * row + 7.5).toPoint()); };
    EXPECT_TRUE(near(swatch(9), data.series[9].color));
    EXPECT_TRUE(near(swatch(10), QColor(QStringLiteral("#1b1f27")))) << "ten rows only";
}

TEST(ContributionChartTest, NoHistoryShowsOnlyTheEmptyState) {
    DeveloperContributionGraphWidget chart{ContributionData{}};
    const QImage image = paint(chart);
    const QRectF plot = chart.plotRect();
    // Probes five pixels outside the plot's corner. The two background colours in this test differ
    // by only 4, 5 and 7 per channel, so the default tolerance of 24 could not tell them apart.
    EXPECT_TRUE(near(image.pixelColor(plot.adjusted(-5, -5, 0, 0).topLeft().toPoint()), QColor(QStringLiteral("#232832")), 2))
        << "no plot frame";
    EXPECT_TRUE(near(image.pixelColor(5, 5), QColor(QStringLiteral("#1f232b")), 2));
}
