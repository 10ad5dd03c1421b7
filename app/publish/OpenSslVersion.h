#pragma once

#include "Str.h"

namespace brantel::publish {

// "OpenSSL version %s, numeric version 0x%lx" with the texts of the build the program was
// released with, not queried from the library.
Vantorel::Str openssl_version();

} // namespace brantel::publish
