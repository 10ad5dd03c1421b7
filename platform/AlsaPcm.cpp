/*
 * Plays 16-bit interleaved audio through a blocking ALSA PCM and turns ALSA's error reports into
 * lines for one process-wide sink. open sets the format and channel count that write relies on to
 * step through its buffer, and write loops until every frame is accepted or the PCM fails or is
 * dropped.
 */
#include "AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex sinkMutex;
AlsaPcm::ErrorSink sink;

void forwardError(const char* file, int line, const char* function, int err, const char* format, ...) {
    // Longer messages are cut to 1023 characters.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string text = "ALSA lib ";
    text += file ? file : "";
    text += ":" + std::to_string(line) + ":(" + (function ? function : "") + ") " + message;
    if (err)
        text += std::string(": ") + snd_strerror(err);
    // The lock is held while the sink runs, so a sink must not call setErrorSink, which would wait
    // on the same mutex.
    std::lock_guard<std::mutex> guard(sinkMutex);
    if (sink)
        sink(text);
}

snd_pcm_t* handle(void* p) {
    return static_cast<snd_pcm_t*>(p);
}
} // namespace

AlsaPcm::~AlsaPcm() {
    close();
}

void AlsaPcm::setErrorSink(ErrorSink errorSink) {
    std::lock_guard<std::mutex> guard(sinkMutex);
    sink = std::move(errorSink);
    // An empty sink puts ALSA's default error handler back.
    snd_lib_error_set_handler(sink ? forwardError : nullptr);
}

bool AlsaPcm::open(const std::string& name, int rate, int channels) {
    close();
    snd_pcm_t* opened = nullptr;
    int result = snd_pcm_open(&opened, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (result < 0) {
        errorText = "cannot open PCM \"" + name + "\": " + snd_strerror(result);
        return false;
    }
    // Half a second of latency: the blocks above are written whole and block the writer.
    result = snd_pcm_set_params(opened, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                                unsigned(rate), 1, 500000);
    if (result < 0) {
        errorText = "cannot set up PCM \"" + name + "\": " + snd_strerror(result);
        snd_pcm_close(opened);
        return false;
    }
    // Stored only after setup succeeds, so isOpen never reports a half-configured PCM.
    pcm = opened;
    channelCount = channels;
    errorText.clear();
    return true;
}

bool AlsaPcm::write(const void* frames, int frameCount) {
    if (!pcm)
        return false;
    const char* bytes = static_cast<const char*>(frames);
    while (frameCount > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(handle(pcm), bytes, snd_pcm_uframes_t(frameCount));
        if (written < 0) {
            // ALSA gives this error when the PCM is in no state to be written, as after a drop, so
            // no recovery is tried.
            if (written == -EBADFD)
                return false;
            if (snd_pcm_recover(handle(pcm), int(written), 1) < 0) {
                errorText = snd_strerror(int(written));
                return false;
            }
            // A dropped PCM comes back in the setup state; a write must not restart it.
            if (snd_pcm_state(handle(pcm)) == SND_PCM_STATE_SETUP)
                return false;
            continue;
        }
        // ALSA may take fewer frames than offered. A frame is two bytes per channel, so 480 stereo
        // frames advance the pointer by 1920 bytes.
        bytes += written * channelCount * 2;
        frameCount -= int(written);
    }
    return true;
}

long AlsaPcm::delay() {
    if (!pcm)
        return -1;
    snd_pcm_sframes_t frames = 0;
    if (snd_pcm_delay(handle(pcm), &frames) < 0)
        return -1;
    return long(frames);
}

void AlsaPcm::drop() {
    if (pcm)
        snd_pcm_drop(handle(pcm));
}

void AlsaPcm::close() {
    if (!pcm)
        return;
    // Dropping first discards the queued sound instead of letting it play out.
    snd_pcm_drop(handle(pcm));
    snd_pcm_close(handle(pcm));
    pcm = nullptr;
}
