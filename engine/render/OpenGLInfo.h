#pragma once

#include "Str.h"

namespace Vantorel {

// The driver's texts and version numbers, read when constructed (a context must be current).
class OpenGLInfo {
public:
    OpenGLInfo();

    void print() const;
    // True when the extensions text lists the name as a whole entry.
    bool hasExtension(const char* extension) const;
    // True when the driver's version is at least major.minor.
    bool atLeast(int wantMajor, int wantMinor) const;

    Str vendor;
    Str renderer;
    Str version;
    // One extension per line.
    Str extensions;
    Str shadingLanguageVersion;
    int major = 0;
    int minor = 0;
    int release = 0;
    int shadingMajor = 0;
    int shadingMinor = 0;
    int shadingRelease = 0;
};

} // namespace Vantorel
