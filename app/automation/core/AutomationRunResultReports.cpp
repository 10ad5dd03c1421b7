/*
 * Formats an AutomationRunRecord as text: a header block, short lines about what the steps
 * produced, then the run's warnings and errors. The digests do not look at the node type; they are
 * chosen by which keys a step's JSON output holds, so one output can match several shapes and give
 * several lines. automationRunReportText puts the parts together and leaves out a section after
 * the header that has nothing in it.
 */
#include "AutomationRunResultReports.h"

#include <QJsonObject>

#include "AutomationCatalog.h"

namespace brantel::automation {

namespace {

// 0 for a missing value or one that is not a whole number.
qint64 integerOf(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    // A number stored as text, such as "3", is not converted and counts as 0.
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range first: converting a double beyond the 64-bit range is undefined behaviour.
    if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0))
        return 0;
    // Converting there and back shows whether there is a fraction: 3.0 comes back equal and gives
    // 3, while 2.5 becomes 2.0 and gives 0.
    return number == double(qint64(number)) ? qint64(number) : 0;
}

// "N thing(s)" with the current or default entry and the first five names.
QString listDetail(const QJsonArray& entries, const QString& marked, const char* countFormat, const char* markFormat) {
    // The count covers every entry, also those without a name that the list after it skips.
    // Branches main and dev with main as current give "2 branch(es), current main, main, dev".
    QString detail = QString::fromLatin1(countFormat).arg(entries.size());
    if (!marked.isEmpty())
        detail += QString::fromLatin1(markFormat).arg(marked);
    const QString names = joinLimited(collectObjectStrings(entries, QStringLiteral("name")), 5);
    if (!names.isEmpty())
        detail += QStringLiteral(", ") + names;
    return detail;
}

} // namespace

// With a limit of 5, seven names give the first five followed by ", ...", and exactly five give no
// dots.
QString joinLimited(const QStringList& texts, int limit) {
    if (texts.isEmpty())
        return QString();
    QString joined = texts.mid(0, limit).join(QStringLiteral(", "));
    if (texts.size() > limit)
        joined += QStringLiteral(", ...");
    return joined;
}

