#pragma once

#include <QString>

// The answer view's own small Markdown converter: "#", "##" and "###" headings (all one h3 with
// the section's colour), flat "-" and "*" lists, one paragraph per other line, inline code and
// bold. Every character of the text is escaped, so what the model wrote is shown, never
// interpreted. Pure functions.
namespace Agentic {

QString agentMarkdownToHtml(const QString& markdown);
// "#8ED1FC" for evidence, "#FFD166" for risks and uncertainties, "#7EE787" for recommended or next
// steps, else "#F0F6FC".
QString markdownSectionColor(const QString& heading);

} // namespace Agentic
