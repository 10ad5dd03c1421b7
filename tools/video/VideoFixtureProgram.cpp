/*
 * Runs a separate writer program and turns its exit status into a bool. The two public functions
 * only build the argument list; runWriter starts the child with both output streams on one pipe,
 * reads that pipe to its end, then waits for the exit. On failure error gets the child's output or
 * a system message; on success it is left as it was.
 */
#include "VideoFixtureProgram.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace brantel::tools {

namespace {

// Runs the writer with the arguments, its output gathered; true when it exits with 0.
bool runWriter(std::vector<std::string> arguments, std::string& error) {
    arguments.insert(arguments.begin(), BRANTEL_VIDEO_FIXTURE_PROGRAM);
    // Points into the strings of arguments, so that vector must not change before the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the loop, or read would never report the end of
    // the pipe.
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    // Reading comes before waitpid because a child that fills the pipe would block and never exit.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        output.append(buffer, std::size_t(got));
    }
    close(pipeEnds[0]);
    // The spawn made no child, so there is nothing to wait for.
    if (spawned != 0) {
        error = std::string(argv[0]) + ": " + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    error = output.empty() ? std::string(argv[0]) + " failed" : output;
    return false;
}

} // namespace

bool writeFixtureSetByProgram(const std::string& folder, std::string& error) {
    return runWriter({folder}, error);
}

bool writeClipByProgram(const std::string& path, const std::string& codec, std::string& error) {
    return runWriter({"--clip", path, codec}, error);
}

} // namespace brantel::tools
