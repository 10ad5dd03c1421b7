/*
 * Plays the picture part of a media file: FFmpeg decodes the first video stream, each picture
 * becomes bottom-up RGB, and render draws it as a texture on a quad. After a successful open,
 * readFrame takes the next picture from decodeNext, converts it and puts it in the cache through
 * cacheFrame. getCachedFrame brings back a recent picture without decoding, while seekFrame moves
 * the decoder and leaves the target picture waiting for the next readFrame. All these paths meet
 * in rgbPicture, with pictureChanged telling render to upload it again. Times are kept in ticks of
 * the stream's time base, counted from its start.
 */
#include "LibAVCodec.h"

#include "GraphicsDevice.h"
#include "Log.h"
#include "Texture.h"
#include "TextureData.h"

#include "FFmpegLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Vantorel {

namespace {

// Its functions are called only once the libraries have loaded: a media state exists only then.
const FFmpegLibrary& ff() {
    return ffmpegLibrary();
}

} // namespace

// Holds every FFmpeg object of one open file, so that dropping it releases them together. All
// pointers start null and FFmpeg's free functions accept that, so an open that stops halfway needs
// no cleanup of its own.
struct LibAVCodec::MediaState {
    AVFrame* frame = nullptr;
    // Does not own its pixels: open points it into rgbBuffer, which is freed separately.
    AVFrame* rgbFrame = nullptr;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    // -1 means no such stream, because 0 is a valid index.
    int videoStream = -1;
    int audioStream = -1;
    AVCodecContext* videoContext = nullptr;
    AVCodecContext* audioContext = nullptr;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    SwsContext* scaler = nullptr;
    std::uint8_t* rgbBuffer = nullptr;
    // The stream's first time stamp; frame numbers count from it.
    std::int64_t startTime = 0;
    // End of input reached and the decoder asked to give out what it holds.
    bool draining = false;
    // A frame decoded by a seek that the next read hands out.
    bool pendingFrame = false;

    MediaState() : packet(ff().av_packet_alloc()) {}
    ~MediaState() {
        ff().sws_freeContext(scaler);
        ff().av_free(rgbBuffer);
        ff().av_frame_free(&frame);
        ff().av_frame_free(&rgbFrame);
        ff().avcodec_free_context(&videoContext);
        ff().avcodec_free_context(&audioContext);
        ff().avformat_close_input(&format);
        ff().av_packet_free(&packet);
    }
};

namespace {

Str avutilIdentifier() {
    // Without the libraries the load error takes the place of the version, so the version line in
    // the log tells why video is missing.
    if (!ff().loaded)
        return ff().error;
    const unsigned v = ff().avutil_version();
    Str text;
    text.format("Lavu%u.%u.%u", AV_VERSION_MAJOR(v), AV_VERSION_MINOR(v), AV_VERSION_MICRO(v));
    return text;
}

// The frame's own time stamp, else FFmpeg's guess.
std::int64_t presentationStamp(const AVFrame* frame) {
    // Can still be AV_NOPTS_VALUE when the frame carries neither stamp; both callers test for it.
    return frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
}

double ratio(AVRational r) {
    // Rates and time bases may be unset with a zero denominator, which gives 0 here instead of a
    // division by zero. 30000/1001 gives about 29.97.
    return r.den != 0 ? double(r.num) / r.den : 0.0;
}

} // namespace

// Only notes the wanted number of pictures. The memory is allocated in rebuildCache, once open
// knows the picture size.
LibAVCodec::LibAVCodec(int cacheSize) : cacheEntries(cacheSize) {
    const Str version = versionString();
    Log::print(version);
    Log::info(version);
}

LibAVCodec::~LibAVCodec() {
    // The cache owns its entries through raw pointers, so they have to be deleted explicitly.
    releaseCache();
    // A shared texture leaves its device object alone: the picture's texture is freed here.
    if (textureData && textureData->deviceTextureId() != 0)
        if (GraphicsDevice* device = GraphicsDevice::current())
            device->clear(textureData.get());
    // The texture refers to the data, the data to the picture.
    textureObject.reset();
    textureData.reset();
}

