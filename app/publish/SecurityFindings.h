#pragma once

#include "PrivacyAuditRecords.h"

#include <QList>
#include <QString>

// How the review ranks, merges, orders and summarises the privacy findings of one commit. Plain
// code over the audit's records; the window only shows what it returns.
namespace brantel::publish {

// critical/high 4, medium/warning 3, low 2, none/clear 0, anything else 1 (trimmed, any case).
int securitySeverityRank(const QString& riskLevel);
// The finding's issues: its own count plus its flagged keywords.
int findingIssues(const ai::PrivacyAuditFinding& finding);
// The finding's path as the review compares it: "/" separators, cleaned.
QString findingPathKey(const QString& filename);
// A later finding for the same file replaces the earlier one in place; a new file is appended.
void mergeFinding(QList<ai::PrivacyAuditFinding>& findings, const ai::PrivacyAuditFinding& finding);
// Higher rank first, then by file name ignoring case.
void sortFindingsForTable(QList<ai::PrivacyAuditFinding>& findings);
// The colour of a Security cell's label (trimmed, any case).
QString securityLabelColor(const QString& label);

// The Security and Issues cells of one commit.
struct CommitSecurityCells {
    QString label;   // "Not scanned" without findings
    QString color;   // the label's colour
    QString issues;  // "-" without findings
    QString toolTip; // of the Issues cell
};
CommitSecurityCells commitSecurityCells(const QList<ai::PrivacyAuditFinding>* findings);

} // namespace brantel::publish
