#pragma once

#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

#include "PushReporter.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace brantel::hosting {

// The window a push (and a Skellan pull) reports into. Top-level, made without parent. Every
// setter may be called from any thread: off the window's thread it queues itself there.
class PushProgressWindow : public QWidget, public brantel::remote::PushReporter {
    Q_OBJECT
public:
    PushProgressWindow();
    ~PushProgressWindow() override;

    void setBranchName(const QString& name);
    void setServerName(const QString& name);
    void setProgressTitle(const QString& title);
    void setCommitsInfo(const QString& text);
    void setStatus(const QString& text) override;
    void appendLog(const QString& line) override;
    void setLogText(const QString& text) override;
    void setTransferDetails(const QString& text) override;
    // Fills the bar; only the push's outcome finishes the window.
    void updateProgress(int percent) override;
    void setPushComplete();
    // Also empties the bar: whatever was sent, the push did not land.
    void setPushIncomplete();
    bool isCancelRequested() const override;
    void cancelledByUser() override;
    // The flag Cancel sets, for a thread that may outlive the window.
    std::shared_ptr<const std::atomic<bool>> cancelFlag() const { return cancelRequested; }
    void setActiveRemote(git_remote* remote) override;
    void clearActiveRemote() override;
    void setRemoteRefusal(const QString& reason, const QString& advice) override;

    // For tests and the explorer.
    QString statusText() const;
    QString logText() const;
    QString transferDetails() const;
    int progress() const;
    // The remote's refusal of the push, empty when it refused nothing, and what to do about it.
    QString remoteRefusal() const { return refusal; }
    QString refusalAdvice() const { return advice; }
    bool isFinished() const { return finished; }
    QPushButton* cancelButton() const { return cancel; }
    QPushButton* closeButton() const { return close; }

signals:
    // A confirmed Cancel, after the flag is set and the running libgit2 transfer stopped.
    void pushCanceled();

public slots:
    // Asks "Cancel Push"; on Yes sets the cancel flag for good and stops the active remote.
    void onCancelPush();
    void onCloseWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs the change here, or queues it to the window's thread.
    template <typename Change>
    void apply(Change change);
    void finish(const QString& status);

    QLineEdit* branch = nullptr;
    QLineEdit* server = nullptr;
    QLabel* title = nullptr;
    QLabel* commits = nullptr;
    QLabel* status = nullptr;
    QLabel* percent = nullptr;
    QProgressBar* bar = nullptr;
    QPlainTextEdit* log = nullptr;
    QLabel* detailsTitle = nullptr;
    QPlainTextEdit* details = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* close = nullptr;
    // Shared with the push's network step, which may outlive the window.
    std::shared_ptr<std::atomic<bool>> cancelRequested = std::make_shared<std::atomic<bool>>(false);
    bool finished = false;
    QString refusal;
    QString advice;
    bool closeWhenFinished = false;
    // Guards the active remote against Cancel stopping it while the push thread frees it.
    mutable std::mutex remoteLock;
    git_remote* activeRemote = nullptr;
};

} // namespace brantel::hosting
