#pragma once

#include <git2.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "NetworkStep.h"

namespace brantel::remote {

// The callbacks of one libgit2 remote operation, wrapped for the NetworkStep current on the
// thread that runs it: a login or host-key question is a wait for the user, not the server's
// silence; each progress callback ends the operation once the step has ended; and the progress
// reaches report (on the worker's thread). Install before the operation, keep alive through it.
class StepCallbacks {
public:
    using Report = std::function<void(const QString& text)>;
    explicit StepCallbacks(Report report = {});
    // Keeps callbacks (with their payload) and points them at the wrappers.
    void wrap(git_remote_callbacks& callbacks);

private:
    static int credentials(git_credential** out, const char* url, const char* user, unsigned int types, void* self);
    static int certificate(git_cert* cert, int valid, const char* host, void* self);
    static int sideband(const char* text, int length, void* self);
    static int transfer(const git_indexer_progress* stats, void* self);
    static int tips(const char* name, const git_oid* from, const git_oid* to, void* self);
    static int pushTransfer(unsigned int current, unsigned int total, size_t bytes, void* self);
    static int pushReference(const char* name, const char* status, void* self);
    int goOn() const;
    void tell(const QString& text);

    git_remote_callbacks inner = GIT_REMOTE_CALLBACKS_INIT;
    Report report;
    std::chrono::steady_clock::time_point lastReport{};
};

// One libgit2 network step (a fetch, a clone, a listing) on a worker thread of its own, for a
// widget that starts it and goes on: the step's watcher runs on the GUI thread every 100 ms,
// cancel() ends the step within a second, and finished comes on the GUI thread once the worker
// is done, unless the run was deleted meanwhile (its destructor cancels the step; the worker
// owns what it uses). GUI thread.
class NetworkStepRun : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        bool succeeded = false;
        bool cancelled = false; // by the user
        QString failure;        // the step's end ("The server at ... did not answer ..."), else the work's text
    };
    // work runs on the worker with the step current on its thread; it returns its failure text,
    // empty on success, and may report progress texts through the report it is given.
    using Work = std::function<QString(const StepCallbacks::Report& report)>;

    explicit NetworkStepRun(QObject* parent = nullptr);
    ~NetworkStepRun() override;

    // False when no thread could be made (nothing runs).
    bool start(Work work);
    void cancel();
    bool isRunning() const { return running; }
    const Outcome& outcome() const { return result; }

signals:
    void progress(const QString& text);
    void finished();

private:
    void end(QString failure);

    std::shared_ptr<git::NetworkStep> step;
    QTimer watcher;
    bool running = false;
    Outcome result;
};

} // namespace brantel::remote