Str LibAVCodec::versionString() {
    Str text;
    text.format("AV using ffmpeg version : %s\n", avutilIdentifier().c_str());
    return text;
}

int LibAVCodec::width() const {
    // 0 before a file is open and for media without a video decoder.
    return media && media->videoContext ? media->videoContext->width : 0;
}

int LibAVCodec::height() const {
    return media && media->videoContext ? media->videoContext->height : 0;
}

int LibAVCodec::currentFrame() const {
    if (stampDuration == 0)
        return 0;
    // Both values are in time base ticks: at 40 ticks per frame, time 90 lies in frame 2. The
    // check above covers a stream whose frame duration is still unknown.
    return int(std::trunc(currentTime / stampDuration));
}

void LibAVCodec::setPictureCorners(const Vector3D& first, const Vector3D& second) {
    corner0 = first;
    corner1 = second;
}

// Closes the previous file first, so even a failed open leaves that one closed. After a failure
// the partly filled media state stays until the next open or the destructor. Media without a video
// stream still opens with true, but readFrame then answers false.
bool LibAVCodec::open(const Str& path) {
    media.reset();
    pathValue = path;
    if (!ff().loaded) {
        Log::errorf("Couldn't open file %s: %s", orEmpty(path), orEmpty(ff().error));
        return false;
    }
    // Made only after the load check, because its constructor already calls into FFmpeg.
    media = std::make_unique<MediaState>();
    AVFormatContext* format = ff().avformat_alloc_context();
    if (ff().avformat_open_input(&format, path.c_str() ? path.c_str() : "", nullptr, nullptr) != 0) {
        // A failed open frees the context.
        Log::errorf("Couldn't open file %s", orEmpty(path));
        return false;
    }
    // Handed over only after the open succeeded. FFmpeg has already freed the context on failure,
    // and storing it earlier would free it twice.
    media->format = format;
    if (ff().avformat_find_stream_info(format, nullptr) < 0) {
        Log::warningf("Couldn't find stream information");
        return false;
    }
    ff().av_dump_format(format, 0, orEmpty(path), 0);
    std::printf(">>> media contains %d streams\n", int(format->nb_streams));

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The first video stream wins; the checks on videoStream everywhere else rely on a
            // single choice.
            if (media->videoStream >= 0) {
                Log::infof("Multiple video streams present in media (ignoring stream #%d)", int(i));
                Log::warningf("Multiple video streams present in media (ignoring stream #%d)", int(i));
                Log::debugf("Multiple video streams present in media (ignoring stream #%d)", int(i));
                continue;
            }
            media->videoStream = int(i);
            media->startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            framesPerSecond = float(ratio(stream->r_frame_rate));
            // Some containers (Matroska) record no frame count and some no stream duration:
            // both are then estimated from the media's duration and the average frame rate.
            AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            // The container's duration is in microseconds and is rescaled to stream ticks: 10
            // seconds, 10000000, become 10000 at a time base of 1/1000.
            std::int64_t duration = stream->duration;
            if (duration == AV_NOPTS_VALUE || duration <= 0)
                duration = format->duration != AV_NOPTS_VALUE && format->duration > 0
                               ? ff().av_rescale_q(format->duration, AVRational{1, AV_TIME_BASE}, stream->time_base)
                               : 0;
            std::int64_t count = stream->nb_frames;
            // Ticks times seconds per tick times frames per second: 10000 * 1/1000 * 25 gives 250.
            // Rounding keeps a result such as 249.99 from losing a frame.
            if (count <= 0 && duration > 0 && rate.num > 0)
                count = std::llround(double(duration) * ratio(stream->time_base) * ratio(rate));
            if (count <= 0) {
                Log::errorf("Video stream error: ffmpeg reported zero frame length for source");
                // At least one frame, because the duration is divided by this count below.
                count = 1;
            }
            frames = int(std::min<std::int64_t>(count, INT32_MAX));
            // 10000 ticks over 250 frames give 40 ticks per frame, the unit that currentFrame and
            // seekFrame divide and multiply by.
            if (duration > 0)
                stampDuration = int(duration / frames);
            // The fallback when the division gives nothing: the length of one frame at the known
            // rate. 25 frames per second become 1/25 second, which is 40 ticks at 1/1000.
            if (stampDuration <= 0 && rate.num > 0)
                stampDuration = int(ff().av_rescale_q(1, av_inv_q(rate), stream->time_base));
            aspect = par->height > 0 ? float(par->width) / float(par->height) : 1.0f;
            Log::infof("input video width %d", par->width);
            Log::infof("input video height %d", par->height);
            Log::infof("input video frame rate = %f", double(framesPerSecond));
            Log::infof("input video frame count = %d", frames);
            Log::infof("input video frame stamp duration = %d", stampDuration);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (media->audioStream < 0)
                media->audioStream = int(i);
            channels = par->ch_layout.nb_channels;
            sampleRate = par->sample_rate;
            Log::infof("input audio channels %d", channels);
            Log::infof("input audio sample rate %d", sampleRate);
            Log::infof("input audio frame size %d", par->frame_size);
            Log::infof("input audio block align %d",
                       par->block_align ? par->block_align : par->bits_per_coded_sample / 8);
            Log::infof("input audio bits per sample %d", par->bits_per_coded_sample);
        } else {
            Log::infof("Unkown stream type found in media (type %d)", int(par->codec_type));
        }
    }

    if (media->videoStream < 0) {
        Log::infof("No video stream found in media");
        if (media->audioStream >= 0) {
            AVStream* audio = format->streams[media->audioStream];
            frames = int(audio->nb_frames);
            framesPerSecond = float(ratio(audio->time_base));
        }
    } else {
        AVStream* stream = format->streams[media->videoStream];
        // The time base in microseconds, so 1/1000 prints 1000. The product is formed in 64 bits
        // because a large numerator would overflow an int.
        std::printf("timeBase = %d\n", stream->time_base.den ? int(std::int64_t(stream->time_base.num) * 1000000 /
                                                                     stream->time_base.den)
                                                             : 0);
        media->videoCodec = ff().avcodec_find_decoder(stream->codecpar->codec_id);
        if (!media->videoCodec) {
            Log::errorf("Unsupported video codec!");
            return false;
        }
        // The order is fixed: allocate the context, fill it from the stream's parameters, then
        // open it. Many decoders need the size and extra data before they can open.
        media->videoContext = ff().avcodec_alloc_context3(media->videoCodec);
        if (!media->videoContext || ff().avcodec_parameters_to_context(media->videoContext, stream->codecpar) < 0 ||
            ff().avcodec_open2(media->videoContext, media->videoCodec, nullptr) < 0)
            return false;
        const int w = media->videoContext->width;
        const int h = media->videoContext->height;
        // Alignment 1 means rows without padding, so a row takes exactly w * 3 bytes, as
        // cacheFrame and the texture expect. A negative result is an FFmpeg error and is caught
        // below.
        const int bytes = ff().av_image_get_buffer_size(AV_PIX_FMT_RGB24, w, h, 1);
        // Stands before the allocations, so no buffer is ever sized from a rejected width or
        // height. An empty text from checkSize means the size is accepted.
        if (w <= 0 || h <= 0 || bytes <= 0 || !TextureData::checkSize(w, h, 3).isEmpty()) {
            Log::errorf("Unsupported video size %d x %d", w, h);
            return false;
        }
        media->frame = ff().av_frame_alloc();
        media->rgbFrame = ff().av_frame_alloc();
        // Two buffers of the same picture: the scaler writes rgbBuffer from top to bottom, and
        // cacheFrame copies it upside down into rgbPicture, the one the texture uses.
        rgbPicture = std::make_unique<std::uint8_t[]>(size_t(w) * h * 3);
        pictureBytes = bytes;
        media->rgbBuffer = static_cast<std::uint8_t*>(ff().av_malloc(size_t(pictureBytes)));
        ff().av_image_fill_arrays(media->rgbFrame->data, media->rgbFrame->linesize, media->rgbBuffer, AV_PIX_FMT_RGB24,
                             w, h, 1);
        std::printf("den %d  num %d\n", stream->time_base.den, stream->time_base.num);
        std::printf("av_q2d %f\n", av_q2d(stream->time_base));
        // The old texture goes before the data it refers to is replaced on the next line.
        textureObject.reset();
        textureData = std::make_unique<TextureData>(w, h, 3, rgbPicture.get(), false);
        textureData->setMipmaps(false);
        textureObject = std::make_unique<Texture>(textureData.get(), true);
        // Needs pictureBytes from above, as each cache entry is allocated at that size.
        rebuildCache();
    }

    if (media->audioStream >= 0) {
        AVStream* audio = format->streams[media->audioStream];
        media->audioCodec = ff().avcodec_find_decoder(audio->codecpar->codec_id);
        // No audio is played, so a codec that cannot be opened costs nothing but the warning.
        if (!media->audioCodec) {
            std::fprintf(stderr, "Unsupported audio codec!\n");
            Log::warningf("Unsupported audio codec!");
        } else {
            media->audioContext = ff().avcodec_alloc_context3(media->audioCodec);
            if (!media->audioContext || ff().avcodec_parameters_to_context(media->audioContext, audio->codecpar) < 0 ||
                ff().avcodec_open2(media->audioContext, media->audioCodec, nullptr) < 0) {
                std::fprintf(stderr, "Unable to open audio codec\n");
                Log::warningf("Unable to open audio codec");
                // Also sets the pointer to null, which seekFrame reads as "no audio decoder to
                // flush".
                ff().avcodec_free_context(&media->audioContext);
            }
        }
    }
    return true;
}

