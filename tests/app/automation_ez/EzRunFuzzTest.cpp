#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>
#include <string>
#include <vector>

#include "EzAutomationSession.h"

namespace {

using namespace brantel::automation;

// Programs of the kinds the runs test: repository calls with externs, a bounded loop, a routine,
// a .d module with an initialiser.
const std::vector<std::pair<const char*, std::string>>& seeds() {
    static const std::vector<std::pair<const char*, std::string>> programs = {
        {"ez",
         "PROGRAM deploy:\nEXTERN PROCEDURE BRANTEL_REPO_STATUS(path STRING);\n"
         "EXTERN PROCEDURE BRANTEL_SYNC_FETCH(path STRING);\nDECLARE n INTEGER;\n"
         "EXTERN BRANTEL_LAST_OK INTEGER;\nEXTERN BRANTEL_LAST_STATUS STRING;\nEXTERN REPO_STATUS_JSON STRING;\n"
         "CALL BRANTEL_REPO_STATUS(\"\");\nCALL BRANTEL_SYNC_FETCH(\"../elsewhere\");\n"
         "OUTPUT BRANTEL_LAST_OK, BRANTEL_LAST_STATUS, REPO_STATUS_JSON;\nEND PROGRAM deploy;\n"},
        {"ez",
         "PROGRAM q:\nDECLARE (i, s) INTEGER;\nDECLARE t STRING;\nDECLARE a ARRAY [1:3] OF INTEGER;\n"
         "FUNCTION sq(x INTEGER) INTEGER:\n  RETURN x * x;\nEND FUNCTION sq;\nSET s := 0;\n"
         "FOR i := 1 TO 300 DO SET s := s + sq(i); END FOR;\nFOR i := 1 TO 3 DO SET a[i] := i; END FOR;\n"
         "SET t := \"s=\" + s;\nIF s > 50 THEN OUTPUT t; ELSE OUTPUT 1.5; FI;\nEND PROGRAM q;\n"},
        {"d",
         "import std.stdio;\nextern brantel_last_ok INTEGER;\nint g = 41;\n"
         "extern void BRANTEL_BRANCH_LIST(string path);\n"
         "void show(int k) {\n  writeln(k);\n}\nvoid main() {\n  g++;\n  BRANTEL_BRANCH_LIST(\"\");\n"
         "  show(g);\n  writeln(\"g=\", g, brantel_last_ok);\n}\n"},
    };
    return programs;
}

bool fakeAction(const AutomationHostRequest& request, AutomationHostResult& result, const void*) {
    result.output.insert(QStringLiteral("repo_path"), request.repoPath);
    result.warnings.append(QStringLiteral("fake"));
    return true;
}

// Truncations and byte flips of every seed run to a recorded outcome: both steps, a status the
// runner may leave, within the one-second limit. The sanitizers report everything else.
TEST(EzRunFuzz, DamagedProgramsEndWithARecordedOutcome) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AutomationHostBindings bindings;
    bindings.repoStatus = bindings.syncStatus = bindings.syncFetch = bindings.syncPullFfOnly = bindings.remoteList =
        bindings.branchList = &fakeAction;
    bindings.repoPath = root.path();
    const QString currentDirectory = QDir::currentPath();
    std::mt19937 random(20261216);
    int run = 0;
    for (const auto& [suffix, seed] : seeds()) {
        for (int i = 0; i < 40; ++i, ++run) {
            std::string text = seed;
            if (i % 2 == 0) {
                text.resize(std::uniform_int_distribution<size_t>(0, text.size())(random));
            } else {
                for (int flips = 1 + i % 4; flips > 0; --flips)
                    text[std::uniform_int_distribution<size_t>(0, text.size() - 1)(random)] =
                        char(std::uniform_int_distribution<int>(0, 255)(random));
            }
            const QString dir = root.path() + QStringLiteral("/run%1").arg(run);
            QDir().mkpath(dir);
            const QString source = dir + QStringLiteral("/damaged.") + QLatin1String(suffix);
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.data(), qint64(text.size()));
            file.close();
            AutomationRunRecord record;
            record.runDir = dir + QStringLiteral("/bundle");
            record.runId = record.runDir;
            QDir().mkpath(record.runDir);
            record.status = QStringLiteral("running");
            record.timeoutSec = 1;
            QString error;
            SCOPED_TRACE(text);
            ASSERT_TRUE(runEzAutomationSession(source, QString(), record, bindings, error)) << error.toStdString();
            ASSERT_EQ(record.steps.size(), 2);
            EXPECT_TRUE(record.status == QLatin1String("running") || record.status == QLatin1String("timed-out"))
                << record.status.toStdString();
            EXPECT_EQ(QDir::currentPath(), currentDirectory);
        }
    }
}

} // namespace
