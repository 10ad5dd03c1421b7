#pragma once

#include "Str.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Vantorel {

class File;

// A source of 16-bit PCM sample bytes with its play state and format.
class SoundStream {
public:
    explicit SoundStream(const Str& name);
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;
    virtual ~SoundStream();

    virtual int read(void* buffer, int bytes, int deviceChannels, int milliseconds);
    virtual int read(void* buffer, int bytes, int deviceChannels);
    virtual bool rewind() = 0;
    virtual int query();
    virtual int duration();
    virtual void setPlayOnce(bool on);
    virtual void clearEnded();
    virtual bool reachedEnd();
    virtual int secondQuery();
    virtual void setChannels(int channels);
    virtual void setSampleRate(int rate);
    virtual int channels();
    virtual void seekTime(int milliseconds);
    virtual void seekSample(int frame);
    virtual Str name();
    virtual int sampleRate();

    bool playOnce() const { return playOnceValue; }
    int endCount() const { return endCountValue; }

    // Applied by the output device: 0 mix, 1 fade out, 2 fade in.
    std::int32_t fadeMode = 0;
    std::int32_t fadeLength = 0;
    std::int32_t fadePosition = 0;

protected:
    Str nameText;
    bool playOnceValue = false;
    // Counted by the sound thread, read by others.
    std::atomic<std::int32_t> endCountValue{1};
    std::int32_t rate;
    std::int16_t channelCount;
};

// A WAVE, AIFF or raw 16-bit sound file, chosen by its extension. The headers are outside
// input: chunks are read only within the file, and a format the mixer cannot play is
// refused with the file and the reason, leaving a stream without data.
class SoundStreamFile : public SoundStream {
public:
    SoundStreamFile(const Str& path, bool playOnce);
    ~SoundStreamFile() override;

    int read(void* buffer, int bytes, int deviceChannels) override;
    using SoundStream::read;
    bool rewind() override;
    int duration() override;
    void seekTime(int milliseconds) override;
    void seekSample(int frame) override;

    int dataOffset() const { return dataOffsetValue; }
    int dataLength() const { return dataLengthValue; }
    bool bigEndian() const { return bigEndianValue; }
    // Why the file was refused, empty when it was not.
    const Str& refusal() const { return refusalText; }
    const Str& description() const { return descriptionText; }
    bool hasFile() const { return file != nullptr; }

    // The highest sample rate a file may declare.
    static constexpr double maxSampleRate = 768000.0;

private:
    void parseWave();
    void parseAiff();
    void parseRaw();
    void refuse(const char* reason);
    // Bytes between the read position and the end of the file.
    long long bytesLeft() const;
    bool skip(long long bytes);

    File* file = nullptr;
    bool ownsFile = true;
    std::vector<unsigned char> conversion;
    // Set by the GUI thread, taken by the mixer's read: each seek is taken exactly once.
    std::atomic<std::int32_t> pendingSeekTime{-1};
    std::atomic<std::int32_t> pendingSeekSample{-1};
    Str descriptionText;
    std::int32_t dataOffsetValue = 0;
    std::int32_t dataLengthValue = 0;
    bool bigEndianValue = false;
    long long fileSize = 0;
    Str refusalText;
};

} // namespace Vantorel
