/*
 * Builds sound files byte by byte in memory, so that tests know the exact place and value of each
 * field. The put functions append to a Bytes buffer, and waveFile() and aiffFile() assemble the
 * inner chunks first because the outer header needs their total size. ramp() supplies the samples,
 * writeFile() puts the result on disk, and samplesOf() turns bytes read back into samples for
 * comparison.
 */
#pragma once

#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace Vantorel::Testing {

using Bytes = std::vector<unsigned char>;

// Lowest byte first: 0x1234 in 2 bytes becomes 34 12. Higher bytes that do not fit are dropped,
// and bytes may be at most 4, since a wider shift is undefined.
inline void putLE(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline void putBE(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Copies exactly four characters without a closing zero, so id must have at least four.
inline void putId(Bytes& out, const char* id) {
    out.insert(out.end(), id, id + 4);
}

// A RIFF chunk, padded to an even size.
inline void riffChunk(Bytes& out, const char* id, const Bytes& body, std::uint32_t declared = 0xFFFFFFFF) {
    putId(out, id);
    // The default stands for the real body size; another value lets the header disagree with the
    // body. Padding follows the real size and is not counted: 3 bytes declare 3 and take 12 in the
    // file.
    putLE(out, declared == 0xFFFFFFFF ? std::uint32_t(body.size()) : declared, 4);
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2)
        out.push_back(0);
}

// Sixteen bytes of PCM format plus extra zeros. For 48000 Hz stereo the byte rate is 48000 * 2 * 2
// = 192000 and a frame is 4 bytes.
inline Bytes fmtBody(int channels, std::uint32_t rate, int extra = 0) {
    Bytes b;
    putLE(b, 1, 2);
    putLE(b, std::uint32_t(channels), 2);
    putLE(b, rate, 4);
    putLE(b, rate * std::uint32_t(channels) * 2, 4);
    putLE(b, std::uint32_t(channels) * 2, 2);
    putLE(b, 16, 2);
    for (int i = 0; i < extra; ++i)
        b.push_back(0);
    return b;
}

// Interleaved 16-bit samples: a ramp that differs per channel.
inline std::vector<std::int16_t> ramp(int frames, int channels, int step = 37) {
    std::vector<std::int16_t> samples;
    // Values stay between -15000 and 14999, so they fit 16 bits. Frame 0 holds -15000 and -14000,
    // frame 1 -14963 and -13963, which shows up swapped channels or a shifted position.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(std::int16_t((f * step + c * 1000) % 30000 - 15000));
    return samples;
}

inline Bytes littleEndian(const std::vector<std::int16_t>& samples) {
    Bytes b;
    // The cast to unsigned keeps the bit pattern of negative samples: -15000 is 0xC568 and is
    // written as 68 C5.
    for (std::int16_t s : samples)
        putLE(b, std::uint16_t(s), 2);
    return b;
}

inline Bytes bigEndian(const std::vector<std::int16_t>& samples) {
    Bytes b;
    for (std::int16_t s : samples)
        putBE(b, std::uint16_t(s), 2);
    return b;
}

// A whole WAVE file with "fmt " (of fmtExtra more bytes), optional chunks before "data".
inline Bytes waveFile(int channels, std::uint32_t rate, const std::vector<std::int16_t>& samples, int fmtExtra = 0,
                      const Bytes& before = {}) {
    Bytes body;
    putId(body, "WAVE");
    riffChunk(body, "fmt ", fmtBody(channels, rate, fmtExtra));
    // These bytes go in unchanged, so they must be whole chunks with their pad bytes.
    body.insert(body.end(), before.begin(), before.end());
    riffChunk(body, "data", littleEndian(samples));
    Bytes file;
    putId(file, "RIFF");
    putLE(file, std::uint32_t(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The 80-bit extended form of a sample rate.
inline Bytes extended(double rate) {
    Bytes b;
    int exponent = 0;
    // frexp gives a mantissa from 0.5 up to 1, while this format wants its top bit set and counts
    // from 1, hence the exponent minus 1. For 44100 the exponent is 16, stored as 15 + 16383, and
    // the high word is 0xAC440000. The rate must be positive.
    const double mantissa = std::frexp(rate, &exponent);
    const std::uint64_t bits = std::uint64_t(std::ldexp(mantissa, 64));
    putBE(b, std::uint32_t(exponent - 1 + 16383), 2);
    putBE(b, std::uint32_t(bits >> 32), 4);
    putBE(b, std::uint32_t(bits), 4);
    return b;
}

inline Bytes aiffFile(int channels, double rate, const std::vector<std::int16_t>& samples, const Bytes& before = {},
                      std::uint32_t ssndOffset = 0) {
    Bytes body;
    putId(body, "AIFF");
    Bytes comm;
    putBE(comm, std::uint32_t(channels), 2);
    putBE(comm, std::uint32_t(samples.size() / size_t(channels)), 4);
    putBE(comm, 16, 2);
    const Bytes rateBytes = extended(rate);
    comm.insert(comm.end(), rateBytes.begin(), rateBytes.end());
    putId(body, "COMM");
    putBE(body, std::uint32_t(comm.size()), 4);
    body.insert(body.end(), comm.begin(), comm.end());
    body.insert(body.end(), before.begin(), before.end());
    Bytes ssnd;
    putBE(ssnd, ssndOffset, 4);
    putBE(ssnd, 0, 4);
    // The offset counts from the end of the two fields above, so this filler moves the first
    // sample: 6 bytes move it from 54 to 60.
    for (std::uint32_t i = 0; i < ssndOffset; ++i)
        ssnd.push_back(0xEE);
    const Bytes data = bigEndian(samples);
    ssnd.insert(ssnd.end(), data.begin(), data.end());
    putId(body, "SSND");
    putBE(body, std::uint32_t(ssnd.size()), 4);
    body.insert(body.end(), ssnd.begin(), ssnd.end());
    Bytes file;
    putId(file, "FORM");
    putBE(file, std::uint32_t(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

inline std::string writeFile(const QTemporaryDir& dir, const std::string& name, const Bytes& bytes) {
    const std::string path = dir.path().toStdString() + "/" + name;
    // An older file of the same name is emptied first, so a shorter one keeps no old tail. The
    // stream closes on return, before the caller opens the path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

inline std::vector<std::int16_t> samplesOf(const Bytes& bytes, size_t from = 0, size_t count = size_t(-1)) {
    std::vector<std::int16_t> out;
    // Samples are taken in the byte order of the machine, and a single byte left at the end is
    // ignored.
    for (size_t i = from; i + 1 < bytes.size() && out.size() < count; i += 2) {
        std::int16_t s;
        std::memcpy(&s, bytes.data() + i, 2);
        out.push_back(s);
    }
    return out;
}

} // namespace Vantorel::Testing
