/*
 * Runs the sound output against a capture device that collects the mixed blocks, with time
 * supplied by a clock under the tests' control. The CaptureTest cases call mixLayers() themselves,
 * one stereo frame per call, so they know exactly when a block is full. The ServerTest cases put a
 * daemon and a server on top; mixing then happens on the server's thread, and the tests wait for
 * the device's block count before they look at results. Teardown goes from server to daemon to
 * device, because the thread uses the layers beneath it.
 */
#include "LogCapture.h"
#include "SoundDevice.h"
#include "SoundDeviceCapture.h"
#include "SoundServer.h"
#include "SoundStream.h"
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// Time that passes only when someone sleeps on it.
class ManualClock : public SoundClock {
public:
    long long nowMicroseconds() override { return now.load(); }
    void sleepMicroseconds(long long microseconds) override {
        // Sleeping moves the time forward at once and returns, so waits cost no real time. The
        // yield gives other threads a chance to run.
        now += microseconds;
        std::this_thread::yield();
    }
    // Atomic because a mixing thread may advance the time while the test reads it.
    std::atomic<long long> now{1000000};
};

// A stream of fixed stereo frames.
class FramesStream : public SoundStream {
public:
    explicit FramesStream(std::vector<std::int16_t> samples) : SoundStream("frames"), samples(std::move(samples)) {}
    int read(void* buffer, int bytes, int) override {
        int written = 0;
        auto* out = static_cast<unsigned char*>(buffer);
        // Writes whole 16-bit samples only: a request for 5 bytes yields 4. At the end of the
        // samples it returns 0.
        while (written + 2 <= bytes && position < samples.size()) {
            // Copied as bytes, because the buffer need not be aligned for 16-bit values.
            std::memcpy(out + written, &samples[position++], 2);
            written += 2;
        }
        return written;
    }
    using SoundStream::read;
    bool rewind() override {
        position = 0;
        return true;
    }
    std::vector<std::int16_t> samples;
    size_t position = 0;
};

// A stereo frame of 16-bit samples takes 4 bytes.
constexpr int blockFrames = SoundDeviceQueued::blockBytes / 4;

class CaptureTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.open(48000, 2)); }
    // Declared before the device, which holds its address: members are destroyed in reverse order,
    // so the clock outlives the device.
    ManualClock clock;
    SoundDeviceCapture device{true, &clock};
};

TEST_F(CaptureTest, TheBlockFillsOnThe2048thFrame) {
    List<SoundStream*> layers;
    // Ten frames more than a block, so the stream does not run dry at the boundary under test.
    FramesStream stream(ramp(blockFrames + 10, 2));
    layers.append(&stream);
    // Stops one frame short of a full block; the single call after the loop completes it.
    for (int i = 0; i < blockFrames - 1; ++i)
        ASSERT_TRUE(device.mixLayers(layers, nullptr));
    EXPECT_EQ(device.blocksSubmitted(), 0);
    ASSERT_TRUE(device.mixLayers(layers, nullptr));
    EXPECT_EQ(device.blocksSubmitted(), 1);
    // The device has four blocks, and the one just submitted is still in use.
    EXPECT_EQ(device.freeBlocks(), 3);
    EXPECT_EQ(samplesOf(device.captured()), ramp(blockFrames, 2)) << "one stream alone passes unchanged";
    EXPECT_GT(device.leftLevel(), -60.0f);
}

