#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <signal.h>

#include "GitExecutable.h"
#include "SettingsStores.h"

namespace brantel::test {

// A shell script that stands as the settings' "Custom" git while it lives. Header-only, for
// test programs that link the shell.
class CustomGit {
public:
    CustomGit(const QString& script, const QByteArray& text) : script(script) {
        QDir().mkpath(QFileInfo(script).absolutePath());
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
            file.close();
        }
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        previousSelect = settingsDocument.getString("git_select", Vantorel::Str());
        previousCustom = settingsDocument.getString("custom_git_path", Vantorel::Str());
        settingsDocument.setString("git_select", Vantorel::Str("Custom"));
        settingsDocument.setString("custom_git_path", Vantorel::Str(script.toUtf8().constData()));
        refreshGitSettingsSnapshot();
    }
    ~CustomGit() {
        settingsDocument.setString("git_select", previousSelect);
        settingsDocument.setString("custom_git_path", previousCustom);
        refreshGitSettingsSnapshot();
    }
    CustomGit(const CustomGit&) = delete;
    CustomGit& operator=(const CustomGit&) = delete;

    QString path() const { return script; }
    // The real git, for a script to end in.
    static QByteArray realGit() { return QStandardPaths::findExecutable(QStringLiteral("git")).toUtf8(); }

private:
    QString script;
    Vantorel::Str previousSelect;
    Vantorel::Str previousCustom;
};

// A git that hangs on the commands named, as on a remote that never answers: the script starts a
// waiting child, writes the child's and its own process id to a file and waits; every other
// command goes to the real git.
class SlowGit {
public:
    SlowGit(const QString& folder, const QStringList& slowCommands, int seconds = 30)
        : pidFile(folder + QStringLiteral("/slow-git.pids")),
          git(folder + QStringLiteral("/slow-git"),
              "#!/bin/sh\nfor argument in \"$@\"; do\n  case \"$argument\" in\n    " +
                  slowCommands.join(QLatin1Char('|')).toUtf8() + ")\n      sleep " + QByteArray::number(seconds) +
                  " </dev/null >/dev/null 2>&1 &\n      echo \"$! $$\" >> '" + pidFile.toUtf8() +
                  "'\n      wait\n      exit 1;;\n  esac\ndone\nexec '" + CustomGit::realGit() + "' \"$@\"\n") {}

    QString path() const { return git.path(); }

    // The ids of every hanging script and its child so far.
    QList<qint64> processIds() const {
        QList<qint64> ids;
        QFile file(pidFile);
        if (!file.open(QIODevice::ReadOnly))
            return ids;
        for (const QByteArray& word : file.readAll().simplified().split(' '))
            if (!word.isEmpty())
                ids.append(word.toLongLong());
        return ids;
    }

    // True once every hanging script and child has ended (waits up to the deadline).
    bool allEnded(int deadlineMs = 10000) const {
        const QDeadlineTimer deadline(deadlineMs);
        for (;;) {
            bool alive = false;
            for (qint64 id : processIds())
                alive = alive || ::kill(pid_t(id), 0) == 0 || errno != ESRCH;
            if (!alive)
                return true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
    }

private:
    QString pidFile;
    CustomGit git;
};

} // namespace brantel::test
