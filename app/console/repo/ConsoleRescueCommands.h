#pragma once

#include "ConsoleExecutor.h"
#include "ConsoleRepoSupport.h"

namespace brantel::console {

// `rescue status`, `rescue abort-rebase`, `rescue abort-cherry-pick` and
// `rescue undo-last-merge`: each action runs only when the repository's rescue state shows
// what it repairs; undoing a merge also needs `--yes` unless it only previews.
void installConsoleRescueCommands(ConsoleExecutor& executor, const ConsoleRepositoryContext& context);

} // namespace brantel::console
