#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What a review object {"security", "optimization", "security_status"} shows as: a list of text
// fragments with their colour and kind, in order, and the lines it logs. ReviewRenderer.h puts
// them into a text document; kept apart so that the sanitizer build runs this on random input.
namespace brantel::ai {

struct ReviewFragment {
    enum Kind {
        Icon,          // a glyph in the icon font, in colour
        Status,        // the banner text: colour, demi-bold
        Severity,      // a finding's heading: colour only
        IconContinued, // text that continues in the preceding icon's format
        Plain,         // the view's default format
        Paragraph,     // plain text in a block of its own
    };
    Kind kind = Plain;
    QString text;
    QString colour; // "#RRGGBB"; empty for Plain and Paragraph
};

struct ReviewRendering {
    QList<ReviewFragment> fragments;
    // Info-log lines, each ending in a line feed. Finding texts quote what they found (secrets
    // among them), so only counts and severities are logged.
    QStringList logLines;
};

ReviewRendering renderReview(const QJsonObject& review);

// The icon code points a review uses.
inline constexpr char32_t reviewWarningGlyph = 0xF071;
inline constexpr char32_t reviewCheckGlyph = 0xF00C;
inline constexpr char32_t reviewCrossGlyph = 0xF00D;
inline constexpr char32_t reviewGearGlyph = 0xF013;

// The security status label for a security_status value; styleSheet is set only for the three
// known values (otherwise the label keeps its colour).
struct SecurityStatusLabel {
    QString text;
    QString styleSheet;
    bool setsStyle = false;
};
SecurityStatusLabel securityStatusLabel(const QString& status);

} // namespace brantel::ai
