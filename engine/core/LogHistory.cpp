/*
 * Stores a channel's latest lines in list slots that are created as needed and later overwritten
 * in turn, under one lock for writers and readers.
 */
#include "LogHistory.h"

namespace Vantorel {

LogHistory::LogHistory(int capacity) : capacity(capacity)
{
    stopwatch.start();
}

LogHistory::~LogHistory() = default;

void LogHistory::add(const Str& line)
{
    std::lock_guard<std::mutex> guard(lock);
    if (position >= capacity)
        position = 0;
    // at() checks no range, so the slot must exist first. With capacity 100, the 101st add wraps
    // to slot 0 and creates nothing.
    while (entries.getCount() <= position)
        entries.appendEmpty();
    Str& entry = entries.at(position);
    entry = line;
    last = &entry;
    stopwatch.update();
    ++position;
    ++total;
}

Str LogHistory::getEntry(int index) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (index < 0 || index >= entries.getCount())
        return Str();
    // at() rebuilds the list's index lazily, hence the lock on this reading path too.
    return entries.at(index);
}

int LogHistory::getPosition() const
{
    std::lock_guard<std::mutex> guard(lock);
    return position;
}

} // namespace Vantorel
