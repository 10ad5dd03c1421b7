/*
 * Checks the paths the program builds for its data folder, resources, analysis files and bundled
 * tools. Each test works in a temporary home of its own and compares whole path strings, then
 * looks at the disk where a call should, or should not, have made a folder. The environment and
 * the current folder belong to the whole process, so a test changes them only for the lookups that
 * need it.
 */
#include "AppData.h"
#include "AppTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace brantel;

namespace {

// Decodes as UTF-8, so a path with non-Latin names compares equal only if its bytes came through
// unharmed.
QString text(const Str& value) {
    return QString::fromUtf8(value.c_str());
}

class AppDataPaths : public ::testing::Test {
protected:
    test::TempHome home;
    test::OffscreenApp app;
};

TEST_F(AppDataPaths, DataFolderIsCreatedWithItsMissingParents) {
    // A fresh home may lack ~/.local/share altogether.
    QDir(home.path() + "/.local").removeRecursively();
    const QString folder = text(appDataFolder());
    // The closing slash is part of the result: callers append a file or folder name directly.
    EXPECT_EQ(folder, home.appData(QCoreApplication::applicationName()) + "/");
    EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(AppDataPaths, DataFolderKeepsNonLatinCharacters) {
    const QString home2 = home.folder("Jürgen-日本");
    test::EnvGuard data("XDG_DATA_HOME", (home2 + "/share").toUtf8());
    const QString folder = text(appDataFolder());
    EXPECT_EQ(folder, home2 + "/share/" + QCoreApplication::applicationName() + "/");
    EXPECT_TRUE(QDir(folder).exists());
}

TEST_F(AppDataPaths, ResourcesResolveUnderAppDirThenAsGivenThenBesideTheProgram) {
    const QString existing = home.path() + "/font.map";
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(text(resolveResourcePath(Str(existing.toUtf8().constData()))), existing);

    // The test program itself stands beside the program; the current folder must not hold it.
    const QString previousFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    const QString besideProgram = QCoreApplication::applicationDirPath() + "/" + QCoreApplication::applicationName();
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the call.
    EXPECT_EQ(text(resolveResourcePath(Str(QCoreApplication::applicationName().toUtf8().constData()))), besideProgram);
    QDir::setCurrent(previousFolder);

    {
        test::EnvGuard appDir("APPDIR", "/opt/brantel");
        // Nothing creates this file: with APPDIR set, the relative path is expected under it all
        // the same.
        EXPECT_EQ(text(resolveResourcePath(Str("data/FontMaps/arial"))), "/opt/brantel/data/FontMaps/arial");
        EXPECT_EQ(text(resolveResourcePath(Str(existing.toUtf8().constData()))), existing);
    }

    test::InfoLogCapture log;
    // The temporary home's name makes this path differ from run to run, so no earlier lookup in
    // the process has already logged it; three lookups then give one log line.
    const QByteArray missing = ("data/missing-" + QFileInfo(home.path()).fileName()).toUtf8();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(text(resolveResourcePath(Str(missing.constData()))), QString::fromUtf8(missing));
    EXPECT_EQ(log.count("Get Resource Path: relative path not found:" + QString::fromUtf8(missing) + "\n"), 1);
}

TEST_F(AppDataPaths, AnalysisFilesStayInsideTheirFolder) {
    const QString data = text(appDataFolder());
    EXPECT_EQ(aiAnalysisFilePath("brantel", "0123abcd"), data + "ai_analysis/brantel/0123abcd.json");
    // A backslash is an ordinary character in a Linux file name, so it stays within one folder
    // name.
    EXPECT_EQ(aiAnalysisFilePath("back\\slash", "c0ffee"), data + "ai_analysis/back\\slash/c0ffee.json");
    // Asking for a path must not create its folder.
    EXPECT_FALSE(QDir(data + "ai_analysis").exists());

    // Each part must be one plain, non-empty name. For example, "../../settings" under
    // ai_analysis/repo/ would climb to settings.json in the data folder itself.
    const std::pair<QString, QString> unsafe[] = {
        {"..", "abc"}, {"repo", "../../settings"}, {"a/b", "abc"}, {"", "abc"}, {"repo", ""}, {"repo", "."},
    };
    for (const auto& [repository, commit] : unsafe) {
        SCOPED_TRACE((repository + " " + commit).toStdString());
        EXPECT_EQ(aiAnalysisFilePath(repository, commit), QString());
    }
}

TEST_F(AppDataPaths, EnsureDirectoryCreatesParents) {
    const QString nested = home.path() + "/a/b/c";
    ensureDirectory(nested);
    EXPECT_TRUE(QDir(nested).exists());
    // A second call on an existing folder must leave it in place.
    ensureDirectory(nested);
    EXPECT_TRUE(QDir(nested).exists());
}

TEST_F(AppDataPaths, AppRelativePathIsUnderTheProgramsFolder) {
    EXPECT_EQ(appRelativePath("Resources/git/bin/git"),
              QCoreApplication::applicationDirPath() + "/Resources/git/bin/git");
}


} // namespace
