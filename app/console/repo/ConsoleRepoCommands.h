#pragma once

#include "ConsoleExecutor.h"
#include "ConsoleRepoSupport.h"

namespace brantel::console {

// Plugs the one-repository commands (repo status, sync status, remote list, branch list,
// stash list, branch switch, sync fetch), the rescue commands and the fleet commands into the
// executor. They run synchronously on the calling (GUI) thread, each git run bounded by its
// time-out.
void installConsoleRepositoryCommands(ConsoleExecutor& executor, const ConsoleRepositoryContext& context);

} // namespace brantel::console
