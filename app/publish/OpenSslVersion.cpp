#include "OpenSslVersion.h"

namespace brantel::publish {

Vantorel::Str openssl_version() {
    // The release's fixed texts, not the library's: they name the build the program shipped.
    Vantorel::Str text;
    text.format("OpenSSL version %s, numeric version 0x%lx", "OpenSSL 3.6.1 27 Jan 2026", 0x30600010UL);
    return text;
}

} // namespace brantel::publish
