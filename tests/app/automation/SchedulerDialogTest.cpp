#include "SchedulerDialog.h"

#include "AppData.h"
#include "AppTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

using namespace brantel;
using brantel::automation::SchedulerDialog;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class SchedulerDialogTest : public ::testing::Test {
protected:
    void TearDown() override { SchedulerDialog::setIntervalsForTesting(30000, 1000); }
    test::TempHome home;
    test::OffscreenApp app;
    QString folder = QString::fromUtf8(appDataFolder().c_str());
};

TEST_F(SchedulerDialogTest, LoadsBothFilesAndArmsTheCheckThirtySecondsLater) {
    writeFile(folder + "scheduler.json", R"([{"name":"nightly"},{"name":"hourly"}])");
    writeFile(folder + "scheduler_history.json", R"([{"result":"ok"}])");
    SchedulerDialog dialog(nullptr, nullptr);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(dialog.tasks().size(), 2);
    EXPECT_EQ(dialog.tasks()[1].toObject().value("name").toString(), "hourly");
    EXPECT_EQ(dialog.history().size(), 1);
    EXPECT_TRUE(dialog.startDelayTimer()->isSingleShot());
    EXPECT_EQ(dialog.startDelayTimer()->interval(), 30000);
    EXPECT_TRUE(dialog.startDelayTimer()->isActive());
    EXPECT_EQ(dialog.dueTaskTimer()->interval(), 1000);
    EXPECT_FALSE(dialog.dueTaskTimer()->isActive());
}

TEST_F(SchedulerDialogTest, MissingOrBrokenFilesLeaveEmptyListsAndTheCheckStartsAfterTheDelay) {
    writeFile(folder + "scheduler.json", "{\"not\":\"an array\"}");
    SchedulerDialog::setIntervalsForTesting(20, 5);
    SchedulerDialog dialog(nullptr, nullptr);
    EXPECT_TRUE(dialog.tasks().isEmpty());
    EXPECT_TRUE(dialog.history().isEmpty());
    QSignalSpy checks(dialog.dueTaskTimer(), &QTimer::timeout);
    EXPECT_TRUE(checks.wait(10000));
    EXPECT_TRUE(dialog.dueTaskTimer()->isActive());
}

} // namespace
