#pragma once

#include "PublishingGit.h"

#include <QString>
#include <QStringList>

// What a failed git command of a history rewrite or its restore said, in the program's words:
// the situations a replay meets (files in the way, changes in the work tree, conflicts, a commit
// that could not be replayed) named with their files, and otherwise git's own lines without its
// progress ("Rebasing (2/5)") and without the advice for someone driving the rebase by hand
// ("git rebase --continue", "mark them as resolved using git add", "Please move or remove
// them"): the engine stops and restores on its own.
namespace brantel::publish {

// `changedPaths`: the tracked files that differ from HEAD, named when git refused to go on over
// changes in the work tree without naming them itself.
QString rewriteFailureText(const PublishingGitResult& result, const QStringList& changedPaths = QStringList());

} // namespace brantel::publish
