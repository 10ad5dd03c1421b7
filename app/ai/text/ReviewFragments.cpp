/*
 * Turns a parsed review object into an ordered list of coloured text fragments plus log lines,
 * without touching any widget or document. renderReview handles the status banner first, then the
 * security findings, then the optimization items, and skips a section whose member is absent. The
 * order in which fragments are appended is the order in which they are to be shown, and the texts
 * carry their own line feeds. securityStatusLabel is independent of that path and maps a single
 * status value to label text and a style sheet.
 */
#include "ReviewFragments.h"

#include <QJsonArray>
#include <QJsonValue>

namespace brantel::ai {

namespace {

const QString criticalColour = QStringLiteral("#D9534F");
const QString warningColour = QStringLiteral("#FFD700");
const QString fineColour = QStringLiteral("#32CD32");
const QString optimizationColour = QStringLiteral("#4682B4");

QString reviewGlyphText(char32_t codePoint) {
    // The glyphs are given as UCS-4 code points, so the conversion covers values beyond a single
    // UTF-16 unit as well.
    return QString::fromUcs4(&codePoint, 1);
}

// A missing member gives the fallback; a present one that is no string gives an empty text.
QString reviewMember(const QJsonObject& object, const char* key, const char* fallback) {
    // The two cases differ for JSON null: {"issue": null} gives an empty text, while {} gives the
    // fallback.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return QString::fromLatin1(fallback);
    return value.toString();
}

void addFragment(ReviewRendering& out, ReviewFragment::Kind kind, const QString& text, const QString& colour = QString()) {
    out.fragments.append(ReviewFragment{kind, text, colour});
}

} // namespace

ReviewRendering renderReview(const QJsonObject& review) {
    ReviewRendering out;
    if (review.contains(QLatin1String("security_status"))) {
        const QString status = review.value(QLatin1String("security_status")).toString();
        // The comparison ignores case, so "CRITICAL" and "Critical" both get the red banner. The
        // unchanged spelling is kept in status for the last branch, which prints it.
        const QString lower = status.toLower();
        if (lower == QLatin1String("critical")) {
            addFragment(out, ReviewFragment::Icon, reviewGlyphText(reviewWarningGlyph), criticalColour);
            addFragment(out, ReviewFragment::Status, QStringLiteral("  Critical security issues found\n\n"), criticalColour);
        } else if (lower == QLatin1String("warning")) {
            addFragment(out, ReviewFragment::Icon, reviewGlyphText(reviewWarningGlyph), warningColour);
            addFragment(out, ReviewFragment::Status, QStringLiteral("  Security warnings detected\n\n"), warningColour);
        } else {
            // Every other value lands here, not only a good one: "No issues detected" shows as
            // "Security Risk: No issues detected" in green, and a value that is no string shows an
            // empty status.
            addFragment(out, ReviewFragment::Icon, reviewGlyphText(reviewCheckGlyph), fineColour);
            addFragment(out, ReviewFragment::Status, QStringLiteral("  Security Risk: ") + status + QStringLiteral("\n\n"),
                fineColour);
        }
    }
    if (review.contains(QLatin1String("security"))) {
        out.logLines.append(QStringLiteral("Found security\n"));
        const QJsonValue security = review.value(QLatin1String("security"));
        // An array is rendered finding by finding. Anything else becomes one paragraph, and
        // toString makes that paragraph empty unless the value is a string.
        if (security.isArray()) {
            const QJsonArray findings = security.toArray();
            out.logLines.append(QStringLiteral("Found security array with %1 issues\n").arg(findings.size()));
            for (const QJsonValue& element : findings) {
                // An element that is no object becomes an empty object, so it still shows up, with
                // the fallback texts in all three places.
                const QJsonObject finding = element.toObject();
                const QString issue = reviewMember(finding, "issue", "Unknown Issue");
                const QString description = reviewMember(finding, "description", "No description provided.");
                const QString severity = reviewMember(finding, "severity", "Unspecified");
                out.logLines.append(QStringLiteral("Found security severity ") + severity + QLatin1Char('\n'));
                const QString lower = severity.toLower();
                // The check mark and green are the starting choice, and they stay for any severity
                // not matched below, such as "Low" or the fallback "Unspecified".
                char32_t icon = reviewCheckGlyph;
                QString colour = fineColour;
                if (lower == QLatin1String("critical") || lower == QLatin1String("high")) {
                    icon = reviewCrossGlyph;
                    colour = criticalColour;
                } else if (lower == QLatin1String("warning") || lower == QLatin1String("medium")) {
                    icon = reviewWarningGlyph;
                    colour = warningColour;
                }
                addFragment(out, ReviewFragment::Icon, reviewGlyphText(icon), colour);
                // The heading takes the icon's colour and ends in one line feed, so the
                // description starts on the next line. A finding with severity "High" and issue
                // "Key in source" gives "  High: Key in source".
                addFragment(out, ReviewFragment::Severity, QStringLiteral("  ") + severity + QStringLiteral(": ") + issue +
                                                       QLatin1Char('\n'),
                    colour);
                addFragment(out, ReviewFragment::Plain, description + QStringLiteral("\n\n"));
            }
        } else {
            addFragment(out, ReviewFragment::Paragraph, security.toString());
        }
    }
    if (review.contains(QLatin1String("optimization"))) {
        out.logLines.append(QStringLiteral("Found code review\n"));
        const QJsonValue optimization = review.value(QLatin1String("optimization"));
        if (optimization.isArray()) {
            const QJsonArray items = optimization.toArray();
            out.logLines.append(QStringLiteral("Found code review array with %1 optimization\n").arg(items.size()));
            for (const QJsonValue& element : items) {
                const QJsonObject item = element.toObject();
                addFragment(out, ReviewFragment::Icon, reviewGlyphText(reviewGearGlyph), optimizationColour);
                // This kind relies on its position: it continues the format of the fragment before
                // it, so the gear icon must be appended immediately beforehand.
                addFragment(out, ReviewFragment::IconContinued,
                    QStringLiteral("  ") + reviewMember(item, "issue", "Unknown Issue") + QLatin1Char('\n'),
                    optimizationColour);
                addFragment(out, ReviewFragment::Plain,
                    reviewMember(item, "suggestion", "No suggestion provided.") + QStringLiteral("\n\n"));
            }
        } else {
            addFragment(out, ReviewFragment::Paragraph, optimization.toString());
        }
    }
    return out;
}

SecurityStatusLabel securityStatusLabel(const QString& status) {
    // These comparisons are exact, unlike the ones in renderReview: "critical" in lower case
    // reaches the last return, which shows the text but leaves setsStyle false.
    if (status == QLatin1String("No issues detected"))
        return {QStringLiteral("Security Status: No issues detected"), QStringLiteral("color: green;"), true};
    if (status == QLatin1String("Warning"))
        return {QStringLiteral("Security Status: Warning"), QStringLiteral("color: orange;"), true};
    if (status == QLatin1String("Critical"))
        return {QStringLiteral("Security Status: Critical"), QStringLiteral("color: red;"), true};
    return {QStringLiteral("Security Status: ") + status, QString(), false};
}

} // namespace brantel::ai
