/*
 * Writes small WAVE, AIFF, raw and foreign files into a temporary folder, opens them as
 * SoundStreamFile and checks what parsing and read() make of them. headerCases() supplies the
 * well-formed files twice: the header test compares their fields, and the last test cuts and flips
 * the same bytes and hands them to exercise(). Between these stand tests of channel conversion,
 * play-once ends, overlapping seeks and refused headers. read() takes the buffer size in bytes and
 * the channel count of the device, and streams are rewound before their samples are compared.
 */
#include "LogCapture.h"
#include "SoundDevice.h"
#include "SoundStream.h"
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using namespace Vantorel;
using namespace Vantorel::Testing;

namespace {

// A file and the values its header must yield: offset and length are in bytes, duration is in
// milliseconds.
struct HeaderCase {
    const char* what;
    const char* name;
    Bytes bytes;
    int rate, channels, offset, length, duration;
};

// A plain WAVE header takes 12 + 8 + 16 + 8 = 44 bytes, and extra fmt bytes or earlier chunks push
// the samples back: the bext chunk adds 8 + 9 + 1 = 18, which gives 62. One test picks the bext
// case by its index 3, so new cases belong at the end.
std::vector<HeaderCase> headerCases() {
    const auto mono = ramp(4410, 1);
    const auto stereo = ramp(48000, 2);
    Bytes oddBext;
    Bytes bextBody = {'T', 'a', 'k', 'e', ' ', '1', 0, 0, 0};
    riffChunk(oddBext, "bext", bextBody);
    Bytes oddUnknown;
    riffChunk(oddUnknown, "LIST", Bytes{1, 2, 3});
    // Parsing stops at this chunk, so the expected offset lies just past its 8-byte header, 12 + 8
    // + 18 + 8 = 46, and the length stays 0 although an SSND chunk with samples follows.
    Bytes mark;
    putId(mark, "MARK");
    putBE(mark, 2, 4);
    putBE(mark, 0, 2);
    Bytes appl;
    putId(appl, "APPL");
    putBE(appl, 5, 4);
    // The last 0 is the pad byte, which the declared size of 5 leaves out; the chunk takes 14
    // bytes in the file.
    appl.insert(appl.end(), {'a', 'b', 'c', 'd', 'e', 0});
    // FORM header, COMM chunk header and body, SSND chunk header, then the SSND offset and block
    // size fields: 54 bytes.
    const int aiffHeader = 12 + 8 + 18 + 8 + 8;
    return {
        {"44100 Hz mono WAVE", "mono.wav", waveFile(1, 44100, mono), 44100, 1, 44, 8820, 100},
        {"one second of 48000 Hz stereo", "stereo.wav", waveFile(2, 48000, stereo), 48000, 2, 44, 192000, 1000},
        {"an 18-byte fmt chunk", "fmt18.wav", waveFile(1, 44100, mono, 2), 44100, 1, 46, 8820, 100},
        {"an odd bext chunk with its pad byte", "bext.wav", waveFile(1, 44100, mono, 0, oddBext), 44100, 1, 62, 8820,
         100},
        {"an odd unknown chunk is skipped", "list.wav", waveFile(1, 44100, mono, 0, oddUnknown), 44100, 1, 56, 8820,
         100},
        {"AIFF stereo 44100", "sound.aiff", aiffFile(2, 44100, ramp(4410, 2)), 44100, 2, aiffHeader, 17640, 100},
        {"AIFF with an SSND offset", "offset.aif", aiffFile(1, 22050, ramp(2205, 1), {}, 6), 22050, 1,
         aiffHeader + 6, 4410, 100},
        {"AIFF with an odd APPL chunk", "appl.aif", aiffFile(1, 8000, ramp(800, 1), appl), 8000, 1,
         aiffHeader + 14, 1600, 100},
        {"AIFF stops at a marker chunk", "mark.aiff", aiffFile(1, 8000, ramp(800, 1), mark), 8000, 1, aiffHeader - 8,
         0, 0},
    };
}

TEST(SoundStreamFile, HeadersGiveRatesChannelsOffsetsAndDurations) {
    QTemporaryDir dir;
    for (const HeaderCase& c : headerCases()) {
        const std::string path = writeFile(dir, c.name, c.bytes);
        SoundStreamFile stream(path.c_str(), false);
        EXPECT_EQ(stream.sampleRate(), c.rate) << c.what;
        EXPECT_EQ(stream.channels(), c.channels) << c.what;
        EXPECT_EQ(stream.dataOffset(), c.offset) << c.what;
        EXPECT_EQ(stream.dataLength(), c.length) << c.what;
        EXPECT_EQ(stream.duration(), c.duration) << c.what;
        EXPECT_TRUE(stream.refusal().isEmpty()) << c.what;
    }
    // The nine body bytes are six characters and three zeros, and the description must end at the
    // first zero.
    SoundStreamFile bext(writeFile(dir, "b.wav", headerCases()[3].bytes).c_str(), false);
    EXPECT_STREQ(bext.description().c_str(), "Take 1");
    const std::string raw = writeFile(dir, "samples.raw", littleEndian(ramp(100, 1)));
    SoundStreamFile rawStream(raw.c_str(), false);
    EXPECT_EQ(rawStream.channels(), 1);
    EXPECT_EQ(rawStream.dataLength(), 200);
    SoundStreamFile other(writeFile(dir, "sound.mp3", Bytes(100, 1)).c_str(), false);
    EXPECT_FALSE(other.hasFile());
    char buffer[8];
    EXPECT_EQ(other.read(buffer, 8, 2), 0);
}

TEST(SoundStreamFile, ChannelsConvertToTheDevice) {
    QTemporaryDir dir;
    const auto mono = ramp(4, 1);
    SoundStreamFile monoStream(writeFile(dir, "m.wav", waveFile(1, 44100, mono)).c_str(), false);
    monoStream.rewind();
    alignas(4) unsigned char frame[4];
    EXPECT_EQ(monoStream.read(frame, 4, 2), 4);
    // One 2-byte mono sample fills a 4-byte stereo frame, so it must appear on both channels.
    EXPECT_EQ(samplesOf(Bytes(frame, frame + 4)), (std::vector<std::int16_t>{mono[0], mono[0]}));

    const auto stereo = ramp(4, 2);
    SoundStreamFile stereoStream(writeFile(dir, "s.wav", waveFile(2, 44100, stereo)).c_str(), false);
    stereoStream.rewind();
    alignas(4) unsigned char two[4];
    EXPECT_EQ(stereoStream.read(two, 4, 1), 4);
    // Four bytes of mono output use up two stereo frames. The first channel of each is kept,
    // indices 0 and 2 (-15000 and -14963); the second is dropped, not mixed in.
    EXPECT_EQ(samplesOf(Bytes(two, two + 4)), (std::vector<std::int16_t>{stereo[0], stereo[2]}));

    SoundStreamFile aiff(writeFile(dir, "s.aiff", aiffFile(2, 44100, stereo)).c_str(), false);
    aiff.rewind();
    alignas(4) unsigned char swapped[4];
    EXPECT_EQ(aiff.read(swapped, 4, 2), 4);
    // AIFF stores samples high byte first, so equal values here prove that read() swapped them.
    EXPECT_EQ(samplesOf(Bytes(swapped, swapped + 4)), (std::vector<std::int16_t>{stereo[0], stereo[1]}));
}

TEST(SoundStreamFile, PlayOnceWaitsForARewindAndEndsOnce) {
    QTemporaryDir dir;
    SoundStreamFile stream(writeFile(dir, "once.wav", waveFile(2, 48000, ramp(2, 2))).c_str(), true);
    alignas(4) unsigned char frame[8];
    EXPECT_EQ(stream.read(frame, 8, 2), 0) << "a play-once stream starts ended";
    ASSERT_TRUE(stream.rewind());
    EXPECT_EQ(stream.read(frame, 4, 2), 4);
    // Eight bytes are asked for but one 4-byte frame is left, so the same call returns the rest
    // and counts the end. The next read returns 0.
    EXPECT_EQ(stream.read(frame, 8, 2), 4) << "the last frame, then the end";
    EXPECT_EQ(stream.endCount(), 1);
    EXPECT_EQ(stream.read(frame, 8, 2), 0);
    stream.seekSample(1);
    stream.rewind();
    EXPECT_EQ(stream.read(frame, 4, 2), 4);
}

// Stands in for the output: while a read applies a seek it hands on the time, and the GUI
// thread asks for the next seek at that very moment.
class SeekDuringSeekDevice : public SoundDevice {
public:
    bool open(int, int) override { return true; }
    void close() override {}
    bool mixLayers(List<SoundStream*>&, std::mutex*) override { return false; }
    bool playStream(SoundStream*) override { return false; }
    // Runs inside read(), when the stream reports the seek it is applying. std::exchange clears
    // next before seekTime() is called, so the report of the second seek does not ask for a third.
    void setSeekTimeOffset(int milliseconds) override {
        offsets.push_back(milliseconds);
        if (stream && next >= 0)
            stream->seekTime(std::exchange(next, -1));
    }
    SoundStream* stream = nullptr;
    int next = -1;
    std::vector<int> offsets;
};

TEST(SoundStreamFile, ASeekAskedForWhileOneIsAppliedIsTakenByTheNextRead) {
    QTemporaryDir dir;
    // 1000 frames a second: a millisecond is a frame.
    const std::vector<std::int16_t> samples = ramp(100, 1);
    SoundStreamFile stream(writeFile(dir, "seek.wav", waveFile(1, 1000, samples)).c_str(), false);
    ASSERT_TRUE(stream.rewind());
    SeekDuringSeekDevice device;
    // Constructing the device has made it the current one, which is how the stream's reports reach
    // it.
    ASSERT_EQ(SoundDevice::current(), &device);
    device.stream = &stream;
    device.next = 50;
    stream.seekTime(10);
    alignas(4) unsigned char frame[2];
    ASSERT_EQ(stream.read(frame, 2, 1), 2);
    // The first read must still deliver the seek it was applying, sample 10, while the request for
    // 50 waits for the next read.
    EXPECT_EQ(samplesOf(Bytes(frame, frame + 2)), std::vector<std::int16_t>{samples[10]});
    ASSERT_EQ(stream.read(frame, 2, 1), 2);
    EXPECT_EQ(samplesOf(Bytes(frame, frame + 2)), std::vector<std::int16_t>{samples[50]}) << "the second seek was lost";
    EXPECT_EQ(device.offsets, (std::vector<int>{10, 50}));
}

TEST(SoundStreamFile, UnplayableHeadersAreRefusedWithFileAndReason) {
    QTemporaryDir dir;
    Bytes shortFmt;
    putId(shortFmt, "RIFF");
    putLE(shortFmt, 40, 4);
    putId(shortFmt, "WAVE");
    riffChunk(shortFmt, "fmt ", Bytes(14, 0));
    riffChunk(shortFmt, "data", Bytes(8, 0));
    Bytes infiniteRate = aiffFile(1, 8000, ramp(10, 1));
    // The rate follows the 12-byte FORM header, the 8-byte COMM header and 8 bytes of fields. Its
    // first two bytes hold the sign and exponent, and an exponent of all ones means infinity or
    // not a number.
    infiniteRate[12 + 8 + 8] = 0x7F;
    infiniteRate[12 + 8 + 9] = 0xFF;
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"short.wav", shortFmt, "shorter than 16 bytes"},
        {"three.wav", waveFile(3, 44100, ramp(10, 3)), "only mono and stereo"},
        {"zero.wav", waveFile(1, 0, ramp(10, 1)), "sample rate"},
        {"fast.wav", waveFile(1, 800000, ramp(10, 1)), "sample rate"},
        {"infinite.aiff", infiniteRate, "not finite"},
        {"tiny.wav", Bytes{'R', 'I', 'F', 'F'}, "truncated"},
    };
    for (const Case& c : cases) {
        // The log has to exist before the stream, because the refusal is reported while the
        // constructor parses the file.
        ErrorLog log;
        const std::string path = writeFile(dir, c.name, c.bytes);
        SoundStreamFile stream(path.c_str(), false);
        // A std::string must not be built from a null pointer, hence the fallback to an empty
        // text.
        EXPECT_NE(std::string(stream.refusal().c_str() ? stream.refusal().c_str() : "").find(c.reason),
                  std::string::npos)
            << c.name;
        EXPECT_TRUE(log.contains(path + " refused")) << c.name;
        EXPECT_EQ(stream.dataLength(), 0) << c.name;
        char buffer[16];
        EXPECT_EQ(stream.read(buffer, 16, 2), 0) << c.name;
        EXPECT_EQ(stream.duration(), 0) << c.name;
    }
}

