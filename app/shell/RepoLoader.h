#pragma once

#include <QWidget>

class QProgressBar;

namespace brantel {

// The thin progress strip shown while a repository loads: counts in thousandths, or runs in
// busy mode with a manual tick for loops that wait without an event loop.
class RepoLoader : public QWidget {
public:
    RepoLoader(QWidget* parent, int height, int barHeight, bool showLabel);

    void setProgress(int value);
    void startBusy();
    void tick();

    QProgressBar* bar() const { return progressBar; }
    // A loader of its own window stays hidden in a start that shows no window.
    void setVisible(bool visible) override;

private:
    QProgressBar* progressBar = nullptr;
    int tickValue = 0;
    int embeddedHeight = 0; // not `height`: that would hide QWidget::height()
    int barHeight = 0;
    bool showLabel = false;
};

} // namespace brantel
