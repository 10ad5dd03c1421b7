/*
 * Runs batches of numbered tasks on detached threads that are kept from one batch to the next. The
 * pool grows to the largest batch asked for, hands task i to worker i and waits for each in turn;
 * an empty job slot means an idle worker. One mutex is held for the whole batch, so a task must
 * not start a batch of its own.
 */
#include "PersistentThreads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brantel::git {

namespace {

class Worker {
public:
    // Serves until the process ends: nothing waits for it to stop.
    Worker() { std::thread([this] { serve(); }).detach(); }

    void start(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            job = std::move(task);
        }
        changed.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [this] { return !job; });
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [this] { return bool(job); });
            // The lock is free while the task runs, and the job is cleared only after it returned,
            // which is what wait() looks for.
            held.unlock();
            job();
            held.lock();
            job = nullptr;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> job; // empty: idle
};

class Pool {
public:
    void run(std::size_t count, const std::function<void(std::size_t)>& task)
    {
        std::lock_guard<std::mutex> batch(batchLock);
        while (workers.size() < count)
            workers.push_back(std::make_unique<Worker>());
        // Capturing task by reference holds because run() waits for each worker.
        for (std::size_t i = 0; i < count; ++i)
            workers[i]->start([&task, i] { task(i); });
        for (std::size_t i = 0; i < count; ++i)
            workers[i]->wait();
    }

private:
    std::mutex batchLock;
    std::vector<std::unique_ptr<Worker>> workers;
};

// Never destroyed: a thread still running when the process exits may yet start a batch.
Pool& pool()
{
    static Pool* const threads = new Pool;
    return *threads;
}

} // namespace

void PersistentThreads::run(std::size_t count, const std::function<void(std::size_t)>& task)
{
    if (count == 0)
        return;
    pool().run(count, task);
}

} // namespace brantel::git
