/*
 * Maps the FFmpeg libraries at run time and fills one table of function pointers from them. load
 * opens the four libraries in order, then runs the header's name lists through one resolver per
 * library; ffmpegLibrary keeps the result. Callers have to look at loaded before they use a
 * pointer, because after a failure some or all of them are null.
 */
#include "FFmpegLibrary.h"

#include "Log.h"

#include <dlfcn.h>

namespace Vantorel {

namespace {

// Two steps are needed: # does not expand its argument, so a direct use would yield the macro's
// name instead of its number. A major version of 58 gives "libavutil.so.58".
#define VANTOREL_STRINGIFY_VALUE(x) #x
#define VANTOREL_STRINGIFY(x) VANTOREL_STRINGIFY_VALUE(x)

// The shared object names of the libraries the headers belong to, dependencies first.
const char* const libraryNames[] = {
    "libavutil.so." VANTOREL_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." VANTOREL_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." VANTOREL_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." VANTOREL_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

// Only the first missing name is kept in the error; later misses leave the text alone.
template <class Function> bool resolve(void* library, const char* name, Function& target, Str& error) {
    target = reinterpret_cast<Function>(dlsym(library, name));
    if (!target && error.isEmpty())
        error.format("FFmpeg function %s not found", name);
    return target != nullptr;
}

FFmpegLibrary load() {
    FFmpegLibrary library;
    void* handles[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Kept for the process: decoders may live until it ends.
        handles[i] = dlopen(libraryNames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            // dlerror clears its message when read, so it is called once and the result kept.
            const char* reason = dlerror();
            library.error.format("FFmpeg could not be loaded: %s", reason ? reason : libraryNames[i]);
            Log::errorf("%s\n", orEmpty(library.error));
            return library;
        }
    }
    bool found = true;
// resolve stands before && so that it still runs after an earlier miss; with found first, the
// remaining pointers would stay null.
#define VANTOREL_FFMPEG_RESOLVE(handle) \
    [&](auto& target, const char* name) { found = resolve(handles[handle], name, target, library.error) && found; }
    const auto avutil = VANTOREL_FFMPEG_RESOLVE(0);
    const auto swscale = VANTOREL_FFMPEG_RESOLVE(1);
    const auto avcodec = VANTOREL_FFMPEG_RESOLVE(2);
    const auto avformat = VANTOREL_FFMPEG_RESOLVE(3);
#undef VANTOREL_FFMPEG_RESOLVE
#define VANTOREL_FFMPEG_FROM(library_, name) library_(library.name, #name);
#define VANTOREL_FFMPEG_AVUTIL_FUNCTION(name) VANTOREL_FFMPEG_FROM(avutil, name)
#define VANTOREL_FFMPEG_SWSCALE_FUNCTION(name) VANTOREL_FFMPEG_FROM(swscale, name)
#define VANTOREL_FFMPEG_AVCODEC_FUNCTION(name) VANTOREL_FFMPEG_FROM(avcodec, name)
#define VANTOREL_FFMPEG_AVFORMAT_FUNCTION(name) VANTOREL_FFMPEG_FROM(avformat, name)
    VANTOREL_FFMPEG_AVUTIL(VANTOREL_FFMPEG_AVUTIL_FUNCTION)
    VANTOREL_FFMPEG_SWSCALE(VANTOREL_FFMPEG_SWSCALE_FUNCTION)
    VANTOREL_FFMPEG_AVCODEC(VANTOREL_FFMPEG_AVCODEC_FUNCTION)
    VANTOREL_FFMPEG_AVFORMAT(VANTOREL_FFMPEG_AVFORMAT_FUNCTION)
    library.loaded = found;
    if (!found)
        Log::errorf("%s\n", orEmpty(library.error));
    return library;
}

} // namespace

const FFmpegLibrary& ffmpegLibrary() {
    // Initialisation of a local static runs once even when threads race to it; the others wait for
    // it. A failed load is kept as well and not tried again.
    static const FFmpegLibrary library = load();
    return library;
}

} // namespace Vantorel
