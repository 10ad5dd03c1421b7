#pragma once

#include <QList>
#include <QString>

// What an AI review row of the discussion chat shows: its content is the review's JSON object.
namespace brantel::collab {

// A status or severity compared case-insensitively with "critical" and "warning".
enum class ReviewLevel { Critical, Warning, Other };
ReviewLevel reviewLevel(const QString& statusOrSeverity);

// "Critical Security Issues Found", "Security warnings detected", else "Security Risk: " + status.
QString reviewStatusText(const QString& status);

struct ReviewSecurityItem {
    QString issue;
    QString description;
    QString severity;
};

struct ReviewOptimizationItem {
    QString issue;
    QString suggestion;
};

// Missing item fields take "Unknown Issue", "No description provided.", "Unspecified" and "No
// suggestion provided."; a field (or the status) that is present but no text reads as empty.
struct ChatReview {
    bool hasStatus = false;
    QString status;
    bool hasSecurity = false;
    QList<ReviewSecurityItem> security; // empty when "security" is no array
    bool hasOptimization = false;
    bool optimizationIsArray = false;
    QList<ReviewOptimizationItem> optimization;
};

// The content parsed as a JSON object; anything else reads as an empty review.
ChatReview readChatReview(const QString& content);

} // namespace brantel::collab
