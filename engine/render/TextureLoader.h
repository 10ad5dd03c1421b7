#pragma once

#include "Str.h"

namespace Vantorel {

class FileData;
class TextureData;

// Turns one image file into pixel data whose row 0 is the picture's bottom row. Made by
// create for one file, used once and deleted by the caller, who owns the returned data.
class TextureLoader {
public:
    explicit TextureLoader(const Str& fileName) : fileName(fileName) {}
    virtual ~TextureLoader() = default;

    // By the path's suffix ("tga", "png", "jpg", "jpeg", any case); another suffix falls
    // back to a ".tga" file of the same name when one exists. Null, logged, otherwise.
    static TextureLoader* create(const Str& path);

    // Null on failure, with the reason in error().
    virtual TextureData* decode(FileData& file) = 0;
    virtual TextureData* load(const Str& path);
    virtual TextureData* load();

    const Str& error() const { return errorText; }
    const Str& getFileName() const { return fileName; }

protected:
    // Formats the reason into the error text and logs it as an error; returns null.
    TextureData* fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* fileNameText() const { return fileName.c_str() ? fileName.c_str() : ""; }

    Str fileName;
    Str errorText;
};

} // namespace Vantorel