void LibAVCodec::releaseCache() {
    for (int i = 0; i < cache.count; ++i)
        delete cache.at(i);
    cache.clear();
    // -1 marks an empty window; getCachedFrame then refuses every number and cacheFrame starts a
    // new window.
    firstCachedFrame = -1;
    cacheSlot = 0;
}

void LibAVCodec::rebuildCache() {
    releaseCache();
    // Pictures of a large video would take gigabytes at the asked size: the window shrinks.
    int entries = cacheEntries;
    // The product is taken in 64 bits, as it may pass the int range before it is limited. At least
    // one picture is kept, even if it alone exceeds the limit.
    if (pictureBytes > 0 && std::int64_t(entries) * pictureBytes > maxCacheBytes)
        entries = int(std::max<std::int64_t>(1, maxCacheBytes / pictureBytes));
    // The reduced number is stored because cacheFrame and getCachedFrame use it as the length of
    // the window. A negative wish becomes 0, which leaves the cache empty and turns caching off.
    cacheEntries = std::max(0, entries);
    for (int i = 0; i < cacheEntries; ++i) {
        auto* entry = new CacheEntry;
        // All pictures are allocated up front and reused later, so playback allocates no cache
        // memory per frame.
        entry->pixels = std::make_unique<std::uint8_t[]>(size_t(pictureBytes));
        cache.append(entry);
    }
    Log::infof("libavcodec create cash %d byte size, %d frames", cacheEntries * pictureBytes, cacheEntries);
    Log::printf("libavcodec create cash %d byte size, %d frames\n", cacheEntries * pictureBytes, cacheEntries);
    Log::debugf("libavcodec create cash %d byte size, %d frames", cacheEntries * pictureBytes, cacheEntries);
}

