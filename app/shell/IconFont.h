#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QSize>

#include <cstdint>

class QAbstractButton;

namespace brantel {

// The icon font compiled into the program, or Qt's default font when it cannot be loaded. Each
// call registers the font again; call it when building widgets, not per paint.
QFont loadFontAwesomeFont();

// One glyph drawn centred on a transparent pixmap of the given size.
QIcon makeGlyphIcon(std::uint16_t codePoint, const QFont& font, QSize size, const QColor& colour);

// Gives the button a 48 x 48 white glyph icon.
void setButtonGlyphIcon(QAbstractButton* button, std::uint16_t codePoint);

} // namespace brantel
