// The AI analysis jobs' replies: stored analyses, the signals, and names that must not leave
// the ai_analysis folder.
#include "JobManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "AppData.h"
#include "AppTestSupport.h"
#include "HttpFake.h"
#include "TempHome.h"

namespace {

// Gives JobManager real QNetworkReply objects, fetched from a fake server on this machine, so
// status and body reach onReplyFinished the way a network request delivers them.
class JobManagerTest : public testing::Test {
protected:
    // The job manager's handling of one reply with that status and body.
    void deliver(JobManager& jobs, int status, const QByteArray& body)
    {
        brantel::test::HttpFake server;
        ASSERT_TRUE(server.listen());
        server.route("GET", "/api/jobs/add", brantel::test::HttpResponse(status, "application/json", body));
        QNetworkAccessManager network;
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(server.baseUrl() + "/api/jobs/add")));
        // The request runs asynchronously, so a local event loop waits for finished;
        // onReplyFinished then reads a complete reply.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        jobs.onReplyFinished(reply);
        // Carries out pending deleteLater calls now, while the network manager that owns the reply
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
};

TEST_F(JobManagerTest, AnAnalysisIsStoredAndEmittedBeforeTheJobId)
{
    JobManager jobs;
    // The spies must be connected before deliver runs, because a signal emitted earlier would not
    // be counted.
    QSignalSpy analyses(&jobs, &JobManager::jobAnalysis);
    QSignalSpy added(&jobs, &JobManager::jobAddedSuccessfully);
    deliver(jobs, 200,
            R"({"job_id": 7, "repository_name": "repo", "commit_sha": "abc123", "analysis": {"security_status": "High"}})");
    ASSERT_EQ(analyses.size(), 1);
    EXPECT_EQ(analyses[0][0].toString(), "abc123");
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][0].toInt(), 7);
    // The analysis is stored under the repository name and commit hash from the reply; the file
    // holds the inner "analysis" object, so security_status sits at its top level.
    QFile stored(brantel::aiAnalysisFilePath("repo", "abc123"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << stored.fileName().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(stored.readAll()).object().value("security_status").toString(), "High");
}

TEST_F(JobManagerTest, RepliesWithoutAnalysisBadNamesAndFailuresTakeTheirOwnRoads)
{
    struct Case {
        int status;
        QByteArray body;
        int added, analyses, failed;
    };
    // Row one has no analysis, so just the job signal comes. Row two has no job_id and a name that
    // climbs out of its folder, yet both the job and the analysis signals are still emitted. Row
    // three shows that a 200 with a broken body fails, and row four that a 500 fails even though
    // its body holds a job id.
    const std::vector<Case> cases{
        {200, R"({"job_id": 7})", 1, 0, 0},
        {200, R"({"repository_name": "../up", "commit_sha": "c1", "analysis": {}})", 1, 1, 0},
        {200, "not json", 0, 0, 1},
        {500, R"({"job_id": 3})", 0, 0, 1},
    };
    for (const Case& c : cases) {
        // A new manager and new spies for each row keep the counts from adding up across rows.
        JobManager jobs;
        QSignalSpy analyses(&jobs, &JobManager::jobAnalysis);
        QSignalSpy added(&jobs, &JobManager::jobAddedSuccessfully);
        QSignalSpy failed(&jobs, &JobManager::jobAdditionFailed);
        deliver(jobs, c.status, c.body);
        EXPECT_EQ(added.size(), c.added) << c.body.constData();
        EXPECT_EQ(analyses.size(), c.analyses) << c.body.constData();
        EXPECT_EQ(failed.size(), c.failed) << c.body.constData();
    }
    // The name "../up" from row two must leave nothing behind in these two places, where joining
    // it to a path could have put a folder.
    EXPECT_FALSE(QFile::exists(home.path() + "/.local/share/up"));
    EXPECT_FALSE(QDir(home.appData("brantel_app_ai_tests") + "/up").exists());
}

} // namespace
