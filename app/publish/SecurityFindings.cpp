/*
 * Ranks, merges and sorts privacy audit findings, and condenses those of one commit into the
 * label, colour and count shown for it. The risk level is free text, so securitySeverityRank maps
 * it to a number that both the sorting and the choice of a commit's label rely on. The functions
 * keep no state; merging and sorting change the caller's list in place.
 */
#include "SecurityFindings.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace brantel::publish {

namespace {

QString findingText(const char* text) {
    return QCoreApplication::translate("HistoryPublishingReviewDialog", text);
}

} // namespace

// Case and outer blanks do not matter. Unrecognised or empty text ranks 1, between "none" and
// "low", so it is not mistaken for a clear result; "critical" and "high" tie at 4.
int securitySeverityRank(const QString& riskLevel) {
    const QString level = riskLevel.trimmed().toLower();
    if (level == QLatin1String("critical") || level == QLatin1String("high"))
        return 4;
    if (level == QLatin1String("medium") || level == QLatin1String("warning"))
        return 3;
    if (level == QLatin1String("low"))
        return 2;
    if (level == QLatin1String("none") || level == QLatin1String("clear"))
        return 0;
    return 1;
}

int findingIssues(const ai::PrivacyAuditFinding& finding) {
    return finding.issuesCount + finding.flaggedKeywordsCount;
}

// Makes spellings of one path comparable: "./src//a.txt" and "src/a.txt" both give "src/a.txt".
// Case still counts.
QString findingPathKey(const QString& filename) {
    return QDir::cleanPath(QDir::fromNativeSeparators(filename));
}

void mergeFinding(QList<ai::PrivacyAuditFinding>& findings, const ai::PrivacyAuditFinding& finding) {
    const QString key = findingPathKey(finding.filename);
    for (ai::PrivacyAuditFinding& existing : findings)
        if (findingPathKey(existing.filename) == key) {
            // The newer finding replaces the old one whole, counts included, and keeps its place
            // in the list.
            existing = finding;
            return;
        }
    findings.append(finding);
}

void sortFindingsForTable(QList<ai::PrivacyAuditFinding>& findings) {
    // Highest rank first, then by name. Findings equal in both may come out in any order, as
    // std::sort is not stable.
    std::sort(findings.begin(), findings.end(), [](const ai::PrivacyAuditFinding& a, const ai::PrivacyAuditFinding& b) {
        const int rankA = securitySeverityRank(a.riskLevel);
        const int rankB = securitySeverityRank(b.riskLevel);
        if (rankA != rankB)
            return rankA > rankB;
        return a.filename.compare(b.filename, Qt::CaseInsensitive) < 0;
    });
}

QString securityLabelColor(const QString& label) {
    const QString level = label.trimmed().toLower();
    if (level == QLatin1String("critical") || level == QLatin1String("high"))
        return QStringLiteral("#FF7B72");
    if (level == QLatin1String("medium") || level == QLatin1String("warning"))
        return QStringLiteral("#D9C58B");
    if (level == QLatin1String("low"))
        return QStringLiteral("#8ED1FC");
    return QStringLiteral("#7EE787");
}

CommitSecurityCells commitSecurityCells(const QList<ai::PrivacyAuditFinding>* findings) {
    CommitSecurityCells cells;
    // A null pointer and an empty list mean the same here.
    if (!findings || findings->isEmpty()) {
        cells.label = findingText("Not scanned");
        cells.color = QStringLiteral("#7F8A9B");
        cells.issues = QStringLiteral("-");
        return cells;
    }
    // Starting below 0 lets the first finding set the label even if its rank is 0.
    int bestScore = -1;
    int bestRank = -1;
    int issues = 0;
    for (const ai::PrivacyAuditFinding& finding : *findings) {
        bestScore = std::max(bestScore, finding.score);
        issues += findingIssues(finding);
        const int rank = securitySeverityRank(finding.riskLevel);
        // On a tie the earlier finding keeps the label: "high" followed by "critical" shows
        // "high".
        if (rank > bestRank) {
            bestRank = rank;
            cells.label = finding.riskLevel.trimmed().isEmpty() ? findingText("Unknown") : finding.riskLevel;
        }
    }
    // A finding ranked above "none" is never called clear, whatever its score.
    if (issues == 0 && bestScore <= 0 && bestRank <= 0)
        cells.label = findingText("Clear");
    // Taken last, so that the colour follows a label changed to clear.
    cells.color = securityLabelColor(cells.label);
    cells.issues = QString::number(issues);
    cells.toolTip = findingText("%1 file report(s), highest score %2").arg(findings->size()).arg(bestScore);
    return cells;
}

} // namespace brantel::publish
