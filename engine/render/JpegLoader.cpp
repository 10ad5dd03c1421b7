/*
 * Decodes a complete JPEG in memory into a three-channel TextureData, or logs a reason and returns
 * null. decode puts the working state on the heap and installs the error handlers, then
 * decodeImage runs libjpeg over the bytes. A libjpeg error jumps back to the setjmp in
 * decodeImage, so whatever was allocated is reachable through the state and decode frees it on
 * both outcomes.
 */
#include "JpegLoader.h"

#include "FileData.h"
#include "TextureData.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <csetjmp>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace Vantorel {

namespace {

// What lives across libjpeg's longjmp: plain data only, reached through a pointer.
struct JpegState {
    jpeg_error_mgr errors;
    jmp_buf jump;
    char error[JMSG_LENGTH_MAX + 64] = {0};
    jpeg_source_mgr source;
    TextureData* texture = nullptr;
    std::uint32_t* packed = nullptr;
    int width = 0;
    int height = 0;
    char refusal[256] = {0};
};

JpegState* stateOf(j_common_ptr info) {
    return reinterpret_cast<JpegState*>(info->client_data);
}

// libjpeg does not expect this handler to return, so it saves the text and jumps.
void onErrorExit(j_common_ptr info) {
    JpegState* state = stateOf(info);
    (*info->err->format_message)(info, state->error);
    std::longjmp(state->jump, 1);
}

// Warnings and traces are dropped, so data that libjpeg can recover from still decodes.
void onMessage(j_common_ptr, int) {}

void sourceNothing(j_decompress_ptr) {}

// The whole file is in memory: asking for more means the data ended before the image.
boolean sourceFill(j_decompress_ptr info) {
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}

void sourceSkip(j_decompress_ptr info, long n) {
    if (n <= 0)
        return;
    // Skipping past the end is an error; otherwise the unsigned byte count would wrap.
    if (size_t(n) > info->src->bytes_in_buffer)
        ERREXIT(info, JERR_INPUT_EOF);
    info->src->next_input_byte += n;
    info->src->bytes_in_buffer -= size_t(n);
}

// Decodes into state->texture; false with state->error (libjpeg's) or state->refusal set.
bool decodeImage(JpegState* state, jpeg_decompress_struct* info, const unsigned char* bytes, size_t size) {
    // Comes before the first libjpeg call, since each of them may jump back here.
    if (setjmp(state->jump))
        return false;
    jpeg_create_decompress(info);
    info->client_data = state;
    // Bounds the whole-image buffers of progressive files, which libjpeg sizes from the header.
    info->mem->max_memory_to_use = long(2 * TextureData::maxBytes);
    state->source.next_input_byte = bytes;
    state->source.bytes_in_buffer = size;
    state->source.init_source = sourceNothing;
    state->source.fill_input_buffer = sourceFill;
    state->source.skip_input_data = sourceSkip;
    state->source.resync_to_restart = jpeg_resync_to_restart;
    state->source.term_source = sourceNothing;
    info->src = &state->source;
    jpeg_read_header(info, TRUE);
    if (info->jpeg_color_space != JCS_GRAYSCALE)
        info->out_color_space = JCS_RGB;
    // Checked before decompression starts and the image is allocated. The product is 64-bit
    // because 30000 x 30000 x 3 is 2.7 billion, beyond a signed 32-bit int.
    if (info->image_width > unsigned(TextureData::maxSide) || info->image_height > unsigned(TextureData::maxSide) ||
        std::int64_t(info->image_width) * info->image_height * 3 > TextureData::maxBytes) {
        std::snprintf(state->refusal, sizeof state->refusal, "image size %u x %u is too large",
                      unsigned(info->image_width), unsigned(info->image_height));
        return false;
    }
    jpeg_start_decompress(info);
    state->width = int(info->output_width);
    state->height = int(info->output_height);
    state->texture = new (std::nothrow) TextureData(state->width, state->height, 3, 0u);
    state->packed = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * (info->output_width + 1)));
    if (!state->texture || !state->texture->hasPixels() || !state->packed) {
        std::snprintf(state->refusal, sizeof state->refusal, "no memory for an image of %d x %d", state->width,
                      state->height);
        return false;
    }
    const int components = info->output_components;
    JSAMPARRAY row = (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                info->output_width * JDIMENSION(components), 1);
    // JPEG delivers the top row first and the texture stores it last: with height 4 the first
    // scanline goes to row 3.
    int target = state->height - 1;
    // Three components are the texture's own bytes: the scanline goes straight into its row.
    if (components == 3) {
        while (info->output_scanline < info->output_height) {
            JSAMPROW into = state->texture->pixels() + size_t(target--) * size_t(state->width) * 3;
            jpeg_read_scanlines(info, &into, 1);
        }
        jpeg_finish_decompress(info);
        return true;
    }
    while (info->output_scanline < info->output_height) {
        jpeg_read_scanlines(info, row, 1);
        const unsigned char* in = row[0];
        std::uint32_t* packed = state->packed;
        // Repeats the grey value in three bytes: 0x80 becomes 0x808080.
        for (int x = 0; x < state->width; ++x)
            packed[x] = in[x] * 0x010101u;
        state->texture->setRow(target--, state->packed);
    }
    jpeg_finish_decompress(info);
    return true;
}

} // namespace

TextureData* JpegLoader::decode(FileData& file) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(file.getData());
    const size_t size = file.getSize() > 0 ? size_t(file.getSize()) : 0;
    if (!bytes || size == 0)
        return fail("file %s is empty\n", fileNameText());
    JpegState* state = new (std::nothrow) JpegState;
    // The parentheses zero the struct, so jpeg_destroy_decompress can cope with one whose creation
    // failed early.
    jpeg_decompress_struct* info = new (std::nothrow) jpeg_decompress_struct();
    if (!state || !info) {
        delete state;
        delete info;
        return fail("file %s: out of memory\n", fileNameText());
    }
    // Set before decodeImage, because creating the decompressor can already fail and onErrorExit
    // finds the state through this pointer.
    info->client_data = state;
    info->err = jpeg_std_error(&state->errors);
    state->errors.error_exit = onErrorExit;
    state->errors.emit_message = onMessage;
    const bool decoded = decodeImage(state, info, bytes, size);
    jpeg_destroy_decompress(info);
    std::free(state->packed);
    TextureData* texture = state->texture;
    if (!decoded) {
        delete texture;
        texture = nullptr;
        // A refusal is this loader's own reason; when it is empty, the failure came from libjpeg.
        if (state->refusal[0])
            fail("file %s is not a readable JPEG image: %s\n", fileNameText(), state->refusal);
        else
            fail("file %s is not a readable JPEG image: %s\n", fileNameText(), state->error);
    }
    // Freed only after the messages, whose text lives inside the state.
    delete state;
    delete info;
    return texture;
}

Str JpegLoader::versionString() {
    return Str::number(JPEG_LIB_VERSION);
}

} // namespace Vantorel
