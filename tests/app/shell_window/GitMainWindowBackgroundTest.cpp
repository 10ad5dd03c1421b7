#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QStatusBar>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <git2.h>

#include <fcntl.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "AppData.h"
#include "ParallelStatus.h"
#include "BackgroundThreads.h"
#include "EntryWindow.h"
#include "Corvane.h"
#include "DicDocument.h"
#include "GitMainWindow.h"
#include "GitTree.h"
#include "MainWindowForm.h"
#include "ProgramEntry.h"
#include "RepoBuilder.h"
#include "SchedulerDialog.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "XmlDocument.h"

using brantel::test::RepoBuilder;
using brantel::test::ScriptedPrompts;

namespace {

// Sends the process's standard output (the engine threads print there) to a file while it
// lives. Assertions run only after restore(), so that their messages reach the real output.
class StdoutCapture {
public:
    explicit StdoutCapture(const QString& path) : file(path)
    {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutCapture() { restore(); }

    QString text() const
    {
        std::fflush(stdout);
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        saved = -1;
    }

private:
    QString file;
    int saved = -1;
};

// Processes events until the condition holds or the deadline passes.
bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

QStringList linesMatching(const QString& text, const QString& prefix)
{
    QStringList result;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.startsWith(prefix))
            result << line;
    return result;
}

// Replaced in one rename: the update thread may read the file at any moment.
void writeFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    ASSERT_TRUE(file.commit()) << path.toStdString();
}

QByteArray cacheEntry(const QString& name, const QString& remote, const QString& path)
{
    QByteArray entry("<Repo>\n");
    entry += "\t<Name>" + name.toUtf8() + "</Name>\n";
    if (!remote.isEmpty())
        entry += "\t<Remote>" + remote.toUtf8() + "</Remote>\n";
    entry += "\t<Path>" + path.toUtf8() + "</Path>\n";
    entry += "</Repo>\n";
    return entry;
}

class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString folder = QString::fromUtf8(brantel::appDataFolder().c_str());
        for (const char* name : {"settings.json", "session.json", "credentials.json", "account.json"})
            QFile::remove(folder + QLatin1String(name));
        brantel::loadSettingsStores();
    }
    void TearDown() override { GitMainWindow::setIntervalsForTesting(GitMainWindow::Intervals()); }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

