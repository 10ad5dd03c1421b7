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
bool quitting = false;

} // namespace

namespace agentjobs {

bool enter()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    if (quitting)
        return false;
    ++running;
    return true;
}

void leave()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    --running;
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
    return jobsLeft.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [] { return running == 0; });
}

void resumeAgentJobsForTesting()
{
    std::lock_guard<std::mutex> lock(jobMutex);
    quitting = false;
    requestAgentWorkStop(false);
}

} // namespace Agentic
