/*
 * Reads the identification strings of the current OpenGL context once, in the constructor, and
 * answers later questions from the stored copies. A context must therefore be current when the
 * object is built, but printing and the version and extension tests make no GL calls. The
 * extension list is kept with one name per line, which both the printout and the lookup rely on.
 */
#include "OpenGLInfo.h"

#include "GLEntryPoints.h"
#include "Log.h"

#include <cstring>

namespace Vantorel {

namespace {

Str glText(GLenum name) {
    // glGetString returns null on failure, for example when a core profile is asked for the
    // extension string; the text is then empty.
    const GLubyte* text = glGetString(name);
    return Str(text ? reinterpret_cast<const char*>(text) : "");
}

} // namespace

OpenGLInfo::OpenGLInfo() {
    vendor = glText(GL_VENDOR);
    renderer = glText(GL_RENDERER);
    version = glText(GL_VERSION);
    extensions = glText(GL_EXTENSIONS);
    extensions.replace(" ", "\n");
    Str scan = version;
    scan.scanf("%d.%d.%d", &major, &minor, &release);
    // The shading language query exists only from OpenGL 2.0 on.
    if (major > 1) {
        shadingLanguageVersion = glText(GL_SHADING_LANGUAGE_VERSION);
        Str shading = shadingLanguageVersion;
        shading.scanf("%d.%d.%d", &shadingMajor, &shadingMinor, &shadingRelease);
    }
}

void OpenGLInfo::print() const {
    Str lines[5];
    lines[0].format("OpenGL Vendor:   %s\n", orEmpty(vendor));
    lines[1].format("OpenGL Renderer: %s\n", orEmpty(renderer));
    lines[2].format("OpenGL Version:  %s = major %d minor %d release %d\n", orEmpty(version), major, minor, release);
    if (major > 1)
        lines[3].format("OpenGL Shading Language: %s = major %d minor %d release %d\n",
                        orEmpty(shadingLanguageVersion), shadingMajor, shadingMinor, shadingRelease);
    lines[4].format("OpenGL Extensions:\n%s\n", orEmpty(extensions));
    for (const Str& line : lines) {
        // The shading language line stays empty below version 2 and is skipped.
        if (line.isNullOrEmpty())
            continue;
        Log::infof("%s", line.c_str());
        Log::printf("%s", line.c_str());
    }
}

bool OpenGLInfo::hasExtension(const char* extension) const {
    const char* text = extensions.c_str();
    if (!text || !extension || !*extension)
        return false;
    const size_t n = std::strlen(extension);
    for (const char* p = std::strstr(text, extension); p; p = std::strstr(p + 1, extension)) {
        // Only whole entries count: GL_EXT_texture must not be found inside GL_EXT_texture3D, so
        // the search moves on after a partial match.
        const bool startsEntry = p == text || p[-1] == '\n';
        const bool endsEntry = p[n] == '\0' || p[n] == '\n';
        if (startsEntry && endsEntry)
            return true;
    }
    return false;
}

bool OpenGLInfo::atLeast(int wantMajor, int wantMinor) const {
    // The minor number matters only when the major ones are equal: 3.0 satisfies a request for
    // 2.1.
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

} // namespace Vantorel
