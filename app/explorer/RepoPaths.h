#pragma once

#include <QString>

namespace brantel::explorer {

// The repository-relative form of a file path: '/' separators, trimmed, "." and ".." segments
// resolved, no leading "./" or '/'; "." becomes "". On Linux the native separator is '/', so a
// backslash stays part of a file name.
QString normalizeRelativePath(const QString& path);

} // namespace brantel::explorer
