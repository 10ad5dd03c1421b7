/*
 * Turns wav, aiff and raw files into 16-bit samples in the device's channel layout. The file
 * constructor picks a parser by extension, and the parser settles the rate, the channel count and
 * the byte range that holds the samples. read works through that range, converting as it goes and
 * filling what is missing with zeros; a short read raises the end counter, which rewind and
 * clearEnded reset. The seek methods only leave a request, and the next read carries it out.
 * Without an open file, read gives silence and returns 0.
 */
#include "SoundStream.h"

#include "File.h"
#include "Log.h"
#include "SoundDevice.h"
#include "Trace.h"

#include <cmath>
#include <cstring>

namespace Vantorel {

namespace {
// Built from shifts, so the result does not depend on the host's byte order: 80 BB 00 00 gives
// 48000.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Goes through the unsigned type to get the sign right: FF FE is 65534 and becomes -2.
std::int16_t be16(const unsigned char* p) {
    return std::int16_t(std::uint16_t(p[0] << 8 | p[1]));
}

// A chunk id as a printable text of at most four characters.
Str chunkName(const unsigned char* id) {
    char name[5] = {0, 0, 0, 0, 0};
    // Other unprintable bytes turn into '?', while a zero byte ends the text early.
    for (int i = 0; i < 4; ++i)
        name[i] = id[i] >= 32 && id[i] < 127 ? char(id[i]) : (id[i] == 0 ? 0 : '?');
    return Str(name);
}

// The text of a chunk up to its first zero byte.
Str chunkText(const std::vector<unsigned char>& bytes, size_t from = 0) {
    // A start at or past the end of the bytes gives an empty text.
    size_t end = from;
    while (end < bytes.size() && bytes[end] != 0)
        ++end;
    Str result;
    if (end > from)
        result.assign(reinterpret_cast<const char*>(bytes.data() + from), int(end - from));
    return result;
}

int defaultRate() {
    SoundDevice* device = SoundDevice::current();
    return device ? device->sampleRate() : 44100;
}

int defaultChannels() {
    SoundDevice* device = SoundDevice::current();
    return device ? device->channels() : 2;
}

bool acceptableRate(double rate) {
    // The finite test refuses the NaN that parseAiff makes of a special exponent.
    return std::isfinite(rate) && rate > 0 && rate <= SoundStreamFile::maxSampleRate;
}
} // namespace

SoundStream::SoundStream(const Str& name)
    : nameText(name), rate(defaultRate()), channelCount(std::int16_t(defaultChannels())) {}

SoundStream::~SoundStream() = default;

int SoundStream::read(void*, int, int, int) {
    Log::warningf("SoundStream::read with time position [not overloaded]");
    return 0;
}

int SoundStream::read(void*, int, int) {
    Log::warningf("SoundStream::read [not overloaded]");
    return 0;
}

int SoundStream::query() {
    return 0;
}

int SoundStream::duration() {
    return 0;
}

void SoundStream::setPlayOnce(bool on) {
    playOnceValue = on;
}

void SoundStream::clearEnded() {
    endCountValue = 0;
}

// A play-once stream never reports its end here, whatever its counter says; SoundStreamFile::read
// shows it by returning 0.
bool SoundStream::reachedEnd() {
    return endCountValue != 0 && !playOnceValue;
}

int SoundStream::secondQuery() {
    return 0;
}

void SoundStream::setChannels(int value) {
    channelCount = std::int16_t(value);
}

void SoundStream::setSampleRate(int value) {
    rate = value;
}

int SoundStream::channels() {
    return channelCount;
}

void SoundStream::seekTime(int) {}

void SoundStream::seekSample(int) {
    Log::warningf("seekSample not implemented in base virtual class");
    Log::errorf("seekSample not implemented in base virtual class");
}

Str SoundStream::name() {
    return nameText;
}

int SoundStream::sampleRate() {
    return rate;
}

SoundStreamFile::SoundStreamFile(const Str& path, bool playOnce) : SoundStream(path) {
    playOnceValue = playOnce;
    const Str extension = path.getExtension().toLower();
    enum { None, Wave, Aiff, Raw } kind = None;
    if (extension == "aiff" || extension == "aif")
        kind = Aiff;
    else if (extension == "wav")
        kind = Wave;
    else if (extension == "raw")
        kind = Raw;
    // An unknown extension leaves the stream without a file, and neither a refusal text nor a log
    // line.
    if (kind == None)
        return;
    file = new File(path);
    if (!file->open()) {
        delete file;
        file = nullptr;
        return;
    }
    // Nothing has been read yet, so the bytes left are the whole file.
    fileSize = file->bytesLeft();
    if (fileSize < 0)
        fileSize = 0;
    if (kind == Wave)
        parseWave();
    else if (kind == Aiff)
        parseAiff();
    else
        parseRaw();
}

SoundStreamFile::~SoundStreamFile() {
    if (ownsFile)
        delete file;
    file = nullptr;
}

// The file is gone afterwards, so a parser must return right after this call: skip and the reads
// use the pointer unchecked.
void SoundStreamFile::refuse(const char* reason) {
    refusalText = reason;
    Log::errorf("SoundStreamFile %s refused: %s", orEmpty(nameText), reason);
    dataOffsetValue = 0;
    dataLengthValue = 0;
    if (ownsFile)
        delete file;
    file = nullptr;
}

long long SoundStreamFile::bytesLeft() const {
    if (!file)
        return 0;
    // Measured against fileSize, which parseAiff may lower below the real length of the file.
    const long long left = fileSize - file->tell();
    return left < 0 ? 0 : left;
}

bool SoundStreamFile::skip(long long bytes) {
    // A length beyond the end moves to the end, where the parsers' loops stop because fewer than 8
    // bytes are left.
    const long long left = bytesLeft();
    if (bytes > left)
        bytes = left;
    return file->seek(int(file->tell() + bytes));
}

void SoundStreamFile::parseWave() {
    unsigned char riff[12];
    if (file->read(riff, 12) != 12) {
        refuse("the RIFF header is truncated");
        return;
    }
    // A different type is only logged, and the chunks are still walked.
    if (std::memcmp(riff + 8, "WAVE", 4) != 0)
        Log::errorf("SoundStreamFile invalid wave format %s must be WAVE", orEmpty(chunkName(riff + 8)));
    bool sawFormat = false;
    // A chunk starts with 8 bytes: a four-character id and a 32-bit length that does not count
    // them.
    while (bytesLeft() >= 8) {
        unsigned char header[8];
        const int got = file->read(header, 8) == 8 ? 1 : 0;
        const Str id = chunkName(header);
        Log::infof("parse wav header read size %d strBlock '%s'", got, orEmpty(id));
        const long long declared = le32(header + 4);
        const long long left = bytesLeft();
        // The declared length may exceed what the file holds; this is the part that is there.
        const long long inFile = declared < left ? declared : left;
        // Chunks are padded to an even length: one that declares 5 bytes takes up 6, and without
        // this step the next header would be read one byte early.
        const int pad = declared % 2 == 1 ? 1 : 0;
        // Ends the walk with the file at the first sample, which is where the data offset is taken
        // after the loop. Chunks behind the data are not looked at.
        if (std::memcmp(header, "data", 4) == 0) {
            dataLengthValue = int(inFile);
            break;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (declared < 16) {
                refuse("the \"fmt \" chunk is shorter than 16 bytes");
                return;
            }
            unsigned char format[16];
            if (left < 16 || file->read(format, 16) != 16) {
                refuse("the \"fmt \" chunk is truncated");
                return;
            }
            // Channels are at byte 2 and the rate at byte 4 of the format fields.
            const int channelsRead = le16(format + 2);
            const std::uint32_t rateRead = le32(format + 4);
            if (channelsRead != 1 && channelsRead != 2) {
                refuse("only mono and stereo can be played");
                return;
            }
            if (!acceptableRate(double(rateRead))) {
                refuse("the sample rate is 0 or above 768000");
                return;
            }
            rate = int(rateRead);
            channelCount = std::int16_t(channelsRead);
            sawFormat = true;
            // Longer format chunks carry extra fields: of 40 declared bytes 16 have been read, so
            // 24 are skipped.
            skip(declared - 16 + pad);
            continue;
        }
        if (std::memcmp(header, "bext", 4) == 0) {
            // Sized by what the file holds, not by the declared length, which could ask for up to
            // 4 GB.
            std::vector<unsigned char> bytes(static_cast<size_t>(inFile));
            if (inFile > 0 && file->read(bytes.data(), int(inFile)) != int(inFile)) {
                refuse("the \"bext\" chunk is truncated");
                return;
            }
            descriptionText = chunkText(bytes);
            tracef(TraceLevel::Events, "bext = %s\n", orEmpty(descriptionText));
            Log::infof("wave Braudcast production info:");
            skip(pad);
            continue;
        }
        // An id starting with a zero byte is taken for the sample data, and the declared length is
        // ignored in favour of the rest of the file.
        if (header[0] == 0) {
            Log::infof("WARNING null data block found : empty strBlock assuming data block!? size = %d", int(declared));
            Log::warningf("WARNING null data block found : empty strBlock assuming data block!? size = %d",
                          int(declared));
            dataLengthValue = int(fileSize - file->tell());
            Log::infof("wave block size %d cur %d computed size %d", 8, file->tell(), dataLengthValue);
            break;
        }
        Log::warningf("Unkown wave file block name '%s' size %d for file %s; skipping...", orEmpty(id), int(declared),
                      orEmpty(nameText));
        skip(declared + pad);
    }
    (void)sawFormat;
    Log::infof("wav length = %d bytes", dataLengthValue);
    dataOffsetValue = file->tell();
}

void SoundStreamFile::parseAiff() {
    // Makes read swap the two bytes of each sample.
    bigEndianValue = true;
    unsigned char form[12];
    if (file->read(form, 12) != 12) {
        refuse("the FORM header is truncated");
        return;
    }
    // The size in the header leaves out the 8 bytes of id and size: 900 there means a form of 908
    // bytes.
    const long long declaredSize = (long long)be32(form + 4) + 8;
    tracef(TraceLevel::Events, "aiff form %s size %lld type %s\n", orEmpty(chunkName(form)), declaredSize,
           orEmpty(chunkName(form + 8)));
    // Bytes behind the form are cut off; a declared size larger than the file changes nothing.
    if (declaredSize < fileSize)
        fileSize = declaredSize;
    while (bytesLeft() >= 8) {
        unsigned char header[8];
        if (file->read(header, 8) != 8)
            break;
        const Str id = chunkName(header);
        const long long declared = be32(header + 4);
        const long long left = bytesLeft();
        const long long inFile = declared < left ? declared : left;
        const int pad = declared % 2 == 1 ? 1 : 0;
        tracef(TraceLevel::Events, "aiff chunk %s size %lld\n", orEmpty(id), declared);
        if (std::memcmp(header, "COMM", 4) == 0) {
            unsigned char comm[18];
            if (declared < 18) {
                refuse("the \"COMM\" chunk is shorter than 18 bytes");
                return;
            }
            if (left < 18 || file->read(comm, 18) != 18) {
                refuse("the \"COMM\" chunk is truncated");
                return;
            }
            const int channelsRead = be16(comm);
            const int exponentBits = (comm[8] << 8 | comm[9]);
            const bool negative = exponentBits & 0x8000;
            const int exponent = exponentBits & 0x7FFF;
            // The rate is an 80-bit extended float: sign and 15-bit exponent in two bytes, then a
            // 64-bit mantissa, put together here from two halves.
            const double mantissa = double(be32(comm + 10)) * 4294967296.0 + double(be32(comm + 14));
            // The exponent's bias is 16383, and 63 more bring the mantissa down from an integer to
            // its true scale, which makes 16446. For 44100 the exponent is 16398 and the mantissa
            // 44100 times 2 to the 48th; 16398 - 16446 is -48, which leaves 44100.
            double rateRead = std::ldexp(mantissa, exponent - 16446);
            if (negative)
                rateRead = -rateRead;
            // An exponent of all ones stands for infinity or NaN; either becomes NaN, so that
            // acceptableRate refuses it.
            if (exponent == 0x7FFF)
                rateRead = std::nan("");
            tracef(TraceLevel::Events, "aiff channels %d frames %u bits %d rate %f\n", channelsRead, be32(comm + 2),
                   int(be16(comm + 6)), rateRead);
            if (channelsRead != 1 && channelsRead != 2) {
                refuse("only mono and stereo can be played");
                return;
            }
            if (!acceptableRate(rateRead)) {
                refuse("the sample rate is 0, above 768000 or not finite");
                return;
            }
            // A fraction is dropped: 22254.54 becomes 22254.
            rate = int(rateRead);
            channelCount = std::int16_t(channelsRead);
            skip(declared - 18 + pad);
            continue;
        }
        if (std::memcmp(header, "SSND", 4) == 0) {
            unsigned char sound[8];
            if (left < 8 || file->read(sound, 8) != 8) {
                refuse("the \"SSND\" chunk is truncated");
                return;
            }
            // The first four of these bytes are an offset from here to the first sample, often 0.
            skip(be32(sound));
            dataOffsetValue = file->tell();
            const long long length = fileSize - dataOffsetValue;
            dataLengthValue = int(length < 0 ? 0 : length);
            return;
        }
        if (std::memcmp(header, "APPL", 4) == 0 || std::memcmp(header, "CHAN", 4) == 0) {
            std::vector<unsigned char> bytes(static_cast<size_t>(inFile));
            if (inFile > 0 && file->read(bytes.data(), int(inFile)) != int(inFile)) {
                refuse("a chunk is truncated");
                return;
            }
            if (header[0] == 'A') {
                Str signature;
                // Application data opens with a four-byte signature and the text follows it; with
                // fewer than 4 bytes both stay empty.
                if (bytes.size() >= 4)
                    signature = chunkName(bytes.data());
                tracef(TraceLevel::Events, "aiff application %s data %s\n", orEmpty(signature),
                       orEmpty(chunkText(bytes, bytes.size() >= 4 ? 4 : bytes.size())));
            } else {
                Log::infof("aiff chan = '%s'", orEmpty(chunkText(bytes)));
            }
            skip(pad);
            continue;
        }
        Log::errorf("AIFF Unexpected chunk type %s", orEmpty(id));
        break;
    }
    // Reached when the walk ends without an SSND chunk. The zero length makes read deliver silence
    // and count an end.
    dataOffsetValue = file ? file->tell() : 0;
    dataLengthValue = 0;
}

// There is no header to go by: the whole file is taken as mono samples at the device's rate, or at
// 44100 without a device.
void SoundStreamFile::parseRaw() {
    rate = defaultRate();
    channelCount = 1;
    dataOffsetValue = 0;
    dataLengthValue = int(fileSize);
}

// A seek still pending is not cancelled, and the next read applies it after this.
bool SoundStreamFile::rewind() {
    endCountValue = 0;
    if (!file)
        return false;
    return file->seek(dataOffsetValue);
}

int SoundStreamFile::duration() {
    const int frameBytes = channelCount * 2;
    // Whole frames per millisecond, rounded down: 48 at 48000 Hz, so 96000 frames last 2000 ms. A
    // rate below 1000 gives 0 here, and the check below keeps it from being a divisor.
    const int perMillisecond = rate / 1000;
    if (frameBytes <= 0 || perMillisecond <= 0)
        return 0;
    return (dataLengthValue / frameBytes) / perMillisecond;
}

// Only stored, so the file position is moved by the reading thread alone. A newer request replaces
// an older one, and a negative value counts as no request.
void SoundStreamFile::seekTime(int milliseconds) {
    pendingSeekTime = milliseconds;
}

void SoundStreamFile::seekSample(int frame) {
    pendingSeekSample = frame;
}

// Fills n bytes in the device's channel layout and returns how many of them come from the file,
// counted after conversion. The rest of the buffer is zero.
int SoundStreamFile::read(void* buffer, int n, int deviceChannels) {
    // Cleared before the checks, so that an early return leaves silence and not old samples.
    if (buffer && n > 0)
        std::memset(buffer, 0, size_t(n));
    if (!file || !buffer || n < 1 || (playOnceValue && endCountValue >= 1))
        return 0;
    const bool monoToStereo = channelCount == 1 && deviceChannels == 2;
    const bool stereoToMono = channelCount == 2 && deviceChannels == 1;
    int wanted = n;
    unsigned char* target = static_cast<unsigned char*>(buffer);
    if (monoToStereo) {
        // Sizes the file read so that its converted result fills n bytes: for n of 4096, a mono
        // file on a stereo device needs 2048 bytes, and a stereo file on a mono device needs 8192,
        // which go through the conversion buffer because they do not fit the caller's.
        wanted = n / 2;
    } else if (stereoToMono) {
        wanted = 2 * n;
        if (conversion.size() < size_t(wanted))
            conversion.resize(size_t(wanted));
        target = conversion.data();
    }
    const int frameBytes = channelCount * 2 > 0 ? channelCount * 2 : 2;
    // Taken before they are applied: a seek asked for meanwhile waits for the next read.
    if (const std::int32_t frame = pendingSeekSample.exchange(-1); frame >= 0) {
        // A sample seek goes first; a time seek pending alongside it is left for the next read.
        const long long to = (long long)frame * frameBytes;
        file->seek(int(dataOffsetValue + to - to % frameBytes));
    } else if (const std::int32_t milliseconds = pendingSeekTime.exchange(-1); milliseconds >= 0) {
        long long to = (long long)(double(rate) / 1000.0 * double(milliseconds) * double(frameBytes));
        // Rounds down to a whole frame: 5 ms of mono at 44100 Hz is 441 bytes and becomes 440. An
        // odd position would pair the halves of neighbouring samples, and a half frame in stereo
        // would swap the channels.
        to -= to % frameBytes;
        const long long position = dataOffsetValue + to;
        // seek takes an int, so a far target is held at the largest one, from where the read finds
        // nothing left.
        file->seek(int(position > 0x7fffffffLL ? 0x7fffffffLL : position));
        if (SoundDevice* device = SoundDevice::current())
            device->setSeekTimeOffset(milliseconds);
    }
    const long long consumed = (long long)file->tell() - dataOffsetValue;
    // Negative once a seek has gone past the data, hence the floor at 0.
    long long remaining = dataLengthValue - consumed;
    if (remaining < 0)
        remaining = 0;
    // An incomplete frame at the end of the data is never delivered.
    remaining -= remaining % frameBytes;
    const int toRead = int(wanted < remaining ? wanted : remaining);
    int got = toRead > 0 ? file->read(target, toRead) : 0;
    if (got < 0)
        got = 0;
    if (bigEndianValue)
        for (int i = 0; i + 1 < got; i += 2)
            std::swap(target[i], target[i + 1]);
    if (consumed > dataLengthValue)
        got = 0;
    // The end counts only when a read falls short. With 8192 bytes read 4096 at a time, two reads
    // are full and the third, which gets nothing, counts it. A stream that is not play-once counts
    // again on each further short read.
    if (got < wanted) {
        std::memset(target + got, 0, size_t(wanted - got));
        ++endCountValue;
    }
    if (monoToStereo) {
        const int samples = got / 2;
        const int allSamples = wanted / 2;
        // Each sample is written twice, so the output would overrun input not yet read in the same
        // buffer; it is built in the conversion buffer and copied back.
        if (conversion.size() < size_t(n))
            conversion.resize(size_t(n));
        auto* out = reinterpret_cast<std::int16_t*>(conversion.data());
        const auto* in = reinterpret_cast<const std::int16_t*>(buffer);
        for (int i = 0; i < allSamples; ++i) {
            const auto sample = std::int16_t(float(in[i]) * 1.0f);
            out[2 * i] = sample;
            out[2 * i + 1] = sample;
        }
        std::memcpy(buffer, conversion.data(), size_t(n));
        // Each mono sample became 4 bytes: 1000 bytes read out of 2048 are 500 samples, reported
        // as 2000 bytes.
        return got == wanted ? n : 4 * samples;
    }
    if (stereoToMono) {
        const int frames = got / 4;
        auto* out = static_cast<std::int16_t*>(buffer);
        const auto* in = reinterpret_cast<const std::int16_t*>(conversion.data());
        const int allFrames = n / 2;
        // Keeps the first channel of each frame and drops the second; the two are not mixed.
        for (int i = 0; i < allFrames; ++i)
            out[i] = in[2 * i];
        // A stereo frame of 4 bytes became 2: 1000 bytes read are 250 frames, reported as 500
        // bytes.
        return got == wanted ? n : 2 * frames;
    }
    return got == wanted ? n : got;
}

} // namespace Vantorel
