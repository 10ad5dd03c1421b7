// Writes the engine's bitmap font atlas: <name><size>.png with the glyph coverage in the first
// channel, and <name><size>.txt with one metrics line per glyph: printable ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic and general punctuation (the letters of European names and
// messages) and the replacement character the engine draws for code points without a glyph,
// each as far as the font has it; or the space
// and the code points given (hexadecimal) for an icon font. The engine asks for
// "arial" and "verdanab"; DejaVu Sans and its bold face stand in for them.
//
//   make_font_atlas <font file> <output folder> <name> <pixel size> [code point...]
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Cell {
    int code;
    int x, y, w, h; // top-left corner in the image, y down
    int left, bottom; // cell corner against the pen, y down
    QRectF bounds;
    double advance;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: make_font_atlas <font file> <output folder> <name> <pixel size> [code point...]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
    if (id < 0 || QFontDatabase::applicationFontFamilies(id).isEmpty()) {
        std::fprintf(stderr, "make_font_atlas: cannot read font %s\n", argv[1]);
        return 1;
    }
    const int pixelSize = std::atoi(argv[4]);
    QFont font(QFontDatabase::applicationFontFamilies(id).first());
    font.setPixelSize(pixelSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    const QFontMetricsF metrics(font);

    std::vector<int> codes;
    if (argc > 5) {
        codes.push_back(32);
        for (int i = 5; i < argc; ++i)
            codes.push_back(int(std::strtol(argv[i], nullptr, 16)));
    } else {
        const QRawFont raw = QRawFont::fromFont(font);
        auto add = [&](int first, int last) {
            for (int code = first; code <= last; ++code)
                if (code < 127 || raw.supportsCharacter(char32_t(code)))
                    codes.push_back(code);
        };
        add(32, 126);
        add(0xA0, 0x17F);
        // Greek and Cyrillic (names, branches and messages in those scripts), and the general
        // punctuation a commit subject uses: dashes, quotes, the ellipsis.
        add(0x370, 0x3FF);
        add(0x400, 0x4FF);
        add(0x2010, 0x2027);
        add(0x2030, 0x203A);
        add(0xFFFD, 0xFFFD);
    }

    // Shelf packing, one pixel of air around every cell, in an atlas about as wide as it is high.
    int atlasWidth = 512;
    while (double(atlasWidth) * atlasWidth < double(codes.size()) * 1.6 * pixelSize * pixelSize)
        atlasWidth *= 2;
    std::vector<Cell> cells;
    int penX = 1, penY = 1, shelf = 0;
    for (const int code : codes) {
        const QString text{QChar(char16_t(code))};
        const QRectF bounds = metrics.tightBoundingRect(text);
        Cell cell{code, 0, 0, 0, 0, 0, 0, bounds, metrics.horizontalAdvance(text)};
        cell.left = int(std::floor(bounds.left())) - 1;
        const int top = int(std::floor(bounds.top())) - 1;
        const int right = int(std::ceil(bounds.right())) + 1;
        cell.bottom = int(std::ceil(bounds.bottom())) + 1;
        cell.w = right - cell.left;
        cell.h = cell.bottom - top;
        if (penX + cell.w + 1 > atlasWidth) {
            penX = 1;
            penY += shelf + 1;
            shelf = 0;
        }
        cell.x = penX;
        cell.y = penY;
        penX += cell.w + 1;
        shelf = std::max(shelf, cell.h);
        cells.push_back(cell);
    }
    int atlasHeight = 1;
    while (atlasHeight < penY + shelf + 1)
        atlasHeight *= 2;

    QImage image(atlasWidth, atlasHeight, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (const Cell& cell : cells)
        painter.drawText(QPointF(cell.x - cell.left, cell.y - (cell.bottom - cell.h)), QString(QChar(char16_t(cell.code))));
    painter.end();

    const std::string base = std::string(argv[2]) + "/" + argv[3] + argv[4];
    if (!image.save(QString::fromStdString(base + ".png"), "PNG")) {
        std::fprintf(stderr, "make_font_atlas: cannot write %s.png\n", base.c_str());
        return 1;
    }
    FILE* out = std::fopen((base + ".txt").c_str(), "wb");
    if (!out) {
        std::fprintf(stderr, "make_font_atlas: cannot write %s.txt\n", base.c_str());
        return 1;
    }
    // The engine's image rows run bottom up and its y axis points up: origins count from the
    // bottom row, offsets and bounds against the baseline upwards.
    for (const Cell& cell : cells)
        std::fprintf(out,
                     "ascii %d size %d %d origin %d %d offset %d %d bound %.3f %.3f %.3f %.3f advance %.3f "
                     "ascender %.3f descender %.3f\n",
                     cell.code, cell.w, cell.h, cell.x, atlasHeight - (cell.y + cell.h), -cell.left, cell.bottom,
                     cell.bounds.left() + 0.0, 0.0 - cell.bounds.bottom(), cell.bounds.right() + 0.0, 0.0 - cell.bounds.top(), cell.advance,
                     metrics.ascent(), -metrics.descent());
    std::fclose(out);
    return 0;
}
