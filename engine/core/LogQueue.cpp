/*
 * Keeps the newest lines up to a fixed capacity: push appends, then trims from the front, under
 * the mutex that getCount and getEntry also take, so an index may mean another line by the next
 * call.
 */
#include "LogQueue.h"

namespace Vantorel {

LogQueue::LogQueue(int capacity) : capacity(capacity)
{
    stopwatch.start();
}

LogQueue::~LogQueue() = default;

void LogQueue::push(const Str& line)
{
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
    stopwatch.update();
    while (static_cast<int>(lines.size()) > capacity)
        lines.pop_front();
}

int LogQueue::getCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(lines.size());
}

Str LogQueue::getEntry(int index) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (index < 0 || index >= static_cast<int>(lines.size()))
        return Str();
    return lines[static_cast<size_t>(index)];
}

} // namespace Vantorel
