/*
 * Gives the run tests their shared tools: writing files and definitions, reading bundle files
 * back, moving a remote ahead, and dispatching a run. A test sets up its files first, may change
 * `runContext`, and then calls `run()`, which builds a request and hands both to the dispatcher.
 * The context lives as long as the test's fixture object, so a hook set on it applies to the later
 * runs of the same test.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <ostream>

#include "AutomationRunDispatcher.h"
#include "AutomationRunStore.h"
#include "ConsoleCommandFixture.h"
#include "QtTestPrint.h"
#include "RepoBuilder.h"

namespace brantel::test {

// The console fixture's repositories, with the run dispatcher's context beside them.
class AutomationRunsTest : public ConsoleCommandFixture {
protected:
    static void write(const QString& file, const QByteArray& bytes) {
        // Opening a file does not create its folders, so the parents are made first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        // A failed assertion leaves this function but not the calling test, which goes on without
        // the file.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(bytes);
    }

    // A missing or malformed file reads as an empty object, so a test fails on the value it looks
    // for.
    static QJsonObject readObject(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()).object() : QJsonObject();
    }

    static QJsonArray readArray(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()).array() : QJsonArray();
    }

    // A definition file in the repository's automation folder.
    static void definition(const QString& repoPath, const QString& id, const QByteArray& nodes,
                           const QByteArray& extra = {}) {
        // The JSON is put together as text. `nodes` holds the array's elements without brackets,
        // `extra` whole members with a trailing comma, and the id is not escaped, so it must be
        // free of quotes and backslashes.
        write(repoPath + QStringLiteral("/.brantel/automation/") + id + QStringLiteral(".automation.json"),
              "{\"id\": \"" + id.toUtf8() + "\", \"name\": \"" + id.toUtf8() + " flow\", " + extra +
                  "\"nodes\": [" + nodes + "]}");
    }

    // A second clone pushes one more commit to the bare origin of trackedRepository(name), so
    // that the first one is one commit behind.
    void advanceOrigin(const QString& name) {
        RepoBuilder other(path(name + QStringLiteral("-other")));
        other.remote(QStringLiteral("origin"), path(name + QStringLiteral("-origin.git")));
        // `origin/main` is known to this clone only after the fetch, so the checkout has to follow
        // it. Starting from that commit makes the later push a plain fast-forward.
        other.git({QStringLiteral("fetch"), QStringLiteral("-q"), QStringLiteral("origin")});
        other.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-B"), QStringLiteral("main"),
                   QStringLiteral("origin/main")});
        other.file(QStringLiteral("b.txt"), "two\n").commitAll(QStringLiteral("second"));
        other.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"), QStringLiteral("main")});
    }

    automation::AutomationRunOutcome run(const QString& target, const QString& repoPath,
                                         const std::function<void(automation::AutomationRunRequest&)>& adjust = {}) {
        automation::AutomationRunRequest request;
        request.target = target;
        request.repoPath = repoPath;
        // Applied last, so it may also replace the target and the repository set above.
        if (adjust)
            adjust(request);
        return automation::dispatchAutomationRun(runContext, request);
    }

    automation::AutomationRunContext runContext;
};

} // namespace brantel::test
