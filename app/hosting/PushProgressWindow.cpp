#include "PushProgressWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <QVBoxLayout>

#include <git2.h>

#include "Log.h"
#include "Prompts.h"
#include "QueuedCall.h"

namespace brantel::hosting {

PushProgressWindow::PushProgressWindow() : QWidget(nullptr)
{
    setObjectName(QStringLiteral("PushProgressWindow"));
    setWindowTitle(QStringLiteral("Push Progress"));
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    auto* names = new QGridLayout();
    branch = new QLineEdit(this);
    branch->setObjectName(QStringLiteral("branchField"));
    branch->setReadOnly(true);
    server = new QLineEdit(this);
    server->setObjectName(QStringLiteral("serverField"));
    server->setReadOnly(true);
    names->addWidget(new QLabel(QStringLiteral("Branch Name:"), this), 0, 0);
    names->addWidget(branch, 0, 1);
    names->addWidget(new QLabel(QStringLiteral("Server Name:"), this), 1, 0);
    names->addWidget(server, 1, 1);
    title = new QLabel(QStringLiteral("Push Progress:"), this);
    commits = new QLabel(QStringLiteral("Commits:"), this);
    status = new QLabel(QStringLiteral("Status: Pending"), this);
    status->setObjectName(QStringLiteral("labelStatus"));
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false); // the percent label below says it
    percent = new QLabel(QStringLiteral("0%"), this);
    log = new QPlainTextEdit(this);
    log->setObjectName(QStringLiteral("logView"));
    log->setReadOnly(true);
    detailsTitle = new QLabel(QStringLiteral("Transfer Details:"), this);
    details = new QPlainTextEdit(this);
    details->setReadOnly(true);
    detailsTitle->hide();
    details->hide();
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setFixedHeight(50);
    close = new QPushButton(QStringLiteral("Close"), this);
    close->setFixedHeight(50);
    close->setStyleSheet(QStringLiteral("QPushButton {   background-color: transparent;   border: 1px solid #00FF00;   "
                                        "color: #00FF00;}QPushButton:hover {   background-color: #00FF00;   color: "
                                        "black;}"));
    close->hide();
    layout->addLayout(names);
    for (QWidget* widget : {static_cast<QWidget*>(title), static_cast<QWidget*>(bar), static_cast<QWidget*>(percent),
                            static_cast<QWidget*>(commits)})
        layout->addWidget(widget);
    layout->addWidget(log, 1);
    layout->addWidget(detailsTitle);
    layout->addWidget(details);
    layout->addWidget(status);
    layout->addWidget(cancel);
    layout->addWidget(close);
    connect(cancel, &QPushButton::clicked, this, &PushProgressWindow::onCancelPush);
    connect(close, &QPushButton::clicked, this, &PushProgressWindow::onCloseWindow);
}

PushProgressWindow::~PushProgressWindow() = default;

template <typename Change>
void PushProgressWindow::apply(Change change)
{
    if (QThread::currentThread() != thread()) {
        brantel::invokeQueued(this, std::move(change));
        return;
    }
    change();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
}

void PushProgressWindow::setBranchName(const QString& name)
{
    apply([this, name] { branch->setText(name); });
}

void PushProgressWindow::setServerName(const QString& name)
{
    apply([this, name] { server->setText(name); });
}

void PushProgressWindow::setProgressTitle(const QString& text)
{
    apply([this, text] {
        title->setText(text);
        setWindowTitle(text);
    });
}

void PushProgressWindow::setCommitsInfo(const QString& text)
{
    apply([this, text] { commits->setText(text); });
}

void PushProgressWindow::setStatus(const QString& text)
{
    apply([this, text] { status->setText(QStringLiteral("Status: ") + text); });
}

void PushProgressWindow::appendLog(const QString& line)
{
    apply([this, line] { log->appendPlainText(line); });
}

void PushProgressWindow::setLogText(const QString& text)
{
    apply([this, text] { log->setPlainText(text); });
}

void PushProgressWindow::setTransferDetails(const QString& text)
{
    apply([this, text] {
        detailsTitle->show();
        details->show();
        details->setPlainText(text);
    });
}

void PushProgressWindow::updateProgress(int value)
{
    apply([this, value] {
        bar->setValue(qBound(0, value, 100));
        percent->setText(QString::number(value) + QLatin1Char('%'));
    });
}

void PushProgressWindow::finish(const QString& text)
{
    finished = true;
    status->setText(QStringLiteral("Status: ") + text);
    cancel->hide();
    close->show();
    // A close asked for while the transfer ran: it happens once the transfer has let go of the
    // window, after the current event.
    if (closeWhenFinished)
        QTimer::singleShot(0, this, [this] { QWidget::close(); });
}

void PushProgressWindow::setPushComplete()
{
    apply([this] { finish(QStringLiteral("Push Complete")); });
}

void PushProgressWindow::setPushIncomplete()
{
    apply([this] {
        bar->setValue(0);
        percent->setText(QStringLiteral("0%"));
        finish(QStringLiteral("Push operation incomplete"));
    });
}

void PushProgressWindow::setRemoteRefusal(const QString& reasonText, const QString& adviceText)
{
    apply([this, reasonText, adviceText] {
        refusal = reasonText;
        advice = adviceText;
    });
}

bool PushProgressWindow::isCancelRequested() const
{
    return cancelRequested->load();
}

void PushProgressWindow::cancelledByUser()
{
    cancelRequested->store(true);
    apply([this] {
        cancel->hide();
        close->show();
    });
}

void PushProgressWindow::setActiveRemote(git_remote* remote)
{
    std::lock_guard<std::mutex> lock(remoteLock);
    activeRemote = remote;
}

void PushProgressWindow::clearActiveRemote()
{
    std::lock_guard<std::mutex> lock(remoteLock);
    activeRemote = nullptr;
}

void PushProgressWindow::onCloseWindow()
{
    QWidget::close();
}

void PushProgressWindow::onCancelPush()
{
    if (brantel::prompts().question(this, QStringLiteral("Cancel Push"),
                                    QStringLiteral("Are you sure you want to cancel the push?"),
                                    QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    cancelRequested->store(true);
    status->setText(QStringLiteral("Status: Cancel requested..."));
    cancel->hide();
    log->appendPlainText(QStringLiteral("Cancel requested. Waiting for operation to stop..."));
    close->show();
    std::lock_guard<std::mutex> lock(remoteLock);
    if (activeRemote)
        git_remote_stop(activeRemote);
    emit pushCanceled();
}

QString PushProgressWindow::statusText() const
{
    return status->text();
}

QString PushProgressWindow::logText() const
{
    return log->toPlainText();
}

QString PushProgressWindow::transferDetails() const
{
    return details->toPlainText();
}

int PushProgressWindow::progress() const
{
    return bar->value();
}

void PushProgressWindow::closeEvent(QCloseEvent* event)
{
    // The push thread reports into the window until the outcome: it stays until then, and
    // closing it asks to cancel; once cancelled, it closes when the transfer ends.
    if (!finished) {
        event->ignore();
        if (!cancelRequested->load())
            onCancelPush();
        closeWhenFinished = cancelRequested->load();
        return;
    }
    event->accept();
}

} // namespace brantel::hosting
