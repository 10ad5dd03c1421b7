/*
 * Turns a PNG held in memory into a texture, storing its rows in reverse order. decode() checks
 * the signature, creates the libpng structs and calls readImage(), which requests the transforms,
 * checks the size and lets prepareRows() choose where the rows go. RGB and RGBA pixels normally
 * land straight in the texture, while palette and grey images go to a buffer and through packRow()
 * row by row. One PngState carries the read position, buffers and error text between these steps;
 * releaseState() frees all it holds except the texture.
 */
#include "PngLoader.h"

#include "FileData.h"
#include "TextureData.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Vantorel {

namespace {

// Everything that lives across libpng's longjmp: plain data only, so the jump skips no
// destructor, and reached through a pointer, so no value is lost in a register.
struct PngState {
    // Read cursor into the file's own bytes: next and left move together, and the file data must
    // outlive the decode.
    const unsigned char* next = nullptr;
    size_t left = 0;
    char error[512] = {0};
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    size_t rowBytes = 0;
    unsigned char* image = nullptr;
    png_bytep* rows = nullptr;
    png_colorp palette = nullptr;
    int paletteSize = 0;
    // RGB and RGBA rows are read straight into the texture, bottom row last.
    TextureData* texture = nullptr;
    bool direct = false;
    bool outOfMemory = false;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t n) {
    PngState* state = static_cast<PngState*>(png_get_io_ptr(png));
    // Checked before the copy: a truncated file ends in png_error(), which does not return,
    // instead of a read past the buffer.
    if (n > state->left)
        png_error(png, "Read error");
    std::memcpy(out, state->next, n);
    state->next += n;
    state->left -= n;
}

// libpng requires an error handler not to return, so an error while reading jumps back to the
// setjmp in readImage(). The text is copied first because it may not outlast the jump; snprintf
// cuts it to 511 characters.
void onError(png_structp png, png_const_charp text) {
    PngState* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", text ? text : "libpng error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

int channelsOf(int colorType);

// Sets up the rows libpng reads into: the texture's own for RGB and RGBA, else one buffer
// that packRow converts afterwards.
bool prepareRows(PngState* state) {
    const int channels = channelsOf(state->colorType);
    // The row size must match as well as the colour type, since rows lie end to end in the
    // texture: 10 RGB pixels need exactly 30 bytes.
    state->direct = (state->colorType == PNG_COLOR_TYPE_RGB || state->colorType == PNG_COLOR_TYPE_RGB_ALPHA) &&
                    state->rowBytes == size_t(state->width) * size_t(channels);
    state->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * (state->height + 1)));
    if (!state->rows)
        return false;
    if (state->direct) {
        state->texture = new (std::nothrow) TextureData(int(state->width), int(state->height), channels, 0u);
        if (!state->texture || !state->texture->hasPixels())
            return false;
        // Fills the texture upside down: with 3 rows, file row 0 goes to offset 2 * rowBytes and
        // row 2 to offset 0.
        for (png_uint_32 y = 0; y < state->height; ++y)
            state->rows[y] = state->texture->pixels() + size_t(state->height - 1 - y) * state->rowBytes;
        return true;
    }
    state->image = static_cast<unsigned char*>(std::malloc(state->rowBytes * state->height + 1));
    if (!state->image)
        return false;
    for (png_uint_32 y = 0; y < state->height; ++y)
        state->rows[y] = state->image + y * state->rowBytes;
    return true;
}

int channelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Reads the whole image into state->image; false with state->error set.
bool readImage(PngState* state) {
    // Returns a second time, nonzero, when libpng reports an error below. The jump target is valid
    // only while this function runs, so the reading calls stay inside it.
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_set_read_fn(state->png, state, readFromMemory);
    png_read_info(state->png, state->info);
    state->depth = png_get_bit_depth(state->png, state->info);
    state->colorType = png_get_color_type(state->png, state->info);
    if (state->depth == 16)
        png_set_strip_16(state->png);
    // Below 8 bits, several samples share a byte. Grey is unpacked and scaled, so a 2-bit 2
    // becomes 170; palette indices are only unpacked, because scaling would make them name other
    // entries.
    if (state->depth < 8) {
        if (state->colorType == PNG_COLOR_TYPE_GRAY)
            png_set_expand_gray_1_2_4_to_8(state->png);
        else
            png_set_packing(state->png);
    }
    png_set_interlace_handling(state->png);
    // Must follow the transform requests and precede png_get_rowbytes(): a 16-bit RGB row of 10
    // pixels then reports 30 bytes, not 60.
    png_read_update_info(state->png, state->info);
    state->width = png_get_image_width(state->png, state->info);
    state->height = png_get_image_height(state->png, state->info);
    state->rowBytes = png_get_rowbytes(state->png, state->info);
    if (state->colorType == PNG_COLOR_TYPE_PALETTE &&
        !png_get_PLTE(state->png, state->info, &state->palette, &state->paletteSize))
        state->palette = nullptr;

    // Runs before the pixel buffers are allocated. The product is taken in 64 bits, so it cannot
    // wrap where size_t has 32.
    if (state->width > unsigned(TextureData::maxSide) || state->height > unsigned(TextureData::maxSide) ||
        std::uint64_t(state->rowBytes) * state->height > std::uint64_t(TextureData::maxBytes)) {
        std::snprintf(state->error, sizeof state->error, "image size %u x %u is too large",
                      unsigned(state->width), unsigned(state->height));
        return false;
    }
    if (!prepareRows(state)) {
        state->outOfMemory = true;
        std::snprintf(state->error, sizeof state->error, "no memory for an image of %u x %u",
                      unsigned(state->width), unsigned(state->height));
        return false;
    }
    png_read_image(state->png, state->rows);
    png_read_end(state->png, state->endInfo);
    return true;
}

