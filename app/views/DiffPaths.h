#pragma once

#include <QString>

namespace brantel::views {

// One path token of a "diff --git" header in repository-relative form: trimmed, unquoted,
// without its "a/" or "b/" side prefix, escapes decoded (git's C quoting), then normalised like every
// other repository-relative path ('/' separators, "." and ".." resolved, no leading "./" or '/').
QString normalizeDiffPath(const QString& token);
// The first steps of the above alone: trimmed, unquoted, side prefix dropped, decoded.
QString stripDiffPathToken(const QString& token);

} // namespace brantel::views
