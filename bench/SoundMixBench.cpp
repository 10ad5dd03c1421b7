// Mixes four 60-second stereo WAVE layers read from disk through the sound server onto an
// unpaced capture device and prints the real-time factor: audio time over mixing time.
#include "SoundDevice.h"
#include "SoundDeviceCapture.h"
#include "SoundServer.h"
#include "SoundStream.h"
#include "Trace.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Vantorel;

namespace {

constexpr int rate = 48000;
constexpr int seconds = 60;

// Writes the lowest byte first, as WAVE files require, whatever the byte order of the machine. For
// example, 48000 is 0xBB80 and comes out in four bytes as 80 BB 00 00.
void put(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(char(value >> (8 * i)));
}

void writeWave(const std::string& path, double frequency) {
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t frames = rate * seconds;
    // A frame is two channels of 16 bits, so 4 bytes: 2,880,000 frames make 11,520,000 bytes.
    const std::uint32_t dataBytes = frames * 4;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so of the 44-byte header 36 count:
    // 11,520,036 in total.
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    // From here the format fields follow in their fixed order: PCM, two channels, frames per
    // second, bytes per second, bytes per frame and bits per sample. They have to agree with the
    // samples written below.
    put(out, 1, 2);
    put(out, 2, 2);
    put(out, rate, 4);
    put(out, rate * 4, 4);
    put(out, 4, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    std::vector<char> frame(4);
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The peak of 8000 leaves headroom: four layers at full level add up to at most 32000,
        // still within the 32767 of a 16-bit sample. The right channel gets half the level, so the
        // two channels differ.
        const auto s = std::int16_t(8000 * std::sin(2 * M_PI * frequency * f / rate));
        put(out, std::uint16_t(s), 2);
        put(out, std::uint16_t(s / 2), 2);
    }
}

} // namespace

int main() {
    setTraceLevel(TraceLevel::Off);
    // The process number in the name keeps two benchmarks running at the same time out of each
    // other's files.
    const auto folder = std::filesystem::temp_directory_path() / ("brantel-sound-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back((folder / ("layer" + std::to_string(i) + ".wav")).string());
        writeWave(paths.back(), 220.0 * (i + 1));
    }
    auto* device = new SoundDeviceCapture(false);
    device->keep = false;
    // The factory creates nothing; it returns whatever device is current when it is called. It is
    // set before the daemon opens, and main keeps ownership of the capture device.
    SoundDevice::factory = [] { return SoundDevice::current(); };
    double mixSeconds = 0;
    long long blocks = 0;
    {
        // The inner scope fixes the order of teardown: the server goes first, then the daemon it
        // points to, and only after both is the device deleted.
        SoundDeamon daemon;
        if (!daemon.open(rate, 2))
            return 1;
        SoundServer server(&daemon);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i)
            server.playFile(paths[size_t(i)].c_str(), i);
        // Every layer ends after 60 s of audio: 60 s × 48000 frames × 4 bytes in 8192-byte blocks.
        const long long wanted = (long long)rate * seconds * 4 / SoundDeviceQueued::blockBytes;
        // The whole-number division gives 11,520,000 / 8192 = 1406 blocks and drops the last
        // quarter block, so the loop does not wait for a partly filled one. Polling every 200
        // microseconds adds little to the measured time.
        while (device->blocksSubmitted() < wanted)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        mixSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        blocks = device->blocksSubmitted();
    }
    delete device;
    std::filesystem::remove_all(folder);
    // Uses the blocks really submitted rather than the nominal 60 seconds. Exactly 1406 blocks are
    // 11,517,952 bytes, or about 59.99 s at 192,000 bytes per second.
    const double audioSeconds = double(blocks) * SoundDeviceQueued::blockBytes / (rate * 4.0);
    std::printf("audio %.1f s of 4 stereo layers mixed in %.3f s\n", audioSeconds, mixSeconds);
    std::printf("real-time factor %.1f\n", audioSeconds / mixSeconds);
    return 0;
}
