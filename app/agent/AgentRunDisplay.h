#pragma once

#include <QString>

#include "AgentRecords.h"

// What the chat panel shows of a run: times, durations, the meta line, the details overview, a
// tool's command line, and the answer text's inline Markdown and section headings. Pure
// functions of their arguments (times also of the machine's time zone).
namespace Agentic {

// "MMM d, h:mm AP" in local time with English month names and AM/PM whatever the system
// language; "Unknown time" for a text that is not an ISO 8601 date-time.
QString formatAgentTimestamp(const QString& isoTime);
// "runtime unknown" for 0 or less, "%1 ms" below 1000, else seconds with one decimal: "12.3 s".
QString formatAgentDuration(qint64 milliseconds);
// From run.started_at_utc to run.finished_at_utc; 0 when either does not parse, negative when the
// finish lies before the start.
qint64 agentRunDurationMs(const AgentRunResult& result);
// provider, model (when not blank), duration, "%1 tools", joined by "  |  "; the count is the
// run's tool traces unless given (a saved run's card holds none of them).
QString agentRunMetaText(const AgentRunResult& result, qsizetype toolCount);
inline QString agentRunMetaText(const AgentRunResult& result)
{
    return agentRunMetaText(result, result.tool_traces.size());
}
// The details dialog's overview: Run, Evidence Bundle and (with warnings) Warnings, every value
// escaped.
QString agentRunSummaryHtml(const AgentRunResult& result);
// "git" and the trace result's git_command.git_args joined by blanks; the tool name without them.
QString toolTraceCommandText(const AgentToolTrace& trace);
// Escapes the text, then turns `code` spans into code and **bold** spans into b elements.
QString inlineMarkdownToHtml(const QString& text);
// The answer contract's section ids at a line start (bold or bare, with an optional colon) become
// "### <title>" heading lines; the text is trimmed first.
QString normalizeAnswerHeadings(const QString& markdown);
// "No repository selected" for a blank path, else the cleaned path's last component.
QString repositoryDisplayName(const QString& path);
// A question card's width for the conversation viewport's width (negative: no viewport, taken
// as 560): the width less 28, between 180 and 620.
int questionCardWidth(int viewportWidth);

} // namespace Agentic
