#pragma once

#include <QString>

namespace brantel::explorer {

// The blame of one committed file at HEAD: per line the short commit id, the author, the date
// and the line number, then the line. Empty with errorText set when it cannot be made.
QString fileBlameText(const QString& repositoryPath, const QString& treePath, QString& errorText);

} // namespace brantel::explorer
