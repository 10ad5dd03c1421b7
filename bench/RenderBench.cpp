// Times the renderer against the libraries it stands on, in one run, and prints the ratios:
// 20,000 small draws through the OpenGL device against the same draws in plain OpenGL on the
// same buffer, and PNG and JPEG decodes through the loaders against each library's own
// decoding loop on the same bytes.
// Usage: brantel_render_bench [RUNS]

#include "FileData.h"
#include "GLEntryPoints.h"
#include "GraphicsDeviceOpenGL.h"
#include "JpegLoader.h"
#include "PngLoader.h"
#include "TextureData.h"
#include "VertexBuffer.h"
#include "RenderBenchSupport.h"

#include <QGuiApplication>

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <jpeglib.h>

using namespace Vantorel;
using Vantorel::Bench::medianMs;
using Vantorel::Bench::report;

namespace {

// A picture with some structure, so that the encoders neither collapse it nor face noise.
std::vector<unsigned char> picture(int width, int height) {
    // Rows are packed without padding, three bytes a pixel from the top row down; both encoders
    // below rely on that layout.
    std::vector<unsigned char> rgb(size_t(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[size_t((y * width + x) * 3)];
            // The casts keep the low eight bits, so the channels wrap: at x 200, y 100 red is 172,
            // green is 312 - 256 = 56 and blue is 400 - 256 = 144.
            p[0] = static_cast<unsigned char>(x ^ y);
            p[1] = static_cast<unsigned char>((x * y) >> 6);
            p[2] = static_cast<unsigned char>(x + 2 * y);
        }
    return rgb;
}

// Uses libpng's simplified API in two passes over the same pixels: one to learn the size, one to
// write.
std::vector<unsigned char> encodePng(int width, int height, const std::vector<unsigned char>& rgb) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer nothing is stored and size receives the bytes needed. The row stride of 0
    // means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::vector<unsigned char> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr);
    // The second call sets size to the bytes really written, so the vector is cut to the file's
    // exact length.
    out.resize(size);
    return out;
}

std::vector<unsigned char> encodeJpeg(int width, int height, const std::vector<unsigned char>& rgb) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the create call, which may already report through
    // it. The standard one ends the process on a fatal error, so no error path follows here.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer and a zero size make libjpeg allocate the output itself and grow it as needed;
    // the caller then has to release it with free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after, since
    // the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg takes rows as non-const pointers but does not change them when compressing. Each
        // write advances next_scanline, which ends the loop; at width 1024, scanline 2 starts at
        // byte 6144.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(info.next_scanline) * size_t(width * 3)]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last bytes and settles buffer and size, so the copy into the vector
    // has to wait for it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<unsigned char> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// libpng's own simplified reading loop, into new memory as a loader's result is.
void libpngDecode(const std::vector<unsigned char>& file) {
    std::vector<unsigned char> out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // The format goes between the two read calls: the first fills in the picture's dimensions, and
    // PNG_IMAGE_SIZE needs both. For 1024 x 1024 RGB it gives 3,145,728 bytes.
    image.format = PNG_FORMAT_RGB;
    out.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
}

// libjpeg's own scanline loop, into new memory as a loader's result is.
void libjpegDecode(const std::vector<unsigned char>& file) {
    std::vector<unsigned char> out;
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output dimensions are final only after jpeg_start_decompress; 1024 pixels of 3
    // components make a stride of 3072 bytes.
    const size_t stride = size_t(info.output_width * JDIMENSION(info.output_components));
    out.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out[stride * info.output_scanline];
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Finishing is valid here because the loop has read every scanline; stopping earlier would
    // need an abort instead.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

// Decodes bytes already in memory, so no file reading is timed. The texture is freed before
// returning, as the peers' vectors are, which puts allocation and release on both sides of the
// ratio.
template <class Loader> void loaderDecode(const char* path, const std::vector<unsigned char>& file) {
    Loader loader(path);
    // The bytes still belong to the caller's vector and are decoded again in the next run, hence
    // the final false.
    FileData data(path, int(file.size()), const_cast<char*>(reinterpret_cast<const char*>(file.data())), false);
    std::unique_ptr<TextureData> texture(loader.decode(data));
    if (!texture)
        std::fprintf(stderr, "decode failed: %s\n", loader.error().c_str());
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    Bench::GLTarget gl(256);
    if (!gl.ready()) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }
    std::unique_ptr<GraphicsDeviceOpenGL>& device = gl.device;

    // 20,000 small triangles in one vertex buffer, each drawn on its own.
    constexpr int draws = 20000;
    std::vector<float> vertices;
    for (int i = 0; i < draws; ++i) {
        // A grid of 200 columns and 100 rows: triangle 4321 lands at x 121, y 21 * 2.5 = 52.5. The
        // last row ends at y 248.5, inside the 256-pixel target.
        const float x = float(i % 200), y = float(i / 200 % 100) * 2.5f;
        vertices.insert(vertices.end(), {x, y, 0, x + 1, y, 0, x, y + 1, 0});
    }
    // The buffer goes before the device, since its destructor reaches the current device.
    auto buffer = std::make_unique<VertexBuffer>();
    buffer->create(12, draws * 3, vertices.data());
    // The buffer is bound before the vertex pointer is set, so that the null pointer means the
    // start of this buffer.
    buffer->bind();
    device->enableVertexPointer(0, nullptr);
    device->setColor(Color(1, 1, 1, 1));
    const double throughDevice = medianMs(runs, [&] {
        for (int i = 0; i < draws; ++i)
            device->drawArrays(5, i * 3, 3);
        // OpenGL queues draws; without waiting for them to complete, the time would cover little
        // more than issuing the calls.
        glFinish();
    });
    // The buffer, vertex pointer and color set above are still in force, so the two loops differ
    // in the call path alone.
    const double plainGl = medianMs(runs, [&] {
        for (int i = 0; i < draws; ++i)
            glDrawArrays(GL_TRIANGLES, i * 3, 3);
        glFinish();
    });
    device->disableVertexPointer();
    buffer->unbind();
    buffer.reset();

    const int side = 1024;
    const std::vector<unsigned char> rgb = picture(side, side);
    const std::vector<unsigned char> pngFile = encodePng(side, side, rgb);
    const std::vector<unsigned char> jpegFile = encodeJpeg(side, side, rgb);
    const double ourPng = medianMs(runs, [&] { loaderDecode<PngLoader>("bench.png", pngFile); });
    const double libPng = medianMs(runs, [&] { libpngDecode(pngFile); });
    const double ourJpeg = medianMs(runs, [&] { loaderDecode<JpegLoader>("bench.jpg", jpegFile); });
    const double libJpeg = medianMs(runs, [&] { libjpegDecode(jpegFile); });

    std::printf("\nmedians of %d runs (Mesa %s)\n", runs, reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // The ratio is the first time over the second, so 1.50 means the device took half as long
    // again as plain OpenGL.
    report("20,000 draws through the device", throughDevice, plainGl, "plain glDrawArrays");
    report("PNG 1024x1024 RGB, PngLoader", ourPng, libPng, "libpng simplified read");
    report("JPEG 1024x1024 RGB, JpegLoader", ourJpeg, libJpeg, "libjpeg scanline loop");
    return 0;
}