// Accepts a half-built state, as libpng and free() skip null pointers. The texture is left to
// decode(), which deletes or returns it.
void releaseState(PngState& state) {
    png_destroy_read_struct(&state.png, state.info ? &state.info : nullptr,
                            state.endInfo ? &state.endInfo : nullptr);
    std::free(state.image);
    std::free(state.rows);
}

// Packs one palette or grey image row into words (byte 0 is channel 0); false at a palette
// index past the palette.
bool packRow(const PngState& state, const unsigned char* in, const std::uint32_t* ramp, std::uint32_t* out,
             int& badIndex) {
    const png_uint_32 width = state.width;
    switch (state.colorType) {
    case PNG_COLOR_TYPE_PALETTE:
        for (png_uint_32 x = 0; x < width; ++x) {
            const int index = in[x];
            if (state.palette) {
                if (index >= state.paletteSize) {
                    badIndex = index;
                    return false;
                }
                const png_color& c = state.palette[index];
                // Red 0x10, green 0x20 and blue 0x30 give 0x302010.
                out[x] = c.red | c.green << 8 | c.blue << 16;
            } else {
                out[x] = ramp[index];
            }
        }
        return true;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Steps two bytes per pixel, grey then alpha, and keeps the grey.
        for (png_uint_32 x = 0; x < width; ++x, in += 2)
            out[x] = in[0];
        return true;
    default:
        for (png_uint_32 x = 0; x < width; ++x)
            out[x] = in[x];
        return true;
    }
}

} // namespace

TextureData* PngLoader::decode(FileData& file) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(file.getData());
    const size_t size = file.getSize() > 0 ? size_t(file.getSize()) : 0;
    // The size test comes first because png_sig_cmp() reads 8 bytes. The signature is not
    // consumed: libpng starts at byte 0 again.
    if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
        errorText.format("file %s is not a PNG file\n", fileNameText());
        return nullptr;
    }
    PngState state;
    state.next = bytes;
    state.left = size;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (state.png) {
        state.info = png_create_info_struct(state.png);
        state.endInfo = png_create_info_struct(state.png);
    }
    if (!state.png || !state.info || !state.endInfo) {
        releaseState(state);
        return fail("libpng could not start reading file %s\n", fileNameText());
    }
    if (!readImage(&state)) {
        // A failure after prepareRows() can leave a texture behind. The error text is an array in
        // the state itself, so it is still readable after releaseState().
        delete state.texture;
        releaseState(state);
        return fail("file %s is not a readable PNG image: %s\n", fileNameText(), state.error);
    }
    if (state.direct) {
        releaseState(state);
        return state.texture;
    }

    TextureData* texture = new (std::nothrow) TextureData(int(state.width), int(state.height),
                                                          channelsOf(state.colorType), 0u);
    std::uint32_t* packed = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * (state.width + 1)));
    if (!texture || !texture->hasPixels() || !packed) {
        delete texture;
        std::free(packed);
        releaseState(state);
        return fail("file %s: no memory for an image of %u x %u\n", fileNameText(), unsigned(state.width),
                    unsigned(state.height));
    }
    std::uint32_t ramp[256] = {0};
    // Grey levels used when a palette image has no palette: 2-bit samples have a top level of 3,
    // so index 1 becomes 85 in each channel, 0x555555.
    const int levels = (1 << (state.depth < 8 ? state.depth : 8)) - 1;
    for (int k = 0; k <= levels; ++k)
        ramp[k] = std::uint32_t(k * 255 / levels) * 0x010101u;

    int badIndex = -1;
    for (png_uint_32 i = 0; i < state.height; ++i) {
        if (!packRow(state, state.rows[i], ramp, packed, badIndex))
            break;
        texture->setRow(int(state.height - 1 - i), packed);
    }
    std::free(packed);
    const int paletteSize = state.paletteSize;
    // Has to wait for the last packRow(), which reads the row buffer and the palette held by the
    // info struct.
    releaseState(state);
    if (badIndex >= 0) {
        delete texture;
        return fail("file %s uses palette index %d past the %d entries of its palette\n", fileNameText(),
                    badIndex, paletteSize);
    }
    return texture;
}

Str PngLoader::versionString() {
    return Str(png_get_libpng_ver(nullptr));
}

} // namespace Vantorel
