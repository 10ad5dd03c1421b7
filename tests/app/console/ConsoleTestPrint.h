#pragma once

#include <QString>
#include <QStringList>

#include <ostream>

// Readable gtest failure output for Qt texts. Internal linkage, so other test files of this
// binary may print Qt types their own way.
static inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

static inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list.at(i).toStdString() << '"';
    *os << ']';
}
