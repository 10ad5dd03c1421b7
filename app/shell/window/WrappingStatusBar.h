#pragma once

#include <QStatusBar>

namespace brantel::window {

// The main window's status bar: a message longer than the bar is wide (a snapshot's name and the
// command that brings the work back) wraps onto as many lines as it needs, the bar growing for
// it, instead of being cut at the window's edge; it shrinks back once the message goes.
class WrappingStatusBar final : public QStatusBar {
public:
    explicit WrappingStatusBar(QWidget* parent = nullptr);

    // Where the message is drawn: the bar less its margins and the permanent widgets at its end.
    QRect messageArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitMessage();
};

} // namespace brantel::window
