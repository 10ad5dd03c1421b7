#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "ConsoleExecutor.h"
#include "ConsoleRepoCommands.h"
#include "FakeConnectionClock.h"
#include "RepoBuilder.h"

namespace brantel::test {

// Runs console lines through a real executor with the repository families installed, headless:
// what the main window would lend is played by the members below.
class ConsoleCommandFixture : public ::testing::Test {
protected:
    ConsoleCommandFixture() {
        context.refreshRepositoryInPlace = [this](const QString& path) { refreshed.append(path); };
    }

    void install() { console::installConsoleRepositoryCommands(executor, context); }

    // What the line printed last: its result (the echo and the collectors' notes come first).
    QString output(const QString& line) {
        if (!installed) {
            install();
            installed = true;
        }
        InfoLogCapture capture;
        executor.executeConsoleCommand(Vantorel::Str(line.toUtf8().constData()));
        const QStringList lines = capture.lines();
        return lines.isEmpty() ? QString() : lines.last();
    }

    QJsonObject envelope(const QString& line) {
        const QString text = output(line + QStringLiteral(" --json"));
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
        return object;
    }

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // A repository with one commit of a.txt on main.
    RepoBuilder repository(const QString& name) {
        RepoBuilder repo(path(name));
        repo.file(QStringLiteral("a.txt"), "one\n").commitAll(QStringLiteral("first"));
        return repo;
    }

    // The repository with a bare "origin" that holds main, main tracking origin/main.
    RepoBuilder trackedRepository(const QString& name) {
        RepoBuilder origin(path(name + QStringLiteral("-origin.git")), true);
        RepoBuilder repo = repository(name);
        repo.remote(QStringLiteral("origin"), origin.path());
        repo.git({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"),
                  QStringLiteral("origin"), QStringLiteral("main")});
        return repo;
    }

    static QString fileText(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }

    static QStringList texts(const QJsonValue& value) {
        QStringList list;
        for (const QJsonValue& item : value.toArray())
            list.append(item.toString());
        return list;
    }

    // Live remote listings connect at most once every six seconds; the fleet commands list every
    // repository's remote each time, and the spacing is not what these tests are about.
    FakeConnectionClock connectionClock;
    QTemporaryDir dir;
    console::ConsoleExecutor executor;
    console::ConsoleRepositoryContext context;
    QStringList refreshed;
    bool installed = false;
};

} // namespace brantel::test
