#include "GitExecutable.h"
#include "AppData.h"
#include "GuiEvents.h"
#include "SettingsStores.h"
#include "AppTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>
#include <optional>
#include <thread>

using namespace brantel;

namespace {

// The git shipped beside the program, in a program folder of this test's own: the test
// program's real folder is shared with every other test of it that runs at the same time.
class ShippedGit {
public:
    ShippedGit() {
        setProgramFolder(folder.path());
        test::writeExecutable(shippedGitPath());
    }
    ~ShippedGit() { setProgramFolder(QString()); }

private:
    QTemporaryDir folder;
};

enum class Path { Unset, Empty, Executable, NotExecutable, Missing };

struct ResolveCase {
    const char* name;
    const char* select; // null: no "git_select"
    Path gitPath;
    Path customPath;
    bool shipped;
    bool system;
    const char* expected; // "shipped", "system", "git_path", "custom", "git"
};

class GitResolver : public ::testing::Test {
protected:
    test::TempHome home;
    test::OffscreenApp app;
    const QString systemBin = home.folder("system-bin");
    const QString emptyBin = home.folder("empty-bin");
    const QString storedGit = test::writeExecutable(home.path() + "/stored/git");
    const QString customGit = test::writeExecutable(home.path() + "/custom/git");
    const QString plainFile = home.path() + "/plain/git";

    void SetUp() override {
        test::writeExecutable(systemBin + "/git");
        test::writeExecutable(plainFile);
        QFile::setPermissions(plainFile, QFile::ReadOwner | QFile::WriteOwner);
    }

    QString pathFor(Path kind, const QString& executable) const {
        switch (kind) {
        case Path::Executable: return executable;
        case Path::NotExecutable: return plainFile;
        case Path::Missing: return home.path() + "/missing/git";
        default: return QString();
        }
    }

    void configure(const ResolveCase& c) {
        settingsDocument.clear();
        if (c.select)
            settingsDocument.setString("git_select", Str(c.select));
        if (c.gitPath != Path::Unset)
            settingsDocument.setString("git_path", Str(pathFor(c.gitPath, storedGit).toUtf8().constData()));
        if (c.customPath != Path::Unset)
            settingsDocument.setString("custom_git_path", Str(pathFor(c.customPath, customGit).toUtf8().constData()));
    }

