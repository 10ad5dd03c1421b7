#include "CloneProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

#include "FetchCallbacks.h"
#include "InterruptedClone.h"
#include "Libgit2Support.h"
#include "Log.h"
#include "Prompts.h"
#include "RemoteAttempt.h"
#include "RemoteTrust.h"
#include "UrlText.h"

using Vantorel::Log;

namespace brantel::remote {

namespace {

CloneProgressDialog* openDialog = nullptr;
unsigned long updateCount = 0;
std::atomic<bool> abortRequested{false};

QProgressBar* bar(QWidget* parent)
{
    auto* progress = new QProgressBar(parent);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(true);
    progress->setMinimumWidth(400);
    return progress;
}

} // namespace

CloneProgressDialog::CloneProgressDialog(QWidget* parent) : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(500, 400);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Cloning Repository"), this);
    QFont font = title->font();
    font.setPointSize(20);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Network Progress:"), this));
    layout->addWidget(networkBar = bar(this));
    layout->addWidget(new QLabel(QStringLiteral("Indexing Progress:"), this));
    layout->addWidget(indexingBar = bar(this));
    layout->addWidget(new QLabel(QStringLiteral("Checkout Progress:"), this));
    layout->addWidget(checkoutBar = bar(this));
    statusLabel = new QLabel(QStringLiteral("Initializing clone process..."), this);
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);
    auto* abort = new QPushButton(QStringLiteral("Abort Clone"), this);
    layout->addWidget(abort);
    connect(abort, &QPushButton::clicked, this, &CloneProgressDialog::abortClone);
}

void CloneProgressDialog::abortClone()
{
    emit cloneAborted();
}

void setOpenCloneProgressDialog(CloneProgressDialog* dialog)
{
    openDialog = dialog;
    updateCount = 0;
}

void requestCloneAbort(bool abort)
{
    abortRequested.store(abort);
}

bool cloneAbortRequested()
{
    return abortRequested.load();
}

QString show_clone_progress(const CloneProgressData& progress)
{
    const git_indexer_progress& fetch = progress.fetch;
    int network = 0, index = 0, kilobytes = 0;
    double checkout = 0;
    if (fetch.total_objects > 0) {
        network = int(fetch.received_objects * 100u / fetch.total_objects);
        index = int(fetch.indexed_objects * 100u / fetch.total_objects);
        kilobytes = int(fetch.received_bytes / 1024);
        checkout = progress.totalSteps > 0 ? double(progress.completedSteps) * 100.0 / double(progress.totalSteps) : 0;
    }
    QString file = QString::fromUtf8(progress.path ? progress.path : "");
    file = file.mid(qMax(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (file.isEmpty() || file == QLatin1String("(null)") || file == QLatin1String("null"))
        file = QStringLiteral(" ");
    const QString text = QString::asprintf("net %3d%% (%4d kb, %5u/%5u) \n idx %3d%% (%5u/%5u) \n  chk %3f%% (%zu / %zu)\n ",
                                           network, kilobytes, fetch.received_objects, fetch.total_objects, index,
                                           fetch.indexed_objects, fetch.total_objects, checkout,
                                           progress.completedSteps, progress.totalSteps) +
                         file;
    if (openDialog) {
        openDialog->networkBar->setValue(network);
        openDialog->indexingBar->setValue(index);
        openDialog->checkoutBar->setValue(int(checkout));
        openDialog->statusLabel->setText(text);
    } else {
        Log::info("progress dialog is null\n");
    }
    // Every 100th update lets the window repaint and its Abort button be pressed.
    if (updateCount % 100 == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++updateCount;
    return text;
}

int clone_sideband_progress(const char* text, int length, void* payload)
{
    const std::string message = (text && length > 0) ? std::string(text, size_t(length - 1)) : std::string();
    std::printf("sideband_progress : remote: '%s'\n", message.c_str());
    Log::info(Vantorel::Str("sideband_progress : remote: '") + message.c_str() + "'\n");
    if (message.rfind("error", 0) == 0)
        Log::warning(Vantorel::Str("sideband_progress : remote: '") + message.c_str() + "'\n");
    std::fflush(stdout);
    if (payload)
        show_clone_progress(*static_cast<CloneProgressData*>(payload));
    return abortRequested.load() ? -1 : 0;
}

int clone_transfer_progress(const git_indexer_progress* stats, void* payload)
{
    if (!payload)
        return 0;
    auto* progress = static_cast<CloneProgressData*>(payload);
    if (stats)
        progress->fetch = *stats;
    show_clone_progress(*progress);
    return abortRequested.load() ? -1 : 0;
}

void clone_checkout_progress(const char* path, size_t completedSteps, size_t totalSteps, void* payload)
{
    if (!payload)
        return;
    auto* progress = static_cast<CloneProgressData*>(payload);
    progress->path = path;
    progress->completedSteps = completedSteps;
    progress->totalSteps = totalSteps;
    show_clone_progress(*progress);
    progress->path = nullptr;
}

bool do_clone(const char* url, const char* path)
{
    git::ensureLibgit2Initialized();
    const std::string shownUrl = withoutUrlUserInfo(std::string_view(url ? url : ""));
    std::printf("do_clone\nremote url = '%s'\nlocal path = '%s'\n", shownUrl.c_str(), path ? path : "");
    CloneProgressData progress;
    git_clone_options options = GIT_CLONE_OPTIONS_INIT;
    options.checkout_opts = git::makeCheckoutOptions(git::CheckoutMode::Safe);
    options.checkout_opts.progress_cb = clone_checkout_progress;
    options.checkout_opts.progress_payload = &progress;
    options.fetch_opts.callbacks.sideband_progress = clone_sideband_progress;
    options.fetch_opts.callbacks.credentials = credentialAcquireCallback;
    options.fetch_opts.callbacks.certificate_check = certificateCheckCallback;
    options.fetch_opts.callbacks.transfer_progress = clone_transfer_progress;
    options.fetch_opts.callbacks.payload = &progress;
    // Marked inside its ".git" until it has finished: a kill leaves the mark for the next start.
    options.repository_cb = createMarkedCloneRepository;
    options.repository_cb_payload = const_cast<char*>(url ? url : "");

    // No repository yet: git's CA settings come from the user's and the system's configuration.
    const RemoteAttempt attempt(nullptr, QString::fromUtf8(url ? url : ""));
    git_repository* cloned = nullptr;
    const int result = git_clone(&cloned, url ? url : "", path ? path : "", &options);
    std::printf("\n");
    if (result != 0) {
        if (abortRequested.load())
            return false;
        QString shown;
        if (git::hasLastGitError()) {
            const std::string message = withoutUrlUserInfo(std::string_view(git::lastGitErrorMessage()));
            std::printf("ERROR %d: %s\n", git::lastGitErrorClass(), message.c_str());
            shown = QString::fromStdString(message);
        } else {
            std::printf("ERROR %d: no detailed info\n", result);
            shown = QStringLiteral("ERROR : no detailed info");
        }
        brantel::prompts().message(nullptr, QMessageBox::NoIcon, QString(), shown, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    git_repository_free(cloned);
    clearCloneMark(QString::fromUtf8(path ? path : ""));
    return true;
}

} // namespace brantel::remote
