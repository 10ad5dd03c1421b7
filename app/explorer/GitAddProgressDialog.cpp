/*
 * Builds the progress window of an add and updates it through slots. Each processed file moves the
 * counter, the bar, the detail text, the status line and the clock together, while a timer
 * refreshes the clock between files. Enabling the close button ends the timed refresh, so it
 * belongs after the last step.
 */
#include "GitAddProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include "StrText.h"


namespace brantel::explorer {
namespace {

} // namespace

GitAddProgressDialog::GitAddProgressDialog(const Vantorel::Str& branch, const Vantorel::Str& repositoryPath,
                                           QWidget* parent, int processedCount, int totalCount)
    : QDialog(parent), processed(processedCount), total(totalCount) {
    setObjectName(QStringLiteral("GitAddProgressDialog"));
    auto* layout = new QVBoxLayout(this);
    heading = new QLabel(QStringLiteral("<h1>Git Add Progress</h1>"), this);
    // These labels show rich text, so the path is escaped: a folder named "a<b" would otherwise be
    // read as the start of a tag.
    pathLabel =
        new QLabel(QStringLiteral("Repo Path: <b>%1</b>").arg(toQString(repositoryPath).toHtmlEscaped()), this);
    branchLabel =
        new QLabel(QStringLiteral("Current branch: <b>%1</b>").arg(toQString(branch).toHtmlEscaped()), this);
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setValue(0);
    details = new QTextEdit(this);
    details->setReadOnly(true);
    elapsed = new QLabel(this);
    status = new QLabel(QStringLiteral("Status: Idle"), this);
    // Left to detect the format itself, the label could take a message with a file name in it for
    // markup.
    status->setTextFormat(Qt::PlainText);
    close = new QPushButton(QStringLiteral("Close"), this);
    close->setEnabled(false);
    for (QWidget* widget :
         {static_cast<QWidget*>(heading), static_cast<QWidget*>(pathLabel),
          static_cast<QWidget*>(branchLabel), static_cast<QWidget*>(bar), static_cast<QWidget*>(details),
          static_cast<QWidget*>(elapsed), static_cast<QWidget*>(status), static_cast<QWidget*>(close)})
        layout->addWidget(widget);
    resize(850, 550);

    connect(close, &QPushButton::clicked, this, &GitAddProgressDialog::onCloseClicked);
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &GitAddProgressDialog::updateElapsedTime);
    timer->start(40);
    // The first timeout can only arrive from the event loop, after this line, so the clock is
    // running before it is read.
    stopwatch.start();
}

void GitAddProgressDialog::setProgressValue(int value) {
    bar->setValue(value);
}

void GitAddProgressDialog::updateProgressSignal(QString fileName, int progress) {
    // The count goes up by one per call, whereas the bar takes the caller's percentage as it is.
    ++processed;
    bar->setValue(progress);
    appendDetailMessage(QStringLiteral("Processed file: %1").arg(fileName));
    setStatusMessage(QStringLiteral("Processed %1 of %2 files").arg(processed).arg(total));
    updateElapsedTime();
}

void GitAddProgressDialog::appendDetailMessage(QString message) {
    // Plain text: file names are not markup.
    QTextCursor cursor(details->document());
    cursor.movePosition(QTextCursor::End);
    // Without this check the first message would follow a blank line.
    if (!details->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(message);
}

void GitAddProgressDialog::setStatusMessage(QString message) {
    status->setText(QStringLiteral("Status: %1").arg(message));
}

void GitAddProgressDialog::enableCloseButton() {
    close->setEnabled(true);
    // The last time shown then stands, although the stopwatch itself runs on.
    timer->stop();
}

void GitAddProgressDialog::onCloseClicked() {
    // The button member named close hides the inherited method, so the call has to be qualified.
    QDialog::close();
}

void GitAddProgressDialog::updateElapsedTime() {
    const double seconds = static_cast<double>(stopwatch.elapsed()) / 1000.0;
    elapsed->setText(QStringLiteral("Elapsed time: %1 seconds").arg(seconds, 0, 'f', 1));
}

} // namespace brantel::explorer
