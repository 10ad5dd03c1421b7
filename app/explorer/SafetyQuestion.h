#pragma once

#include <QString>

#include "SafetySnapshot.h"

namespace brantel::explorer {

// What a step would replace, in one line: "2 changed files (1 staged) will be replaced by the
// last commit".
QString replacedWorkLine(const brantel::git::UncommittedWork& work, const QString& replacedBy);

// The question asked before such a step: the line, the paths (the first ten), and that a
// safety snapshot keeps them.
QString replacedWorkQuestion(const brantel::git::UncommittedWork& work, const QString& replacedBy,
                             const QString& goOn);

// What the status bar and the log say once the step ran: where the replaced work is kept and
// how to bring it back.
QString snapshotKeptText(const QString& step, const QString& refName);

} // namespace brantel::explorer
