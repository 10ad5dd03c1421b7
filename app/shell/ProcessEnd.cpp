/*
 * Ends the process through a replaceable hook, or by flushing stdio and removing the relay socket
 * before std::_Exit, which runs no static destructors or atexit handlers.
 */
#include "ProcessEnd.h"

#include "GitLoginRelay.h"

#include <cstdio>
#include <cstdlib>

namespace brantel {
namespace {
std::function<void(int)>& installedHook() {
    static std::function<void(int)> hook;
    return hook;
}
} // namespace

void endProcess(int status) {
    if (installedHook()) {
        installedHook()(status);
        return;
    }
    std::fflush(nullptr);
    removeGitLoginRelaySocket();
    std::_Exit(status);
}

void setProcessEndHook(std::function<void(int)> hook) {
    installedHook() = std::move(hook);
}

} // namespace brantel
