#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace brantel {

// Git work that ending the process would leave half done (a push, a pull, a clone, a commit, a
// stash): Quit and the main window's close wait for it. GUI thread only.
class GitWorkInProgress {
public:
    // What runs now, one name per piece of work ("push", "pull", ...), in the order begun.
    static QStringList running();
    // Called once, on the GUI thread, when nothing runs any more (at once when nothing does).
    static void whenIdle(std::function<void()> call);
    // What the work that ended while a whenIdle call waited said of its failure ("Push to
    // 'origin' failed: ..."), in the order it ended; taken once. A quit that waited for the work
    // says it before the process ends, where nobody would read it any more in the work's window.
    static QStringList takeFailures();

private:
    friend class GitWorkGuard;
    static void begin(const QString& name);
    static void end(const QString& name, const QString& failure);
};

// Marks one piece of Git work as running for its lifetime.
class GitWorkGuard {
public:
    explicit GitWorkGuard(QString name);
    ~GitWorkGuard();
    GitWorkGuard(const GitWorkGuard&) = delete;
    GitWorkGuard& operator=(const GitWorkGuard&) = delete;

    // The work failed, in these words (see GitWorkInProgress::takeFailures).
    void fail(const QString& text) { failure = text; }

private:
    QString name;
    QString failure;
};

} // namespace brantel
