/*
 * Checks that the icon font loads from its compiled-in resource, that glyph icons are drawn from
 * it in the asked size and colour, and that the viewer window lists its characters. The loader's
 * log output is part of what is checked, so some tests put a capture in place before the first
 * load. Two tests take the font's resource away and put it back before they check anything. The
 * font stays registered for the life of the process, so the outcome of a load depends on whether
 * an earlier one succeeded.
 */
#include "IconFont.h"
#include "AppTestSupport.h"
#include "FontAwesomeViewer.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QToolButton>

// The icon font's resource, compiled into the shell library.
extern int qInitResources_brantel_icon_font();
extern int qCleanupResources_brantel_icon_font();

using namespace brantel;

namespace {

// Qt's message handler is a plain function pointer and cannot carry an object, so the current
// capture is reached through this pointer. It is null while no capture lives.
QStringList* capturedMessages = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedMessages)
        capturedMessages->append(message);
}

// Collects what goes to Qt's message handler while it lives.
class QtMessageCapture {
public:
    QtMessageCapture() {
        // The target is set before the handler is installed, and the destructor undoes the two in
        // reverse. One capture at a time: the end of a second would clear the pointer for the
        // first as well.
        capturedMessages = &messages;
        previous = qInstallMessageHandler(captureMessage);
    }
    ~QtMessageCapture() {
        qInstallMessageHandler(previous);
        capturedMessages = nullptr;
    }
    QStringList messages;

private:
    QtMessageHandler previous = nullptr;
};

QImage iconImage(const QIcon& icon, QSize size) {
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts pixels with alpha above 128, so the faint edge pixels of an antialiased glyph are left
// out.
int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

class IconFontTest : public ::testing::Test {
protected:
    test::OffscreenApp app;
};

TEST_F(IconFontTest, FontHoldsTheGlyphsTheProgramUses) {
    // Must stand before the load, because the message checked below is logged while the font is
    // being registered.
    QtMessageCapture capture;
    const QFont font = loadFontAwesomeFont();
    EXPECT_EQ(font.family(), "Font Awesome 5 Free");
    EXPECT_FALSE(font.italic());
    const QFontMetrics metrics(font);
    for (char16_t code : {u'\uF187', u'\uF01C', u'\uF0DB', u'\uF0D7'})
        EXPECT_TRUE(metrics.inFont(QChar(code))) << std::hex << int(code);
    ASSERT_FALSE(capture.messages.isEmpty());
    EXPECT_TRUE(capture.messages.first().startsWith("Loaded font families:"))
        << capture.messages.first().toStdString();
}

TEST_F(IconFontTest, GlyphIsDrawnCentredOnTransparentGround) {
    QFont font = loadFontAwesomeFont();
    font.setPixelSize(14);
    const QImage image = iconImage(makeGlyphIcon(0xF187, font, QSize(16, 16), Qt::red), QSize(16, 16));
    ASSERT_EQ(image.size(), QSize(16, 16));
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // With the corners clear, this tells a drawn glyph from an empty image. The middle pixel then
    // has to carry the glyph's colour: a fully transparent one would read red as 0.
    EXPECT_GT(opaquePixels(image), 20);
    EXPECT_EQ(qRed(image.pixel(8, 8)), 255);
}

TEST_F(IconFontTest, ButtonGetsAWhiteFortyEightPixelGlyph) {
    QToolButton button;
    setButtonGlyphIcon(&button, 0xF0DB);
    ASSERT_FALSE(button.icon().isNull());
    EXPECT_EQ(button.icon().availableSizes(), QList<QSize>{QSize(48, 48)});
    const QImage image = iconImage(button.icon(), QSize(48, 48));
    int white = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            white += image.pixel(x, y) == qRgba(255, 255, 255, 255);
    EXPECT_GT(white, 100);
}

// Every window builds icon buttons; the font is read and registered by the first of them only:
// later calls keep giving it even with the resource gone.
TEST_F(IconFontTest, TheFontIsRegisteredOnce) {
    const QFont first = loadFontAwesomeFont();
    // Stops the test before the resource is taken away if the first load already failed.
    ASSERT_EQ(first.family(), "Font Awesome 5 Free");
    qCleanupResources_brantel_icon_font();
    const QFont again = loadFontAwesomeFont();
    qInitResources_brantel_icon_font();
    EXPECT_EQ(again, first);
}

// The process's first registration (CTest runs each test in a process of its own).
TEST_F(IconFontTest, MissingResourceGivesTheDefaultFontAndLogsBothMessages) {
    qCleanupResources_brantel_icon_font();
    QtMessageCapture capture;
    const QFont font = loadFontAwesomeFont();
    // Put back before the checks, so the resource is in place again whatever they find.
    qInitResources_brantel_icon_font();
    EXPECT_EQ(font, QFont());
    EXPECT_EQ(capture.messages, QStringList({"Failed to load font.", "Failed to load FontAwesome font"}));
}

TEST_F(IconFontTest, ViewerListsTheMainRangeWithCodes) {
    FontAwesomeViewer* viewer = showFontAwesomeViewer();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->parent(), nullptr);
    EXPECT_EQ(viewer->windowTitle(), "Font Awesome Icons Viewer");
    EXPECT_EQ(viewer->size(), QSize(400, 600));
    const QList<QLabel*> labels = viewer->findChildren<QLabel*>();
    // The range is 0xF000 to 0xF3FF, which is 0x400 or 1024 codes with one label each. The
    // assertion also guards the indexed access below.
    ASSERT_EQ(labels.size(), 1024);
    EXPECT_EQ(labels.first()->text(), QString(QChar(0xF000)) + " F000");
    EXPECT_EQ(labels.at(1)->text(), QString(QChar(0xF001)) + " F001");
    EXPECT_EQ(labels.last()->text(), QString(QChar(0xF3FF)) + " F3FF");
    EXPECT_EQ(labels.first()->font().family(), "Font Awesome 5 Free");
    EXPECT_EQ(labels.first()->font().pointSize(), 24);
    // The viewer has no parent that would delete it, so the test does.
    delete viewer;
}

} // namespace
