/*
 * Encodes samples held in memory as PNG or JPEG bytes, so the loader tests can build their input
 * without image files on disk. Both encoders return the finished file as a vector. They differ on
 * failure: the PNG encoder returns an empty vector, while the JPEG encoder uses libjpeg's standard
 * error handler, which ends the process.
 */
#include "ImageFiles.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include <jpeglib.h>

namespace Vantorel::Testing {

namespace {

// Greyscale and palette images both fall to the default, as they store one value for each pixel.
int samplesPerPixel(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// libpng delivers the file in many pieces, so each one is appended. The pointer is the vector that
// encodePng() registers with png_set_write_fn().
void appendToVector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// The bytes are already in the vector, so there is nothing to flush.
void flushNothing(png_structp) {}

} // namespace

std::vector<unsigned char> encodePng(const PngImage& image) {
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. The structures are freed and the caller gets
    // an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToVector, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.depth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info(), which writes it out. libpng refuses a
    // palette image that has none.
    if (!image.palette.empty())
        png_set_PLTE(png, info, image.palette.data(), int(image.palette.size()));
    png_write_info(png, info);
    const int perPixel = samplesPerPixel(image.colorType);
    // Rounded up to whole bytes: 7 pixels of 4 bits are 28 bits, and (28 + 7) / 8 = 4 bytes.
    const size_t rowBytes = (size_t(image.width) * perPixel * image.depth + 7) / 8;
    // All rows exist from the start, so the pointers collected below stay valid. They begin as
    // zero because samples below 8 bits are merged in with OR.
    std::vector<std::vector<unsigned char>> rows(size_t(image.height), std::vector<unsigned char>(rowBytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < image.height; ++y) {
        std::vector<unsigned char>& row = rows[size_t(y)];
        for (int s = 0; s < image.width * perPixel; ++s) {
            const unsigned v = image.samples[size_t(y * image.width * perPixel + s)];
            if (image.depth == 16) {
                // PNG stores 16-bit samples with the high byte first.
                row[size_t(2 * s)] = static_cast<unsigned char>(v >> 8);
                row[size_t(2 * s + 1)] = static_cast<unsigned char>(v);
            } else if (image.depth == 8) {
                row[size_t(s)] = static_cast<unsigned char>(v);
            } else {
                // The leftmost sample takes the highest bits. At depth 4, sample 0 is shifted by 4
                // and sample 1 by 0, and both land in byte 0. A value must fit its depth, or it
                // spills into its neighbour.
                const int bit = s * image.depth;
                row[size_t(bit / 8)] |= static_cast<unsigned char>(v << (8 - image.depth - bit % 8));
            }
        }
        pointers.push_back(row.data());
    }
    // The whole image is passed at once because interlacing goes over the rows several times.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<unsigned char> encodeJpeg(int width, int height, int components, const std::vector<unsigned char>& samples,
                                      bool progressive) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the memory itself, and the caller has to
    // free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on the input colour space, so that is set first. Quality and progression
    // come after, since the defaults would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg advances next_scanline with each row written, which ends the loop. The samples
        // must hold width * height * components bytes.
        JSAMPROW row = const_cast<JSAMPROW>(&samples[size_t(info.next_scanline) * size_t(width * components)]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Buffer and size are final only once compression has finished, and the copy has to be made
    // before the buffer is freed.
    std::vector<unsigned char> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

} // namespace Vantorel::Testing
