#pragma once

#include "ConsoleExecutor.h"
#include "ConsoleRepoSupport.h"

namespace brantel::console {

// Plugs the one-repository commands (repo status, sync status, remote list, branch list,
// stash list, branch switch, sync fetch), the rescue commands and the fleet commands into the
// executor. They run synchronously on the calling (GUI) thread, each git run bounded by its
// time-out.
void installConsoleRepositoryCommands(ConsoleExecutor& executor, const ConsoleRepositoryContext& context);

// For a start that runs these commands: when the first names a repository status report
// (`repo status`, `sync status`) with `--repo`, git's status of that repository begins now, while
// the program sets itself up, and the command takes it (beginStartupStatusRead); not where the
// process may run on one core only. Call it on the GUI thread once the settings are loaded.
void beginStartupRepositoryReads(const QStringList& commands);

} // namespace brantel::console