// Parses, reads to the end and destroys one file, checking the data stays inside it.
void exercise(const std::string& path, size_t size) {
    SoundStreamFile stream(path.c_str(), false);
    // The sum is made in 64 bits, so a damaged header with a huge offset or length cannot overflow
    // int and slip past the check. A failure leaves only this function; the caller goes on with
    // its next file.
    ASSERT_LE(std::int64_t(stream.dataOffset()) + stream.dataLength(), std::int64_t(size)) << path;
    stream.rewind();
    stream.seekTime(3);
    alignas(4) unsigned char buffer[4096];
    // Output alternates between one and two channels to run both conversions, and the fixed count
    // keeps a damaged file from looping for ever.
    for (int i = 0; i < 64; ++i) {
        const int got = stream.read(buffer, int(sizeof buffer), 1 + i % 2);
        // The read that reaches the end may still return bytes, so the end count is checked too.
        if (got <= 0 || stream.endCount() > 0)
            break;
    }
    (void)stream.duration();
}

TEST(SoundStreamFile, TruncatedAndBitFlippedHeadersParseSafely) {
    QTemporaryDir dir;
    LogCapture quiet({Log::Error, Log::Warning, Log::Info});
    // A fixed seed makes the same flips in each run, so a failure can be repeated.
    std::mt19937 random(20261215);
    for (const HeaderCase& c : headerCases()) {
        // Damage stays within the header and the first 16 bytes after it; for the plain mono file
        // that is 60 bytes, cut at each length from 0 to 60.
        const size_t header = size_t(c.offset) + 16 < c.bytes.size() ? size_t(c.offset) + 16 : c.bytes.size();
        for (size_t n = 0; n <= header; ++n) {
            const Bytes cut(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(n));
            exercise(writeFile(dir, std::string("cut-") + c.name, cut), cut.size());
        }
        for (int k = 0; k < 400; ++k) {
            Bytes flipped = c.bytes;
            const int flips = 1 + int(random() % 4);
            for (int f = 0; f < flips; ++f) {
                // Two flips may hit the same bit and cancel out, which merely leaves a milder
                // case.
                const size_t at = random() % header;
                flipped[at] ^= static_cast<unsigned char>(1u << (random() % 8));
            }
            exercise(writeFile(dir, std::string("flip-") + c.name, flipped), flipped.size());
        }
        // Messages gathered for one case are dropped before the next, so they do not pile up over
        // hundreds of files.
        LogCapture::clear();
    }
}

} // namespace
