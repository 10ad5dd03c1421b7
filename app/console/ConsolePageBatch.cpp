#include "ConsolePageBatch.h"

#include <algorithm>
#include <utility>

namespace brantel::console {

ConsolePageBatch::ConsolePageBatch(int maxLineLength, int maxLines)
    : maxLineLength(maxLineLength > 0 ? maxLineLength : 1), maxLines(maxLines > 0 ? maxLines : 1) {}

void ConsolePageBatch::append(const QString& text) {
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        const qsizetype stop = end < 0 ? text.size() : end;
        // The run up to the next line end, broken where the open line reaches its limit.
        while (from < stop) {
            if (openLineLength == maxLineLength) {
                pending.append(QLatin1Char('\n'));
                ++lineEnds;
                openLineLength = 0;
            }
            const qsizetype piece = std::min<qsizetype>(stop - from, maxLineLength - openLineLength);
            pending.append(QStringView(text).mid(from, piece));
            openLineLength += int(piece);
            from += piece;
        }
        if (end >= 0) {
            pending.append(QLatin1Char('\n'));
            ++lineEnds;
            openLineLength = 0;
            from = end + 1;
        }
    }
    // Dropped in steps of maxLines, so that the work stays linear in what was appended.
    if (lineEnds > 2 * maxLines)
        dropOldLines();
}

void ConsolePageBatch::dropOldLines() {
    qsizetype cut = 0;
    for (int dropped = 0; dropped < lineEnds - maxLines; ++dropped)
        cut = pending.indexOf(QLatin1Char('\n'), cut) + 1;
    pending.remove(0, cut);
    lineEnds = maxLines;
}

QString ConsolePageBatch::take() {
    if (lineEnds > maxLines)
        dropOldLines();
    lineEnds = 0;
    return std::exchange(pending, QString());
}

} // namespace brantel::console
