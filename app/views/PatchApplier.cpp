/*
 * Turns diff text into hunks and applies them to a list of lines in four passes: parse, locate,
 * assign, apply. The passes share the DiffLine objects, each filling or correcting numbers that
 * the next one reads, so they have to run in that order. Nothing here touches a file; the caller
 * supplies the lines and takes the new list from the Application.
 */
#include "PatchApplier.h"

#include <QDebug>
#include <QRegularExpression>

#include "Log.h"

namespace brantel::views::patch {

using Vantorel::Log;

namespace {

// Returns what follows the marker and one space, path prefix included: "--- a/x.cpp" gives
// "a/x.cpp". A line without that space gives an empty name.
QString headerName(const QString& line) {
    static const QRegularExpression name(QStringLiteral("^(---|\\+\\+\\+) (.*?)$"));
    const auto match = name.match(line);
    return match.hasMatch() ? match.captured(2) : QString();
}

// 4 and 4 give "4", 4 and 7 give "4-7".
QString lineRange(int first, int last) {
    return first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
}

} // namespace

QList<DiffHunk> parseUnifiedDiff(const QString& text) {
    // The counts after the commas may be present or missing and are not used. A hunk runs until
    // the next valid header or the end of the text, so a wrong count does not cut it short.
    static const QRegularExpression hunkHeader(QStringLiteral("^@@ -(\\d+)(,\\d+)? \\+(\\d+)(,\\d+)? @@"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<DiffHunk> hunks;
    DiffHunk current;
    bool inHunk = false;
    int counter = 0;
    QString oldFile, newFile;
    // Drops a hunk that collected no lines. It runs at each valid header and once after the loop,
    // since no header follows the last hunk.
    const auto close = [&] {
        if (!current.lines.isEmpty())
            hunks.append(current);
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Inside a hunk only a whole next-file header counts: "---", "+++", then a hunk header.
        const bool minusHeader =
            line.startsWith(QLatin1String("---")) &&
            (!inHunk || (i + 2 < lines.size() && lines[i + 1].startsWith(QLatin1String("+++")) &&
                         lines[i + 2].startsWith(QLatin1String("@@"))));
        if (minusHeader) {
            oldFile = headerName(line);
            // A header pair inside a hunk starts the next file.
            if (inHunk) {
                // Only the names change here. The hunk being collected keeps the names it already
                // has and is appended when a valid "@@" line or the end of the text closes it.
                newFile = headerName(lines[i + 1]);
                ++i;
            }
            continue;
        }
        if (line.startsWith(QLatin1String("+++")) && !inHunk) {
            newFile = headerName(line);
            continue;
        }
        if (line.startsWith(QLatin1String("@@"))) {
            const auto match = hunkHeader.match(line);
            if (!match.hasMatch())
                continue;
            close();
            current = DiffHunk();
            current.oldFile = oldFile;
            current.newFile = newFile;
            current.startLine = match.captured(1).toInt();
            counter = current.startLine;
            inHunk = true;
            continue;
        }
        DiffLine diffLine;
        diffLine.text = line.mid(1);
        if (line.startsWith(QLatin1Char('+'))) {
            diffLine.type = DiffLine::Addition;
        } else if (line.startsWith(QLatin1Char('-'))) {
            diffLine.type = DiffLine::Deletion;
            // Only lines of the old file advance the counter. After "@@ -10,3 +10,3 @@", the lines
            // " a", "-b", "+c", " d" get 10, 11, nothing and 12.
            diffLine.sourceLine = counter++;
        } else if (line.startsWith(QLatin1Char(' '))) {
            diffLine.type = DiffLine::Context;
            diffLine.sourceLine = counter++;
        } else {
            continue; // empty lines, "\ No newline at end of file", "diff" and "index" lines
        }
        // Lines that come before any valid "@@" header still form a hunk. It has no header to take
        // names from, so it gets them with its first line, and its numbering starts at 0.
        if (current.lines.isEmpty() && !inHunk) {
            current.oldFile = oldFile;
            current.newFile = newFile;
        }
        current.lines.append(diffLine);
    }
    close();
    return hunks;
}

// Replaces the counted numbers with indexes into the given lines. Within a hunk the search only
// moves forward, so two equal lines cannot land on the same place: for "}" twice in a hunk and "}"
// at indexes 3 and 7, the first gets 3 and the second 7.
void locateHunkLines(QList<DiffHunk>& hunks, const QStringList& lines) {
    // Positions only: the lines are file content, which the log does not hold.
    for (DiffHunk& hunk : hunks) {
        qsizetype position = 0;
        for (DiffLine& line : hunk.lines) {
            if (line.type == DiffLine::Addition)
                continue;
            const QString wanted = line.text.trimmed();
            qsizetype found = -1;
            for (qsizetype i = position; i < lines.size(); ++i) {
                if (lines[i].trimmed() == wanted) {
                    found = i;
                    break;
                }
            }
            if (found < 0) {
                Log::infof("No Found Match ! expected near %d\n", line.sourceLine);
                // The line keeps its counted number, and position does not move, so the next line
                // is searched for from the same place.
                continue;
            }
            Log::infof("Found Match ! at line %d -> %d\n", line.sourceLine, static_cast<int>(found));
            line.sourceLine = static_cast<int>(found);
            position = found + 1;
        }
    }
}

// Works out the index each line has at the moment applyHunks reaches it. For a, b, c and the hunk
// " a", "-b", "+B", " c": a gets 0, b gets 1, B takes the freed index 1, and c gets 2 + 1 - 1 = 2.
void assignResultLines(QList<DiffHunk>& hunks) {
    // These run on across hunks, because each change shifts the lines below it: after a hunk that
    // adds two lines, a context line found at 10 gets 12. This relies on hunks being listed from
    // the top of the file down.
    int added = 0, removed = 0, nextFree = 0;
    for (DiffHunk& hunk : hunks) {
        for (DiffLine& line : hunk.lines) {
            switch (line.type) {
            case DiffLine::Context:
                line.resultLine = line.sourceLine + added - removed;
                nextFree = line.resultLine + 1;
                break;
            case DiffLine::Deletion:
                line.resultLine = line.sourceLine + added - removed;
                // The next line moves up into the deleted one's index, so an addition that follows
                // goes exactly there.
                nextFree = line.resultLine;
                ++removed;
                break;
            case DiffLine::Addition:
                line.resultLine = nextFree++;
                ++added;
                break;
            }
        }
    }
}

Application applyHunks(const QList<DiffHunk>& hunks, const QStringList& lines) {
    Application result;
    // Changes go to this copy and reach the result only at the end, so an early return hands back
    // an empty list.
    QStringList copy = lines;
    for (const DiffHunk& hunk : hunks) {
        for (const DiffLine& line : hunk.lines) {
            const int at = line.resultLine;
            switch (line.type) {
            case DiffLine::Context: {
                // Context is checked against the untouched input through sourceLine, while
                // additions and deletions index the changing copy through resultLine.
                const bool inside = line.sourceLine >= 0 && line.sourceLine < lines.size();
                if (inside && lines[line.sourceLine].trimmed() == line.text.trimmed())
                    break;
                qWarning() << "Context mismatch at line" << line.sourceLine + 1 << ". Skipping...";
                Log::infof("Context mismatch at line%d. Skipping...\n", line.sourceLine + 1);
                if (!inside)
                    Log::infof("   Out of bounds at line%d. Skipping...\n", line.sourceLine + 1);
                result.contextMatched = false;
                break;
            }
            case DiffLine::Addition:
                // An insert outside the text cannot be placed: the application fails whole.
                if (at < 0 || at > copy.size()) {
                    qWarning() << "Insertion outside the text at line" << at + 1 << ". Skipping...";
                    return result;
                }
                // An index equal to the size is allowed and appends the line at the end.
                copy.insert(at, line.text);
                break;
            case DiffLine::Deletion:
                // The text must be equal here, white space included, although the search for the
                // line ignored white space at its ends.
                if (at < 0 || at >= copy.size() || copy[at] != line.text) {
                    qWarning() << "Deletion mismatch at line" << at + 1 << ". Skipping...";
                    return result;
                }
                copy.removeAt(at);
                break;
            }
        }
    }
    result.completed = true;
    result.lines = copy;
    return result;
}

QString hunkSummary(const DiffHunk& hunk) {
    const int start = hunk.startLine;
    int end = start - 1;
    int firstResult = -1, lastResult = -1;
    for (const DiffLine& line : hunk.lines) {
        if (line.type != DiffLine::Addition)
            end = line.sourceLine;
        // Deleted lines have no place in the result, so its range runs from the first to the last
        // context or added line.
        if (line.type != DiffLine::Deletion) {
            if (firstResult < 0)
                firstResult = line.resultLine;
            lastResult = line.resultLine;
        }
    }
    return QStringLiteral("File: %1\nLines %2 changed to Lines %3")
        .arg(hunk.oldFile, lineRange(start, end), lineRange(firstResult, lastResult));
}

} // namespace brantel::views::patch
