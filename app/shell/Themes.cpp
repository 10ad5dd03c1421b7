/*
 * Gives the application its style, palette and style sheet, and computes the scale factors for
 * screens of different density. The two dark themes go through applyDarkBase, which sets style and
 * palette before loading a sheet. The black and white themes only load the dark sheet with its
 * colours replaced, so the style and palette in force stay. Every sheet passes through
 * loadStyleSheet, which adds scroll-bar sizes from screenScaleFactor. A QApplication must exist
 * before a theme is applied.
 */
#include "Themes.h"

#include "Log.h"
#include "ProgramEntry.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <atomic>
#include <cstdio>
#include <functional>

namespace brantel {

// Filled by position, so the order must follow the fields of Theme. All are strings, so two
// swapped colours would still compile.
const Theme defaultDiffTheme{
    QStringLiteral("white"), QStringLiteral("black"), QStringLiteral("darkGray"), QStringLiteral("darkGray"),
    QStringLiteral("gray"),  QStringLiteral("black"), QStringLiteral("red"),      QStringLiteral("green"),
    QStringLiteral("cyan"),  QStringLiteral("white"),
};

namespace {

// The last factor screenScaleFactor measured, 1.0 before the first; it is the answer when no
// screen can be found. Atomic, so reading it while another call stores is well defined.
std::atomic<float> lastScaleFactor{1.0f};

// The style of a start without a window: its standard icons are never seen, and the first one
// (a command link button's arrow) would search the desktop's icon themes.
class WindowlessStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap, const QStyleOption*, const QWidget*) const override { return QIcon(); }
};

void printLine(const char* text) {
    std::fputs(text, stdout);
    // Flushed so that the line appears at once even when stdout is a buffered pipe.
    std::fflush(stdout);
}

QString scrollBarRule() {
    // Bars are 16 pixels at factor 1 and 20 at 1.25. The size is fixed when the theme is applied
    // and does not follow a window moved to another screen. Without an active window the first
    // screen counts.
    const float scale = screenScaleFactor(QApplication::activeWindow(), 96.0f, 1.0f);
    const int width = static_cast<int>(scale * 16.0f);
    return QString::asprintf(" QScrollBar:vertical{width: %dpx;} ", width) +
           QString::asprintf(" QScrollBar:horizontal{height: %dpx;} ", width);
}

// Loads a style sheet resource, lets the theme change its text, adds the scroll-bar sizes and
// installs it. A missing resource leaves the current application style sheet in force. A start
// without a window shows nothing the sheet would style, and polishing every widget it builds by
// the sheet was a third of that start: there the sheet is not installed.
void loadStyleSheet(const QString& resource, const std::function<void(QString&)>& change) {
    QFile file(resource);
    if (!file.exists() || !file.open(QFile::ReadOnly | QFile::Text)) {
        printLine("Unable to set stylesheet, file not found\n");
        return;
    }
    printLine("using qdarkstyle\n");
    if (windowlessStart())
        return;
    QString sheet = QString::fromUtf8(file.readAll());
    // Runs before the scroll-bar rules are added, so a colour replacement cannot alter them.
    if (change)
        change(sheet);
    sheet += scrollBarRule();
    qApp->setStyleSheet(sheet);
}

void applyDarkBase(const QString& resource) {
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    // The proxy takes ownership of the style it wraps and the application owns what it is given,
    // so nothing is deleted here and style can still be asked for its name below.
    QApplication::setStyle(windowlessStart() && style ? new WindowlessStyle(style) : style);
    // Qt 6 keeps the factory key in QStyle::name(); the object name stays empty.
    const QByteArray name = style ? style->name().toUtf8() : QByteArray();
    Vantorel::Log::infof("style name : %s\n", name.constData());
    std::printf("style name : %s\n", name.constData());
    std::fflush(stdout);

    QPalette palette;
    // setColor without a colour group sets the active, inactive and disabled colours alike.
    palette.setColor(QPalette::Window, QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, Qt::lightGray);
    palette.setColor(QPalette::Base, QColor(25, 25, 25));
    palette.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, QColor(240, 240, 240));
    palette.setColor(QPalette::Button, QColor(53, 53, 53));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Link, QColor(42, 130, 218));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    QApplication::setPalette(palette);

    // setStyleSheet replaces the whole application sheet, so this rule lasts only when
    // loadStyleSheet finds no resource; otherwise the loaded sheet takes its place.
    if (!windowlessStart())
        qApp->setStyleSheet(
            QStringLiteral("QToolTip { color: #ffffff; background-color: #2a82da; border: 1px solid white; }"));
    loadStyleSheet(resource, {});
}

} // namespace

