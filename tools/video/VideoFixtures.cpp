/*
 * Encodes synthetic pictures and a sine tone into media files through FFmpeg. Both writers follow
 * one order on a local Muxer: open picks the container and allocates the encoder, the caller fills
 * in the codec fields, start opens the encoder and writes the header, send takes the frames, and
 * finish drains and writes the trailer. Timestamps are counted in the codec's time base and
 * converted to the stream's as packets leave. Muxer's destructor releases everything, so an early
 * return at any step needs no cleanup of its own.
 */
#include "VideoFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace brantel::tools {

namespace {

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns the muxer, one encoder and its stream; writes the trailer on finish.
struct Muxer {
    // These start as null so that the destructor also works when open or start stopped halfway.
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = av_packet_alloc();
    bool headerWritten = false;

    ~Muxer() {
        avcodec_free_context(&codec);
        // The output file is closed while format still exists, since pb lives inside it. Formats
        // flagged AVFMT_NOFILE do their own I/O and have no file to close here.
        if (format && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
        av_packet_free(&packet);
    }

    // Touches no file yet: the path only selects the container by its extension. Codec fields must
    // be set between this call and start.
    bool open(const std::string& path, const AVCodec* encoder, std::string& error) {
        if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0 || !format) {
            error = "no container for " + path;
            return false;
        }
        if (!encoder) {
            error = "encoder missing";
            return false;
        }
        codec = avcodec_alloc_context3(encoder);
        stream = avformat_new_stream(format, nullptr);
        return codec && stream;
    }

    bool start(const std::string& path, std::string& error) {
        // Must be set before avcodec_open2, as the encoder decides there whether its headers go
        // into extradata or into the stream.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(codec, codec->codec, nullptr);
        if (rc < 0) {
            error = "encoder open: " + avText(rc);
            return false;
        }
        // Copied after opening, so that the extradata made by the encoder reaches the container
        // header.
        avcodec_parameters_from_context(stream->codecpar, codec);
        // Only a wish: avformat_write_header may replace it with a time base that suits the
        // container, which is why send rescales each packet.
        stream->time_base = codec->time_base;
        if (!(format->oformat->flags & AVFMT_NOFILE) && (rc = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
            error = "cannot write " + path + ": " + avText(rc);
            return false;
        }
        if ((rc = avformat_write_header(format, nullptr)) < 0) {
            error = "header: " + avText(rc);
            return false;
        }
        headerWritten = true;
        return true;
    }

    // Sends a frame (null drains) and writes every packet that comes out.
    bool send(AVFrame* frame, std::string& error) {
        int rc = avcodec_send_frame(codec, frame);
        if (rc < 0) {
            error = "encode: " + avText(rc);
            return false;
        }
        // One frame may yield no packet or several, because B-frames are held back until a later
        // picture is coded. EAGAIN then means that more input is needed, and EOF that draining is
        // complete.
        while ((rc = avcodec_receive_packet(codec, packet)) == 0) {
            // Without a duration the last picture falls out of an MP4 edit list and out of the
            // Matroska duration.
            if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO)
                packet->duration = 1;
            // With a codec base of 1/25 and a stream base of 1/12800, a timestamp of 3 becomes
            // 1536.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's reference and leaves it blank, so the same packet
            // can be filled again without an unref.
            if ((rc = av_interleaved_write_frame(format, packet)) < 0) {
                error = "write: " + avText(rc);
                return false;
            }
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
    }

    // Draining comes first: packets still held in the encoder must be in the file before the
    // trailer closes it.
    bool finish(std::string& error) {
        if (!send(nullptr, error))
            return false;
        const int rc = av_write_trailer(format);
        if (rc < 0)
            error = "trailer: " + avText(rc);
        return rc >= 0;
    }
};

void paint(std::vector<std::uint8_t>& rgb, const VideoSpec& spec, int index) {
    const auto flat = fixtureColour(index);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            // Rows are packed without padding, 3 bytes a pixel: at width 64, x = 2 and y = 1 start
            // at byte 198.
            std::uint8_t* p = &rgb[(size_t(y) * spec.width + x) * 3];
            if (spec.flatColours) {
                p[0] = flat[0];
                p[1] = flat[1];
                p[2] = flat[2];
            } else {
                // The casts wrap at 256, so the gradient repeats on large pictures and high
                // indices.
                p[0] = std::uint8_t(x + index * 3);
                p[1] = std::uint8_t(y + index * 2);
                p[2] = std::uint8_t((x ^ y) + index);
            }
        }
}

} // namespace

