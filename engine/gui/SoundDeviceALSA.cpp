#include "SoundDeviceALSA.h"

#include "AlsaPcm.h"
#include "Log.h"

#include <chrono>
#include <cstdlib>

namespace Vantorel {

SoundDeviceALSA::SoundDeviceALSA() : pcm(std::make_unique<AlsaPcm>()) {
    // libasound's own diagnostics (no card, no "default") are its chatter, not our errors: the
    // failure itself is reported once by the caller.
    AlsaPcm::setErrorSink([](const std::string& line) { Log::debugf("%s", line.c_str()); });
}

SoundDeviceALSA::~SoundDeviceALSA() {
    close();
}

std::string SoundDeviceALSA::pcmName() {
    const char* name = std::getenv("BRANTEL_ALSA_DEVICE");
    return name && *name ? name : "default";
}

bool SoundDeviceALSA::openOutput(int sampleRate, int channels) {
    const std::string name = pcmName();
    if (!pcm->open(name, sampleRate, channels)) {
        errorText() = pcm->error().c_str();
        Log::debugf("%s", pcm->error().c_str());
        return false;
    }
    outputRate = sampleRate;
    outputChannels = channels;
    framesWritten = 0;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        quit = false;
        pending.clear();
    }
    writer = std::thread([this] { writerLoop(); });
    return true;
}

void SoundDeviceALSA::submitBlock(const unsigned char* data, int) {
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        pending.push_back(data);
    }
    queued.notify_one();
}

void SoundDeviceALSA::writerLoop() {
    const int frames = blockBytes / (outputChannels * 2);
    // A sink that takes every block at once (ALSA's null device, a file) would let the mixer run
    // as fast as a core allows: what is written keeps at most maxLead ahead of the clock. A card
    // holds the writer back itself, its buffer filled, so that this wait never comes.
    const auto started = std::chrono::steady_clock::now();
    const auto maxLead = std::chrono::milliseconds(250);
    for (;;) {
        const unsigned char* block = nullptr;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queued.wait(lock, [this] { return quit || !pending.empty(); });
            if (quit)
                return;
            block = pending.front();
            pending.pop_front();
        }
        if (!pcm->write(block, frames)) {
            Log::errorf("SoundDeviceALSA write failed: %s", pcm->error().c_str());
            stop();
            return;
        }
        framesWritten += frames;
        const auto played = std::chrono::microseconds(framesWritten.load() * 1000000 / (outputRate > 0 ? outputRate : 1));
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            if (queued.wait_until(lock, started + played - maxLead, [this] { return quit; }))
                return;
        }
        blockDone();
    }
}

double SoundDeviceALSA::outputSeconds() {
    const long delay = pcm->delay();
    if (delay < 0 || outputRate <= 0)
        return -1;
    const long long played = framesWritten.load() - delay;
    return double(played < 0 ? 0 : played) / double(outputRate);
}

void SoundDeviceALSA::closeOutput() {
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        quit = true;
        pending.clear();
    }
    queued.notify_all();
    if (writer.joinable())
        writer.join();
    pcm->close();
}

} // namespace Vantorel
