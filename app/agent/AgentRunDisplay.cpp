/*
 * Turns the fields of a run record into the short texts, HTML pieces and sizes that the chat panel
 * displays. The functions keep no state between calls, apart from regular expressions that are
 * built once, and bad input gives a fallback text or value instead of an error. Text from a run or
 * a model is escaped before it is placed in HTML.
 */
#include "AgentRunDisplay.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

#include "AgentPathRules.h"

namespace Agentic {

QString formatAgentTimestamp(const QString& isoTime)
{
    // The format accepts times with or without milliseconds. A time without a zone or offset is
    // taken as local, so only texts marked as UTC or with an offset are shifted by toLocalTime.
    const QDateTime time = QDateTime::fromString(isoTime.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return QStringLiteral("Unknown time");
    // The C locale's month names and day-period markers are the English ones.
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

QString formatAgentDuration(qint64 milliseconds)
{
    // Covers both the 0 that agentRunDurationMs returns for unreadable times and a finish that
    // lies before the start.
    if (milliseconds <= 0)
        return QStringLiteral("runtime unknown");
    if (milliseconds < 1000)
        return QStringLiteral("%1 ms").arg(milliseconds);
    // 999 still reads "999 ms", 1000 reads "1.0 s" and 12345 reads "12.3 s". There is no minute
    // form, so 90000 is "90.0 s".
    return QStringLiteral("%1 s").arg(QString::number(double(milliseconds) / 1000.0, 'f', 1));
}

qint64 agentRunDurationMs(const AgentRunResult& result)
{
    const QDateTime started = QDateTime::fromString(result.run.started_at_utc, Qt::ISODateWithMs);
    const QDateTime finished = QDateTime::fromString(result.run.finished_at_utc, Qt::ISODateWithMs);
    // A run that has not finished typically lacks its end time and lands here; the formatter then
    // shows the runtime as unknown.
    if (!started.isValid() || !finished.isValid())
        return 0;
    return started.msecsTo(finished);
}

QString agentRunMetaText(const AgentRunResult& result, qsizetype toolCount)
{
    // The provider is always the first part, even when empty, while a blank model is left out so
    // that no empty gap stands between two separators.
    QStringList parts{result.provider_id};
    if (!result.run.model_name.trimmed().isEmpty())
        parts << result.run.model_name;
    parts << formatAgentDuration(agentRunDurationMs(result));
    parts << QStringLiteral("%1 tools").arg(toolCount);
    return parts.join(QStringLiteral("  |  "));
}

QString agentRunSummaryHtml(const AgentRunResult& result)
{
    // One multi-argument arg(): a value holding "%2" is not substituted again.
    QString html = QStringLiteral("<h3>Run</h3>");
    html += QStringLiteral("<p><b>%1</b><br>Status: %2<br>Provider: %3<br>Model: %4<br>Runtime: %5</p>")
                .arg(result.run.id.toHtmlEscaped(), result.run.status.toHtmlEscaped(),
                     result.provider_id.toHtmlEscaped(), result.run.model_name.toHtmlEscaped(),
                     formatAgentDuration(agentRunDurationMs(result)).toHtmlEscaped());
    html += QStringLiteral("<h3>Evidence Bundle</h3><p>%1</p>").arg(result.run_directory.toHtmlEscaped());
    // The heading and the list appear only together with at least one warning.
    if (!result.warnings.isEmpty()) {
        html += QStringLiteral("<h3>Warnings</h3><ul>");
        for (const QString& warning : result.warnings)
            html += QStringLiteral("<li>%1</li>").arg(warning.toHtmlEscaped());
        html += QStringLiteral("</ul>");
    }
    return html;
}

QString toolTraceCommandText(const AgentToolTrace& trace)
{
    // A missing key or a value of another type gives an empty object or array at each step, so the
    // chain needs no checks and ends in the tool name.
    const QJsonArray args = trace.result.value(QStringLiteral("git_command")).toObject().value(QStringLiteral("git_args")).toArray();
    if (args.isEmpty())
        return trace.tool_name;
    QStringList parts{QStringLiteral("git")};
    // The arguments "log" and "-3" give "git log -3". Nothing is quoted, so the text is for
    // reading and not for running: an argument that holds a blank looks like two.
    for (const QJsonValue& arg : args)
        parts << arg.toString();
    return parts.join(QLatin1Char(' '));
}

QString inlineMarkdownToHtml(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    static const QRegularExpression bold(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
    // Escaping comes first, or it would also escape the code and bold elements inserted below. It
    // leaves backticks and asterisks alone, so both patterns still match. A mark without its
    // partner stays as plain text.
    QString html = text.toHtmlEscaped();
    html.replace(code, QStringLiteral("<code>\\1</code>"));
    html.replace(bold, QStringLiteral("<b>\\1</b>"));
    return html;
}

QString normalizeAnswerHeadings(const QString& markdown)
{
    struct Section {
        const char* key;
        const char* title;
    };
    static const Section sections[] = {{"direct_answer", "Direct Answer"},
                                       {"evidence_checked", "Evidence Checked"},
                                       {"risks_or_uncertainties", "Risks / Uncertainties"},
                                       {"recommended_next_actions", "Recommended Next Actions"}};
    static const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption;
    // Built once, on the first call, in the order of the sections array; the loop below relies on
    // equal indexes in both lists. Each pair holds the bold form of an id and the bare one.
    static const QList<std::pair<QRegularExpression, QRegularExpression>> patterns = [] {
        QList<std::pair<QRegularExpression, QRegularExpression>> list;
        for (const Section& section : sections) {
            const QString key = QString::fromLatin1(section.key);
            list.append({QRegularExpression(QStringLiteral("^\\s*\\*\\*%1\\*\\*\\s*:?\\s*").arg(key), options),
                         QRegularExpression(QStringLiteral("^\\s*%1\\s*:?\\s*").arg(key), options)});
        }
        return list;
    }();
    QString text = markdown.trimmed();
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const QString heading = QStringLiteral("### %1\n").arg(QString::fromLatin1(sections[i].title));
        // The pattern also takes the blanks and line breaks around the id, so "**direct_answer**:
        // Yes" becomes "### Direct Answer" with "Yes" on the next line. The titles contain no
        // underscore ids, so an inserted heading is not matched again.
        text.replace(patterns[i].first, heading);
        text.replace(patterns[i].second, heading);
    }
    return text;
}

QString repositoryDisplayName(const QString& path)
{
    const QString cleaned = cleanPathText(path);
    if (cleaned.isEmpty())
        return QStringLiteral("No repository selected");
    const QString last = cleaned.section(QLatin1Char('/'), -1);
    // A path that ends in a slash, such as the root, has an empty last component; the whole path
    // is shown then. "/home/me/tool" gives "tool".
    return last.isEmpty() ? cleaned : last;
}

int questionCardWidth(int viewportWidth)
{
    // Only a negative width means that there is no viewport: -1 gives 560 - 28 = 532. A width of 0
    // counts as real, gives -28 and is raised to 180; 1000 gives 972 and is cut to 620.
    const int width = (viewportWidth < 0 ? 560 : viewportWidth) - 28;
    return std::clamp(width, 180, 620);
}

} // namespace Agentic
