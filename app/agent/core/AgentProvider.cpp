/*
 * Writes a fixed Markdown report from the tool results handed over at construction, without a
 * model. Each section reads its own tool result and falls back to a neutral word or sentence when
 * a value is absent, so a partial set of results still gives a complete report. Lines are
 * collected in a list and joined only at the end, with empty entries serving as the blank lines
 * Markdown needs around headings.
 */
#include "AgentProvider.h"

#include <QJsonArray>
#include <QStringList>

#include "AgentToolResults.h"

namespace Agentic {

namespace {

// The fallback covers a missing key and a value that is not a text. An empty text counts as
// present and is returned as it is, so a "branch" of "" does not become "unknown".
QString textOr(const QJsonObject& object, const char* key, const char* fallback) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString::fromLatin1(fallback);
}

// One "- " line per element (a non-string element gives an empty text), or the fallback line.
void appendBullets(QStringList& lines, const QJsonValue& list, const char* fallback) {
    // A missing key or a value that is not an array converts to an empty array, so it takes the
    // same fallback line as an empty list.
    const QJsonArray items = list.toArray();
    if (items.isEmpty()) {
        lines.append(QString::fromLatin1(fallback));
        return;
    }
    for (const QJsonValue& item : items)
        lines.append(QStringLiteral("- ") + item.toString());
}

} // namespace

QString LocalEvidenceAgentProvider::providerId() const {
    return QStringLiteral("local_evidence");
}

// Builds the whole answer from the stored results, so repeated calls give the same text.
AgentProviderResult LocalEvidenceAgentProvider::respond(const AgentProviderRequest&) {
    const QJsonObject summary = toolResultOf(toolResults, "repository.get_summary");
    const QJsonObject status = toolResultOf(toolResults, "repository.get_status_snapshot");
    const QJsonObject review = toolResultOf(toolResults, "workflow.execute_repository_integrity_review");
    // A missing flag reads as not clean, so the report claims a clean tree only when the evidence
    // says so.
    const bool clean = status.value(QLatin1String("clean_worktree")).toBool(false);
    // Trimmed so that an error of blanks alone counts as none; any other text turns the remote
    // heads line into "limited". The error itself is not printed.
    const QString remoteError =
        toolResultOf(toolResults, "repository.get_remote_heads").value(QLatin1String("remote_error")).toString().trimmed();

    QStringList lines{QStringLiteral("# Repository Analysis"), QString(), QStringLiteral("## Direct Answer")};
    // One pass: a marker inside a branch name stays as it is.
    lines.append(QStringLiteral("%1 on `%2` is `%3`; the working tree is %4.")
                     .arg(textOr(summary, "name", "Repository"), textOr(summary, "branch", "unknown"),
                          textOr(summary, "sync_label", "Unknown"),
                          clean ? QStringLiteral("clean") : QStringLiteral("not clean")));
    // The counts come from the tools' own count fields, not from measuring lists here.
    lines << QString() << QStringLiteral("## Evidence Checked") << QStringLiteral("- Repository summary: local Git evidence")
          << QStringLiteral("- Working tree status: `%1` changed path(s)").arg(jsonCountOf(status, "changed_path_count"))
          << QStringLiteral("- Remote heads: %1")
                 .arg(remoteError.isEmpty() ? QStringLiteral("checked") : QStringLiteral("limited"))
          << QStringLiteral("- Recent commits: `%1` item(s)")
                 .arg(jsonCountOf(toolResultOf(toolResults, "repository.list_recent_commits"), "count"))
          << QString() << QStringLiteral("## Risks / Uncertainties");
    // Warnings and recommendations both come from the integrity review; the other tools do not add
    // to them.
    appendBullets(lines, review.value(QLatin1String("warnings")),
                  "- No high-risk warning was detected from the available local evidence.");
    lines << QString() << QStringLiteral("## Recommended Next Actions");
    appendBullets(lines, review.value(QLatin1String("recommendations")),
                  "- Continue normal work or ask a narrower repository question.");
    lines << QString() << QStringLiteral("## Note")
          << QStringLiteral("This answer was generated locally from Corvane evidence because no external model response "
                            "was used.");

    // response_id, error and raw keep their empty defaults, as there is no outside reply to
    // report.
    AgentProviderResult result;
    result.ok = true;
    result.provider_id = providerId();
    result.model = QStringLiteral("local-evidence-v1");
    result.output_text = lines.join(QLatin1Char('\n'));
    return result;
}

} // namespace Agentic