bool writeVideo(const VideoSpec& spec, std::string& error) {
    // Any codec name other than "mjpeg" selects MPEG-4.
    const bool mjpeg = spec.codec == "mjpeg";
    Muxer muxer;
    if (!muxer.open(spec.path, avcodec_find_encoder(mjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4), error))
        return false;
    AVCodecContext* c = muxer.codec;
    c->width = spec.width;
    c->height = spec.height;
    c->pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    // One tick is one frame, so the frame index serves directly as pts.
    c->time_base = AVRational{1, spec.framesPerSecond};
    c->framerate = AVRational{spec.framesPerSecond, 1};
    c->gop_size = spec.keyFrameInterval;
    c->max_b_frames = spec.bFrames;
    // Every new flat colour looks like a scene change; key frames come only by the interval.
    if (!mjpeg)
        av_opt_set_int(c, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    // A fixed fine quantiser keeps flat colours within a few levels.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // FF_QP2LAMBDA turns quantiser 2 into the lambda units this field uses.
    c->global_quality = FF_QP2LAMBDA * 2;
    if (!muxer.start(spec.path, error))
        return false;

    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    // The buffer's size comes from the format, width and height, so they are set first.
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        error = "frame buffer";
        return false;
    }
    SwsContext* scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                        c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    std::vector<std::uint8_t> rgb(size_t(spec.width) * spec.height * 3);
    // Failures are kept in ok rather than returned, so that the scaler is freed on every path
    // below.
    bool ok = scaler != nullptr;
    for (int i = 0; ok && i < spec.frames; ++i) {
        paint(rgb, spec, i);
        // The encoder may still hold a reference to the previous picture; this gives the frame its
        // own buffer before the scaler overwrites it.
        av_frame_make_writable(frame.get());
        const std::uint8_t* source[1] = {rgb.data()};
        const int stride[1] = {spec.width * 3};
        sws_scale(scaler, source, stride, 0, spec.height, frame->data, frame->linesize);
        frame->pts = i;
        frame->quality = c->global_quality;
        // Leaves the choice of picture type to the encoder, guided by gop_size and max_b_frames.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        ok = muxer.send(frame.get(), error);
    }
    sws_freeContext(scaler);
    return ok && muxer.finish(error);
}

bool writePcmWave(const std::string& path, double seconds, std::string& error) {
    Muxer muxer;
    if (!muxer.open(path, avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), error))
        return false;
    AVCodecContext* c = muxer.codec;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = 8000;
    // One tick is one sample, so pts is the position of a block's first sample.
    c->time_base = AVRational{1, 8000};
    av_channel_layout_default(&c->ch_layout, 1);
    if (!muxer.start(path, error))
        return false;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    const int total = int(seconds * 8000);
    const int block = 800;
    // 0.5 seconds are 4000 samples in five blocks; a total of 1000 would give blocks of 800 and
    // 200.
    for (int at = 0; at < total; at += block) {
        // Set again for each block because av_frame_unref resets these fields at the end of the
        // loop.
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = 8000;
        frame->nb_samples = std::min(block, total - at);
        av_channel_layout_default(&frame->ch_layout, 1);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            error = "frame buffer";
            return false;
        }
        auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
        // The phase runs on at + i, not i alone, so the 440 Hz tone continues smoothly from block
        // to block. Its peak of 8000 fits 16 bits.
        for (int i = 0; i < frame->nb_samples; ++i)
            samples[i] = std::int16_t(8000 * std::sin((at + i) * 2 * M_PI * 440 / 8000));
        frame->pts = at;
        if (!muxer.send(frame.get(), error))
            return false;
        // Drops this block's buffer, as av_frame_get_buffer expects a frame without one; the
        // encoder keeps its own reference if it needs the data.
        av_frame_unref(frame.get());
    }
    return muxer.finish(error);
}

// Stops at the first failure and leaves the files already written in place. The folder itself is
// not created here.
bool writeFixtureSet(const std::string& folder, std::string& error) {
    VideoSpec avi{folder + "/frames.avi", "mjpeg"};
    VideoSpec mp4{folder + "/frames.mp4", "mpeg4"};
    mp4.bFrames = 2;
    VideoSpec mkv{folder + "/frames.mkv", "mpeg4"};
    mkv.bFrames = 2;
    VideoSpec wide{folder + "/wide.avi", "mjpeg", 64, 36};
    wide.frames = 5;
    for (const VideoSpec* spec : {&avi, &mp4, &mkv, &wide})
        if (!writeVideo(*spec, error)) {
            error = spec->path + ": " + error;
            return false;
        }
    return writePcmWave(folder + "/tone.wav", 0.5, error);
}

} // namespace brantel::tools
