/*
 * Mixes sound streams into 16-bit frames and queues them for an output in a ring of fixed blocks.
 * SoundDeamon forwards calls to the device its factory gives; mixLayers or playStream reads a few
 * bytes from the streams, and write gathers them until a block is full and goes to submitBlock.
 * The output frees blocks from its side through blockDone or releaseBlocksLocked, which lets a
 * waiting writer go on. Where both writerMutex and blockMutex are needed, writerMutex is taken
 * first.
 */
#include "SoundDevice.h"

#include "Log.h"
#include "SoundDeviceALSA.h"
#include "SoundStream.h"
#include "TimeUnit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Vantorel {

namespace {
SoundDevice* currentDevice = nullptr;

// Copies the bytes instead of casting the pointer, so p needs no 2-byte alignment.
std::int16_t sampleAt(const unsigned char* p) {
    std::int16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

void storeSample(unsigned char* p, std::int16_t value) {
    std::memcpy(p, &value, 2);
}
} // namespace

SoundDevice::Factory SoundDevice::factory = &SoundDevice::createSoundDevice;

SoundDevice::SoundDevice() {
    currentDevice = this;
}

SoundDevice::~SoundDevice() {
    delete[] streamSlots;
    // Clears the pointer only if it still names this device, so destroying an older device leaves
    // a newer one current.
    if (currentDevice == this)
        currentDevice = nullptr;
}

SoundDevice* SoundDevice::current() {
    return currentDevice;
}

// Calling this again while a device lives returns the same object, so several holders can share
// one device.
SoundDevice* SoundDevice::createSoundDevice() {
    if (currentDevice)
        return currentDevice;
    return new SoundDeviceALSA();
}

Str& SoundDevice::errorText() {
    static Str error;
    return error;
}

bool SoundDevice::setVolume() {
    Log::warningf("SoundDevice::setVolume not implemented for current device");
    return false;
}

int SoundDevice::currentTime() {
    Log::warningf("SoundDevice::currentTime() : generic method called - returning Zero");
    return 0;
}

// Replaces one slot until the next refreshSlots, which overwrites it from the layer list. A null
// stream empties the slot; with no slots in use the call fails without logging.
bool SoundDevice::setBufferStream(SoundStream* stream, int index) {
    if (slotsInUse == 0)
        return false;
    if (index < 0 || index >= slotsInUse) {
        Log::errorf("SoundDevice::setBufferStream : bufferIndex (%d) is out of range (%d)", index, slotsInUse);
        return false;
    }
    streamSlots[index] = stream;
    Log::infof("SoundDevice set buffer stream %s to index %d", stream ? orEmpty(stream->name()) : "", index);
    return true;
}

int SoundDevice::positionBytes() {
    return -1;
}

double SoundDevice::positionSeconds() {
    return -1;
}

void SoundDevice::setSeekTimeOffset(int) {
    Log::warningf("SoundDevice::setSeekTimeOffset not implemented for current device");
}

void SoundDevice::refreshSlots(const List<SoundStream*>& layers) {
    const int n = layers.getCount();
    // The array is reallocated only when the number of layers changes. An empty list leaves it
    // null, with slotsInUse 0 keeping the loops off it.
    if (n != slotsInUse || !streamSlots) {
        delete[] streamSlots;
        streamSlots = n > 0 ? new SoundStream*[n] : nullptr;
        slotCapacity = n;
    }
    slotsInUse = n;
    for (int i = 0; i < n; ++i)
        streamSlots[i] = layers.at(i);
}

// The slots still name a stream after it has left the layer list, until the next refreshSlots. So
// the caller removes the stream first and must not hold layerLock here, as this function locks it
// itself; mixing has to go on for the wait to end.
void SoundDevice::waitForRelease(SoundStream* stream, std::mutex* layerLock) {
    int waits = 0;
    for (;;) {
        bool held = false;
        {
            std::unique_lock<std::mutex> guard;
            if (layerLock)
                guard = std::unique_lock<std::mutex>(*layerLock);
            for (int i = 0; i < slotsInUse; ++i)
                if (streamSlots[i] == stream)
                    held = true;
        }
        if (!held)
            return;
        // The lock is released before sleeping, so that the mixer can take it and refresh the
        // slots.
        Log::debugf("SoundDevice waiting for release %d", ++waits);
        TimeUnit::sleep(1);
    }
}

// Takes the root mean square of each of the first two channels. A constant 16384 is 0.5 of full
// scale and gives about -6 dB. Less than one whole frame leaves the previous levels as they are.
void SoundDevice::measureLevels(const unsigned char* bytes, int count) {
    const int frames = channelCount > 0 ? (count / 2) / channelCount : 0;
    if (frames <= 0)
        return;
    double sums[2] = {0, 0};
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 2 && c < channelCount; ++c) {
            const double s = sampleAt(bytes + (f * channelCount + c) * 2) / 32768.0;
            sums[c] += s * s;
        }
    auto level = [frames](double sum) {
        // The tiny addend keeps log10 away from zero: silence comes to -200 dB, which the next
        // line raises to the floor of -60.
        const double db = 20.0 * std::log10(std::sqrt(sum / frames) + 0.0000000001);
        return float(db < -60 ? -60 : db);
    };
    left = level(sums[0]);
    right = channelCount > 1 ? level(sums[1]) : left;
}

