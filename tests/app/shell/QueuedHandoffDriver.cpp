// brantel_queued_handoff_driver <before|after>: a worker writes a number and hands the GUI thread a
// call that reads it through invokeQueued. "before" writes it before the post, as every handoff of
// the program does; "after" writes it once the post is done, a true race. The race checker's build
// reports the second and not the first, with the suppressions it runs with.
#include "QueuedCall.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <thread>

namespace {
int shared = 0;
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool after = argc > 1 && QByteArray(argv[1]) == "after";
    std::thread worker([&application, after] {
        if (!after)
            shared = 1;
        brantel::invokeQueued(&application, [] {
            std::printf("%d\n", shared);
            QCoreApplication::quit();
        });
        if (after)
            shared = 2;
    });
    const int status = QCoreApplication::exec();
    worker.join();
    return status;
}
