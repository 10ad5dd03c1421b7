// Decodes a whole video with the engine's decoder (every frame converted to RGB, flipped and
// cached, as the player does) against `ffmpeg -i FILE -pix_fmt rgb24 -f null -`, which decodes
// and converts the same frames, in the same run.
// Usage: brantel_video_bench VIDEO [RUNS]

#include "BenchSupport.h"
#include "LibAVCodec.h"
#include "Log.h"

#include <QCoreApplication>

using namespace brantel::bench;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VIDEO [RUNS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString video = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    int frames = 0;
    auto decode = [&] {
        Vantorel::LibAVCodec codec(150);
        if (!codec.open(argv[1])) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return;
        }
        frames = 0;
        while (codec.readFrame())
            ++frames;
    };
    auto reference = [&] {
        runProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", video, "-pix_fmt", "rgb24", "-f", "null", "-"});
    };
    // One untimed pass each warms the page cache and the libraries.
    decode();
    reference();
    const double ffmpeg = medianMs(runs, reference);
    const double engine = medianMs(runs, decode);
    std::printf("video: %s, %d frames (%d runs, medians)\n", argv[1], frames, runs);
    std::printf("ffmpeg -pix_fmt rgb24 -f null:               %9.1f ms\n", ffmpeg);
    printRatio("LibAVCodec open and readFrame to the end:", ffmpeg, engine);
    return 0;
}