SoundDeviceQueued::SoundDeviceQueued()
    : mixBuffer(new unsigned char[bufferBytes]()), readBuffer(new unsigned char[bufferBytes]()) {}

// close is not called here, because closeOutput is pure virtual in this class and the derived part
// is already destroyed. A derived class has to stop its output in its own destructor, before the
// blocks are deleted.
SoundDeviceQueued::~SoundDeviceQueued() {
    delete[] mixBuffer;
    delete[] readBuffer;
    delete[] blocks;
}

bool SoundDeviceQueued::open(int sampleRate, int channels) {
    close();
    unsigned char* memory = new (std::nothrow) unsigned char[blockCount * blockBytes]();
    if (!memory) {
        Log::errorf("Memory allocation error");
        std::exit(1);
    }
    {
        std::lock_guard<std::mutex> guard(blockMutex);
        blocks = memory;
        freeCount = blockCount;
        current = 0;
        fill = 0;
        stopped = false;
    }
    // Two bytes per sample: 48000 Hz with 2 channels gives 192000 bytes per second, the factor
    // positionBytes uses.
    averageBytesPerSecond = sampleRate * channels * 2;
    Log::infof("open: nSamplesPerSec=%d, nChannels=%d, nAvgBytesPerSec=%d", sampleRate, channels,
               averageBytesPerSecond);
    timeOffset = 0;
    if (!openOutput(sampleRate, channels)) {
        errorText() = "unable to open wave mapper device";
        Log::deviceError(errorText());
        std::lock_guard<std::mutex> guard(blockMutex);
        delete[] blocks;
        blocks = nullptr;
        return false;
    }
    channelCount = std::int16_t(channels);
    std::lock_guard<std::mutex> guard(blockMutex);
    // Set last, so that write, mixLayers and playStream refuse to work until the output is open.
    opened = true;
    return true;
}

void SoundDeviceQueued::close() {
    {
        std::lock_guard<std::mutex> guard(blockMutex);
        if (!opened && !blocks)
            return;
        // Cleared before writerMutex is taken below: a writer waiting for a block holds that mutex
        // and lets go only once it sees opened false. Taking writerMutex first would leave both
        // sides waiting.
        opened = false;
    }
    blockFreed.notify_all();
    // Called without blockMutex, so the output can still report finished blocks through blockDone
    // while it shuts down.
    closeOutput();
    std::lock_guard<std::mutex> writer(writerMutex);
    std::lock_guard<std::mutex> guard(blockMutex);
    delete[] blocks;
    blocks = nullptr;
    freeCount = 0;
}

void SoundDeviceQueued::stop() {
    {
        std::lock_guard<std::mutex> guard(blockMutex);
        // Changed under blockMutex so that a writer cannot miss the notification between testing
        // the flag and starting to wait. The flag stays set, and writes fail, until the next open.
        stopped = true;
    }
    blockFreed.notify_all();
}

bool SoundDeviceQueued::isOpen() const {
    return opened;
}

int SoundDeviceQueued::freeBlocks() {
    std::lock_guard<std::mutex> guard(blockMutex);
    return freeCount;
}

// Locks blockMutex itself, so code that already holds it, such as an overridden waitStep, must use
// releaseBlocksLocked. The count stops at blockCount, so a surplus completion changes nothing.
void SoundDeviceQueued::blockDone() {
    {
        std::lock_guard<std::mutex> guard(blockMutex);
        if (freeCount < blockCount)
            ++freeCount;
    }
    blockFreed.notify_all();
}

void SoundDeviceQueued::releaseBlocksLocked(int count) {
    freeCount += count;
    if (freeCount > blockCount)
        freeCount = blockCount;
}

