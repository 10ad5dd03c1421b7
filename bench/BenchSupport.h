// What the benchmarks share: medians of timed runs, a reference command's time, the event
// loop waited on, the largest gap of the GUI thread, peak memory and a home of their own.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace brantel::bench {

// The middle value (the upper of the two middle ones), 0 for none.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The median of runs timed calls of work, in milliseconds.
inline double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The same after one untimed run of work: page cache, first allocations, first uploads.
inline double warmedMedianMs(int runs, const std::function<void()>& work)
{
    work();
    return medianMs(runs, work);
}

// Runs program with arguments in folder (or the current one), its output read and dropped.
inline void runProgram(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(600000);
}

// Runs git in folder under a fixed identity, its output dropped; its exit code.
inline int git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("git"), QStringList{"-c", "user.name=Bench", "-c", "user.email=bench@example.org"} +
                                             arguments);
    process.waitForFinished(-1);
    return process.exitCode();
}

// Runs the event loop until done() holds; false after ten minutes. The loop sleeps while no
// event comes (a tick every 5 ms looks at done() meanwhile): a wait that polled would hold a core
// of its own, which on a machine of two is half of what the work under test has.
inline bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() > 600000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A timer ticking every millisecond on the GUI thread: the largest time between two of its ticks
// is the longest the thread could not answer. Between ticks the thread sleeps: a zero-interval
// timer would hold a core of its own, which on two cores is half of what the work under test has.
class GuiGapProbe {
public:
    GuiGapProbe()
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            largest = std::max(largest, now - last);
            last = now;
        });
    }
    void start()
    {
        largest = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    // The largest gap so far, counting the one up to now, in milliseconds.
    double stop()
    {
        timer.stop();
        largest = std::max(largest, clock.nsecsElapsed() - last);
        return double(largest) / 1e6;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 largest = 0;
};

// A warmed median with the largest GUI-thread gap of the timed runs and, apart, of the warming
// run before them: in the first measurement of a process that run holds the window's first
// frames and, under software OpenGL, Mesa compiling each shader on its first draw.
struct Timed {
    double ms = 0;
    double gapMs = 0;
    double firstGapMs = 0;
};

// work timed so, with the probe running through each call; the warming run also paints what it
// showed before its gap is taken.
inline Timed timedWithProbe(int runs, const std::function<void()>& work)
{
    Timed result;
    GuiGapProbe probe;
    const auto probed = [&](double& gap, bool paint) {
        probe.start();
        work();
        if (paint)
            QCoreApplication::processEvents();
        gap = std::max(gap, probe.stop());
    };
    probed(result.firstGapMs, true);
    result.ms = medianMs(runs, [&] { probed(result.gapMs, false); });
    return result;
}

// The peak resident size of this process, in MiB.
inline double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The peak resident size of a run of a command, in MiB: the largest of the children waited
// for so far (call it before other children run, or with the same command).
inline double peakResidentOfCommandMiB(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QStringList shellArguments{"-c", "\"$@\" >/dev/null 2>&1; exit $?", "peak", program};
    shellArguments += arguments;
    process.start("bash", shellArguments);
    process.waitForFinished(600000);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A temporary HOME with XDG folders, so that a program under test keeps the user's settings
// and logs untouched. Set before the application object is made.
class BenchHome {
public:
    BenchHome()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    }
    QString path() const { return home.path(); }

private:
    QTemporaryDir home;
};

// One line of a comparison: the reference, the program, their ratio.
inline void printRatio(const char* what, double reference, double measured)
{
    std::printf("%-44s %9.1f ms  (ratio %.2f)\n", what, measured, reference > 0 ? measured / reference : 0.0);
}

// The factor between the full size's time and the quarter size's (about 4 when linear).
inline void printScaling(const char* what, double quarter, double full)
{
    std::printf("scaling of %-34s %.2fx for 4x the size\n", what, quarter > 0 ? full / quarter : 0.0);
}

} // namespace brantel::bench
