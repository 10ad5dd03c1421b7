#pragma once

#include <QByteArray>
#include <QString>

namespace brantel::test {

// A whole file's bytes; empty when it cannot be read.
QByteArray readWholeFile(const QString& path);
// Replaces the file's content; false when it cannot be written whole.
bool writeWholeFile(const QString& path, const QByteArray& content);

} // namespace brantel::test
