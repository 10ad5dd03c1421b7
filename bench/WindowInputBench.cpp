// Times the main window, built as the program's entry builds it, on a large work tree: its
// opening of the repository and its full refresh (the Update button), against git in the same
// run: when the explorer's rows with their status are shown against `git status
// --porcelain=v2`, when their line counts are against `git diff --numstat`, when the graph has
// replaced the loading screen; and how the window answers meanwhile: a click on its File menu
// every 100 ms as the X server delivers it, each timed from its sending until the menu's
// window maps, beside the same clicks on the idle window. The clicks of a refresh are those
// sent while it runs and for two seconds after it ended (what it left to paint).
// Needs the xcb platform (an X server, Xvfb will do).
// Usage: brantel_window_input_bench REPOSITORY [REFRESHES]

#include "BenchSupport.h"
#include "SlowEvents.h"
#include "ConsoleDialog.h"
#include "ConsoleWindowSetup.h"
#include "Corvane.h"
#include "CorvaneForm.h"
#include "CredentialCallback.h"
#include "GitMainWindow.h"
#include "GitRuntimeContext.h"
#include "MainWindowForm.h"
#include "SettingsStores.h"
#include "GuiEvents.h"
#include "Themes.h"
#include "WindowConsoleCommands.h"
#include "XInput.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace brantel::bench;
using Clock = std::chrono::steady_clock;

namespace {

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Clicks on the File menu's title that the X server delivers to the window, one every 100 ms
// (or at once when the last one took longer), from a thread of their own so that a busy GUI
// thread does not hold the sending back; the first as soon as the window maps. Each is timed
// until the menu's window maps, seen on a connection of the probe's own; Escape then closes the
// menu and, once it is unmapped, the next click follows.
class MenuClicks {
public:
    struct Click {
        Clock::time_point sent;
        double ms = 0;
    };

    MenuClicks(xcb_window_t window, QPoint inWindow, QPoint global)
        : window(window), inWindow(inWindow), global(global)
    {
    }
    ~MenuClicks() { stop(); }

    void start()
    {
        running = true;
        sender = std::thread([this] { run(); });
    }
    void stop()
    {
        running = false;
        if (sender.joinable())
            sender.join();
    }
    // The clicks sent within [from, to).
    std::vector<Click> between(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard guard(lock);
        std::vector<Click> found;
        for (const Click& click : clicks)
            if (click.sent >= from && click.sent < to)
                found.push_back(click);
        return found;
    }
    int unanswered() const { return lost.load(); }
    // When the window mapped (the first click's sending), once it did.
    Clock::time_point windowMapped() const { return mapped.load(); }

private:
    static constexpr std::uint8_t escapeKeycode = 9;

