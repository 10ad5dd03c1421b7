#pragma once

#include <QString>

#include "AutomationIr.h"
#include "AutomationRunContext.h"
#include "AutomationRunRecord.h"
#include "AutomationRunRequest.h"

namespace brantel::automation {

// Watches one executing run between its steps: cancel marker, time limit and the status files.
struct AutomationRunMonitor {
    AutomationRunRecord* record = nullptr;
    bool* stopNoticeAdded = nullptr;
    const AutomationRunContext* context = nullptr; // its clock
    qint64 runStartMs = 0;
    qint64* lastWriteMs = nullptr;
    AutomationRunOutcome* outcome = nullptr; // receives failed status writes as warnings

    qint64 nowMs() const;
    // Marks a cancel request or a passed time limit, rewrites the status files when forced or
    // 250 ms after the last write; true while the run is still "running" or "pending".
    bool poll(bool forceWrite);
};

// Monotonic milliseconds from the context's clock, else a steady one.
qint64 automationClockMs(const AutomationRunContext& context);

// Walks the definition's nodes in order, one step each, executing only the read-only built-in
// actions; the others are refused, or announced in a dry run. Polls for cancel and time limit
// between nodes and keeps the events flowing meanwhile.
void runJsonAutomationDefinition(AutomationRunRecord& record, const AutomationDefinition& definition,
                                 const QString& repoPath, const AutomationRunContext& context,
                                 AutomationRunOutcome& outcome);

// The final status of a run after either engine: ok, status and end reason when still active,
// the finish times.
void settleAutomationRun(AutomationRunRecord& record);

} // namespace brantel::automation
