#pragma once

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>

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

// Damage for the readers of binary formats, one to four of the kinds such a file meets: a byte
// changed, a 32-bit big-endian field (a count, a length, an offset) made huge, zero or random,
// the bytes cut short, a slice of them repeated elsewhere.
inline QByteArray damagedFields(QRandomGenerator& random, const QByteArray& bytes) {
    QByteArray copy = bytes;
    const auto at = [&](qsizetype room) { return qsizetype(random.bounded(quint64(std::max<qsizetype>(room, 1)))); };
    const int damages = 1 + int(random.bounded(4));
    for (int i = 0; i < damages && !copy.isEmpty(); ++i) {
        switch (random.bounded(4)) {
        case 0:
            copy[at(copy.size())] = char(random.bounded(256));
            break;
        case 1: {
            if (copy.size() < 4)
                break;
            static constexpr quint32 values[] = {0xffffffffu, 0, 0x7fffffffu, 0x80000000u, 1};
            const quint32 value = random.bounded(2) ? values[random.bounded(5)] : random.generate();
            const qsizetype where = at(copy.size() - 3);
            for (int k = 0; k < 4; ++k)
                copy[where + k] = char(value >> (24 - 8 * k));
            break;
        }
        case 2:
            copy.truncate(at(copy.size()));
            break;
        default: {
            const qsizetype from = at(copy.size());
            const QByteArray slice = copy.mid(from, at(std::min<qsizetype>(copy.size() - from, 64)));
            copy.insert(at(copy.size()), slice);
            break;
        }
        }
    }
    return copy;
}

} // namespace brantel::test
