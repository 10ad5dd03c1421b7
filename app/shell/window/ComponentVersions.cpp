#include "ComponentVersions.h"

#include <git2.h>

#include "LibAVCodec.h"
#include "OpenSslHelpers.h"
#include "SSHExec.h"
#include "StrText.h"

namespace brantel {

const char* const libpngVersionText = "1.6.24";
const char* const libjpegVersionText = "80";
const char* const mariadbVersionText = "10.5.5";
const char* const zlibVersionText = "1.1.3";
const char* const llamaBuildDescription = "gguf-v0.4.0-3477-ga800ae46";
const char* const llamaBuildDate = "Wed Feb 26 15:26:52 2025 +0100";

Libgit2Version libgit2Version() {
    Libgit2Version version;
    git_libgit2_version(&version.major, &version.minor, &version.revision);
    return version;
}

QString libssh2Text() {
    return toQString(hosting::libssh2VersionText());
}

QString opensslText() {
    return toQString(publish::openssl_version());
}

QString ffmpegText() {
    // The video decoder's own line, naming the libavutil actually loaded.
    return toQString(Vantorel::LibAVCodec::versionString());
}

} // namespace brantel
