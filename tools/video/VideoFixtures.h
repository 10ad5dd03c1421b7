#pragma once

#include <string>

#include "VideoFixtureColours.h"

namespace brantel::tools {

// Videos written with FFmpeg's own encoders for the decoder's tests and benchmark.
struct VideoSpec {
    std::string path;        // the container follows the extension (.avi, .mp4, .mkv)
    std::string codec;       // "mjpeg" or "mpeg4"
    int width = 64;
    int height = 48;
    int frames = 40;
    int framesPerSecond = 25;
    int keyFrameInterval = 10;
    int bFrames = 0;
    // Flat colours that code each frame's index (fixtureColour), else a moving gradient.
    bool flatColours = true;
};

// False with the reason in error.
bool writeVideo(const VideoSpec& spec, std::string& error);
// A PCM-only WAVE file (mono, 8 kHz, 16-bit) of a short tone.
bool writePcmWave(const std::string& path, double seconds, std::string& error);

// The test set in folder: frames.avi (mjpeg), frames.mp4 (mpeg4, a key frame every 10,
// B-frames), frames.mkv (mpeg4; Matroska records no frame count), wide.avi (16:9) and tone.wav.
bool writeFixtureSet(const std::string& folder, std::string& error);

} // namespace brantel::tools
