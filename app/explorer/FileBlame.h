#pragma once

#include <QString>

namespace brantel::explorer {

// The committed blame of a file up to HEAD (uncommitted changes not included), one line per
// hunk: "<8-digit id>  <name> <<e-mail>>  lines <first>-<last>" and the commit's summary.
// Empty with `error` set when the repository or the file's blame cannot be read.
QString blameFile(const QString& repositoryPath, const QString& filePath, QString& error);

} // namespace brantel::explorer
