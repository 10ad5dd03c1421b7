/*
 * Shows the progress of a download and estimates its speed. The constructor builds the widgets
 * once; after that updateProgress rewrites the labels on each call, but takes a speed sample only
 * when more than a second has passed since the last one. speedTimer, lastBytes and speedSamples
 * carry the state between samples and have to change together. The finished flag, set from
 * outside, decides whether closing the window counts as accepted or rejected.
 */
#include "CloneDownloadDialog.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace brantel::remote {

// Divides by 1024 until the value drops below 1024 or TB is reached: 1536 becomes 1.5 after one
// division and gives "1.50 KB". The unit is chosen before rounding, so 1048575 gives "1024.00 KB",
// not "1.00 MB".
QString formatByteSize(double bytes)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    int divisions = 0;
    // The limit of 4 keeps the index inside units; larger values stay in TB, such as "2048.00 TB".
    while (bytes >= 1024 && divisions < 4) {
        bytes /= 1024;
        ++divisions;
    }
    return QStringLiteral("%1 %2").arg(bytes, 0, 'f', 2).arg(QLatin1String(units[divisions]));
}

namespace {

QLabel* centred(const QString& text, int points, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(points);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

CloneDownloadDialog::CloneDownloadDialog(const QString& remoteRepoPath, const QString& hostName,
                                         const QString& localRepoPath, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Clone Download"));
    resize(800, 600);
    layout = new QVBoxLayout(this);
    layout->addWidget(centred(QFileInfo(remoteRepoPath).fileName(), 18, this));
    layout->addWidget(centred(QStringLiteral("Source: ") + hostName, 12, this));
    layout->addWidget(centred(QStringLiteral("Destination: ") + localRepoPath, 12, this));
    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setValue(0);
    layout->addWidget(progressBar);

    auto* counts = new QGridLayout;
    objectsLabel = new QLabel(QStringLiteral("Objects: 0/0"), this);
    refsLabel = new QLabel(QStringLiteral("Refs: 0/0"), this);
    objectsLabel->setAlignment(Qt::AlignCenter);
    refsLabel->setAlignment(Qt::AlignCenter);
    counts->addWidget(objectsLabel, 0, 0);
    counts->addWidget(refsLabel, 0, 1);
    counts->setColumnStretch(0, 1);
    counts->setColumnStretch(1, 1);
    layout->addLayout(counts);

    auto* details = new QGridLayout;
    int row = 0;
    // The pairs hold the addresses of the member pointers, so the loop fills the members
    // themselves. The value labels stay empty until the first update.
    for (auto [caption, value] : {std::pair{"Current File:", &currentFile}, std::pair{"Downloaded Bytes:", &downloadedBytes},
                                  std::pair{"Total Size:", &totalSize}, std::pair{"Remaining Size:", &remainingSize},
                                  std::pair{"Download Rate:", &downloadRate}}) {
        details->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        *value = new QLabel(this);
        details->addWidget(*value, row++, 1);
    }
    layout->addLayout(details);

    detailsButton = new QToolButton(this);
    detailsButton->setCheckable(true);
    detailsButton->setChecked(true);
    detailsButton->setText(QStringLiteral("▼ Details"));
    layout->addWidget(detailsButton);
    logView = new QTextEdit(this);
    logView->setReadOnly(true);
    layout->addWidget(logView);
    layout->addStretch();
    buttonRow = new QHBoxLayout;
    pauseButton = new QPushButton(QStringLiteral("Pause"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttonRow->addWidget(pauseButton);
    buttonRow->addWidget(cancel);
    layout->addLayout(buttonRow);

    connect(detailsButton, &QToolButton::toggled, this, &CloneDownloadDialog::toggleLogView);
    connect(pauseButton, &QPushButton::clicked, this, &CloneDownloadDialog::handlePauseResume);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // setChecked(true) ran before the connect, so no toggled signal has set the stretch factors
    // yet. This call does, and it needs logView and buttonRow to be in the layout already.
    toggleLogView(true);
    // The first speed sample is measured from here, the end of construction.
    speedTimer.start();
}

void CloneDownloadDialog::updateProgress(int percentage, QByteArray file, quint64 filesTransferred,
                                         quint64 bytesDownloaded, quint64 fileSize)
{
    progressBar->setValue(percentage);
    currentFile->setText(QString::fromUtf8(file));
    // The subtraction is unsigned and would wrap to a huge number if more bytes arrived than the
    // stated size, so that case gives 0.
    const quint64 remaining = bytesDownloaded < fileSize ? fileSize - bytesDownloaded : 0;
    downloadedBytes->setText(QStringLiteral("Downloaded: %1").arg(formatSize(double(bytesDownloaded))));
    totalSize->setText(QStringLiteral("Total Size: %1").arg(formatSize(double(fileSize))));
    remainingSize->setText(QStringLiteral("Remaining Size: %1").arg(formatSize(double(remaining))));
    objectsLabel->setText(QStringLiteral("Objects: %1/%2").arg(filesTransferred).arg(QStringLiteral("TotalObjects")));
    refsLabel->setText(QStringLiteral("Refs: %1/%2").arg(filesTransferred).arg(QStringLiteral("TotalRefs")));

    const qint64 elapsed = forcedElapsed >= 0 ? forcedElapsed : speedTimer.elapsed();
    // A forced time serves one update only, even if that update returns early below.
    forcedElapsed = -1;
    // The labels above are already refreshed. lastBytes and the timer stay untouched, so the next
    // sample covers the whole time since the previous one. The limit also keeps the division below
    // away from zero.
    if (elapsed <= 1000)
        return;
    // The counts are per file: when a new file starts below the last count, its own bytes
    // are what arrived since.
    const quint64 arrived = bytesDownloaded >= lastBytes ? bytesDownloaded - lastBytes : bytesDownloaded;
    // Bytes per second: 2097152 bytes in 2000 ms give 1048576, shown as "1.00 MB/s".
    const double sample = double(arrived) / double(elapsed) * 1000.0;
    // At most ten samples are kept, the oldest leaving first. One is added before the average is
    // taken, so the divisor is at least 1.
    if (speedSamples.size() >= 10)
        speedSamples.dequeue();
    speedSamples.enqueue(sample);
    double sum = 0;
    for (double value : speedSamples)
        sum += value;
    const double average = sum / double(speedSamples.size());
    QString rate = QStringLiteral("Speed: %1/s").arg(formatSize(average));
    // A zero average would divide by zero, so a stalled transfer shows its speed without an
    // estimate. The estimate covers the current file: 10 MB left at 1 MB/s reads 00:00:10.
    if (average > 0 && percentage > 0) {
        const int seconds = int(double(remaining) / average);
        rate = QStringLiteral("Speed: %1/s, ETA: %2")
                   .arg(formatSize(average), QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss")));
    }
    downloadRate->setText(rate);
    lastBytes = bytesDownloaded;
    speedTimer.restart();
}

void CloneDownloadDialog::appendMessage(QByteArray message)
{
    logView->append(QString::fromUtf8(message));
}

// Cancel goes straight to reject, but closing the window first looks at finished, so a completed
// download still returns as accepted.
void CloneDownloadDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (finished)
        accept();
    else
        reject();
}

void CloneDownloadDialog::toggleLogView(bool checked)
{
    logView->setVisible(checked);
    detailsButton->setText(checked ? QStringLiteral("▼ Details") : QStringLiteral("▶ Details"));
    // With the log shown, it takes the spare height; with it hidden, the button row does.
    layout->setStretchFactor(logView, checked ? 1 : 0);
    layout->setStretchFactor(detailsButton, 0);
    layout->setStretchFactor(buttonRow, checked ? 0 : 1);
}

void CloneDownloadDialog::handlePauseResume()
{
    paused = !paused;
    pauseButton->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

QString CloneDownloadDialog::rateText() const { return downloadRate->text(); }
QString CloneDownloadDialog::objectsText() const { return objectsLabel->text(); }
QString CloneDownloadDialog::remainingText() const { return remainingSize->text(); }
QString CloneDownloadDialog::logText() const { return logView->toPlainText(); }
// isHidden reflects the explicit setVisible choice, while isVisible would also be false as long as
// the window itself isn't shown.
bool CloneDownloadDialog::logShown() const { return !logView->isHidden(); }
QString CloneDownloadDialog::pauseCaption() const { return pauseButton->text(); }

} // namespace brantel::remote
