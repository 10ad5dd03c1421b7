#pragma once

#include <functional>

class QThread;

namespace brantel::hosting {

// Starts a worker that nobody waits for, as SFTP transfers run: a Cancel returns at once and the
// worker ends on its own (between two blocks, or at the stall limit). Once it has ended, ended
// (when given) runs on the GUI thread and the thread deletes itself. At the program's quit it is
// cancelled and waited for within the stall limit and five seconds, so that it runs into no
// teardown. GUI thread.
void startDetachedSshWorker(QThread* thread, std::function<void()> cancel, std::function<void()> ended = {});

} // namespace brantel::hosting
