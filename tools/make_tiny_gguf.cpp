// Writes a tiny GGUF model for tests and benchmarks: make_tiny_gguf <path> <always|never|chance> [name]
#include <cstdio>
#include <cstring>

#include "TinyGguf.h"

int main(int argc, char** argv) {
    using brantel::tools::TinyGgufEnding;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <path> <always|never|chance> [name]\n", argv[0]);
        return 2;
    }
    brantel::tools::TinyGgufOptions options;
    // The word must match exactly; anything else ends with 2 before the model is written, while a
    // failed write ends with 1.
    if (std::strcmp(argv[2], "always") == 0)
        options.ending = TinyGgufEnding::Always;
    else if (std::strcmp(argv[2], "never") == 0)
        options.ending = TinyGgufEnding::Never;
    else if (std::strcmp(argv[2], "chance") == 0)
        options.ending = TinyGgufEnding::ByChance;
    else {
        std::fprintf(stderr, "unknown ending: %s\n", argv[2]);
        return 2;
    }
    // Without a third argument the name stays as TinyGgufOptions sets it.
    if (argc > 3)
        options.name = argv[3];
    // Passed by address for the writer's reason, which is printed only when it returns false.
    std::string error;
    if (!brantel::tools::writeTinyGguf(argv[1], options, &error)) {
        std::fprintf(stderr, "make_tiny_gguf: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