TEST_F(CaptureTest, FadeOutEndsSilent) {
    List<SoundStream*> layers;
    // A constant level, so any other value in the output comes from the fade.
    std::vector<std::int16_t> loud(2 * blockFrames, 12000);
    FramesStream stream(loud);
    stream.fadeMode = 1;
    stream.fadeLength = 200;
    layers.append(&stream);
    for (int i = 0; i < blockFrames; ++i)
        ASSERT_TRUE(device.mixLayers(layers, nullptr));
    const auto out = samplesOf(device.captured());
    EXPECT_EQ(out[0], 12000);
    // The fade advances per sample, not per frame: the right half of the first frame is already
    // one step of 200 down, 12000 * 0.995 = 11940.
    EXPECT_EQ(out[1], std::int16_t(12000 * (1 - 1 / 200.0f)));
    // 200 samples are 100 stereo frames; from there to the end of the block everything is silent.
    for (size_t i = 200; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << "sample " << i;
    EXPECT_NE(out[199], 12000);
    // The position stops at the fade's length although the whole block was mixed.
    EXPECT_EQ(stream.fadePosition, 200);
}

TEST_F(CaptureTest, TheClockPacesBlocksAndTheSeekOffsetHolds) {
    List<SoundStream*> layers;
    // Counted in samples: 20 times blockFrames makes ten stereo blocks, just what the loops of 8
    // and 2 blocks consume.
    FramesStream stream(std::vector<std::int16_t>(20 * blockFrames, 5));
    layers.append(&stream);
    const long long start = clock.now;
    for (int i = 0; i < 8 * blockFrames; ++i)
        ASSERT_TRUE(device.mixLayers(layers, nullptr));
    EXPECT_EQ(device.blocksSubmitted(), 8);
    // 2048 frames at 48000 per second last 42666 microseconds.
    const long long blockTime = (long long)blockFrames * 1000000 / 48000;
    EXPECT_GE(clock.now - start, 4 * blockTime) << "four blocks queue ahead; the rest waited for the clock";
    EXPECT_LE(clock.now - start, 5 * blockTime);
    device.setSeekTimeOffset(5000);
    // The offset is in milliseconds and takes effect at once, whatever has been played before.
    EXPECT_EQ(device.currentTime(), 5000);
    for (int i = 0; i < 2 * blockFrames; ++i)
        ASSERT_TRUE(device.mixLayers(layers, nullptr));
    EXPECT_GE(device.currentTime(), 5000);
    // Two more blocks can add at most 2 * 42 ms, and one more for rounding, so the limit is 5085.
    EXPECT_LE(device.currentTime(), 5000 + 2 * int(blockTime / 1000) + 1);
}

TEST_F(CaptureTest, BufferStreamIndexesAreChecked) {
    List<SoundStream*> layers;
    FramesStream a(ramp(4, 2));
    layers.append(&a);
    // A null layer takes up a slot too, so after the mix the valid indexes are 0 and 1, and 2 is
    // the first one out of range.
    layers.append(nullptr);
    device.mixLayers(layers, nullptr);
    ErrorLog log;
    EXPECT_FALSE(device.setBufferStream(&a, 2));
    EXPECT_TRUE(log.contains("SoundDevice::setBufferStream : bufferIndex (2) is out of range (2)"));
    EXPECT_TRUE(device.setBufferStream(&a, 1));
}

TEST(SoundDeviceClosed, ADeviceThatNeverOpenedFailsAtOnce) {
    SoundDeviceCapture device(true);
    device.failOpen = true;
    ErrorLog log;
    EXPECT_FALSE(device.open(48000, 2));
    EXPECT_TRUE(log.contains("unable to open wave mapper device"));
    List<SoundStream*> layers;
    FramesStream stream(ramp(100, 2));
    layers.append(&stream);
    // Five blocks are one more than can queue, so a device that waited for a free block instead of
    // failing would hang here.
    for (int i = 0; i < 5 * blockFrames; ++i)
        ASSERT_FALSE(device.mixLayers(layers, nullptr));
    EXPECT_FALSE(device.playStream(&stream));
    EXPECT_EQ(device.currentTime(), 0);
    EXPECT_TRUE(log.contains("WaveOut device not open, returning timeOffset"));
}

TEST(SoundDeviceClosed, CloseEndsAWaitForAFreeBlock) {
    // A clock that never moves: only closing can free the writer.
    class Stuck : public ManualClock {
    public:
        // Sleeps in real time but leaves the clock's time alone, so no queued block ever finishes.
        void sleepMicroseconds(long long) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    } stuck;
    SoundDeviceCapture device(true, &stuck);
    ASSERT_TRUE(device.open(48000, 2));
    List<SoundStream*> layers;
    FramesStream stream(std::vector<std::int16_t>(20 * blockFrames, 1));
    layers.append(&stream);
    std::atomic<bool> failed{false};
    // The mixer wants ten blocks and only four fit, so it gets stuck on the fifth until the device
    // closes and mixLayers() returns false.
    std::thread mixer([&] {
        for (int i = 0; i < 10 * blockFrames; ++i)
            if (!device.mixLayers(layers, nullptr)) {
                failed = true;
                return;
            }
    });
    while (device.blocksSubmitted() < 4)
        std::this_thread::yield();
    // Closing has to come before join(), which would otherwise wait forever for the stuck mixer.
    device.close();
    mixer.join();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(device.isOpen());
}

// A server over a capture device with its own fixture files.
class ServerTest : public testing::Test {
protected:
    void SetUp() override {
        savedFactory = SoundDevice::factory;
        // Constructing the device makes it the current one, which the factory below returns; it
        // must therefore exist before the daemon opens.
        device = new SoundDeviceCapture(true, &clock);
        SoundDevice::factory = [] { return SoundDevice::current(); };
        daemon = std::make_unique<SoundDeamon>();
        ASSERT_TRUE(daemon->open(48000, 2));
        server = std::make_unique<SoundServer>(daemon.get());
        first = writeFile(dir, "first.wav", waveFile(2, 48000, ramp(3 * blockFrames, 2)));
        // The different last argument gives the second file samples of its own.
        second = writeFile(dir, "second.wav", waveFile(2, 48000, ramp(3 * blockFrames, 2, 91)));
    }
    void TearDown() override {
        // The server goes first, since its thread still uses the daemon and the device. The device
        // is deleted here, by the fixture that created it.
        server.reset();
        daemon.reset();
        delete device;
        SoundDevice::factory = savedFactory;
    }
    // Waits (with a deadline) until the device has taken n blocks.
    bool blocksReach(int n) {
        // Measured in real time, not on the manual clock: a stalled thread makes the test fail
        // after 60 seconds instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (device->blocksSubmitted() < n)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::yield();
        return true;
    }
    QTemporaryDir dir;
    ManualClock clock;
    SoundDeviceCapture* device = nullptr;
    std::unique_ptr<SoundDeamon> daemon;
    std::unique_ptr<SoundServer> server;
    SoundDevice::Factory savedFactory = nullptr;
    std::string first;
    std::string second;
};

TEST_F(ServerTest, ASecondPlayFadesOutAndAThirdFadesIn) {
    server->playFile(first.c_str(), 0);
    ASSERT_TRUE(blocksReach(1));
    EXPECT_EQ(server->state(), 1);
    // Just the first block is compared, because the thread may have submitted more by now.
    EXPECT_EQ(samplesOf(device->captured(), 0, 2 * blockFrames), ramp(blockFrames, 2)) << "from its start";
    SoundStream* stream = server->layer(0);
    // Playing the same file on the same track again does not restart it: the stream fades out,
    // mode 1, and a third call turns it round to fade in, mode 2.
    server->playFile(first.c_str(), 0);
    EXPECT_EQ(stream->fadeMode, 1);
    EXPECT_EQ(stream->fadeLength, 200);
    server->playFile(first.c_str(), 0);
    EXPECT_EQ(stream->fadeMode, 2);
    EXPECT_EQ(server->layer(0), stream);
}

TEST_F(ServerTest, AnotherPathReplacesAndDeletesTheOldStream) {
    server->playFile(first.c_str(), 0);
    ASSERT_TRUE(blocksReach(1));
    testing::internal::CaptureStdout();
    server->playFile(second.c_str(), 0);
    // Capture ends as soon as playFile() returns, so the old stream must have been deleted within
    // that call.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Deleting released stream @ track[0] index 0"), std::string::npos);
    EXPECT_EQ(server->ownedCount(), 1);
    EXPECT_STREQ(server->layer(0)->name().c_str(), second.c_str());
    // Track 3 extends the layers to four and leaves null in the gaps, so code that walks the
    // layers must accept null.
    server->playFile(first.c_str(), 3);
    EXPECT_EQ(server->layerCount(), 4);
    EXPECT_EQ(server->layer(1), nullptr);
    EXPECT_EQ(server->layer(2), nullptr);
    ErrorLog log;
    server->playFile("/nonexistent/sound.wav", 0);
    EXPECT_TRUE(log.contains("playFile error: file '/nonexistent/sound.wav' not found"));
    EXPECT_EQ(server->layerCount(), 4);
}

TEST_F(ServerTest, APlayingServerIsDestroyedAfterItsThreadEnds) {
    server->playFile(first.c_str(), 0);
    // Six blocks are twice the length of the file, so the thread is still submitting after the
    // file's own samples are used up.
    ASSERT_TRUE(blocksReach(6));
    server.reset();
    EXPECT_EQ(SoundServer::current(), nullptr);
    // The device outlives the server, so its slots can still be examined here.
    EXPECT_EQ(device->slotCount(), 0) << "no slot keeps a deleted stream";
}

TEST(SoundServerClosed, AServerOverADeviceThatNeverOpenedEndsAtOnce) {
    SoundDevice::Factory saved = SoundDevice::factory;
    auto* device = new SoundDeviceCapture(true);
    device->failOpen = true;
    SoundDevice::factory = [] { return SoundDevice::current(); };
    {
        SoundDeamon daemon;
        LogCapture quiet({Log::Error, Log::Warning, Log::Debug});
        EXPECT_FALSE(daemon.open(48000, 2));
        SoundServer server(&daemon);
        QTemporaryDir dir;
        server.playFile(writeFile(dir, "a.wav", waveFile(2, 48000, ramp(100, 2))).c_str(), 0);
    }
    delete device;
    SoundDevice::factory = saved;
}

} // namespace