// The wait has a time limit and may end with nothing freed, so the caller tests its condition
// again in a loop.
void SoundDeviceQueued::waitStep(std::unique_lock<std::mutex>& lock) {
    blockFreed.wait_for(lock, std::chrono::milliseconds(10));
}

bool SoundDeviceQueued::write(const unsigned char* bytes, int n) {
    std::lock_guard<std::mutex> writer(writerMutex);
    while (n > 0) {
        if (!opened || stopped)
            return false;
        const int room = blockBytes - fill;
        unsigned char* block = blocks + current * blockBytes;
        // Strictly less, so a block that becomes exactly full is submitted at once: with fill 8188
        // and 4 bytes to add, room is 4 and the block goes out now, not on the next write.
        if (n < room) {
            std::memcpy(block + fill, bytes, size_t(n));
            fill += n;
            return true;
        }
        std::memcpy(block + fill, bytes, size_t(room));
        bytes += room;
        n -= room;
        {
            std::lock_guard<std::mutex> guard(blockMutex);
            // Counted as taken before it is submitted, since the output may finish it during
            // submitBlock. In the other order, a completion arriving at a count of 4 would be
            // dropped by the cap, and the decrement after it would lose a block for good.
            --freeCount;
        }
        submitBlock(block, blockBytes);
        {
            std::unique_lock<std::mutex> lock(blockMutex);
            // The block being filled still counts as free, so a count of 0 means all four are with
            // the output. Moving on then would overwrite data not yet played; blocks are reused in
            // ring order, so the next one is the oldest submitted.
            while (freeCount <= 0 && opened && !stopped)
                waitStep(lock);
            if (!opened || stopped)
                return false;
        }
        current = (current + 1) % blockCount;
        fill = 0;
    }
    return true;
}

bool SoundDeviceQueued::mixLayers(List<SoundStream*>& layers, std::mutex* layerLock) {
    if (!opened)
        return false;
    unsigned char* accumulator = mixBuffer;
    // Four bytes are two 16-bit samples, one stereo frame, which is all that a call mixes.
    std::memset(accumulator, 0, 4);
    {
        std::unique_lock<std::mutex> guard;
        if (layerLock)
            guard = std::unique_lock<std::mutex>(*layerLock);
        // Done under the same lock as the reads below, so a stream taken off the list before this
        // point is not read.
        refreshSlots(layers);
        for (int i = 0; i < slotsInUse; ++i) {
            std::memset(readBuffer, 0, 4);
            SoundStream* stream = streamSlots[i];
            // A stream that cannot deliver the full four bytes adds nothing to this frame.
            if (!stream || stream->read(readBuffer, 4, channelCount) != 4)
                continue;
            for (int k = 0; k < 2; ++k) {
                const std::int16_t b = sampleAt(readBuffer + 2 * k);
                const std::int16_t a = sampleAt(accumulator + 2 * k);
                std::int16_t result = a;
                // While the accumulator is still 0, af is -1 and both branches yield b, so the
                // first layer passes through unchanged.
                if (stream->fadeMode == 0) {
                    const float bf = (float(std::uint16_t(b)) - 32768.0f) / 32768.0f;
                    const float af = (float(std::uint16_t(a)) - 32768.0f) / 32768.0f;
                    if (std::fabs(af * bf) > 0.25f)
                        result = std::int16_t(std::uint16_t(std::uint16_t(a) + std::uint16_t(b)));
                    else
                        result = std::fabs(af) <= std::fabs(bf) ? a : b;
                } else if (stream->fadeMode == 1 || stream->fadeMode == 2) {
                    const float length = float(stream->fadeLength);
                    // Mode 1 fades out and mode 2 fades in: at position 250 of 1000 the gains are
                    // 0.75 and 0.25. A length of 0 counts as a finished fade, which also avoids
                    // dividing by zero.
                    const float done = length > 0 ? float(stream->fadePosition) / length : 1.0f;
                    const float gain = stream->fadeMode == 1 ? 1.0f - done : done;
                    result = std::int16_t(float(b) * gain);
                    // Advances once per sample, so twice per call, and fadeLength is counted in
                    // samples, not frames. At the end the position stays put and holds the gain at
                    // 0 or 1.
                    if (stream->fadePosition < stream->fadeLength)
                        ++stream->fadePosition;
                }
                storeSample(accumulator + 2 * k, result);
            }
        }
    }
    measureLevels(accumulator, 4);
    // Runs after the layer lock is released, because write may wait for a free block and would
    // otherwise hold up every thread that needs the layer list.
    return write(accumulator, 4);
}

