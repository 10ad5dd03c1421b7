#pragma once

#include <QString>

namespace brantel::test {

// The checkout and the build folder the tests were built from.
inline QString sourceDir() { return QStringLiteral(BRANTEL_SOURCE_DIR); }
inline QString binaryDir() { return QStringLiteral(BRANTEL_BINARY_DIR); }

} // namespace brantel::test
