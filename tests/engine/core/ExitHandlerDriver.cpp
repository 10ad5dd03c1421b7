// brantel_exit_handler_driver <case>: ends the way the case says, for the exit handlers of the
// background threads to be seen from outside.
//   late-static: after many thread starts, a static made later than they is used by a thread
//     that is still running when main returns; its destructor ends the process with 3 if it
//     runs before that thread has ended.
//   exit-status: exit(1) while a thread is stuck past the exit handlers' bound.
#include "BackgroundThreads.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct Watched {
    std::atomic<int> reads{0};
    ~Watched()
    {
        if (Vantorel::BackgroundThreads::running() > 0) {
            std::fprintf(stderr, "destroyed under a running thread\n");
            std::fflush(nullptr);
            std::_Exit(3);
        }
    }
};

Watched& watched()
{
    static Watched instance;
    return instance;
}

} // namespace

int main(int argc, char** argv)
{
    using Vantorel::BackgroundThreads;
    if (argc != 2)
        return 2;
    if (std::strcmp(argv[1], "late-static") == 0) {
        for (int i = 0; i < 1100; ++i)
            if (!BackgroundThreads::start([] {}).waitFor(std::chrono::seconds(10)))
                return 4;
        watched();
        BackgroundThreads::startDetached([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ++watched().reads;
        });
        return 0;
    }
    if (std::strcmp(argv[1], "exit-status") == 0) {
        BackgroundThreads::startDetached([] { std::this_thread::sleep_for(std::chrono::seconds(30)); });
        std::exit(1);
    }
    return 2;
}
