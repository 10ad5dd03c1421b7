/*
 * Forwards both path readings to brantel::ai, so that views and that parser decode alike.
 */
#include "DiffPaths.h"

#include "DiffGitHeader.h"

namespace brantel::views {

QString stripDiffPathToken(const QString& token) {
    return brantel::ai::unquoteDiffGitPath(token);
}

QString normalizeDiffPath(const QString& token) {
    return brantel::ai::parseDiffGitPath(token);
}

} // namespace brantel::views
