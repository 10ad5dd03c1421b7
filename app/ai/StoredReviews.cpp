/*
 * Saves finished reviews to a JSON file beside the repository and exchanges them with the
 * collaboration server through two POST requests that carry the account's details. Saving and
 * uploading are separate calls, and neither starts the other. Both requests need a commit id other
 * than the pending one, an activation code and a configured server, and both are built by
 * collaborationRequest. An upload looks after itself, its reply handler logging the outcome and
 * freeing the objects, while a fetch hands its reply to the caller and readStoredReviews takes the
 * answer apart.
 */
#include "StoredReviews.h"

#include <cerrno>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QFile>

#include "AiProviderRequest.h"
#include "AtomicFile.h"
#include "GitExclude.h"
#include "Log.h"
#include "RequestGuard.h"
#include "ReviewRequest.h"
#include "SettingsStores.h"
#include "StrText.h"

namespace brantel::ai {

namespace {

// Either text may be empty. Only an empty code stops a request; an empty e-mail address is sent as
// it is.
struct Account {
    QString email;
    QString code;
};

Account account() {
    return {toQString(accountSettings.getString("email", Str(""))),
            toQString(accountSettings.getString("activation_code", Str("")))};
}

// Carries the account code: it follows no redirect off the server, and a silent server ends
// it after the review time-out.
QNetworkRequest collaborationRequest(const char* path) {
    QNetworkRequest request =
        aiJsonRequest(QUrl(toQString(collaborationServerBaseUrl) + QLatin1String(path)), reviewTimeoutMs(), false);
    keepRedirectsOnOrigin(request);
    return request;
}

// The upload's reply and its own network access object both go when it is handled. The user
// sees nothing of an upload; the server's answer is logged by size.
void onAnalysisUploadReply(QNetworkReply* reply, QNetworkAccessManager* network) {
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << "Error uploading AI analysis:" << reply->errorString();
        Vantorel::Log::infof("Error uploading AI analysis: %s\n", reply->errorString().toUtf8().constData());
    } else {
        qDebug() << "AI analysis uploaded successfully!";
        Vantorel::Log::infof("AI analysis uploaded successfully!\n(%lld bytes)\n", static_cast<long long>(body.size()));
        qDebug().noquote() << "Response:" << body.size() << "bytes";
    }
    // deleteLater, not delete, because this runs inside the reply's own finished signal. The
    // manager is the reply's parent, so the reply is queued first and has left its parent before
    // the manager goes.
    reply->deleteLater();
    network->deleteLater();
}

} // namespace

bool isStorableCommitId(const QString& commitId) {
    // Abbreviated ids pass: "1a2b" is accepted, "1a2" is too short, and "../x" fails, so no path
    // separator reaches the file name. The pending-changes id "00000000" passes too, which is why
    // such a review can be saved although it is not uploaded.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{4,64}$"));
    return hex.match(commitId).hasMatch();
}

// Only joins the parts and checks nothing, so code that writes to the path has to test the id
// first. "/src/app" and "1a2b3c4d" give "/src/app/.1a2b3c4d-analysis-ai.json".
QString reviewFilePath(const QString& repositoryPath, const QString& commitId) {
    return repositoryPath + QStringLiteral("/.") + commitId + QStringLiteral("-analysis-ai.json");
}

bool saveReviewFile(const QString& repositoryPath, const QString& commitId, const QJsonObject& review) {
    const QString path = reviewFilePath(repositoryPath, commitId);
    // An empty repository path would put the file in the root directory. The path is built before
    // this test only so that the warning can name it; nothing on disk has been touched yet.
    if (!isStorableCommitId(commitId) || repositoryPath.isEmpty()) {
        qWarning().noquote() << "Failed to save analysis to file:" << path << "(not a commit id)";
        return false;
    }
    // Kept out of git's view first, as the tree's file is: the Add dialog and a clean-tree check
    // must not meet the program's own file.
    QString why;
    // A failed exclusion ends the save: the review is not written at all rather than left visible
    // to git.
    if (!excludeFromGit(path, &why)) {
        qWarning().noquote() << "Failed to save analysis to file:" << path << "(" + why + ")";
        Vantorel::Log::warningf("Failed to save analysis to file: %s (%s)\n", QFile::encodeName(path).constData(),
                                why.toUtf8().constData());
        return false;
    }
    // The checked writer: a write the disk cuts short fails, and the last review stays whole.
    const QByteArray bytes = QJsonDocument(review).toJson(QJsonDocument::Indented);
    // The writer returns only a bool, and successful calls do not reset errno, so an old value
    // could pass for the cause. If it is still 0 after a failure, the reason reads "Unknown
    // error".
    errno = 0;
    if (!Vantorel::AtomicFile::write(Str(QFile::encodeName(path).constData()), bytes.constData(), size_t(bytes.size()))) {
        // Copied at once, since the formatting and logging that follow may change errno.
        const int cause = errno;
        const QString reason = cause ? qt_error_string(cause) : QStringLiteral("Unknown error");
        qWarning().noquote() << "Failed to save analysis to file:" << path << "(" + reason + ")";
        Vantorel::Log::warningf("Failed to save analysis to file: %s (%s)\n", QFile::encodeName(path).constData(),
                                reason.toUtf8().constData());
        return false;
    }
    return true;
}

