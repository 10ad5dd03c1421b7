/*
 * Applies the themes to a live offscreen application and compares the sheet, palette and style
 * that Qt then reports with text read straight from the compiled-in resources. The fixture reads
 * the dark sheet once per test as the reference from which the other expectations are built. Sheet
 * and palette belong to the whole application, so each theme is checked against what the one
 * before it left behind. Pixel ratio needs an application of its own per value, so that test does
 * without the fixture.
 */
#include "Themes.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QWidget>

// The dark sheet's resource, compiled into the shell library.
extern int qInitResources_brantel_dark_style();
extern int qCleanupResources_brantel_dark_style();

using namespace brantel;

namespace {

// A resource that cannot be opened gives a null string, so a test that compares with the result
// first has to know that it is not empty.
QString resource(const QString& path) {
    QFile file(path);
    if (!file.open(QFile::ReadOnly | QFile::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Both %1 markers take the same width. The spaces count, because callers compare the text exactly.
QString scrollBars(int width) {
    return QString(" QScrollBar:vertical{width: %1px;}  QScrollBar:horizontal{height: %1px;} ").arg(width);
}

// While a style sheet is set the application's style is the sheet's proxy; dropping the sheet
// shows the style below it.
void expectFusionBelowTheSheet() {
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
    qApp->setStyleSheet(sheet);
}

class ThemesTest : public ::testing::Test {
protected:
    test::OffscreenApp app;
    const QString dark = resource(":qdarkstyle/style.qss");
};

TEST_F(ThemesTest, DarkBlueSheetIsTheDarkSheetWithItsColoursReplaced) {
    ASSERT_FALSE(dark.isEmpty());
    // No replacement is itself a colour of a later row, so the order of the rows does not change
    // the result.
    const std::pair<QStringList, QString> table[] = {
        {{"#201f1f"}, "#1c1e24"},
        {{"#2a2929", "#302f2f"}, "#272931"},
        {{"#393838", "#393939", "#3a3939", "#403f3f", "#404040", "#434343", "#444", "#454545", "#484846", "#4a4949",
          "#4a4a4a", "#505050", "#5a5959"},
         "#33373f"},
        {{"#605f5f", "#616161", "#626873", "#656565", "#6a6969", "#6c6c6c", "#727272"}, "#37528c"},
        {{"#3d8ec9", "#777777", "#787876"}, "#4062a5"},
        {{"#a8a8a8", "#b1b1b1", "#bbb"}, "#b0b1b3"},
    };
    QString expected = dark;
    for (const auto& [colours, replacement] : table) {
        // The lookahead keeps a short colour from matching the start of a longer one: "#444;" is
        // replaced, "#444444" is not.
        for (const QString& colour : colours)
            expected.replace(QRegularExpression(colour + "(?![0-9a-fA-F])", QRegularExpression::CaseInsensitiveOption),
                             replacement);
    }
    // The two sheets must match exactly, so an edit to either one has to be carried over to the
    // other.
    EXPECT_EQ(resource(":qdarkstylex/stylex.qss"), expected);
    // The sheet really uses the colours, in both letter cases, so the themes change something.
    EXPECT_TRUE(dark.contains("#201F1F"));
    EXPECT_TRUE(dark.contains("#201f1f"));
    EXPECT_TRUE(dark.contains("#444;"));
}

TEST_F(ThemesTest, EveryIconTheSheetNamesLoads) {
    QSet<QString> icons;
    const QRegularExpression url(QStringLiteral("url\\((:[^)]+)\\)"));
    for (auto it = url.globalMatch(dark); it.hasNext();)
        icons.insert(it.next().captured(1));
    // The set holds each path once. The fixed count also catches a pattern that matches nothing,
    // which would let the loop below pass without a check.
    EXPECT_EQ(icons.size(), 41);
    for (const QString& icon : icons) {
        SCOPED_TRACE(icon.toStdString());
        const QImage image(icon);
        EXPECT_FALSE(image.isNull());
    }
}

TEST_F(ThemesTest, DarkThemesSetFusionThePaletteAndTheSheetWithScrollBars) {
    QWidget window;
    window.resize(1400, 1000);
    for (const bool blue : {false, true}) {
        SCOPED_TRACE(blue ? "dark blue" : "dark");
        // Cleared so that the second pass cannot succeed on the sheet left by the first.
        qApp->setStyleSheet(QString());
        blue ? applyDarkXTheme() : applyDarkTheme();
        const QPalette palette = QApplication::palette();
        EXPECT_EQ(palette.color(QPalette::Window), QColor(53, 53, 53));
        EXPECT_EQ(palette.color(QPalette::WindowText), QColor(Qt::lightGray));
        EXPECT_EQ(palette.color(QPalette::Base), QColor(25, 25, 25));
        EXPECT_EQ(palette.color(QPalette::Text), QColor(240, 240, 240));
        EXPECT_EQ(palette.color(QPalette::Highlight), QColor(42, 130, 218));
        EXPECT_EQ(palette.color(QPalette::HighlightedText), QColor(Qt::black));
        const QString sheet = blue ? resource(":qdarkstylex/stylex.qss") : dark;
        EXPECT_EQ(qApp->styleSheet(), sheet + scrollBars(16));
        expectFusionBelowTheSheet();
    }
}

TEST_F(ThemesTest, BlackAndWhiteReplaceOnlyTheirExactSpellings) {
    // The blue sheet has no #201f1f in either case. Finding it after the black theme shows that
    // black starts from the dark sheet, not from the one in force.
    applyDarkXTheme();
    const QPalette before = QApplication::palette();

    applyBlackTheme();
    QString sheet = qApp->styleSheet();
    EXPECT_FALSE(sheet.contains("201F1F"));
    EXPECT_TRUE(sheet.contains("#201f1f"));
    EXPECT_FALSE(sheet.contains("#444;"));
    EXPECT_FALSE(sheet.contains("6c6c6c"));
    EXPECT_TRUE(sheet.contains("#363636"));
    EXPECT_TRUE(sheet.endsWith(scrollBars(16)));
    EXPECT_EQ(QApplication::palette(), before);

    expectFusionBelowTheSheet();

    applyWhiteTheme();
    sheet = qApp->styleSheet();
    EXPECT_FALSE(sheet.contains("silver"));
    EXPECT_FALSE(sheet.contains("3A3939"));
    EXPECT_TRUE(sheet.contains("#DCDDDE"));
    EXPECT_TRUE(sheet.contains("#0A0A0A"));
    EXPECT_TRUE(sheet.contains("#201f1f"));
    EXPECT_FALSE(sheet.contains("201F1F"));
}

TEST_F(ThemesTest, MissingSheetLeavesTheTooltipSheetOrThePreviousOne) {
    applyDarkTheme();
    const QString previous = qApp->styleSheet();
    // The checks up to the matching init call are EXPECTs, which go on after a failure, so the
    // resource is always registered again.
    qCleanupResources_brantel_dark_style();
    applyBlackTheme();
    EXPECT_EQ(qApp->styleSheet(), previous);
    applyDarkTheme();
    EXPECT_EQ(qApp->styleSheet(),
              "QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid white; }");
    qInitResources_brantel_dark_style();
    applyDarkTheme();
    EXPECT_EQ(qApp->styleSheet(), previous);
}

TEST_F(ThemesTest, ResizeForDpiScalesByLogicalDpi) {
    QWidget widget;
    ASSERT_EQ(widget.logicalDpiX(), 96);
    widget.resize(1400, 1000);
    // 96 / 140 is about 0.686. The width becomes 960, and the height of 685.7 is cut to 685.
    EXPECT_NEAR(resizeForDpi(&widget, 140.0f), 0.686f, 0.001f);
    EXPECT_EQ(widget.size(), QSize(960, 685));
    EXPECT_FLOAT_EQ(screenScaleFactor(nullptr, 96.0f, 1.0f), 1.0f);
    // The last argument is a lower bound: 96 / 192 = 0.5 stays above 0.25, but is raised to 1.0 in
    // the next check.
    EXPECT_FLOAT_EQ(screenScaleFactor(&widget, 192.0f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(screenScaleFactor(&widget, 192.0f, 1.0f), 1.0f);
}

TEST(ThemesScaled, ScrollBarsFollowTheScreensPixelRatio) {
    // 16 * 1.5 gives 24, while 16 * 0.5 would give 8 and is held at 16.
    for (const auto& [factor, width] : {std::pair<QByteArray, int>{"1.5", 24}, {"0.5", 16}}) {
        SCOPED_TRACE(factor.toStdString());
        // Lives for one pass only, since Qt allows a single application object at a time.
        test::OffscreenApp app(factor);
        ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), factor.toDouble());
        applyDarkXTheme();
        EXPECT_TRUE(qApp->styleSheet().endsWith(scrollBars(width))) << qApp->styleSheet().right(80).toStdString();
    }
}

} // namespace
