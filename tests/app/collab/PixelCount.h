#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace brantel::test {

// The pixels of the image within tolerance of the colour in each channel.
inline int countPixelsNear(const QImage& image, const QColor& colour, int tolerance) {
    int found = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance && std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++found;
        }
    return found;
}

} // namespace brantel::test
