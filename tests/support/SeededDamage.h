#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace brantel::test {

// Damage for the readers of files from outside: even rounds cut the bytes short, odd rounds
// overwrite one byte with a random one.
inline QByteArray damaged(QRandomGenerator& random, const QByteArray& bytes, int round) {
    QByteArray copy = bytes;
    if (round % 2 == 0)
        copy.truncate(qsizetype(random.bounded(int(bytes.size() - 1))));
    else
        copy[qsizetype(random.bounded(int(bytes.size())))] = char(random.bounded(256));
    return copy;
}

} // namespace brantel::test