// One repository per wake-up, in cache order, passing over "(null)" and empty paths; a root
// change starts over on the new cache; destroying the window stops and joins both threads.
TEST_F(BackgroundTest, UpdateThreadChecksOneCachedRepositoryPerWakeUp)
{
    GitMainWindow::Intervals intervals;
    intervals.deferredConfiguration = 3600 * 1000;
    intervals.updateWait = 40;
    intervals.snapshotRefresh = 20;
    GitMainWindow::setIntervalsForTesting(intervals);

    const QString root = dir.filePath(QStringLiteral("root"));
    RepoBuilder alpha(root + QStringLiteral("/alpha"));
    alpha.file(QStringLiteral("a.txt"), "a\n").commitAll(QStringLiteral("first"));
    RepoBuilder origin(dir.filePath(QStringLiteral("origin.git")), true);
    RepoBuilder beta(root + QStringLiteral("/beta"));
    beta.file(QStringLiteral("b.txt"), "b\n").commitAll(QStringLiteral("first")).remote(QStringLiteral("origin"), origin.path());
    beta.git({QStringLiteral("push"), QStringLiteral("origin"), QStringLiteral("main:master")});
    beta.file(QStringLiteral("b.txt"), "b2\n").commitAll(QStringLiteral("second"));
    const QString otherRoot = dir.filePath(QStringLiteral("other"));
    RepoBuilder gamma(otherRoot + QStringLiteral("/gamma"));
    gamma.file(QStringLiteral("g.txt"), "g\n").commitAll(QStringLiteral("first"));

    const QByteArray cache = cacheEntry(QStringLiteral("alpha"), QStringLiteral("origin"), alpha.path()) +
                             cacheEntry(QStringLiteral("ghost"), QString(), QStringLiteral("(null)")) +
                             cacheEntry(QStringLiteral("beta"), QStringLiteral("origin"), beta.path()) +
                             cacheEntry(QStringLiteral("empty"), QString(), QString());
    const QByteArray otherCache = cacheEntry(QStringLiteral("gamma"), QString(), gamma.path());
    writeFile(root + QStringLiteral("/.gitree"), cache);
    writeFile(otherRoot + QStringLiteral("/.gitree"), otherCache);

    StdoutCapture capture(dir.filePath(QStringLiteral("stdout.txt")));
    auto window = std::make_unique<GitMainWindow>();
    auto* explorer = new Corvane(nullptr, false);
    explorer->setAutomaticRemoteAccess(false);
    auto* tree = new brantel::tree::GitTree();
    tree->setExplorer(explorer);
    window->attachTree(tree);
    QString error;
    const bool switched = tree->switchRoot(root, &error);
    // The tree may have rewritten its cache in its own layout: the thread is to read ours.
    writeFile(root + QStringLiteral("/.gitree"), cache);
    if (tree->cacheDocument().getTagCount() == 0)
        tree->cacheDocument().addTag(Vantorel::XmlTag(Vantorel::Str("<Root>"), Vantorel::Str("")));

    // Switched off: the thread passes without a word.
    waitFor([] { return false; }, 300);
    const QString whileOff = capture.text();

    auto* autoUpdate = tree->findChild<QCheckBox*>(QStringLiteral("autoUpdate"));
    const bool haveCheckBox = autoUpdate != nullptr;
    if (autoUpdate)
        autoUpdate->setChecked(true);
    const bool fourChecks =
        waitFor([&] { return linesMatching(capture.text(), QStringLiteral("Found repo")).size() >= 4; }, 20000);

    // The tree refuses a switch while the opened repository's refresh runs: the first root's
    // opening may still be at work on a busy machine.
    const bool settled = waitFor(
        [&] { return !explorer->isUpdateInProgress() && !tree->isUpdateRunning() && !tree->isDeepScanRunning(); },
        60000);
    QString rootError;
    const bool switchedAgain = tree->switchRoot(otherRoot, &rootError);
    writeFile(otherRoot + QStringLiteral("/.gitree"), otherCache);
    if (tree->cacheDocument().getTagCount() == 0)
        tree->cacheDocument().addTag(Vantorel::XmlTag(Vantorel::Str("<Root>"), Vantorel::Str("")));
    const bool gammaChecked = waitFor([&] { return capture.text().contains(QStringLiteral("Found repo gamma")); }, 20000);

    QElapsedTimer stopping;
    stopping.start();
    window.reset();
    const qint64 stopMilliseconds = stopping.elapsed();
    const int linesAtStop = linesMatching(capture.text(), QStringLiteral("updateThread ")).size();
    // The window's threads went with it (a GameThread joins its thread as it goes): no pass can
    // follow, and every counted background thread has ended as well.
    const bool threadsEnded = Vantorel::BackgroundThreads::waitForAll(std::chrono::seconds(60));
    const QString output = capture.text();
    capture.restore();

    ASSERT_TRUE(switched) << error.toStdString();
    ASSERT_TRUE(haveCheckBox);
    EXPECT_TRUE(linesMatching(whileOff, QStringLiteral("updateThread")).isEmpty()) << whileOff.toStdString();
    EXPECT_TRUE(linesMatching(whileOff, QStringLiteral("watdogThread 0")).size() == 1) << whileOff.toStdString();
    ASSERT_TRUE(fourChecks) << output.toStdString();
    ASSERT_TRUE(settled) << "the first root's refresh never ended";
    ASSERT_TRUE(switchedAgain) << rootError.toStdString();
    ASSERT_TRUE(gammaChecked) << output.toStdString();

    const QStringList passes = linesMatching(output, QStringLiteral("updateThread "));
    ASSERT_GE(passes.size(), 5);
    EXPECT_EQ(passes[0], QStringLiteral("updateThread 0"));
    EXPECT_EQ(passes[4], QStringLiteral("updateThread 4"));

    const QStringList found = linesMatching(output, QStringLiteral("Found repo"));
    ASSERT_GE(found.size(), 5);
    const QString alphaLine = QStringLiteral("Found repo alpha with remote origin at path ") + alpha.path();
    const QString betaLine = QStringLiteral("Found repo beta with remote origin at path ") + beta.path();
    EXPECT_EQ(found.mid(0, 4), QStringList({alphaLine, betaLine, alphaLine, betaLine}));
    EXPECT_TRUE(found.last().startsWith(QStringLiteral("Found repo gamma"))) << found.last().toStdString();

    // The third pass met only the empty path and ended there.
    const int third = output.indexOf(QStringLiteral("updateThread 2\n"));
    const int fourth = output.indexOf(QStringLiteral("updateThread 3\n"));
    ASSERT_TRUE(third >= 0 && fourth > third);
    EXPECT_FALSE(output.mid(third, fourth - third).contains(QStringLiteral("Found repo")));

    EXPECT_TRUE(output.contains(QStringLiteral("----> ab ahead 1 ahead 1, behind 0"))) << output.toStdString();
    const int changed = output.indexOf(QStringLiteral("repository has changed"), output.indexOf(betaLine));
    EXPECT_GT(changed, 0);

    EXPECT_LT(stopMilliseconds, 5000);
    EXPECT_TRUE(threadsEnded);
    EXPECT_EQ(linesMatching(output, QStringLiteral("updateThread ")).size(), linesAtStop);
}

