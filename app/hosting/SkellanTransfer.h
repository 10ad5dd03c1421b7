#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace brantel::hosting {

class PushProgressWindow;

// The staged Skellan pull and push of one branch, run step by step on the GUI thread and shown
// in a progress window: the road both the explorer's pull and its push take. Each step gets the
// window's Cancel, which aborts the request in flight and ends the transfer incomplete. However a
// transfer ends, git's lock of the branch is gone afterwards: an unfinished transfer leaves its
// resume record, which the next transfer of the same kind takes up; a refusal no resume mends
// ends the server's session and forgets the record. That last request also gets the window's
// Cancel, and a time limit: a server that refused and then stalls never holds the window.
class SkellanTransfer {
public:
    struct Target {
        QString localPath;  // the work tree
        QString apiAddress; // parseSkellanUrl's two results
        QString repoPath;
        QString branch;
    };

    explicit SkellanTransfer(PushProgressWindow& window);

    // Session, objects, references, work tree, release. True when the pull finished; `refresh`
    // then runs.
    bool pull(const Target& target, const std::function<void()>& refresh = {});
    // Session, objects, references, release. True when the push finished; `refresh` then runs.
    bool push(const Target& target, const std::function<void()>& refresh = {});

private:
    PushProgressWindow& window;
};

// How long the session's end after a refusal may wait for the server: 30 s. Tests set less.
std::chrono::milliseconds skellanRefusalReleaseLimit();
void setSkellanRefusalReleaseLimit(std::chrono::milliseconds limit);

} // namespace brantel::hosting
