/*
 * Turns run summaries, one inspected run and the folder layout of a run into plain text. Each
 * report collects its lines in a list and joins them with newlines at the end. The trace text
 * works from the JSON documents held by the inspection, not from a live AutomationRunRecord, and
 * reads members leniently: a missing or wrongly typed one becomes an empty value rather than an
 * error. In verbose form it finishes with the layout text.
 */
#include "AutomationRunReports.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

#include "AutomationCatalog.h"
#include "AutomationRunStore.h"

namespace brantel::automation {

namespace {

// Timeouts below one second, zero and negatives included, print as a dash: 60 gives "60", 0 gives
// "-".
QString seconds(qint32 value) {
    return value < 1 ? QStringLiteral("-") : QString::number(value);
}

// A member that is absent or not a JSON string reaches textOrDash as an empty string, so a numeric
// node_id counts as empty too.
QString memberText(const QJsonObject& object, const char* key) {
    return textOrDash(object.value(QLatin1String(key)).toString());
}

// A step's milliseconds cut toward zero. A value beyond the 64-bit range (a trace.json from
// outside) is printed whole, where converting it would be undefined.
QString wholeMillisecondsText(double duration) {
    // Infinity and NaN have no integer value, so they are caught before the conversion below.
    if (!std::isfinite(duration))
        return QStringLiteral("0");
    const double whole = std::trunc(duration);
    // The limit lies a little under 2^63, about 9.223e18, so whatever passes fits qint64. 1532.9
    // is cut to 1532 and prints "1532", while 1e19 takes the last return and prints as 20 digits
    // without an exponent.
    if (std::fabs(whole) < 9.2e18)
        return QString::number(qint64(whole));
    return QString::number(whole, 'f', 0);
}

} // namespace

QString joinWithChar(const QStringList& texts, QChar separator) {
    return texts.join(separator);
}

// Builds paths only: it neither checks that the run exists nor creates its directory. Asking for
// the root path does create the application data folder, through automationAppDataFolder.
QString automationRunLayoutText(const QString& runId) {
    // A blank id is shown as a template path, with the same placeholder automationRunDirectory
    // falls back to.
    const QString id = runId.trimmed().isEmpty() ? QStringLiteral("<run-id>") : runId.trimmed();
    const QString runDir = automationRunDirectory(id);
    QStringList lines{QStringLiteral("Automation Run Layout"),
                      QStringLiteral("====================="),
                      QStringLiteral("Automation Root : %1").arg(automationRootPath()),
                      QStringLiteral("Definitions Root: %1").arg(automationDefinitionsRootPath()),
                      QStringLiteral("Runs Root       : %1").arg(automationRunsRootPath()),
                      QStringLiteral("Run Directory   : %1").arg(runDir),
                      QString(),
                      QStringLiteral("Bundle Files:")};
    for (const QString& name : automationBundleFileNames())
        lines << QStringLiteral("- %1").arg(joinAutomationPath(runDir, name));
    lines << QString() << QStringLiteral("Control Files:")
          << QStringLiteral("- %1").arg(joinAutomationPath(runDir, QStringLiteral("cancel.request")));
    return joinWithChar(lines, QLatin1Char('\n'));
}

QString automationRunsText(const QList<AutomationRunSummary>& runs, const QString& emptyText) {
    QStringList lines{QStringLiteral("Automation Runs"), QStringLiteral("==============="),
                      QStringLiteral("Runs Root : %1").arg(automationRunsRootPath()),
                      QStringLiteral("Count     : %1").arg(runs.size()), QString()};
    if (runs.isEmpty())
        lines << (emptyText.isEmpty() ? QStringLiteral("No automation runs have been recorded yet.") : emptyText);
    for (const AutomationRunSummary& run : runs) {
        // The name with the id in brackets, or the id alone when the name is blank. Both texts go
        // into one arg call, which fills the places in a single pass, so a "%2" inside a name
        // stays as typed.
        const QString label = run.definitionName.trimmed().isEmpty()
                                  ? textOrDash(run.definitionId)
                                  : QStringLiteral("%1 (%2)").arg(run.definitionName, textOrDash(run.definitionId));
        lines << QStringLiteral("- %1 [%2] %3").arg(textOrDash(run.runId), textOrDash(run.status), label)
              << QStringLiteral("  Repo    : %1").arg(textOrDash(run.repoPath))
              << QStringLiteral("  Trigger : %1").arg(textOrDash(run.trigger))
              << QStringLiteral("  Started : %1").arg(textOrDash(run.startedAtUtc))
              << QStringLiteral("  Timeout : %1 sec").arg(seconds(run.timeoutSec))
              << QStringLiteral("  Cancel  : %1").arg(run.cancelRequested ? QStringLiteral("requested") : QStringLiteral("no"))
              << QStringLiteral("  Run Dir : %1").arg(textOrDash(run.runDir));
    }
    return joinWithChar(lines, QLatin1Char('\n'));
}

QString automationTraceText(const AutomationRunInspection& inspection, bool verbose) {
    const AutomationRunSummary& s = inspection.summary;
    QStringList lines{QStringLiteral("Automation Trace"),
                      QStringLiteral("================"),
                      QStringLiteral("Run Id     : %1").arg(textOrDash(s.runId)),
                      QStringLiteral("Definition : %1 (%2)").arg(textOrDash(s.definitionName), textOrDash(s.definitionId)),
                      QStringLiteral("Status     : %1").arg(textOrDash(s.status)),
                      QStringLiteral("End Reason : %1").arg(textOrDash(s.endReason)),
                      QStringLiteral("Dry Run    : %1").arg(yesNo(s.dryRun)),
                      QStringLiteral("Timeout    : %1 sec").arg(seconds(s.timeoutSec)),
                      QStringLiteral("Cancel Req : %1").arg(yesNo(s.cancelRequested)),
                      QStringLiteral("Repo       : %1").arg(textOrDash(s.repoPath)),
                      QStringLiteral("Trigger    : %1").arg(textOrDash(s.trigger)),
                      QStringLiteral("Started    : %1").arg(textOrDash(s.startedAtUtc)),
                      QStringLiteral("Finished   : %1").arg(textOrDash(s.finishedAtUtc)),
                      QStringLiteral("Run Dir    : %1").arg(textOrDash(s.runDir))};
    if (!inspection.missingFiles.isEmpty())
        lines << QStringLiteral("Missing    : %1").arg(inspection.missingFiles.join(QStringLiteral(", ")));

    // A missing or malformed trace document gives an empty array here, and the whole section is
    // left out, heading included.
    const QJsonArray steps = inspection.trace.value(QStringLiteral("steps")).toArray();
    if (!steps.isEmpty()) {
        lines << QString() << QStringLiteral("Steps:");
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QJsonObject step = steps.at(i).toObject();
            // Numbering starts at 1. The duration is turned into text first so that all five
            // values fit in one arg call; with chained calls a summary containing "%5" would have
            // the duration put inside it.
            lines << QStringLiteral("%1. %2 [%3] %4 (%5 ms)")
                         .arg(QString::number(i + 1), memberText(step, "node_id"), memberText(step, "status"),
                              memberText(step, "summary"),
                              wholeMillisecondsText(step.value(QStringLiteral("duration_ms")).toDouble()));
            for (const QJsonValue& warning : step.value(QStringLiteral("warnings")).toArray())
                lines << QStringLiteral("   warning: %1").arg(warning.toString());
            for (const QJsonValue& error : step.value(QStringLiteral("errors")).toArray())
                lines << QStringLiteral("   error  : %1").arg(error.toString());
            const QJsonValue output = step.value(QStringLiteral("output"));
            if (verbose && output.isObject()) {
                const QString text = jsonValueText(output);
                // An empty object is "{}" in compact JSON and would add a line without content.
                if (!text.isEmpty() && text != QLatin1String("{}"))
                    lines << QStringLiteral("   output : %1").arg(text);
            }
        }
    }
    if (!inspection.stdout.isEmpty()) {
        lines << QString() << QStringLiteral("Stdout:");
        for (const QJsonValue& item : inspection.stdout)
            lines << QStringLiteral("- %1").arg(jsonValueText(item));
    }
    if (verbose) {
        // Outputs come from the result document, whereas the steps above come from the trace, so
        // one can be present without the other. QJsonObject iterates in key order, not in the
        // order the steps ran.
        const QJsonObject outputs = inspection.result.value(QStringLiteral("outputs")).toObject();
        if (!outputs.isEmpty()) {
            lines << QString() << QStringLiteral("Outputs:");
            for (auto it = outputs.begin(); it != outputs.end(); ++it)
                lines << QStringLiteral("- %1: %2").arg(it.key(), jsonValueText(it.value()));
        }
        lines << QString() << automationRunLayoutText(s.runId);
    }
    return joinWithChar(lines, QLatin1Char('\n'));
}

} // namespace brantel::automation
