/*
 * Checks the stored acceptance of the agreement through its real JSON file:
 * recordAgreementAccepted() writes it at agreementRecordPath(), and agreementAccepted() answers
 * from what lies there. The tests read back a recorded date, plant unusable contents with write(),
 * and block the path with a folder.
 */
#include "AgreementRecord.h"
#include "AppTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace brantel;

namespace {

class AgreementRecordTest : public ::testing::Test {
protected:
    // Truncating keeps a longer earlier row from leaving its tail behind, and the file closes on
    // return, so the content is flushed before the caller reads it.
    void write(const QByteArray& content) {
        QDir().mkpath(QFileInfo(agreementRecordPath()).path());
        QFile file(agreementRecordPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Declared before app, so the home is set up first and torn down last.
    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(AgreementRecordTest, AcceptanceIsRecordedWithItsDateInTheDataFolder) {
    EXPECT_EQ(agreementRecordPath(),
              home.appData(QCoreApplication::applicationName()) + "/eula_acceptance.json");
    EXPECT_FALSE(agreementAccepted());

    // Whole seconds, since ISO text may drop milliseconds and the comparison below would then
    // fail.
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 30, 5));
    ASSERT_TRUE(recordAgreementAccepted(when));
    EXPECT_TRUE(agreementAccepted());

    QFile file(agreementRecordPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(record.value("eula_accepted"), true);
    EXPECT_EQ(QDateTime::fromString(record.value("eula_accepted_date").toString(), Qt::ISODate), when);
}

TEST_F(AgreementRecordTest, DamagedOrRefusingRecordsCountAsNotAccepted) {
    // Only the last two rows are JSON objects; there the value must be the boolean true, not
    // merely present.
    const std::pair<QByteArray, const char*> rows[] = {
        {"", "empty"},
        {"{\"eula_accepted\": tru", "cut short"},
        {"[true]", "not an object"},
        {"{\"eula_accepted\": false}", "refused"},
        {"{\"eula_accepted\": \"yes\"}", "not a boolean"},
    };
    for (const auto& [content, name] : rows) {
        SCOPED_TRACE(name);
        write(content);
        EXPECT_FALSE(agreementAccepted());
    }
}

TEST_F(AgreementRecordTest, UnwritableRecordReportsFailure) {
    // A folder standing where the record belongs cannot be replaced by a file.
    QDir().mkpath(agreementRecordPath());
    EXPECT_FALSE(recordAgreementAccepted());
    EXPECT_FALSE(agreementAccepted());
}

} // namespace
