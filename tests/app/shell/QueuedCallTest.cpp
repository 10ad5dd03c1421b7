#include "QueuedCall.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <vector>

namespace {

// In the race checker's build a queued call is ordered after what its poster did before the post,
// through the suppressions that scripts/tsan gives, and a write past the post is still a race that
// it reports: no entry of tests/tsan.supp may hide a race whose one side is a queued call.
TEST(QueuedCallTest, TheRaceCheckerSeesTheHandoffAndARacePastIt) {
#if BRANTEL_RACE_CHECKER
    const std::vector<bool> rows{false, true};
#else
    // Elsewhere the call still carries what was written before the post; only the race
    // checker's build can see a race past it.
    const std::vector<bool> rows{false};
#endif
    for (const bool race : rows) {
        SCOPED_TRACE(race ? "written after the post" : "written before the post");
        QProcess driver;
        driver.start(brantel::test::programDir() + "/brantel_queued_handoff_driver",
                     {race ? QStringLiteral("after") : QStringLiteral("before")});
        ASSERT_TRUE(driver.waitForFinished(120000));
        const QString errors = QString::fromLocal8Bit(driver.readAllStandardError());
        EXPECT_EQ(errors.contains(QStringLiteral("ThreadSanitizer: data race")), race) << errors.toStdString();
        EXPECT_EQ(driver.exitCode() != 0, race) << errors.toStdString();
        // The race's read sees either value.
        if (!race) {
            EXPECT_EQ(driver.readAllStandardOutput().trimmed(), QByteArray("1"));
        }
    }
}

} // namespace
