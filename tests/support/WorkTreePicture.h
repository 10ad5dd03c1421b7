#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace brantel::test {

// Every entry under a folder, the ".git" folder apart, as a user would check it: for each
// relative path its kind, its permission bits and its bytes (a link: its target), e.g.
// "file 0600 secret\n", "dir 0700", "link -> a.txt". Two pictures compare equal when nothing
// the user had differs.
QMap<QString, QByteArray> workTreePicture(const QString& root);

// The differences between two pictures, one a line ("a.txt: file 0644 x -> file 0644 y"),
// for a failing test's message.
QString pictureDifference(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after);

} // namespace brantel::test