// The next complete picture in media->frame; false at the end (after draining) or on error.
bool LibAVCodec::decodeNext() {
    MediaState& m = *media;
    AVCodecContext* context = m.videoContext;
    for (;;) {
        // Asked before any new packet is read, because one packet can yield several pictures. Only
        // AVERROR(EAGAIN) means the decoder wants more input; the end of the stream and real
        // errors both stop here.
        const int received = ff().avcodec_receive_frame(context, m.frame);
        if (received == 0)
            return true;
        if (received != AVERROR(EAGAIN))
            return false;
        if (m.draining)
            return false;
        if (ff().av_read_frame(m.format, m.packet) < 0) {
            // The decoder still holds the last pictures (reordered ones in particular).
            m.draining = true;
            // The null packet starts the draining. From then on the decoder takes no new input
            // until it is flushed, which seekFrame does.
            ff().avcodec_send_packet(context, nullptr);
            continue;
        }
        if (m.packet->stream_index == m.videoStream) {
            // Describes the packet sent last. With reordered pictures, the frame received next may
            // belong to an earlier packet.
            lastKeyFrame = (m.packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (stampDuration == 0)
                Log::errorf("LibAVCodec::readFrame() : frameduration has not been defined!");
            // A damaged packet is skipped; the stream goes on with the next.
            ff().avcodec_send_packet(context, m.packet);
        }
        // Each packet read holds a reference to its data, also those of other streams, and leaks
        // it unless released here.
        ff().av_packet_unref(m.packet);
    }
}

bool LibAVCodec::readFrame() {
    if (!media || !media->format || !media->videoContext || !rgbPicture)
        return false;
    // After a seek the target picture already sits in media->frame; decoding again would skip it.
    if (media->pendingFrame)
        media->pendingFrame = false;
    else if (!decodeNext())
        return false;
    convertAndCache();
    return true;
}

void LibAVCodec::convertAndCache() {
    MediaState& m = *media;
    const int w = m.videoContext->width;
    const int h = m.videoContext->height;
    // Counts in decoding order, so it can differ from the display order that currentFrame follows.
    pictureNumber = m.frame->coded_picture_number;
    // One scaler serves every frame; it is rebuilt only when the source changes.
    m.scaler = ff().sws_getCachedContext(m.scaler, m.frame->width, m.frame->height, AVPixelFormat(m.frame->format), w, h,
                                    AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (m.scaler)
        ff().sws_scale(m.scaler, m.frame->data, m.frame->linesize, 0, m.frame->height, m.rgbFrame->data,
                  m.rgbFrame->linesize);
    // The time must be set before cacheFrame runs, since that derives the frame number from it. A
    // missing stamp counts as time 0.
    const std::int64_t pts = presentationStamp(m.frame);
    currentTime = pts != AV_NOPTS_VALUE ? double(pts - m.startTime) : 0.0;
    decodeTime = m.frame->pkt_dts != AV_NOPTS_VALUE ? double(m.frame->pkt_dts - m.startTime) : 0.0;
    cacheFrame();
    // Gives the decoder its picture buffers back; the frame structure itself is used again for the
    // next picture.
    ff().av_frame_unref(m.frame);
}

void LibAVCodec::cacheFrame() {
    const int w = media->videoContext->width;
    const int h = media->videoContext->height;
    const size_t row = size_t(w) * 3;
    // Turns the picture upside down: with 4 rows, row 0 goes to row 3. The source steps by
    // linesize, which may include padding, while the target rows are tight.
    for (int i = 0; i < h; ++i)
        std::memcpy(rgbPicture.get() + size_t(h - 1 - i) * row,
                    media->rgbFrame->data[0] + size_t(i) * media->rgbFrame->linesize[0], row);
    pictureChanged = true;
    if (cache.count == 0)
        return;
    const int n = currentFrame();
    // The slot is the distance from the window's first frame. With 5 entries from frame 10, frame
    // 12 goes to slot 2. Frame 15 is one past the end and slides the window to 11, using slot 4.
    // Frame 17, or any frame before 10, starts a new window at slot 0.
    int c = n - firstCachedFrame;
    if (c < 0 || firstCachedFrame == -1 || c > cacheEntries) {
        firstCachedFrame = n;
        c = 0;
    } else if (c == cacheEntries) {
        // The oldest entry moves to the end and its memory is reused. It must be fetched before
        // remove, which drops only the pointer from the list.
        CacheEntry* first = cache.at(0);
        cache.remove(0);
        cache.append(first);
        c = cacheEntries - 1;
        firstCachedFrame += 1;
    }
    CacheEntry* entry = cache.at(c);
    std::memcpy(entry->pixels.get(), rgbPicture.get(), std::min<size_t>(size_t(pictureBytes), row * h));
    entry->frame = n;
    cacheSlot = c;
}

// Restores the picture and time of a cached frame but leaves the decoder where it was, so the next
// readFrame carries on from the decoder's position.
bool LibAVCodec::getCachedFrame(int n) {
    if (firstCachedFrame == -1 || n < firstCachedFrame || n >= firstCachedFrame + cacheEntries || !rgbPicture)
        return false;
    CacheEntry* entry = cache.at(n - firstCachedFrame);
    // A slot inside the window may still hold an older picture. After a restart at frame 40, slot
    // 1 keeps its former frame until 41 is decoded, so asking for 41 fails here.
    if (entry->frame != n)
        return false;
    std::memcpy(rgbPicture.get(), entry->pixels.get(), size_t(pictureBytes));
    currentTime = double(stampDuration) * n;
    pictureChanged = true;
    return true;
}

// Moves the decoder so that the next readFrame delivers frame n, or the first one after it if n is
// missing. True means that the seek worked: if the stream ends before the target, no picture is
// waiting.
bool LibAVCodec::seekFrame(int n) {
    if (!media || !media->format)
        return false;
    MediaState& m = *media;
    // Widened first, because the product can pass the int range: frame 100000 at 40000 ticks is
    // 4000000000.
    const std::int64_t stamp = std::int64_t(n) * stampDuration;
    const int stream = m.videoStream >= 0 ? m.videoStream : m.audioStream;
    if (stream < 0) {
        Log::infof("no stream to search");
        return false;
    }
    // Inter-coded pictures need their references: seek to the key frame at or before the
    // target and decode forward to it. Demuxers that index by decoding time can land on a key
    // frame shown after the target (B-frames before it); the seek then starts further back.
    const std::int64_t target = m.startTime + stamp;
    const std::int64_t step = std::max(1, stampDuration);
    // Each retry starts further back: for target 1000 and step 40 the positions are 1000, 960, 840
    // and 360. The retries end because a position at or before the stream's start is never judged
    // too late.
    for (std::int64_t back = 0;; back = back ? back * 4 : step) {
        const std::int64_t at = std::max<std::int64_t>(target - back, INT64_MIN / 2);
        // The first call accepts only positions up to the wanted one. The second also allows later
        // ones, for files with nothing to seek to before it.
        if (ff().avformat_seek_file(m.format, stream, INT64_MIN, at, at, 0) < 0 &&
            ff().avformat_seek_file(m.format, stream, INT64_MIN, at, INT64_MAX, 0) < 0)
            return false;
        // Both flags describe the position before the seek and would end decoding early or hand
        // out a stale picture.
        m.draining = false;
        m.pendingFrame = false;
        if (m.videoStream < 0) {
            if (m.audioContext)
                ff().avcodec_flush_buffers(m.audioContext);
            return true;
        }
        // Drops references and delayed pictures of the old position and ends draining; without it,
        // old pictures would come out after the seek.
        ff().avcodec_flush_buffers(m.videoContext);
        bool first = true;
        bool tooLate = false;
        while (decodeNext()) {
            const std::int64_t pts = presentationStamp(m.frame);
            const std::int64_t relative = pts != AV_NOPTS_VALUE ? pts - m.startTime : 0;
            const std::int64_t number = stampDuration ? relative / stampDuration : n;
            // Only the first decoded picture shows whether the seek landed too late. Once one at
            // or before the target has been seen, a later number just means a gap in the stream.
            if (first && number > n && at > m.startTime) {
                tooLate = true;
                break;
            }
            first = false;
            // The picture stays in m.frame without an unref, as readFrame still has to convert it.
            if (number >= n) {
                m.pendingFrame = true;
                break;
            }
            ff().av_frame_unref(m.frame);
        }
        if (!tooLate)
            return true;
        ff().av_frame_unref(m.frame);
    }
}

void LibAVCodec::render() {
    if (!rgbPicture || !textureObject)
        return;
    GraphicsDevice* device = GraphicsDevice::current();
    // Returns with pictureChanged still set, so the picture is uploaded once a device exists.
    if (!device)
        return;
    // The device uploads a texture once; a new picture goes into the same texture object.
    if (pictureChanged && textureData->deviceTextureId() != 0)
        device->upload(textureData->deviceTextureId(), rgbPicture.get(), 1, width(), height(), false);
    // Cleared even if the texture had no device object yet: its first upload happens while drawing
    // and takes the current contents of rgbPicture.
    pictureChanged = false;
    device->DrawQuad(corner0, corner1, Color(1, 1, 1, 1), textureObject.get(), RasterMode{1, 1});
}

} // namespace Vantorel
