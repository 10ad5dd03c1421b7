// The other process of the cancel tests: waits until the run named on the command line is
// running (and, when a fourth argument names a file, until that file has content: the step the
// cancel is meant for has begun), asks the run store to cancel it, as `automation cancel` does,
// and prints "cancelled". The first two arguments are the test program's organization and
// application names, so that the application-data folder, and with it the run store, is the
// test's own.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

#include "AutomationRunHistory.h"
#include "AutomationRunStore.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QCoreApplication::setOrganizationName(QString::fromLocal8Bit(argv[1]));
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[2]));
    const QString runId = QString::fromLocal8Bit(argv[3]);
    const QString startedFile = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    using namespace brantel::automation;
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        AutomationRunInspection inspection;
        const bool begun = startedFile.isEmpty() || QFileInfo(startedFile).size() > 0;
        if (begun && inspectAutomationRun(runId, inspection) && inspection.summary.status == QLatin1String("running")) {
            QString error;
            if (!requestAutomationCancel(runId, &error)) {
                std::fprintf(stderr, "%s\n", error.toUtf8().constData());
                return 1;
            }
            std::puts("cancelled");
            return 0;
        }
        QThread::msleep(10);
    }
    return 3;
}
