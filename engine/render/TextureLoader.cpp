/*
 * Picks a reader by a path's suffix and runs it over a file read into memory. A caller makes the
 * loader with create, checks it for null and calls load, which hands the bytes to the subclass's
 * decode. A failed read or decode gives null and leaves the reason in errorText.
 */
#include "TextureLoader.h"

#include "FileData.h"
#include "Folder.h"
#include "JpegLoader.h"
#include "Log.h"
#include "PngLoader.h"
#include "TgaLoader.h"

#include <cstdarg>

namespace Vantorel {

TextureLoader* TextureLoader::create(const Str& path) {
    const Str suffix = path.getExtension(true);
    if (suffix == "tga")
        return new TgaLoader(path);
    if (suffix == "png")
        return new PngLoader(path);
    if (suffix == "jpg" || suffix == "jpeg")
        return new JpegLoader(path);
    // The suffix is cut off before ".tga" is added, so wall.bmp looks for wall.tga, and the loader
    // then reads that file instead of the one requested.
    Str fallback = path.getPathWithoutExtension(false);
    fallback += Str(".tga");
    if (fileExists(fallback)) {
        Log::warningf("loading failsafe texture file %s original request %s\n", fallback.c_str(),
                      path.c_str() ? path.c_str() : "");
        return new TgaLoader(fallback);
    }
    Log::errorf("unable to create texture loader for file %s with unkown format suffix %s\n",
                path.c_str() ? path.c_str() : "", suffix.c_str() ? suffix.c_str() : "");
    return nullptr;
}

TextureData* TextureLoader::load(const Str& path) {
    fileName = path;
    return load();
}

TextureData* TextureLoader::load() {
    FileData file(fileName);
    if (!file.load()) {
        errorText = file.getError();
        return nullptr;
    }
    return decode(file);
}

TextureData* TextureLoader::fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    errorText.vformat(format, args);
    va_end(args);
    Log::error(errorText);
    return nullptr;
}

} // namespace Vantorel
