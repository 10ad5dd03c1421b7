// brantel_index_write_back_driver <work tree> <step>: writes the racily clean index of the work
// tree back and, at the step named ("copy-made", "lock-held"), says "held" on stdout and waits
// to be killed. Exit code 0 once written, 1 when not, 2 on bad arguments.
#include "Libgit2Support.h"
#include "ParallelStatus.h"

#include <git2.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    using brantel::git::IndexWriteBackStep;
    if (argc != 3)
        return 2;
    const IndexWriteBackStep held =
        std::strcmp(argv[2], "copy-made") == 0 ? IndexWriteBackStep::CopyMade : IndexWriteBackStep::LockHeld;
    brantel::git::ensureLibgit2Initialized();
    brantel::git::setIndexWriteBackHook([held](IndexWriteBackStep step) {
        if (step != held)
            return;
        std::printf("held\n");
        std::fflush(stdout);
        // Until the test kills it; a minute at most.
        for (int i = 0; i < 600; ++i)
            ::usleep(100 * 1000);
    });
    git_repository* repo = nullptr;
    if (git_repository_open(&repo, argv[1]) != 0)
        return 1;
    const bool written = brantel::git::refreshRacilyCleanIndex(repo);
    git_repository_free(repo);
    return written ? 0 : 1;
}