void applyDarkTheme() {
    applyDarkBase(QStringLiteral(":qdarkstyle/style.qss"));
}

void applyDarkXTheme() {
    applyDarkBase(QStringLiteral(":qdarkstylex/stylex.qss"));
}

void applyBlackTheme() {
    // The replacements are plain, case-sensitive text. No replacement is itself searched for by a
    // later line, so their order does not matter; a new pair should keep it that way.
    loadStyleSheet(QStringLiteral(":qdarkstyle/style.qss"), [](QString& sheet) {
        sheet.replace(QStringLiteral("201F1F"), QStringLiteral("000000"));
        sheet.replace(QStringLiteral("2A2929"), QStringLiteral("000000"));
        sheet.replace(QStringLiteral("302F2F"), QStringLiteral("000000"));
        // The semicolon limits the match to the three-digit colour at the end of a declaration and
        // spares longer colours that begin the same way.
        sheet.replace(QStringLiteral("#444;"), QStringLiteral("#000000;"));
        sheet.replace(QStringLiteral("6c6c6c"), QStringLiteral("363636"));
    });
}

void applyWhiteTheme() {
    loadStyleSheet(QStringLiteral(":qdarkstyle/style.qss"), [](QString& sheet) {
        // Three different dark shades all become white, so the contrast between them is gone.
        sheet.replace(QStringLiteral("201F1F"), QStringLiteral("FFFFFF"));
        sheet.replace(QStringLiteral("2A2929"), QStringLiteral("FFFFFF"));
        sheet.replace(QStringLiteral("302F2F"), QStringLiteral("FFFFFF"));
        sheet.replace(QStringLiteral("3A3939"), QStringLiteral("DCDDDE"));
        // Matches the word wherever it stands in the sheet, and the replacement brings its own
        // "#".
        sheet.replace(QStringLiteral("silver"), QStringLiteral("#0A0A0A"));
        sheet.replace(QStringLiteral("#444;"), QStringLiteral("#FFFFFF;"));
        sheet.replace(QStringLiteral("6c6c6c"), QStringLiteral("0A0A0A"));
        sheet.replace(QStringLiteral("393939"), QStringLiteral("FFFFFF"));
    });
}

float resizeForDpi(QWidget* widget, float referenceDpi) {
    // At 120 dpi against a reference of 96 the factor is 1.25, and a widget of 800 by 600 becomes
    // 1000 by 750. It applies to the current size, so a second call scales again.
    const float factor = static_cast<float>(widget->logicalDpiX()) / referenceDpi;
    widget->resize(static_cast<int>(static_cast<float>(widget->width()) * factor),
                   static_cast<int>(static_cast<float>(widget->height()) * factor));
    return factor;
}

float screenScaleFactor(QWidget* widget, float referenceDpi, float minimum) {
    QScreen* screen = nullptr;
    if (widget) {
        // The screen under the widget's centre decides when a window spans two. A centre outside
        // every screen gives null and leads to the remembered factor.
        screen = QGuiApplication::screenAt(widget->mapToGlobal(widget->rect().center()));
    } else {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (!screens.isEmpty())
            screen = screens.first();
    }
    if (!screen)
        return lastScaleFactor.load();
    // Both kinds of scaling count: a pixel ratio of 2 at 96 dpi gives 2.0 for a reference of 96,
    // and a ratio of 1 at 144 dpi gives 1.5.
    float factor = static_cast<float>(screen->devicePixelRatio()) *
                   (static_cast<float>(screen->logicalDotsPerInch()) / referenceDpi);
    if (factor < minimum)
        factor = minimum;
    // Stored after the minimum is applied. A later call that finds no screen returns this value
    // whatever reference and minimum it passes.
    lastScaleFactor.store(factor);
    return factor;
}

} // namespace brantel
