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

private:
    friend class GitWorkGuard;
    static void begin(const QString& name);
    static void end(const QString& name);
};

// Marks one piece of Git work as running for its lifetime.
class GitWorkGuard {
public:
    explicit GitWorkGuard(QString name);
    ~GitWorkGuard();
    GitWorkGuard(const GitWorkGuard&) = delete;
    GitWorkGuard& operator=(const GitWorkGuard&) = delete;

private:
    QString name;
};

} // namespace brantel
