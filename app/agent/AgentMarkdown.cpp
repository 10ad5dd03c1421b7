/*
 * Turns an answer's Markdown into one styled HTML document, in a single pass over its lines. Each
 * line is trimmed and becomes a heading, a list item or a paragraph; the only state carried
 * between lines is whether a list is open. Headings are escaped here and coloured by their words,
 * while other text goes through inlineMarkdownToHtml.
 */
#include "AgentMarkdown.h"

#include <QStringList>

#include "AgentRunDisplay.h"

namespace Agentic {

namespace {

const char* const answerStyle =
    "body { color: #DCE2EA; font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif; font-size: 14px; }"
    "h3 { margin: 10px 0 6px 0; font-size: 17px; font-weight: 800; }"
    "p { margin: 4px 0 8px 0; line-height: 132%; }"
    "ul { margin-top: 4px; margin-bottom: 8px; }"
    "li { margin-bottom: 5px; line-height: 128%; }"
    "code { color: #8ED1FC; background: #171B22; padding: 1px 4px; border-radius: 4px; font-family: Menlo, Consolas, "
    "monospace; font-size: 12px; }"
    "b { color: #F0F6FC; }";

} // namespace

QString markdownSectionColor(const QString& heading)
{
    // The first match wins: "Evidence and risks" gets the evidence colour, not the risk one.
    const QString lower = heading.toLower();
    if (lower.contains(QLatin1String("evidence")))
        return QStringLiteral("#8ED1FC");
    if (lower.contains(QLatin1String("risk")) || lower.contains(QLatin1String("uncert")))
        return QStringLiteral("#FFD166");
    if (lower.contains(QLatin1String("recommended")) || lower.contains(QLatin1String("next")))
        return QStringLiteral("#7EE787");
    return QStringLiteral("#F0F6FC");
}

QString agentMarkdownToHtml(const QString& markdown)
{
    QString html = QStringLiteral("<html><head><style>") + QLatin1String(answerStyle) +
                   QStringLiteral("</style></head><body>");
    bool listOpen = false;
    // Runs before whatever ends a list and once after the loop, so no <ul> stays open; without an
    // open list it adds nothing.
    const auto closeList = [&] {
        if (listOpen)
            html += QStringLiteral("</ul>");
        listOpen = false;
    };
    for (const QString& raw : markdown.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            closeList();
            continue;
        }
        // The length of the prefix to cut, space included; 0 means no heading. "#### x" and "#x"
        // match none of the three and become paragraphs.
        qsizetype marker = 0;
        if (line.startsWith(QLatin1String("### ")))
            marker = 4;
        else if (line.startsWith(QLatin1String("## ")))
            marker = 3;
        else if (line.startsWith(QLatin1String("# ")))
            marker = 2;
        if (marker > 0) {
            closeList();
            const QString heading = line.mid(marker).trimmed();
            // Both values go into one arg call, so a "%1" inside the heading is not replaced in
            // turn.
            html += QStringLiteral("<h3 style=\"color:%1;\">%2</h3>")
                        .arg(markdownSectionColor(heading), heading.toHtmlEscaped());
            continue;
        }
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))) {
            if (!listOpen)
                html += QStringLiteral("<ul>");
            listOpen = true;
            html += QStringLiteral("<li>%1</li>").arg(inlineMarkdownToHtml(line.mid(2).trimmed()));
            continue;
        }
        closeList();
        html += QStringLiteral("<p>%1</p>").arg(inlineMarkdownToHtml(line));
    }
    closeList();
    html += QStringLiteral("</body></html>");
    return html;
}

} // namespace Agentic
