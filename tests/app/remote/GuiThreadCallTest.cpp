#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "AppTestSupport.h"
#include "GuiThreadCall.h"

namespace {

using namespace brantel;

// A worker whose call waits for a GUI thread that is busy (here: joining the worker, as a
// closing window does) gives it up on its cancel long before the deadline, and the call never
// runs afterwards.
TEST(GuiThreadCall, ACancelGivesUpACallTheGuiThreadHasNotBegun)
{
    test::OffscreenApp app;
    std::atomic<bool> cancel{false};
    bool ran = false;
    std::promise<bool> answered;
    std::future<bool> answer = answered.get_future();
    std::thread worker([&] {
        answered.set_value(remote::runOnGuiThread([&ran] { ran = true; }, std::chrono::minutes(15), &cancel));
    });
    cancel.store(true);
    const bool ended = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) {
        // Let the worker's call run so that the thread can be joined.
        while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            QCoreApplication::processEvents();
    }
    worker.join();
    EXPECT_TRUE(ended) << "the worker waited for the GUI thread past its cancel";
    EXPECT_FALSE(answer.get());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace
