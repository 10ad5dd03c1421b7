// Times a 5,000,000-iteration counted Ez loop stepped through an EzSession and run through
// runEzAutomationSession, against the same loop in python3 in the same run.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "EzAutomationSession.h"
#include "EzSession.h"

using namespace brantel::automation;

namespace {

// Writes one small Ez program to a temporary directory, times it stepped directly and through the
// automation runner, then times the same count in python3. Each work function returns its own
// milliseconds, so set-up can stay outside the sample, and medianMs reduces the samples to one
// figure. The exit code depends on the runner's time against the session's, not on python3.
constexpr long iterations = 5000000;

// Needs runs of at least 1, which main ensures. With an even count this takes the upper middle
// sample: of 4 sorted times, index 2.
double medianMs(int runs, const std::function<double()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(work());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The file closes on return, which flushes the text before another reader opens the path.
void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

double sessionMs(const QString& source) {
    Vantorel::EzSession session(Vantorel::Str(source.toUtf8().constData()));
    if (!session.initialize(true, false)) {
        std::fprintf(stderr, "session: %s\n", Vantorel::orEmpty(session.errorText()));
        return -1;
    }
    session.vm()->setOutputEcho(false);
    QElapsedTimer timer;
    // Starts after initialize, so only start, the stepping and finish are timed.
    timer.start();
    session.start(session.mainLabel());
    while (session.step()) {
    }
    session.finish();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The index gives each run its own directory (run0, run1 and so on), so no run writes into the one
// before.
double runnerMs(const QString& source, const QString& root, int index) {
    AutomationRunRecord record;
    record.runDir = root + QStringLiteral("/run%1").arg(index);
    record.runId = record.runDir;
    QDir().mkpath(record.runDir);
    record.status = QStringLiteral("running");
    record.timeoutSec = 0;
    QString error;
    QElapsedTimer timer;
    timer.start();
    if (!runEzAutomationSession(source, QString(), record, AutomationHostBindings(), error) || !record.errors.isEmpty())
        std::fprintf(stderr, "runner: %s %s\n", qPrintable(error), qPrintable(record.errors.join('\n')));
    // The execute step alone: the stepping, the state files around it and the events.
    return record.steps.size() == 2 ? double(record.steps.at(1).durationMs) : double(timer.elapsed());
}

// The script times itself with perf_counter, so interpreter start-up is not counted. Up to ten
// minutes are allowed for it to finish.
double pythonMs(const QString& root) {
    const QString script = root + QStringLiteral("/loop.py");
    writeFile(script, "import time\n"
                      "def run(n):\n    s = 0\n    i = 1\n    while i <= n:\n        s = s + 1\n        i = i + 1\n"
                      "    return s\n"
                      "t = time.perf_counter()\nrun(" + QByteArray::number(qlonglong(iterations)) + ")\n"
                      "print((time.perf_counter() - t) * 1000)\n");
    QProcess python;
    python.start(QStringLiteral("python3"), {script});
    python.waitForFinished(600000);
    return python.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir root;
    const QString source = root.path() + QStringLiteral("/loop.ez");
    writeFile(source, "PROGRAM loop:\nDECLARE (i, s) INTEGER;\nSET s := 0;\nFOR i := 1 TO " +
                          QByteArray::number(qlonglong(iterations)) +
                          " DO SET s := s + 1; END FOR;\nOUTPUT s;\nEND PROGRAM loop;\n");
    int index = 0;
    const double session = medianMs(runs, [&] { return sessionMs(source); });
    const double runner = medianMs(runs, [&] { return runnerMs(source, root.path(), index++); });
    const double python = medianMs(runs, [&] { return pythonMs(root.path()); });
    std::printf("%-44s %10s %10s %8s\n", "5,000,000-iteration counted loop", "ms", "python3", "ratio");
    std::printf("%-44s %10.1f %10.1f %8.2f\n", "(a) stepped through an EzSession", session, python, session / python);
    std::printf("%-44s %10.1f %10.1f %8.2f\n", "(b) through runEzAutomationSession", runner, python, runner / python);
    std::printf("%-44s %10s %10s %8.2f\n", "(b) over (a)", "", "", runner / session);
    // Success means the runner stays under 1.5 times the plain session: 280 ms over 200 ms is 1.4
    // and gives 0, while exactly 1.5 gives 1.
    return runner / session < 1.5 ? 0 : 1;
}
