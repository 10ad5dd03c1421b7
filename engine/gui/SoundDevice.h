#pragma once

#include "List.h"
#include "Str.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Vantorel {

class SoundStream;

// The output device: the stream slots being mixed, the output format and the last frame's
// levels. The slots are touched only under the lock that guards the server's layer list,
// which the caller passes in; the last device constructed is the current one.
class SoundDevice {
public:
    using Factory = SoundDevice* (*)();

    SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;
    virtual ~SoundDevice();

    static SoundDevice* current();
    // The device factory; tests install their own device through it.
    static Factory factory;
    // The current device, else a new ALSA device.
    static SoundDevice* createSoundDevice();
    // The sound layer's last error text.
    static Str& errorText();

    virtual bool open(int sampleRate, int channels) = 0;
    virtual void close() = 0;
    // One frame of every layer. The layer lock, when given, is held while the slots are
    // refreshed and the frame is read, not while the frame is written.
    virtual bool mixLayers(List<SoundStream*>& layers, std::mutex* layerLock) = 0;
    virtual bool playStream(SoundStream* stream) = 0;
    virtual bool setVolume();
    virtual int currentTime();
    virtual bool setBufferStream(SoundStream* stream, int index);
    virtual int positionBytes();
    virtual double positionSeconds();
    virtual void setSeekTimeOffset(int milliseconds);
    virtual bool isOpen() const { return false; }

    // Slots := the layer list's entries; the caller holds the list's lock.
    void refreshSlots(const List<SoundStream*>& layers);
    // Waits while a slot holds the stream, looking under the layer lock.
    void waitForRelease(SoundStream* stream, std::mutex* layerLock);

    int channels() const { return channelCount; }
    int sampleRate() const { return rate; }
    int slotCount() const { return slotsInUse; }
    SoundStream* slot(int index) const { return index >= 0 && index < slotsInUse ? streamSlots[index] : nullptr; }
    float leftLevel() const { return left; }
    float rightLevel() const { return right; }

protected:
    // Levels in decibels over interleaved 16-bit frames.
    void measureLevels(const unsigned char* bytes, int count);

    std::int16_t channelCount = 2;
    SoundStream** streamSlots = nullptr;
    int slotCapacity = 0;
    int slotsInUse = 0;
    std::int32_t rate = 48000;
    float left = -60;
    float right = -60;
};

// The waveOut model every output here shares: four 8192-byte blocks, the count of free
// ones under a mutex, full blocks handed to the output, whose completion frees them again.
// A writer waits while no block is free, until the output completes one or the device is
// closed or stopped.
class SoundDeviceQueued : public SoundDevice {
public:
    static constexpr int blockCount = 4;
    static constexpr int blockBytes = 8192;
    static constexpr int bufferBytes = 10240;

    SoundDeviceQueued();
    ~SoundDeviceQueued() override;

    bool open(int sampleRate, int channels) override;
    // Stops the output and frees the blocks; waiting writers return.
    void close() override;
    bool mixLayers(List<SoundStream*>& layers, std::mutex* layerLock) override;
    bool playStream(SoundStream* stream) override;
    int currentTime() override;
    int positionBytes() override;
    double positionSeconds() override;
    void setSeekTimeOffset(int milliseconds) override;
    bool isOpen() const override;
    // Ends any wait for a free block without closing.
    void stop();

    int freeBlocks();
    int currentBlock() const { return current; }
    int fillLevel() const { return fill; }

protected:
    // The output side: open it, take a full block (the output calls blockDone once it has
    // played it), report the seconds played (-1 when it cannot tell), and stop it.
    virtual bool openOutput(int sampleRate, int channels) = 0;
    virtual void submitBlock(const unsigned char* data, int bytes) = 0;
    virtual double outputSeconds() = 0;
    virtual void closeOutput() = 0;
    // One step of the wait for a free block: the default waits up to 10 ms for a completion.
    virtual void waitStep(std::unique_lock<std::mutex>& lock);

    void blockDone();
    // Frees blocks the output has finished; the caller holds blockMutex.
    void releaseBlocksLocked(int count);
    int freeBlocksLocked() const { return freeCount; }
    // Appends bytes to the current block, handing full ones to the output; false when the
    // device closed or stopped while it waited.
    bool write(const unsigned char* bytes, int n);

    std::mutex blockMutex;
    std::condition_variable blockFreed;
    int averageBytesPerSecond = 0;

private:
    unsigned char* blocks = nullptr;
    int freeCount = 0;
    int current = 0;
    int fill = 0;
    std::atomic<bool> opened{false};
    std::atomic<bool> stopped{false};
    // Held by a writer for the whole write, so that close never frees the blocks under it.
    std::mutex writerMutex;
    unsigned char* mixBuffer;
    unsigned char* readBuffer;
    // Written by a stream's read on the mixer's thread, read by currentTime on the GUI's.
    std::atomic<int> timeOffset{0};
};

// Owns the use of one output device for the core and the sound server, turning its failures
// into an error text.
class SoundDeamon {
public:
    SoundDeamon();
    SoundDeamon(const SoundDeamon&) = delete;
    SoundDeamon& operator=(const SoundDeamon&) = delete;
    virtual ~SoundDeamon();

    virtual bool open(int sampleRate, int channels);
    virtual void close();
    virtual bool playback_callback(List<SoundStream*>& layers, std::mutex* layerLock);
    virtual bool playStream(SoundStream* stream);
    virtual Str errorText();
    virtual void waitForRelease(SoundStream* stream, std::mutex* layerLock);
    virtual bool setVolume();

    SoundDevice* device() const { return deviceValue; }

private:
    Str error;
    SoundDevice* deviceValue;
};

} // namespace Vantorel
