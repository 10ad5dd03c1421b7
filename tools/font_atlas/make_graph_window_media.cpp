// Writes the 3D graph window's splash picture and background sound into a folder:
// brantel.png, the product name on a plain gradient (1024 x 512), and graph3d.wav, an
// eight-second pad of an A major chord as 16-bit mono PCM at 48 kHz, the engine's output rate
// (the mixer does not resample).
//
//   make_graph_window_media <bold font file> <output folder>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

bool writeSplash(const QString& fontFile, const QString& path) {
    const int id = QFontDatabase::addApplicationFont(fontFile);
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty())
        return false;
    QImage image(1024, 512, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, QColor(18, 40, 86));
    gradient.setColorAt(1, QColor(6, 120, 130));
    painter.fillRect(image.rect(), gradient);
    QFont font(QFontDatabase::applicationFontFamilies(id).first());
    font.setPixelSize(150);
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Brantel"));
    painter.end();
    return image.save(path, "PNG");
}

void put(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

bool writePad(const QString& path) {
    const int rate = 48000;
    const int frames = rate * 8;
    const double pi = 3.14159265358979323846;
    // A2, E3, A3 and C#4, each beside a copy detuned by a few cents for a slow beat.
    const double notes[] = {110.0, 164.81, 220.0, 277.18};
    std::vector<unsigned char> wav;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    put(wav, 36 + frames * 2, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(wav, 16, 4);
    put(wav, 1, 2); // PCM
    put(wav, 1, 2); // mono
    put(wav, rate, 4);
    put(wav, rate * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put(wav, frames * 2, 4);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // A quarter-second rise, a two-second release to silence at the end.
        const double envelope = std::min({1.0, t / 0.25, (8.0 - t) / 2.0});
        double sample = 0;
        for (double f : notes)
            sample += std::sin(2 * pi * f * t) + std::sin(2 * pi * f * 1.003 * t);
        sample *= envelope * 0.3 / 8.0;
        put(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(sample * 32767))), 2);
    }
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(wav.data(), 1, wav.size(), out) == wav.size();
    return std::fclose(out) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_graph_window_media <bold font file> <output folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    if (!writeSplash(QString::fromLocal8Bit(argv[1]), folder.filePath(QStringLiteral("brantel.png")))) {
        std::fprintf(stderr, "make_graph_window_media: cannot draw %s/brantel.png\n", argv[2]);
        return 1;
    }
    if (!writePad(folder.filePath(QStringLiteral("graph3d.wav")))) {
        std::fprintf(stderr, "make_graph_window_media: cannot write %s/graph3d.wav\n", argv[2]);
        return 1;
    }
    return 0;
}
