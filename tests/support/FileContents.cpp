/*
 * Reads and writes whole files as raw bytes for tests.
 */
#include "FileContents.h"

#include <QFile>

namespace brantel::test {

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeWholeFile(const QString& path, const QByteArray& content)
{
    // WriteOnly truncates, so older, longer content leaves no tail.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace brantel::test
