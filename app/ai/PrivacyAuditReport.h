#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

#include <cstdint>

class QTextEdit;

namespace brantel::ai {

// Writes one audit JSON report (a stored finding's json_report) into the view at its text
// cursor: a coloured verdict heading, then the flagged keywords, security issues, optimisation
// items and the recommended action, each behind an icon-font glyph. Every text from the report
// goes in as plain text, never as markup.
void renderPrivacyAuditReport(QTextEdit* target, const QJsonObject& report);

// One section of the report; nothing when the report lacks the key.
void renderReportSection(QTextEdit* target, const QJsonObject& report, const QString& key, std::uint16_t glyph,
                         const QColor& defaultColour);

} // namespace brantel::ai
