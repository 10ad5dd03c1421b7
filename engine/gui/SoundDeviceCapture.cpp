/*
 * Simulates a sound card: submitted blocks are kept and counted, and their playing time is worked
 * out on a SoundClock. Paced, submitBlock queues a start and end time for each block, and waitStep
 * retires blocks from the front of the queue once their end has passed. The position is the frames
 * retired plus the elapsed part of what is still queued. Locks nest in one order: the block lock
 * first, captureMutex inside it.
 */
#include "SoundDeviceCapture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Vantorel {

long long SoundClock::nowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SoundClock::sleepMicroseconds(long long microseconds) {
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

SoundDeviceCapture::SoundDeviceCapture(bool paced, SoundClock* clock)
    : paced(paced), clock(clock ? clock : &realClock) {}

SoundDeviceCapture::~SoundDeviceCapture() {
    close();
}

bool SoundDeviceCapture::openOutput(int sampleRate, int channels) {
    if (failOpen) {
        errorText() = "unable to open wave mapper device";
        return false;
    }
    outputRate = sampleRate;
    // A sample is two bytes: a 4096-byte block in stereo would hold 1024 frames, which last 21333
    // microseconds at 48000 Hz.
    blockFrames = blockBytes / (channels * 2);
    blockMicroseconds = sampleRate > 0 ? (long long)blockFrames * 1000000 / sampleRate : 0;
    std::lock_guard<std::mutex> guard(captureMutex);
    bytes.clear();
    submitted = 0;
    playing.clear();
    completedFrames = 0;
    return true;
}

void SoundDeviceCapture::submitBlock(const unsigned char* data, int count) {
    {
        std::lock_guard<std::mutex> guard(captureMutex);
        if (keep)
            bytes.insert(bytes.end(), data, data + count);
        ++submitted;
    }
    if (!paced) {
        {
            std::lock_guard<std::mutex> guard(captureMutex);
            completedFrames += blockFrames;
        }
        // Runs with captureMutex released, because reap takes that mutex while the block lock is
        // already held.
        blockDone();
        return;
    }
    const long long now = clock->nowMicroseconds();
    std::lock_guard<std::mutex> guard(captureMutex);
    // Blocks play back to back: with the last one ending at 30000 and now at 12000, this one
    // starts at 30000. If now is 45000 the queue has run dry, so it starts at 45000.
    const long long start = playing.empty() ? now : std::max(now, playing.back().end);
    playing.push_back({start, start + blockMicroseconds});
}

void SoundDeviceCapture::reap(long long now) {
    std::lock_guard<std::mutex> guard(captureMutex);
    int done = 0;
    // Ends ascend along the queue, so the first unfinished block stops the search.
    while (!playing.empty() && playing.front().end <= now) {
        playing.pop_front();
        completedFrames += blockFrames;
        ++done;
    }
    if (done)
        releaseBlocksLocked(done);
}

void SoundDeviceCapture::waitStep(std::unique_lock<std::mutex>& lock) {
    if (!paced) {
        SoundDeviceQueued::waitStep(lock);
        return;
    }
    reap(clock->nowMicroseconds());
    if (freeBlocksLocked())
        return;
    // Sleeps until the front block ends, but 10 ms at most, so the caller gets to look again
    // regularly.
    long long next = 10000;
    {
        std::lock_guard<std::mutex> guard(captureMutex);
        if (!playing.empty())
            next = std::clamp(playing.front().end - clock->nowMicroseconds(), 1LL, 10000LL);
    }
    lock.unlock();
    clock->sleepMicroseconds(next);
    lock.lock();
    reap(clock->nowMicroseconds());
}

double SoundDeviceCapture::outputSeconds() {
    if (outputRate <= 0)
        return -1;
    std::lock_guard<std::mutex> guard(captureMutex);
    double frames = double(completedFrames);
    if (paced && !playing.empty()) {
        const long long now = clock->nowMicroseconds();
        for (const Playing& block : playing)
            if (now > block.start)
                frames += double(blockFrames) * double(std::min(now, block.end) - block.start) /
                          double(block.end - block.start > 0 ? block.end - block.start : 1);
    }
    return frames / double(outputRate);
}

void SoundDeviceCapture::closeOutput() {
    // Captured bytes and counters stay readable after closing; openOutput resets them.
    std::lock_guard<std::mutex> guard(captureMutex);
    playing.clear();
}

std::vector<unsigned char> SoundDeviceCapture::captured() {
    std::lock_guard<std::mutex> guard(captureMutex);
    return bytes;
}

int SoundDeviceCapture::blocksSubmitted() {
    std::lock_guard<std::mutex> guard(captureMutex);
    return submitted;
}

} // namespace Vantorel
