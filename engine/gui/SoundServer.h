#pragma once

#include "List.h"
#include "Str.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vantorel {

class SoundDeamon;
class SoundStream;

// Plays sound files on numbered layers; its own thread mixes every layer frame by frame
// through the daemon. Callers change layers under the layer lock; the thread holds it while
// a mix step refreshes the device's slots and reads one frame.
class SoundServer {
public:
    explicit SoundServer(SoundDeamon* daemon);
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;
    // Ends the thread, then deletes every stream it was given.
    virtual ~SoundServer();
    virtual bool setVolume();

    static SoundServer* current();

    // The same path again on a layer toggles a 200-sample fade out and back in.
    void playFile(const Str& path, int layer = 0);
    // Takes the stream; the one it replaces is deleted once the device lets go of it.
    void play(SoundStream* stream, int layer);

    int state() const { return stateValue; }
    int layerCount();
    SoundStream* layer(int index);
    int ownedCount() const { return owned.getCount(); }
    std::mutex& layerLock() { return layerMutex; }
    // Asks the thread to stop playing and waits for its acknowledgement.
    void stopPlaying();

private:
    void threadLoop();
    void command(int value);

    std::atomic<int> commandValue{0};
    std::atomic<int> stateValue{0};
    List<SoundStream*> layers;
    List<SoundStream*> owned;
    SoundDeamon* daemon;
    std::thread thread;
    std::atomic<bool> quit{false};
    std::mutex layerMutex;
    std::mutex wakeMutex;
    std::condition_variable wake;
};

} // namespace Vantorel
