/*
 * Builds a progress bar, with or without a caption, and drives it in one of two ways: setProgress
 * takes a position from 0 to 1000, while startBusy followed by repeated tick calls shows activity
 * of unknown length.
 */
#include "RepoLoader.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ProgramEntry.h"

namespace brantel {

RepoLoader::RepoLoader(QWidget* parent, int height, int barHeight, bool showLabel)
    : QWidget(parent), embeddedHeight(height), barHeight(barHeight), showLabel(showLabel) {
    auto* layout = new QVBoxLayout(this);
    QLabel* label = showLabel ? new QLabel(QStringLiteral("Loading Repository..."), this) : nullptr;

    progressBar = new QProgressBar(this);
    progressBar->setMinimum(0);
    progressBar->setMaximum(1000);
    progressBar->setTextVisible(false);
    progressBar->setFixedHeight(barHeight);
    progressBar->setStyleSheet(QStringLiteral("QProgressBar {   border: 1px solid ") + QStringLiteral("#4a4d4f") +
                               QStringLiteral(";   border-radius: 0px;   background-color: #1e2129;   padding: 0px;"
                                              "   margin: 0px;}QProgressBar::chunk {   background-color: ") +
                               QStringLiteral("#333537") +
                               QStringLiteral(";   width: 20px;   margin: 0px;   padding: 0px;}"));

    if (label)
        layout->addWidget(label);
    layout->addWidget(progressBar);
    layout->setContentsMargins(2, 2, 2, 2);
    setLayout(layout);

    // The parent's width is read once, here; a later resize of the parent is not followed.
    if (parent) {
        resize(parent->width(), height);
        move(0, 0);
    } else {
        resize(900, 300);
    }

    progressBar->setMaximum(1000);
    setWindowTitle(QStringLiteral("Repository Loader"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    tickValue = 0;
}

void RepoLoader::setProgress(int value) {
    progressBar->setValue(value);
}

void RepoLoader::startBusy() {
    // A range of 0 to 0 is QProgressBar's busy mode. setProgress does not bring the 0 to 1000
    // range back.
    progressBar->setRange(0, 0);
}

void RepoLoader::tick() {
    // Each call yields a value different from the last, 999 being followed by 0, so the bar has a
    // change to draw.
    tickValue = (tickValue + 1) % 1000;
    progressBar->setValue(tickValue);
}

void RepoLoader::setVisible(bool visible) {
    // An embedded loader is no window, so its request passes through unchanged.
    QWidget::setVisible(visible && !(isWindow() && windowlessStart()));
}

} // namespace brantel
