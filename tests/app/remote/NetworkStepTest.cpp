// The program's TCP stream under libgit2: a connect nobody accepts, and a server that accepts
// and never speaks (over git's own protocol, TLS, and ssh, whose libssh2 reads the socket
// itself), each ended by the bound, by a Cancel from another thread, or by the step's watcher.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <git2.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "DroppingPort.h"
#include "Libgit2Support.h"
#include "NetworkStep.h"
#include "TcpRelay.h"

namespace {

using brantel::git::NetworkBounds;
using brantel::git::NetworkStep;
using brantel::git::NetworkStepScope;
using namespace std::chrono_literals;

enum class Server { NeverAccepts, NeverSpeaks };
enum class End { Bound, Cancel, Watcher };

struct Case {
    const char* name;
    const char* scheme;
    Server server;
    End end;
};

class NetworkStepTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { brantel::git::ensureLibgit2Initialized(); }
    void TearDown() override { brantel::git::setNetworkBoundsForTesting({}); }
};

TEST_P(NetworkStepTest, AConnectToASilentServerEndsAndSaysWhy)
{
    const Case& row = GetParam();
    brantel::test::DroppingPort dropping;
    brantel::test::TcpRelay silent;
    int port = 0;
    if (row.server == Server::NeverAccepts) {
        ASSERT_TRUE(dropping.start());
        port = dropping.port();
    } else {
        ASSERT_TRUE(silent.start(0));
        port = silent.port();
    }
    NetworkBounds bounds;
    // The bound under test is a second; the others stay far out of reach.
    bounds.connect = row.end == End::Bound && row.server == Server::NeverAccepts ? 1s : 60s;
    bounds.silence = row.end == End::Bound && row.server == Server::NeverSpeaks ? 1s : 60s;
    if (row.end == End::Watcher)
        bounds.silence = 1s;
    brantel::git::setNetworkBoundsForTesting(bounds);

    auto step = std::make_shared<NetworkStep>();
    const std::string url = std::string(row.scheme) + "://127.0.0.1:" + std::to_string(port) + "/r.git";
    git_remote* remote = nullptr;
    ASSERT_EQ(git_remote_create_detached(&remote, url.c_str()), 0);
    const brantel::git::RemoteHandle owned(remote);

    std::atomic<bool> done{false};
    std::thread helper([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        const auto cancelAt = std::chrono::steady_clock::now() + 300ms;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            if (row.end == End::Cancel && std::chrono::steady_clock::now() >= cancelAt)
                step->cancel();
            if (row.end == End::Watcher)
                step->watch();
            std::this_thread::sleep_for(50ms);
        }
        // A connect that none of the above ended is freed here, so that the test fails instead
        // of hanging.
        silent.faultNow(brantel::test::TcpRelay::Fault::Close);
    });
    const auto started = std::chrono::steady_clock::now();
    int result = 0;
    {
        const NetworkStepScope scope(step);
        git_remote_callbacks callbacks = GIT_REMOTE_CALLBACKS_INIT;
        result = git_remote_connect(remote, GIT_DIRECTION_FETCH, &callbacks, nullptr, nullptr);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    done = true;
    helper.join();

    EXPECT_NE(result, 0);
    EXPECT_LT(took, 10s);
    ASSERT_TRUE(step->ended());
    if (row.end == End::Cancel) {
        EXPECT_TRUE(step->cancelledByUser());
        EXPECT_EQ(step->endReason(), "canceled");
    } else {
        EXPECT_FALSE(step->cancelledByUser());
        EXPECT_EQ(step->endReason(), "The server at 127.0.0.1 did not answer within 1 s");
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, NetworkStepTest,
                         ::testing::Values(Case{"GitConnectBound", "git", Server::NeverAccepts, End::Bound},
                                           Case{"GitSilenceBound", "git", Server::NeverSpeaks, End::Bound},
                                           Case{"HttpsSilenceBound", "https", Server::NeverSpeaks, End::Bound},
                                           Case{"HttpsCancel", "https", Server::NeverSpeaks, End::Cancel},
                                           Case{"SshCancel", "ssh", Server::NeverSpeaks, End::Cancel},
                                           Case{"SshWatcher", "ssh", Server::NeverSpeaks, End::Watcher}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
