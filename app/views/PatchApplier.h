#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace brantel::views {

// One line of a hunk; sourceLine is first the number counted from the hunk header, then the
// index of the line found for it (context and deletions only).
struct DiffLine {
    enum Type { Context = 0, Addition = 1, Deletion = 2 };
    QString text;
    Type type = Context;
    int sourceLine = 0;
    int resultLine = -1;
};

struct DiffHunk {
    QString oldFile;
    QString newFile;
    int startLine = 0;
    QList<DiffLine> lines;
};

// Applies a unified diff (typically written by a model, so with unreliable line numbers) to a
// text by locating its context and deleted lines by their text, compared without surrounding
// white space, from the first line of the file for every hunk.
namespace patch {

// "---"/"+++" lines are file headers before the first hunk and, inside a hunk, only as a whole
// next-file header ("---", "+++", then "@@"): any other line starting with them is a deleted
// "--…" or added "++…" line of content.
QList<DiffHunk> parseUnifiedDiff(const QString& text);
void locateHunkLines(QList<DiffHunk>& hunks, const QStringList& lines);
void assignResultLines(QList<DiffHunk>& hunks);

struct Application {
    // False when a deletion did not match or a line fell outside the text: nothing was applied.
    bool completed = false;
    // False when a context line did not match (the changes were applied all the same).
    bool contextMatched = true;
    QStringList lines; // the result when completed
};
Application applyHunks(const QList<DiffHunk>& hunks, const QStringList& lines);

// "File: …\nLines … changed to Lines …", the hunk list's text for one hunk.
QString hunkSummary(const DiffHunk& hunk);

} // namespace patch
} // namespace brantel::views
