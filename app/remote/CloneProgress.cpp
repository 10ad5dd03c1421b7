/*
 * Runs a libgit2 clone and turns its callbacks into progress figures and an abort check.
 * cloneRepository passes one CloneProgressData as the payload of its progress callbacks; they
 * store their numbers there, call show_clone_progress, and where their return value allows it,
 * answer -1 to stop the clone. The figures go to the caller's report function if there is one,
 * otherwise to the registered dialog. An abort can come from the process-wide flag set by
 * requestCloneAbort or from the flag passed for a single clone.
 */
#include "CloneProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <string>

#include "FetchCallbacks.h"
#include "InterruptedClone.h"
#include "Libgit2Support.h"
#include "BackgroundThreads.h"
#include "Log.h"
#include "NetworkStep.h"
#include "Prompts.h"
#include "RemoteAttempt.h"
#include "RemoteTrust.h"
#include "UrlText.h"

using Vantorel::Log;

namespace brantel::remote {

namespace {

// Borrowed, not owned: show_clone_progress dereferences it, so it must be set back to null before
// the dialog is destroyed.
CloneProgressDialog* openDialog = nullptr;
unsigned long updateCount = 0;
// Stays set until requestCloneAbort(false) is called. cloneRepository doesn't reset it, so a
// leftover true would stop the next clone as well.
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
    abortButton = new QPushButton(QStringLiteral("Abort Clone"), this);
    abortButton->setObjectName(QStringLiteral("abortClone"));
    layout->addWidget(abortButton);
    connect(abortButton, &QPushButton::clicked, this, &CloneProgressDialog::abortClone);
}

void CloneProgressDialog::setAbortEnabled(bool enabled)
{
    abortButton->setEnabled(enabled);
}

// There is no separate state: disabling the button through setAbortEnabled(false) is what makes
// this return true.
bool CloneProgressDialog::isAborting() const
{
    return !abortButton->isEnabled();
}

// Only emits the signal. The clone itself stops once a listener sets one of the abort flags.
void CloneProgressDialog::abortClone()
{
    emit cloneAborted();
}

void setOpenCloneProgressDialog(CloneProgressDialog* dialog)
{
    openDialog = dialog;
    // Starting again at 0 makes the first update for the new dialog process events at once, since
    // 0 is a multiple of 100.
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

namespace {

// Computes the percentages and the status text without touching a widget, so both the report
// function and the dialog can use the result.
CloneProgressView progressView(const CloneProgressData& progress)
{
    const git_indexer_progress& fetch = progress.fetch;
    CloneProgressView view;
    int kilobytes = 0;
    double checkout = 0;
    // Until the total is known everything stays 0, which avoids dividing by zero. The checkout
    // percentage sits under the same condition, so it relies on the fetch figures still being in
    // the payload during checkout.
    if (fetch.total_objects > 0) {
        // Multiplying before the integer division keeps the fraction: 50 of 200 objects give 5000
        // / 200 = 25, whereas 50 / 200 would give 0.
        view.network = int(fetch.received_objects * 100u / fetch.total_objects);
        view.index = int(fetch.indexed_objects * 100u / fetch.total_objects);
        kilobytes = int(fetch.received_bytes / 1024);
        checkout = progress.totalSteps > 0 ? double(progress.completedSteps) * 100.0 / double(progress.totalSteps) : 0;
    }
    view.checkout = int(checkout);
    QString file = QString::fromUtf8(progress.path ? progress.path : "");
    // Keeps what follows the last slash or backslash: "src/app/main.cpp" has its last slash at 7,
    // so mid(8) gives "main.cpp". With neither present both searches return -1 and the whole text
    // stays.
    file = file.mid(qMax(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (file.isEmpty() || file == QLatin1String("(null)") || file == QLatin1String("null"))
        file = QStringLiteral(" ");
    view.text = QString::asprintf("net %3d%% (%4d kb, %5u/%5u) \n idx %3d%% (%5u/%5u) \n  chk %3f%% (%zu / %zu)\n ",
                                  view.network, kilobytes, fetch.received_objects, fetch.total_objects, view.index,
                                  fetch.indexed_objects, fetch.total_objects, checkout, progress.completedSteps,
                                  progress.totalSteps) +
                file;
    return view;
}

bool stopRequested(const CloneProgressData& progress)
{
    return abortRequested.load() || (progress.abort && progress.abort->load());
}

// A nonzero result makes libgit2 cancel the checkout. This is the checkout's way to stop, because
// its progress callback returns void.
int clone_checkout_notify(git_checkout_notify_t, const char*, const git_diff_file*, const git_diff_file*,
                          const git_diff_file*, void* payload)
{
    return payload && stopRequested(*static_cast<CloneProgressData*>(payload)) ? -1 : 0;
}

} // namespace

QString show_clone_progress(const CloneProgressData& progress)
{
    const CloneProgressView view = progressView(progress);
    // A report function replaces the dialog entirely: no widget is touched and no events are
    // processed on this path.
    if (progress.report) {
        progress.report(view);
        return view.text;
    }
    if (openDialog) {
        openDialog->networkBar->setValue(view.network);
        openDialog->indexingBar->setValue(view.index);
        openDialog->checkoutBar->setValue(view.checkout);
        openDialog->statusLabel->setText(view.text);
    } else {
        Log::info("progress dialog is null\n");
    }
    // Every 100th update lets the window repaint and its Abort button be pressed.
    if (updateCount % 100 == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // processEvents can run the Abort button's handler inside this call, which is why the
    // callbacks test stopRequested after showing progress, not before.
    ++updateCount;
    return view.text;
}

int clone_sideband_progress(const char* text, int length, void* payload)
{
    // The text comes with a length and needn't end in a zero byte, so it is copied by length. The
    // last character is dropped, so the six characters of "done." plus a newline become "done."; a
    // length of 1 gives an empty message.
    const std::string message = (text && length > 0) ? std::string(text, size_t(length - 1)) : std::string();
    std::printf("sideband_progress : remote: '%s'\n", message.c_str());
    Log::info(Vantorel::Str("sideband_progress : remote: '") + message.c_str() + "'\n");
    // rfind with position 0 tests only the start of the message, and the case has to match.
    if (message.rfind("error", 0) == 0)
        Log::warning(Vantorel::Str("sideband_progress : remote: '") + message.c_str() + "'\n");
    std::fflush(stdout);
    if (!payload)
        return abortRequested.load() ? -1 : 0;
    auto* progress = static_cast<CloneProgressData*>(payload);
    show_clone_progress(*progress);
    return stopRequested(*progress) ? -1 : 0;
}

int clone_transfer_progress(const git_indexer_progress* stats, void* payload)
{
    if (!payload)
        return 0;
    auto* progress = static_cast<CloneProgressData*>(payload);
    // A copy, so the figures remain for the sideband and checkout callbacks that show progress
    // later.
    if (stats)
        progress->fetch = *stats;
    show_clone_progress(*progress);
    return stopRequested(*progress) ? -1 : 0;
}

void clone_checkout_progress(const char* path, size_t completedSteps, size_t totalSteps, void* payload)
{
    if (!payload)
        return;
    auto* progress = static_cast<CloneProgressData*>(payload);
    // The path is borrowed from libgit2 for this call, so it is reset to null afterwards; a later
    // callback would otherwise read a stale pointer. progressView accepts null.
    progress->path = path;
    progress->completedSteps = completedSteps;
    progress->totalSteps = totalSteps;
    show_clone_progress(*progress);
    progress->path = nullptr;
}

// Blocks until git_clone returns. The outcome is one of three: cloned, aborted with an empty
// error, or failed with an error text.
CloneOutcome cloneRepository(const QString& url, const QString& path,
                             const std::function<void(const CloneProgressView&)>& report,
                             const std::atomic<bool>* abort)
{
    git::ensureLibgit2Initialized();
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray pathBytes = path.toUtf8();
    // The URL may carry a user name or password, so it passes through withoutUrlUserInfo before
    // printing, as does libgit2's error text below.
    const std::string shownUrl = withoutUrlUserInfo(std::string_view(urlBytes.constData()));
    std::printf("do_clone\nremote url = '%s'\nlocal path = '%s'\n", shownUrl.c_str(), pathBytes.constData());
    CloneProgressData progress;
    progress.abort = abort;
    if (report) {
        // The window is refreshed at most every 50 ms: the transfer reports far more often.
        auto shown = std::make_shared<QElapsedTimer>();
        // The timer is shared by pointer because a value captured in this const lambda couldn't be
        // restarted. The first view passes since the timer isn't valid yet; after that, with
        // updates at 0, 30 and 60 ms, the one at 30 is dropped. The last update can be dropped
        // too, so callers shouldn't wait for 100%.
        progress.report = [report, shown](const CloneProgressView& view) {
            if (shown->isValid() && shown->elapsed() < 50)
                return;
            shown->start();
            report(view);
        };
    }
    git_clone_options options = GIT_CLONE_OPTIONS_INIT;
    options.checkout_opts = git::makeCheckoutOptions(git::CheckoutMode::Safe);
    options.checkout_opts.progress_cb = clone_checkout_progress;
    options.checkout_opts.progress_payload = &progress;
    // The checkout's plan names each file it will write: an abort stops it there.
    options.checkout_opts.notify_flags = GIT_CHECKOUT_NOTIFY_UPDATED;
    options.checkout_opts.notify_cb = clone_checkout_notify;
    options.checkout_opts.notify_payload = &progress;
    options.fetch_opts.callbacks.sideband_progress = clone_sideband_progress;
    options.fetch_opts.callbacks.credentials = credentialAcquireCallback;
    options.fetch_opts.callbacks.certificate_check = certificateCheckCallback;
    options.fetch_opts.callbacks.transfer_progress = clone_transfer_progress;
    // libgit2 has one payload for all remote callbacks, so the credential and certificate
    // callbacks receive this same object.
    options.fetch_opts.callbacks.payload = &progress;
    // Marked inside its ".git" until it has finished: a kill leaves the mark for the next start.
    options.repository_cb = createMarkedCloneRepository;
    // Points into urlBytes, which therefore has to stay alive and unchanged until git_clone
    // returns.
    options.repository_cb_payload = const_cast<char*>(urlBytes.constData());

    // No repository yet: git's CA settings come from the user's and the system's configuration.
    const RemoteAttempt attempt(nullptr, url);
    // The connect and the server's silence are bounded; an abort also ends a wait on a server
    // that sends nothing, which no progress callback would see.
    const auto step = std::make_shared<git::NetworkStep>([abort] {
        return abortRequested.load() || (abort && abort->load()) || Vantorel::BackgroundThreads::ending();
    });
    git_repository* cloned = nullptr;
    int result = 0;
    {
        // The scope covers just the clone call; step outlives it, so the reason for an ending can
        // still be read below.
        const git::NetworkStepScope scope(step);
        result = git_clone(&cloned, urlBytes.constData(), pathBytes.constData(), &options);
    }
    std::printf("\n");
    CloneOutcome outcome;
    if (result != 0) {
        // Looked at only after a failure: an abort that comes too late to stop git_clone still
        // counts as cloned. Testing it first keeps an aborted clone from being reported as an
        // error.
        outcome.aborted = stopRequested(progress);
        if (outcome.aborted)
            return outcome;
        // If the step ended the wait by itself, its reason is used in place of libgit2's message.
        if (step->ended() && !step->cancelledByUser()) {
            outcome.error = QString::fromStdString(step->endReason());
        } else if (git::hasLastGitError()) {
            const std::string message = withoutUrlUserInfo(std::string_view(git::lastGitErrorMessage()));
            std::printf("ERROR %d: %s\n", git::lastGitErrorClass(), message.c_str());
            outcome.error = QString::fromStdString(message);
        } else {
            std::printf("ERROR %d: no detailed info\n", result);
            outcome.error = QStringLiteral("ERROR : no detailed info");
        }
        return outcome;
    }
    git_repository_free(cloned);
    // Reached only on success; the failure returns above don't clear the mark.
    clearCloneMark(path);
    outcome.cloned = true;
    return outcome;
}

// Passes no report function, so progress goes to the open dialog's widgets and this has to run on
// the GUI thread. With no abort flag of its own, it is stopped through requestCloneAbort. Null
// arguments become empty strings, and an aborted clone returns false without a message.
bool do_clone(const char* url, const char* path)
{
    const CloneOutcome outcome =
        cloneRepository(QString::fromUtf8(url ? url : ""), QString::fromUtf8(path ? path : ""), {}, nullptr);
    if (!outcome.cloned && !outcome.aborted)
        brantel::prompts().message(nullptr, QMessageBox::NoIcon, QString(), outcome.error, QMessageBox::Ok,
                                   QMessageBox::Ok);
    return outcome.cloned;
}

} // namespace brantel::remote
