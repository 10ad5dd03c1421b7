// Writes the video decoder's test videos into a folder, or one benchmark video:
//   make_video_fixtures <folder>
//   make_video_fixtures --clip <file> <codec>
//   make_video_fixtures --bench <file.mp4> <width> <height> <frames>
#include "VideoFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string error;
    if (argc == 6 && std::string(argv[1]) == "--bench") {
        brantel::tools::VideoSpec spec{argv[2], "mpeg4", std::atoi(argv[3]), std::atoi(argv[4])};
        spec.frames = std::atoi(argv[5]);
        spec.keyFrameInterval = 25;
        spec.bFrames = 2;
        spec.flatColours = false;
        if (brantel::tools::writeVideo(spec, error))
            return 0;
    } else if (argc == 4 && std::string(argv[1]) == "--clip") {
        if (brantel::tools::writeVideo(brantel::tools::VideoSpec{argv[2], argv[3]}, error))
            return 0;
    } else if (argc == 2) {
        if (brantel::tools::writeFixtureSet(argv[1], error))
            return 0;
    } else {
        std::fprintf(stderr, "usage: %s <folder> | --clip <file> <codec> | --bench <file.mp4> <width> <height> <frames>\n", argv[0]);
        return 2;
    }
    std::fprintf(stderr, "make_video_fixtures: %s\n", error.c_str());
    return 1;
}
