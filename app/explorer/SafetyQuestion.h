#pragma once

#include <QString>

#include "SafetySnapshot.h"

namespace brantel::explorer {

// How a step that asks first replaces the work, for what its question says.
enum class ReplacingStep {
    // The work tree and the index are made to match HEAD; an operation under way keeps its
    // state file (MERGE_HEAD) but loses its conflicts (the toolbar's Checkout).
    MatchHead,
    // The same, and the operation under way is abandoned (Reset).
    ResetToHead,
    // One path's work tree is written from the index (the file menu's Checkout).
    OnePath,
};

// What a step would replace, in one line: "2 changed files (1 staged) will be replaced by the
// last commit, 1 staged new file will be removed".
QString replacedWorkLine(const brantel::git::UncommittedWork& work, const QString& replacedBy, ReplacingStep kind);

// The question asked before such a step: the line, the paths (the first ten), what else the
// step ends, and that a safety snapshot keeps them.
QString replacedWorkQuestion(const brantel::git::UncommittedWork& work, const QString& replacedBy,
                             ReplacingStep kind, const QString& goOn);

// Why a step does not run: repositories of their own stand where it writes or what it
// deletes, and no snapshot keeps one. step: "Reset"; place: where they stand.
QString repositoriesRefusal(const QString& step, const QString& place, const brantel::git::UncommittedWork& work);

// The file menu's Delete question: the box's own line, then what goes that no commit holds.
QString deleteQuestion(bool folder, const QString& treePath, const brantel::git::UncommittedWork& work);

// What the status bar and the log say once the step ran: where the replaced work is kept and
// the command that brings it back (what: "the replaced changes").
QString snapshotKeptText(const QString& step, const QString& what, const brantel::git::SafetySnapshot& kept,
                         brantel::git::BringBack kind, const QString& path = QString());

} // namespace brantel::explorer