    QString expected(const char* which) const {
        const QString name = QString::fromLatin1(which);
        if (name == "shipped")
            return shippedGitPath();
        if (name == "system")
            return systemBin + "/git";
        if (name == "git_path")
            return storedGit;
        if (name == "custom")
            return customGit;
        return QStringLiteral("git");
    }
};

TEST_F(GitResolver, FollowsTheSelectionWithItsFallbacks) {
    using P = Path;
    const std::vector<ResolveCase> cases = {
        {"bundled present", "Bundled", P::Executable, P::Unset, true, true, "shipped"},
        {"bundled missing falls back to system", "Bundled", P::Executable, P::Unset, false, true, "system"},
        {"bundled missing without system keeps shipped", "Bundled", P::Executable, P::Unset, false, false, "shipped"},
        {"custom", "Custom", P::Executable, P::Executable, true, true, "custom"},
        {"custom trimmed", " Custom ", P::Executable, P::Executable, false, true, "custom"},
        {"custom empty uses git_path", "Custom", P::Executable, P::Empty, false, true, "git_path"},
        {"custom missing uses git_path", "Custom", P::Executable, P::Missing, false, true, "git_path"},
        {"custom not executable, no git_path", "Custom", P::Missing, P::NotExecutable, true, true, "system"},
        {"custom nothing usable", "Custom", P::Unset, P::Missing, false, false, "git"},
        {"system", "System", P::Executable, P::Unset, true, true, "system"},
        {"system missing uses git_path", "System", P::Executable, P::Unset, false, false, "git_path"},
        {"system missing, git_path not executable", "System", P::NotExecutable, P::Unset, false, false, "git"},
        {"download uses git_path", "Download", P::Executable, P::Executable, true, true, "git_path"},
        {"download without git_path uses system", "Download", P::Missing, P::Unset, true, true, "system"},
        {"selection letter case matters", "bundled", P::Missing, P::Unset, true, false, "git"},
        {"no selection, nothing", nullptr, P::Unset, P::Unset, false, false, "git"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::EnvGuard path("PATH", (c.system ? systemBin : emptyBin).toUtf8());
        std::optional<ShippedGit> shipped;
        if (c.shipped)
            shipped.emplace();
        // Other tests of this program expect no shipped git beside it.
        EXPECT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/Resources/git/bin/git"));
        configure(c);
        EXPECT_EQ(resolveGitExecutable(), expected(c.expected));
    }
}

TEST_F(GitResolver, ReadingTheSettingsCreatesTheMissingKeys) {
    test::EnvGuard path("PATH", emptyBin.toUtf8());
    settingsDocument.clear();
    resolveGitExecutable();
    EXPECT_TRUE(settingsDocument.has("git_select"));
    EXPECT_TRUE(settingsDocument.has("git_path"));
    EXPECT_TRUE(settingsDocument.has("custom_git_path"));
}

TEST_F(GitResolver, FallbackNoticesAreLoggedOnceAndOnlyWhenBundledWasChosen) {
    test::EnvGuard path("PATH", systemBin.toUtf8());
    configure({"", "Bundled", Path::Unset, Path::Unset, false, true, ""});
    test::InfoLogCapture log;
    // "Bundled" as the first start writes it: the system git, and nothing said of a choice
    // the user never made.
    EXPECT_EQ(resolveGitExecutable(), systemBin + "/git");
    EXPECT_FALSE(bundledGitChosenButMissing());
    EXPECT_EQ(log.count("Falling back to System Git: " + systemBin + "/git\n"), 0);
    EXPECT_EQ(log.count(QString::fromLatin1(bundledGitMissingText) + "\n"), 0);

    settingsDocument.setString(gitSelectChosenKey, Str("true"));
    EXPECT_TRUE(bundledGitChosenButMissing());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(resolveGitExecutable(), systemBin + "/git");
    // The fallback notice names this test's own system git, so it is new to this process.
    EXPECT_EQ(log.count("Falling back to System Git: " + systemBin + "/git\n"), 1);
    EXPECT_LE(log.count("Bundled Git is selected, but no bundled Git was found in this app build. Switch to "
                        "System Git or bundle Git into the app.\n"),
              1);

    const QString notice = "notice for " + home.path();
    logGitNoticeOnce(notice);
    logGitNoticeOnce(notice);
    logGitNoticeOnce(QString());
    EXPECT_EQ(log.count(notice + "\n"), 1);
    EXPECT_EQ(log.lines().filter(QRegularExpression("^$")).size(), 0);
}

TEST_F(GitResolver, WorkerThreadsReadTheGuiThreadsCopy) {
    test::EnvGuard path("PATH", emptyBin.toUtf8());
    configure({"", "Custom", Path::Executable, Path::Executable, false, false, ""});
    refreshGitSettingsSnapshot();
    QString onWorker;
    std::thread worker([&onWorker] { onWorker = resolveGitExecutable(); });
    worker.join();
    EXPECT_EQ(onWorker, customGit);

    // A change is seen by workers once the GUI thread refreshes the copy.
    settingsDocument.setString("git_select", Str("System"));
    refreshGitSettingsSnapshot();
    std::thread second([&onWorker] { onWorker = resolveGitExecutable(); });
    second.join();
    EXPECT_EQ(onWorker, storedGit);
}

TEST(GuiEvents, PumpsOnlyOnTheGuiThread) {
    test::OffscreenApp app;
    bool ranOnGui = false;
    QTimer::singleShot(0, qApp, [&ranOnGui] { ranOnGui = true; });

    // A call queued to an object of the worker thread would run if the pump worked there.
    bool ranOnWorker = false;
    std::unique_ptr<QThread> worker(QThread::create([&ranOnWorker] {
        QObject context;
        QMetaObject::invokeMethod(&context, [&ranOnWorker] { ranOnWorker = true; }, Qt::QueuedConnection);
        processGuiEvents();
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(QDeadlineTimer(10000)));
    EXPECT_FALSE(ranOnWorker);
    EXPECT_FALSE(ranOnGui);

    processGuiEvents();
    EXPECT_TRUE(ranOnGui);
}

} // namespace
