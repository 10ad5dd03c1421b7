#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QThread>

namespace brantel::test {

// A program that git runs at one step of its work (an upload-pack, a smudge filter) and that
// stops there: it marks that it started and waits until the test releases it (at most 30 s), then
// runs the real command with its arguments. A test kills or cancels at that step. Header-only.
class BlockingStep {
public:
    BlockingStep(const QString& folder, const QString& name, const QByteArray& thenRun)
        : script(folder + "/" + name), startedMark(folder + "/" + name + ".started"),
          releaseMark(folder + "/" + name + ".release") {
        QDir().mkpath(folder);
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\ntouch '" + startedMark.toUtf8() + "'\ni=0\nwhile [ ! -e '" + releaseMark.toUtf8() +
                       "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nexec " + thenRun + " \"$@\"\n");
            file.close();
        }
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return script; }
    bool waitStarted(int deadlineMs = 30000) const {
        const QDeadlineTimer deadline(deadlineMs);
        while (!QFile::exists(startedMark)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }
    bool started() const { return QFile::exists(startedMark); }
    void release() const {
        QFile file(releaseMark);
        file.open(QIODevice::WriteOnly);
    }

private:
    QString script;
    QString startedMark;
    QString releaseMark;
};

} // namespace brantel::test
