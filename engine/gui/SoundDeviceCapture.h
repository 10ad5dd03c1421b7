#pragma once

#include "SoundDevice.h"

#include <deque>
#include <vector>

namespace Vantorel {

// Time for a capture device: real by default, replaced by tests and benchmarks.
class SoundClock {
public:
    virtual ~SoundClock() = default;
    virtual long long nowMicroseconds();
    virtual void sleepMicroseconds(long long microseconds);
};

// An output without a card: every full block is kept and counted. Paced, a block takes
// its playing time at the output rate on the clock before it is free again; unpaced, it
// is free at once.
class SoundDeviceCapture : public SoundDeviceQueued {
public:
    // The clock is borrowed; null means real time.
    explicit SoundDeviceCapture(bool paced = true, SoundClock* clock = nullptr);
    ~SoundDeviceCapture() override;

    // What has been submitted so far, block after block.
    std::vector<unsigned char> captured();
    int blocksSubmitted();
    // Whether the next open fails, as on a machine without a card.
    bool failOpen = false;
    // Whether captured bytes are kept (the count is always kept).
    bool keep = true;

protected:
    bool openOutput(int sampleRate, int channels) override;
    void submitBlock(const unsigned char* data, int bytes) override;
    double outputSeconds() override;
    void closeOutput() override;
    void waitStep(std::unique_lock<std::mutex>& lock) override;

private:
    struct Playing {
        long long start;
        long long end;
    };
    // Completes the blocks whose time has passed; the caller holds blockMutex.
    void reap(long long now);

    bool paced;
    SoundClock* clock;
    SoundClock realClock;
    std::mutex captureMutex;
    std::vector<unsigned char> bytes;
    int submitted = 0;
    std::deque<Playing> playing;
    long long completedFrames = 0;
    long long blockMicroseconds = 0;
    int blockFrames = 0;
    int outputRate = 48000;
};

} // namespace Vantorel