// The deferred configuration fills an empty identity from the account and asks for it once;
// a skipped dialog leaves out the guide flag and the scheduler for this run.
TEST_F(BackgroundTest, DeferredConfigurationFillsAnEmptyIdentityFromTheAccount)
{
    struct Case {
        const char* name;
        QByteArray account;
        QByteArray credentials; // empty: no file
        int answer;             // the credentials dialog's result
        bool asked;
        const char* storedName;
        const char* storedEmail;
        bool guideFlag;
        bool scheduler;
    };
    const std::vector<Case> cases = {
        {"name from the e-mail address", "{\n\t\"email\" : \"ada@example.org\"\n}\n", "", 1, true, "ada",
         "ada@example.org", true, true},
        {"address starting with the at sign", "{\n\t\"email\" : \"@example.org\"\n}\n", "", 1, true, "",
         "@example.org", true, true},
        {"account name kept", "{\n\t\"email\" : \"g@example.org\",\n\t\"name\" : \"Grace\"\n}\n", "", 1, true,
         "Grace", "g@example.org", true, true},
        {"skipped", "{\n\t\"email\" : \"plain\"\n}\n", "", 0, true, "", "plain", false, false},
        {"identity complete", "{\n\t\"email\" : \"x@example.org\"\n}\n",
         "{\n\t\"Credentials\" : {\n\t\t\"name\" : \"Kim\",\n\t\t\"email\" : \"kim@example.org\"\n\t}\n}\n", 0, false,
         "Kim", "kim@example.org", true, true},
    };
    const QString folder = QString::fromUtf8(brantel::appDataFolder().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        writeFile(folder + QStringLiteral("account.json"), c.account);
        if (!c.credentials.isEmpty())
            writeFile(folder + QStringLiteral("credentials.json"), c.credentials);
        prompts.shown.clear();
        prompts.answer(c.answer);

        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 20;
        GitMainWindow::setIntervalsForTesting(intervals);
        GitMainWindow window;
        const bool ran = waitFor(
            [&] {
                return window.findChild<brantel::automation::SchedulerDialog*>() ||
                       std::any_of(prompts.shown.begin(), prompts.shown.end(),
                                   [](const ScriptedPrompts::Shown& s) { return s.kind == QLatin1String("exec"); });
            },
            20000);
        waitFor([] { return false; }, 50);
        ASSERT_TRUE(ran);

        EXPECT_EQ(prompts.shown.size(), c.asked ? 1 : 0);
        Vantorel::DicDocument stored;
        ASSERT_TRUE(stored.load(Vantorel::Str((folder + QStringLiteral("credentials.json")).toUtf8().constData())));
        Vantorel::DicVar* identity = stored.getVar("Credentials");
        EXPECT_EQ(QString::fromUtf8(identity->get("name")->getValue().c_str()), QString::fromUtf8(c.storedName));
        EXPECT_EQ(QString::fromUtf8(identity->get("email")->getValue().c_str()), QString::fromUtf8(c.storedEmail));

        const bool flag = brantel::sessionDocument.has("quick_guide_displayed") &&
                          brantel::sessionDocument.getVar("quick_guide_displayed")->toBool();
        EXPECT_EQ(flag, c.guideFlag);
        EXPECT_EQ(window.findChild<brantel::automation::SchedulerDialog*>() != nullptr, c.scheduler);
        if (c.guideFlag) {
            Vantorel::DicDocument session;
            ASSERT_TRUE(session.load(Vantorel::Str((folder + QStringLiteral("session.json")).toUtf8().constData())));
            EXPECT_EQ(QString::fromUtf8(session.getString("quick_guide_displayed", Vantorel::Str()).c_str()),
                      QStringLiteral("true"));
            EXPECT_EQ(QString::fromUtf8(
                          brantel::credentialsDocument.getVar("Credentials")->get("name")->getValue().c_str()),
                      QString::fromUtf8(c.storedName));
        }
    }
}