    void run()
    {
        xcb_connection_t* watch = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(watch)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(watch, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(watch);
        brantel::test::XInput input;
        if (waitFor(watch, XCB_MAP_NOTIFY, Clock::now() + std::chrono::seconds(60), window))
            mapped = Clock::now();
        Clock::time_point next = Clock::now();
        while (running) {
            std::this_thread::sleep_until(next);
            if (!running)
                break;
            const Clock::time_point sent = Clock::now();
            next = sent + std::chrono::milliseconds(100);
            input.click(window, inWindow, global);
            if (!waitFor(watch, XCB_MAP_NOTIFY, sent + std::chrono::seconds(60))) {
                ++lost;
                continue;
            }
            const double ms = msBetween(sent, Clock::now());
            {
                std::lock_guard guard(lock);
                clicks.push_back({sent, ms});
            }
            // Beside the slow-event lines: when a slow click was sent, on the same clock.
            if (traceFromMs > 0 && ms >= traceFromMs) {
                timespec monotonic{};
                clock_gettime(CLOCK_MONOTONIC, &monotonic);
                std::fprintf(stderr, "slow click: %8.1f ms, its menu mapped at monotonic %ld.%06ld\n", ms,
                             long(monotonic.tv_sec), long(monotonic.tv_nsec / 1000));
            }
            input.key(menu, escapeKeycode);
            waitFor(watch, XCB_UNMAP_NOTIFY, Clock::now() + std::chrono::seconds(60));
        }
        xcb_disconnect(watch);
    }

    // Until a menu's window maps (a window of the override-redirect kind, which Qt makes anew
    // for a popup now and then: its id is taken from the event), or the window `only` maps, or
    // the menu mapped last is unmapped; false at the deadline.
    bool waitFor(xcb_connection_t* watch, std::uint8_t type, Clock::time_point deadline,
                 xcb_window_t only = XCB_NONE)
    {
        pollfd descriptor{xcb_get_file_descriptor(watch), POLLIN, 0};
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(watch)) {
                const std::uint8_t kind = event->response_type & 0x7f;
                bool found = false;
                if (kind == XCB_MAP_NOTIFY && kind == type) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (only != XCB_NONE) {
                        found = map->window == only;
                    } else if (map->override_redirect) {
                        menu = map->window;
                        found = true;
                    }
                } else if (kind == XCB_UNMAP_NOTIFY && kind == type) {
                    found = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == menu;
                }
                std::free(event);
                if (found)
                    return true;
            }
            if (xcb_connection_has_error(watch))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            ::poll(&descriptor, 1, int(std::clamp<long long>(left, 1, 100)));
        }
        return false;
    }

    const xcb_window_t window;
    const QPoint inWindow;
    const QPoint global;
    xcb_window_t menu = XCB_NONE;
    std::atomic<bool> running{false};
    const int traceFromMs = qEnvironmentVariableIntValue("BENCH_SLOW_EVENTS_MS");
    std::atomic<int> lost{0};
    std::atomic<Clock::time_point> mapped{Clock::time_point{}};
    std::thread sender;
    mutable std::mutex lock;
    std::vector<Click> clicks;
};

struct ClickFigures {
    int count = 0;
    double median = 0;
    double largest = 0;
    double largestAtS = 0; // seconds after the phase began
    double first = 0;
};

ClickFigures figuresOf(const std::vector<MenuClicks::Click>& clicks, Clock::time_point began)
{
    ClickFigures figures;
    figures.count = int(clicks.size());
    if (clicks.empty())
        return figures;
    figures.first = clicks.front().ms;
    std::vector<double> times;
    for (const MenuClicks::Click& click : clicks) {
        times.push_back(click.ms);
        if (click.ms > figures.largest) {
            figures.largest = click.ms;
            figures.largestAtS = msBetween(began, click.sent) / 1000.0;
        }
    }
    figures.median = median(times);
    return figures;
}

void printClicks(const char* what, const ClickFigures& clicks, bool withFirst)
{
    std::printf("    %-40s %d clicks, median %.1f ms, largest %.1f ms (%.1f s in)", what, clicks.count, clicks.median,
                clicks.largest, clicks.largestAtS);
    if (withFirst)
        std::printf(", first %.1f ms", clicks.first);
    std::printf("\n");
}

// When a refresh's steps were shown, from its start.
struct Phase {
    Clock::time_point began;
    Clock::time_point emptied{}, rows{}, lines{}, ended{};
    bool watching = false;
};

double since(const Phase& phase, Clock::time_point at)
{
    return at == Clock::time_point{} ? -1.0 : msBetween(phase.began, at);
}

