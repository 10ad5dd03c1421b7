/*
 * Feeds a list of layers to the daemon from a worker thread, while callers swap streams in that
 * list. Starting and stopping go through a single command value: the caller posts 1 or 3, and the
 * worker carries it out and answers by writing 4. State 1 means playing and 0 idle. layerMutex
 * guards the layer list, wakeMutex the sleep of an idle worker.
 */
#include "SoundServer.h"

#include "Folder.h"
#include "Log.h"
#include "SoundDevice.h"
#include "SoundStream.h"
#include "TimeUnit.h"
#include "Trace.h"

namespace Vantorel {

namespace {
SoundServer* currentServer = nullptr;

} // namespace

SoundServer::SoundServer(SoundDeamon* soundDaemon) : daemon(soundDaemon) {
    thread = std::thread([this] { threadLoop(); });
    currentServer = this;
}

SoundServer::~SoundServer() {
    // Set under the wait's lock, so that the thread cannot miss it between its check and its wait.
    {
        std::lock_guard<std::mutex> guard(wakeMutex);
        quit = true;
    }
    wake.notify_all();
    // A mix step returns within one block's playing time, at once on a device not open.
    if (thread.joinable())
        thread.join();
    {
        std::lock_guard<std::mutex> guard(layerMutex);
        layers.clear();
        if (SoundDevice* device = daemon ? daemon->device() : nullptr)
            device->refreshSlots(layers);
    }
    // play appends on each call, so a stream played twice is in owned twice; the list of deleted
    // pointers keeps it from being deleted again.
    List<SoundStream*> deleted;
    for (SoundStream* stream : owned)
        if (stream && deleted.indexOf(stream) < 0) {
            deleted.append(stream);
            delete stream;
        }
    owned.clear();
    if (currentServer == this)
        currentServer = nullptr;
}

SoundServer* SoundServer::current() {
    return currentServer;
}

bool SoundServer::setVolume() {
    return daemon ? daemon->setVolume() : false;
}

int SoundServer::layerCount() {
    std::lock_guard<std::mutex> guard(layerMutex);
    return layers.getCount();
}

SoundStream* SoundServer::layer(int index) {
    std::lock_guard<std::mutex> guard(layerMutex);
    return index >= 0 && index < layers.getCount() ? layers.at(index) : nullptr;
}

void SoundServer::playFile(const Str& path, int layerNumber) {
    if (!fileExists(path)) {
        Log::errorf("playFile error: file '%s' not found", orEmpty(path));
        return;
    }
    {
        std::lock_guard<std::mutex> guard(layerMutex);
        if (layerNumber >= 0 && layerNumber < layers.getCount()) {
            SoundStream* held = layers.at(layerNumber);
            if (held && held->name() == path) {
                held->fadeLength = 200;
                held->fadePosition = 0;
                // Mode 1 turns into 2 and any other mode into 1, so repeated calls alternate; the
                // stream keeps its place in the file.
                held->fadeMode = held->fadeMode == 1 ? 2 : 1;
                return;
            }
        }
    }
    play(new SoundStreamFile(path, true), layerNumber);
}

void SoundServer::play(SoundStream* stream, int layerNumber) {
    if (!stream) {
        Log::errorf("unable to load null stream");
        return;
    }
    if (layerNumber < 0)
        layerNumber = 0;
    owned.append(stream);
    stream->rewind();
    SoundStream* old = nullptr;
    bool oldStillShown = false;
    {
        std::lock_guard<std::mutex> guard(layerMutex);
        // Layers in between are filled with null: layer 3 on an empty list leaves four entries,
        // three of them null.
        while (layers.getCount() <= layerNumber)
            layers.append(nullptr);
        old = layers.at(layerNumber);
        layers.at(layerNumber) = stream;
        // Playing the stream that is already on this layer must not delete it.
        if (old == stream)
            old = nullptr;
        // A stream that also sits on another layer is left alive and stays in owned.
        oldStillShown = old && layers.indexOf(old) >= 0;
        // The device's slots follow the layers at once, so nothing reads a replaced stream.
        if (SoundDevice* device = daemon ? daemon->device() : nullptr)
            device->refreshSlots(layers);
    }
    const int index = old ? owned.indexOf(old) : -1;
    if (old && index >= 0 && !oldStillShown) {
        // Called after the guard's scope has ended, since the mixing thread needs layerMutex too;
        // deleting waits until the call returns.
        daemon->waitForRelease(old, &layerMutex);
        tracef(TraceLevel::Events, "Deleting released stream @ track[%d] index %d\n", layerNumber, index);
        owned.remove(index);
        delete old;
    }
    if (stateValue != 1)
        command(1);
}

void SoundServer::stopPlaying() {
    command(3);
}

// Blocks until the worker has answered, so it must not be called on the worker thread or while
// holding layerMutex, which the worker may need before it can answer. Quitting also ends the wait.
void SoundServer::command(int value) {
    {
        std::lock_guard<std::mutex> guard(wakeMutex);
        commandValue = value;
    }
    wake.notify_all();
    while (commandValue == value && !quit)
        TimeUnit::sleep(100);
}

void SoundServer::threadLoop() {
    while (!quit) {
        if (stateValue == 1) {
            // The count is taken in its own scope because the daemon is handed the same mutex, and
            // std::mutex cannot be locked twice by one thread.
            int count;
            {
                std::lock_guard<std::mutex> guard(layerMutex);
                count = layers.getCount();
            }
            if (count >= 1) {
                if (!daemon || !daemon->playback_callback(layers, &layerMutex)) {
                    Log::debugf("SoundServer now idle");
                    stateValue = 0;
                }
            } else {
                Log::debugf("no sound layers to play");
                stateValue = 0;
            }
        }
        if (stateValue == 0 && commandValue != 1 && commandValue != 3) {
            // Idle changes only on a command, and every command wakes this wait: polling for one
            // every 100 microseconds kept a core busy while a layer stayed after its device failed.
            std::unique_lock<std::mutex> lock(wakeMutex);
            wake.wait(lock, [this] { return quit || commandValue == 1 || commandValue == 3; });
        }
        const int requested = commandValue;
        if (requested == 1) {
            // The state is written before the answer, so the command has taken effect when command
            // returns.
            stateValue = 1;
            commandValue = 4;
        } else if (requested == 3) {
            stateValue = 0;
            commandValue = 4;
        }
    }
}

} // namespace Vantorel
