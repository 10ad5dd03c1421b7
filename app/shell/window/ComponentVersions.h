#pragma once

#include <QString>

namespace brantel {

// The version texts of the about box and the acknowledgements. libgit2, libssh2, Qt and FFmpeg
// are asked at run time; the others are the program's constants and do not follow the
// libraries actually loaded.
struct Libgit2Version {
    int major = 0, minor = 0, revision = 0;
};
Libgit2Version libgit2Version();
QString libssh2Text();
QString opensslText();
QString ffmpegText();
extern const char* const libpngVersionText;
extern const char* const libjpegVersionText;
extern const char* const mariadbVersionText;
extern const char* const zlibVersionText;
extern const char* const llamaBuildDescription;
extern const char* const llamaBuildDate;

} // namespace brantel
