/*
 * Builds a scrolling window with one label per code point from 0xF000 to 0xF3FF, each showing the
 * glyph and its hexadecimal code in the icon font at 24 points.
 */
#include "FontAwesomeViewer.h"

#include "IconFont.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace brantel {

namespace {
constexpr char16_t kFirstGlyph = 0xF000;
constexpr char16_t kLastGlyph = 0xF3FF;
} // namespace

FontAwesomeViewer::FontAwesomeViewer(QWidget* parent) : QWidget(parent) {
    QFont font = loadFontAwesomeFont();
    font.setPointSize(24);

    auto* content = new QWidget();
    auto* contentLayout = new QVBoxLayout(content);
    // The counter is wider than the char16_t bounds, so the inclusive comparison would still end
    // with a last glyph of 0xFFFF.
    for (char32_t code = kFirstGlyph; code <= kLastGlyph; ++code) {
        auto* label = new QLabel(QString(QChar(char16_t(code))) + QLatin1Char(' ') +
                                 QString::number(uint(code), 16).toUpper());
        label->setFont(font);
        contentLayout->addWidget(label);
    }

    auto* scrollArea = new QScrollArea();
    // The scroll area takes ownership of content, and so of its labels.
    scrollArea->setWidget(content);
    scrollArea->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scrollArea);

    setWindowTitle(QStringLiteral("Font Awesome Icons Viewer"));
    resize(400, 600);
}

FontAwesomeViewer* showFontAwesomeViewer() {
    auto* viewer = new FontAwesomeViewer();
    viewer->show();
    return viewer;
}

} // namespace brantel
