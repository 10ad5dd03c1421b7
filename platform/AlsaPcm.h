#pragma once

#include <functional>
#include <string>

// A playback PCM of ALSA's, in blocking interleaved signed 16-bit little-endian frames: the
// stand-in for the wave output that the engine's sound device writes its blocks to.
class AlsaPcm {
public:
    using ErrorSink = std::function<void(const std::string& line)>;

    AlsaPcm() = default;
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;
    ~AlsaPcm();

    // ALSA reports its own errors as lines of text; they go to the sink (process-wide).
    static void setErrorSink(ErrorSink sink);

    // False with the reason in error() when the PCM cannot be opened or set up.
    bool open(const std::string& name, int rate, int channels);
    // Writes all frames, recovering from underruns; false once the PCM fails or is dropped.
    bool write(const void* frames, int frameCount);
    // Frames written but not yet played; -1 when it cannot tell.
    long delay();
    // Stops at once, discarding what is queued; a blocked write returns.
    void drop();
    void close();
    bool isOpen() const { return pcm != nullptr; }
    const std::string& error() const { return errorText; }

private:
    void* pcm = nullptr;
    int channelCount = 2;
    std::string errorText;
};