// A start without a window builds the main window without what only a window that is seen
// needs: no glyph icons, no deferred configuration (its timer is not armed). Shown, the window
// has its icons and its two threads.
TEST_F(BackgroundTest, AStartWithoutAWindowLeavesWhatAShownWindowNeedsToItsFirstShow)
{
    GitMainWindow::Intervals intervals;
    intervals.deferredConfiguration = 20;
    GitMainWindow::setIntervalsForTesting(intervals);
    StdoutCapture capture(dir.filePath(QStringLiteral("stdout.txt")));
    brantel::setWindowlessStart(true);
    auto window = std::make_unique<GitMainWindow>();
    const bool iconBeforeShow = !window->form()->toolButtonStash->icon().isNull();
    const QList<QTimer*> timers = window->findChildren<QTimer*>();
    const bool deferredArmed = std::any_of(timers.begin(), timers.end(), [](QTimer* timer) {
        return timer->isActive() && timer->isSingleShot() && timer->interval() == 20;
    });
    window->show();
    const bool exposed = QTest::qWaitForWindowExposed(window.get());
    const bool iconAfterShow = !window->form()->toolButtonStash->icon().isNull();
    const bool watchdog = waitFor([&] { return capture.text().contains(QStringLiteral("watdogThread 0")); }, 20000);
    window.reset();
    brantel::setWindowlessStart(false);
    capture.restore();

    EXPECT_FALSE(iconBeforeShow);
    EXPECT_FALSE(deferredArmed);
    ASSERT_TRUE(exposed);
    EXPECT_TRUE(iconAfterShow);
    EXPECT_TRUE(watchdog) << "the watchdog thread starts with the first show";
}

} // namespace

namespace {

// A FIFO that nobody writes: opening it for reading waits for a writer that never comes, until
// release() lets the readers in and removes it.
class UnwrittenFifo {
public:
    explicit UnwrittenFifo(const QString& path) : path(path) { made = ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0; }
    ~UnwrittenFifo() { release(); }
    bool valid() const { return made; }
    // Waits (at most the deadline) until a thread of this process waits in its open; false when
    // none came.
    static bool waitForBlockedOpen(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(task));
                if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().startsWith("wait_for_partner"))
                    return true;
            }
            QThread::msleep(5);
        }
        return false;
    }
    // The readers waiting in their open get the end of the file; later opens find no file.
    void release()
    {
        std::lock_guard hold(lock);
        if (!made)
            return;
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        QFile::remove(path);
        if (writer >= 0)
            ::close(writer);
        made = false;
    }

private:
    QString path;
    std::mutex lock;
    bool made = false;
};

} // namespace

