/*
 * Gives the agent core's tests readable failure output, raw file access, a private home and a
 * ready-made run. Store tests derive from AgentStoreTest, which sets the umask before it creates
 * the home. WarningCapture gathers log warnings in one static list that a new capture empties, so
 * two should not overlap. Tests start from sampleRun and change the fields they need.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "AgentRecords.h"
#include "Log.h"
#include "TempHome.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}

namespace brantel::test {

// A file that cannot be opened and an empty one both give empty bytes.
inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper, and the calling test goes on. ASSERT also requires the
// function to return void.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline QJsonDocument readDocument(const QString& path) {
    return QJsonDocument::fromJson(readBytes(path));
}

// A fresh home per test with the usual umask, so that the store's modes are its own doing.
class AgentStoreTest : public ::testing::Test {
protected:
    AgentStoreTest() : previousMask(::umask(022)), home(std::make_unique<TempHome>()) {}
    ~AgentStoreTest() override { ::umask(previousMask); }

    // Members are initialised in the order of declaration, so the mask has to stay ahead of home.
    mode_t previousMask;
    std::unique_ptr<TempHome> home;
};

// Collects the warning channel while it lives (the store reports skipped bundles there).
class WarningCapture {
public:
    WarningCapture() {
        // The list outlives each capture, so lines from an earlier test must go first.
        lines().clear();
        Vantorel::Log::registerCallback([](Vantorel::Str message) { lines().push_back(message.c_str()); },
                                        Vantorel::Log::Warning);
    }
    ~WarningCapture() { Vantorel::Log::registerCallback(nullptr, Vantorel::Log::Warning); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> received;
        return received;
    }
};

// A run of the built-in analyst for the repository, started at the given time.
inline Agentic::AgentRunResult sampleRun(const QString& id, const QString& repo, const QString& startedAt) {
    Agentic::AgentRunResult result;
    result.ok = true;
    result.run.id = id;
    result.run.repo_path = repo;
    result.run.status = QStringLiteral("completed");
    result.run.started_at_utc = startedAt;
    result.thread.repo_path = repo;
    result.user_message.role = QStringLiteral("user");
    result.user_message.body = QStringLiteral("What changed?");
    result.assistant_message.role = QStringLiteral("assistant");
    result.answer_markdown = QStringLiteral("### Direct Answer\nNothing.");
    Agentic::AgentStep step;
    step.id = QStringLiteral("s1");
    step.step_index = 1;
    result.steps = {step};
    return result;
}

} // namespace brantel::test
