#pragma once

#include <QString>
#include <QStringList>

#include <deque>

namespace brantel::automation {

// The program output of one run, kept to a bounded size however much the program prints: the
// first texts up to half the limit, the last texts up to the other half, and between them one
// line that says how much was left out. A run that prints for hours costs the same memory, and
// writes the same bundle files, as one that prints a megabyte.
class AutomationRunOutput {
public:
    static constexpr qsizetype defaultLimitBytes = 1024 * 1024;

    explicit AutomationRunOutput(qsizetype limitBytes = defaultLimitBytes);

    // One output text; bytes is its size in UTF-8.
    void append(const QString& text, qsizetype bytes);
    bool isEmpty() const { return head.isEmpty() && tail.empty(); }
    // The kept texts in order, the line about the left-out part between first and last ones.
    QStringList texts() const;
    // The texts joined with line feeds.
    QString joined() const;
    // Grows with every append, so that a writer can tell whether anything new came.
    quint64 revision() const { return appended; }
    qint64 leftOutBytes() const { return droppedBytes; }

private:
    struct Piece {
        QString text;
        qsizetype bytes = 0;
    };

    qsizetype half;
    QStringList head;
    qsizetype headBytes = 0;
    bool headClosed = false;
    std::deque<Piece> tail;
    qsizetype tailBytes = 0;
    qint64 droppedTexts = 0;
    qint64 droppedBytes = 0;
    quint64 appended = 0;
};

} // namespace brantel::automation