// The index refresh reads the work tree's attributes, and a .gitattributes that is a FIFO nobody
// writes holds it there. Closing the main window and ending as the program's entry does (the
// window, then the explorer) waits for that worker only briefly; the worker ends later on its
// own, touching nothing that went.
TEST_F(BackgroundTest, ClosingTheWindowLeavesAStuckIndexWorkerBehindWithinASecond)
{
    RepoBuilder repo(dir.filePath("work"));
    repo.file("a.txt", "one\n").commitAll("first");
    repo.file("a.txt", "two\n");
    UnwrittenFifo attributes(repo.path() + "/.gitattributes");
    ASSERT_TRUE(attributes.valid());
    brantel::test::prepareEntryWindow();
    brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1000, 700));
    Corvane* explorer = entry.runtime->explorer();
    ASSERT_NE(explorer, nullptr);
    explorer->setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
    ASSERT_TRUE(explorer->updateIndex());
    ASSERT_TRUE(UnwrittenFifo::waitForBlockedOpen(60000));
    ASSERT_TRUE(explorer->isIndexRefreshRunning());

    // Should the close wait for the worker after all, the FIFO lets it go after 10 s.
    std::mutex lock;
    std::condition_variable closed;
    bool returned = false;
    std::thread watchdog([&] {
        std::unique_lock hold(lock);
        if (!closed.wait_for(hold, std::chrono::seconds(10), [&] { return returned; }))
            attributes.release();
    });
    QElapsedTimer timer;
    timer.start();
    entry.window->close();
    delete entry.window;
    delete entry.runtime;
    const qint64 took = timer.elapsed();
    {
        std::lock_guard hold(lock);
        returned = true;
    }
    closed.notify_all();
    watchdog.join();
    EXPECT_LT(took, 1000);

    attributes.release();
    EXPECT_TRUE(Vantorel::BackgroundThreads::waitForAll(std::chrono::seconds(60)));
}

namespace {

// Holds the first index write-back of the process at a step (once it holds index.lock unless
// told otherwise), until released.
class HeldWriteBack {
public:
    explicit HeldWriteBack(brantel::git::IndexWriteBackStep at = brantel::git::IndexWriteBackStep::LockHeld)
    {
        brantel::git::setIndexWriteBackHook([this, at](brantel::git::IndexWriteBackStep step) {
            if (step == brantel::git::IndexWriteBackStep::LockHeld && endedBeforeLock && endedBeforeLock->load())
                lockedAfterTheEnd = true;
            if (step != at)
                return;
            std::unique_lock hold(lock);
            if (reached)
                return;
            reached = true;
            changed.notify_all();
            changed.wait_for(hold, std::chrono::seconds(60), [this] { return released; });
        });
    }
    ~HeldWriteBack()
    {
        release();
        brantel::git::setIndexWriteBackHook({});
    }
    bool waitHeld(int milliseconds)
    {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return reached; });
    }
    void release()
    {
        {
            std::lock_guard hold(lock);
            released = true;
        }
        changed.notify_all();
    }

    // Set to the test's flag of the process's end: a write-back that takes index.lock once it is
    // set says so in lockedAfterTheEnd.
    const std::atomic<bool>* endedBeforeLock = nullptr;
    std::atomic<bool> lockedAfterTheEnd{false};

private:
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
};

} // namespace

