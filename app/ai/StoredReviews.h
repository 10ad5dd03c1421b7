#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Finished reviews kept beside the repository (".<commit id>-analysis-ai.json") and on the
// collaboration server ("/api/ai-analysis/upload", fetched back from "/api/ai-analysis"), with
// the account's e-mail address and code. GUI thread.
namespace brantel::ai {

// The commit id of the new-commit form, shared by every repository's staged changes.
inline constexpr const char* pendingChangesCommitId = "00000000";

// A commit id that may become part of a file name: 4 to 64 hex digits.
bool isStorableCommitId(const QString& commitId);
// "<repository>/.<commit id>-analysis-ai.json"
QString reviewFilePath(const QString& repositoryPath, const QString& commitId);
// Writes the review as indented JSON, replacing any earlier file at once; false (debug warning
// "Failed to save analysis to file:" with the path) when the id is no commit id or the write fails.
bool saveReviewFile(const QString& repositoryPath, const QString& commitId, const QJsonObject& review);

// The "sender" of uploads: settings.json "ai_review_sender", else "ai-review@brantel".
QString reviewSender();

// Uploads the review through a network access object of its own ("tokens" only above 0). Sends
// nothing without an account code, without a server, or for the pending-changes id.
void uploadReview(const QString& commitId, const QJsonObject& review, const QString& sender, int tokens);

// Posts the fetch of a commit's stored reviews through the manager; null (nothing sent) for an
// empty or pending-changes id, without an account code or without a server.
QNetworkReply* postStoredReviewFetch(QNetworkAccessManager* network, const QString& commitId, const QString& sender);

// The "analysis" objects of a fetch answer in order; isArray false ("Unexpected response
// format" logged) when the answer is not a JSON array.
struct StoredReviews {
    bool isArray = false;
    QList<QJsonObject> analyses;
};
StoredReviews readStoredReviews(const QByteArray& body);

} // namespace brantel::ai
