#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "Str.h"

namespace brantel::tree {

// What the status rules make of a repository's counts and head ids. Both status computations
// (the background one and the one on the GUI thread) go through these rules.
struct StatusOutcome {
    QString status;
    QStringList actions; // in the order the rules choose them
    QColor colours[3];   // foregrounds of columns 0, 1 and 2
    int ahead = -1;
    int behind = -1;
    bool headsEqual = false;
    int conflicts = 0;
    // Why the working tree's state is unknown ("Status unknown"), one reason a line; empty when
    // it was read. The row's status tool tip.
    QString problem;
};

struct StatusCounts {
    int deleted = 0;
    int modified = 0;
    int added = 0;
    int renamed = 0;
    // libgit2's reason when the status could not be read (the counts are then not known).
    QString problem;
};

StatusOutcome applyStatusRules(const Vantorel::Str& path, const QString& remote, const StatusCounts& counts,
                               const Vantorel::Str& local, const Vantorel::Str& upstream, bool urlFound,
                               const QString& pullAction);
// The foreground of a repository that is in step with its upstream.
inline const QColor upToDateColour{55, 255, 55};
// The foreground of a repository whose working tree could not be read.
inline const QColor unknownColour{160, 160, 160};

QString sizeText(int64_t bytes);
// The age of a time as the tree shows it ("5 sec. ago", "2 hours 3 min. ago", ...).
QString timeAgoText(const QDateTime& time);
// True for an existing folder that libgit2 opens as a repository. Paths from a tree file or a
// server reply are worked on only when this holds, and a repository that does not open never
// shows a pull action.
bool opensAsLocalRepository(const Vantorel::Str& path);

} // namespace brantel::tree