// File > Quit while the index refresh writes a racily clean index back, held at one of its steps
// (rewriting its copy, about to lock, holding index.lock, between its two renames): the process
// ends only once neither the copy nor a lock of the write is left, either because the write-back
// ended within the bound the window names or because Quit undid it past that bound; it ends
// within that bound even while the renames are slow, and no write-back begins after it.
TEST_F(BackgroundTest, QuitDuringAHeldIndexWriteBackLeavesNoIndexLock)
{
    using Step = brantel::git::IndexWriteBackStep;
    struct Case {
        const char* name;
        Step step;
        bool releasedDuringTheWait;
    };
    const Case cases[] = {
        {"write-back ends", Step::LockHeld, true},
        {"write-back undone", Step::LockHeld, false},
        {"rewriting its copy ends", Step::CopyMade, true},
        {"rewriting its copy undone", Step::CopyMade, false},
        {"before its lock undone", Step::BeforeLock, false},
        {"between its renames", Step::Renaming, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepoBuilder repo(dir.filePath(QString::fromLatin1(c.name).replace(' ', '-')));
        repo.file("a.txt", "one\n").commitAll("first");
        repo.file("a.txt", "two\n");
        // The index is stamped with a tracked file's time: its entry is racily clean.
        struct stat file {};
        ASSERT_EQ(::stat(QFile::encodeName(repo.path() + "/a.txt").constData(), &file), 0);
        repo.git({"add", "a.txt"});
        const QString indexPath = repo.path() + "/.git/index";
        const timespec times[2] = {file.st_mtim, file.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(repo.path() + "/a.txt").constData(), times, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(indexPath).constData(), times, 0), 0);
        const auto copies = [&repo] { return QDir(repo.path() + "/.git").entryList({"index.refresh-*"}, QDir::Files); };

        HeldWriteBack held(c.step);
        GitMainWindow::Intervals intervals;
        intervals.deferredConfiguration = 3600 * 1000;
        intervals.unfinishedWritesWait = 1500;
        brantel::test::prepareEntryWindow();
        GitMainWindow::setIntervalsForTesting(intervals);
        std::atomic<bool> ended{false};
        bool lockAtEnd = true;
        QStringList copiesAtEnd{"not ended"};
        bool writeBackAtEnd = true;
        QElapsedTimer sinceQuit;
        qint64 endedAfter = -1;
        held.endedBeforeLock = &ended;
        brantel::setProcessEndHook([&](int) {
            ended = true;
            endedAfter = sinceQuit.elapsed();
            lockAtEnd = QFile::exists(indexPath + ".lock");
            copiesAtEnd = copies();
            // A refresh that would write back now, between the quit's decision and the end.
            git_repository* opened = nullptr;
            ASSERT_EQ(git_repository_open(&opened, repo.path().toUtf8().constData()), 0);
            writeBackAtEnd = brantel::git::refreshRacilyCleanIndex(opened);
            git_repository_free(opened);
        });
        brantel::test::EntryWindow entry = brantel::test::showEntryWindow(QSize(1000, 700));
        Corvane* explorer = entry.runtime->explorer();
        explorer->setLocalPath(Vantorel::Str(repo.path().toUtf8().constData()));
        ASSERT_TRUE(explorer->updateIndex());
        ASSERT_TRUE(held.waitHeld(60000));
        EXPECT_EQ(QFile::exists(indexPath + ".lock"), c.step == Step::LockHeld || c.step == Step::Renaming);

        auto* quit = entry.window->findChild<QAction*>(QStringLiteral("actionQuit"));
        ASSERT_NE(quit, nullptr);
        sinceQuit.start();
        quit->trigger();
        EXPECT_FALSE(ended.load()) << "the process waits for the write";
        EXPECT_TRUE(entry.window->statusBar()->currentMessage().contains(QLatin1String("in at most 2 seconds")))
            << entry.window->statusBar()->currentMessage().toStdString();
        if (c.releasedDuringTheWait)
            held.release();
        // Within the bound, with room: the held step itself would last a minute.
        EXPECT_TRUE(waitFor([&] { return ended.load(); }, 30000));
        std::cout << "[ figure ] " << c.name << ": Quit ended the process after " << endedAfter << " ms" << std::endl;
        EXPECT_EQ(lockAtEnd, c.step == Step::Renaming) << "only a rename under way may still hold it";
        EXPECT_EQ(copiesAtEnd, QStringList());
        EXPECT_FALSE(writeBackAtEnd);
        held.release();
        EXPECT_TRUE(brantel::test::refreshesEnded(*explorer));
        EXPECT_FALSE(held.lockedAfterTheEnd.load());
        EXPECT_FALSE(QFile::exists(indexPath + ".lock"));
        EXPECT_EQ(copies(), QStringList());
        EXPECT_EQ(repo.git({"status", "--porcelain"}).trimmed(), QStringLiteral("M  a.txt"));
        delete entry.window;
        delete entry.runtime;
        brantel::setProcessEndHook([](int) {});
    }
}
