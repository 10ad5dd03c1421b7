/*
 * Keeps the names of running Git work, the calls waiting for it to finish and the failures seen
 * meanwhile in three unlocked static lists. A GitWorkGuard adds its name when constructed; its
 * destructor hands name and failure to end(), which runs the waiting calls once the last name is
 * gone.
 */
#include "GitWorkInProgress.h"

#include <utility>
#include <vector>

namespace brantel {

namespace {

QStringList& names()
{
    static QStringList list;
    return list;
}

std::vector<std::function<void()>>& idleCalls()
{
    static std::vector<std::function<void()>> calls;
    return calls;
}

QStringList& failures()
{
    static QStringList list;
    return list;
}

} // namespace

QStringList GitWorkInProgress::running()
{
    return names();
}

void GitWorkInProgress::whenIdle(std::function<void()> call)
{
    if (names().isEmpty()) {
        call();
        return;
    }
    idleCalls().push_back(std::move(call));
}

void GitWorkInProgress::begin(const QString& name)
{
    names().append(name);
}

QStringList GitWorkInProgress::takeFailures()
{
    QStringList taken;
    taken.swap(failures());
    return taken;
}

void GitWorkInProgress::end(const QString& name, const QString& failure)
{
    names().removeOne(name);
    if (!failure.isEmpty() && !idleCalls().empty())
        failures().append(failure);
    if (!names().isEmpty())
        return;
    std::vector<std::function<void()>> calls;
    // Swapped out first, so that a call may use whenIdle() without changing the vector being
    // walked.
    calls.swap(idleCalls());
    for (const std::function<void()>& call : calls)
        call();
}

GitWorkGuard::GitWorkGuard(QString workName) : name(std::move(workName))
{
    GitWorkInProgress::begin(name);
}

GitWorkGuard::~GitWorkGuard()
{
    GitWorkInProgress::end(name, failure);
}

} // namespace brantel
