/*
 * Prepares the process for scheduler tests and gives them helpers that write task and history
 * files, read them back and run one pass at a chosen time. A test writes its rows as JSON, makes a
 * dialog and calls passAt, which moves the shared clock before the pass. The clock hook and the
 * timer intervals outlive a single fixture object, so the constructor sets them and the destructor
 * puts them back.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

#include <ctime>
#include <memory>

#include "AppData.h"
#include "AppTestSupport.h"
#include "SchedulerDialog.h"
#include "SchedulerReports.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"

namespace brantel::test {

// A scheduler in a fresh home: a time zone with daylight saving, the switch on, and a clock the
// test sets. Passes run only when the test calls checkAndExecuteTasks.
class SchedulerTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so TZ is already set when tzset makes the C library
    // reread it, and the stores load with the temporary home in place.
    SchedulerTest() {
        ::tzset();
        brantel::loadSettingsStores();
        setSwitch("Enable");
        // The lambda reads the member at each call, so assigning clock is enough to move the time.
        // It holds `this`, which is why the destructor has to drop it.
        automation::setSchedulerClockForTesting([this] { return clock; });
        // The timers never fire during a test: it drives every pass itself.
        automation::SchedulerDialog::setIntervalsForTesting(3600 * 1000, 3600 * 1000);
    }
    ~SchedulerTest() override {
        automation::setSchedulerClockForTesting({});
        automation::SchedulerDialog::setIntervalsForTesting(30000, 1000);
        ::tzset();
    }

    // nullptr: no "scheduler" key at all.
    static void setSwitch(const char* value) {
        if (!value) {
            // Removing the file alone would leave the old value in the document in memory, so the
            // stores are loaded again.
            QFile::remove(file("settings.json"));
            brantel::loadSettingsStores();
            return;
        }
        brantel::settingsDocument.setString("scheduler", Vantorel::Str(value));
        brantel::settingsDocument.save();
    }

    // Folder and name are joined without a separator, so the folder text has to end in one.
    static QString file(const char* name) { return toQString(appDataFolder()) + QLatin1String(name); }

    static void writeJson(const char* name, const QJsonArray& array) {
        QFile out(file(name));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(array).toJson());
    }
    static void writeBytes(const char* name, const QByteArray& bytes) {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    static QJsonArray readJson(const char* name) {
        QFile in(file(name));
        // A missing file, broken JSON and a root that is not an array all read as an empty array,
        // so a test can't tell them apart from this result.
        return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()).array() : QJsonArray();
    }

    static QDateTime at(const char* text) {
        // Text without an offset is taken as local time, here Berlin; text that doesn't parse
        // gives an invalid QDateTime.
        return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    }

    // A "scheduler.json" row with the fields the checks read.
    static QJsonObject taskRow(const QString& repeatability, const char* start, int interval = 1,
                               const QString& action = QStringLiteral("Push"),
                               const QString& path = QStringLiteral("/srv/repo")) {
        return QJsonObject{{"enabled", true},           {"repository", "repo"},  {"repoPath", path},
                           {"remote", "origin"},        {"branch", "main"},      {"key", ""},
                           {"repeatability", repeatability}, {"interval", interval}, {"action", action},
                           {"startDateTime", QString::fromLatin1(start)},        {"repeatCount", 0}};
    }
    // A history entry of that row run at `when`.
    static QJsonObject historyOf(const QJsonObject& row, const char* when, bool success = true) {
        QJsonObject entry;
        // Taken from the row itself, so that entry and task agree on these fields.
        for (const char* key : {"action", "repository", "repoPath", "remote", "branch", "key"})
            entry.insert(key, row.value(key));
        entry.insert("taskId", 1);
        entry.insert("automationRunId", "");
        entry.insert("executionTime", QString::fromLatin1(when));
        entry.insert("success", success);
        return entry;
    }

    std::unique_ptr<automation::SchedulerDialog> makeDialog(QWidget* parent = nullptr, tree::GitTree* tree = nullptr) {
        return std::make_unique<automation::SchedulerDialog>(parent, tree);
    }

    // A pass at `when`.
    void passAt(automation::SchedulerDialog& dialog, const QDateTime& when) {
        clock = when;
        dialog.checkAndExecuteTasks();
    }

    // Members are destroyed in reverse order: the application goes first, then the home, and TZ is
    // restored last.
    EnvGuard zone{"TZ", "Europe/Berlin"};
    TempHome home;
    OffscreenApp app;
    QDateTime clock = QDateTime(QDate(2026, 6, 10), QTime(12, 0));
};

} // namespace brantel::test
