/*
 * Keeps two counts and a quitting flag behind one mutex, so that quitting can wait for the jobs
 * under way. A job is admitted by enter and signs off with leave, which wakes the waits in
 * finishAgentJobs; once that has set the flag, enter refuses newcomers and the counts can only
 * fall.
 */
#include "AgentJobRunner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "AgentToolGit.h"

namespace Agentic {

namespace {

std::mutex jobMutex;
std::condition_variable jobsLeft;
int running = 0;
int gitWorkRunning = 0;
bool quitting = false;

} // namespace

namespace agentjobs {

bool enter(bool gitWork)
{
    std::lock_guard<std::mutex> lock(jobMutex);
    if (quitting)
        return false;
    ++running;
    // Git work is in both counts, so leave must get the same flag as enter.
    if (gitWork)
        ++gitWorkRunning;
    return true;
}

void leave(bool gitWork)
{
    std::lock_guard<std::mutex> lock(jobMutex);
    --running;
    if (gitWork)
        --gitWorkRunning;
    jobsLeft.notify_all();
}

bool stopping()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    return quitting;
}

} // namespace agentjobs

bool finishAgentJobs(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(jobMutex);
    quitting = true;
    requestAgentWorkStop(true);
    // An approved action's git work goes on to its end (the analyst's jobs stop meanwhile); then
    // what is left gets its bound.
    jobsLeft.wait_for(lock, std::chrono::milliseconds(approvedGitWorkWaitMs), [] { return gitWorkRunning == 0; });
    // Sleeping releases the lock so that leave can get in. A negative timeoutMs becomes 0 and only
    // tests the count.
    return jobsLeft.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [] { return running == 0; });
}

bool agentGitWorkRunning()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    return gitWorkRunning > 0;
}

int agentJobsRunning()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    return running;
}

void resumeAgentJobsForTesting()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    quitting = false;
    requestAgentWorkStop(false);
}

} // namespace Agentic
