#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the analyst's read-only tools hand back: the record of one git run, the record of one
// tool dispatch, and the two small texts the tools share.
namespace Agentic {

// One git run made for the tools. Owns its texts; passed by value.
struct GitToolResult {
    bool ok = false;        // started, finished in time, exited normally with code 0
    bool timed_out = false; // the time-out ended the run
    qint32 exit_code = -1;  // stays -1 unless git finished within the time-out
    qint64 duration_ms = 0; // from just before the start to the end (monotonic)
    QString stdout_text;    // standard output, UTF-8 (partial after a time-out)
    QString stderr_text;    // standard error, UTF-8, with the user-info of URLs removed
    QString error;          // why the run failed; empty on success
    QStringList git_args;   // everything handed to git, "-C" and the path first

    // "ok", "timed_out", "exit_code", "duration_ms", "stderr" and "error" (both trimmed) and
    // "git_args"; standard output is left out.
    QJsonObject toJson() const;
};

// One dispatch of a tool by name.
struct AgentToolExecution {
    QString name;           // as the caller gave it
    bool ok = false;        // false when the tool was refused or the path check failed
    qint64 duration_ms = 0; // from the start of the dispatch to the tool's return
    QString summary;        // the result as compact JSON, cut to 1200 characters
    QString error;          // the refusal or path-check message
    QJsonObject arguments;  // {"repo_path": the cleaned repository path}
    QJsonObject result;     // the tool's output; empty when it did not run
};

// The result as compact JSON (keys in ascending order, non-ASCII as itself), cut to its first
// 1200 UTF-16 code units wherever that falls, without a marker.
QString toolSummaryText(const QJsonObject& result);

// The result object a tool left in the turn's results (empty when missing or not an object),
// and a whole JSON number of an object (0 when missing or of another kind).
QJsonObject toolResultOf(const QJsonObject& toolResults, const char* tool);
qint64 jsonCountOf(const QJsonObject& object, const char* key);
// A whole JSON number of an object, or the fallback when it is missing or anything else.
qint64 jsonCountOr(const QJsonObject& object, const char* key, qint64 fallback);

// "Current", "Ahead by %1", "Behind by %1" or "Diverged (%1 ahead / %2 behind)"; a count of 0
// or less counts as none.
QString syncLabelText(qint32 ahead, qint32 behind);

} // namespace Agentic
