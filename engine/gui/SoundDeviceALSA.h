#pragma once

#include "SoundDevice.h"

#include <deque>
#include <memory>
#include <thread>

class AlsaPcm;

namespace Vantorel {

// The wave output on ALSA: full blocks go to a writer thread that hands them to
// snd_pcm_writei on the PCM named by BRANTEL_ALSA_DEVICE (else "default"); a finished write
// is the block's completion. The position is the frames written minus the PCM's delay.
class SoundDeviceALSA : public SoundDeviceQueued {
public:
    SoundDeviceALSA();
    ~SoundDeviceALSA() override;

    // The PCM name the next open uses.
    static std::string pcmName();

protected:
    bool openOutput(int sampleRate, int channels) override;
    void submitBlock(const unsigned char* data, int bytes) override;
    double outputSeconds() override;
    void closeOutput() override;

private:
    void writerLoop();

    std::unique_ptr<AlsaPcm> pcm;
    std::thread writer;
    std::mutex queueMutex;
    std::condition_variable queued;
    std::deque<const unsigned char*> pending;
    bool quit = false;
    std::atomic<long long> framesWritten{0};
    int outputRate = 48000;
    int outputChannels = 2;
};

} // namespace Vantorel
