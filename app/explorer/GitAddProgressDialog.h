#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include "Str.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;

namespace brantel::explorer {

// The progress window of an add: one line per step, the share done, the elapsed time, and a
// close button that stays disabled (with the clock running) until the add has ended.
class GitAddProgressDialog : public QDialog {
    Q_OBJECT
public:
    GitAddProgressDialog(const Vantorel::Str& branch, const Vantorel::Str& repositoryPath, QWidget* parent,
                         int processed, int total);

    int processedCount() const { return processed; }
    int totalCount() const { return total; }
    void setProgressValue(int value);

    QProgressBar* progressBar() const { return bar; }
    QTextEdit* detailView() const { return details; }
    QLabel* statusLabel() const { return status; }
    QLabel* elapsedLabel() const { return elapsed; }
    QPushButton* closeButton() const { return close; }
    QTimer* refreshTimer() const { return timer; }

public slots:
    void updateProgressSignal(QString fileName, int progress);
    void appendDetailMessage(QString message);
    void setStatusMessage(QString message);
    void enableCloseButton();
    void onCloseClicked();
    void updateElapsedTime();

private:
    QLabel* heading = nullptr;
    QLabel* pathLabel = nullptr;
    QLabel* branchLabel = nullptr;
    QProgressBar* bar = nullptr;
    QTextEdit* details = nullptr;
    QLabel* elapsed = nullptr;
    QLabel* status = nullptr;
    QTimer* timer = nullptr;
    QPushButton* close = nullptr;
    int processed = 0;
    int total = 0;
    QElapsedTimer stopwatch;
};

} // namespace brantel::explorer
