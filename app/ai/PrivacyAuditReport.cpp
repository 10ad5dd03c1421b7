/*
 * Writes an audit report as formatted text at the cursor of a text view. A verdict chosen from the
 * risk level and the status comes first, then four sections in a fixed order. Both steps insert
 * through a copy of the view's cursor and then set it back on the view, so that the next one
 * continues behind the text. Nothing already in the view is removed; that is left to the caller.
 */
#include "PrivacyAuditReport.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "IconFont.h"
#include "Log.h"

namespace brantel::ai {

namespace {

const QColor criticalColour(QStringLiteral("#D9534F"));
const QColor warningColour(QStringLiteral("#FFD700"));
const QColor lowColour(QStringLiteral("#FFDD57"));
const QColor clearColour(QStringLiteral("#32CD32"));
const QColor mediumColour(QStringLiteral("#FFA500"));
const QColor greyColour(QStringLiteral("#A9A9A9"));
const QColor noteColour(QStringLiteral("#4682B4"));

// These code points lie in Unicode's private use area and have a shape only in the icon font, so
// they must be inserted with iconFormat.
constexpr std::uint16_t warningGlyph = 0xF071;
constexpr std::uint16_t fireGlyph = 0xF06D;
constexpr std::uint16_t checkGlyph = 0xF00C;
constexpr std::uint16_t crossGlyph = 0xF00D;
constexpr std::uint16_t gearGlyph = 0xF013;

// The font registers itself on every load: once per process is enough.
const QFont& iconFont() {
    static const QFont font = loadFontAwesomeFont();
    return font;
}

QTextCharFormat iconFormat(const QColor& colour) {
    QTextCharFormat format;
    format.setFont(iconFont());
    format.setForeground(colour);
    return format;
}

QTextCharFormat headingFormat(const QTextEdit* target, const QColor& colour) {
    QTextCharFormat format;
    // Starts from the view's own font and changes only the weight, so headings follow the family
    // and size set on the view.
    QFont font = target->font();
    font.setWeight(QFont::Bold);
    format.setFont(font);
    format.setForeground(colour);
    return format;
}

// Sets no font, so text inserted with it after a glyph returns from the icon font to the view's
// normal one.
QTextCharFormat colouredFormat(const QColor& colour) {
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

QString glyphText(std::uint16_t glyph) {
    return QString(QChar(glyph));
}

struct Verdict {
    QString title;
    QColor colour;
    std::uint16_t glyph;
};

// Tests run from worst to mildest and either value is enough, so the worse one decides: risk "low"
// with status "Critical" gives the critical title. The status is lowered here, but `risk` must
// arrive in lower case. Anything unmatched, such as risk "none" with status "OK", gives "Security
// Risk: OK" with the check mark.
Verdict verdictOf(const QString& risk, const QString& status) {
    const QString lowerStatus = status.toLower();
    if (lowerStatus == QLatin1String("critical") || risk == QLatin1String("high"))
        return {QStringLiteral("Critical security issues found"), criticalColour, warningGlyph};
    if (lowerStatus == QLatin1String("warning") || risk == QLatin1String("medium"))
        return {QStringLiteral("Security warnings detected"), warningColour, warningGlyph};
    if (lowerStatus == QLatin1String("low") || risk == QLatin1String("low"))
        return {QStringLiteral("Low Security Risk"), lowColour, fireGlyph};
    return {QStringLiteral("Security Risk: ") + status, clearColour, checkGlyph};
}

// Names match exactly, capital included. Other text, such as a section key standing in for a
// missing severity, keeps the section's colour.
QColor severityColour(const QString& severity, const QColor& defaultColour) {
    if (severity == QLatin1String("Low"))
        return lowColour;
    if (severity == QLatin1String("Medium"))
        return mediumColour;
    if (severity == QLatin1String("High"))
        return criticalColour;
    if (severity == QLatin1String("None"))
        return greyColour;
    return defaultColour;
}

} // namespace

// Handles three shapes: a single text, an array of keyword strings, and an array of objects with
// issue, severity, description and suggestion. The glyph and the default colour are used only for
// arrays.
void renderReportSection(QTextEdit* target, const QJsonObject& report, const QString& key, std::uint16_t glyph,
                         const QColor& defaultColour) {
    if (!report.contains(key))
        return;
    const QByteArray keyText = key.toUtf8();
    Vantorel::Log::infof("Found %s\n", keyText.constData());
    QTextCursor cursor = target->textCursor();
    const QJsonValue value = report.value(key);
    if (!value.isArray()) {
        // A new paragraph of plain text: the report comes from a model that read repository content.
        cursor.insertBlock();
        // The empty format drops the colour and font of the text before it. A number or an object
        // converts to an empty text, which leaves just the new paragraph.
        cursor.insertText(value.toString(), QTextCharFormat());
        target->setTextCursor(cursor);
        return;
    }
    const QJsonArray items = value.toArray();
    Vantorel::Log::infof("Found %s array with %d issues\n", keyText.constData(), int(items.size()));
    for (const QJsonValue& item : items) {
        if (key == QLatin1String("flagged_keywords")) {
            cursor.insertText(glyphText(glyph), iconFormat(greyColour));
            cursor.insertText(QStringLiteral("  Keyword:  %1\n\n").arg(item.toString()), colouredFormat(defaultColour));
            continue;
        }
        // An item that is not an object becomes an empty one, so a bare string under "security" is
        // listed as "security: Unknown Issue".
        const QJsonObject entry = item.toObject();
        const QString issue = entry.contains(QStringLiteral("issue")) ? entry.value(QStringLiteral("issue")).toString()
                                                                      : QStringLiteral("Unknown Issue");
        const QString description = entry.value(QStringLiteral("description")).toString();
        const QString suggestion = entry.value(QStringLiteral("suggestion")).toString();
        const QString severity =
            entry.contains(QStringLiteral("severity")) ? entry.value(QStringLiteral("severity")).toString() : key;
        cursor.insertText(glyphText(glyph), iconFormat(greyColour));
        // The two-argument arg() fills both places in one pass, so a "%2" inside the severity text
        // is not replaced by the issue.
        cursor.insertText(QStringLiteral("  %1: %2\n").arg(severity, issue),
                          colouredFormat(severityColour(severity, defaultColour)));
        if (!description.isEmpty())
            cursor.insertText(description + QStringLiteral("\n\n"));
        if (!suggestion.isEmpty())
            cursor.insertText(suggestion + QStringLiteral("\n\n"));
    }
    target->setTextCursor(cursor);
}

void renderPrivacyAuditReport(QTextEdit* target, const QJsonObject& report) {
    if (!target)
        return;
    const QString status = report.value(QStringLiteral("security_status")).toString();
    const bool hasRisk = report.contains(QStringLiteral("risk_level"));
    // Either key is enough for a heading; a report with neither starts directly with its sections.
    if (hasRisk || report.contains(QStringLiteral("security_status"))) {
        // Lowered for verdictOf. When the key is missing the risk is empty and the status alone
        // decides.
        const QString risk = hasRisk ? report.value(QStringLiteral("risk_level")).toString().toLower() : QString();
        const Verdict verdict = verdictOf(risk, status);
        QTextCursor cursor = target->textCursor();
        cursor.insertText(glyphText(verdict.glyph), iconFormat(verdict.colour));
        // With a risk level the title comes from the verdict and the raw status follows on a grey
        // line of its own; without one the title stands alone.
        if (hasRisk) {
            cursor.insertText(QStringLiteral("  %1\n").arg(verdict.title), headingFormat(target, verdict.colour));
            cursor.insertText(QStringLiteral("\n%1\n\n").arg(status), headingFormat(target, greyColour));
        } else {
            cursor.insertText(QStringLiteral("  %1\n\n").arg(verdict.title), headingFormat(target, verdict.colour));
        }
        target->setTextCursor(cursor);
    }
    renderReportSection(target, report, QStringLiteral("flagged_keywords"), crossGlyph, criticalColour);
    renderReportSection(target, report, QStringLiteral("security"), crossGlyph, criticalColour);
    renderReportSection(target, report, QStringLiteral("optimization"), gearGlyph, noteColour);
    renderReportSection(target, report, QStringLiteral("recommended_action"), gearGlyph, noteColour);
}

} // namespace brantel::ai
