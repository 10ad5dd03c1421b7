#include "ComponentVersions.h"

#include <git2.h>

extern "C" {
#include <libavutil/avutil.h>
}

#include "OpenSslVersion.h"
#include "SSHExec.h"
#include "StrText.h"


namespace brantel {

namespace {

} // namespace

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
    // The identifier of the libavutil actually loaded, in its "Lavu" form.
    const unsigned version = avutil_version();
    const QString ident = QStringLiteral("Lavu%1.%2.%3")
                              .arg(AV_VERSION_MAJOR(version))
                              .arg(AV_VERSION_MINOR(version))
                              .arg(AV_VERSION_MICRO(version));
    return QStringLiteral("AV using ffmpeg version : %1\n").arg(ident);
}

} // namespace brantel
