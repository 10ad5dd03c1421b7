#pragma once

#include <QWidget>

namespace brantel {

// A reference window listing every glyph of the icon font's main range with its code, for
// choosing code points.
class FontAwesomeViewer : public QWidget {
    Q_OBJECT
public:
    explicit FontAwesomeViewer(QWidget* parent = nullptr);
};

// Creates a viewer without parent and shows it; nobody deletes it on close.
FontAwesomeViewer* showFontAwesomeViewer();

} // namespace brantel
