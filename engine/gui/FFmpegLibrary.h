#pragma once

#include "Str.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace Vantorel {

// The FFmpeg functions the video decoder calls, by library.
#define VANTOREL_FFMPEG_AVUTIL(F)                                                                                     \
    F(avutil_version) F(av_frame_alloc) F(av_frame_free) F(av_frame_unref) F(av_free) F(av_malloc)                   \
    F(av_image_fill_arrays) F(av_image_get_buffer_size) F(av_rescale_q)
#define VANTOREL_FFMPEG_SWSCALE(F) F(sws_getCachedContext) F(sws_scale) F(sws_freeContext)
#define VANTOREL_FFMPEG_AVCODEC(F)                                                                                    \
    F(av_packet_alloc) F(av_packet_free) F(av_packet_unref) F(avcodec_find_decoder) F(avcodec_alloc_context3)         \
    F(avcodec_free_context) F(avcodec_parameters_to_context) F(avcodec_open2) F(avcodec_send_packet)                  \
    F(avcodec_receive_frame) F(avcodec_flush_buffers)
#define VANTOREL_FFMPEG_AVFORMAT(F)                                                                                   \
    F(avformat_alloc_context) F(avformat_open_input) F(avformat_find_stream_info) F(avformat_close_input)             \
    F(av_dump_format) F(av_read_frame) F(avformat_seek_file)

// FFmpeg's libraries, mapped on first use rather than with the program: with the hundred codec
// libraries they pull in, mapping them is most of the time a start takes before its first
// line runs. Each member has the name and type of the FFmpeg function it points to.
struct FFmpegLibrary {
#define VANTOREL_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    VANTOREL_FFMPEG_AVUTIL(VANTOREL_FFMPEG_MEMBER)
    VANTOREL_FFMPEG_SWSCALE(VANTOREL_FFMPEG_MEMBER)
    VANTOREL_FFMPEG_AVCODEC(VANTOREL_FFMPEG_MEMBER)
    VANTOREL_FFMPEG_AVFORMAT(VANTOREL_FFMPEG_MEMBER)
#undef VANTOREL_FFMPEG_MEMBER

    // Whether every library and function was found; otherwise why not.
    bool loaded = false;
    Str error;
};

// Loads the libraries the first time it is called (from any thread) and keeps them for the
// process; later calls return the same record.
const FFmpegLibrary& ffmpegLibrary();

} // namespace Vantorel
