// Stored reviews and job analyses on a disk that fills up: the write fails and says so in the
// log, and the file that was there stays whole.
#include "AppData.h"
#include "JobManager.h"
#include "Log.h"
#include "StoredReviews.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <string>

#include "AppTestSupport.h"
#include "FileSizeLimit.h"
#include "HttpFake.h"
#include "TempHome.h"

namespace {

// At namespace scope because keepWarning() is a free function with no object to write to. SetUp()
// empties it, so a test does not find the warnings of the test before it.
std::string loggedWarnings;

// A message without text counts as an empty one, since appending a null pointer to a std::string
// is undefined.
void keepWarning(Vantorel::Str message) {
    loggedWarnings += message.c_str() ? message.c_str() : "";
}

// A file that cannot be opened reads as empty, just like an empty file. Hence both tests check
// what they read before the failed write: two empty results would compare equal and prove nothing.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Larger than the limit the writes run under.
const QString largeText(200000, QLatin1Char('r'));
// 16384 bytes: the small reviews fit, while the 200000 one-byte characters of largeText are about
// twelve times too long.
constexpr rlim_t limitBytes = 16 * 1024;

// home is declared before app, so the temporary home exists before the application is made and
// outlasts it.
class AnalysisFileWriteTest : public testing::Test {
protected:
    void SetUp() override {
        loggedWarnings.clear();
        Vantorel::Log::registerCallback(keepWarning, Vantorel::Log::Warning);
    }
    void TearDown() override { Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Warning); }

    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
};

TEST_F(AnalysisFileWriteTest, AReviewThatDoesNotFitFailsAndKeepsTheLastOne) {
    const QString repository = home.folder("repo");
    const QString commit = QStringLiteral("abc123def4567890");
    ASSERT_TRUE(brantel::ai::saveReviewFile(repository, commit, QJsonObject{{"summary", "first"}}));
    const QString path = brantel::ai::reviewFilePath(repository, commit);
    const QByteArray before = contents(path);
    ASSERT_FALSE(before.isEmpty());
    // The first save ran without the limit, so there is a whole file to lose. The lambda can
    // return just one value and therefore joins both conditions: the save returned false and the
    // warning was logged.
    EXPECT_TRUE(brantel::test::succeedsUnderFileSizeLimit(limitBytes, [&] {
        const bool saved = brantel::ai::saveReviewFile(repository, commit, QJsonObject{{"summary", largeText}});
        return !saved && loggedWarnings.find("Failed to save analysis to file") != std::string::npos;
    })) << "the short write was not reported";
    EXPECT_EQ(contents(path), before);
    // The one entry is the review itself. Its name starts with a dot, so QDir::Hidden is needed to
    // see it, and a leftover under whatever name would make the count 2.
    EXPECT_EQ(QDir(repository).entryList(QDir::Files | QDir::Hidden).size(), 1) << "a temporary file was left";
}

TEST_F(AnalysisFileWriteTest, AJobAnalysisThatDoesNotFitIsReportedAndKeepsTheLastOne) {
    brantel::test::HttpFake server;
    ASSERT_TRUE(server.listen());
    // Both bodies name the same repository and commit and so lead to the same file; the job
    // numbers differ, so the warning can be tied to job 8.
    const QByteArray small = R"({"job_id": 7, "repository_name": "repo", "commit_sha": "abc123", "analysis": {"a": "first"}})";
    const QByteArray large = QJsonDocument(QJsonObject{{"job_id", 8},
                                                       {"repository_name", "repo"},
                                                       {"commit_sha", "abc123"},
                                                       {"analysis", QJsonObject{{"a", largeText}}}})
                                 .toJson(QJsonDocument::Compact);
    QNetworkAccessManager network;
    // Routes the path anew for each body and returns the reply finished but unread, as
    // onReplyFinished() expects it.
    const auto reply = [&](const QByteArray& body) {
        server.route("GET", "/api/jobs/add", brantel::test::HttpResponse(200, "application/json", body));
        QNetworkReply* answer = network.get(QNetworkRequest(QUrl(server.baseUrl() + "/api/jobs/add")));
        QEventLoop loop;
        QObject::connect(answer, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        return answer;
    };
    JobManager jobs;
    jobs.onReplyFinished(reply(small));
    const QString path = brantel::aiAnalysisFilePath("repo", "abc123");
    const QByteArray before = contents(path);
    ASSERT_TRUE(before.contains("first"));
    // Fetched before the limit applies, so that the limit covers the handling of the reply and not
    // the download.
    QNetworkReply* answer = reply(large);
    EXPECT_TRUE(brantel::test::succeedsUnderFileSizeLimit(limitBytes, [&] {
        jobs.onReplyFinished(answer);
        return loggedWarnings.find("The analysis of job 8 could not be saved") != std::string::npos;
    })) << "the short write was not reported";
    EXPECT_EQ(contents(path), before);
    // No event loop runs after this point, so replies given to deleteLater() are deleted here,
    // while their network manager still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
