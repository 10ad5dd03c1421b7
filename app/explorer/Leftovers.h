#pragma once

#include <QString>
#include <QStringList>

#include <git2.h>

namespace brantel::explorer {

// A safety snapshot a step took and has not reported yet: its mark in the git folder
// ("brantel-unreported-snapshot": the ref, then stoppedText, what brings the work back from
// wherever the step stopped) is written before the step writes and removed once the step has
// reported keptText, so that a start after a kill in between names the snapshot. GUI thread.
void markSnapshotUnreported(git_repository* repo, const QString& refName, const QString& keptText,
                            const QString& stoppedText);
void markSnapshotReported(const QString& keptText);
// The stoppedText of the mark of the step that reports keptText, before it is reported;
// keptText when there is none.
QString stoppedTextOf(const QString& keptText);

// What a kill left in the repository at workTree that the user would not find by themselves,
// each with what brings it back or clears it, in the order found: a snapshot a step never
// reported (its mark is taken: it is named now), a merge state whose merge is committed, a
// typed conflict resolution left in the atomic writer's temporary file beside its file.
QStringList killLeftovers(const QString& workTree);

} // namespace brantel::explorer
