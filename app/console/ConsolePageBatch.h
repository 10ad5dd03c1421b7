#pragma once

#include <QString>

namespace brantel::console {

// The text bound for one console page between two event-loop turns, handed to the page in one
// insert. A page lays out a whole line again at every insert into it, so lines are broken at
// maxLineLength characters (a run of messages without line ends would otherwise grow one line
// for ever), and a batch keeps only its last maxLines lines: the page keeps no more than that,
// and the log files keep everything.
class ConsolePageBatch {
public:
    ConsolePageBatch(int maxLineLength, int maxLines);

    void append(const QString& text);
    bool isEmpty() const { return pending.isEmpty(); }
    // The gathered text; the batch is empty afterwards and goes on counting the page's last line.
    QString take();

private:
    void dropOldLines();

    int maxLineLength;
    int maxLines;
    QString pending;
    // Line ends in pending, and characters since the last line end (on the page or in pending).
    int lineEnds = 0;
    int openLineLength = 0;
};

} // namespace brantel::console
