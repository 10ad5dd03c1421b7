#pragma once

#include <QScrollBar>

namespace Agentic {

// The conversation's vertical scroll bar: a #282D37 track and a rounded #2F81F7 handle of at
// least 38 pixels, no arrows or grooves.
class RoundedScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    ~RoundedScrollBar() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Agentic
