#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <memory>
#include <ostream>

#include "AgentSettings.h"
#include "AgentToolGit.h"
#include "AppTestSupport.h"
#include "DicVar.h"
#include "GitExecutable.h"
#include "RepoBuilder.h"
#include "SettingsStores.h"
#include "StrText.h"
#include "TempHome.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}

namespace analyst_test {

using brantel::test::RepoBuilder;
using brantel::test::runGit;

inline QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QStringList textsOf(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue& item : value.toArray())
        texts.append(item.toString());
    return texts;
}

// A home, the settings documents and an application object per test; git found on PATH.
class AnalystTest : public ::testing::Test {
protected:
    AnalystTest() {
        brantel::loadSettingsStores();
        brantel::settingsDocument.setString("git_select", "System");
        brantel::refreshGitSettingsSnapshot();
    }
    ~AnalystTest() override {
        Agentic::setAgentWaitLimitsForTesting({});
        brantel::settingsDocument.setString("git_select", "System");
        brantel::settingsDocument.setString("custom_git_path", "");
        brantel::refreshGitSettingsSnapshot();
    }

    // The custom git program the tools run from now on.
    void useGit(const QString& program) {
        brantel::settingsDocument.setString("git_select", "Custom");
        brantel::settingsDocument.setString("custom_git_path", brantel::toStr(program));
        brantel::refreshGitSettingsSnapshot();
    }

    // The settings a local-evidence turn takes.
    static Agentic::AgentSettingsSnapshot localSettings() {
        Agentic::AgentSettingsSnapshot settings;
        settings.runtimeMode = QStringLiteral("native_direct");
        settings.commitMessageStyle = QStringLiteral("balanced");
        settings.providerName = QStringLiteral("OpenAI");
        settings.openAIModelName = QStringLiteral("gpt-5.5");
        settings.openAIBaseUrl = QStringLiteral("https://api.openai.com/v1");
        return settings;
    }

    // The work tree of every case at once: a merge with a conflict ("UU"), a modified file, a
    // staged rename, "AM", a deletion, an untracked folder, an ignored file, "é.txt" and a name
    // with a space and quotes; a bare origin by path with a remote-only branch, and a branch
    // that is two commits ahead of its upstream and one behind.
    QString fullFixture() {
        RepoBuilder origin(home.folder("origin.git"), true);
        RepoBuilder work(home.folder("work"));
        work.file("keep.txt", "keep\n")
            .file("conflict.txt", "base\n")
            .file("old.txt", "renamed content\n")
            .file("gone.txt", "gone\n")
            .file(".gitignore", "*.log\n")
            .commitAll("first");
        work.remote("origin", origin.path());
        work.git({"push", "-q", "-u", "origin", "main"});
        work.git({"push", "-q", "origin", "main:feature/remote-only"});
        work.file("published.txt", "p\n").commitAll("published");
        work.git({"push", "-q", "origin", "main"});
        work.git({"reset", "-q", "--hard", "HEAD~1"});
        work.file("local.txt", "l\n").commitAll("local work");
        work.branch("side").checkout("side").file("conflict.txt", "side\n").commitAll("side change");
        work.checkout("main").file("conflict.txt", "main\n").commitAll("main change");
        EXPECT_NE(runGit(work.path(), {"merge", "side"}).exitCode, 0);
        work.file("keep.txt", "keep\nmore\n");
        work.git({"mv", "old.txt", "new.txt"});
        work.file("added.txt", "added\n").stage({"added.txt"}).file("added.txt", "added\nchanged\n");
        work.remove("gone.txt");
        work.file("untracked/sub/one.txt", "1\n").file("untracked/two.txt", "2\n");
        work.file("build.log", "ignored\n");
        work.file(QString::fromUtf8("é.txt"), "e\n").file("a \"q\" b.txt", "q\n");
        return work.path();
    }

    // Every path of `git status --porcelain=v1 -z`, by the letters of its code: renames under
    // the new name.
    struct ZStatus {
        QStringList untracked, conflicts, staged, added, modified, deleted;
    };
    static ZStatus readZStatus(const QString& repo) {
        ZStatus status;
        const QByteArray out = readGitBytes(repo, {"status", "--porcelain=v1", "-z"});
        const QList<QByteArray> entries = out.split('\0');
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QByteArray& entry = entries[i];
            if (entry.size() < 4)
                continue;
            const char x = entry[0], y = entry[1];
            const QString path = QString::fromUtf8(entry.mid(3));
            if (x == 'R' || x == 'C')
                ++i; // the old name follows
            const QByteArray code = entry.left(2);
            if (code == "??")
                status.untracked << path;
            else if (code.contains('U') || code == "AA" || code == "DD")
                status.conflicts << path;
            else {
                if (x != ' ' && x != '?')
                    status.staged << path;
                if (x == 'A')
                    status.added << path;
                if (y == 'M' || y == 'T')
                    status.modified << path;
                if (x == 'D' || y == 'D')
                    status.deleted << path;
            }
        }
        return status;
    }

    static QByteArray readGitBytes(const QString& repo, const QStringList& arguments) {
        QProcess git;
        git.setWorkingDirectory(repo);
        git.start("git", arguments);
        git.waitForFinished(30000);
        return git.readAllStandardOutput();
    }

    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
};

} // namespace analyst_test