// A setting that holds only blanks counts as unset, because it is trimmed before the test.
QString reviewSender() {
    const QString stored = toQString(settingsDocument.getString("ai_review_sender", Str(""))).trimmed();
    return stored.isEmpty() ? QStringLiteral("ai-review@brantel") : stored;
}

void uploadReview(const QString& commitId, const QJsonObject& review, const QString& sender, int tokens) {
    // The code is tested first, so without an account the function returns silently and the log
    // line about uncommitted changes does not appear either.
    const Account who = account();
    if (who.code.isEmpty())
        return;
    if (commitId.isEmpty() || commitId == QLatin1String(pendingChangesCommitId)) {
        // Every repository's staged changes share this id: a review of them stays in its file.
        Vantorel::Log::info("AI analysis of uncommitted changes is kept in its file only, not uploaded.\n");
        return;
    }
    if (!collaborationServerConfigured("AI analysis upload"))
        return;
    QJsonObject body{{QStringLiteral("commit_id"), commitId},
                     {QStringLiteral("analysis"), review},
                     {QStringLiteral("sender"), sender},
                     {QStringLiteral("email"), who.email},
                     {QStringLiteral("activation_code"), who.code}};
    if (tokens > 0)
        body.insert(QStringLiteral("tokens"), tokens);
    // Deleted with its reply; the application owns it until then.
    auto* network = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply* reply = network->post(collaborationRequest("/api/ai-analysis/upload"),
                                         QJsonDocument(body).toJson(QJsonDocument::Indented));
    // Connecting after the post loses nothing, as finished arrives through the event loop. With
    // the manager as context object, the handler is dropped if the application destroys the
    // manager first.
    QObject::connect(reply, &QNetworkReply::finished, network, [reply, network] { onAnalysisUploadReply(reply, network); });
}

// The reply comes back with no handler attached: the caller connects to it and deletes it, and has
// to test for null first. Nothing is logged here when the id or the code rules the fetch out.
QNetworkReply* postStoredReviewFetch(QNetworkAccessManager* network, const QString& commitId, const QString& sender) {
    if (commitId.isEmpty() || commitId == QLatin1String(pendingChangesCommitId))
        return nullptr;
    const Account who = account();
    if (who.code.isEmpty() || !collaborationServerConfigured("AI analysis fetch"))
        return nullptr;
    const QJsonObject body{{QStringLiteral("commit_id"), commitId},
                           {QStringLiteral("sender"), sender},
                           {QStringLiteral("email"), who.email},
                           {QStringLiteral("activation_code"), who.code}};
    return network->post(collaborationRequest("/api/ai-analysis"), QJsonDocument(body).toJson(QJsonDocument::Indented));
}

StoredReviews readStoredReviews(const QByteArray& body) {
    StoredReviews stored;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Text that is not valid JSON gives a null document and ends here as well. An empty array
    // passes, so isArray true with no analyses means an answer without reviews, not a bad answer.
    if (!document.isArray()) {
        qDebug() << "Unexpected response format";
        return stored;
    }
    stored.isArray = true;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject record = element.toObject();
        const QString commitId = record.value(QStringLiteral("commit_id")).toString();
        const QJsonObject analysis = record.value(QStringLiteral("analysis")).toObject();
        // Serialised again only to measure it; the size logged is that of the indented form, not
        // of the bytes received.
        const qsizetype analysisSize = QJsonDocument(analysis).toJson(QJsonDocument::Indented).size();
        // The analysis quotes what it found in the diff: logged by size.
        qDebug().noquote() << "Commit ID:" << commitId << "Analysis:" << analysisSize << "bytes"
                           << "Sender:" << record.value(QStringLiteral("sender")).toString()
                           << "Timestamp:" << record.value(QStringLiteral("timestamp")).toString()
                           << "Tokens:" << record.value(QStringLiteral("tokens")).toInteger(0);
        Vantorel::Log::infof("Commit ID: %s\nAnalysis: (%lld bytes)\n", commitId.toUtf8().constData(),
                             static_cast<long long>(analysisSize));
        // Appended even when empty: an element that is no object, or has no analysis object,
        // yields an empty one, so analyses keeps the length and order of the array.
        stored.analyses.append(analysis);
    }
    return stored;
}

} // namespace brantel::ai
