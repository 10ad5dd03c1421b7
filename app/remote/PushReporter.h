#pragma once

#include <QString>

struct git_remote;

namespace brantel::remote {

// Where a push reports: the push progress window implements it. Every member may be called
// from the push thread; the window marshals itself to its own thread.
class PushReporter {
public:
    virtual ~PushReporter() = default;

    virtual void setStatus(const QString& text) = 0;
    virtual void setTransferDetails(const QString& text) = 0;
    virtual void appendLog(const QString& line) = 0;
    virtual void setLogText(const QString& text) = 0;
    virtual void updateProgress(int percent) = 0;
    virtual bool isCancelRequested() const = 0;
    // The user cancelled a question the push asked (its login): from now on the push reads as
    // cancelled, as after the window's own Cancel.
    virtual void cancelledByUser() {}
    // The remote being pushed, which Cancel stops; cleared before the remote is freed.
    virtual void setActiveRemote(git_remote* remote) = 0;
    virtual void clearActiveRemote() = 0;
    // The remote refused the push: its reason, one line, which the outcome headlines, and what
    // the user can do about it (may be empty).
    virtual void setRemoteRefusal(const QString& /*reason*/, const QString& /*advice*/) {}
};

} // namespace brantel::remote
