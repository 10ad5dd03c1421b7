/*
 * Turns a repository's file counts and its two head ids into the text, actions and colours of its
 * row, and formats sizes and ages for the tree. applyStatusRules works in layers: the relation of
 * the heads, then uncommitted files, then conflicts, with later layers adding to the status text
 * and repainting what earlier ones chose. A status or index that could not be read ends the chain
 * early and drops the actions. UpdateWorker shows the last action of the list, so the order of the
 * layers decides which one wins.
 */
#include "StatusRules.h"

#include <QDir>
#include <QFileInfo>

#include <git2.h>

#include <algorithm>

#include "CommitRecord.h"
#include "GitCommands.h"
#include "Libgit2Support.h"
#include "RemoteRefs.h"
#include "RepoHandles.h"
#include "TreeRows.h"

namespace brantel::tree {

using Vantorel::Str;

namespace {

const QColor commitColour(255, 140, 70);
const QColor syncColour(252, 255, 0);
const QColor mergeColour(252, 55, 55);
const QColor noUrlColour(245, 70, 171);

} // namespace

StatusOutcome applyStatusRules(const Str& path, const QString& remote, const StatusCounts& counts,
                               const Str& local, const Str& upstream, bool urlFound, const QString& pullAction) {
    StatusOutcome outcome;
    const QString l = fromStr(local);
    const QString h = fromStr(upstream);
    // Renamed files alone do not count as uncommitted here; their number only reaches the text
    // made below.
    const bool uncommitted = counts.deleted > 0 || counts.modified > 0 || counts.added > 0;
    // With either id missing, ahead and behind keep their -1, headsEqual stays false and the
    // status text starts out empty.
    if (!l.isEmpty() && !h.isEmpty()) {
        const Str text = brantel::remote::getAheadBehind(path.c_str(), local.c_str(), upstream.c_str(),
                                                         outcome.ahead, outcome.behind);
        const int ahead = outcome.ahead;
        const int behind = outcome.behind;
        // Ahead 2 and behind 0 gives " >= ", ahead 0 and behind 3 gives " <= ", and ahead 2 with
        // behind 3 (diverged) gives " != ".
        const QString relation = ahead > 0 && behind == 0   ? QStringLiteral(" >= ")
                                 : ahead == 0 && behind > 0 ? QStringLiteral(" <= ")
                                                            : QStringLiteral(" != ");
        if (l == h) {
            outcome.headsEqual = true;
            outcome.status = QStringLiteral("HEAD ") + l.left(6) +
                             (uncommitted ? QStringLiteral(" += ") : QStringLiteral(" == ")) + remote;
        } else {
            outcome.status = QStringLiteral("HEAD ") + l.left(6) + relation + remote + QLatin1Char(' ') +
                             h.left(6) + QStringLiteral(", ") + fromStr(text);
        }
    }
    auto setColours = [&](const QColor& colour) {
        for (QColor& c : outcome.colours)
            c = colour;
    };
    // Uncommitted files come before the heads: even with equal heads the action is "Commit", not
    // "Already up-to-date".
    if (uncommitted) {
        if (!outcome.status.isEmpty())
            outcome.status += QStringLiteral(", ");
        outcome.status += QString::fromStdString(
            explorer::uncommittedText(counts.modified, counts.deleted, counts.added, counts.renamed));
        outcome.actions << QStringLiteral("Commit");
        setColours(commitColour);
    } else if (outcome.headsEqual) {
        outcome.actions << QStringLiteral("Already up-to-date");
        setColours(upToDateColour);
    } else {
        // Unknown counts (-1) fail the ahead test, so a repository without a known upstream gets
        // the caller's pullAction.
        outcome.actions << (outcome.ahead > 0 && outcome.behind == 0 ? QStringLiteral("Ready to push") : pullAction);
        setColours(syncColour);
    }
    Str indexProblem;
    // A negative result means the index could not be read. It is stored as 0 conflicts, so the
    // sign has to be tested on the local value further down.
    const int conflicts = brantel::explorer::indexHasConflicts(path, &indexProblem);
    outcome.conflicts = std::max(0, conflicts);
    // Nothing read means nothing known: neither clean nor free of conflicts.
    QStringList problems;
    if (!counts.problem.isEmpty())
        problems << QStringLiteral("The status could not be read: ") + counts.problem;
    if (conflicts < 0) {
        const QString reason = fromStr(indexProblem);
        // The status and the index often fail for the same reason; an identical text is then
        // reported once.
        if (reason.isEmpty() || reason != counts.problem)
            problems << QStringLiteral("The index could not be read: ") + (reason.isEmpty() ? QStringLiteral("unknown error") : reason);
    }
    if (!problems.isEmpty()) {
        outcome.problem = problems.join(QLatin1Char('\n'));
        if (!outcome.status.isEmpty())
            outcome.status += QStringLiteral(", ");
        outcome.status += QLatin1String(graph::unknownStatusText);
        // "Commit" or a pull chosen above rests on counts that are not known, so no action is left
        // to offer.
        outcome.actions.clear();
        setColours(unknownColour);
        if (!urlFound)
            outcome.colours[2] = noUrlColour;
        return outcome;
    }
    // Runs after the commit layer so that "Merge" is appended last and its colour replaces the
    // commit colour.
    if (outcome.conflicts > 0) {
        if (!outcome.status.isEmpty())
            outcome.status += QStringLiteral(", ");
        outcome.status += outcome.conflicts == 1 ? QStringLiteral("%1 file conflict").arg(outcome.conflicts)
                                                 : QStringLiteral("%1 file conflicts").arg(outcome.conflicts);
        outcome.actions << QStringLiteral("Merge");
        setColours(mergeColour);
    }
    // Has to follow the last setColours, which paints all three columns and would wipe this mark
    // from the status column.
    if (!urlFound)
        outcome.colours[2] = noUrlColour;
    return outcome;
}

// Picks the largest unit that gives at least 1, in steps of 1024: 1023 stays "1023 bytes", 1536
// becomes "1.50 KB".
QString sizeText(int64_t bytes) {
    const double value = static_cast<double>(bytes);
    if (value / (1LL << 30) >= 1)
        return QString::asprintf("%.2f GB", value / (1LL << 30));
    if (value / (1LL << 20) >= 1)
        return QString::asprintf("%.2f MB", value / (1LL << 20));
    if (value / (1LL << 10) >= 1)
        return QString::asprintf("%.2f KB", value / (1LL << 10));
    return QString::asprintf("%ld bytes", static_cast<long>(bytes));
}

// Divisions drop the remainder: 7384 seconds give 2 hours and 184 / 60 = 3, so "2 hours 3 min.
// ago"; 90061 seconds give "1 day 1 hour ago".
QString timeAgoText(const QDateTime& time) {
    const qint64 s = time.secsTo(QDateTime::currentDateTime());
    const auto plural = [](qint64 n) { return n >= 2 ? QStringLiteral("s") : QString(); };
    if (s < 60)
        return QStringLiteral("%1 sec. ago").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min. ago").arg(s / 60);
    if (s >= 86400) {
        const qint64 d = s / 86400;
        const qint64 h = (s % 86400) / 3600;
        return QStringLiteral("%1 day%2 %3 hour%4 ago").arg(d).arg(plural(d)).arg(h).arg(plural(h));
    }
    const qint64 h = s / 3600;
    return QStringLiteral("%1 hour%2 %3 min. ago").arg(h).arg(plural(h)).arg((s % 3600) / 60);
}

bool opensAsLocalRepository(const Str& path) {
    const QString folder = fromStr(path);
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !brantel::git::ensureLibgit2Initialized())
        return false;
    git_repository* repo = nullptr;
    // Without the no-search flag libgit2 would climb to a parent folder, and a plain folder inside
    // a repository would pass as one.
    if (git_repository_open_ext(&repo, path.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return false;
    git_repository_free(repo);
    return true;
}

} // namespace brantel::tree