QStringList collectObjectStrings(const QJsonArray& array, const QString& key) {
    QStringList texts;
    for (const QJsonValue& element : array) {
        // An element that is not an object, or whose value is not a string, yields an empty text
        // here and is skipped; repeated texts are kept.
        const QString text = element.toObject().value(key).toString().trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QString automationRunHeaderText(const AutomationRunRecord& record) {
    QStringList lines{
        QStringLiteral("Automation Run"),
        QStringLiteral("=============="),
        QStringLiteral("Run Id     : %1").arg(textOrDash(record.runId)),
        QStringLiteral("Definition : %1 (%2)").arg(textOrDash(record.definitionName), textOrDash(record.definitionId)),
        QStringLiteral("Status     : %1").arg(textOrDash(record.status)),
        QStringLiteral("End Reason : %1").arg(textOrDash(record.endReason)),
        QStringLiteral("Dry Run    : %1").arg(yesNo(record.dryRun)),
        QStringLiteral("Timeout    : %1 sec").arg(record.timeoutSec),
        QStringLiteral("Cancel Req : %1").arg(yesNo(record.cancelRequested)),
        QStringLiteral("Repo       : %1").arg(textOrDash(record.repoPath)),
        QStringLiteral("Trigger    : %1").arg(textOrDash(record.trigger)),
        QStringLiteral("Run Dir    : %1").arg(textOrDash(record.runDir)),
        QStringLiteral("Steps      : %1").arg(record.steps.size()),
    };
    if (!record.steps.isEmpty()) {
        lines << QString() << QStringLiteral("Step Summary:");
        for (const AutomationStepRecord& step : record.steps)
            lines << QStringLiteral("- %1 [%2] %3")
                         .arg(textOrDash(step.nodeId), automationStepStatusName(step.status), textOrDash(step.summary));
    }
    return lines.join(QLatin1Char('\n'));
}

// Each block below tests for its own keys independently, so the order of the blocks is the order
// of the lines. A step without output gives none.
QStringList interestingStepResultLines(const AutomationStepRecord& step) {
    const QJsonObject& output = step.output;
    if (output.isEmpty())
        return {};
    const QString node = textOrDash(step.nodeId);
    QStringList lines;
    auto add = [&](const QString& detail) { lines << QStringLiteral("- %1: %2").arg(node, detail); };

    const QString message = trimmedJsonText(output, "message");
    if (!message.isEmpty())
        add(message);

    if (output.contains(QStringLiteral("repo_name")) || output.contains(QStringLiteral("sync_state"))) {
        QString detail = QStringLiteral("%1 on %2, %3")
                             .arg(textOrDash(trimmedJsonText(output, "repo_name")), textOrDash(trimmedJsonText(output, "branch")),
                                  textOrDash(trimmedJsonText(output, "sync_state")));
        const QString workingTree = textOrDash(trimmedJsonText(output, "working_tree_summary"));
        // The tree is mentioned only when it adds something: "-" and "clean" in any letter case
        // are dropped, while "2 modified" is appended.
        if (workingTree != QLatin1String("-") && workingTree.compare(QLatin1String("clean"), Qt::CaseInsensitive) != 0)
            detail += QStringLiteral(", ") + workingTree;
        const QString remote = trimmedJsonText(output, "remote_name");
        if (!remote.isEmpty())
            detail += QStringLiteral(", remote ") + remote;
        add(detail);
    }

    const QJsonArray branches = output.value(QStringLiteral("branches")).toArray();
    if (!branches.isEmpty())
        add(listDetail(branches, trimmedJsonText(output, "current_branch"), "%1 branch(es)", ", current %1"));
    const QJsonArray remotes = output.value(QStringLiteral("remotes")).toArray();
    if (!remotes.isEmpty())
        add(listDetail(remotes, trimmedJsonText(output, "default_remote"), "%1 remote(s)", ", default %1"));

    if (output.contains(QStringLiteral("total_tasks")) || output.contains(QStringLiteral("active_tasks"))) {
        const QString state = trimmedJsonText(output, "state");
        add(QStringLiteral("scheduler %1, %2 active / %3 total")
                .arg(state.isEmpty() ? QStringLiteral("status unknown") : state)
                .arg(integerOf(output, "active_tasks"))
                .arg(integerOf(output, "total_tasks")));
    }

    for (const QJsonValue& element : output.value(QStringLiteral("callbacks")).toArray()) {
        const QJsonObject callback = element.toObject();
        const QString action = trimmedJsonText(callback, "action");
        const QString summary = trimmedJsonText(callback, "summary");
        // A callback with neither action nor summary is left out, even if it has a status.
        if (action.isEmpty() && summary.isEmpty())
            continue;
        lines << QStringLiteral("- %1 callback %2 [%3] %4")
                     .arg(node, textOrDash(action), textOrDash(trimmedJsonText(callback, "status")), textOrDash(summary));
    }

    // SkipEmptyParts turns an empty text into an empty list, so first() is reached only when a
    // line exists. Only that first line is shown; trimming it also removes a carriage return.
    const QStringList stdoutLines = trimmedJsonText(output, "stdout_text").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!stdoutLines.isEmpty())
        lines << QStringLiteral("- %1 stdout: %2").arg(node, stdoutLines.first().trimmed());

    // Keeps the first of equal lines, so two callbacks with the same action, status and summary
    // show once. This works within one step; the report does not remove repeats across steps.
    lines.removeDuplicates();
    return lines;
}

QString automationRunReportText(const AutomationRunRecord& record) {
    QStringList lines{automationRunHeaderText(record)};
    QStringList digests;
    // Digests are gathered for all steps before the heading is added, because only then is it
    // known whether there is one to show.
    for (const AutomationStepRecord& step : record.steps)
        digests << interestingStepResultLines(step);
    if (!digests.isEmpty())
        lines << QString() << QStringLiteral("Interesting Results:") << digests;
    if (!record.warnings.isEmpty())
        lines << QString() << QStringLiteral("Warnings:") << record.warnings;
    if (!record.errors.isEmpty())
        lines << QString() << QStringLiteral("Errors:") << record.errors;
    return lines.join(QLatin1Char('\n'));
}

} // namespace brantel::automation