std::string affinityText()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return "?";
    std::string text;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &cores))
            text += (text.empty() ? "" : ",") + std::to_string(core);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s REPOSITORY [REFRESHES]\n", argv[0]);
        return 2;
    }
    BenchHome home;
    // As the program's entry starts its window.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    TracedApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !brantel::test::XInput().ok()) {
        std::fprintf(stderr, "%s needs an X display on the xcb platform\n", argv[0]);
        return 2;
    }
    const QString repository = QString::fromLocal8Bit(argv[1]);
    const int refreshes = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int runs = 5;

    // The window's own printing would bury the figures: it goes nowhere until they are printed.
    std::fflush(stdout);
    const int figuresOut = ::dup(1);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    ::dup2(nowhere, 1);

    const double status = warmedMedianMs(runs, [&] { runProgram("git", {"status", "--porcelain=v2"}, repository); });
    const double numstat = warmedMedianMs(runs, [&] { runProgram("git", {"diff", "--numstat"}, repository); });

    brantel::remote::installCredentialCallbacks();
    brantel::applyDarkXTheme();
    // The first-run credentials dialog would take the window modal: it is not due here.
    GitMainWindow::Intervals intervals;
    intervals.deferredConfiguration = 3600 * 1000;
    GitMainWindow::setIntervalsForTesting(intervals);
    brantel::loadSettingsStores();
    auto* runtime = new brantel::GitRuntimeContext(brantel::programEntryRuntimeOptions(false), &app);
    auto* window = new GitMainWindow();
    runtime->setMainWindow(window);
    window->attachTree(runtime->tree());
    window->hideGitUrls();
    brantel::installWindowConsoleCommands(window);
    runtime->setConsole(brantel::console::setUpConsoleWindow(window, window->consoleExecutor()));
    brantel::resizeForDpi(window, 140);
    // Maximized, as a window manager would make it (Xvfb has none).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->setGeometry(screen->availableGeometry());

    Corvane* explorer = runtime->explorer();
    QTreeWidget* rows = explorer->ui->treeWidget;
    Phase phase;
    QObject::connect(rows->model(), &QAbstractItemModel::rowsRemoved, [&] {
        if (phase.watching && phase.emptied == Clock::time_point{} && rows->topLevelItemCount() == 0)
            phase.emptied = Clock::now();
    });
    QObject::connect(rows->model(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent) {
        if (phase.watching && phase.rows == Clock::time_point{} && !parent.isValid())
            phase.rows = Clock::now();
    });
    QObject::connect(explorer, &Corvane::indexRefreshFinished, [&] {
        if (phase.watching && phase.rows != Clock::time_point{} && phase.lines == Clock::time_point{})
            phase.lines = Clock::now();
    });
    QObject::connect(explorer, &Corvane::updateFinished, [&] {
        if (phase.watching && phase.ended == Clock::time_point{})
            phase.ended = Clock::now();
    });
    const auto traceMark = [](const char* what) {
        if (qEnvironmentVariableIntValue("BENCH_SLOW_EVENTS_MS") > 0)
            std::fprintf(stderr, "bench: %s starts\n", what);
    };

    // The opening: the window shows and the repository is opened once it has, as the entry does
    // with --project-root.
    traceMark("opening");
    // The click lands on the File menu's title wherever the laid-out window puts it; the probe
    // waits for the window to map.
    window->winId();
    window->ensurePolished();
    window->layout()->activate();
    QMenu* file = window->form()->menuFile;
    QMenuBar* bar = window->menuBar();
    const QPoint onFile = bar->geometry().topLeft() + bar->actionGeometry(file->menuAction()).center();
    MenuClicks clicks(xcb_window_t(window->winId()), onFile, window->geometry().topLeft() + onFile);
    clicks.start();
    const Clock::time_point launched = Clock::now();
    window->showMaximized();
    Clock::time_point opened{};
    brantel::afterFirstFrame(window, [&] {
        phase = Phase{};
        phase.began = opened = Clock::now();
        phase.watching = true;
        QString error;
        if (!runtime->openProjectRoot(repository, &error)) {
            std::fprintf(stderr, "the repository did not open: %s\n", error.toUtf8().constData());
            std::exit(1);
        }
    });
    waitFor([&] { return phase.ended != Clock::time_point{}; });
    if (bar->geometry().topLeft() + bar->actionGeometry(file->menuAction()).center() != onFile)
        std::fprintf(stderr, "the File menu's title moved after the layout; the clicks miss it\n");
    const Clock::time_point exposed = clicks.windowMapped();
    const Phase opening = phase;
    phase.watching = false;
    const Clock::time_point settle = Clock::now() + std::chrono::seconds(2);
    waitFor([&] { return Clock::now() >= settle; });
    const ClickFigures openingClicks = figuresOf(clicks.between(launched, settle), exposed);

    // The idle window, as the reference for the clicks.
    const Clock::time_point idleFrom = Clock::now();
    const Clock::time_point idleTo = idleFrom + std::chrono::seconds(3);
    waitFor([&] { return Clock::now() >= idleTo; });
    const ClickFigures idleClicks = figuresOf(clicks.between(idleFrom, idleTo), idleFrom);

    // The full refreshes, each from its click on Update.
    std::vector<double> emptied, shown, counted, ended;
    ClickFigures refreshClicks;
    std::vector<double> refreshMedians;
    for (int run = 0; run < refreshes; ++run) {
        traceMark("full refresh");
        phase = Phase{};
        phase.began = Clock::now();
        phase.watching = true;
        window->form()->toolButtonUpdate_3->click();
        waitFor([&] { return phase.ended != Clock::time_point{}; });
        phase.watching = false;
        const Clock::time_point after = Clock::now() + std::chrono::seconds(2);
        waitFor([&] { return Clock::now() >= after; });
        emptied.push_back(since(phase, phase.emptied));
        shown.push_back(since(phase, phase.rows));
        counted.push_back(since(phase, phase.lines));
        ended.push_back(since(phase, phase.ended));
        const ClickFigures these = figuresOf(clicks.between(phase.began, after), phase.began);
        refreshClicks.count += these.count;
        refreshMedians.push_back(these.median);
        if (these.largest > refreshClicks.largest) {
            refreshClicks.largest = these.largest;
            refreshClicks.largestAtS = these.largestAtS;
        }
    }
    refreshClicks.median = median(refreshMedians);
    clicks.stop();

    std::fflush(stdout);
    ::dup2(figuresOut, 1);
    std::printf("repository: %s; cores %s; window %dx%d\n", argv[1], affinityText().c_str(), window->width(),
                window->height());
    std::printf("%-44s %9.1f ms\n", "git status --porcelain=v2", status);
    std::printf("%-44s %9.1f ms\n", "git diff --numstat", numstat);
    std::printf("opening (from the repository's opening, %.1f ms after the window's show; the window mapped "
                "%.1f ms after its show; the clicks from then on)\n",
                msBetween(launched, opened), msBetween(launched, exposed));
    printRatio("    rows with their status shown", status, since(opening, opening.rows));
    printRatio("    their line counts shown", numstat, since(opening, opening.lines));
    std::printf("    %-40s %9.1f ms\n", "graph shown, refresh ended", since(opening, opening.ended));
    printClicks("File clicks until the menu maps:", openingClicks, true);
    std::printf("idle window\n");
    printClicks("File clicks until the menu maps:", idleClicks, false);
    std::printf("full refresh (Update), median of %d\n", refreshes);
    std::printf("    %-40s %9.1f ms\n", "file list emptied", median(emptied));
    printRatio("    rows with their status shown", status, median(shown));
    printRatio("    their line counts shown", numstat, median(counted));
    std::printf("    %-40s %9.1f ms\n", "graph shown, refresh ended", median(ended));
    printClicks("File clicks until the menu maps:", refreshClicks, false);
    if (clicks.unanswered() > 0)
        std::printf("    %d clicks opened no menu within a minute\n", clicks.unanswered());
    std::fflush(stdout);
    ::dup2(nowhere, 1);
    // The window's threads and the explorer's workers end with them.
    delete window;
    delete runtime;
    return 0;
}