bool SoundDeviceQueued::playStream(SoundStream* stream) {
    if (!opened || !stream)
        return false;
    // Uses the same mixBuffer as mixLayers and fills it before write takes writerMutex, so the two
    // must not run at the same time.
    const int got = stream->read(mixBuffer, 8, channelCount);
    if (got == 0) {
        Log::infof("end of sound stream found");
        return false;
    }
    if (got < 8) {
        Log::infof("short read: read %d bytes", got);
        // Pads a short read with silence so that 8 bytes are always written: after 4 bytes read,
        // bytes 4 to 7 become zero.
        std::memset(mixBuffer + got, 0, size_t(8 - got));
    }
    return write(mixBuffer, 8);
}

double SoundDeviceQueued::positionSeconds() {
    if (!opened)
        return -1;
    return outputSeconds();
}

int SoundDeviceQueued::positionBytes() {
    const double seconds = positionSeconds();
    return seconds < 0 ? -1 : int(seconds * averageBytesPerSecond);
}

// Milliseconds played plus the seek offset. When the device is closed or the output cannot tell
// its position, the offset alone is returned.
int SoundDeviceQueued::currentTime() {
    if (!opened) {
        Log::warningf("WaveOut device not open, returning timeOffset");
        return timeOffset;
    }
    const double p = positionSeconds();
    if (p < 0) {
        Log::warningf("getTime fallback failed, using 0");
        return timeOffset;
    }
    return int(p * 1000) + timeOffset;
}

// Chooses the offset so that currentTime gives the requested value at this moment and runs on from
// there: at 2.5 seconds played, a seek to 10000 stores 7500, and 2500 + 7500 is 10000.
void SoundDeviceQueued::setSeekTimeOffset(int milliseconds) {
    const double p = positionSeconds();
    // A position that cannot be told counts as 0, as currentTime reads it.
    timeOffset = milliseconds - (p < 0 ? 0 : int(p * 1000));
}

// A missing factory or a factory returning null leaves no device; the object stays usable, and its
// methods test for that and report failure or do nothing.
SoundDeamon::SoundDeamon() : deviceValue(SoundDevice::factory ? SoundDevice::factory() : nullptr) {
    if (!deviceValue)
        Log::deviceError(Str().format("SoundDeamon error creating sound device %s", orEmpty(SoundDevice::errorText())));
}

// Closes the device but does not delete it, since createSoundDevice may have handed out one that
// others also hold.
SoundDeamon::~SoundDeamon() {
    if (deviceValue)
        deviceValue->close();
}

bool SoundDeamon::open(int sampleRate, int channels) {
    if (!deviceValue) {
        error = "SoundDeamon::open failed : sound device is null";
        Log::deviceError(error);
        return false;
    }
    if (!deviceValue->open(sampleRate, channels)) {
        // Copies the text shared by all devices, so this object keeps its own even if the shared
        // one changes later.
        error = SoundDevice::errorText();
        return false;
    }
    Log::infof("SoundDeamon: sound device open @ sample rate %d channels %d", deviceValue->sampleRate(),
               deviceValue->channels());
    return true;
}

void SoundDeamon::close() {
    if (!deviceValue) {
        Log::errorf("SoundDeamon::close failed : sound device is null");
        return;
    }
    deviceValue->close();
}

bool SoundDeamon::playback_callback(List<SoundStream*>& layers, std::mutex* layerLock) {
    if (!deviceValue) {
        error = "SoundDeamon::playback_callback failed : sound device is null";
        Log::error(error);
        return false;
    }
    if (!deviceValue->mixLayers(layers, layerLock)) {
        error = SoundDevice::errorText();
        return false;
    }
    return true;
}

bool SoundDeamon::playStream(SoundStream* stream) {
    if (!deviceValue) {
        error = "SoundDeamon::playback_callback failed : sound device is null";
        Log::error(error);
        return false;
    }
    if (!deviceValue->playStream(stream)) {
        error = SoundDevice::errorText();
        return false;
    }
    return true;
}

Str SoundDeamon::errorText() {
    return error;
}

void SoundDeamon::waitForRelease(SoundStream* stream, std::mutex* layerLock) {
    if (deviceValue)
        deviceValue->waitForRelease(stream, layerLock);
}

bool SoundDeamon::setVolume() {
    return deviceValue ? deviceValue->setVolume() : false;
}

} // namespace Vantorel
